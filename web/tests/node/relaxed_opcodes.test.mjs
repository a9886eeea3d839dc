// The rewrite of the draft relaxed SIMD numbers to the standard's, on modules
// put together by hand: the instructions are moved wherever they stand, the
// bytes of immediates that look like them are left alone, and a module the
// walker cannot vouch for is refused rather than written.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { describe, test } from 'node:test';

import { rewriteRelaxedOpcodes } from '../../tools/relaxed_opcodes.mjs';

const HEADER = [0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00];
// One type, (v128 v128 v128) -> v128, and a function of it for each body.
const TYPE_SECTION = [0x01, 0x08, 0x01, 0x60, 0x03, 0x7b, 0x7b, 0x7b, 0x01, 0x7b];

function leb(n) {
  const out = [];
  do {
    let b = n & 0x7f;
    n >>>= 7;
    if (n !== 0) b |= 0x80;
    out.push(b);
  } while (n !== 0);
  return out;
}

function section(id, content) {
  return [id, ...leb(content.length), ...content];
}

// bodies: each the instructions of a function without locals, its end
// included.
function moduleOf(bodies, { sizeSlack = 0 } = {}) {
  const functions = section(0x03, [...leb(bodies.length), ...bodies.map(() => 0x00)]);
  const code = [...leb(bodies.length)];
  for (const body of bodies) code.push(...leb(body.length + 1 + sizeSlack), 0x00, ...body);
  // A custom section after the code, whose bytes look like the instructions.
  const custom = section(0x00, [0x04, ...Buffer.from('note'), 0xfd, 0xcf, 0x01, 0xfd, 0xd3, 0x01]);
  return new Uint8Array([...HEADER, ...TYPE_SECTION, ...functions, ...section(0x0a, code), ...custom]);
}

const GET_ARGUMENTS = [0x20, 0x00, 0x20, 0x01, 0x20, 0x02];
const DRAFT_MADD = [0xfd, 0xcf, 0x01];
const DRAFT_LANESELECT = [0xfd, 0xd3, 0x01];
const MADD = [0xfd, 0x87, 0x02];
const LANESELECT = [0xfd, 0x8c, 0x02];

