#!/usr/bin/env bash
# The player's cost under Wine: CPU time per frame for the embedded scene at
# each "Sleep time" class, beside the same frame loop with nothing to draw,
# and the time from process start to the first frame; then a whole round of
# the scene's slides at the fastest class, each slide's CPU per frame beside
# a bare Direct3D 9 loop that draws one full-screen textured quad per frame
# (tests/wine/present_loop.cpp), with its full-screen passes, the screens of
# pixels it draws (from the native benchmark's count of its draws' pixels),
# and the longest frame at each slide switch beside the slide's mean frame.
# Figures only: this never fails a run for being slow.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${PELLUCIDE_BENCH_SECONDS:-4}
"$root/scripts/build.sh" windows pellucide shell_fixture probe idle_loop present_loop >/dev/null || exit 1
"$root/scripts/build.sh" native pellucide_bench >/dev/null || exit 1

: "${PELLUCIDE_WINE_DIR:=$root/build/wine-player}"
export PELLUCIDE_WINE_DIR
# shellcheck disable=SC2034  # read by wine-env.sh
wine_log_name=wine-player-bench
# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh
mkdir -p "$PELLUCIDE_WINE_DIR"
exec {suite_lock}>"$PELLUCIDE_WINE_DIR/suite.lock"
flock -x "$suite_lock"

out="$root/build/windows/bench"
rm -rf "$out"
mkdir -p "$out"
shell_pid=""
cleanup() {
  [ -n "$shell_pid" ] && { kill -TERM "$shell_pid" 2>/dev/null; wait "$shell_pid" 2>/dev/null; }
  wine_prefix_release
  wine_xvfb_stop
}
trap cleanup EXIT
win_path() { echo "Z:${1//\//\\}"; }
probe() { wine_exec build/windows/probe.exe "$@" >/dev/null {suite_lock}>&-; }
# CPU seconds (user + system) a process has used so far.
cpu() { awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$1/stat" 2>/dev/null || echo 0; }

wine_xvfb_start 1280x1024x24 || exit 1
wine_prefix_acquire || exit 1
wine_start build/windows/shell_fixture.exe --view progman --log "$(win_path "$out/shell.log")"
shell_pid=$wine_child
probe find Progman --timeout 15000

# The empty loop.
wine_start build/windows/idle_loop.exe "$seconds"
idle=$wine_child
sleep "$seconds"
idle_cpu=$(cpu "$idle")
wait "$idle" 2>/dev/null
printf 'empty frame loop: %.1f ms of CPU per second\n' "$(awk -v c="$idle_cpu" -v s="$seconds" 'BEGIN { print c * 1000 / s }')"

settings_key='Software\Morvanta\Pellucide\'
for sleep_class in 0 1 2; do
  probe reg-set-dword "$settings_key" '"Sleep time"' "$sleep_class"
  prefix="$out/sleep-$sleep_class"
  PELLUCIDE_CAPTURE=$(win_path "$prefix") wine_start build/windows/pellucide.exe
  pid=$wine_child
  probe find VrelManager --visible 1 --timeout 20000
  sleep 1
  c0=$(cpu "$pid")
  f0=$(awk '{ print $2 }' "$prefix-frames.txt" 2>/dev/null || echo 0)
  sleep "$seconds"
  c1=$(cpu "$pid")
  f1=$(awk '{ print $2 }' "$prefix-frames.txt" 2>/dev/null || echo 0)
  probe post VrelManager 16
  wait "$pid" 2>/dev/null
  awk -v c="$(awk -v a="$c0" -v b="$c1" 'BEGIN { print b - a }')" -v f=$((f1 - f0)) \
      -v s="$seconds" -v idle="$idle_cpu" -v k="$sleep_class" 'BEGIN {
    if (f <= 0) { printf "\"Sleep time\" %d: no frames counted\n", k; exit }
    printf "\"Sleep time\" %d: %.1f frames/s, %.2f ms of CPU per frame, %.0f ms of CPU per second (%.1fx the empty loop)\n",
           k, f / s, c * 1000 / f, c * 1000 / s, (idle > 0 ? c / idle : 0)
  }'
