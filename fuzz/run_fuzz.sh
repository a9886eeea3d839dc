#!/usr/bin/env bash
# Builds the loader fuzzer and runs it for a bounded time on a scratch copy of
# the seed corpus, so that the committed corpus never grows.
#   fuzz/run_fuzz.sh [seconds] [workers]
# seconds defaults to 60, workers (parallel fuzzing processes, 1 to 4) to 1.
# Crash inputs are kept in build-fuzz/artifacts/. Exit status 0: nothing found.
set -euo pipefail

seconds=${1:-60}
workers=${2:-1}
[[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]] || { echo "run_fuzz: seconds must be a positive number" >&2; exit 2; }
[[ $workers =~ ^[1-4]$ ]] || { echo "run_fuzz: workers must be 1 to 4" >&2; exit 2; }

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DTESSERA_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --target fuzz_image_load -j4 >"$build/build.log" 2>&1 || { cat "$build/build.log" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessera-fuzz-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -r "$root/fuzz/corpus" "$scratch/corpus"
mkdir -p "$build/artifacts"

fuzzer_args=(
  -max_total_time="$seconds"
  -max_len=4096
  -timeout=10
  -rss_limit_mb=2048
  -print_final_stats=1
  -dict="$root/fuzz/image.dict"
  -artifact_prefix="$build/artifacts/"
)
# The harness writes three files per input: a memory file system makes that
# cheap when there is one.
work_tmp=${TMPDIR:-/tmp}
if [[ -z ${TMPDIR:-} && -d /dev/shm && -w /dev/shm ]]; then work_tmp=/dev/shm; fi
export TMPDIR=$work_tmp

status=0
cd "$scratch"
if [[ $workers -eq 1 ]]; then
  "$build/fuzz/fuzz_image_load" "${fuzzer_args[@]}" corpus 2>fuzz-0.log || status=$?
else
  # Each job fuzzes until the time is up; all share the scratch corpus.
  "$build/fuzz/fuzz_image_load" "${fuzzer_args[@]}" -jobs="$workers" -workers="$workers" corpus \
    >jobs.log 2>&1 || status=$?
fi

execs=0
for log in fuzz-*.log; do
  n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  execs=$((execs + ${n:-0}))
  if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|==[0-9]+== ?ERROR' "$log"; then
    [[ $status -ne 0 ]] || status=1
    echo "---- $log ----" >&2
    tail -n 60 "$log" >&2
  fi
done
artifacts=$(find "$build/artifacts" -type f -newer "$scratch/corpus" | wc -l)
echo "run_fuzz: ${seconds}s x ${workers} worker(s), ${execs} executions, $(ls corpus | wc -l) corpus entries," \
  "${artifacts} new artifact(s), status ${status}"
exit "$status"
