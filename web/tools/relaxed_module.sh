#!/usr/bin/env bash
# Writes OUT, the module IN with its relaxed SIMD instructions moved to the
# standard's numbers (web/tools/relaxed_opcodes.mjs), and checks the result:
# the instructions moved are those Binaryen's disassembler counts in IN, at
# least one of each (a module without them has lost its point), and a
# Node.js with relaxed SIMD validates OUT. IN may be OUT.
#
#   web/tools/relaxed_module.sh IN.wasm OUT.wasm
set -euo pipefail

if (($# != 2)); then
  echo "usage: web/tools/relaxed_module.sh IN.wasm OUT.wasm" >&2
  exit 2
fi
in=$1
out=$2
tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

listing=$(wasm-dis --enable-simd --enable-relaxed-simd --enable-threads --enable-bulk-memory "$in")
madd=$(grep -c 'f64x2\.relaxed_fma' <<<"$listing" || true)
laneselect=$(grep -c 'i64x2\.laneselect' <<<"$listing" || true)
if ((madd == 0 || laneselect == 0)); then
  echo "relaxed_module.sh: $in holds $madd multiply-adds and $laneselect lane selects" >&2
  exit 1
fi
moved=$(node "$tools"/relaxed_opcodes.mjs "$in" "$out")
if [[ $moved != "madd $madd laneselect $laneselect" ]]; then
  echo "relaxed_module.sh: $in: moved $moved, the disassembler counts madd $madd laneselect $laneselect" >&2
  exit 1
fi
if ! node --experimental-wasm-relaxed-simd -e \
  'process.exit(WebAssembly.validate(require("fs").readFileSync(process.argv[1])) ? 0 : 1)' "$out"; then
  echo "relaxed_module.sh: $out does not validate" >&2
  exit 1
fi
