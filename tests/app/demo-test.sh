#!/usr/bin/env bash
# The headless demo as `make run` starts it without a display: it runs the outputs the stored
# settings choose, checks every file against the disc, exits 0 only when all hold, and leaves
# the user's settings file exactly as it found it.
set -euo pipefail
program=$1
disc=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config GSETTINGS_BACKEND=memory CORVELLE_DISC=$disc
ini=$XDG_CONFIG_HOME/Velmora/Corvelle.ini
run=0

# Runs the demo into a fresh output folder; its log is $log.
demo() {
  run=$((run + 1))
  export CORVELLE_OUT=$work/out$run
  log=$work/log$run
  env -u DISPLAY -u WAYLAND_DISPLAY "$(dirname "$0")/../../tools/run.sh" "$program" | tee "$log"
}

# Stores these settings lines as the user's whole settings file, and keeps a copy to compare.
settings() {
  mkdir -p "$(dirname "$ini")"
  printf '[Corvelle]\n' > "$ini"
  printf '%s\n' "$@" >> "$ini"
  cp "$ini" "$work/ini.before"
}

# No settings: wave files at CD quality, each the disc's track, and still no settings file.
demo
grep -q '^5 of 5 tracks copied and matching\.$' "$log"
test "$(ls "$CORVELLE_OUT"/*.wav | wc -l)" -eq 5
test -s "$CORVELLE_OUT/windows/frmMain.png"
test ! -e "$ini"

# 22050 Hz mono, as stored: the files are judged in their own format.
settings 'To Wave=1' 'Wave Sampling Rate=1' 'Wave Stereo=0' 'Wave Output=/nonexistent'
demo
grep -q '22050 Hz 16-bit mono  matches the disc converted$' "$log"
grep -q '^5 of 5 tracks copied and matching\.$' "$log"
cmp "$ini" "$work/ini.before"

# Cassette and wave files: the side markers are no tracks.
settings 'To Wave=1' 'To Cassette=1'
demo
grep -q '^\[information\] Please start recording on' "$log"
grep -q '^5 tracks played for the cassette\.$' "$log"
grep -q '^5 of 5 tracks copied and matching\.$' "$log"
cmp "$ini" "$work/ini.before"

# Cassette alone: played with its prompts, nothing recorded.
settings 'To Cassette=1'
demo
grep -q '^5 tracks played for the cassette\.$' "$log"
! ls "$CORVELLE_OUT"/*.wav 2>/dev/null
cmp "$ini" "$work/ini.before"

# A RealAudio encoder in the stored settings (a fake one that copies the wave): the demo makes
# RealAudio files, waits for them before it ends, and lists them.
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
encoder=("RA Encoder=$enc/rvencode.exe" 'RA Codec=20 Kbps Music Stereo' "RA Output=$work/ra")
settings 'To Wave=1' 'To RealAudio=1' "${encoder[@]}"
demo
grep -q '^RealAudio files to .* by the 5.1 encoder$' "$log"
grep -q '^5 of 5 tracks copied and matching\.$' "$log"
grep -q '^5 of 5 RealAudio files made\.$' "$log"
test "$(ls "$work/ra"/*.rm | wc -l)" -eq 5
cmp "$ini" "$work/ini.before"

# RealAudio alone: the waves serve the encoder only and are gone at the end.
rm -f "$work/ra"/*
settings 'To RealAudio=1' "${encoder[@]}"
demo
grep -q '^5 of 5 RealAudio files made\.$' "$log"
test "$(ls "$work/ra"/*.rm | wc -l)" -eq 5
! ls "$work/ra"/*.wav 2>/dev/null
cmp "$ini" "$work/ini.before"
