#!/usr/bin/env bash
# Converts every picture of a folder, one tessera process per picture and as
# many at once as there are processors, and draws each screen as a PNG.
#
#   tools/convert-folder.sh INPUT_FOLDER OUTPUT_FOLDER [tessera-view options]
#   tools/convert-folder.sh --shared INPUT_FOLDER OUTPUT_FOLDER [tessera-frames options]
#                           [--view tessera-view options]
#
# With --shared the pictures are one sequence, in name order (C locale),
# converted by tessera-frames with one set of screen colours for them all
# (its names read from a list, so that no count of pictures is too many for
# a command line); each screen is then drawn as NAME.png by tessera-view,
# with the options after --view. Where the output folder is the input
# folder, tessera-frames' own previews (NAME.preview.ppm) are not taken as
# pictures. TESSERA_FRAMES names that program (default: the one on PATH).
#
# For INPUT_FOLDER/NAME.ppm (a file, or a link to one) it writes
# OUTPUT_FOLDER/NAME.bin (the screen file) and OUTPUT_FOLDER/NAME.png
# (tessera-view's picture of it, with the options given); tessera's own
# preview goes to a scratch folder of the script's own and is not kept, so the
# two folders may be one. The tessera-view options are checked before any
# picture is converted. JOBS sets how many pictures are converted at once
# (default: nproc); TESSERA and TESSERA_VIEW name the programs (default: the
# ones on PATH). It prints one line per picture and exits with 1 if any
# picture failed, with 2 for wrong options.
set -euo pipefail

usage() {
  echo "usage: $0 INPUT_FOLDER OUTPUT_FOLDER [tessera-view options]" >&2
  echo "       $0 --shared INPUT_FOLDER OUTPUT_FOLDER [tessera-frames options] [--view tessera-view options]" >&2
  exit 2
}
shared=false
if [[ ${1-} == --shared ]]; then
  shared=true
  shift
