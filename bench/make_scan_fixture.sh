#!/usr/bin/env bash
# Makes the folder the scan benchmark imports: about 2,000 short files in the
# nine audio formats, nested three folders deep, a third of them with an
# embedded 600 × 600 JPEG cover, some folders with a cover.jpg.
# Usage: make_scan_fixture.sh OUT_DIR [FILES] [copies|links]
# "copies" (the default) copies the seed files; "links" makes every file a
# symbolic link to its seed instead, so 20,000 files cost no disk space and
# little time to make (the rescan benchmark uses that).
set -euo pipefail
out="$1"
files="${2:-2000}"
mode="${3:-copies}"
case "$mode" in
  copies) put() { cp "$1" "$2"; } ;;
  links) put() { ln -s "$1" "$2"; } ;;
  *) echo "mode is copies or links, not $mode" >&2; exit 2 ;;
esac
rm -rf "$out"
mkdir -p "$out/.seeds"
seeds="$(cd "$out/.seeds" && pwd)"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

ff -f lavfi -i "testsrc=s=600x600" -frames:v 1 -q:v 3 "$seeds/cover.jpg"
tone=(-f lavfi -i "sine=f=440:d=2:r=22050")
ff "${tone[@]}" -c:a libmp3lame -b:a 32k -ac 1 -metadata title="Seed" -metadata artist="Bench" "$seeds/plain.mp3"
ff "${tone[@]}" -c:a aac -b:a 32k -ac 1 -metadata title="Seed" "$seeds/plain.m4a"
ff "${tone[@]}" -c:a aac -b:a 32k -ac 1 -f adts "$seeds/plain.aac"
ff "${tone[@]}" -c:a flac -ac 1 -metadata title="Seed" "$seeds/plain.flac"
ff "${tone[@]}" -c:a libvorbis -ac 1 -metadata title="Seed" "$seeds/plain.ogg"
ff "${tone[@]}" -c:a libvorbis -ac 1 -f ogg "$seeds/plain.oga"
ff "${tone[@]}" -c:a libopus -b:a 24k -ac 1 -metadata title="Seed" "$seeds/plain.opus"
ff "${tone[@]}" -c:a pcm_s16le -ac 1 "$seeds/plain.wav"
ff "${tone[@]}" -c:a libopus -b:a 24k -ac 1 -f webm "$seeds/plain.webm"
for ext in mp3 m4a flac; do
  ff "${tone[@]}" -i "$seeds/cover.jpg" -map 0 -map 1 -c:a copy -c:v copy -disposition:v attached_pic \
     -metadata title="Covered" "$seeds/covered.$ext" 2>/dev/null ||
  ff -i "$seeds/plain.$ext" -i "$seeds/cover.jpg" -map 0 -map 1 -c:a copy -c:v copy -disposition:v attached_pic \
     -metadata title="Covered" "$seeds/covered.$ext"
done

exts=(mp3 m4a aac flac ogg oga opus wav webm)
covered=(mp3 m4a flac)
for ((i = 0; i < files; i++)); do
  dir="$out/Artist $((i / 400))/Album $((i / 20))/Disc $((i / 10 % 2 + 1))"
  if ((i % 10 == 0)); then mkdir -p "$dir"; fi
  printf -v num '%02d' $((i % 10 + 1))
  if ((i % 3 == 0)); then
    ext=${covered[$((i / 3 % 3))]}
    put "$seeds/covered.$ext" "$dir/$num - Track $i.$ext"
  else
    ext=${exts[$((i % 9))]}
    put "$seeds/plain.$ext" "$dir/$num - Track $i.$ext"
  fi
  if ((i % 100 == 0)); then put "$seeds/cover.jpg" "$dir/cover.jpg"; fi
done
touch "$seeds/complete"
echo "$files files ($mode) in $out" >&2
