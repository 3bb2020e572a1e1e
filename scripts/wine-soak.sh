#!/usr/bin/env bash
# Soak and fault runs of the player (pellucide.exe) under Wine, in the
# stand-in desktop shell (shell_fixture.exe) and watched from outside by
# probe.exe:
#
#   cycles     start and WM_CLOSE again and again: window, first frames, exit
#              code 0, no window or process left
#   takeovers  a second start closes the first and takes over
#   resumes    WM_USER+2 then WM_USER+3 on one player: it draws no frame while
#              suspended and the scene again after each resume
#   registry   bad settings values (wrong types and sizes, out of range, huge,
#              negative, garbage text): each start draws at a rate the
#              settings allow and stops cleanly
#   memory     a long run at "Sleep time" 0 with the private bytes and working
#              set sampled, and their slope after a warm-up
#   losses     a lost device and its reset, again and again on one player (a
#              new one every 45 or so): first a display-mode change, then
#              losses that the Direct3D backend injects (PELLUCIDE_FAULT_LOSS,
#              gfx/d3d9/fault_injection.h); the picture after each reset and
#              the memory across each
#
#   scripts/wine-soak.sh [--long] [--cycles N] [--takeovers N] [--resumes N]
#                        [--registry quick|all] [--memory-seconds S]
#                        [--losses N] [--baseline-seconds S] [--only SECTION,...]
#
# The bounded run (no options) takes three to four minutes; --long runs 50
# cycles, 20 takeovers, 50 resumes, the whole registry table, ten minutes of
# memory samples (and 150 s of the same measure of a bare Direct3D loop,
# present_loop.exe, for comparison) and 20 losses. Options after --long
# change one count.
#
# It prints figures as it goes and a summary at the end, and exits with 1
# when it saw a real fault: a crash, a hang, a black or wrong picture, frames
# not drawn at a sane rate, memory growing without bound, windows or
# processes left behind. Timings are printed, never judged. Pictures are
# compared with a tolerance against the offscreen renderer's frames of the
# same scene time (pellucide-render.exe) and the player's own first frame.
#
# It builds the programs it runs first (quick when they are up to date);
# PELLUCIDE_WINDOWS_BUILD=DIR runs ready-built ones from DIR instead. The
# Wine prefix is this run's own (build/wine-soak, or PELLUCIDE_WINE_DIR), held
# with a lock; the frames it compared stay in its frames/ folder.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELLUCIDE_WINDOWS_BUILD:-$root/build/windows}
: "${PELLUCIDE_WINE_DIR:=$root/build/wine-soak}"
export PELLUCIDE_WINE_DIR

cycles=5 takeovers=3 resumes=5 registry=quick memory_seconds=40 losses=3
# The example scene's slides make what they draw the first time each shows;
# the warm-up covers all seven (the last one starts at 109 s).
memory_warmup=115 memory_every=5 baseline_seconds=0
sections=cycles,takeovers,resumes,memory,registry,losses
usage() {
  sed -n '/^#   scripts\/wine-soak.sh/,/^#                        \[--losses/p' "$0" | sed 's/^# //' >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --long)
      cycles=50 takeovers=20 resumes=50 registry=all memory_seconds=600 losses=20
      memory_warmup=125 memory_every=15 baseline_seconds=150
      ;;
    --cycles) cycles=${2:?} && shift ;;
    --takeovers) takeovers=${2:?} && shift ;;
    --resumes) resumes=${2:?} && shift ;;
    --registry) registry=${2:?} && shift ;;
    --memory-seconds) memory_seconds=${2:?} && shift ;;
    --losses) losses=${2:?} && shift ;;
    --baseline-seconds) baseline_seconds=${2:?} && shift ;;
    --only) sections=${2:?} && shift ;;
    *) usage ;;
  esac
  shift
done
for n in "$cycles" "$takeovers" "$resumes" "$memory_seconds" "$losses" "$baseline_seconds"; do
  [[ $n =~ ^[0-9]+$ ]] || usage
done
[[ $registry =~ ^(quick|all)$ ]] || usage
wanted() { [[ ",$sections," == *",$1,"* ]]; }

if [ -z "${PELLUCIDE_WINDOWS_BUILD:-}" ]; then
  "$root/scripts/build.sh" windows pellucide shell_fixture probe present_loop pellucide-render ||
    exit 1
fi
player=$build/pellucide.exe
shell=$build/shell_fixture.exe
probe_exe=$build/probe.exe
render_exe=$build/pellucide-render.exe
present_loop=$build/present_loop.exe
imgdiff=$root/build/native/pellucide-imgdiff
scene_doc=$(sed -n 's/^PELLUCIDE_SCENE:[A-Z]*=//p' "$build/CMakeCache.txt")
[ "${scene_doc##*.}" = json ] && scene_doc=$build/player/scene.pscn

# shellcheck source=scripts/wine-env.sh
source "$root/scripts/wine-env.sh"
# shellcheck source=scripts/wine-checks.sh
source "$root/scripts/wine-checks.sh"
checks_begin wine-soak "$player" "$shell" "$probe_exe" "$render_exe" "$present_loop" "$imgdiff"

frames_dir=$PELLUCIDE_WINE_DIR/frames
rm -rf "$frames_dir"
mkdir -p "$frames_dir"


