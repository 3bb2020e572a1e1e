#!/usr/bin/env bash
# Synthesises the example scene's sounds into OUTDIR: two short music tracks
# (a low and a high plucked arpeggio, MP3) and a creek-like noise that loops
# (WAV, 8-bit mono). Repeatable: the same files every run.
#
#   scripts/example-sounds.sh OUTDIR
set -euo pipefail
out=${1:?usage: example-sounds.sh OUTDIR}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One plucked note after another, half a second each, fading out.
arpeggio() {
  local file=$1
  shift
  local chain=()
  for note in "$@"; do
    [ ${#chain[@]} -eq 0 ] || chain+=(:)
    chain+=(synth 0.5 pluck "$note" fade 0 0.5 0.35 gain -4)
  done
  sox -R -n -r 22050 -c 1 -b 16 "$file" "${chain[@]}"
}

arpeggio "$tmp/low.wav" C3 E3 G3 C4 G3 E3 C3 G2 A2 C3 E3 A3 E3 C3 A2 G2
arpeggio "$tmp/high.wav" G4 B4 D5 G5 D5 B4 G4 D4 E4 G4 B4 E5 B4 G4 E4 D4
lame --quiet -m m -b 32 "$tmp/low.wav" "$out/meadow-theme.mp3"
lame --quiet -m m -b 32 "$tmp/high.wav" "$out/reef-theme.mp3"

# Pink noise in a band around running water, with a slow swell whose ten
# cycles fit the two seconds exactly, so the loop has no seam in its rhythm.
sox -R -n -r 11025 -c 1 -b 8 "$out/creek.wav" synth 2 pinknoise band -n 1200 900 \
  tremolo 5 35 gain -6
