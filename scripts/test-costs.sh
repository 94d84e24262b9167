#!/usr/bin/env bash
# Rewrites tests/test-costs.txt from the test times ctest kept in the trees of
# the last run of scripts/test.sh (build-asan, build-tsan, build/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVAN_BUILD_DIR:-$root/build}"
out="$root/tests/test-costs.txt"
header=$(sed -n '/^#/p' "$out")
{
  echo "$header"
  for pair in "asan:${build}-asan" "tsan:${build}-tsan" "plain:${build}"; do
    costs="${pair#*:}/Testing/Temporary/CTestCostData.txt"
    [ -f "$costs" ] || { echo "no test times in ${pair#*:}" >&2; exit 1; }
    sed '/^---/,$d' "$costs" | awk -v tree="${pair%%:*}" 'NF == 3 { printf "%s %s %.1f\n", tree, $1, $3 }' | sort -k3,3 -g -r
  done
} > "$out.new"
mv "$out.new" "$out"