# shellcheck disable=SC1003  # the trailing backslash belongs to the key name
settings_key='Software\Morvanta\Pellucide\'
host_class=VrelManager
WM_CLOSE=16 WM_SUSPEND=1026 WM_RESUME=1027
# Pictures match when at most this share of pixels differs by more than 48 in
# a channel: the camera drifts and particles move with real time, so frames
# of the same scene time still differ a little (up to about 5 %); a black
# frame, a missing picture or another slide is far beyond it. A resume loads
# the scene again with the random generator where it was, so a resumed frame
# lays out its sprites anew and differs more (up to about 9 %).
match_share=0.12 resumed_share=0.15

faults=0
summary=()
# fault TEXT: a real fault, printed at once and counted.
fault() {
  printf 'FAIL  %s\n' "$1"
  faults=$((faults + 1))
}
note() { printf '      %s\n' "$*"; }
section() { printf '\n== %s\n' "$*"; }

now_ms() { echo $((${EPOCHREALTIME/./} / 1000)); }

# Runs a Windows program in the foreground; sets out and rc. Unlike the other
# suites' run, a program that hangs is ended after a minute, and the errors
# of all runs add up in one log. The lock files stay with this shell, so no
# Wine process can hold them after the run.
run() {
  PELLUCIDE_WINE_TIMEOUT=${PELLUCIDE_WINE_TIMEOUT:-60} wine_command "$@"
  out=$("${wine_cmd[@]}" 2>>"$work/stderr" {wine_lock_fd}>&- {suite_lock}>&-)
  rc=$?
}

# --- the player's capture files (PELLUCIDE_CAPTURE=PREFIX; written with CRLF)

# frames_of PREFIX: "FRAMES SECONDS" from PREFIX-frames.txt, "0 0" before it exists.
frames_of() {
  local line
  line=$(tr -d '\r' 2>/dev/null <"$1-frames.txt") || line=""
  awk '$1 == "frames" { print $2, $4; found = 1 } END { if (!found) print 0, 0 }' <<<"$line"
}
# wait_frames PREFIX SECONDS TIMEOUT: until the frames file covers SECONDS
# since the first frame; sets frames and frame_seconds.
wait_frames() {
  local i
  for ((i = 0; i < $3 * 10; i++)); do
    read -r frames frame_seconds < <(frames_of "$1")
    awk -v s="$frame_seconds" -v m="$2" 'BEGIN { exit !(s >= m) }' && return 0
    sleep 0.1
  done
  return 1
}
# wait_frames_change PREFIX SECONDS_SEEN TIMEOUT: until the frames file is
# written again; sets frames and frame_seconds.
wait_frames_change() {
  local i
  for ((i = 0; i < $3 * 10; i++)); do
    read -r frames frame_seconds < <(frames_of "$1")
    [ "$frame_seconds" != "$2" ] && return 0
    sleep 0.1
  done
  return 1
}
# device_counts PREFIX: "LOSSES RESETS FAILED" from PREFIX-device.txt.
device_counts() {
  tr -d '\r' 2>/dev/null <"$1-device.txt" |
    awk '$1 == "losses" { print $2, $4, $6; found = 1 } END { if (!found) print 0, 0, 0 }'
}
rate() { awk -v f="$1" -v s="$2" 'BEGIN { printf "%.1f", (s > 0 ? f / s : 0) }'; }

# --- pictures

# share_differing REFERENCE FRAME: the percentage of pixels that differ by
# more than 48 in a channel; "none" when a picture cannot be read.
share_differing() {
  local said
  said=$("$imgdiff" "$1" "$2" --channel 48 --share 1 2>&1)
  sed -n 's/.*: matches, \([0-9.]*\)% of pixels.*/\1/p' <<<"$said" | awk '{ printf "%.2f\n", $1 }' |
    grep . || echo none
}
# matches PERCENT [SHARE]: within the tolerance.
matches() {
  [ "$1" != none ] && awk -v p="$1" -v s="${2:-$match_share}" 'BEGIN { exit !(p <= 100 * s) }'
}
# renders PREFIX TIME...: offscreen frames of the embedded scene at those
# scene times, as PREFIX-N.png in argument order.
renders() {
  local prefix=$1 t args=()
  shift
  for t in "$@"; do args+=(--time "$t"); done
  run "$render_exe" "$scene_doc" --size 1280x1024 --position 2 "${args[@]}" -o "$(winpath "$prefix")"
  [ "$rc" -eq 0 ] || fault "the offscreen renderer failed (exit $rc): $(tail -n 2 "$work/stderr")"
}

# --- the shell, the registry and the player

shell_pid=""
start_shell() {
  start_logged "$work/shell.log" "$shell" --view progman
  shell_pid=$last_pid
  probe find Progman --timeout 15000
  [ "$rc" -eq 0 ] || { echo "wine-soak: the shell fixture did not start" >&2; exit 1; }
}
stop_shell() {
  [ -n "$shell_pid" ] || return 0
  probe post Progman "$WM_CLOSE"
  finish "$shell_pid" 10 >/dev/null
  shell_pid=""
}

# The settings of a calm start: no dialog, the language chosen.
baseline_registry() {
  probe reg-delete-key "$settings_key"
  probe reg-set-dword "$settings_key" "Show dialog" 0
  probe reg-set-dword "$settings_key" '"Language"' 0
}

