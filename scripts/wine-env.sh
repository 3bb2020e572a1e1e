# shellcheck shell=bash
# Shared setup for running the Windows programs under Wine without a screen.
# Source it from bash; it defines the environment and these functions:
#
#   wine_xvfb_start      start a private Xvfb on a free display, export DISPLAY
#   wine_xvfb_stop       end that Xvfb (by its process id)
#   wine_prefix_acquire  make sure the private prefix exists, then hold it shared
#   wine_prefix_release  let go of the prefix; the last user stops its wineserver
#   wine_cleanup         end all of the above; meant for `trap wine_cleanup EXIT`
#   wine_loader          the name of the loader for 64-bit programs
#   wine_exec            run a Windows program in the foreground
#   wine_start           start one in the background (sets wine_child)
#   wine_stop_child      end the program wine_start started
#
# Everything lives under the repository's build/wine (override with
# PELLUCIDE_WINE_DIR): prefix/ (created once with `wineboot -i`, reused after),
# home/ (HOME for Wine, with a null ALSA device), and a lock file that keeps
# concurrent runs from creating the prefix twice or stopping each other's
# wineserver.

wine_env_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
: "${PELLUCIDE_WINE_DIR:=$wine_env_root/build/wine}"

export WINEPREFIX="$PELLUCIDE_WINE_DIR/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko download prompts.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Without a sound card nothing enumerates and DirectSound creation fails; a
# null ALSA device in HOME gives Wine a working output that plays nowhere.
export HOME="$PELLUCIDE_WINE_DIR/home"

wine_xvfb_pid=""
wine_lock_fd=""
wine_child=""
wine_cmd=()

wine_log() { printf '%s: %s\n' "${wine_log_name:-wine-env}" "$*" >&2; }

# Shows a log file's tail on stderr, for failures of otherwise quiet steps.
wine_show_log() {
  [ -s "$1" ] && tail -n 20 "$1" | sed 's/^/  | /' >&2
  return 0
}

wine_home_setup() {
  mkdir -p "$HOME"
  local want
  want=$'pcm.!default { type null }\nctl.!default { type hw card 0 }'
  if [ "$(cat "$HOME/.asoundrc" 2>/dev/null)" != "$want" ]; then
    # Written aside and renamed so a concurrent run never reads half a file.
    printf '%s\n' "$want" >"$HOME/.asoundrc.$$"
    mv -f "$HOME/.asoundrc.$$" "$HOME/.asoundrc"
  fi
}

# wine_xvfb_start [WIDTHxHEIGHTxDEPTH]
wine_xvfb_start() {
  local screen=${1:-1280x1024x24} n log tries owner outcome
  mkdir -p "$PELLUCIDE_WINE_DIR/logs"
  # High numbers stay clear of real displays. Another run may take the same
  # number between our check and Xvfb's start; then our Xvfb exits, while the
  # display still answers (the other's). The lock file names the server that
  # won, so the display is ours only if that is our process.
  for ((n = 90; n < 250; n++)); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    log="$PELLUCIDE_WINE_DIR/logs/xvfb-$n.$$.log"
    Xvfb ":$n" -screen 0 "$screen" -nolisten tcp >"$log" 2>&1 &
    wine_xvfb_pid=$!
    outcome=timeout
    for ((tries = 0; tries < 100; tries++)); do
      if ! kill -0 "$wine_xvfb_pid" 2>/dev/null; then
        outcome=lost
        break
      fi
      owner=$(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock") || owner=""
      if [ -n "$owner" ] && [ "$owner" != "$wine_xvfb_pid" ]; then
        outcome=lost
        break
      fi
      if [ "$owner" = "$wine_xvfb_pid" ] && xdpyinfo -display ":$n" >/dev/null 2>&1; then
        outcome=ready
        break
      fi
      sleep 0.1
    done
    case $outcome in
      ready)
        export DISPLAY=":$n"
        rm -f "$log"
        return 0
        ;;
      timeout)
        wine_log "Xvfb :$n does not answer"
        wine_show_log "$log"
        wine_xvfb_stop
        return 1
        ;;
    esac
    # Lost the race: stop our server if it has not noticed yet, try the next.
    wine_xvfb_stop
    rm -f "$log"
  done
  wine_log "no free X display found"
  return 1
}

wine_xvfb_stop() {
  if [ -n "$wine_xvfb_pid" ]; then
    kill "$wine_xvfb_pid" 2>/dev/null || true
    wait "$wine_xvfb_pid" 2>/dev/null || true
    wine_xvfb_pid=""
  fi
  return 0
}

