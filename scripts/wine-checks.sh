# shellcheck shell=bash
# The harness the Wine check suites share. Source it from bash after
# scripts/wine-env.sh; it defines these functions:
#
#   checks_begin NAME FILE...  the start of a suite named NAME: the two below,
#                        then the work folder (work) and checks_cleanup at exit
#   checks_require NAME FILE...  exit 2 ("NAME: missing FILE") unless each FILE is there
#   checks_lock          hold the suite's own lock (suite.lock in PELLUCIDE_WINE_DIR)
#                        in suite_lock, so two runs of one suite never meet
#   checks_cleanup       what checks_begin runs at exit: stops what start
#                        started, lets go of the prefix and the display
#   checks_display_up    start the private Xvfb and take the prefix (exit 1 if not)
#   verdict STATUS NAME [DETAIL]  one line per check; counts failures
#   run PROGRAM ARGS...  run a Windows program in the foreground; sets out and rc,
#                        its errors in $work/stderr
#   probe ARGS...        run probe.exe (probe_exe) that way
#   start PROGRAM ARGS...  start one in the background; sets last_pid
#   start_logged LOG PROGRAM ARGS...  the same, its errors written to LOG
#   finish PID SECONDS   its exit code once it ends, 124 if it had to be stopped
#   host_window TIMEOUT_MS [probe find options...]  wait for a shown host window
#   field KEY            the value of KEY=VALUE in the last probe output
#   wait_file FILE SECONDS  true once FILE exists and is not empty
#   winpath PATH         the path as Windows programs see it (Wine maps Z: to /)
#
# A suite may set, after sourcing: verdict_width (the width of the "ok"/"FAIL"
# column, 6) and start_errors (where start sends the programs' errors,
# /dev/null).

failures=0
verdict_width=6
start_errors=/dev/null
started=()  # process ids of everything started in the background
work=""
suite_lock=""

checks_require() {
  local name=$1 f
  shift
  for f in "$@"; do
    if [ ! -f "$f" ]; then
      echo "$name: missing $f" >&2
      exit 2
    fi
  done
}

checks_lock() {
  mkdir -p "$PELLUCIDE_WINE_DIR"
  exec {suite_lock}>"$PELLUCIDE_WINE_DIR/suite.lock"
  flock -x "$suite_lock"
}

checks_cleanup() {
  local pid
  for pid in "${started[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  wine_prefix_release
  wine_xvfb_stop
  [ -z "$work" ] || rm -rf "$work"
}

checks_begin() {
  # shellcheck disable=SC2034  # read by wine-env.sh's messages
  wine_log_name=$1
  checks_require "$@"
  checks_lock
  work=$(mktemp -d)
  trap checks_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

checks_display_up() {
  wine_xvfb_start 1280x1024x24 || exit 1
  wine_prefix_acquire || exit 1
}

# verdict STATUS NAME [DETAIL]: STATUS is the exit status of the check's
# condition, DETAIL says what was seen when it failed.
verdict() {
  if [ "$1" -eq 0 ]; then
    printf '%-*s%s\n' "$verdict_width" ok "$2"
  else
    printf '%-*s%s%s\n' "$verdict_width" FAIL "$2" "${3:+: $3}"
    failures=$((failures + 1))
  fi
}

# Runs a Windows program in the foreground; sets out and rc, its errors in
# $work/stderr. The lock files stay with this shell, so no Wine process can
# hold them after the run.
# shellcheck disable=SC2034,SC2154  # rc is the suites'; wine_cmd and wine_lock_fd wine-env.sh's
run() {
  wine_command "$@"
  out=$("${wine_cmd[@]}" 2>"$work/stderr" {wine_lock_fd}>&- {suite_lock}>&-)
  rc=$?
}
# shellcheck disable=SC2154  # probe_exe is the suite's
probe() { run "$probe_exe" "$@"; }

start_logged() {
  local log=$1
  shift
  wine_command "$@"
  "${wine_cmd[@]}" </dev/null >/dev/null 2>"$log" {wine_lock_fd}>&- {suite_lock}>&- &
  last_pid=$!
  started+=("$last_pid")
}
start() { start_logged "$start_errors" "$@"; }

finish() {
  local pid=$1 tenths=$(($2 * 10)) i code
  for ((i = 0; i < tenths; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    code=124
  else
    wait "$pid"
    code=$?
  fi
  # Gone and reaped: its number may be reused, so it must not be stopped again.
  local left=() p
  for p in "${started[@]}"; do
    [ "$p" = "$pid" ] || left+=("$p")
  done
  started=("${left[@]}")
  return "$code"
}

host_window() {
  local timeout=$1
  shift
  probe find VrelManager --visible 1 --timeout "$timeout" "$@"
}

# The last line that has it, as the probe may print the key more than once.
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$out" | tail -n 1; }

wait_file() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

winpath() { printf 'Z:%s' "${1//\//\\}"; }
