#!/usr/bin/env bash
# Checks of the distortion effects under Wine with pellucide-render.exe: a
# document (tests/golden/effects.json) holds a plain waterfall and a plain
# grove and, on slides of their own, each effect over one of them. For each
# effect:
#   - its frames at two effect times match golden frames (tests/golden/
#     effect-NAME-N.png) within a tolerance, as scripts/golden-frames.sh does;
#   - the frame differs from the plain picture where the effect acts, and
#     matches it elsewhere (outside its mask).
# A last slide holds a drift and an expansion whose masks the document does
# not carry: they must leave the whole picture as it is.
# The plain slides go through a still drift (no amplitude) that copies the
# scene as every effect's scene copy does, so the comparison sees the effect
# alone and not the resampling of the copy.
# One line per check ("ok" / "FAIL"); exit code 1 when any failed. --update
# replaces the golden frames with the new ones (look at them first).
#
#   scripts/wine-effect-checks.sh [--update]
#
# Frames go to build/effect-checks/; the Wine prefix is this suite's own
# (build/wine-effects, or PELLUCIDE_WINE_DIR). PELLUCIDE_WINDOWS_BUILD=DIR
# runs a ready-built pellucide-render.exe from DIR.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${PELLUCIDE_WINDOWS_BUILD:-$root/build/windows}
: "${PELLUCIDE_WINE_DIR:=$root/build/wine-effects}"
export PELLUCIDE_WINE_DIR

update=0
[ "${1:-}" = "--update" ] && update=1

"$root/scripts/build.sh" native example_scene pellucide-scene pellucide-imgdiff || exit 1
if [ -z "${PELLUCIDE_WINDOWS_BUILD:-}" ]; then
  "$root/scripts/build.sh" windows pellucide-render || exit 1
fi

out="$root/build/effect-checks"
rm -rf "$out"
mkdir -p "$out"
imgdiff=build/native/pellucide-imgdiff
status=0
verdict() {  # verdict NAME COMMAND...: runs the check and prints its line
  local name=$1 log
  shift
  if log=$("$@" 2>&1); then
    echo "ok    $name"
  else
    echo "FAIL  $name"
    printf '      %s\n' "$log"
    status=1
  fi
}

if ! build/native/pellucide-scene build tests/golden/effects.json -o "$out/effects.pscn" \
  --allow-outside build/native/examples/pictures >"$out/build.log" 2>&1; then
  echo "FAIL  build the effects document"
  sed 's/^/      /' "$out/build.log"
  exit 1
fi

# Slide k of the document runs from 10k to 10k + 10 seconds. Steps of 0.2 s
# are the longest the effect clocks take whole, so every run sees the same
# effect times; the first start of a fresh prefix may take a minute or more.
times=()
for k in 0 1 2 3 4 5 6 7 8; do times+=(--time "$((10 * k + 2))" --time "$((10 * k + 5))"); done
if ! PELLUCIDE_WINE_TIMEOUT=${PELLUCIDE_WINE_TIMEOUT:-240} scripts/wine-run.sh \
  "$build/pellucide-render.exe" "$out/effects.pscn" --size 320x180 --position 0 --step 0.2 \
  "${times[@]}" -o "$out/frame" >"$out/render.log" 2>&1; then
  echo "FAIL  render the effect frames"
  tail -n 20 "$out/render.log" | sed 's/^/      /'
  exit 1
fi
frame() { echo "$out/frame-$(($1 * 2 + $2)).png"; }  # frame SLIDE N

# name slide plain-slide inside-region outside-region...
checks=(
  "waterfall 1 0 0.42,0.15,0.58,0.70 0,0,0.36,1 0.64,0,1,1 0,0.78,1,1"
  "radial_wave 2 0 0.25,0.76,0.75,0.94 0,0,1,0.68"
  "bend 4 3 0.2,0.12,0.45,0.5 0.56,0,1,1 0,0.9,1,1"
  "rotation 5 3 0.68,0.08,0.82,0.36 0,0,0.6,1 0,0.48,1,1"
  "expand 6 3 0.68,0.08,0.82,0.36 0,0,0.6,1 0,0.48,1,1"
  "drift 7 3 0.02,0.02,0.48,0.28 0,0.42,1,1 0.62,0,1,1"
)
for line in "${checks[@]}"; do
  read -r name slide plain inside outside_list <<<"$line"
  for n in 0 1; do
    got=$(frame "$slide" "$n")
    golden="tests/golden/effect-$name-$n.png"
    cp "$got" "$out/effect-$name-$n.png"
    if [ "$update" = 1 ]; then
      cp "$got" "$golden"
      echo "updated $golden"
    else
      verdict "$name at its time $n matches $golden" \
        "$imgdiff" "$golden" "$got" --channel 12 --share 0.02
    fi
  done
  verdict "$name changes the picture where it acts" \
    "$imgdiff" "$(frame "$plain" 0)" "$(frame "$slide" 0)" --box "$inside" --channel 12 \
    --share 0.02 --differ
  verdict "$name moves on between its two times" \
    "$imgdiff" "$(frame "$slide" 0)" "$(frame "$slide" 1)" --box "$inside" --channel 16 \
    --share 0.02 --differ
  for outside in $outside_list; do
    verdict "$name leaves the picture alone in $outside" \
      "$imgdiff" "$(frame "$plain" 0)" "$(frame "$slide" 0)" --box "$outside" --channel 8 \
      --share 0.002
  done
done
verdict "effects without a mask leave the whole picture alone" \
  "$imgdiff" "$(frame 3 0)" "$(frame 8 0)" --channel 8 --share 0.002
exit $status