player_runs=0
# start_player NAME: starts the player with the capture aid at
# $frames_dir/NAME (the environment the caller sets goes with it); sets
# player_pid, prefix and t_start. Every start gets a log of its own.
start_player() {
  prefix=$frames_dir/$1
  rm -f "$prefix".png "$prefix"-*
  player_runs=$((player_runs + 1))
  player_log=$work/player-$player_runs.log
  t_start=$(now_ms)
  PELLUCIDE_CAPTURE=$(winpath "$prefix") start_logged "$player_log" "$player"
  player_pid=$last_pid
}
# host_up [probe find options...]: waits for a shown host window; sets wpid
# and window_ms.
host_up() {
  host_window 20000 "$@"
  local found=$rc
  window_ms=$(($(now_ms) - t_start))
  wpid=$(field pid)
  return "$found"
}
# stop_player PID: WM_CLOSE, then the exit code; sets exit_code, exit_ms
# and left_behind (what stayed, empty when nothing).
stop_player() {
  local t0
  t0=$(now_ms)
  probe post "$host_class" "$WM_CLOSE"
  finish "$1" 15
  exit_code=$?
  exit_ms=$(($(now_ms) - t0))
  left_behind=""
  probe count "$host_class"
  [ "$out" = 0 ] || left_behind+="$out host window(s) left; "
  probe processes pellucide.exe
  [ "$(field processes)" = 0 ] || left_behind+="$out left; "
  [ "$exit_code" -ne 124 ] || left_behind+="a player that did not end (stopped); "
  return 0
}
clean_exit() { [ "$exit_code" -eq 0 ] && [ -z "$left_behind" ]; }
# Shows the end of a player's error output after a fault.
show_player_log() { [ -s "$player_log" ] && tail -n 5 "$player_log" | sed 's/^/      | /'; }

# --- rates

capacity=""  # frames per second at "Sleep time" 0, once measured
# sane_rate FPS INTERVAL_MS: true when FPS is what a frame interval allows on
# this machine: below 1.3 × 1000 / interval, and above 0.6 × the smaller of
# that rate and what the machine draws (capacity; a quarter of the rate
# while the capacity is not known).
sane_rate() {
  awk -v f="$1" -v i="$2" -v c="$capacity" 'BEGIN {
    top = 1000 / i
    low = (c == "" ? 0.25 * top : 0.6 * (c < top ? c : top))
    exit !(f > low && f < 1.3 * top)
  }'
}
# sane_rate_any FPS: within what the slowest and the fastest class allow.
sane_rate_any() {
  awk -v f="$1" -v c="$capacity" 'BEGIN {
    slow = 1000 / 60; fast = 1000 / 10
    low = (c == "" ? 0.25 * slow : 0.6 * (c < slow ? c : slow))
    exit !(f > low && f < 1.3 * fast)
  }'
}
# stats VALUE...: "min-max (median M)".
stats() {
  [ $# -gt 0 ] || { echo "-"; return; }
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    printf "%s-%s (median %s)", v[1], v[NR], v[int((NR + 1) / 2)] }'
}
# slope X Y ...: least-squares slope of the pairs.
slope() {
  printf '%s %s\n' "$@" | awk '{ n++; sx += $1; sy += $2; sxx += $1 * $1; sxy += $1 * $2 }
    END { d = n * sxx - sx * sx; printf "%.0f", (n > 1 && d != 0 ? (n * sxy - sx * sy) / d : 0) }'
}

# measure_capacity: a player at "Sleep time" 0 for a few seconds.
measure_capacity() {
  baseline_registry
  probe reg-set-dword "$settings_key" '"Sleep time"' 0
  start_player capacity
  local pid=$player_pid
  if host_up >/dev/null && wait_frames "$prefix" 3 15; then
    capacity=$(rate "$frames" "$frame_seconds")
    note "this machine draws $capacity frames/s at \"Sleep time\" 0 (10 ms)"
  else
    fault "capacity run: no frames ($(frames_of "$prefix"))"
  fi
  stop_player "$pid"
  clean_exit || fault "capacity run: exit $exit_code; $left_behind"
}

started_at=$SECONDS
checks_display_up
export LC_ALL=C
start_shell
printf 'wine-soak: programs from %s, prefix %s\n' "$build" "$PELLUCIDE_WINE_DIR"

# The scene at two seconds, offscreen: what the player's first frame and every
# resumed frame show.
renders "$frames_dir/render" 2
reference=$frames_dir/render-0.png

# ---------------------------------------------------------------- cycles
if wanted cycles && [ "$cycles" -gt 0 ]; then
  section "start/stop cycles: $cycles"
  baseline_registry
  c_window=() c_first=() c_fps=() c_exit=() c_ok=0
  for ((i = 1; i <= cycles; i++)); do
    start_player cycle
    pid=$player_pid
    seen=""
    host_up >/dev/null || seen+="no host window; "
    wait_frames "$prefix" 1 15 || seen+="no frames; "
    fps=$(rate "$frames" "$frame_seconds")
    first=$(tr -d '\r' 2>/dev/null <"$prefix-start.txt" | awk '{ printf "%.0f", $2 }')
    stop_player "$pid"
    [ "$exit_code" -eq 0 ] || seen+="exit $exit_code; "
    seen+=$left_behind
    sane_rate "$fps" 30 || seen+="$fps frames/s at a 30 ms interval; "
    line=$(printf 'cycle %d: window after %d ms, first frame %s ms, %s frames/s, exit %d after %d ms' \
      "$i" "$window_ms" "${first:--}" "$fps" "$exit_code" "$exit_ms")
    if [ -z "$seen" ]; then
      printf 'ok    %s\n' "$line"
      c_ok=$((c_ok + 1))
      c_window+=("$window_ms") c_first+=("${first:-0}") c_fps+=("$fps") c_exit+=("$exit_ms")
    else
      fault "$line: $seen"
      show_player_log
    fi
  done
  summary+=("start/stop cycles: $c_ok of $cycles clean; window after $(stats "${c_window[@]}") ms," \
    "      first frame $(stats "${c_first[@]}") ms after process start, $(stats "${c_fps[@]}") frames/s," \
    "      exit $(stats "${c_exit[@]}") ms after WM_CLOSE")
