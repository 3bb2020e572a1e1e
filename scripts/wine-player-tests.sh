#!/usr/bin/env bash
# Checks of the player (pellucide.exe) under Wine, against a stand-in desktop
# shell (shell_fixture.exe) and seen from outside by probe.exe: the host
# window in the desktop view, single instance, the delay switch, the settings
# and autorun keys, the taskbar's minimise command, suspend and resume, exit
# codes, the damaged-document message box and a desktop without an icon view;
# frame pacing and the frames the player draws, also after a resume.
#
#   scripts/wine-player-tests.sh
#
# It builds the programs it runs first (quick when they are up to date);
# PELLUCIDE_WINDOWS_BUILD=DIR runs ready-built ones from DIR instead.
#
# All checks share one Wine prefix and one X display. The prefix is this
# suite's own (build/wine-player, or PELLUCIDE_WINE_DIR): the checks rewrite
# the current user's registry and play the shell, which must not meet another
# run's windows; a lock keeps two runs of the suite apart. One line per check;
# the exit code is 1 when any check failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELLUCIDE_WINDOWS_BUILD:-$root/build/windows}
: "${PELLUCIDE_WINE_DIR:=$root/build/wine-player}"
export PELLUCIDE_WINE_DIR

if [ -z "${PELLUCIDE_WINDOWS_BUILD:-}" ]; then
  "$root/scripts/build.sh" windows pellucide pellucide-damaged-scene shell_fixture probe \
    pellucide-render || exit 1
fi

player=$build/pellucide.exe
damaged=$build/pellucide-damaged-scene.exe
shell=$build/shell_fixture.exe
probe_exe=$build/probe.exe

# shellcheck source=scripts/wine-env.sh
source "$root/scripts/wine-env.sh"
# shellcheck source=scripts/wine-checks.sh
source "$root/scripts/wine-checks.sh"
checks_begin wine-player-tests "$player" "$damaged" "$shell" "$probe_exe"

# shellcheck disable=SC1003  # the trailing backslashes belong to the key names
settings_key='Software\Morvanta\Pellucide\'
# shellcheck disable=SC1003
run_key='Software\Microsoft\Windows\CurrentVersion\Run\'
error_text='Cannot open file: Wrong file format.'
shell_log=$work/shell.log
# Wine maps drive Z: to the Unix root.
shell_log_win=$(winpath "$shell_log")

shell_pid=""
start_shell() {  # start_shell progman|workerw|none
  start "$shell" --view "$1" --log "$shell_log_win"
  shell_pid=$last_pid
  probe find Progman --timeout 10000
  [ "$rc" -eq 0 ] || { echo "wine-player-tests: the shell fixture did not start" >&2; exit 1; }
}
stop_shell() {
  [ -n "$shell_pid" ] || return 0
  probe post Progman 16
  finish "$shell_pid" 10 >/dev/null
  shell_pid=""
}

clean_registry() {
  probe reg-delete-key "$settings_key"
  probe reg-delete "$run_key" "Animated Wallpaper"
}

# Waits for the host window to be up (shown, so the settings are loaded).
host_up() { host_window 15000 "$@"; }  # host_up [probe find options...]

minimize_commands() {
  if [ -f "$shell_log" ]; then
    grep -c '^command 419 0$' "$shell_log"
  else
    echo 0
  fi
}

started_at=$SECONDS
checks_display_up
# Wine's system language follows the locale; the language check expects English.
export LC_ALL=C

# --- resources of the program file
# The first Wine program after a new prefix can fail while the prefix settles:
# asked again a few times before the check says what it saw.
for attempt in 1 2 3; do
  probe resources "$player"
  resources=$out
  grep -q '^icon 101 ' <<<"$resources" && break
  echo "resources: attempt $attempt: rc=$rc, $(head -c 300 <<<"$resources" | tr '\n' ' ')" \
    "$(tail -n 5 "$work/stderr" 2>/dev/null | tr '\n' ' ')" >&2
  sleep 5
