#!/usr/bin/env bash
# Starts Corvelle; under a virtual X display when there is no display.
set -euo pipefail
program=$1
shift
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$@"
fi
echo "No display: starting Corvelle under Xvfb."
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "$@"