describe('moving the relaxed instructions to the standard numbers', () => {
  test('both instructions move, in every function, and nothing else changes', () => {
    const bodies = (madd, select) => [
      [...GET_ARGUMENTS, ...madd, 0x0b],
      [...GET_ARGUMENTS, ...select, ...GET_ARGUMENTS.slice(0, 4), ...madd, 0x1a, 0x0b],
    ];
    const bytes = moduleOf(bodies(DRAFT_MADD, DRAFT_LANESELECT));
    const moved = rewriteRelaxedOpcodes(bytes);
    assert.deepEqual(moved, { madd: 2, laneselect: 1 });
    assert.deepEqual(bytes, moduleOf(bodies(MADD, LANESELECT)));
  });

  test('the module moved is one an engine with relaxed SIMD validates, and the draft one is not', () => {
    const body = [...GET_ARGUMENTS, ...DRAFT_MADD, 0x20, 0x01, 0x20, 0x02, ...DRAFT_LANESELECT, 0x0b];
    const draft = moduleOf([body]);
    const standard = moduleOf([body]);
    rewriteRelaxedOpcodes(standard);
    const validates = (bytes) =>
      execFileSync(process.execPath, [
        '--experimental-wasm-relaxed-simd',
        '-e',
        `console.log(WebAssembly.validate(Buffer.from('${Buffer.from(bytes).toString('hex')}', 'hex')))`,
      ])
        .toString()
        .trim();
    assert.equal(validates(standard), 'true');
    assert.equal(validates(draft), 'false');
  });

  // Immediates whose bytes read as a draft instruction, each in a body
  // that also holds a real one, which must move while they stay.
  const LOOKALIKES = [
    { name: 'an i32.const', instructions: [0x41, 0xfd, 0xcf, 0x01, 0x1a] },
    { name: 'an i64.const', instructions: [0x42, 0xfd, 0xd3, 0x01, 0x1a] },
    { name: 'an f64.const', instructions: [0x44, 0, 0, 0, 0, 0, 0xfd, 0xcf, 0x01, 0x1a] },
    { name: 'a load offset', instructions: [0x41, 0x00, 0x28, 0x02, 0xfd, 0xcf, 0x01, 0x1a] },
    {
      name: 'a v128.const',
      instructions: [0xfd, 0x0c, 0xfd, 0xcf, 0x01, 0xfd, 0xd3, 0x01, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x1a],
    },
    {
      name: 'a shuffle',
      instructions: [0x20, 0x00, 0x20, 0x01, 0xfd, 0x0d, 0xfd, 0xcf, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1a],
    },
    { name: 'a call index', instructions: [0x10, 0xfd, 0xcf, 0x01, 0x1a] },
    {
      name: 'atomic offsets and a fence',
      instructions: [
        0x41, 0x00, 0xfe, 0x10, 0x02, 0xfd, 0xcf, 0x01, 0x1a, 0x41, 0x00, 0x41, 0x00, 0xfe, 0x00, 0x02, 0xfd, 0xd3,
        0x01, 0x1a, 0xfe, 0x03, 0x00,
      ],
    },
    {
      name: 'blocks, a branch table and a typed select',
      instructions: [
        0x02, 0x40, 0x03, 0x7b, 0x20, 0x00, 0x0c, 0x01, 0x0b, 0x41, 0x00, 0x0e, 0x02, 0x00, 0x00, 0x00, 0x0b,
        0x41, 0x00, 0x04, 0x40, 0x05, 0x0b, 0x20, 0x00, 0x20, 0x01, 0x41, 0x01, 0x1c, 0x01, 0x7b, 0x1a,
      ],
    },
  ];
  for (const { name, instructions } of LOOKALIKES) {
    test(`bytes of ${name} that look like the instruction are left alone`, () => {
      const body = (madd) => [...instructions, ...GET_ARGUMENTS, ...madd, 0x0b];
      const bytes = moduleOf([body(DRAFT_MADD)]);
      assert.deepEqual(rewriteRelaxedOpcodes(bytes), { madd: 1, laneselect: 0 });
      assert.deepEqual(bytes, moduleOf([body(MADD)]));
    });
  }

  const REFUSED = [
    { name: 'a draft relaxed instruction with no standard form here', body: [...GET_ARGUMENTS, 0xfd, 0xaf, 0x01, 0x0b], error: /draft relaxed instruction 0xfd 0xaf/ },
    { name: 'an instruction the walker does not know', body: [0x06, 0x40, 0x0b, 0x0b], error: /unknown instruction 0x6/ },
    { name: 'a SIMD instruction the walker does not know', body: [0xfd, 0xff, 0x03, 0x0b], error: /unknown SIMD instruction/ },
    { name: 'an atomic instruction the walker does not know', body: [0xfe, 0x7f, 0x0b], error: /unknown instruction 0xfe 127/ },
  ];
  for (const { name, body, error } of REFUSED) {
    test(`${name} is refused`, () => {
      assert.throws(() => rewriteRelaxedOpcodes(moduleOf([body])), error);
    });
  }

  test('a body whose size disagrees with its instructions is refused', () => {
    const body = [...GET_ARGUMENTS, ...DRAFT_MADD, 0x0b];
    assert.throws(() => rewriteRelaxedOpcodes(moduleOf([body], { sizeSlack: 1 })), /its size says/);
    assert.throws(() => rewriteRelaxedOpcodes(moduleOf([body], { sizeSlack: -2 })), /ends inside an instruction/);
  });

  test('a file that is not a module is refused', () => {
    assert.throws(() => rewriteRelaxedOpcodes(new Uint8Array(Buffer.from('P6\n224 283\n255\n'))), /not a WebAssembly module/);
  });
});
