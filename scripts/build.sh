#!/usr/bin/env bash
# Configures (once) and builds the project into build/ (or $KORVAN_BUILD_DIR): everything, or
# only the targets named as arguments.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVAN_BUILD_DIR:-$root/build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KORVAN_CMAKE_ARGS:-}
fi
# The compilers run with transparent huge pages for what they allocate (see scripts/test.sh).
export GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1"
if [ "$#" -gt 0 ]; then
  cmake --build "$build" --target "$@" -- -j"$(nproc)"
else
  cmake --build "$build" -- -j"$(nproc)"
fi
