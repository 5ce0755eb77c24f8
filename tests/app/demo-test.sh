#!/usr/bin/env bash
# The headless demo as `make run` starts it without a display: it runs the outputs the stored
# settings choose, checks every file against the disc, exits 0 only when all hold, and leaves
# the user's settings file exactly as it found it. Its lookups of the disc's names go to this
# machine only: to a port where nothing listens, or to a server of the test's own.
set -euo pipefail
program=$1
disc=$2
answerer=$3
release=$4
work=$(mktemp -d)
server_pid=
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
}
trap 'stop_server; rm -rf "$work"' EXIT
offline=http://127.0.0.1:1
export XDG_CONFIG_HOME=$work/config GSETTINGS_BACKEND=memory CORVELLE_DISC=$disc
export CORVELLE_MUSICBRAINZ_URL=$offline CORVELLE_ACCURATERIP_URL=$offline CORVELLE_NET_TIMEOUT_MS=5000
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
grep -q '^no names (MusicBrainz: no network)$' "$log"
grep -q '^5 of 5 tracks copied and matching\.$' "$log"
grep -q '^fast copy: ' "$log"
test "$(ls "$CORVELLE_OUT"/*.wav | wc -l)" -eq 5
test -s "$CORVELLE_OUT/windows/frmMain.png"
test ! -e "$ini"

