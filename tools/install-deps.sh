#!/usr/bin/env bash
# Installs the Debian packages Corvelle needs to build, run and test, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev
  libcdio-dev libcdio-paranoia-dev
  libdiscid-dev
  portaudio19-dev
  libsamplerate0-dev
  libuchardet-dev
  libfluidsynth-dev timgm6mb-soundfont
  fonts-liberation2
  libsndfile1-dev libflac-dev libvorbis-dev libmp3lame-dev libopusenc-dev libtag1-dev libebur128-dev
  libgtest-dev libgmock-dev
  # the command-line encoders the encoding benchmark compares with
  flac opus-tools lame
  # reads the tags of every compressed format back in the tests, as taggers read them
  python3-mutagen
  # reads the rip's CUE sheets back in the tests, as other players read them
  libcue-dev
  # reads the J-card PDF back in the tests
  poppler-utils
  # measure the tape's loudness, true peak and tone in the tests with meters not our own:
  # ffmpeg's EBU R128 filter and sox's statistics
  ffmpeg sox
  xvfb xauth dbus-daemon
  libglib2.0-bin gsettings-desktop-schemas xdg-utils shared-mime-info
  clang libclang-rt-14-dev clang-format
  libbenchmark-dev libsqlite3-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing Debian packages: ${missing[*]}"
# sudo drops the environment, so the front end goes on its command line.
if [ "$(id -u)" -eq 0 ]; then
  apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
else
  apt=(sudo DEBIAN_FRONTEND=noninteractive apt-get)
fi
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
