#!/usr/bin/env bash
# Checks of the water and wave effects and of the water lights under Wine,
# with frames from pellucide-render.exe: golden frames of each at two times
# (compared with tools/imgdiff's tolerance); that each changes the picture
# where it acts and leaves the rest as it was; and that the underwater light
# distorts the sprites over the picture, not only the picture.
#
#   scripts/wine-water-checks.sh [--update]
#
# The scenes are tests/golden/water/*.json, one slide each, built with the
# native authoring tool from the painted example pictures and the library
# effect sources; frames go to build/water-checks. Frames are 320 x 240 with
# the picture fitted (position 1), so a band above and below the 16:9 picture
# shows that an effect leaves what lies outside the picture alone. With
# --update the golden frames tests/golden/water-*.png are replaced (look at
# them before committing). One line per check; exit code 1 when any failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 2
: "${PELLUCIDE_WINE_DIR:=$root/build/wine-water}"
export PELLUCIDE_WINE_DIR

update=0
[ "${1:-}" = "--update" ] && update=1

scripts/build.sh native pellucide-scene pellucide-imgdiff example_scene || exit 1
scripts/build.sh windows pellucide-render || exit 1

out=$root/build/water-checks
rm -rf "$out"
mkdir -p "$out"
tool=build/native/pellucide-scene
imgdiff=build/native/pellucide-imgdiff
render=build/windows/pellucide-render.exe

# shellcheck source=scripts/wine-env.sh
source "$root/scripts/wine-env.sh"
# shellcheck source=scripts/wine-checks.sh
source "$root/scripts/wine-checks.sh"

# The picture lies in rows 30 to 209 of a frame; the bands above and below it
# are the borders.
picture=0,30,320,210
above=0,0,320,28
below=0,212,320,240

# same A B [REGION]: the frames match there within the golden-frame tolerance.
same() {
  local region=${3:-0,0,320,240}
  diff_out=$("$imgdiff" "$1" "$2" --channel 12 --share 0.02 --region "$region" 2>&1)
}
# differs A B REGION SHARE: more than SHARE of the region's pixels differ by
# more than 16 in a channel.
differs() {
  diff_out=$("$imgdiff" "$1" "$2" --channel 16 --share "$4" --region "$3" 2>&1)
  [ $? -eq 1 ]
}

# The first program after a new prefix can take a long time on a fresh machine.
export PELLUCIDE_WINE_TIMEOUT=180
scenes=(plain_seabed waves water light plain_lake lake fish_flat underwater_still underwater_flat
  underwater)
for scene in "${scenes[@]}"; do
  if ! "$tool" build "tests/golden/water/$scene.json" -o "$out/$scene.pscn" \
    --allow-outside build/native/examples/pictures --allow-outside resources/effects \
    >"$out/$scene-build.log" 2>&1; then
    verdict 1 "$scene: scene builds" "$(tail -n 3 "$out/$scene-build.log")"
    continue
  fi
  scripts/wine-run.sh "$render" "$out/$scene.pscn" --size 320x240 --position 1 --time 2 \
    --time 5 -o "$out/$scene" >"$out/$scene-render.log" 2>&1
  status=$?
  [ -f "$out/$scene-0.png" ] && [ -f "$out/$scene-1.png" ] || status=1
  verdict "$status" "$scene: frames at 2 s and 5 s" "$(tail -n 3 "$out/$scene-render.log")"
  export PELLUCIDE_WINE_TIMEOUT=60
done

# Golden frames of every effect and light at both times.
for scene in waves water light lake underwater; do
  for n in 0 1; do
    frame="$out/$scene-$n.png"
    golden="tests/golden/water-$scene-$n.png"
    [ -f "$frame" ] || continue
    if [ "$update" = 1 ]; then
      cp "$frame" "$golden"
      echo "updated $golden"
    elif [ ! -f "$golden" ]; then
      verdict 1 "$scene at time $n: golden frame" "no $golden"
    else
      same "$golden" "$frame"
      verdict $? "$scene at time $n: matches its golden frame" "$diff_out"
    fi
  done
done

# Where each acts. A frame that is missing fails its check.
check_differs() {  # NAME A B REGION SHARE
  differs "$2" "$3" "$4" "$5"
  verdict $? "$1" "$diff_out"
}
check_same() {  # NAME A B REGION
  same "$2" "$3" "$4"
  verdict $? "$1" "$diff_out"
}
p() { echo "$out/$1.png"; }

for fx in waves water; do
  check_differs "$fx: changes the picture" "$(p plain_seabed-0)" "$(p "$fx"-0)" "$picture" 0.05
  check_differs "$fx: moves between the two times" "$(p "$fx"-0)" "$(p "$fx"-1)" "$picture" 0.02
  check_same "$fx: leaves the border above the picture" "$(p plain_seabed-0)" "$(p "$fx"-0)" "$above"
  check_same "$fx: leaves the border below the picture" "$(p plain_seabed-0)" "$(p "$fx"-0)" "$below"
done

# The light glows about the middle of the picture and fades to nothing at its
# edges; it pulses between the two times.
check_differs "light: brightens the middle" "$(p plain_seabed-1)" "$(p light-1)" 110,90,210,150 0.5
check_same "light: leaves the picture's corners" "$(p plain_seabed-1)" "$(p light-1)" 0,30,40,55
check_same "light: leaves the borders" "$(p plain_seabed-1)" "$(p light-1)" "$above"
check_differs "light: pulses between the two times" "$(p light-0)" "$(p light-1)" 110,90,210,150 0.5

# The lake covers the picture's bottom 37.5 % (rows 143 to 209) and mirrors
# the band above it; the sky stays as it was.
check_differs "lake: draws the lake" "$(p plain_lake-0)" "$(p lake-0)" 0,150,320,210 0.5
check_same "lake: leaves the sky" "$(p plain_lake-0)" "$(p lake-0)" 0,30,320,80
check_same "lake: leaves the borders" "$(p plain_lake-0)" "$(p lake-0)" "$below"
check_differs "lake: ripples between the two times" "$(p lake-0)" "$(p lake-1)" 0,150,320,210 0.02

# On a flat picture a ripple changes nothing but the sprites: the fish under
# the underwater light differ from the same fish drawn plainly, while with no
# ripple (amplitude 0) the capture alone leaves them as they are.
check_same "underwater: without ripple the captured slide is the plain one" \
  "$(p fish_flat-0)" "$(p underwater_still-0)" "$picture"
check_differs "underwater: the ripple distorts the sprites" "$(p fish_flat-0)" \
  "$(p underwater_flat-0)" "$picture" 0.002
check_same "underwater: leaves the borders" "$(p fish_flat-0)" \
  "$(p underwater_flat-0)" "$above"
check_differs "underwater: distorts the sea bed" "$(p plain_seabed-0)" "$(p underwater-0)" \
  "$picture" 0.05

echo "wine-water-checks: $failures failed"
[ "$failures" -eq 0 ]
