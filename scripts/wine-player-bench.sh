#!/usr/bin/env bash
# The player's cost under Wine: CPU time per frame for the embedded scene at
# each "Sleep time" class, beside the same frame loop with nothing to draw,
# and the time from process start to the first frame. Figures only: this
# never fails a run for being slow.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${PELLUCIDE_BENCH_SECONDS:-4}
"$root/scripts/build.sh" windows pellucide shell_fixture probe idle_loop >/dev/null || exit 1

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
probe reg-delete "$settings_key" '"Sleep time"'
cat "$out/sleep-1-start.txt" 2>/dev/null | sed 's/^/player start to first frame: /'