fi

# ---------------------------------------------------------------- takeovers
if wanted takeovers && [ "$takeovers" -gt 0 ]; then
  section "second-instance takeovers: $takeovers"
  baseline_registry
  start_player take-0
  old_pid=$player_pid
  host_up >/dev/null || fault "takeovers: the first player shows no window"
  old_wpid=$wpid
  wait_frames "$prefix" 1 15 || fault "takeovers: the first player draws no frames"
  t_gone=() t_window=() t_ok=0
  for ((i = 1; i <= takeovers; i++)); do
    start_player "take-$i"
    new_pid=$player_pid
    seen=""
    finish "$old_pid" 15
    old_code=$?
    gone_ms=$(($(now_ms) - t_start))
    [ "$old_code" -eq 0 ] || seen+="the old one's exit $old_code; "
    host_up --not-pid "$old_wpid" >/dev/null || seen+="no new host window; "
    new_wpid=$wpid
    wait_frames "$prefix" 1 15 || seen+="the new one draws no frames; "
    fps=$(rate "$frames" "$frame_seconds")
    probe count "$host_class"
    windows=$out
    [ "$windows" = 1 ] || seen+="$windows host windows; "
    probe processes pellucide.exe
    [ "$(field processes)" = 1 ] || seen+="$out; "
    sane_rate "$fps" 30 || seen+="$fps frames/s at a 30 ms interval; "
    line=$(printf 'takeover %d: old player exit %d after %d ms, new window after %d ms, %s host window, %s frames/s' \
      "$i" "$old_code" "$gone_ms" "$window_ms" "$windows" "$fps")
    if [ -z "$seen" ]; then
      printf 'ok    %s\n' "$line"
      t_ok=$((t_ok + 1))
      t_gone+=("$gone_ms") t_window+=("$window_ms")
    else
      fault "$line: $seen"
      show_player_log
    fi
    old_pid=$new_pid old_wpid=$new_wpid
  done
  stop_player "$old_pid"
  if clean_exit; then
    printf 'ok    the last one ends on WM_CLOSE with exit code 0, nothing left\n'
  else
    fault "takeovers: the last player: exit $exit_code; $left_behind"
  fi
  summary+=("takeovers: $t_ok of $takeovers clean; the old player gone $(stats "${t_gone[@]}") ms" \
    "      after the new start, the new window after $(stats "${t_window[@]}") ms")
fi

# ---------------------------------------------------------------- resumes
# suspend_resume: one suspend and resume of the running player at $prefix;
# sets seen (empty when all went well), resumed_fps, held (frames drawn while
# suspended) and r_first, r_render (percent differing from the first frame
# and from the offscreen one).
suspend_resume() {
  local f_hidden s_hidden f_still s1 f1 s2 f2
  seen=""
  probe post "$host_class" "$WM_SUSPEND"
  probe find "$host_class" --visible 0 --timeout 5000
  [ "$rc" -eq 0 ] || seen+="not hidden; "
  read -r f_hidden s_hidden < <(frames_of "$prefix")
  sleep 1.2
  read -r f_still _ < <(frames_of "$prefix")
  held=$((f_still - f_hidden))
  [ "$held" -eq 0 ] || seen+="$held frames drawn while suspended; "
  rm -f "$prefix-resumed.png"
  probe post "$host_class" "$WM_RESUME"
  probe find "$host_class" --visible 1 --timeout 5000
  [ "$rc" -eq 0 ] || seen+="not shown again; "
  # Frames again: the counts the player writes once a second, twice.
  wait_frames_change "$prefix" "$s_hidden" 10 || seen+="no frames after the resume; "
  s1=$frame_seconds f1=$frames
  wait_file "$prefix-resumed.png" 15 || seen+="no resumed frame; "
  sleep 0.2  # written whole
  wait_frames_change "$prefix" "$s1" 10 || seen+="frames stop after the resume; "
  s2=$frame_seconds f2=$frames
  resumed_fps=$(awk -v a="$f1" -v b="$f2" -v s="$s1" -v t="$s2" \
    'BEGIN { printf "%.1f", (t > s ? (b - a) / (t - s) : 0) }')
  sane_rate "$resumed_fps" "$1" || seen+="$resumed_fps frames/s after the resume; "
  kill -0 "$player_pid" 2>/dev/null || seen+="the player ended; "
  r_first=$(share_differing "$prefix.png" "$prefix-resumed.png")
  r_render=$(share_differing "$reference" "$prefix-resumed.png")
  matches "$r_first" "$resumed_share" && matches "$r_render" "$resumed_share" ||
    seen+="the resumed frame is not the scene's; "
}

