#!/usr/bin/env bash
# Converts every picture of a folder, one tessera process per picture and as
# many at once as there are processors, and draws each screen as a PNG.
#
#   tools/convert-folder.sh INPUT_FOLDER OUTPUT_FOLDER [tessera-view options]
#
# For INPUT_FOLDER/NAME.ppm it writes OUTPUT_FOLDER/NAME.bin (the screen file)
# and OUTPUT_FOLDER/NAME.png (tessera-view's picture of it, with the options
# given); tessera's own preview is not kept. JOBS sets how many pictures are
# converted at once (default: nproc); TESSERA and TESSERA_VIEW name the
# programs (default: the ones on PATH). It prints one line per picture and
# exits with 1 if any picture failed.
set -euo pipefail

if (($# < 2)); then
  echo "usage: $0 INPUT_FOLDER OUTPUT_FOLDER [tessera-view options]" >&2
  exit 2
fi
input=$1
output=$2
shift 2
mkdir -p "$output"

export TESSERA=${TESSERA:-tessera}
export TESSERA_VIEW=${TESSERA_VIEW:-tessera-view}
export CONVERT_OUTPUT=$output
jobs=${JOBS:-$(nproc)}

# convert_one [options] PICTURE: one picture, in a shell of its own that
# xargs starts. tessera takes the picture's name without .ppm; its progress
# lines are dropped, since many runs at once would mix them.
convert_one() {
  local picture=${!#} options=("${@:1:$#-1}") name base status=0
  name=$(basename "$picture" .ppm)
  base=$CONVERT_OUTPUT/$name
  "$TESSERA" "${picture%.ppm}" "$base.preview" "$base.bin" 2>/dev/null || status=$?
  rm -f "$base.preview.ppm"
  if ((status != 0)); then
    echo "$picture: tessera failed (exit status $status)" >&2
    return 1
  fi
  "$TESSERA_VIEW" "${options[@]}" -- "$base.bin" "$base.png" || return 1
  echo "$picture -> $base.bin, $base.png"
}
export -f convert_one

# NUL-separated names survive blanks and newlines in file names; -n 1 gives
# each process one picture, -P runs that many side by side.
find "$input" -maxdepth 1 -type f -name '*.ppm' -print0 |
  xargs -0 -r -n 1 -P "$jobs" bash -c 'convert_one "$@"' convert_one "$@" || exit 1
