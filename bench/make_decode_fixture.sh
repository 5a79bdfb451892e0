#!/usr/bin/env bash
# Makes five-minute files in the nine formats for the decode benchmark.
# Usage: make_decode_fixture.sh OUT_DIR
set -euo pipefail
out="$1"
mkdir -p "$out"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
src=(-f lavfi -i "sine=f=220:d=300:r=44100" -f lavfi -i "sine=f=330:d=300:r=44100" -filter_complex "[0][1]amerge=inputs=2[a]" -map "[a]")
ff "${src[@]}" -c:a libmp3lame -b:a 192k "$out/five.mp3"
ff "${src[@]}" -c:a aac -b:a 192k "$out/five.m4a"
ff "${src[@]}" -c:a aac -b:a 192k -f adts "$out/five.aac"
ff "${src[@]}" -c:a flac "$out/five.flac"
ff "${src[@]}" -c:a libvorbis -q:a 5 "$out/five.ogg"
ff "${src[@]}" -c:a libvorbis -q:a 5 -f ogg "$out/five.oga"
ff "${src[@]}" -c:a libopus -b:a 128k "$out/five.opus"
ff "${src[@]}" -c:a pcm_s16le "$out/five.wav"
ff "${src[@]}" -c:a libopus -b:a 128k -f webm "$out/five.webm"
touch "$out/.done"
