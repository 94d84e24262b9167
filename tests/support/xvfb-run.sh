#!/usr/bin/env bash
# Runs a command under xvfb-run on a display that no other test run of ours is using.
# `xvfb-run -a` can hand one display to two runs started side by side: the second then starts
# on the first one's server with the wrong cookie and cannot connect. Here each run takes a
# display number under a lock that it holds until the command has ended (a killed run
# releases it with its descriptors).
#
#   tests/support/xvfb-run.sh "<Xvfb server arguments>" command [arguments...]
set -u
server_args="$1"
shift
for n in $(seq 100 999); do
  [ -e "/tmp/.X$n-lock" ] && continue
  exec 9>"/tmp/korvan-xvfb-$n.lock" || continue
  if flock -n 9; then
    # Another program may have taken the display since the check: xvfb-run then fails to
    # start its server, and the next number is tried.
    if [ -e "/tmp/.X$n-lock" ]; then
      exec 9>&-
      continue
    fi
    # The X cookie lives in a file of ours: xvfb-run's own temporary folder fails its exit with
    # status 5 when it cannot remove that folder, even after the command passed.
    auth=$(mktemp /tmp/korvan-xvfb-auth.XXXXXX) || exit 1
    trap 'rm -f "$auth"' EXIT
    xvfb-run -n "$n" -f "$auth" -s "$server_args" "$@"
    exit $?
  fi
  exec 9>&-
done
echo "xvfb-run.sh: no free X display" >&2
exit 1
