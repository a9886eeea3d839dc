#!/usr/bin/env bash
# Writes the seed corpus of the loader fuzzer into fuzz/corpus/: a few valid
# files of each kind and the header shapes that the loader must refuse or
# take apart carefully. Rerun after changing a seed; the files are committed.
set -euo pipefail

out="$(cd "$(dirname "$0")" && pwd)/corpus"
mkdir -p "$out"
rm -f "$out"/seed-*

seed() {  # seed NAME PRINTF-FORMAT [ARGS...]
  local name=$1
  shift
  # shellcheck disable=SC2059
  printf "$@" >"$out/seed-$name"
}

line_of() {  # line_of CHAR COUNT: COUNT copies of CHAR
  local s
  s=$(printf '%*s' "$2" '')
  printf '%s' "${s// /$1}"
}

# Valid pictures of each kind.
seed p5-2x2 'P5\n2 2\n255\n\001\002\003\004'
seed p6-2x1 'P6\n2 1\n255\nRGBrgb'
seed p7-1x2 'P7\n1 2\n255\nABCDabcd'
seed p6-3x2-max65535 'P6\n3 2\n65535\n%s' "$(line_of x 18)"
seed p6-trailing-bytes 'P6\n1 1\n255\nabcEXTRA'
seed p5-hash-sample 'P5\n2 1\n255\n##'

# Comments where they are allowed, and an empty max-value line.
seed p6-comments 'P6\n# made by hand\n3 1\n# max next\n255\nAAABBBCCC'
seed p5-empty-max 'P5\n2 1\n\nxy'
seed p5-size-and-max 'P5\n2 1 255\nanything\nxy'
seed p6-plus-sign 'P6\n+1 +1\n255\nabc'
seed p6-leading-space 'P6\n \t 1   1 junk\n255\nabc'

# Lines at and beyond the 79-character buffer.
seed p5-comment-79 'P5\n#%s\n1 1\n255\nz' "$(line_of c 78)"
seed p5-comment-80 'P5\n#%s\n1 1\n255\nz' "$(line_of c 79)"
seed p5-comment-100 'P5\n#%s\n1 1\n255\nz' "$(line_of c 99)"
seed p5-size-79 'P5\n%s1 1\n255\nz' "$(line_of ' ' 76)"
seed p5-size-80 'P5\n%s1 1\n255\nz' "$(line_of ' ' 77)"
seed p6-comment-end 'P6\n1 1\n# nothing after'

# CR in the header: the magic line then no longer matches.
seed p6-crlf-magic 'P6\r\n1 1\r\n255\r\nabc'
seed p6-cr-size 'P6\n1 1\r\n255\r\nabc'

# Truncations.
seed p6-magic-only 'P6'
seed p6-magic-lf 'P6\n'
seed p6-no-max 'P6\n2 2\n'
seed p6-no-lf-end 'P6\n1 1\n255'
seed p6-short-samples 'P6\n4 4\n255\nabcde'
seed p7-short-pixel 'P7\n2 1\n255\nABCDabc'
seed p5-one-number 'P5\n224\n255\n'

# Sizes the file cannot hold, and sizes beyond 32 bits.
seed p6-huge 'P6\n4294967295 4294967295\n255\n'
seed p5-tall-empty-rows 'P5\n0 4294967295\n255\n'
seed p7-wide 'P7\n4294967295 1\n255\nABCD'
seed p6-beyond-32 'P6\n4294967296 1\n255\nabc'
seed p6-minus 'P6\n-1 1\n255\nabc'
seed p6-many-digits 'P6\n99999999999999999999 283\n255\n'
seed p5-zero-width 'P5\n0 3\n255\nabc'

# Nothing at all in the picture.
seed p6-0x0 'P6\n0 0\n255\n'
seed p7-0x0-no-max 'P7\n0 0\n'

echo "wrote $(ls "$out" | wc -l) seeds to $out"
