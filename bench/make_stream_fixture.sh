#!/usr/bin/env bash
# Files for the streaming benchmark: 50 distinct four-minute MP3 files (a
# sweep, copied, so each is a file of its own on disk).
# Usage: make_stream_fixture.sh OUT_DIR
set -euo pipefail
out="$1"
rm -rf "$out"
mkdir -p "$out"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "aevalsrc=0.4*sin(2*PI*(200+2*t)*t):s=44100:d=240" -ac 2 \
  -c:a libmp3lame -b:a 192k "$out/track1.mp3"
for i in $(seq 2 128); do cp "$out/track1.mp3" "$out/track$i.mp3"; done
touch "$out/.done-1"
