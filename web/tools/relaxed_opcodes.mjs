// Moves the relaxed SIMD instructions of a WebAssembly module from the
// numbers of the draft this toolchain's compiler (LLVM 14) and optimiser
// (Binaryen 108) speak to those of the standard the browsers run:
//   f64x2.relaxed_madd        0xfd 0xcf -> 0xfd 0x107
//   i64x2.relaxed_laneselect  0xfd 0xd3 -> 0xfd 0x10c
// Both take their operands in the same order in either numbering, and both
// numbers are two-byte LEBs in either, so the instructions are rewritten in
// place and no size in the module changes. Every function body is decoded
// instruction by instruction, so that a byte of an immediate that looks like
// one is never touched, and the decoding must end exactly at each body's end.
// Any other draft relaxed instruction, or an opcode this walker does not
// know, stops it: a module it cannot vouch for is not written.
//
//   node web/tools/relaxed_opcodes.mjs IN.wasm OUT.wasm
//       prints "madd N laneselect M", the instructions it moved
//
// Also imported by the tests (rewriteRelaxedOpcodes on bytes).

import { readFile, rename, writeFile } from 'node:fs/promises';

const SIMD_PREFIX = 0xfd;
const MISC_PREFIX = 0xfc;
const ATOMIC_PREFIX = 0xfe;
const DRAFT_TO_STANDARD = new Map([
  [0xcf, { standard: 0x107, name: 'madd' }],
  [0xd3, { standard: 0x10c, name: 'laneselect' }],
]);
// The draft's other relaxed instructions, which this module must not hold:
// the standard gives them other numbers, or none.
const OTHER_DRAFT_RELAXED = new Set([
  0xa2, 0xa5, 0xa6, 0xaf, 0xb0, 0xb2, 0xb3, 0xb4, 0xc5, 0xc6, 0xd0, 0xd2, 0xd4, 0xe2, 0xee,
]);
const CODE_SECTION = 10;

class Reader {
  constructor(bytes, at = 0) {
    this.bytes = bytes;
    this.at = at;
  }
  byte() {
    if (this.at >= this.bytes.length) throw new Error(`the module ends inside an instruction at ${this.at}`);
    return this.bytes[this.at++];
  }
  // An unsigned LEB128 of up to 32 bits, as a number.
  u32() {
    let value = 0;
    let shift = 0;
    for (;;) {
      const b = this.byte();
      value += (b & 0x7f) * 2 ** shift;
      if ((b & 0x80) === 0) return value;
      shift += 7;
      if (shift > 35) throw new Error(`an over-long number at ${this.at}`);
    }
  }
  // A signed LEB128 of up to 64 bits, skipped.
  skipLeb(maxBytes) {
    for (let i = 0; i < maxBytes; ++i) if ((this.byte() & 0x80) === 0) return;
    throw new Error(`an over-long number at ${this.at}`);
  }
  skip(n) {
    if (this.at + n > this.bytes.length) throw new Error(`the module ends inside an instruction at ${this.at}`);
    this.at += n;
  }
  memarg() {
    this.u32();
    this.u32();
  }
}

// A block type: empty, a value type, or a type index (a signed LEB, s33).
function skipBlockType(r) {
  const first = r.bytes[r.at];
  if (first === 0x40 || (first >= 0x6f && first <= 0x7f)) r.skip(1);
  else r.skipLeb(5);
}

// The immediates of the SIMD instruction op, whose prefix and number are read.
function skipSimdImmediates(r, op) {
  if (op <= 0x0b || op === 0x5c || op === 0x5d) r.memarg(); // loads, store, load_zero
  else if (op === 0x0c || op === 0x0d) r.skip(16); // v128.const, i8x16.shuffle
  else if (op >= 0x15 && op <= 0x22) r.skip(1); // extract_lane, replace_lane
  else if (op >= 0x54 && op <= 0x5b) {
    r.memarg(); // load_lane, store_lane
    r.skip(1);
  } else if (op > 0xff) throw new Error(`an unknown SIMD instruction 0x${op.toString(16)} at ${r.at}`);
}

function skipMiscImmediates(r, op) {
  if (op <= 7) return; // saturating truncations
  if (op === 8) {
    r.u32(); // memory.init
    r.skip(1);
  } else if (op === 9 || op === 13) r.u32(); // data.drop, elem.drop
  else if (op === 10) r.skip(2); // memory.copy
  else if (op === 11) r.skip(1); // memory.fill
  else if (op === 12 || op === 14) {
    r.u32(); // table.init, table.copy
    r.u32();
  } else if (op >= 15 && op <= 17) r.u32(); // table.grow, size, fill
  else throw new Error(`an unknown instruction 0xfc ${op} at ${r.at}`);
}

// The threads proposal's instructions, which a module with shared memory
// holds: every one takes a memory argument but the fence, which takes a
// reserved byte.
function skipAtomicImmediates(r, op) {
  if (op === 0x03) r.skip(1); // atomic.fence
  else if (op <= 0x02 || (op >= 0x10 && op <= 0x4e)) r.memarg(); // notify, waits, loads, stores, rmw
  else throw new Error(`an unknown instruction 0xfe ${op} at ${r.at}`);
}

