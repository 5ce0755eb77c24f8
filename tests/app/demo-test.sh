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

# Again with a RealAudio encoder in the stored settings (a fake one that copies the wave):
# the demo makes RealAudio files too and waits for them before it ends.
enc=$work/enc
mkdir -p "$enc" "$work/ra"
: > "$enc/rvencode.exe"
cat > "$enc/rvbatch.exe" <<'SCRIPT'
#!/bin/sh
prev=; in=; out=
for a in "$@"; do
  [ "$prev" = /I ] && [ -z "$in" ] && in=$a
  [ "$prev" = /O ] && [ -z "$out" ] && out=$a
  prev=$a
done
sleep 0.2
cp "$in" "$out"
SCRIPT
chmod +x "$enc/rvbatch.exe"
ini=$XDG_CONFIG_HOME/Velmora/Corvelle.ini
sed -i -e "s|^RA Encoder=.*|RA Encoder=$enc/rvencode.exe|" \
  -e "s|^RA Codec=.*|RA Codec=20 Kbps Music Stereo|" -e "s|^RA Output=.*|RA Output=$work/ra|" "$ini"
env -u DISPLAY -u WAYLAND_DISPLAY "$(dirname "$0")/../../tools/run.sh" "$program" | tee "$work/log2"
grep -q '^RealAudio files to .* by the 5.1 encoder$' "$work/log2"
grep -q '^5 of 5 tracks copied and matching\.$' "$work/log2"
test "$(ls "$work/ra"/*.rm | wc -l)" -eq 5
test "$(grep -c ' bytes$' "$work/log2")" -eq 5
