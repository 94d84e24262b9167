#!/usr/bin/env bash
# Installs what is missing, builds the unit and e2e tests (with the fuzz
# targets' corpora) with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs them; builds the tests labelled "tsan" with ThreadSanitizer and runs
# them; builds the program, tools and screen tests and runs the screen tests
# (no benchmark: scripts/build.sh builds those). With KORVAN_SKIP_ASAN=1 the
# plain tree builds and runs every test.
#
# The sanitizer tree is built first and its tests run first: they take
# longest. How the other two trees' builds fit in depends on the machine
# (both ways measured on fresh clones, see `beside_builds`):
# - On a small machine they compile beside the tests, at the lowest CPU
#   priority: the tests keep the cores they use and the compiler takes what
#   they leave idle while they wait on timers, servers and child programs
#   (once those tests end, it goes on at normal priority). The ThreadSanitizer
#   tree compiles beside the sanitizer tests, then the plain tree (beside the
#   ThreadSanitizer tests when the sanitizer tests have ended by then).
# - On a larger one each build and the sanitizer tests have all cores to
#   themselves; the ThreadSanitizer tests then run beside the screen tests.
#   There a compiler beside the tests slowed them more than it gained: each
#   core does much less work when all of them are busy.
# The output of a tree's tests is shown when they end.
#
# A stage that fails (a build or a test) does not stop the others: every tree
# is built and tested, so build/ holds the program either way. The script
# then ends with 1 and lists what failed in every stage.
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
tsan="${build}-tsan"
asan="${build}-asan"
skip_asan="${KORVAN_SKIP_ASAN:-0}"
skip_tsan="${KORVAN_SKIP_TSAN:-0}"

# Compilers, linkers and the screen tests run with transparent huge pages for
# what they allocate (glibc asks for them; a kernel in its "madvise" mode
# grants them): page faults are a large part of their system time. A clang
# tree takes about a seventh less CPU, a screen road with full-screen pictures
# a sixth. The sanitizer trees' tests allocate through their sanitizer, and
# the unit and e2e tests of a plain tree (KORVAN_SKIP_ASAN=1) run without it.
huge_pages=(env "GLIBC_TUNABLES=${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1")

# A tree configured before: brought up to date (new tests included) before
# its tests are listed.
refresh_tree() { ninja -C "$1" build.ninja >/dev/null; }
# Trees this script configures carry line tables only (-g1): enough for
# backtraces and sanitizer reports, and much cheaper to compile and link than
# full debug information.
# The plain tree with clang: its precompiled headers make the tree about a
# quarter cheaper to compile than gcc's build of it.
configure_plain() {
  [ -f "$build/build.ninja" ] && { refresh_tree "$build"; return; }
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
}
configure_tsan() {
  [ -f "$tsan/build.ninja" ] && { refresh_tree "$tsan"; return; }
  cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
    -DKORVAN_SANITIZER=thread -DKORVAN_BUILD_BENCH=OFF >/dev/null
}
# clang, so the fuzz targets are libFuzzer programs; -O1 with line tables
# keeps the build short and the reports readable. Replaying the corpora
# needs no coverage instrumentation of the libraries (see README for a
# fuzzing tree).
configure_asan() {
  [ -f "$asan/build.ninja" ] && { refresh_tree "$asan"; return; }
  CC=clang CXX=clang++ cmake -S "$root" -B "$asan" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
    -DKORVAN_SANITIZER=address -DKORVAN_BUILD_BENCH=OFF >/dev/null
}

# A tree without test times of its own (a fresh one) gets them from
# tests/test-costs.txt, so that ctest starts the longest tests first instead
# of leaving them to the end of the stage. KINDS are the trees whose times it
# takes (asan, tsan, plain): the plain tree runs the unit and e2e tests too
# when the sanitizer tree is skipped, and takes their sanitizer times then.
seed_test_costs() {
  local tree="$1" kinds="$2" costs="$1/Testing/Temporary/CTestCostData.txt"
  [ -f "$costs" ] && return 0
  mkdir -p "$(dirname "$costs")"
  { awk -v kinds=" $kinds " 'NF == 3 && index(kinds, " " $1 " ") { print $2, 1, $3 }' "$root/tests/test-costs.txt"
    echo ---; } >"$costs"
}

plain_tests() { seed_test_costs "$build" "plain asan" && (cd "$build" && ctest --output-on-failure -j"$(nproc)" "$@"); }
# The screen tests spend most of their time waiting on the display and on
# their animations (a run of one edition's screens uses about a fifth of a
# core), so four times as many run at once as there are cores.
screen_tests() { seed_test_costs "$build" plain && (cd "$build" && "${huge_pages[@]}" ctest --output-on-failure -j"$(($(nproc) * 4))" -LE 'unit|e2e' "$@"); }

