#!/usr/bin/env bash
# Runs the whole test suite N times (default 10) as a loaded two-core CI
# machine would: pinned to two cores with taskset, with a busy process on the
# same cores beside it. Lists every test that failed at least once and how
# often; the logs of failed runs stay in a folder it names. A tool for
# developers, not part of CI: it takes N times a suite run on two cores.
#
#   scripts/stress-tests.sh [runs] [ctest arguments...]
#   e.g. scripts/stress-tests.sh 20 -L unit
#
# KORVAN_STRESS_CORES picks the cores (default "0,1"); KORVAN_BUILD_DIR the
# build folder, as for scripts/build.sh.
#
# Heavy mode runs the whole suite, every stage of scripts/test.sh, N times
# (default 3) with 4 busy processes per core beside it, as on a machine that
# other work keeps busy:
#
#   scripts/stress-tests.sh --heavy [runs]
#
# KORVAN_TEST_TIMEOUT_SCALE, when set, passes to the tests (see README).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVAN_BUILD_DIR:-$root/build}"

# Heavy mode: `scripts/test.sh` N times beside 4 busy processes per core.
busy=()
stop_busy() {
  local pid
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
  busy=()
}
heavy() {
  local runs="${1:-3}" logs run log started status took load failed_runs=0
  case "$runs" in
  '' | *[!0-9]*)
    echo "usage: $0 --heavy [runs]" >&2
    exit 2
    ;;
  esac
  logs="$(mktemp -d "${TMPDIR:-/tmp}/korvan-heavy.XXXXXX")"
  trap stop_busy EXIT
  for _ in $(seq 1 $((4 * $(nproc)))); do
    bash -c 'while :; do :; done' &
    busy+=($!)
  done
  echo "${#busy[@]} busy processes beside the suite on $(nproc) cores; logs in $logs"

  for run in $(seq 1 "$runs"); do
    log="$logs/run-$run.log"
    started=$(date +%s)
    status=0
    bash "$root/scripts/test.sh" >"$log" 2>&1 || status=$?
    took=$(($(date +%s) - started))
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    if [ "$status" -eq 0 ]; then
      echo "run $run/$runs: passed ($took s, load $load)"
      rm -f "$log"
      continue
    fi
    failed_runs=$((failed_runs + 1))
    echo "run $run/$runs: failed with $status ($took s, load $load); log $log"
    # scripts/test.sh ends with "Failed (<n>):" and one "  <stage>: <what>" line each.
    sed -n '/^Failed ([0-9]*):$/,$ p' "$log" | tail -n +2
  done

  stop_busy
  if [ "$failed_runs" -eq 0 ]; then
    echo "$runs of $runs runs passed under heavy load"
    rmdir "$logs" 2>/dev/null || true
    exit 0
  fi
  echo "$((runs - failed_runs)) of $runs runs passed under heavy load (logs in $logs)"
  exit 1
}

if [ "${1:-}" = "--heavy" ]; then
  shift
  heavy "$@"
fi

runs="${1:-10}"
shift || true
cores="${KORVAN_STRESS_CORES:-0,1}"
jobs=$(awk -F, '{ print NF }' <<<"$cores")

case "$runs" in
'' | *[!0-9]*)
  echo "usage: $0 [runs] [ctest arguments...]" >&2
  exit 2
  ;;
esac
command -v taskset >/dev/null || {
  echo "taskset (util-linux) is needed" >&2
  exit 2
}

bash "$root/scripts/build.sh"

logs="$(mktemp -d "${TMPDIR:-/tmp}/korvan-stress.XXXXXX")"
taskset -c "$cores" bash -c 'while :; do :; done' &
busy+=($!)
trap stop_busy EXIT

declare -A failures=()
for run in $(seq 1 "$runs"); do
  log="$logs/run-$run.log"
  started=$(date +%s)
  if (cd "$build" && taskset -c "$cores" ctest --output-on-failure -j"$jobs" "$@") >"$log" 2>&1; then
    echo "run $run/$runs: passed ($(($(date +%s) - started)) s)"
    rm -f "$log"
    continue
  fi
  # ctest closes with "The following tests FAILED:" and one "  <n> - <name> (<why>)" line each.
  failed=$(sed -n '/^The following tests FAILED:/,$ s/^[[:space:]]*[0-9]* - \([^ ]*\) (.*/\1/p' "$log")
  [ -n "$failed" ] || failed="(ctest itself, see $log)"
  echo "run $run/$runs: failed ($(($(date +%s) - started)) s):" $failed
  for name in $failed; do
    failures[$name]=$((${failures[$name]:-0} + 1))
  done
done

if [ "${#failures[@]}" -eq 0 ]; then
  echo "no test failed in $runs runs on cores $cores beside a busy process"
  rmdir "$logs" 2>/dev/null || true
  exit 0
fi
echo "tests that failed at least once in $runs runs on cores $cores (logs in $logs):"
for name in "${!failures[@]}"; do
  printf '  %-50s %d of %d\n' "$name" "${failures[$name]}" "$runs"
done | sort
exit 1