done
scene_doc=$(sed -n 's/^PELLUCIDE_SCENE:[A-Z]*=//p' "$build/CMakeCache.txt")
[ "${scene_doc##*.}" = json ] && scene_doc=$build/player/scene.pscn
missing=$(grep -E '^string [0-9]+ 3[0-9][0-9] (<missing>|<cut>|)$' <<<"$resources")
expect_lines=(
  "icon 101 sizes=16,32"
  "banner 110 png 324x80 colortype=6"
  "scene 107 bytes=$(stat -c %s "$scene_doc")"
  "string 1033 300 Settings"
  "string 1031 300 Einstellungen"
  "string 1036 300 Paramètres"
  "string 1034 300 Ajustes"
  "string 1033 308 Don’t show this at startup"
  "string 1036 301 Le papier-peint animé est en cours d’exécution"
  "string 1034 313 Obtener más wallpapers..."
  "string 1031 3 <missing>"
  "menu 1033 0 40008 Settings..."
  "menu 1033 1.1 40012 Icon smoothing"
  "menu 1033 4 separator "
  "menu 1031 2.2 40016 Gefüllt"
  "menu 1036 5 40006 Obtenir d’autres papiers-peints"
  "menu 1034 3 40001 Salir"
  "menu 1034 1.0 40009 Mostrar iconos del escritorio"
)
bad=""
for line in "${expect_lines[@]}"; do
  grep -qxF -- "$line" <<<"$resources" || bad+="no '$line'; "
done
for lang in 1033 1031 1036 1034; do
  n=$(grep -cE "^menu $lang [0-9] " <<<"$resources")
  [ "$n" -eq 6 ] || bad+="menu $lang has $n items; "
done
[ -z "$missing" ] || bad+="texts missing: $(tr '\n' ';' <<<"$missing")"
[ -z "$bad" ]
verdict $? "resources: icon, banner, scene, four string tables and menus" "$bad"
bad=""
for line in "manifest 1 common-controls-6=1 permonitorv2=1 dpiaware=1" \
  "dialog 108 1033 ex style=0x80C808C8 exstyle=0x8 items=10 size=250x191" \
  "dialog 113 1033 ex style=0x40080048 exstyle=0x0 items=4 size=128x38" \
  "dialog 114 1033 ex style=0x40080048 exstyle=0x0 items=2 size=128x38" \
  "dialog 115 1033 ex style=0x40080048 exstyle=0x0 items=3 size=128x38"; do
  grep -qxF -- "$line" <<<"$resources" || bad+="no '$line'; "
done
[ -z "$bad" ]
verdict $? "resources: manifest, the settings dialog and its three pages" "$bad"

# --- first start by hand on a fresh registry
clean_registry
start_shell progman
rm -f "$shell_log"
start "$player"
first=$last_pid
host_up
first_win=$out
first_wpid=$(field pid)
want='class=VrelManager title="VrelManager" parent=SHELLDLL_DefView grandparent=Progman rect=0,0,1280,1024'
[ "$rc" -eq 0 ] && [[ $first_win == "$want"* ]] && [ "$(field top)" = 1 ]
verdict $? "host window: class, title, parent and primary monitor's size, on top" "$first_win"

probe reg-list "$settings_key"
[ "$out" = '"Language"=dword:0' ]
verdict $? "first start creates the settings key and stores \"Language\" from the system" \
  "$(tr '\n' ' ' <<<"$out")"

n=$(minimize_commands)
[ "$n" = 1 ]
verdict $? "a start by hand sends 419 to the taskbar" "$n commands logged"

# The host window puts itself back above a sibling that covered it.
probe raise SysListView32
raised=$out
probe find VrelManager --top 1 --timeout 3000
[ "$raised" = raised=1 ] && [ "$rc" -eq 0 ]
verdict $? "the host window returns above its siblings" "$raised; $out"