// Walks one function body from r.at to end, rewriting as it goes; counts
// what it moved into moved.
function walkBody(r, end, moved) {
  const localGroups = r.u32();
  for (let i = 0; i < localGroups; ++i) {
    r.u32();
    r.skip(1);
  }
  let depth = 1; // the body itself is a block that its last end closes
  while (depth > 0) {
    if (r.at >= end) throw new Error(`a function body ends inside an instruction at ${r.at}`);
    const op = r.byte();
    if (op === 0x02 || op === 0x03 || op === 0x04) {
      skipBlockType(r);
      ++depth;
    } else if (op === 0x0b) --depth;
    else if (op === 0x00 || op === 0x01 || op === 0x05 || op === 0x0f || op === 0x1a || op === 0x1b) {
      // no immediates
    } else if (op === 0x0c || op === 0x0d) r.u32();
    else if (op === 0x0e) {
      const count = r.u32();
      for (let i = 0; i <= count; ++i) r.u32();
    } else if (op === 0x10 || op === 0x12) r.u32();
    else if (op === 0x11 || op === 0x13) {
      r.u32();
      r.u32();
    } else if (op === 0x1c) {
      const count = r.u32();
      r.skip(count);
    } else if (op >= 0x20 && op <= 0x26) r.u32();
    else if (op >= 0x28 && op <= 0x3e) r.memarg();
    else if (op === 0x3f || op === 0x40) r.skip(1);
    else if (op === 0x41) r.skipLeb(5);
    else if (op === 0x42) r.skipLeb(10);
    else if (op === 0x43) r.skip(4);
    else if (op === 0x44) r.skip(8);
    else if (op >= 0x45 && op <= 0xc4) {
      // numeric instructions, sign extension among them: no immediates
    } else if (op === 0xd0) r.skip(1);
    else if (op === 0xd1) {
      // ref.is_null
    } else if (op === 0xd2) r.u32();
    else if (op === MISC_PREFIX) skipMiscImmediates(r, r.u32());
    else if (op === ATOMIC_PREFIX) skipAtomicImmediates(r, r.u32());
    else if (op === SIMD_PREFIX) {
      const at = r.at;
      const simd = r.u32();
      const draft = DRAFT_TO_STANDARD.get(simd);
      if (draft) {
        if (r.at - at !== 2) throw new Error(`a relaxed instruction in an unexpected encoding at ${at}`);
        r.bytes[at] = 0x80 | (draft.standard & 0x7f);
        r.bytes[at + 1] = draft.standard >> 7;
        moved[draft.name] += 1;
      } else if (OTHER_DRAFT_RELAXED.has(simd)) {
        throw new Error(`a draft relaxed instruction 0xfd 0x${simd.toString(16)} with no standard form here, at ${at}`);
      } else skipSimdImmediates(r, simd);
    } else throw new Error(`an unknown instruction 0x${op.toString(16)} at ${r.at - 1}`);
  }
  if (r.at !== end) throw new Error(`a function body's instructions end at ${r.at}, its size says ${end}`);
}

// Rewrites bytes (a whole module) in place; returns what it moved.
export function rewriteRelaxedOpcodes(bytes) {
  const r = new Reader(bytes);
  const magic = [0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00];
  for (const b of magic) if (r.byte() !== b) throw new Error('not a WebAssembly module of version 1');
  const moved = { madd: 0, laneselect: 0 };
  let codeSections = 0;
  while (r.at < bytes.length) {
    const id = r.byte();
    const size = r.u32();
    const end = r.at + size;
    if (end > bytes.length) throw new Error(`section ${id} runs past the module's end`);
    if (id === CODE_SECTION) {
      ++codeSections;
      const functions = r.u32();
      for (let f = 0; f < functions; ++f) {
        const bodySize = r.u32();
        const bodyEnd = r.at + bodySize;
        walkBody(r, bodyEnd, moved);
      }
      if (r.at !== end) throw new Error(`the code section's bodies end at ${r.at}, its size says ${end}`);
    }
    r.at = end;
  }
  if (codeSections !== 1) throw new Error(`the module has ${codeSections} code sections`);
  return moved;
}

async function main([input, output]) {
  if (!input || !output) {
    process.stderr.write('usage: node relaxed_opcodes.mjs IN.wasm OUT.wasm\n');
    process.exit(2);
  }
  const bytes = new Uint8Array(await readFile(input));
  let moved;
  try {
    moved = rewriteRelaxedOpcodes(bytes);
  } catch (error) {
    process.stderr.write(`relaxed_opcodes.mjs: ${input}: ${error.message}\n`);
    process.exit(1);
  }
  // Whole or not at all: the module is written beside its name and renamed.
  const partial = `${output}.partial`;
  await writeFile(partial, bytes);
  await rename(partial, output);
  process.stdout.write(`madd ${moved.madd} laneselect ${moved.laneselect}\n`);
}

if (import.meta.url === `file://${process.argv[1]}`) await main(process.argv.slice(2));
