#!/usr/bin/env bash
# Runs a Windows program under Wine on a private headless X display and exits
# with the program's exit code:
#
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
#
# The first run creates the Wine prefix under build/wine (about 10-15 s);
# later runs reuse it. Only the program's own output and errors are printed.
# Several runs may go at once: each has its own X display, and they share the
# prefix safely. PELLUCIDE_WINE_TIMEOUT=SECONDS ends a program that hangs
# (exit code 124).
set -uo pipefail

if [ $# -lt 1 ]; then
  echo "usage: wine-run.sh PROGRAM.exe [ARGS...]" >&2
  exit 2
fi
program=$1
shift
if [ ! -f "$program" ]; then
  echo "wine-run.sh: no such program: $program" >&2
  exit 2
fi

wine_log_name=wine-run.sh
# shellcheck source=scripts/wine-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

trap wine_cleanup EXIT

wine_xvfb_start 1280x1024x24 || exit 1
wine_prefix_acquire || exit 1

# In the background so that an interrupt ends the program at once (the exit
# trap stops it); a foreground program would hold the signal back.
wine_start "$program" "$@"
trap 'exit 130' INT
trap 'exit 143' TERM
# Windows exit codes arrive modulo 256.
wait "$wine_child"
rc=$?
wine_child=""
exit "$rc"