# CORVELLE_COMPRESS=flac: FLAC files only, each decoding to its track; no wave is left.
CORVELLE_COMPRESS=flac demo
grep -q '^01 Track 1\.flac  flac  15\.00 s  decodes to the disc bit for bit$' "$log"
grep -q '^5 of 5 FLAC files decode to the disc bit for bit\.$' "$log"
test "$(ls "$CORVELLE_OUT"/*.flac | wc -l)" -eq 5
if ls "$CORVELLE_OUT"/*.wav 2>/dev/null; then exit 1; fi
test -s "$CORVELLE_OUT/windows/frmCompress.png"
test ! -e "$ini"

# CORVELLE_FILES with CORVELLE_COMPRESS=flac: the first run's waves are the source, each FLAC
# file is its source file bit for bit, and the disc's names in the drive are not waited for.
CORVELLE_FILES=$work/out1 CORVELLE_COMPRESS=flac demo
grep -q '^Corvelle demo: 5 audio files, 5 of them playable$' "$log"
grep -q '^fast copy: the audio files are decoded' "$log"
grep -q '^02 Track 2\.flac  flac  10\.51 s  decodes to the source file bit for bit$' "$log"
grep -q '^5 of 5 FLAC files decode to their source files bit for bit\.$' "$log"
if grep -q 'MusicBrainz' "$log"; then exit 1; fi
test -s "$CORVELLE_OUT/windows/frmFiles.png"
test ! -e "$ini"

# CORVELLE_FILES as other players' playlists: an M3U in Latin-1 whose #EXTINF names the waves
# take, with a path of the Windows machine that made it and a stream; and a PLS with its titles.
printf '#EXTM3U\r\n#EXTINF:15,Caf\351 One\r\nD:\\Rips\\Track 1.wav\r\n#EXTINF:10,Two\r\n'\
'Track 2.wav\r\nhttp://radio.example/live\r\n' > "$work/out1/list.m3u"
CORVELLE_FILES=$work/out1/list.m3u demo
grep -q '^Corvelle demo: 3 audio files, 2 of them playable$' "$log"
grep -q '^http://radio.example/live  passed over: streams are not played$' "$log"
test -s "$CORVELLE_OUT/Café One.wav"
test -s "$CORVELLE_OUT/Two.wav"
grep -q '^2 of 2 tracks copied and matching\.$' "$log"
printf '[playlist]\nFile1=Track 3.wav\nTitle1=Third\nFile2=Track 5.wav\nTitle2=Fifth\nNumberOfEntries=2\n' \
  > "$work/out1/list.pls"
CORVELLE_FILES=$work/out1/list.pls demo
grep -q '^Corvelle demo: 2 audio files, 2 of them playable$' "$log"
test -s "$CORVELLE_OUT/Third.wav"
test -s "$CORVELLE_OUT/Fifth.wav"
test ! -e "$ini"

# Opus beside wave files, as stored: both are made, and the settings stay as they were.
settings 'To Wave=1'
CORVELLE_COMPRESS=opus demo
grep -q '^03 Track 3\.opus  opus  19\.00 s  the track.s length$' "$log"
grep -q '^5 of 5 compressed files made\.$' "$log"
grep -q '^5 of 5 tracks copied and matching\.$' "$log"
test "$(ls "$CORVELLE_OUT"/*.opus | wc -l)" -eq 5
test "$(ls "$CORVELLE_OUT"/*.wav | wc -l)" -eq 5
cmp "$ini" "$work/ini.before"

# A name that is no format is refused, and nothing is run.
if CORVELLE_COMPRESS=aac demo; then exit 1; fi
grep -q '^CORVELLE_COMPRESS names no format: aac' "$log"

# A sheet that is refused leaves the drive without a disc: the start says so, nothing is
# copied, and no log says the run was done.
printf 'FILE "gone.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' > "$work/refused.cue"
if CORVELLE_DISC=$work/refused.cue demo; then exit 1; fi
grep -q 'There is no disc in the CD drive, so nothing is copied\.' "$log"
if grep -rqs '^Outcome: done' "$CORVELLE_OUT"; then exit 1; fi
if ls "$CORVELLE_OUT"/*.wav 2>/dev/null; then exit 1; fi

# Fast copy turned off in the settings: the demo copies fast all the same, and leaves the
# option as it found it.
settings 'To Wave=1' 'Fast Copy=0'
demo
grep -q '^fast copy: ' "$log"
grep -q '^5 of 5 tracks copied and matching\.$' "$log"
cmp "$ini" "$work/ini.before"

# 22050 Hz mono, as stored: the files are judged in their own format.
settings 'To Wave=1' 'Wave Sampling Rate=1' 'Wave Stereo=0' 'Wave Output=/nonexistent'
demo
grep -q '22050 Hz 16-bit mono  matches the disc converted$' "$log"
grep -q '^5 of 5 tracks copied and matching\.$' "$log"
cmp "$ini" "$work/ini.before"

# Cassette and wave files, planned by best fit with a gap of 2 s: the plan is printed before
# the run, and the side markers are no tracks.
settings 'To Wave=1' 'To Cassette=1' 'Cassette Fit=best' 'Cassette Gap=2'
demo
grep -q '^cassette plan for "Corvelle demo", C90, gap 2 s, leader 5 s, best fit:$' "$log"
grep -q '^  side A  Track 1  0:15$' "$log"
grep -Eq '^  side B total [0-9]+:[0-9]{2}$' "$log"
grep -q '^\[information\] Please start recording on' "$log"
grep -q '^5 tracks played for the cassette\.$' "$log"
grep -q '^5 of 5 tracks copied and matching\.$' "$log"
if grep -q '^fast copy' "$log"; then exit 1; fi
cmp "$ini" "$work/ini.before"

# Cassette alone: played with its prompts, nothing recorded; the J-card beside the pictures.
settings 'To Cassette=1'
demo
grep -q '^5 tracks played for the cassette\.$' "$log"
grep -q "^J-card: $CORVELLE_OUT/J-card.pdf\$" "$log"
pdfinfo "$CORVELLE_OUT/J-card.pdf" | grep -Eq '^Page size: +288 x 292 pts'
pdftotext "$CORVELLE_OUT/J-card.pdf" - | grep -q 'Track 5'
test -s "$CORVELLE_OUT/windows/frmJCard.png"
if ls "$CORVELLE_OUT"/*.wav 2>/dev/null; then exit 1; fi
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
if ls "$work/ra"/*.wav 2>/dev/null; then exit 1; fi
cmp "$ini" "$work/ini.before"

# MusicBrainz knows the disc, and answers only after a while: the demo waits for it, and the
# run's files have its names. A copy of the program keeps its catalogue beside itself, here,
# so that the build's own catalogue never learns these names.
mkdir -p "$work/bin"
cp "$program" "$work/bin/Corvelle"
program=$work/bin/Corvelle
"$answerer" "$release" 1500 > "$work/server" &
server_pid=$!
for _ in $(seq 1 500); do
  [ -s "$work/server" ] && break
  kill -0 "$server_pid" && sleep 0.02
done
export CORVELLE_MUSICBRAINZ_URL=$(head -n 1 "$work/server")
case $CORVELLE_MUSICBRAINZ_URL in http://127.0.0.1:*) ;; *) exit 1 ;; esac
rm -f "$ini"
demo
grep -q '^waiting for MusicBrainz$' "$log"
grep -q '^names from MusicBrainz: Demo Artist – Demo Album$' "$log"
grep -q '^5 of 5 tracks copied and matching\.$' "$log"
for name in 'First Light' 'Second Wind' 'Third Stone' 'Fourth Wall' 'Fifth Season'; do
  test -s "$CORVELLE_OUT/$name.wav"
done
test -s "$work/bin/Corvelle.cds"

# The same disc with the server gone: the catalogue names it, and nothing is asked.
stop_server
export CORVELLE_MUSICBRAINZ_URL=$offline
demo
grep -q '^names from the catalogue$' "$log"
if grep -q 'MusicBrainz' "$log"; then exit 1; fi
test -s "$CORVELLE_OUT/Fifth Season.wav"

# The named disc as FLAC files: folders and names by the default pattern.
CORVELLE_COMPRESS=flac demo
grep -q '^Demo Artist/Demo Album/05 Fifth Season\.flac  flac  .* decodes to the disc bit for bit$' "$log"
test -s "$CORVELLE_OUT/Demo Artist/Demo Album/01 First Light.flac"
