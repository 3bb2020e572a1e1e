#!/usr/bin/env bash
# Checks of the player's settings dialog under Wine, against the stand-in
# desktop shell and seen from outside by probe.exe: every control's text in
# each of the four languages, a screenshot of the dialog per language against
# the references in tests/golden/dialog, each control's change stored at once
# and shown again after a restart, the language switch, the hide button and
# the close box, and a picture-position change redrawing the running scene.
#
#   scripts/wine-dialog-tests.sh [--update]
#
# --update replaces the reference screenshots by the new ones (look at them
# before committing). The screenshots of a run stay in build/dialog-shots.
# It builds the programs it runs first; PELLUCIDE_WINDOWS_BUILD=DIR runs
# ready-built ones from DIR instead. The prefix is this suite's own
# (build/wine-dialog, or PELLUCIDE_WINE_DIR). One line per check; the exit
# code is 1 when any check failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELLUCIDE_WINDOWS_BUILD:-$root/build/windows}
: "${PELLUCIDE_WINE_DIR:=$root/build/wine-dialog}"
export PELLUCIDE_WINE_DIR
update=0
[ "${1:-}" = "--update" ] && update=1

if [ -z "${PELLUCIDE_WINDOWS_BUILD:-}" ]; then
  "$root/scripts/build.sh" windows pellucide shell_fixture probe pellucide-render || exit 1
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
checks_begin wine-dialog-tests "$player" "$shell" "$probe_exe" "$build/pellucide-render.exe" \
  "$imgdiff"
start_errors=$work/start-stderr
shots=$root/build/dialog-shots
golden=$root/tests/golden/dialog
rm -rf "$shots"
mkdir -p "$shots"

# shellcheck disable=SC1003  # the trailing backslashes belong to the key names
settings_key='Software\Morvanta\Pellucide\'
# shellcheck disable=SC1003
run_key='Software\Microsoft\Windows\CurrentVersion\Run\'

# The line of the dialog listing about control ID, and a word of it.
control_line() { grep -m1 "^control $1 " <<<"$texts"; }
word() { sed -n "s/.* $2=\\([^ ]*\\).*/\\1/p" <<<"$(control_line "$1")"; }

# Starts the player on the registry as it stands and waits for its dialog;
# with "shown" until the dialog is on screen. A capture prefix turns on the
# player's frame capture aid. Sets player_pid and texts.
player_up() {  # player_up shown|hidden [CAPTURE-PREFIX]
  local want=$1
  PELLUCIDE_CAPTURE="${2:-}" start "$player"
  player_pid=$last_pid
  # The first start in a new prefix is slow.
  host_window 60000
  if [ "$rc" -ne 0 ]; then
    echo "wine-dialog-tests: no host window; player stderr:" >&2
    tail -n 5 "$work/start-stderr" >&2
    texts=""
    return 1
  fi
  if [ "$want" = shown ]; then
    probe find "#32770" --visible 1 --timeout 30000
  fi
  # A hidden dialog may still be starting: its notice line is the last text set.
  local tries
  for ((tries = 0; tries < 50; tries++)); do
    probe dialog-texts --timeout 30000
    texts=$out
    [ "$rc" -eq 0 ] && ! grep -q '^control 1030 Static text="" ' <<<"$texts" && return 0
    sleep 0.2
  done
  echo "wine-dialog-tests: the dialog did not finish starting: $texts" >&2
  return 1
}

player_down() {  # sets down_code
  probe post VrelManager 16
  finish "$player_pid" 15
  down_code=$?
}