done
cat "$out/sleep-1-start.txt" 2>/dev/null | sed 's/^/player start to first frame: /'

# --- each slide beside the bare loop, over one round of the slides
# Its CPU between its reports at one second and at the last whole second but one.
wine_start build/windows/present_loop.exe $((seconds + 1)) --every 1 --full-screen 1 >"$out/bare.txt"
bare=$wine_child
sleep 1
b0=$(cpu "$bare")
sleep $((seconds - 1))
b1=$(cpu "$bare")
wait "$bare" 2>/dev/null
bare_ms=$(awk -v c0="$b0" -v c1="$b1" -v last=$seconds '
  { split($1, s, "="); split($2, f, "="); frames[int(s[2] + 0.5)] = f[2] }
  END { n = frames[last] - frames[1]; print (n > 0 ? (c1 - c0) * 1000 / n : 0) }' "$out/bare.txt")
printf 'bare Direct3D 9 loop, one full-screen quad: %.2f ms of CPU per frame\n' "$bare_ms"
round=$(build/native/pellucide-scene info build/native/examples/scene.pscn 2>/dev/null |
  awk '/fade in/ { for (i = 1; i <= NF; i++) if ($i == "s,") t += $(i - 1) } END { print int(t + 1) }')
probe reg-set-dword "$settings_key" '"Sleep time"' 0
prefix="$out/slides"
PELLUCIDE_CAPTURE=$(win_path "$prefix") wine_start build/windows/pellucide.exe
pid=$wine_child
probe find VrelManager --visible 1 --timeout 20000
# A round and a little: every slide current once after the first switch.
sleep $((round + 4))
probe post VrelManager 16
wait "$pid" 2>/dev/null
# The pixels each slide draws per frame, in screens, measured natively from
# its draws (a software renderer's cost grows with them).
build/native/pellucide_bench --benchmark_filter=SlideCoverage --benchmark_color=false 2>/dev/null |
  awk '$1 == "slide" { sub(":", "", $2); print $2, $3 }' >"$out/screens.txt"
printf '%-6s %8s %14s %9s %7s %8s %8s %6s %20s %20s\n' slide frames "CPU/frame ms" "x bare" passes screens limit \
  draws "switch/frame" "switch/interval"
awk -v bare="$bare_ms" 'FNR == NR { screens[$1] = $2; next }
$1 == "slide" {
  f = $4; cpu = $6; mean = $8; sw = $10; passes = $12; draws = $14; gap = $16; swgap = $18
  per = f > 0 ? cpu / f : 0
  ratio = bare > 0 ? per / bare : 0
  # A slide may cost half a bare frame more than the screens of pixels it draws.
  drawn = ($2 in screens) ? screens[$2] : passes
  printf "%-6s %8d %14.2f %9.2f %7d %8.2f %8s %6d %20s %20s\n", $2, f, per, ratio, passes, drawn,
         sprintf("%.2f%s", drawn + 0.5, ratio <= drawn + 0.5 ? "" : "!"), draws,
         (sw > 0 && mean > 0 ? sprintf("%.1f/%.1f ms %.2fx", sw, mean, sw / mean) : "-"),
         (swgap > 0 && gap > 0 ? sprintf("%.1f/%.1f ms %.2fx", swgap, gap, swgap / gap) : "-")
}' "$out/screens.txt" "$prefix-slides.txt" 2>/dev/null || echo "no slide figures (no $prefix-slides.txt)"
echo "(screens: pixels drawn per frame in screens of the back buffer; limit: screens + 0.5 times the bare loop, ! above it;"
echo " switch/frame: the longest of the first three frames after the switch into the slide beside its mean frame, main thread;"
echo " switch/interval: the same for the time from one frame's end to the next's, what the eye sees)"
probe reg-delete "$settings_key" '"Sleep time"'
