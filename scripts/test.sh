#!/usr/bin/env bash
# Installs what is missing, builds the program, tools, benchmarks and screen
# tests and runs the screen tests; builds the tests labelled "tsan" with
# ThreadSanitizer and runs them; builds the unit and e2e tests (with the fuzz
# targets' corpora) with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs them. With KORVAN_SKIP_ASAN=1 the plain tree builds and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
# The programs (build targets) that run the tests of a tree with the given
# labels: several tests share one program, named by the test's REQUIRED_FILES;
# any other test is its own program, of the test's name.
test_programs() {
  (cd "$1" && ctest --show-only=json-v1 -L "$2") | python3 -c '
import json, os, sys
programs = set()
for test in json.load(sys.stdin)["tests"]:
    files = [p["value"] for p in test.get("properties", []) if p["name"] == "REQUIRED_FILES"]
    programs.add(os.path.basename(files[0][0]) if files else test["name"])
print(" ".join(sorted(programs)))'
}
build="${KORVAN_BUILD_DIR:-$root/build}"
# Trees this script configures carry line tables only (-g1): enough for
# backtraces and sanitizer reports, and much cheaper to compile and link than
# full debug information.
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
fi
if [ "${KORVAN_SKIP_ASAN:-0}" != "1" ]; then
  # The unit and e2e tests are built and run in the sanitizer tree below; here
  # the program, the tools, the screen tests and the benchmarks.
  cmake --build "$build" --target korvan_plain_stage -- -j"$(nproc)"
  (cd "$build" && ctest --output-on-failure -j"$(nproc)" -LE 'unit|e2e' "$@")
else
  cmake --build "$build" -- -j"$(nproc)"
  (cd "$build" && ctest --output-on-failure -j"$(nproc)" "$@")
fi

if [ "${KORVAN_SKIP_TSAN:-0}" != "1" ]; then
  tsan="${build}-tsan"
  if [ ! -f "$tsan/build.ninja" ]; then
    cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
      -DKORVAN_SANITIZER=thread -DKORVAN_BUILD_BENCH=OFF >/dev/null
  fi
  targets=$(test_programs "$tsan" tsan)
  if [ -n "$targets" ]; then
    # shellcheck disable=SC2086
    cmake --build "$tsan" --target $targets -- -j"$(nproc)"
    # GLib is not built for the sanitizer: its dispatcher wake-ups show up as races.
    (cd "$tsan" && QT_NO_GLIB=1 TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
      ctest --output-on-failure -j"$(nproc)" -L tsan)
  fi
fi

if [ "${KORVAN_SKIP_ASAN:-0}" != "1" ]; then
  asan="${build}-asan"
  if [ ! -f "$asan/build.ninja" ]; then
    # clang, so the fuzz targets are libFuzzer programs; -O1 with line tables
    # keeps the build short and the reports readable. Replaying the corpora
    # needs no coverage instrumentation of the libraries (see README for a
    # fuzzing tree).
    CC=clang CXX=clang++ cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
      -DKORVAN_SANITIZER=address -DKORVAN_BUILD_BENCH=OFF >/dev/null
  fi
  targets=$(test_programs "$asan" 'unit|e2e')
  # The simulator program too: the recording e2e test drives it and is skipped without it.
  # shellcheck disable=SC2086
  cmake --build "$asan" --target $targets devsim -- -j"$(nproc)"
  # Leaks inside Qt's own libraries and plugins are suppressed by name in
  # lsan.supp; leaks of ours are reported and fail the test. Tests named in
  # `leaky` (none now) would run with leak detection off until mended; memory
  # errors and undefined behaviour would still fail them.
  leaky=''
  asan_options="halt_on_error=1 detect_leaks=1"
  (cd "$asan" && export ASAN_OPTIONS="$asan_options" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
    LSAN_OPTIONS="suppressions=$root/tests/lsan.supp print_suppressions=0" &&
    ctest --output-on-failure -j"$(nproc)" -L 'unit|e2e' -E "^($leaky)\$" &&
    { [ -z "$leaky" ] || ASAN_OPTIONS="$asan_options detect_leaks=0" ctest --output-on-failure -j"$(nproc)" -L 'unit|e2e' -R "^($leaky)\$"; })
fi