# What failed, one line per failed build or test, in the order found.
failures=()
# Records the tests a ctest log names as failed ("  <n> - <name> (<why>)"
# after "The following tests FAILED:"), or the stage itself when ctest ended
# badly without naming a test.
record_tests() {
  local stage="$1" log="$2" status="$3" found=0 name
  [ "$status" -eq 0 ] && return 0
  while read -r name; do
    failures+=("$stage: $name")
    found=1
  done < <(sed -n '/^The following tests FAILED:/,$ s/^[[:space:]]*[0-9]* - \(.*\)$/\1/p' "$log")
  [ "$found" -eq 1 ] || failures+=("$stage: tests ended with status $status (see $log)")
}
# Builds and records a failed build; the build keeps going past a failed
# target (-k 0), so what can be built is built and tested.
build_stage() {
  local stage="$1" tree="$2"
  shift 2
  "${huge_pages[@]}" "$@" -k 0 || failures+=("$stage: the build in $tree failed (its failed targets' tests fail too)")
}
# Builds targets of a tree at the lowest priority while a tree's tests run,
# and at normal priority once they have ended: on a machine that other work
# keeps busy, a build left at the lowest priority gets next to no CPU and
# would never end. Ninja stops its compilers when told to and the second
# run goes on from what the first one finished.
# Half as many compilers as cores beside tests: with every core's worth of
# compilers ready, the lowest priority still took enough from the tests to
# make a two-core run longer.
beside_jobs() { echo $((($(nproc) + 1) / 2)); }
beside_pid=''
build_beside_tests() {
  local stage="$1" tree="$2" status=0
  shift 2
  if still_testing; then
    nice -n 19 "${huge_pages[@]}" ninja -C "$tree" -j"$(beside_jobs)" -k 0 "$@" &
    beside_pid=$!
    while kill -0 "$beside_pid" 2>/dev/null && still_testing; do sleep 2; done
    if kill -0 "$beside_pid" 2>/dev/null; then
      echo "The tests beside the build of $tree have ended: it goes on at normal priority."
      kill -TERM "$beside_pid" 2>/dev/null || true
      wait "$beside_pid" 2>/dev/null || true
      beside_pid=''
      "${huge_pages[@]}" ninja -C "$tree" -j"$(nproc)" -k 0 "$@" || status=$?
    else
      wait "$beside_pid" || status=$?
      beside_pid=''
    fi
  else
    "${huge_pages[@]}" ninja -C "$tree" -j"$(nproc)" -k 0 "$@" || status=$?
  fi
  [ "$status" -eq 0 ] || failures+=("$stage: the build in $tree failed (its failed targets' tests fail too)")
}
# Runs a tree's tests in the foreground, showing and keeping their output.
run_tests() {
  local stage="$1" tree="$2" status=0
  shift 2
  "$@" 2>&1 | tee "$tree/test-stage.log" || status=$?
  record_tests "$stage" "$tree/test-stage.log" "$status"
}
summary() {
  if [ "${#failures[@]}" -eq 0 ]; then
    echo "All stages passed."
    return 0
  fi
  echo
  echo "Failed (${#failures[@]}):"
  printf '  %s\n' "${failures[@]}"
  return 1
}

tsan_tests() {
  # GLib is not built for the sanitizer: its dispatcher wake-ups show up as races.
  seed_test_costs "$tsan" tsan
  (cd "$tsan" && QT_NO_GLIB=1 TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
    ctest --output-on-failure -j"$(nproc)" -L tsan)
}

asan_tests() {
  # Leaks inside Qt's own libraries and plugins are suppressed by name in
  # lsan.supp; leaks of ours are reported and fail the test. Tests named in
  # `leaky` (none now) would run with leak detection off until mended; memory
  # errors and undefined behaviour would still fail them.
  local leaky=''
  local asan_options="halt_on_error=1 detect_leaks=1"
  seed_test_costs "$asan" asan
  (cd "$asan" && export ASAN_OPTIONS="$asan_options" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
    LSAN_OPTIONS="suppressions=$root/tests/lsan.supp print_suppressions=0" &&
    ctest --output-on-failure -j"$(nproc)" -L 'unit|e2e' -E "^($leaky)\$" &&
    { [ -z "$leaky" ] || ASAN_OPTIONS="$asan_options detect_leaks=0" ctest --output-on-failure -j"$(nproc)" -L 'unit|e2e' -R "^($leaky)\$"; })
}

