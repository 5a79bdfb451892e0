#!/usr/bin/env bash
# Files for the player benchmark: a short pad sound whose first sample is not
# silent, eight short lane sounds (each a constant of its own), and one four-minute track linked under 50
# names (so the playlist decodes 50 files).
# Usage: make_player_fixture.sh OUT_DIR
set -euo pipefail
out="$1"
rm -rf "$out"
mkdir -p "$out/lanes" "$out/long"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
ff -f lavfi -i "aevalsrc=0.5:d=0.3:s=48000" -c:a flac "$out/pad.flac"
for i in 1 2 3 4 5 6 7 8; do
  ff -f lavfi -i "aevalsrc=0.0$i:d=2:s=48000" -c:a flac "$out/lanes/lane$i.flac"
done
ff -f lavfi -i "sine=f=220:d=240:r=44100" -ac 2 -c:a libmp3lame -b:a 192k "$out/long/track.mp3"
for i in $(seq 1 50); do ln -s track.mp3 "$out/long/track$i.mp3"; done
touch "$out/.done-2"
