#!/usr/bin/env bash
# The headless demo as `make run` starts it without a display: it must copy every track of
# the demo disc and find each file matching the disc.
set -euo pipefail
program=$1
disc=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config GSETTINGS_BACKEND=memory CORVELLE_DISC=$disc
export CORVELLE_OUT=$work/out
env -u DISPLAY -u WAYLAND_DISPLAY "$(dirname "$0")/../../tools/run.sh" "$program" | tee "$work/log"
grep -q '^5 of 5 tracks copied and matching\.$' "$work/log"
test "$(ls "$work/out"/*.wav | wc -l)" -eq 5
test -s "$work/out/windows/frmMain.png"