wine_copy_fonts() {
  # Wine does not see the Tahoma it ships until it is in the prefix's Fonts.
  local fonts="$WINEPREFIX/drive_c/windows/Fonts" f name
  mkdir -p "$fonts"
  for f in /usr/share/wine/fonts/tahoma*.ttf; do
    [ -e "$f" ] || continue
    name=${f##*/}
    if [ ! -e "$fonts/$name" ]; then
      # Copied aside and renamed: another run may be reading the folder.
      cp "$f" "$fonts/.$name.$$" && mv -f "$fonts/.$name.$$" "$fonts/$name"
    fi
  done
}

# Makes sure the prefix is complete, creating it under an exclusive lock if
# not, and holds the lock shared for as long as this run uses the prefix.
wine_prefix_acquire() {
  mkdir -p "$PELLUCIDE_WINE_DIR"
  wine_home_setup
  exec {wine_lock_fd}>"$PELLUCIDE_WINE_DIR/prefix.lock"
  local ready="$WINEPREFIX/.pellucide-ready"
  flock -s "$wine_lock_fd"
  if [ ! -e "$ready" ]; then
    flock -u "$wine_lock_fd"
    flock -x "$wine_lock_fd"
    # Another run may have made it while this one waited.
    if [ ! -e "$ready" ]; then
      local log="$PELLUCIDE_WINE_DIR/logs/wineboot.log"
      mkdir -p "$PELLUCIDE_WINE_DIR/logs"
      if [ -d "$WINEPREFIX" ]; then
        # Left half made by an interrupted run: start again from nothing.
        wineserver -k >/dev/null 2>&1 {wine_lock_fd}>&- || true
        rm -rf "$WINEPREFIX"
      fi
      if ! { wineboot -i && wineserver -w; } >"$log" 2>&1 {wine_lock_fd}>&-; then
        wine_log "creating the Wine prefix failed"
        wine_show_log "$log"
        flock -u "$wine_lock_fd"
        return 1
      fi
      wine_copy_fonts
      touch "$ready"
    fi
    # Not atomic: a run that is ending may take the lock in between and stop
    # the wineserver, which is harmless as the next Wine program starts one.
    flock -s "$wine_lock_fd"
  fi
  wine_copy_fonts
}

# Stops this prefix's wineserver, but only if no other run still holds the
# prefix; otherwise the last one to leave does it.
wine_prefix_release() {
  [ -n "$wine_lock_fd" ] || return 0
  if flock -xn "$wine_lock_fd"; then
    wineserver -k >/dev/null 2>&1 {wine_lock_fd}>&- || true
    wineserver -w >/dev/null 2>&1 {wine_lock_fd}>&- || true
  fi
  flock -u "$wine_lock_fd"
  exec {wine_lock_fd}>&-
  wine_lock_fd=""
  return 0
}

wine_cleanup() {
  wine_stop_child
  wine_prefix_release
  wine_xvfb_stop
}

# The loader for 64-bit programs: Debian's `wine` picks wine64 itself when no
# 32-bit Wine is installed; elsewhere `wine64` may be the only name.
wine_loader() {
  if command -v wine >/dev/null 2>&1; then
    echo wine
  else
    echo wine64
  fi
}

# Sets wine_cmd to the command line that runs a Windows program:
# PELLUCIDE_WINE_TIMEOUT=SECONDS ends it if it hangs (exit code 124).
wine_command() {
  wine_cmd=("$(wine_loader)" "$@")
  if [ -n "${PELLUCIDE_WINE_TIMEOUT:-}" ]; then
    wine_cmd=(timeout --kill-after=10 "$PELLUCIDE_WINE_TIMEOUT" "${wine_cmd[@]}")
  fi
}

# Runs a Windows program in the foreground. The prefix lock stays with this
# shell: a wineserver the program starts must not inherit it and hold the
# prefix after this run ends.
wine_exec() {
  wine_command "$@"
  if [ -n "$wine_lock_fd" ]; then
    "${wine_cmd[@]}" {wine_lock_fd}>&-
  else
    "${wine_cmd[@]}"
  fi
}

# Starts a Windows program in the background (with this shell's input) and
# sets wine_child to its process id; for callers that must react to signals
# while it runs, which a foreground program would hold back.
wine_start() {
  wine_command "$@"
  if [ -n "$wine_lock_fd" ]; then
    "${wine_cmd[@]}" <&0 {wine_lock_fd}>&- &
  else
    "${wine_cmd[@]}" <&0 &
  fi
  wine_child=$!
}

# Ends the program wine_start started, if it still runs.
wine_stop_child() {
  if [ -n "$wine_child" ]; then
    kill -TERM "$wine_child" 2>/dev/null || true
    wait "$wine_child" 2>/dev/null || true
    wine_child=""
  fi
  return 0
}
