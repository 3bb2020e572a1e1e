#!/usr/bin/env bash
# Checks under Wine that the player stops drawing while nobody can see the
# wallpaper and picks up again after: a full-screen window of another
# program (tests/wine/cover_window.cpp) over the primary monitor stops the
# frames, closing it starts them again; a smaller window, or the "Pause when
# hidden" setting at 0, changes nothing; a suspend and resume while covered
# keep the frames stopped. Prints the player's CPU while covered beside the
# empty frame loop (figures, never a verdict). The frames are counted by the
# player's PELLUCIDE_CAPTURE aid, which writes its count at most once a
# second while frames are drawn and not at all while none are.
#
#   scripts/wine-idle-tests.sh
#
# It builds the programs it runs first; PELLUCIDE_WINDOWS_BUILD=DIR runs
# ready-built ones from DIR instead. The Wine prefix is this suite's own
# (build/wine-idle, or PELLUCIDE_WINE_DIR). One line per check; the exit
# code is 1 when any check failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELLUCIDE_WINDOWS_BUILD:-$root/build/windows}
: "${PELLUCIDE_WINE_DIR:=$root/build/wine-idle}"
export PELLUCIDE_WINE_DIR

if [ -z "${PELLUCIDE_WINDOWS_BUILD:-}" ]; then
  "$root/scripts/build.sh" windows pellucide shell_fixture probe cover_window idle_loop || exit 1
fi
player=$build/pellucide.exe
shell=$build/shell_fixture.exe
probe_exe=$build/probe.exe
cover=$build/cover_window.exe
idle=$build/idle_loop.exe

# shellcheck source=scripts/wine-env.sh
source "$root/scripts/wine-env.sh"
# shellcheck source=scripts/wine-checks.sh
source "$root/scripts/wine-checks.sh"
checks_begin wine-idle-tests "$player" "$shell" "$probe_exe" "$cover" "$idle"

# shellcheck disable=SC1003  # the trailing backslash belongs to the key name
settings_key='Software\Morvanta\Pellucide\'
# Each program's errors in a file of its own, for the diagnostics.
start() { start_logged "$work/stderr-$(basename "$1")" "$@"; }
# CPU seconds (user + system) a process has used so far.
cpu() { awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$1/stat" 2>/dev/null || echo 0; }
# The frames the player has counted so far (0 before the first count).
frames() { awk '{ print $2 }' "$prefix-frames.txt" 2>/dev/null || echo 0; }
# wait_frames_above N SECONDS: true once the count passes N.
wait_frames_above() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    [ "$(frames)" -gt "$1" ] 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
# The count stays as it is for SECONDS: true when no frame was drawn.
still_for() {
  local before
  before=$(frames)
  sleep "$1"
  [ "$(frames)" = "$before" ]
}

open_cover() {  # open_cover [cover_window options]: sets cover_pid
  start "$cover" "$@"
  cover_pid=$last_pid
  probe find PellucideCoverFixture --visible 1 --timeout 15000
}
close_cover() {
  probe post PellucideCoverFixture 16
  finish "$cover_pid" 10
}

capture_dir="$build/idle-frames"
mkdir -p "$capture_dir"
# start_player NAME: a player with the capture aid, drawing; sets pid and prefix.
start_player() {
  prefix="$capture_dir/$1"
  rm -f "$prefix".png "$prefix"-*.png "$prefix"-*.txt
  PELLUCIDE_CAPTURE="Z:${prefix//\//\\}" start "$player"
  pid=$last_pid
  host_window 60000
  # The count is written once a second of frames: the second write shows
  # frames going on.
  wait_frames_above 0 60
}
stop_player() {
  probe post VrelManager 16
  finish "$pid" 15
}
stderr_tail() { tail -n 3 "$work/stderr-pellucide.exe" 2>/dev/null | tr '\n' ' '; }

checks_display_up
export LC_ALL=C
probe reg-delete-key "$settings_key"
start "$shell" --view progman --log "Z:${work//\//\\}\\shell.log"
shell_pid=$last_pid
probe find Progman --timeout 60000
[ "$rc" -eq 0 ] || { echo "wine-idle-tests: the shell fixture did not start" >&2; exit 1; }

# --- a full-screen window over the primary monitor
start_player cover
up=$?
d0=$(cpu "$pid")
sleep 3
d1=$(cpu "$pid")
open_cover
covered=$rc
sleep 1.5  # the foreground window is checked twice a second
still_for 3
held=$?
held_at=$(frames)
# The player's CPU while covered, over the same seconds as the empty loop's.
c0=$(cpu "$pid")
sleep 3
c1=$(cpu "$pid")
start "$idle" 6
idle_pid=$last_pid
sleep 1
i0=$(cpu "$idle_pid")
sleep 3
i1=$(cpu "$idle_pid")
finish "$idle_pid" 10
[ "$up" -eq 0 ] && [ "$covered" -eq 0 ] && [ "$held" -eq 0 ]
verdict $? "a full-screen window of another program stops the frames" \
  "player drawing: $up, cover shown: $covered, count $held_at then $(frames); $(stderr_tail)"
close_cover
wait_frames_above "$held_at" 30
verdict $? "closing it starts the frames again" "count stayed at $(frames); $(stderr_tail)"
wait_frames_above $((held_at + 20)) 30
kill -0 "$pid" 2>/dev/null
verdict $? "the player goes on drawing after the cover" "count $(frames)"
awk -v d0="$d0" -v d1="$d1" -v a="$c0" -v b="$c1" -v i0="$i0" -v i1="$i1" 'BEGIN {
  printf "CPU per second: player drawing %.1f ms, covered %.1f ms, empty frame loop %.1f ms\n",
         (d1 - d0) * 1000 / 3, (b - a) * 1000 / 3, (i1 - i0) * 1000 / 3 }'

# --- a suspend and resume while covered keep the frames stopped
open_cover
sleep 1.5
probe post VrelManager 1026
probe find VrelManager --visible 0 --timeout 5000
hidden=$rc
probe post VrelManager 1027
probe find VrelManager --visible 1 --timeout 5000
shown=$rc
sleep 1.5
still_for 3
held=$?
held_at=$(frames)
[ "$hidden" -eq 0 ] && [ "$shown" -eq 0 ] && [ "$held" -eq 0 ]
verdict $? "a suspend and resume while covered leave the frames stopped" \
  "hidden: $hidden, shown again: $shown, count $held_at then $(frames)"
close_cover
wait_frames_above "$held_at" 30
verdict $? "and the frames start once the cover goes" "count stayed at $(frames)"
stop_player

# --- a window that leaves part of the monitor free
start_player partial
open_cover --size 1280x900
sleep 1.5
before=$(frames)
wait_frames_above "$before" 10
verdict $? "a window that leaves part of the monitor free does not stop the frames" \
  "count stayed at $before"
close_cover
stop_player

# --- the setting turns it off
probe reg-set-dword "$settings_key" "Pause when hidden" 0
start_player setting-off
open_cover
sleep 1.5
before=$(frames)
wait_frames_above "$before" 10
verdict $? "with \"Pause when hidden\" at 0 a full-screen window does not stop the frames" \
  "count stayed at $before"
close_cover
stop_player
probe reg-delete-key "$settings_key"

probe post Progman 16
finish "$shell_pid" 10
[ "$failures" -eq 0 ] || exit 1
exit 0