fi
(($# >= 2)) || usage
input=$1
output=$2
shift 2
# A folder named like an option is still a folder: find and mkdir would read
# a leading "-" as one of theirs (find's -delete among them).
if [[ $input == -* ]]; then input=./$input; fi
if [[ $output == -* ]]; then output=./$output; fi

export TESSERA=${TESSERA:-tessera}
export TESSERA_VIEW=${TESSERA_VIEW:-tessera-view}
TESSERA_FRAMES=${TESSERA_FRAMES:-tessera-frames}

# NAME of INPUT_FOLDER/NAME.ppm, as tessera-frames names its outputs: the
# file name without its last extension, but ".ppm" alone stays whole.
frame_name() {
  local name=${1##*/}
  if [[ $name != .ppm ]]; then name=${name%.ppm}; fi
  printf '%s' "$name"
}

if $shared; then
  frames_options=()
  view_options=()
  while (($# > 0)) && [[ $1 != --view ]]; do
    frames_options+=("$1")
    shift
  done
  if (($# > 0)); then
    shift
    view_options=("$@")
  fi
  # Previews that an earlier run wrote into this very folder are outputs,
  # not pictures.
  same_folder=false
  if [[ -d $output && $input -ef $output ]]; then same_folder=true; fi
  # One sequence: every picture, in the C locale's name order, kept whole
  # through NUL-separated names.
  pictures=()
  while IFS= read -r -d '' picture; do
    if $same_folder && [[ $picture == *.preview.ppm ]]; then continue; fi
    pictures+=("$picture")
  done < <(find -L "$input" -maxdepth 1 -type f -name '*.ppm' -print0 | LC_ALL=C sort -z)
  if ((${#pictures[@]} == 0)); then
    echo "$0: no .ppm picture in $input" >&2
    exit 1
  fi
  status=0
  printf '%s\0' "${pictures[@]}" |
    "$TESSERA_FRAMES" "${frames_options[@]}" -0 --frames-from - -- "$output" || status=$?
  ((status == 0)) || exit "$status"
  # Every screen gets its picture even where one cannot be drawn.
  for picture in "${pictures[@]}"; do
    name=$(frame_name "$picture")
    if "$TESSERA_VIEW" "${view_options[@]}" -- "$output/$name.bin" "$output/$name.png"; then
      echo "$picture -> $output/$name.bin, $output/$name.png"
    else
      status=1
    fi
  done
  exit "$status"
fi
# One process per picture already keeps every core busy; threads of its own
# in each would only compete with the others.
export TESSERA_THREADS=1
# JOBS: a whole number of pictures at once, 1 to 9999; empty or unset means
# one per processor. 0 would start every picture at once, and more digits
# than the shell's arithmetic holds would wrap.
jobs=${JOBS:-}
digits=${jobs#"${jobs%%[!0]*}"}
if [[ -z $jobs ]]; then
  jobs=$(nproc)
elif [[ ! $jobs =~ ^[0-9]+$ ]] || ((${#digits} > 4)) || ((10#$jobs < 1)); then
  echo "$0: JOBS must be a whole number of 1 or more, at most 9999, not '$jobs'" >&2
  exit 2
else
  jobs=$((10#$jobs))
fi

# The previews and the option check go to a folder of the script's own,
# removed at the end, by Ctrl-C or a signal too.
scratch=
remove_scratch() { if [[ -n $scratch ]]; then rm -rf -- "$scratch"; fi; }
trap remove_scratch EXIT
for signal in INT TERM HUP; do
  # shellcheck disable=SC2064 # the signal is meant to be expanded now
  trap "remove_scratch; trap - $signal EXIT; kill -s $signal \$\$" "$signal"
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/convert-folder.XXXXXX")
export CONVERT_OUTPUT=$output CONVERT_SCRATCH=$scratch

# The options, read by tessera-view itself: with a screen file that does not
# exist, good options fail with 1 and wrong ones with 2 and the usage, before
# anything is converted or the output folder is made.
check_status=0
"$TESSERA_VIEW" "$@" -- "$scratch/check.bin" "$scratch/check.png" >"$scratch/check.out" 2>"$scratch/check.err" ||
  check_status=$?
if ((check_status != 1)); then
  cat "$scratch/check.out"
  cat "$scratch/check.err" >&2
  exit $((check_status == 0 ? 2 : check_status))
fi
mkdir -p "$output"

# convert_one [options] PICTURE: one picture, in a shell of its own that
# xargs starts. tessera takes the picture's name without .ppm; its progress
# lines are dropped, since many runs at once would mix them. The names in one
# input folder differ, so the scratch previews do too.
convert_one() {
  local picture=${!#} options=("${@:1:$#-1}") name base status=0
  # By parameter expansion, not basename in $(...): that would strip a
  # newline that ends the name, and two pictures would share one output.
  name=${picture##*/}
  name=${name%.ppm}
  base=$CONVERT_OUTPUT/$name
  "$TESSERA" "${picture%.ppm}" "$CONVERT_SCRATCH/$name.preview" "$base.bin" 2>/dev/null || status=$?
  rm -f -- "$CONVERT_SCRATCH/$name.preview.ppm"
  if ((status != 0)); then
    echo "$picture: tessera failed (exit status $status)" >&2
    return 1
  fi
  "$TESSERA_VIEW" "${options[@]}" -- "$base.bin" "$base.png" || return 1
  echo "$picture -> $base.bin, $base.png"
}
export -f convert_one

# NUL-separated names survive blanks and newlines in file names; -L makes a
# link to a picture count as the picture; -n 1 gives each process one
# picture, -P runs that many side by side.
find -L "$input" -maxdepth 1 -type f -name '*.ppm' -print0 |
  xargs -0 -r -n 1 -P "$jobs" bash -c 'convert_one "$@"' convert_one "$@" || exit 1
