#!/usr/bin/env bash
# The main job: sets up, builds the player with its embedded example scene
# and runs it under Wine, inside a stand-in desktop shell (Wine has no
# "Progman" desktop with an icon view of its own). It shows on your X display
# when there is one, else on a virtual one, and saves a frame that the
# player reads back from its own back buffer.
#
#   scripts/run.sh [SECONDS]      run for SECONDS (default 15; 0: until Ctrl-C)
#
# The frame is written to build/run/frame.png, the frame count to
# build/run/frame-frames.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-15}

scripts/setup.sh
scripts/build.sh windows pellucide shell_fixture probe

# shellcheck disable=SC2034  # read by wine-env.sh
wine_log_name=run
# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh

shell_pid=""
player_pid=""
finish() {
  for pid in $player_pid $shell_pid; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  wine_cleanup
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "run: on display $DISPLAY"
else
  wine_xvfb_start 1280x1024x24
  echo "run: on a virtual display ($DISPLAY)"
fi
wine_prefix_acquire

out="$root/build/run"
rm -rf "$out"
mkdir -p "$out"
win_path() { echo "Z:${1//\//\\}"; }

wine_start build/windows/shell_fixture.exe --view progman --log "$(win_path "$out/shell.log")"
shell_pid=$wine_child
wine_exec build/windows/probe.exe find Progman --timeout 15000 >/dev/null

PELLUCIDE_CAPTURE=$(win_path "$out/frame") wine_start build/windows/pellucide.exe
player_pid=$wine_child
wine_exec build/windows/probe.exe find VrelManager --visible 1 --timeout 20000 || {
  echo "run: the player did not start" >&2
  exit 1
}
echo "run: the player is running in the desktop view"

if [ "$seconds" = 0 ]; then
  wait "$player_pid" || true
else
  sleep "$seconds"
  wine_exec build/windows/probe.exe post VrelManager 16 >/dev/null || true
  wait "$player_pid" || true
fi
player_pid=""

if [ -s "$out/frame.png" ]; then
  echo "run: a frame of the scene is in $out/frame.png ($(cat "$out/frame-frames.txt" 2>/dev/null))"
else
  echo "run: the player saved no frame" >&2
  exit 1
fi
