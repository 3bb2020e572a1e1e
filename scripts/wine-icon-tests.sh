#!/usr/bin/env bash
# Checks of the desktop icon layer under Wine: the player (pellucide.exe) in
# a stand-in shell (shell_fixture.exe) that hosts Wine's own view of the
# desktop folder, with files placed at known positions. The frames are read
# back from the player's back buffer (PELLUCIDE_CAPTURE) and compared region
# by region with a tolerance: the icons over the scene at their positions,
# hidden and shown again by the icons command, the smoothing command, a drag
# in the second view copied back to the shell's list, teardown, the legacy
# desktop's regional list, and icons the shell hid before the start.
#
#   scripts/wine-icon-tests.sh
#
# It builds the programs it runs first (quick when they are up to date);
# PELLUCIDE_WINDOWS_BUILD=DIR runs ready-built ones from DIR instead. Its
# prefix is its own (build/wine-icons, or PELLUCIDE_WINE_DIR);
# PELLUCIDE_ICON_FRAMES=DIR keeps the frames it read back. One line per
# check; the exit code is 1 when any check failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELLUCIDE_WINDOWS_BUILD:-$root/build/windows}
: "${PELLUCIDE_WINE_DIR:=$root/build/wine-icons}"
export PELLUCIDE_WINE_DIR

if [ -z "${PELLUCIDE_WINDOWS_BUILD:-}" ]; then
  "$root/scripts/build.sh" windows pellucide shell_fixture probe || exit 1
  "$root/scripts/build.sh" native pellucide-imgdiff || exit 1
fi
player=$build/pellucide.exe
shell=$build/shell_fixture.exe
probe_exe=$build/probe.exe
imgdiff=$root/build/native/pellucide-imgdiff
# shellcheck source=scripts/wine-env.sh
source "$root/scripts/wine-env.sh"
# shellcheck source=scripts/wine-checks.sh
source "$root/scripts/wine-checks.sh"
checks_begin wine-icon-tests "$player" "$shell" "$probe_exe" "$imgdiff"
# The programs' errors, shown when a check fails.
start_errors=$work/last.err

