#!/usr/bin/env bash
# Fuzzes the readers of untrusted input for a while and keeps what is worth keeping:
#
#   bash scripts/fuzz.sh [--jobs N] [seconds per target] [target ...]
#
# Builds the coverage tree build-fuzz/ (clang, AddressSanitizer and UndefinedBehaviorSanitizer,
# every library instrumented for libFuzzer: KORVAN_FUZZ_COVERAGE=ON), then runs each fuzz target
# (all of tests/fuzz, or those named: "trackchunk" or "fuzz_trackchunk") for the given time
# (default 300 s) from its committed corpus, N targets at a time (default 1). New inputs go to a
# scratch folder first, none larger than KORVAN_FUZZ_MAX_LEN bytes (default 8192; a larger seed
# is read cut to that length); libFuzzer's -merge=1 then adds to tests/fuzz/corpus/<name>/ only
# those that reach code (edges, not hit counts: -use_counters=0) the corpus did not reach, so the
# corpus stays small. An input that crashed a
# reader is kept as build-fuzz/crashes/<name>/crash-<hash> (see "Fuzzing the readers" in the
# README for what to do with it); the script then ends with 1. A log per target is kept in
# build-fuzz/fuzz-logs/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tree="${KORVAN_FUZZ_BUILD_DIR:-$root/build-fuzz}"
max_len="${KORVAN_FUZZ_MAX_LEN:-8192}"

jobs=1
if [ "${1:-}" = "--jobs" ]; then
  jobs="$2"
  shift 2
fi
seconds="${1:-300}"
[ $# -gt 0 ] && shift
case "$seconds$jobs${KORVAN_FUZZ_MAX_LEN:-}" in
  *[!0-9]*) echo "usage: $0 [--jobs N] [seconds per target] [target ...]" >&2; exit 2 ;;
esac

bash "$root/scripts/setup.sh"
if [ ! -f "$tree/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
    -DKORVAN_SANITIZER=address -DKORVAN_FUZZ_COVERAGE=ON -DKORVAN_BUILD_BENCH=OFF >/dev/null
fi

if [ $# -gt 0 ]; then
  names=()
  for name in "$@"; do
    name="${name#fuzz_}"
    [ -f "$root/tests/fuzz/fuzz_$name.cpp" ] || { echo "no fuzz target $name" >&2; exit 2; }
    names+=("$name")
  done
else
  mapfile -t names < <(cd "$root/tests/fuzz" && ls fuzz_*.cpp | sed 's/^fuzz_//; s/\.cpp$//')
fi
ninja -C "$tree" -j"$(nproc)" "${names[@]/#/fuzz_}"

logs="$tree/fuzz-logs"
mkdir -p "$logs"
# What the corpus replay of a target runs with (the JSON readers' targets look for memory errors
# only: Qt's JSON parser leaks inside Qt), as the tree's test of that target gives it.
asan_options() {
  (cd "$tree" && ctest --show-only=json-v1 -R "^fuzz_$1\$") | python3 -c '
import json, sys
for test in json.load(sys.stdin)["tests"]:
    for prop in test.get("properties", []):
        if prop["name"] == "ENVIRONMENT":
            for entry in prop["value"]:
                if entry.startswith("ASAN_OPTIONS="):
                    print(entry.split("=", 1)[1])
                    sys.exit()
print("halt_on_error=1 detect_leaks=1")'
}

# One target: fuzz into a scratch folder, then fold what it found into the committed corpus.
fuzz_one() {
  local name="$1" program="$tree/tests/fuzz/fuzz_$1" corpus="$root/tests/fuzz/corpus/$1"
  local scratch crashes="$tree/crashes/$1" log="$logs/$1.log" options status=0 before after
  scratch="$(mktemp -d "${TMPDIR:-/tmp}/korvan-fuzz-$1.XXXXXX")"
  mkdir -p "$corpus" "$crashes"
  options="$(asan_options "$name")"
  before=$(find "$corpus" -type f | wc -l)
  ASAN_OPTIONS="$options" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" QT_QPA_PLATFORM=offscreen \
    "$program" -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$scratch" "$corpus" >"$log" 2>&1 || status=$?
  ASAN_OPTIONS="$options" QT_QPA_PLATFORM=offscreen \
    "$program" -merge=1 -use_counters=0 -timeout=20 -rss_limit_mb=2048 "$corpus" "$scratch" >>"$log" 2>&1 || true
  rm -rf "$scratch"
  after=$(find "$corpus" -type f | wc -l)
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$crashes")" ]; then
    echo "fuzz_$name: FOUND A FAULT after ${runs:-?} runs (inputs in $crashes, log $log)"
    return 1
  fi
  echo "fuzz_$name: ${seconds} s, ${runs:-?} runs, no fault; corpus $before -> $after inputs"
}

failed=0
running=0
results="$(mktemp)"
trap 'rm -f "$results"' EXIT
for name in "${names[@]}"; do
  fuzz_one "$name" >>"$results" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
sort "$results"
exit "$failed"
