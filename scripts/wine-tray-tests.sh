#!/usr/bin/env bash
# Checks of the player's tray icon, its popup menu and the menu commands under
# Wine. The stand-in shell (shell_fixture.exe) plays the taskbar: it logs every
# icon record Shell_NotifyIconW hands it and clicks the icon on request
# (probe tray-click). The player's menu report (PELLUCIDE_MENU_REPORT) shows
# the popup's items and check marks; posted keys drive the menu. A probe
# registered as the https handler of the prefix stands in for the browser.
#
#   scripts/wine-tray-tests.sh
#
# It builds the programs it runs first (quick when they are up to date);
# PELLUCIDE_WINDOWS_BUILD=DIR runs ready-built ones from DIR instead. The
# prefix is this suite's own (build/wine-tray, or PELLUCIDE_WINE_DIR). One
# line per check; the exit code is 1 when any check failed. Checks of the
# settings dialog's controls and of the desktop icon toggle run only when the
# player has them (a dialog window; an icon layer that is not a stand-in).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELLUCIDE_WINDOWS_BUILD:-$root/build/windows}
: "${PELLUCIDE_WINE_DIR:=$root/build/wine-tray}"
export PELLUCIDE_WINE_DIR

if [ -z "${PELLUCIDE_WINDOWS_BUILD:-}" ]; then
  "$root/scripts/build.sh" windows pellucide shell_fixture probe pellucide-render || exit 1
fi
"$root/scripts/build.sh" native pellucide-imgdiff || exit 1

player=$build/pellucide.exe
shell=$build/shell_fixture.exe
probe_exe=$build/probe.exe
imgdiff=$root/build/native/pellucide-imgdiff

# shellcheck source=scripts/wine-env.sh
source "$root/scripts/wine-env.sh"
# shellcheck source=scripts/wine-checks.sh
source "$root/scripts/wine-checks.sh"
checks_begin wine-tray-tests "$player" "$shell" "$probe_exe" "$build/pellucide-render.exe" \
  "$imgdiff"

# shellcheck disable=SC1003  # the trailing backslash belongs to the key name
settings_key='Software\Morvanta\Pellucide\'
shell_log=$work/shell.log
menu_log=$work/menu.txt
browser_log=$work/browser.log
wallpapers_url=$(sed -n 's/^PELLUCIDE_WALLPAPERS_URL:[A-Z]*=//p' "$build/CMakeCache.txt")

skip() { printf 'skip  %s (%s)\n' "$1" "$2"; }

# count_lines PATTERN FILE: lines of FILE matching the extended PATTERN.
count_lines() {
  if [ -f "$2" ]; then grep -cE -- "$1" "$2"; else echo 0; fi
}
# wait_lines PATTERN FILE N SECONDS: true once FILE has at least N such lines.
wait_lines() {
  local i
  for ((i = 0; i < $4 * 10; i++)); do
    [ "$(count_lines "$1" "$2")" -ge "$3" ] && return 0
    sleep 0.1
  done
  return 1
}
# The last icon record of that kind the taskbar logged.
last_record() { grep -E "^tray $1 " "$shell_log" 2>/dev/null | tail -n 1; }

# stored NAME: the stored value of a setting ("-" when there is none).
stored() {
  probe reg-list "$settings_key"
  local v
  v=$(sed -n "s/^$1=dword://p" <<<"$out")
  echo "${v:--}"
}
# wait_stored NAME VALUE SECONDS: true once the setting has that value.
wait_stored() {
  local i
  for ((i = 0; i < $3 * 2; i++)); do
    [ "$(stored "$1")" = "$2" ] && return 0
    sleep 0.5
  done
  return 1
}

