#!/usr/bin/env bash
# Starts Corvelle. With a display it is the interactive program; without one it is the
# headless demo: the program under the offscreen platform copies the disc in the drive (the
# demo disc, or CORVELLE_DISC) to wave files in CORVELLE_OUT at an accelerated time scale and
# checks them against the disc.
set -euo pipefail
program=$1
shift
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$@"
fi
echo "No display: running the headless demo (QT_QPA_PLATFORM=offscreen)."
export QT_QPA_PLATFORM=offscreen
export CORVELLE_DEMO=1
export CORVELLE_TIME_SCALE=${CORVELLE_TIME_SCALE:-50}
export CORVELLE_OUT=${CORVELLE_OUT:-$PWD/demo-output}
exec "$program" "$@"