# --- a second start, through the autorun entry, takes over
probe full-path "$player"
player_win=$out
probe reg-set-sz "$run_key" "Animated Wallpaper" "\"$player_win\" -d"
rm -f "$shell_log"
start "$player"
second=$last_pid
finish "$first" 15
first_rc=$?
host_up --not-pid "$first_wpid"
second_ok=$rc
second_wpid=$(field pid)
probe count VrelManager
[ "$first_rc" -eq 0 ] && [ "$second_ok" -eq 0 ] && [ "$out" = 1 ]
verdict $? "a second start closes the first (exit code 0) and takes over" \
  "first exit $first_rc, second window found $second_ok, $out host windows"
n=$(minimize_commands)
[ "$n" = 0 ]
verdict $? "an autorun start does not send 419" "$n commands logged"

# --- suspend and resume
probe post VrelManager 1026
probe find VrelManager --visible 0 --timeout 3000
hidden=$rc
probe post VrelManager 1027
probe find VrelManager --visible 1 --timeout 3000
shown=$rc
probe find VrelManager
[ "$hidden" -eq 0 ] && [ "$shown" -eq 0 ] && [ "$(field pid)" = "$second_wpid" ]
verdict $? "WM_USER+2 hides the host window and WM_USER+3 shows it again" \
  "hidden $hidden shown $shown: $out"

# --- closing
probe post VrelManager 16
finish "$second" 10
code=$?
probe count VrelManager
[ "$code" -eq 0 ] && [ "$out" = 0 ]
verdict $? "WM_CLOSE ends the player with exit code 0" "exit $code, $out host windows left"

# --- an autorun value naming the path in other letter case does not count
probe reg-set-sz "$run_key" "Animated Wallpaper" "\"${player_win^^}\" -d"
rm -f "$shell_log"
start "$player"
third=$last_pid
host_up
probe post VrelManager 16
finish "$third" 10
code=$?
n=$(minimize_commands)
[ "$n" = 1 ] && [ "$code" -eq 0 ]
verdict $? "an autorun path in other letter case is not recognised" "$n commands, exit $code"
probe reg-delete "$run_key" "Animated Wallpaper"

# --- the delay switch, with exact command lines
declare -A delay_ms delay_exit
for tail in "-d" "-d " "-D"; do
  probe launch "$player" "$tail" --timeout 15000
  [ "$rc" -eq 0 ] || echo "probe launch '$tail': exit $rc, $(tail -n 3 "$work/stderr")" >&2
  delay_ms[$tail]=$(field window_ms)
  delay_exit[$tail]=$(field exit)
done
ms=${delay_ms[-d]}
[[ $ms =~ ^[0-9]+$ ]] && [ "$ms" -ge 5000 ] && [ "$ms" -lt 9000 ] && [ "${delay_exit[-d]}" = 0 ]
verdict $? "\"-d\" delays the start by five seconds" "window after ${ms} ms, exit ${delay_exit[-d]}"
for tail in "-d " "-D"; do
  ms=${delay_ms[$tail]}
  [[ $ms =~ ^[0-9]+$ ]] && [ "$ms" -lt 4000 ] && [ "${delay_exit[$tail]}" = 0 ]
  verdict $? "\"$tail\" does not delay" "window after ${ms} ms, exit ${delay_exit[$tail]}"
done

# --- a damaged scene document
start "$damaged"
broken=$last_pid
probe msgbox "$error_text" --timeout 15000
box=$out
finish "$broken" 10
code=$?
[[ $box == 'msgbox=found caption="Quorvel" icons=1 buttons="OK"'* ]] && [ "$code" -eq 1 ]
verdict $? "a damaged document shows the error message box, then exit code 1" "$box; exit $code"

