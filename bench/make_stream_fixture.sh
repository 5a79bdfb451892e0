#!/usr/bin/env bash
# Files for the streaming benchmark: 128 distinct four-minute MP3 files (a
# sweep, copied, so each is a file of its own on disk) and one of three hours.
# Usage: make_stream_fixture.sh OUT_DIR
set -euo pipefail
out="$1"
rm -rf "$out"
mkdir -p "$out"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "aevalsrc=0.4*sin(2*PI*(200+2*t)*t):s=44100:d=240" -ac 2 \
  -c:a libmp3lame -b:a 192k "$out/track1.mp3"
for i in $(seq 2 128); do cp "$out/track1.mp3" "$out/track$i.mp3"; done
# A three-hour MP3: 45 of them joined without encoding again.
for i in $(seq 1 45); do echo "file 'track1.mp3'"; done >"$out/long.txt"
ffmpeg -hide_banner -loglevel error -y -f concat -safe 0 -i "$out/long.txt" -c copy "$out/long.mp3"
rm "$out/long.txt"
touch "$out/.done-2"
