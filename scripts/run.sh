#!/usr/bin/env bash
# Installs what is missing, builds and starts the application.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
# Only what the program needs: no test program and no benchmark (bash scripts/build.sh builds all).
bash "$root/scripts/build.sh" korvan_run_stage
app="${KORVAN_BUILD_DIR:-$root/build}/bin/korvan"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting Korvan under a virtual display (Xvfb)." >&2
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$app" "$@"
fi
exec "$app" "$@"