# open_menu MOUSE: has the taskbar click the icon with MOUSE, waits for the
# menu's report and for the menu on screen, then closes it with Escape. Sets
# menu (the report of this opening) and menu_seen (what went wrong, or empty).
open_menu() {
  local before
  before=$(count_lines '^end$' "$menu_log")
  menu="" menu_seen=""
  probe tray-click "$1"
  if ! wait_lines '^end$' "$menu_log" $((before + 1)) 30; then
    menu_seen="no menu report after $1"
    return 1
  fi
  menu=$(awk -v n=$((before + 1)) '/^menu /{k++} k==n' "$menu_log")
  probe find '#32768' --visible 1 --timeout 15000
  [ "$rc" -eq 0 ] || menu_seen+="no menu window; "
  close_menu || menu_seen+="the menu did not close; "
  [ -z "$menu_seen" ]
}
close_menu() {
  probe post-args '#32768' 0x100 0x1B 0
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    probe find '#32768' --visible 1
    [ "$rc" -ne 0 ] && return 0
    sleep 0.5
  done
  return 1
}
# has_item LINE: the last menu report has exactly that item line.
has_item() { grep -qxF -- "$1" <<<"$menu"; }
# The check mark of an item ("1.1", "2.0" ...) in the last report.
mark() { awk -v p="$1" '$1 == "item" && $2 "" == p "" { sub("checked=", "", $4); print $4 }' <<<"$menu"; }

send_commands() {  # send_commands ID...: WM_COMMAND with each id, in order
  local args=() id
  for id in "$@"; do args+=(0x111 "$id" 0); done
  probe post-args VrelManager "${args[@]}"
}

host_up() { host_window 60000; }

# Whether the player's settings dialog exists (hidden or shown).
has_dialog() {
  probe dialog-state 1016
  [ "$rc" -eq 0 ]
}
# dialog_value ID check|sel: the control's check state or selection.
dialog_value() {
  probe dialog-state "$1"
  sed -n "s/.*control=$1 exists=1 check=\\([-0-9]*\\) sel=\\([-0-9]*\\).*/\\1 \\2/p" <<<"$out" |
    awk -v w="$2" '{ print (w == "check" ? $1 : $2) }'
}

started_at=$SECONDS
checks_display_up
export LC_ALL=C

# The browser stand-in: the prefix's https handler records how it was started.
run reg add 'HKCR\https\shell\open\command' /ve /f /d \
  "\"$(winpath "$probe_exe")\" record-args $(winpath "$browser_log") \"%1\""
[ "$rc" -eq 0 ] || { echo "wine-tray-tests: cannot register the browser stand-in" >&2; exit 1; }

start "$shell" --view progman --log "$(winpath "$shell_log")"
shell_pid=$last_pid
probe find Progman --timeout 60000
[ "$rc" -eq 0 ] || { echo "wine-tray-tests: the shell fixture did not start" >&2; exit 1; }

# --- English, Stretch, no smoothing, sound on
probe reg-delete-key "$settings_key"
for setting in '"Language"=0' '"PicPos"=0' '"Icon smoothing"=0' '"Mute"=0' '"Sound Volume"=60'; do
  probe reg-set-dword "$settings_key" "${setting%=*}" "${setting##*=}"
done
capture_dir=$build/tray-frames
mkdir -p "$capture_dir"
capture=$capture_dir/tray
rm -f "$capture".png "$capture"-resumed.png "$capture"-*.txt
PELLUCIDE_MENU_REPORT=$(winpath "$menu_log") PELLUCIDE_CAPTURE=$(winpath "$capture") start "$player"
player_pid=$last_pid
host_up
wait_lines '^tray add ' "$shell_log" 1 30
added=$(last_record add)
want='tray add id=1025 flags=0x17 callback=1025 '
want_texts='tip="Animated Wallpaper" info="Animated wallpaper is running" title="Animated Wallpaper" timeout=0 infoflags=0x0 icon=16x16 '
[[ $added == "$want"* ]] && [[ $added == *" $want_texts"* ]]
verdict $? "the icon is added: id 1025, flags 0x17, callback 1025, icon, tip and balloon in English" \
  "${added:-no record}"

