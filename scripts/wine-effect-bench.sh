#!/usr/bin/env bash
# The GPU side of the screen effects under Wine's software renderer: time per
# frame of pellucide-render.exe at 1280x720 for a slide with five distortion
# effects (bend, rotation, expansion, drift, radial waves; each on a scene
# copy) beside the same slide without them. Figures only: this never fails a
# run for being slow.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${PELLUCIDE_BENCH_SECONDS:-10}
"$root/scripts/build.sh" native example_scene pellucide-scene >/dev/null || exit 1
"$root/scripts/build.sh" windows pellucide-render >/dev/null || exit 1
: "${PELLUCIDE_WINE_DIR:=$root/build/wine-effects}"
export PELLUCIDE_WINE_DIR

out="$root/build/effect-bench"
rm -rf "$out"
mkdir -p "$out"
per_frame() {  # per_frame NAME: milliseconds per frame drawn, from the renderer's report
  build/native/pellucide-scene build "bench/$1.json" -o "$out/$1.pscn" \
    --allow-outside build/native/examples/pictures >/dev/null || return 1
  PELLUCIDE_WINE_TIMEOUT=240 scripts/wine-run.sh build/windows/pellucide-render.exe \
    "$out/$1.pscn" --size 1280x720 --position 0 --time "$seconds" -o "$out/$1" >"$out/$1.log" 2>&1 ||
    return 1
  awk '/frames drawn/ { printf "%.3f\n", $9 * 1000 / $1 }' "$out/$1.log"
}
plain=$(per_frame gpu_plain) || { echo "effect bench: the plain slide did not render"; exit 0; }
effects=$(per_frame gpu_effects) || { echo "effect bench: the effect slide did not render"; exit 0; }
awk -v p="$plain" -v e="$effects" 'BEGIN {
  printf "GPU frame at 1280x720 under Wine: %.2f ms with five effects, %.2f ms plain, ratio %.2f, %.2f ms per effect\n",
    e, p, (p > 0 ? e / p : 0), (e - p) / 5 }'