if wanted resumes && [ "$resumes" -gt 0 ]; then
  section "suspend/resume cycles: $resumes"
  baseline_registry
  start_player resume
  host_up >/dev/null || fault "resumes: no host window"
  wait_file "$prefix.png" 15 || fault "resumes: no first frame"
  first_share=$(share_differing "$reference" "$prefix.png")
  if matches "$first_share"; then
    printf 'ok    the first frame shows the scene (%s%% differ from the offscreen frame)\n' "$first_share"
  else
    fault "resumes: the first frame is not the scene's: $first_share% differ from the offscreen frame"
  fi
  r_fps=() r_diff=() r_ok=0
  for ((i = 1; i <= resumes; i++)); do
    suspend_resume 30
    line=$(printf 'resume %d: %s frames/s after it, resumed frame %s%% differing from the first, %s%% from the offscreen one' \
      "$i" "$resumed_fps" "$r_first" "$r_render")
    if [ -z "$seen" ]; then
      printf 'ok    %s\n' "$line"
      r_ok=$((r_ok + 1))
      r_fps+=("$resumed_fps") r_diff+=("$r_first")
    else
      fault "$line: $seen"
      cp -f "$prefix-resumed.png" "$frames_dir/resume-$i-failed.png" 2>/dev/null
      show_player_log
    fi
    kill -0 "$player_pid" 2>/dev/null || break
  done
  read -r frames frame_seconds < <(frames_of "$prefix")
  stop_player "$player_pid"
  if clean_exit; then
    printf 'ok    %s frames in %.0f s; WM_CLOSE ends it with exit code 0, nothing left\n' "$frames" "$frame_seconds"
  else
    fault "resumes: at the end: exit $exit_code; $left_behind"
  fi
  summary+=("suspend/resume: $r_ok of $resumes clean; $(stats "${r_fps[@]}") frames/s after a resume," \
    "      resumed frame $(stats "${r_diff[@]}") % of pixels off the first frame (limit $(awk -v s=$resumed_share 'BEGIN { print 100 * s }') %)")
fi