open_menu 517
has_item "menu items=6 language=1033" && has_item "item 0 40008 checked=0 text=Settings..." &&
  has_item "item 1 popup checked=0 text=Icons" &&
  has_item "item 1.1 40012 checked=0 text=Icon smoothing" &&
  has_item "item 2.0 40014 checked=1 text=Stretch" && has_item "item 2.1 40015 checked=0 text=Fit" &&
  has_item "item 2.2 40016 checked=0 text=Fill" && has_item "item 3 40001 checked=0 text=Exit" &&
  has_item "item 4 separator checked=0 text=" &&
  has_item "item 5 40006 checked=0 text=Get more wallpapers" && [ -z "$menu_seen" ]
verdict $? "right button up opens the menu with its items, Stretch checked, smoothing not" \
  "$menu_seen $(tr '\n' ';' <<<"$menu")"
icons_mark=$(mark 1.0)

open_menu 514
[ -z "$menu_seen" ] && has_item "menu items=6 language=1033"
verdict $? "left button up opens the menu" "$menu_seen"

# Other notifications, then a command as a marker: once it is stored, they
# have all been handled, and none may have opened a menu.
before=$(count_lines '^end$' "$menu_log")
notes=()
for m in 512 513 515 516 518 519 520 123; do notes+=(1025 1025 "$m"); done
probe post-args VrelManager "${notes[@]}" 0x111 40012 0
wait_stored '"Icon smoothing"' 1 15
smooth=$?
probe find '#32768' --visible 1
menu_shown=$rc
after=$(count_lines '^end$' "$menu_log")
[ "$smooth" -eq 0 ] && [ "$menu_shown" -ne 0 ] && [ "$after" = "$before" ]
verdict $? "other notifications (moves, button downs, double clicks) open no menu" \
  "reports $before -> $after, menu window found $((1 - menu_shown))"
if [ "$menu_shown" -eq 0 ]; then close_menu; fi

# --- the commands
open_menu 517
[ "$(stored '"Icon smoothing"')" = 1 ] && [ "$(stored '"Mute"')" = 0 ] && [ "$(mark 1.1)" = 1 ]
verdict $? "40012 turns icon smoothing on (stored, checked), mute stays off" \
  "smoothing $(stored '"Icon smoothing"') mute $(stored '"Mute"') mark $(mark 1.1)"