# --- the icon view inside a WorkerW window
stop_shell
start_shell workerw
start "$player"
fourth=$last_pid
host_up
view=$out
probe post VrelManager 16
finish "$fourth" 10
code=$?
[[ $view == *"parent=SHELLDLL_DefView grandparent=WorkerW "* ]] && [ "$code" -eq 0 ]
verdict $? "the icon view is found in a WorkerW window" "$view; exit $code"

# --- frame pacing: frames per second at each "Sleep time" class, and a frame
# of the embedded scene read back from the player's own back buffer
stop_shell
start_shell progman
capture_dir="$build/player-frames"
mkdir -p "$capture_dir"
declare -A fps
# 20721 is stored as no class: read as the slowest, not as its interval of
# 5 × 20721 × 20724 + 10 ms (about 25 days, no frame at all).
for sleep_class in 0 1 2 20721; do
  probe reg-set-dword "$settings_key" '"Sleep time"' "$sleep_class"
  prefix="$capture_dir/sleep-$sleep_class"
  rm -f "$prefix.png" "$prefix-frames.txt"
  PELLUCIDE_CAPTURE="Z:${prefix//\//\\}" start "$player"
  pid=$last_pid
  host_up >/dev/null
  sleep 5
  probe post VrelManager 16
  finish "$pid" 15 >/dev/null
  { read -r _ frames _ seconds <"$prefix-frames.txt"; } 2>/dev/null || { frames=0; seconds=1; }
  fps[$sleep_class]=$(awk -v f="$frames" -v s="$seconds" 'BEGIN { printf "%.1f", f / s }')
done
# The fastest class runs as fast as this machine draws (its 10 ms are below
# what the timer and a software renderer reach): that rate bounds what the
# slower classes can be expected to reach. No class may run faster than its
# interval allows.
capacity=${fps[0]}
awk -v f0="${fps[0]}" -v f1="${fps[1]}" 'BEGIN { exit !(f0 > 0 && f0 >= 0.8 * f1) }'
verdict $? "\"Sleep time\" 0 paces frames at a 10 ms interval (as fast as the machine draws)" \
  "${fps[0]} frames/s, class 1 ${fps[1]}"
for sleep_class in 1 2; do
  interval=$((5 * sleep_class * (sleep_class + 3) + 10))
  f=${fps[$sleep_class]}
  expected=$(awk -v i="$interval" -v c="$capacity" 'BEGIN { e = 1000 / i; if (c < e) e = c; printf "%.1f", e }')
  awk -v f="$f" -v e="$expected" -v i="$interval" \
    'BEGIN { exit !(f > 0.6 * e && f < 1.3 * 1000 / i) }'
  verdict $? "\"Sleep time\" $sleep_class paces frames at a ${interval} ms interval" \
    "$f frames/s, expected about $expected"
done
f=${fps[20721]}
awk -v f="$f" -v f2="${fps[2]}" 'BEGIN { exit !(f > 0.6 * f2 && f < 1.3 * 1000 / 60) }'
verdict $? "a \"Sleep time\" beyond the classes (20721) paces frames as the slowest, 60 ms" \
  "$f frames/s, class 2 ${fps[2]}"
# The player's frame shows the first slide: close to the offscreen renderer's
# frame of the same document (the camera drifts with real time, so loosely).
run "$build/pellucide-render.exe" "$scene_doc" --size 1280x1024 --position 2 --time 2 \
  -o "Z:${capture_dir//\//\\}\\render"
shows=$("$root/build/native/pellucide-imgdiff" "$capture_dir/render-0.png" "$capture_dir/sleep-1.png" \
  --channel 48 --share 0.2 2>&1)
verdict $? "the player's frame, read back from its back buffer, shows the first slide" "$shows"
probe reg-delete "$settings_key" '"Sleep time"'