# PELLUCIDE_ICON_FRAMES=DIR keeps the frames read back, for a look after a failure.
keep_frames() {
  if [ -n "${PELLUCIDE_ICON_FRAMES:-}" ]; then
    mkdir -p "$PELLUCIDE_ICON_FRAMES" && cp "$work"/*.png "$PELLUCIDE_ICON_FRAMES"/ 2>/dev/null
  fi
  checks_cleanup
}
trap keep_frames EXIT

# shellcheck disable=SC1003  # the trailing backslash belongs to the key name
settings_key='Software\Morvanta\Pellucide\'

capture=$work/cap
capture_win="Z:${capture//\//\\}"
# snap NAME: the next frame the player draws, saved as $work/NAME.png.
snap() {
  rm -f "$capture-snap.png"
  : >"$capture-snap.request"
  local i
  for ((i = 0; i < 300; i++)); do
    [ -e "$capture-snap.request" ] || break
    sleep 0.1
  done
  if [ -e "$capture-snap.request" ] || [ ! -s "$capture-snap.png" ]; then
    echo "wine-icon-tests: no frame saved for $1" >&2
    return 1
  fi
  mv "$capture-snap.png" "$work/$1.png"
}

# same A B RECT [channel share]: the two frames match inside RECT (X,Y,W,H).
same() {
  local x y w h
  IFS=, read -r x y w h <<<"$3"
  diff_out=$("$imgdiff" "$work/$1.png" "$work/$2.png" --region "$x,$y,$((x + w)),$((y + h))" \
    --channel "${4:-12}" --share "${5:-0.02}")
}

# differs A B RECT [channel share]: the frames differ inside RECT (a frame
# that could not be read is no difference).
differs() {
  local code=0
  same "$@" || code=$?
  [ "$code" -eq 1 ]
}

started_at=$SECONDS
checks_display_up
export LC_ALL=C
probe reg-delete-key "$settings_key"

# Two files on the desktop at known places, apart from Wine's own items.
start "$shell" --view progman --place "alpha.txt=400,300" --place "beta.txt=700,500"
shell_pid=$last_pid
probe find Progman --timeout 60000
if [ "$rc" -ne 0 ]; then
  echo "wine-icon-tests: the shell fixture did not start" >&2
  cat "$work/last.err" >&2
  exit 1
fi
probe desktop-icon alpha.txt
verdict "$rc" "the stand-in shell's list holds the placed file at its place" "$out"
alpha_icon=$(field icon)
probe desktop-icon beta.txt
beta_icon=$(field icon)
[ "$(field x),$(field y)" = "700,500" ]
verdict $? "the second placed file is at its place" "$out"

PELLUCIDE_CAPTURE=$capture_win start "$player"
player_pid=$last_pid
probe find VrelManager --visible 1 --timeout 60000
verdict "$rc" "the player's host window shows" "$out"
wait_file "$capture.png" 60
verdict $? "the player draws frames" "$(tail -n 5 "$work/last.err" 2>/dev/null)"

# The icon rectangles as the shell's list has them (the second view matches
# them); the middle of each icon is opaque, its corners show the scene.
IFS=, read -r ax ay aw ah <<<"$alpha_icon"
IFS=, read -r bx by bw bh <<<"$beta_icon"
alpha_rect="$((ax + aw / 4)),$((ay + ah / 8)),$((aw / 2)),$((ah * 3 / 4))"
beta_rect="$((bx + bw / 4)),$((by + bh / 8)),$((bw / 2)),$((bh * 3 / 4))"
# Between the two icons, clear of both and of their labels.
between_rect="$((ax + 120)),$((ay + 20)),100,40"

snap shown1 && sleep 1 && snap shown2
same shown1 shown2 "$alpha_rect" 8 0.02
verdict $? "the first icon shows at its place over the animation" "$diff_out"
same shown1 shown2 "$beta_rect" 8 0.02
verdict $? "the second icon shows at its place over the animation" "$diff_out"

probe post-command VrelManager 40009
sleep 0.5
snap hidden1
differs shown1 hidden1 "$alpha_rect" 12 0.5
verdict $? "hiding the icons takes the first one away" "$diff_out"
differs shown1 hidden1 "$beta_rect" 12 0.5
verdict $? "hiding the icons takes the second one away" "$diff_out"
# Where there is no icon, the scene shows the same with and without icons.
same shown1 hidden1 "$between_rect" 40 0.25
verdict $? "between the icons the scene shows" "$diff_out"

probe post-command VrelManager 40009
sleep 0.5
snap shown3
same shown1 shown3 "$alpha_rect" 8 0.02
verdict $? "showing the icons again brings them back" "$diff_out"

# Smoothing: linear filtering blends each texel with its neighbours (the
# quad's corners lie on pixel corners), so the icons' pixels change but stay.
probe post-command VrelManager 40012
sleep 0.5
snap smooth
differs shown1 smooth "$alpha_rect" 12 0.05
verdict $? "smoothing switches the icon filter" "$diff_out"
differs hidden1 smooth "$alpha_rect" 12 0.5
verdict $? "the smoothed icons still show" "$diff_out"
probe reg-list "$settings_key"
grep -q 'Icon smoothing.*1' <<<"$out"
verdict $? "the smoothing command stores the setting" "$(grep -i smooth <<<"$out")"
probe post-command VrelManager 40012
sleep 0.5
snap sharp
same shown1 sharp "$alpha_rect" 8 0.02
verdict $? "smoothing off gives the sharp icons back" "$diff_out"

# Mouse input reaches the second view: a press on an icon selects it there,
# and dragging it starts the view's drag.
cx=$((ax + aw / 2)) cy=$((ay + ah / 2))
probe window-at "$cx" "$cy"
at_point=$out
probe mouse-drag "$cx" "$cy" "$((cx + 300))" "$((cy + 150))"
probe desktop-icon alpha.txt --player
[ "$(field selected)" = 1 ]
verdict $? "a press on an icon selects it in the second view" "$out; under the pointer: $at_point"
# Wine's folder view does not move dropped items itself (Windows' does): the
# probe moves the item in the second view as the drop would, and the next
# frame copies the new place to the shell's list.
probe move-icon alpha.txt 640 420 --player
moved=1
for _ in $(seq 1 50); do
  probe desktop-icon alpha.txt
  if [ "$(field x),$(field y)" = "640,420" ]; then
    moved=0
    break
  fi
  sleep 0.2
done
verdict "$moved" "a drag in the second view moves the icon in the shell's list" "$out"
probe desktop-icon beta.txt
[ "$(field x),$(field y)" = "700,500" ]
verdict $? "the icon that was not dragged stays" "$out"

# Teardown: the player closes cleanly and the shell's list is as it was.
probe post VrelManager 16
finish "$player_pid" 30
code=$?
verdict "$code" "the player ends cleanly" "exit code $code; $(tail -n 5 "$work/last.err")"
probe desktop-icon beta.txt
[ "$rc" -eq 0 ] && [ "$(field x),$(field y)" = "700,500" ] && [ "$(field visible)" = 1 ]
verdict $? "the shell's list is left as it was" "$out"

probe post Progman 16
finish "$shell_pid" 10 >/dev/null

# Legacy desktop (a system of major version 5): no second view; the shell's
# list gets the regional style, the icons command hides and shows the
# shell's own list, and teardown takes the style away again.
start "$shell" --view progman --place "alpha.txt=400,300"
shell_pid=$last_pid
probe find Progman --timeout 30000
legacy_key='Software\Wine\AppDefaults\pellucide.exe'
probe reg-set-sz "$legacy_key" Version winxp64
start "$player"
player_pid=$last_pid
probe find VrelManager --visible 1 --timeout 30000
regional=1
for _ in $(seq 1 50); do
  probe desktop-icon alpha.txt
  if (($(field style) & 0x200)); then
    regional=0
    break
  fi
  sleep 0.2
done
verdict "$regional" "legacy desktop: the shell's list gets the regional style" "$out"
probe count SysListView32
[ "$out" = 1 ]
verdict $? "legacy desktop: no second view" "$out list views"
probe post-command VrelManager 40009
sleep 0.5
probe desktop-icon alpha.txt
[ "$(field visible)" = 0 ]
verdict $? "legacy desktop: the icons command hides the shell's list" "$out"
probe post-command VrelManager 40009
sleep 0.5
probe desktop-icon alpha.txt
[ "$(field visible)" = 1 ]
verdict $? "legacy desktop: the icons command shows it again" "$out"
probe post VrelManager 16
finish "$player_pid" 30
code=$?
probe desktop-icon alpha.txt
[ "$code" -eq 0 ] && [ "$(field style)" != "" ] && ! (($(field style) & 0x200))
verdict $? "legacy desktop: teardown takes the regional style away" "exit code $code; $out"
probe reg-delete-key "$legacy_key"
probe post Progman 16
finish "$shell_pid" 10 >/dev/null

# Icons hidden through the shell before the start: the second view's list
# stays hidden after the first sync, and no icon shows over the scene.
start "$shell" --view progman --place "alpha.txt=400,300" --hide-icons
shell_pid=$last_pid
probe find Progman --timeout 30000
rm -f "$capture.png"
PELLUCIDE_CAPTURE=$capture_win start "$player"
player_pid=$last_pid
probe find VrelManager --visible 1 --timeout 30000
wait_file "$capture.png" 60
hidden_list=1
for _ in $(seq 1 50); do
  probe desktop-icon alpha.txt --player
  if [ "$rc" -eq 0 ] && [ "$(field visible)" = 0 ]; then
    hidden_list=0
    break
  fi
  sleep 0.2
done
verdict "$hidden_list" "icons hidden in the shell stay hidden in the second view" "$out"
snap hidden_start
differs shown1 hidden_start "$alpha_rect" 12 0.5
verdict $? "no icon shows over the scene" "$diff_out"
probe post VrelManager 16
finish "$player_pid" 30 >/dev/null

probe post Progman 16
finish "$shell_pid" 10 >/dev/null

echo "wine-icon-tests: $((SECONDS - started_at)) s"
[ "$failures" -eq 0 ]