# shot NAME: the dialog as the screen shows it, as build/dialog-shots/NAME.png.
shot() {
  probe dialog-shot "$(winpath "$work/$1.bmp")"
  [ "$rc" -eq 0 ] || return 1
  python3 - "$work/$1.bmp" "$shots/$1.png" <<'PY'
import struct, sys, zlib
src, dst = sys.argv[1], sys.argv[2]
b = open(src, "rb").read()
off, = struct.unpack_from("<I", b, 10)
w, h = struct.unpack_from("<ii", b, 18)
stride = (w * 3 + 3) & ~3
rows = []
for y in range(h):  # bottom-up BGR rows to top-down RGB
    row = b[off + (h - 1 - y) * stride:][:3 * w]
    px = bytearray(3 * w)
    px[0::3], px[1::3], px[2::3] = row[2::3], row[1::3], row[0::3]
    rows.append(b"\0" + bytes(px))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(dst, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
PY
}

# compare_shot NAME: against its reference (or refresh it with --update).
compare_shot() {
  if [ "$update" = 1 ]; then
    mkdir -p "$golden"
    cp "$shots/$1.png" "$golden/$1.png"
    echo "updated tests/golden/dialog/$1.png"
    return 0
  fi
  [ -f "$golden/$1.png" ] || { echo "no reference tests/golden/dialog/$1.png"; return 1; }
  # Rendering is deterministic: the share allowed (about 13 pixels) is kept
  # below one check mark (24 pixels), so a control in another state differs.
  "$imgdiff" "$golden/$1.png" "$shots/$1.png" --channel 16 --share 0.0001 2>&1
}

started_at=$SECONDS
checks_display_up
export LC_ALL=C

start "$shell" --view progman
shell_pid=$last_pid
probe find Progman --timeout 60000
[ "$rc" -eq 0 ] || { echo "wine-dialog-tests: the shell fixture did not start" >&2; exit 1; }

probe resources "$player"
resources=$out
probe full-path "$player"
player_win=$out

# The texts each control must show: control id and string id, as an
# independent copy of the dialog's layout. Expected strings come from the
# program's own string tables (probe resources).
control_strings=(1029:306 1009:308 1017:309 1018:310 1007:311 1028:312 1004:313 1005:314
  2:315 1030:319 1031:320 1023:325 1016:326)
string_of() {  # string_of LANGUAGE-ID STRING-ID
  sed -n "s/^string $1 $2 //p" <<<"$resources"
}
# check_texts LANGUAGE-ID: what differs between the listing in $texts and the
# string tables, empty when nothing does.
check_texts() {
  local lang=$1 pair c s want line bad=""
  want="title=\"$(string_of "$lang" 300)\""
  grep -q "^dialog .*$want" <<<"$texts" || bad+="title not $want; "
  for pair in "${control_strings[@]}"; do
    c=${pair%%:*}
    s=${pair##*:}
    want=$(string_of "$lang" "$s")
    line=$(control_line "$c")
    [[ $line == *" text=\"$want\" "* ]] || bad+="$c: '$line' not '$want'; "
  done
  want="tabs=\"$(string_of "$lang" 304)|$(string_of "$lang" 305)|$(string_of "$lang" 324)\""
  [[ $(control_line 1025) == *"$want"* ]] || bad+="tabs: $(control_line 1025); "
  want="entries=\"$(string_of "$lang" 316)|$(string_of "$lang" 317)|$(string_of "$lang" 318)\""
  [[ $(control_line 1022) == *"$want"* ]] || bad+="1022: $(control_line 1022); "
  want="entries=\"$(string_of "$lang" 321)|$(string_of "$lang" 322)|$(string_of "$lang" 323)\""
  [[ $(control_line 1032) == *"$want"* ]] || bad+="1032: $(control_line 1032); "
  [[ $(control_line 1024) == *'entries="English|Deutsch|Français|Español"'* ]] ||
    bad+="1024: $(control_line 1024); "
  printf '%s' "$bad"
}

# --- the dialog in each language, as the stored "Language" chooses it
language_ids=(1033 1031 1036 1034)
for index in 0 1 2 3; do
  lang=${language_ids[$index]}
  probe reg-delete-key "$settings_key"
  probe reg-delete "$run_key" "Animated Wallpaper"
  probe reg-set-dword "$settings_key" '"Language"' "$index"
  player_up shown
  up=$rc
  bad=$(check_texts "$lang")
  [ "$(word 1024 selection)" = "$index" ] || bad+="language list selection $(word 1024 selection); "
  [[ $(head -n1 <<<"$texts") == "dialog visible=1 topmost=1 "* ]] || bad+="$(head -n1 <<<"$texts"); "
  [ "$up" -eq 0 ] && [ -z "$bad" ]
  verdict $? "language $lang: the dialog opens at start, on top, with every text of its string table" \
    "$bad"
  if shot "dialog-$lang"; then
    seen=$(compare_shot "dialog-$lang")
    verdict $? "language $lang: the dialog looks as its reference screenshot" "$seen"
  else
    verdict 1 "language $lang: the dialog looks as its reference screenshot" "no screenshot: $out"
  fi
  player_down
done

# --- each control's change is stored at once and shown again after a restart
probe reg-delete-key "$settings_key"
probe reg-delete "$run_key" "Animated Wallpaper"
probe reg-set-dword "$settings_key" '"Language"' 0
player_up shown
bad=""
# act CHECK-NAME VALUE-NAME EXPECTED PROBE-ARGS...: one user action, then the
# stored value it must have written.
act() {
  local name=$1 expected=$2
  shift 2
  probe "$@"
  [ "$rc" -eq 0 ] || bad+="$* failed ($out); "
  probe reg-list "$settings_key"
  grep -qxF -- "$name=$expected" <<<"$out" || bad+="after $*: no $name=$expected in '$(tr '\n' ' ' <<<"$out")'; "
}
probe dialog-tab 0
act '"Sleep time"' dword:0 dialog-select 1022 0
act '"PicPos"' dword:0 dialog-select 1032 0
probe dialog-tab 1
act '"Icon smoothing"' dword:1 dialog-click 1018
probe dialog-tab 2
act '"Mute"' dword:0 dialog-click 1016
act '"Sound Volume"' dword:35 dialog-slide 1020 35
act 'Show dialog' dword:0 dialog-click 1009
probe dialog-click 1007
probe reg-list "$run_key"
grep -qxF "Animated Wallpaper=sz:\"$player_win\" -d" <<<"$out" || bad+="autorun: $out; "
probe dialog-texts
texts=$out
[ "$(word 1018 checked)" = 1 ] && [ "$(word 1016 checked)" = 0 ] || bad+="checkboxes: $texts; "
[ -z "$bad" ]
verdict $? "priority, picture position, smoothing, mute, volume, start-up and autorun are stored at once" "$bad"
player_down
verdict "$down_code" "the player with its dialog ends with exit code 0" "exit $down_code"

# The next start: the dialog stays hidden ("Show dialog" 0) and shows the stored values.
player_up hidden
bad=""
[[ $(head -n1 <<<"$texts") == "dialog visible=0 "* ]] || bad+="$(head -n1 <<<"$texts"); "
for want in 1022:selection:0 1032:selection:0 1018:checked:1 1016:checked:0 1020:position:35 \
  1009:checked:1 1007:checked:1 1024:selection:0; do
  IFS=: read -r c w v <<<"$want"
  [ "$(word "$c" "$w")" = "$v" ] || bad+="$c $w=$(word "$c" "$w") not $v; "
done
[ -z "$bad" ]
verdict $? "after a restart the dialog starts hidden and every control shows the stored value" "$bad"
# Clearing them again.
bad=""
probe dialog-click 1007
probe reg-list "$run_key"
! grep -q '^Animated Wallpaper=' <<<"$out" || bad+="autorun still set: $out; "
act 'Show dialog' dword:1 dialog-click 1009
act '"Mute"' dword:1 dialog-click 1016
act '"Icon smoothing"' dword:0 dialog-click 1018
[ -z "$bad" ]
verdict $? "clearing autorun deletes the Run value; the toggles store their opposite again" "$bad"
player_down

# --- choosing a language re-labels the dialog at once and keeps the tab
probe reg-delete-key "$settings_key"
probe reg-set-dword "$settings_key" '"Language"' 0
player_up shown
probe dialog-tab 1
bad=""
for pair in 2:1036 1:1031 3:1034 0:1033; do
  index=${pair%%:*}
  lang=${pair##*:}
  probe dialog-select 1024 "$index"
  probe dialog-texts
  texts=$out
  bad+=$(check_texts "$lang")
  [ "$(word 1025 selection)" = 1 ] || bad+="tab $(word 1025 selection) after $lang; "
  probe reg-list "$settings_key"
  grep -qxF "\"Language\"=dword:$index" <<<"$out" || bad+="stored: $(tr '\n' ' ' <<<"$out"); "
done
[ -z "$bad" ]
verdict $? "choosing each language re-labels every control at once, keeps the tab, stores it" "$bad"

# --- the hide button and the close box hide the dialog; the player goes on
probe dialog-click 2
probe find "#32770" --visible 1
hidden_by_button=$rc
probe dialog-texts
texts=$out
exists=$(head -n1 <<<"$texts")
player_down
probe reg-set-dword "$settings_key" 'Show dialog' 1
player_up shown
probe dialog-close
probe find "#32770" --visible 1
hidden_by_box=$rc
probe find VrelManager --visible 1
alive=$rc
[ "$hidden_by_button" -ne 0 ] && [[ $exists == "dialog visible=0 "* ]] && [ "$hidden_by_box" -ne 0 ] &&
  [ "$alive" -eq 0 ]
verdict $? "\"Hide this window\" and the close box hide the dialog without destroying it" \
  "button $hidden_by_button ($exists), close box $hidden_by_box, host window $alive"
player_down

# --- a picture-position change redraws the running scene at once. The
# capture aid saves the frame two seconds after the first one; the change
# must come before it, so a run where it did not is tried again.
scene_doc=$(sed -n 's/^PELLUCIDE_SCENE:[A-Z]*=//p' "$build/CMakeCache.txt")
[ "${scene_doc##*.}" = json ] && scene_doc=$build/player/scene.pscn
for position in 1 2; do
  run "$build/pellucide-render.exe" "$scene_doc" --size 1280x1024 --position "$position" --time 2 \
    -o "$(winpath "$shots/render-$position")"
done
live=""
for attempt in 1 2 3; do
  probe reg-delete-key "$settings_key"
  probe reg-set-dword "$settings_key" '"Language"' 0
  probe reg-set-dword "$settings_key" '"PicPos"' 2
  prefix=$shots/live-$attempt
  player_up shown "$(winpath "$prefix")" || true
  probe dialog-select 1032 1
  if [ -e "$prefix.png" ]; then
    live="the frame was saved before the change"
    player_down
    continue
  fi
  for ((i = 0; i < 150; i++)); do
    [ -s "$prefix.png" ] && break
    sleep 0.1
  done
  probe reg-list "$settings_key"
  stored=$out
  player_down
  fit=$("$imgdiff" "$shots/render-1-0.png" "$prefix.png" --channel 48 --share 0.2 2>&1)
  fit_rc=$?
  fill=$("$imgdiff" "$shots/render-2-0.png" "$prefix.png" --channel 48 --share 0.2 2>&1)
  fill_rc=$?
  live=""
  [ "$fit_rc" -eq 0 ] || live+="not the Fit frame: $fit; "
  [ "$fill_rc" -ne 0 ] || live+="still the Fill frame: $fill; "
  grep -qxF '"PicPos"=dword:1' <<<"$stored" || live+="stored: $(tr '\n' ' ' <<<"$stored"); "
  break
done
[ -z "$live" ]
verdict $? "choosing \"Fit\" while the scene plays redraws it fitted at once and stores it" "$live"

probe post Progman 16
finish "$shell_pid" 10 >/dev/null
probe reg-delete-key "$settings_key"
printf '%d check(s) failed, %ds\n' "$failures" $((SECONDS - started_at))
[ "$failures" -eq 0 ]