# --- suspend and resume bring the scene back. The capture aid saves the frame
# two seconds after the first one after a resume; PELLUCIDE_RESUME_SCENE makes
# the resume read its document from a file, here a damaged one.
# suspend_resume NAME [DOCUMENT]: a player with the capture aid is suspended
# two seconds in and resumed; sets resume_seen (what was seen, empty when
# every step went as expected), resume_png and resume_dialogs.
suspend_resume() {
  local prefix="$capture_dir/$1" document=${2:-} pid code
  resume_png=$prefix-resumed.png
  resume_seen=""
  rm -f "$prefix.png" "$resume_png" "$prefix-frames.txt"
  PELLUCIDE_CAPTURE="Z:${prefix//\//\\}" PELLUCIDE_RESUME_SCENE="$document" start "$player"
  pid=$last_pid
  host_up >/dev/null || resume_seen+="no host window; "
  wait_file "$prefix.png" 15 || resume_seen+="no first frame; "
  probe post VrelManager 1026
  probe find VrelManager --visible 0 --timeout 3000
  [ "$rc" -eq 0 ] || resume_seen+="not hidden; "
  sleep 1
  probe post VrelManager 1027
  probe find VrelManager --visible 1 --timeout 3000
  [ "$rc" -eq 0 ] || resume_seen+="not shown again; "
  wait_file "$resume_png" 15 || resume_seen+="no frame after the resume; "
  kill -0 "$pid" 2>/dev/null || resume_seen+="the player ended; "
  # The settings dialog stays hidden ("Show dialog" 0): any dialog on screen is a message.
  probe find "#32770" --visible 1
  if [ "$rc" -eq 0 ]; then resume_dialogs="shown: $out"; else resume_dialogs=0; fi
  probe post VrelManager 16
  finish "$pid" 15
  code=$?
  [ "$code" -eq 0 ] || resume_seen+="exit $code; "
}

probe reg-set-dword "$settings_key" 'Show dialog' 0
suspend_resume resume
shows=$("$root/build/native/pellucide-imgdiff" "$capture_dir/render-0.png" "$resume_png" \
  --channel 48 --share 0.2 2>&1)
shown=$?
[ -z "$resume_seen" ] && [ "$shown" -eq 0 ]
verdict $? "after WM_USER+2 and WM_USER+3 the player draws the first slide again" \
  "$resume_seen$shows"

# A black picture of the host window's size, for the frames without a scene.
python3 - "$work/black.png" 1280 1024 <<'PY'
import struct, sys, zlib
path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
rows = bytes((1 + 3 * w) * h)  # each row: filter type 0, then w black RGB pixels
with open(path, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY
head -c 4096 "$scene_doc" >"$work/damaged.pscn"
suspend_resume resume-damaged "Z:${work//\//\\}\\damaged.pscn"
black=$("$root/build/native/pellucide-imgdiff" "$work/black.png" "$resume_png" \
  --channel 8 --share 0.001 2>&1)
blank=$?
[ -z "$resume_seen" ] && [ "$blank" -eq 0 ] && [ "$resume_dialogs" = 0 ]
verdict $? "a document that cannot be read at the resume leaves the player running, black" \
  "$resume_seen$resume_dialogs dialogs; $black"

# --- no icon view: give up silently
no_view() {  # no_view NAME: the player must end at once with 1 and no message box
  local t0=$SECONDS
  PELLUCIDE_WINE_TIMEOUT=20 run "$player"
  local code=$rc elapsed=$((SECONDS - t0))
  probe count "#32770"
  [ "$code" -eq 1 ] && [ "$elapsed" -lt 10 ] && [ "$out" = 0 ]
  verdict $? "$1" "exit $code after ${elapsed}s, $out dialogs"
}
stop_shell
start_shell none
no_view "a shell without an icon view: exit code 1, no message box"
stop_shell
no_view "no shell at all: exit code 1, no message box"

printf '%d check(s) failed, %ds\n' "$failures" $((SECONDS - started_at))
[ "$failures" -eq 0 ]
