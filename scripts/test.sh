#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, then builds
# the tests labelled "tsan" with ThreadSanitizer and runs them again.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
build="${KORVAN_BUILD_DIR:-$root/build}"
(cd "$build" && ctest --output-on-failure -j"$(nproc)" "$@")

if [ "${KORVAN_SKIP_TSAN:-0}" != "1" ]; then
  tsan="${build}-tsan"
  if [ ! -f "$tsan/build.ninja" ]; then
    cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKORVAN_SANITIZER=thread -DKORVAN_BUILD_BENCH=OFF >/dev/null
  fi
  targets=$(cd "$tsan" && ctest -N -L tsan | sed -n 's/^ *Test *#[0-9]*: //p')
  if [ -n "$targets" ]; then
    # shellcheck disable=SC2086
    cmake --build "$tsan" --target $targets -- -j"$(nproc)"
    # GLib is not built for the sanitizer: its dispatcher wake-ups show up as races.
    (cd "$tsan" && QT_NO_GLIB=1 TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
      ctest --output-on-failure -j"$(nproc)" -L tsan)
  fi
fi