# One tree's tests at a time run in the background; their output goes to a
# file that is shown when they end.
tests_pid=''
tests_log=''
tests_stage=''
start_tests() {
  tests_stage="$1"
  tests_log="$2/test-stage.log"
  shift 2
  "$@" >"$tests_log" 2>&1 &
  tests_pid=$!
}
still_testing() { [ -n "$tests_pid" ] && kill -0 "$tests_pid" 2>/dev/null; }
finish_tests() {
  [ -n "$tests_pid" ] || return 0
  local status=0
  wait "$tests_pid" || status=$?
  tests_pid=''
  cat "$tests_log"
  record_tests "$tests_stage" "$tests_log" "$status"
}
# A failed build must not leave tests running behind the script, nor an
# interrupted one a build.
trap '[ -z "$beside_pid" ] || kill -TERM "$beside_pid" 2>/dev/null; finish_tests || true' EXIT

# The generic folders name no edition.
python3 "$root/scripts/check-edition-names.py" || failures+=("layout: a generic file names an edition (see above)")

if [ "$skip_asan" = "1" ]; then
  configure_plain
  build_stage plain "$build" cmake --build "$build" -- -j"$(nproc)"
  run_tests plain "$build" plain_tests "$@"
  if [ "$skip_tsan" != "1" ]; then
    configure_tsan
    targets=$(test_programs "$tsan" tsan) || failures+=("tsan: its tests could not be listed")
    if [ -n "$targets" ]; then
      # shellcheck disable=SC2086
      build_stage tsan "$tsan" cmake --build "$tsan" --target $targets -- -j"$(nproc)"
      run_tests tsan "$tsan" tsan_tests
    fi
  fi
  summary
  exit
fi

# The three configure steps run side by side: each is mostly one process.
pids=()
configure_asan & pids+=($!)
configure_plain & pids+=($!)
[ "$skip_tsan" = "1" ] || { configure_tsan & pids+=($!); }
for pid in "${pids[@]}"; do wait "$pid" || failures+=("configure: a tree could not be configured (see above)"); done

targets=$(test_programs "$asan" 'unit|e2e') || failures+=("asan: its tests could not be listed")
# The simulator program too: the recording e2e test drives it and is skipped without it.
# shellcheck disable=SC2086
build_stage asan "$asan" cmake --build "$asan" --target $targets devsim -- -j"$(nproc)"

# Whether the next trees compile beside the tests. Measured cold on fresh
# clones of an eight-core machine: on two of its cores (taskset) the run
# took 19 min 54 s with the builds beside the tests; one after the other, the
# sanitizer tests alone took 7 minutes, leaving the cores idle much of the
# time, and ended 16 minutes in with two trees still to compile. On all
# eight cores: beside the tests 9 min 14 s, one after the other 8 min 30 s.
# Four lies between what was measured.
beside_builds() { [ "$(nproc)" -le 4 ]; }

tsan_targets=''
if [ "$skip_tsan" != "1" ]; then
  tsan_targets=$(test_programs "$tsan" tsan) || failures+=("tsan: its tests could not be listed")
fi

if beside_builds; then
  start_tests asan "$asan" asan_tests
  # The unit and e2e tests run in the sanitizer tree; the plain tree builds
  # the program, the tools and the screen tests. Built once, when first
  # asked for.
  plain_built=0
  build_plain() {
    [ "$plain_built" = "1" ] && return 0
    plain_built=1
    build_beside_tests plain "$build" korvan_plain_stage
  }
  # shellcheck disable=SC2086
  [ -z "$tsan_targets" ] || build_beside_tests tsan "$tsan" $tsan_targets
  # On few cores the sanitizer tree's tests outlast that build; the plain
  # tree then compiles beside them too.
  still_testing && build_plain
  finish_tests
  [ -z "$tsan_targets" ] || start_tests tsan "$tsan" tsan_tests
  build_plain
  finish_tests
  run_tests plain "$build" screen_tests "$@"
else
  run_tests asan "$asan" asan_tests
  # One build at a time: two side by side were no faster on eight cores
  # and took more memory.
  # shellcheck disable=SC2086
  [ -z "$tsan_targets" ] || build_stage tsan "$tsan" ninja -C "$tsan" -j"$(nproc)" $tsan_targets
  build_stage plain "$build" ninja -C "$build" -j"$(nproc)" korvan_plain_stage
  # The ThreadSanitizer tests and the screen tests run side by side: the
  # screen tests wait on the display most of the time, the ThreadSanitizer
  # tests on their threads' hand-overs.
  [ -z "$tsan_targets" ] || start_tests tsan "$tsan" tsan_tests
  run_tests plain "$build" screen_tests "$@"
  finish_tests
fi
summary