# The capture aid's first frame (two seconds in) shows the stored Stretch,
# before any position command.
wait_file "$capture.png" 60
for pair in 40016:2 40014:0 40015:1; do
  id=${pair%:*} position=${pair#*:}
  send_commands "$id"
  wait_stored '"PicPos"' "$position" 15
  ok=$?
  open_menu 517
  marks="$(mark 2.0)$(mark 2.1)$(mark 2.2)"
  want_marks=$(for i in 0 1 2; do [ "$i" = "$position" ] && printf 1 || printf 0; done)
  [ "$ok" -eq 0 ] && [ "$marks" = "$want_marks" ]
  verdict $? "$id stores picture position $position and the next menu checks it" \
    "stored $(stored '"PicPos"'), marks $marks $menu_seen"
done

send_commands 40010
wait_stored '"Mute"' 1 15
verdict $? "40010 mutes (stored)" "Mute $(stored '"Mute"')"
send_commands 40010
wait_stored '"Mute"' 0 15
verdict $? "40010 again unmutes" "Mute $(stored '"Mute"')"

# Ids outside the table (also Exit's id with a notification code in the high
# word) do nothing; the smoothing toggle after them marks when they are done.
send_commands 40002 $((0x10000 + 40001)) 40017 0 40012
wait_stored '"Icon smoothing"' 0 15
done_rc=$?
probe count VrelManager
[ "$done_rc" -eq 0 ] && [ "$out" = 1 ] && [ "$(stored '"PicPos"')" = 1 ] &&
  [ "$(stored '"Mute"')" = 0 ] && kill -0 "$player_pid" 2>/dev/null
verdict $? "ids outside the command table are ignored" "$out host windows"

rm -f "$browser_log"
send_commands 40006
wait_file "$browser_log" 30
want_browser="started argc=1 args=[$wallpapers_url]"
[ "$(head -n 1 "$browser_log" 2>/dev/null)" = "$want_browser" ]
verdict $? "40006 opens string 3's address in the browser, as one argument" \
  "$(tr '\n' ';' <"$browser_log" 2>/dev/null)"

if grep -q 'Not in the player yet' "$root/host/win32/desktop_icons.cpp"; then
  skip "40009 toggles the desktop icons and the menu's mark" "the icon layer is a stand-in"
else
  send_commands 40009
  sleep 1
  open_menu 517
  first=$(mark 1.0)
  send_commands 40009
  sleep 1
  open_menu 517
  [ -n "$icons_mark" ] && [ "$first" = $((1 - icons_mark)) ] && [ "$(mark 1.0)" = "$icons_mark" ]
  verdict $? "40009 toggles the desktop icons and the menu's mark" \
    "marks $icons_mark -> $first -> $(mark 1.0)"
fi

# --- the open settings dialog follows the commands
if has_dialog; then
  send_commands 40008
  probe find '#32770' --visible 1 --timeout 15000
  verdict $? "40008 shows the settings dialog" "$out"
  send_commands 40012
  wait_stored '"Icon smoothing"' 1 15
  c1018=$(dialog_value 1018 check)
  send_commands 40010
  wait_stored '"Mute"' 1 15
  c1016=$(dialog_value 1016 check)
  send_commands 40016
  wait_stored '"PicPos"' 2 15
  s1032=$(dialog_value 1032 sel)
  send_commands 40009
  sleep 1
  open_menu 517
  c1017=$(dialog_value 1017 check)
  [ "$c1018" = 1 ] && [ "$c1016" = 1 ] && [ "$s1032" = 2 ] && [ "$c1017" = "$(mark 1.0)" ]
  verdict $? "the dialog's controls follow the commands (1018, 1016, 1032, 1017)" \
    "1018=$c1018 1016=$c1016 1032=$s1032 1017=$c1017 mark $(mark 1.0)"
  send_commands 40012 40010 40015 40009
  wait_stored '"PicPos"' 1 15
else
  skip "40008 shows the settings dialog; the dialog's controls follow the commands" \
    "the player has no dialog window"
fi

# --- suspend and resume; a picture position changed as the slide comes back
adds=$(count_lines '^tray add ' "$shell_log")
deletes=$(count_lines '^tray delete ' "$shell_log")
probe post VrelManager 1026
probe find VrelManager --visible 0 --timeout 15000
wait_lines '^tray delete ' "$shell_log" $((deletes + 1)) 15
removed=$(last_record delete)
[[ $removed == "tray delete id=1025 "* ]]
verdict $? "WM_USER+2 (suspend) removes the icon" "${removed:-no record}"
send_commands 40014
wait_stored '"PicPos"' 0 15
# Resume, then Fit in the same breath: the command reaches the render host
# with the slide loaded again, before the frame the capture aid saves.
probe post-args VrelManager 1027 0 0 0x111 40015 0
wait_lines '^tray add ' "$shell_log" $((adds + 1)) 15
added=$(last_record add)
[[ $added == "$want"* ]] && [[ $added == *" $want_texts"* ]]
verdict $? "WM_USER+3 (resume) adds the icon again, with its balloon" "${added:-no record}"

wait_file "$capture-resumed.png" 30
scene_doc=$(sed -n 's/^PELLUCIDE_SCENE:[A-Z]*=//p' "$build/CMakeCache.txt")
[ "${scene_doc##*.}" = json ] && scene_doc=$build/player/scene.pscn
run "$build/pellucide-render.exe" "$scene_doc" --size 1280x1024 --position 1 --time 2 \
  -o "$(winpath "$capture_dir/fit")"
run "$build/pellucide-render.exe" "$scene_doc" --size 1280x1024 --position 0 --time 2 \
  -o "$(winpath "$capture_dir/stretch")"
fit=$("$imgdiff" "$capture_dir/fit-0.png" "$capture-resumed.png" --channel 48 --share 0.2 2>&1)
fit_rc=$?
stretched=$("$imgdiff" "$capture_dir/stretch-0.png" "$capture-resumed.png" --channel 48 \
  --share 0.2 2>&1)
stretched_rc=$?
[ "$fit_rc" -eq 0 ] && [ "$stretched_rc" -ne 0 ] && [ "$(stored '"PicPos"')" = 1 ]
verdict $? "Fit chosen as the slide returns draws it fitted, undistorted (not stretched)" \
  "fit: $fit; stretched: $stretched"
"$imgdiff" "$capture_dir/stretch-0.png" "$capture.png" --channel 48 --share 0.2 >/dev/null 2>&1
verdict $? "the first frame, before any command, was drawn stretched as stored" \
  "$("$imgdiff" "$capture_dir/stretch-0.png" "$capture.png" --channel 48 --share 0.2 2>&1)"

# --- Exit, chosen in the menu with keys: Down four times reaches item 3
deletes=$(count_lines '^tray delete ' "$shell_log")
probe tray-click 517
probe find '#32768' --visible 1 --timeout 15000
for _ in 1 2 3 4; do probe post-args '#32768' 0x100 0x28 0; done
probe post-args '#32768' 0x100 0x0D 0
finish "$player_pid" 30
code=$?
probe count VrelManager
hosts_left=$out
wait_lines '^tray delete ' "$shell_log" $((deletes + 1)) 5
[ "$code" -eq 0 ] && [ "$hosts_left" = 0 ] && [[ $(last_record delete) == "tray delete id=1025 "* ]]
verdict $? "Exit in the menu ends the player (exit code 0), open dialog and all, and removes the icon" \
  "exit $code, $hosts_left host windows, $(last_record delete)"

# --- French, chosen in the settings, on an English system
probe reg-set-dword "$settings_key" '"Language"' 2
probe reg-set-dword "$settings_key" '"PicPos"' 2
adds=$(count_lines '^tray add ' "$shell_log")
PELLUCIDE_MENU_REPORT=$(winpath "$menu_log") start "$player"
player_pid=$last_pid
host_up
wait_lines '^tray add ' "$shell_log" $((adds + 1)) 30
added=$(last_record add)
# shellcheck disable=SC1112  # the typographic apostrophe is part of the text
[[ $added == *' tip="Papier-peint Animé" info="Le papier-peint animé est en cours d’exécution" title="Papier-peint Animé" '* ]]
verdict $? "with \"Language\" French the tip and balloon are French" "${added:-no record}"
open_menu 517
has_item "menu items=6 language=1036" && has_item "item 0 40008 checked=0 text=Paramètres" &&
  has_item "item 2.2 40016 checked=1 text=Remplissage" &&
  has_item "item 5 40006 checked=0 text=Obtenir d’autres papiers-peints" && [ -z "$menu_seen" ]
verdict $? "with \"Language\" French the menu is French, Fill checked" \
  "$menu_seen $(tr '\n' ';' <<<"$menu")"
deletes=$(count_lines '^tray delete ' "$shell_log")
probe post VrelManager 16
finish "$player_pid" 30
code=$?
wait_lines '^tray delete ' "$shell_log" $((deletes + 1)) 5
[ "$code" -eq 0 ] && [[ $(last_record delete) == "tray delete id=1025 "* ]]
verdict $? "WM_CLOSE removes the icon at exit" "exit $code, $(last_record delete)"

probe post Progman 16
finish "$shell_pid" 15 >/dev/null
printf '%d check(s) failed, %ds\n' "$failures" $((SECONDS - started_at))
[ "$failures" -eq 0 ]