# ---------------------------------------------------------------- memory
# memory_sample: sets mem_private and mem_working (KB) of the host window's
# process; private bytes are the page-file use where Wine leaves them 0.
memory_sample() {
  probe memory "$host_class"
  [ "$rc" -eq 0 ] || { mem_private="" mem_working="" mem_line=$out; return 1; }
  mem_private=$(field private_kb)
  [ "${mem_private:-0}" -gt 0 ] || mem_private=$(field pagefile_kb)
  mem_working=$(field working_kb)
  mem_line="private $mem_private KB, working set $mem_working KB, $(field handles) handles, $(field gdi) GDI and $(field user) USER objects"
}
# grows SLOPE GROWTH_KB LIMIT_SLOPE LIMIT_GROWTH: both the slope and the
# growth over the samples beyond their limits.
grows() { awk -v s="$1" -v g="$2" -v ls="$3" -v lg="$4" 'BEGIN { exit !(s > ls && g > lg) }'; }
# second_half X Y ...: the later half of the pairs.
second_half() {
  local n=$(($# / 2)) skip
  skip=$(((n / 2) * 2))
  shift "$skip"
  printf '%s\n' "$@"
}

# Wine's own Direct3D 9 grows while a program writes vertex buffers each frame
# (a bare loop that does, present_loop.exe, by about 0.7 KB a frame for
# minutes), and the player's sprites do that: its private bytes grow by about
# 1 MB a minute at first and level off after some six minutes. So a leak is
# more than 2 MB a minute, in the later half of the samples too, and more
# than 16 MB in all: a bounded run catches only a fast one, the long run a
# slower one.
mem_slope_limit=2048 mem_growth_limit=16384

if wanted memory && [ "$memory_seconds" -gt 0 ]; then
  section "memory at \"Sleep time\" 0: ${memory_warmup}s warm-up, then ${memory_seconds}s sampled every ${memory_every}s"
  baseline_registry
  probe reg-set-dword "$settings_key" '"Sleep time"' 0
  start_player memory
  pid=$player_pid
  host_up >/dev/null || fault "memory: no host window"
  wait_frames "$prefix" 1 15 || fault "memory: no frames"
  sleep "$memory_warmup"
  t0=$(now_ms)
  read -r f0 s0 < <(frames_of "$prefix")
  # What this machine draws: the warm-up's rate at the shortest interval.
  warm_fps=$(rate "$f0" "$s0")
  [ -n "$capacity" ] || capacity=$warm_fps
  note "$warm_fps frames/s during the warm-up"
  xs_private=() xs_working=() first_private="" first_working="" fps=0 f=$f0
  next=0
  while :; do
    now=$(now_ms)
    elapsed=$(((now - t0) / 1000))
    if ! memory_sample; then
      fault "memory: cannot read the player's counters at ${elapsed}s: $mem_line"
      break
    fi
    read -r f s < <(frames_of "$prefix")
    fps=$(awk -v a="$f0" -v b="$f" -v t="$s0" -v u="$s" 'BEGIN { if (u > t) printf "%.1f", (b - a) / (u - t); else printf "-" }')
    minutes=$(awk -v ms=$((now - t0)) 'BEGIN { printf "%.4f", ms / 60000 }')
    xs_private+=("$minutes" "$mem_private") xs_working+=("$minutes" "$mem_working")
    [ -n "$first_private" ] || first_private=$mem_private first_working=$mem_working
    note "$(printf '%4ds: %s frames, %s frames/s since the warm-up; %s' "$elapsed" "$f" "$fps" "$mem_line")"
    kill -0 "$pid" 2>/dev/null || { fault "memory: the player ended"; break; }
    [ "$elapsed" -ge "$memory_seconds" ] && break
    next=$((next + memory_every))
    while [ $((($(now_ms) - t0) / 1000)) -lt "$next" ]; do sleep 0.5; done
  done
  # Frames must not slow down as the run goes on.
  awk -v f="$fps" -v w="$warm_fps" 'BEGIN { exit !(f > 0.6 * w && f < 130) }' ||
    fault "memory: $fps frames/s after the warm-up's $warm_fps at a 10 ms interval"
  slope_private=$(slope "${xs_private[@]}")
  mapfile -t later < <(second_half "${xs_private[@]}")
  slope_later=$(slope "${later[@]}")
  slope_working=$(slope "${xs_working[@]}")
  growth_private=$((${mem_private:-0} - ${first_private:-0}))
  per_frame=$(awk -v g="$growth_private" -v f=$((f - f0)) 'BEGIN { printf "%.0f", (f > 0 ? g * 1024 / f : 0) }')
  mem_summary="memory: ${memory_seconds}s at $fps frames/s after ${memory_warmup}s: private $first_private -> $mem_private KB,"
  mem_summary+=" $slope_private KB/min ($slope_later in the later half, $per_frame bytes a frame);"
  mem_summary+=" working set $first_working -> $mem_working KB ($slope_working KB/min)"
  if grows "$slope_private" "$growth_private" "$mem_slope_limit" "$mem_growth_limit" &&
    grows "$slope_later" "$growth_private" "$mem_slope_limit" "$mem_growth_limit"; then
    fault "$mem_summary: it keeps growing"
  else
    printf 'ok    private bytes %+d KB/min (%+d KB/min in the later half, %s bytes a frame), working set %+d KB/min\n' \
      "$slope_private" "$slope_later" "$per_frame" "$slope_working"
  fi
  stop_player "$pid"
  clean_exit || fault "memory: at the end: exit $exit_code; $left_behind"
  summary+=("$mem_summary")

  # The same measure of Wine's Direct3D alone, for comparison (figures only).
  if [ "$baseline_seconds" -gt 0 ]; then
    PELLUCIDE_WINE_TIMEOUT=$((baseline_seconds + 60)) \
      run "$present_loop" "$baseline_seconds" --every 10 --buffer managed --child 1
    if [ "$rc" -eq 0 ]; then
      # Past its first 30 s, as for the player's warm-up.
      read -r base_slope base_fps base_bytes < <(tr -d '\r' <<<"$out" | awk -F'[= ]' '
        $2 >= 30 { n++; x = $2 / 60; y = $6; sx += x; sy += y; sxx += x * x; sxy += x * y
                   if (n == 1) { f0 = $4; t0 = $2; y0 = y } f1 = $4; t1 = $2; y1 = y }
        END { d = n * sxx - sx * sx
              printf "%.0f %.1f %.0f\n", (d ? (n * sxy - sx * sy) / d : 0),
                     (t1 > t0 ? (f1 - f0) / (t1 - t0) : 0), (f1 > f0 ? (y1 - y0) * 1024 / (f1 - f0) : 0) }')
      note "Wine's Direct3D 9 alone (present_loop writing a managed vertex buffer each frame, ${baseline_seconds}s):"
      note "$base_slope KB/min at $base_fps frames/s, $base_bytes bytes a frame"
      summary+=("      Wine's Direct3D 9 alone: $base_slope KB/min at $base_fps frames/s ($base_bytes bytes a frame)")
    else
      note "present_loop failed (exit $rc): $(tail -n 2 "$work/stderr")"
    fi
  fi
fi

# ---------------------------------------------------------------- registry
# Each row: value name, registry type, data in hex (probe reg-set) and a label.
# The frame interval a "Sleep time" row gives (the store takes 4 bytes or
# fewer as a little-endian number, anything longer as missing, and a number
# outside the classes as the nearest one) comes after the label.
utf16() {  # the text as UTF-16LE hex with its terminating null
  python3 -c 'import sys; print((sys.argv[1] + "\0").encode("utf-16-le").hex())' "$1"
}
# kinds[NAME]: "TYPE HEX SLEEP-INTERVAL LABEL" of one kind of bad value.
declare -A kinds=(
  [sz-digit]="1 $(utf16 2) 60 REG_SZ \"2\""
  [sz-text]="1 $(utf16 'garbage ☃ text, not a number') 30 REG_SZ of garbage text"
  [sz-empty]="1 $(utf16 '') 10 REG_SZ, empty"
  [bin-0]="3 - 10 REG_BINARY of 0 bytes"
  [bin-1]="3 ff 60 REG_BINARY ff"
  [bin-2]="3 0200 60 REG_BINARY 02 00"
  [bin-3]="3 ffffff 60 REG_BINARY ff ff ff"
  [bin-5]="3 0100000000 30 REG_BINARY of 5 bytes"
  [bin-huge]="3 a5*200000 30 REG_BINARY of 200000 bytes"
  [qword]="11 0000000000000000 30 REG_QWORD 0"
  [qword-huge]="11 ffffffffffffff7f 30 REG_QWORD 2^63-1"
  [dword-huge]="4 ffffff7f 60 REG_DWORD 2147483647"
  [dword-neg]="4 ffffffff 10 REG_DWORD -1"
  [dword-min]="4 00000080 10 REG_DWORD -2147483648"
  [dword-out]="4 07000000 60 REG_DWORD 7"
  [multi-sz]="7 $(utf16 'a')$(utf16 'b')0000 30 REG_MULTI_SZ a, b"
  [expand-sz]="2 $(utf16 '%TEMP%\x') 30 REG_EXPAND_SZ %TEMP%\\x"
  [big-endian]="5 00000002 60 REG_DWORD_BIG_ENDIAN 2"
  [none]="0 02000000 60 REG_NONE 02 00 00 00"
)
all_kinds=(sz-digit sz-text sz-empty bin-0 bin-1 bin-2 bin-3 bin-5 bin-huge qword qword-huge
  dword-huge dword-neg dword-min dword-out multi-sz expand-sz big-endian none)
setting_names=('"Sleep time"' '"PicPos"' '"Sound Volume"' '"Mute"' '"Language"'
  '"Icon smoothing"' 'Show dialog')

# registry_row KIND NAME...: one start with that kind of bad value under
# each of the names.
registry_row() {
  local kind=$1 type hex label sleep_interval interval pid fps dialogs name stored=""
  shift
  read -r type hex sleep_interval label <<<"${kinds[$kind]}"
  baseline_registry
  for name in "$@"; do
    probe reg-set "$settings_key" "$name" "$type" "$hex"
    [ "$rc" -eq 0 ] || { fault "registry: cannot store $name as $label"; return; }
  done
  start_player registry
  pid=$player_pid
  seen=""
  host_up >/dev/null || seen+="no host window; "
  wait_frames "$prefix" 1 15 || seen+="no frames; "
  fps=$(rate "$frames" "$frame_seconds")
  probe count "#32770"
  dialogs=$out
  stop_player "$pid"
  [ "$exit_code" -eq 0 ] || seen+="exit $exit_code; "
  seen+=$left_behind
  if [[ " $* " == *' "Sleep time" '* ]]; then
    interval=$sleep_interval
    sane_rate "$fps" "$interval" || seen+="$fps frames/s where $interval ms allow about $(rate 1000 "$interval"); "
  else
    interval=30
    sane_rate_any "$fps" || seen+="$fps frames/s, beyond what any class allows; "
  fi
  if [ $# -eq 1 ]; then
    probe reg-list "$settings_key"
    stored=$(grep -F "$1=" <<<"$out" | tr -d '\r' | head -n 1)
    stored="; stored after: ${stored#*=}"
    name=$1
  else
    name="all seven"
  fi
  line=$(printf '%-16s %-30s %6s frames/s (%d ms), %s dialog(s), exit %d%s' \
    "$name" "$label" "$fps" "$interval" "$dialogs" "$exit_code" "$stored")
  reg_rows=$((reg_rows + 1))
  if [ -z "$seen" ]; then
    printf 'ok    %s\n' "$line"
    reg_ok=$((reg_ok + 1))
  else
    fault "$line: $seen"
    show_player_log
  fi
}

if wanted registry; then
  section "bad settings values under HKCU\\$settings_key"
  [ -n "$capacity" ] || measure_capacity
  reg_rows=0 reg_ok=0
  if [ "$registry" = all ]; then
    # Each value alone, so that a fault names it.
    for name in "${setting_names[@]}"; do
      for kind in "${all_kinds[@]}"; do registry_row "$kind" "$name"; done
    done
  else
    # Each kind under all seven names at once.
    for kind in "${all_kinds[@]}"; do registry_row "$kind" "${setting_names[@]}"; done
  fi
  summary+=("registry: $reg_ok of $reg_rows starts with bad values drew at a rate the settings allow and stopped cleanly")
fi

# ---------------------------------------------------------------- losses
# The offscreen renderer's frames match the player's only on the scene's first
# pass after the process starts (121 s of slides; then they repeat with other
# random paths, as after a resume, which loads the scene again): a new player
# takes over when the pass runs out.
loss_event=PellucideSoakLoss$$
loss_players=0
start_loss_player() {
  loss_players=$((loss_players + 1))
  PELLUCIDE_FAULT_LOSS=event:$loss_event start_player "loss-$loss_players"
  pid=$player_pid
  host_up >/dev/null || fault "losses: no host window"
  wait_file "$prefix.png" 15 || fault "losses: no first frame"
  # The music's decoders are built as its two 8 s tracks first start (at 0
  # and 8 s) and stay for the repeats: the losses come after that, so the
  # memory they measure is the loss's and the reset's alone.
  sleep 16
  # A player's first loss and reset make what the later ones reuse (the
  # reset's own buffers, the icon texture's refill): one is made and not
  # counted, so the losses below measure what each one costs from then on.
  read -r _ base_resets _ < <(device_counts "$prefix")
  probe signal "$loss_event"
  local k
  for ((k = 0; k < 100; k++)); do
    read -r _ n_resets _ < <(device_counts "$prefix")
    [ "${n_resets:-0}" -gt "$base_resets" ] && break
    sleep 0.1
  done
  sleep 1
  read -r _ base_resets _ < <(device_counts "$prefix")
  lost_here=0 scene_time=19
}
stop_loss_player() {
  stop_player "$pid"
  clean_exit || fault "losses: at the end of a player: exit $exit_code; $left_behind"
  read -r n_losses n_resets n_failed < <(device_counts "$prefix")
  all_losses=$((all_losses + n_losses)) all_resets=$((all_resets + n_resets))
  all_failed=$((all_failed + n_failed))
}

if wanted losses && [ "$losses" -gt 0 ]; then
  section "device loss and reset: $losses"
  baseline_registry
  all_losses=0 all_resets=0 all_failed=0
  start_loss_player

  # A real loss first: Windows loses a device when the display mode changes.
  probe display-modes
  modes=$(grep -c '^mode ' <<<"$out")
  probe display-mode 1280 1024 16
  change=$(field change)
  sleep 2
  probe display-mode reset
  sleep 1
  read -r real_losses real_resets _ < <(device_counts "$prefix")
  if [ "$real_losses" -gt 0 ]; then
    note "a display-mode change to 16 bits (result $change) lost the device $real_losses time(s), $real_resets reset(s)"
    [ "$real_resets" -ge "$real_losses" ] || fault "losses: the device lost by the mode change was not reset"
    base_resets=$real_resets
  else
    note "a display-mode change to 16 bits (result $change; the adapter lists $modes modes) lost nothing:"
    note "Wine keeps a windowed device, so the losses below are the backend's injected ones"
  fi

  l_numbers=() l_times=() l_files=() l_players=() xs_loss=() l_deltas=() l_ok=0 k_loss=0
  for ((i = 1; i <= losses; i++)); do
    if awk -v t="$scene_time" 'BEGIN { exit !(t > 116) }'; then
      stop_loss_player
      start_loss_player
      note "a new player for the losses from $i on"
    fi
    seen=""
    rm -f "$prefix-reset.txt" "$prefix-reset.png"
    read -r f_before s_before < <(frames_of "$prefix")
    memory_sample
    mem_before=$mem_private
    probe signal "$loss_event"
    [ "$rc" -eq 0 ] || seen+="the loss event is missing; "
    t0=$(now_ms)
    lost_here=$((lost_here + 1))
    want=$((base_resets + lost_here))
    for ((k = 0; k < 100; k++)); do
      read -r n_losses n_resets n_failed < <(device_counts "$prefix")
      [ "$n_resets" -ge "$want" ] && break
      sleep 0.1
    done
    reset_ms=$(($(now_ms) - t0))
    [ "$n_resets" -ge "$want" ] || seen+="no reset ($n_losses losses, $n_resets resets); "
    memory_sample
    delta=$((${mem_private:-0} - ${mem_before:-0}))
    wait_file "$prefix-reset.txt" 15 || seen+="no frame after the reset; "
    scene_time=$(tr -d '\r' 2>/dev/null <"$prefix-reset.txt" | awk '{ print $2 }')
    scene_time=${scene_time:-0}
    cp -f "$prefix-reset.png" "$frames_dir/loss-$i.png" 2>/dev/null
    wait_frames_change "$prefix" "$s_before" 5
    [ "$frames" -gt "$f_before" ] || seen+="frames stop after the reset; "
    kill -0 "$pid" 2>/dev/null || seen+="the player ended; "
    line=$(printf 'loss %d: reset seen after %d ms (%s losses, %s resets, %s failed first resets in this player), scene at %ss, private %s KB (%+d KB)' \
      "$i" "$reset_ms" "$n_losses" "$n_resets" "$n_failed" "$scene_time" "$mem_private" "$delta")
    if [ -z "$seen" ]; then
      printf 'ok    %s\n' "$line"
      l_numbers+=("$i") l_times+=("$scene_time") l_files+=("$frames_dir/loss-$i.png")
      l_players+=("$loss_players")
      k_loss=$((k_loss + 1))
      xs_loss+=("$k_loss" "${mem_private:-0}") l_deltas+=("$delta")
    else
      fault "$line: $seen"
      show_player_log
    fi
    kill -0 "$pid" 2>/dev/null || start_loss_player
  done
  stop_loss_player
  # Each frame after a reset against the offscreen frame of its scene time.
  if [ ${#l_times[@]} -gt 0 ]; then
    # The renderer plays forward: the times in order, each loss's frame found by its time.
    mapfile -t sorted < <(printf '%s\n' "${l_times[@]}" | sort -g -u)
    declare -A frame_of=()
    for ((k = 0; k < ${#sorted[@]}; k++)); do frame_of[${sorted[$k]}]=$k; done
    renders "$frames_dir/loss-render" "${sorted[@]}"
    l_diff=()
    for ((k = 0; k < ${#l_times[@]}; k++)); do
      d=$(share_differing "$frames_dir/loss-render-${frame_of[${l_times[$k]}]}.png" "${l_files[$k]}")
      if matches "$d"; then
        l_ok=$((l_ok + 1))
        l_diff+=("$d")
      else
        fault "loss ${l_numbers[$k]}: the frame after the reset is not the scene's at ${l_times[$k]}s: $d% differ"
      fi
    done
    printf 'ok    %d of %d frames after a reset show the scene at their time (%s %% differ)\n' \
      "$l_ok" "${#l_times[@]}" "$(stats "${l_diff[@]}")"
  fi
  # Across each loss and its reset alone, and the median of those: a slide
  # that shows for the first time makes what it draws, which is no leak,
  # and may fall into one of them.
  loss_slope=$(slope "${xs_loss[@]}")
  loss_growth=0
  for d in "${l_deltas[@]}"; do loss_growth=$((loss_growth + d)); done
  per_loss=$(printf '%s\n' "${l_deltas[@]}" | sort -g | awk '{ v[NR] = $1 } END { print (NR ? v[int((NR + 1) / 2)] : 0) }')
  if grows "$per_loss" "$loss_growth" 1024 8192; then
    fault "losses: private bytes grow by $per_loss KB per loss and reset ($loss_growth KB in all)"
  else
    printf 'ok    private bytes %+d KB across a loss and its reset (median; %+d KB over them all), %+d KB per cycle in all\n' \
      "$per_loss" "$loss_growth" "$loss_slope"
  fi
  summary+=("device loss: $l_ok of $losses losses reset with the scene back ($loss_players player(s)); $all_losses losses," \
    "      $all_resets resets, $all_failed failed first resets; private bytes $per_loss KB across a loss and reset" \
    "      (median), $loss_slope KB per cycle in all; display-mode change: $real_losses losses")
fi

# ---------------------------------------------------------------- the end
stop_shell
probe processes pellucide.exe
[ "$(field processes)" = 0 ] || fault "player processes left in the prefix: $out"
probe processes shell_fixture.exe
[ "$(field processes)" = 0 ] || fault "shell fixture processes left: $out"

section "summary"
for line in "${summary[@]}"; do printf '%s\n' "$line"; done
printf '%d player start(s), %d fault(s), %ds\n' "$player_runs" "$faults" $((SECONDS - started_at))
[ "$faults" -eq 0 ]
