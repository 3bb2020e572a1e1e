#!/usr/bin/env bash
# Renders frames with pellucide-render.exe under Wine and compares them with
# the golden frames in tests/golden within a tolerance. With --update the
# golden frames are replaced by the new ones (look at them before committing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

update=0
[ "${1:-}" = "--update" ] && update=1

out="$root/build/windows/frames"
rm -rf "$out"
mkdir -p "$out"
render() { scripts/wine-run.sh build/windows/pellucide-render.exe "$@" >/dev/null; }

# A one-picture document (a test card) in the three picture positions.
build/native/pellucide-scene build tests/golden/one_picture.json -o "$out/one_picture.pscn" \
  --allow-outside build/native/examples/pictures
for position in 0 1 2; do
  render "$out/one_picture.pscn" --size 320x240 --position "$position" --time 1 -o "$out/card-$position"
done
# The example scene: a drifting first slide with grass and a flower, the
# middle of its fade-out, the second slide with fish and bubbles after the
# switch, the third with drifting fog, the fourth's lake under a hill, the
# fifth under water, the waterfall and the tree in the wind.
render build/native/examples/scene.pscn --size 320x180 --position 2 --time 1 --time 21 --time 24 --time 44 \
  --time 64 --time 83 --time 102 --time 114 -o "$out/example-fill"
render build/native/examples/scene.pscn --size 320x180 --position 1 --time 1 -o "$out/example-fit"
render build/native/examples/scene.pscn --size 320x180 --position 0 --time 1 -o "$out/example-stretch"

status=0
for frame in "$out"/*.png; do
  name=$(basename "$frame")
  golden="tests/golden/$name"
  if [ "$update" = 1 ]; then
    cp "$frame" "$golden"
    echo "updated $golden"
  elif [ ! -f "$golden" ]; then
    echo "no golden frame $golden"
    status=1
  else
    build/native/pellucide-imgdiff "$golden" "$frame" --channel 12 --share 0.02 || status=1
  fi
done
exit $status
