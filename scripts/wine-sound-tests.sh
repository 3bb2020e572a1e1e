#!/usr/bin/env bash
# Sound checks under Wine, heard through a private PulseAudio server whose
# null sink is recorded with parec and measured with sox: the sound backends
# on their own (pellucide-soundcheck.exe: DirectSound buffers at two volumes,
# panned, looping and under the master volume; two music tracks of
# different pitch through the DirectShow graph; the track store's folder),
# then copies of the player that carry test scenes of their own, against the
# stand-in shell: the music after start, its two tracks in order and
# repeating, its level at the stored volumes 100 and 50, silence when muted,
# the track files' private folder gone after exit, and a slide's WAV effect
# heard only while that slide shows. Levels, pitches and lengths are
# measured, never the time between sounds.
#
#   scripts/wine-sound-tests.sh
#
# It builds the programs it runs first (quick when they are up to date);
# PELLUCIDE_WINDOWS_BUILD=DIR runs ready-built ones from DIR instead.
#
# The Wine prefix and HOME are this suite's own (build/wine-sound, or
# PELLUCIDE_WINE_DIR), and so is the sound server: it is started here with
# its runtime folder under that folder and ended here, by its process id.
# Nothing uses a system-wide sound server. One line per check; the exit code
# is 1 when any check failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELLUCIDE_WINDOWS_BUILD:-$root/build/windows}
: "${PELLUCIDE_WINE_DIR:=$root/build/wine-sound}"
export PELLUCIDE_WINE_DIR

if [ -z "${PELLUCIDE_WINDOWS_BUILD:-}" ]; then
  "$root/scripts/build.sh" windows pellucide-soundcheck pellucide shell_fixture probe || exit 1
fi
scene_tool=${PELLUCIDE_SCENE_TOOL:-$root/build/native/pellucide-scene}

soundcheck=$build/pellucide-soundcheck.exe
player=$build/pellucide.exe
shell=$build/shell_fixture.exe
probe_exe=$build/probe.exe
for tool in pulseaudio pactl parec sox lame; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "wine-sound-tests: $tool is not installed (scripts/setup.sh)" >&2
    exit 2
  fi
done

# shellcheck disable=SC2034  # read by wine-env.sh
wine_log_name=wine-sound-tests
# shellcheck source=scripts/wine-env.sh
source "$root/scripts/wine-env.sh"
# shellcheck source=scripts/wine-checks.sh
source "$root/scripts/wine-checks.sh"
checks_require wine-sound-tests "$soundcheck" "$player" "$shell" "$probe_exe" "$scene_tool"

checks_lock

work=$(mktemp -d)
pulse_pid=""
recorder_pid=""

cleanup() {
  wine_stop_child
  if [ -n "${player_pid:-}" ]; then
    kill -TERM "$player_pid" 2>/dev/null || true
    wait "$player_pid" 2>/dev/null || true
  fi
  if [ -n "${shell_pid:-}" ]; then
    kill -TERM "$shell_pid" 2>/dev/null || true
    wait "$shell_pid" 2>/dev/null || true
  fi
  if [ -n "$recorder_pid" ]; then
    kill -TERM "$recorder_pid" 2>/dev/null || true
    wait "$recorder_pid" 2>/dev/null || true
  fi
  wine_prefix_release
  if [ -n "$pulse_pid" ]; then
    kill -TERM "$pulse_pid" 2>/dev/null || true
    wait "$pulse_pid" 2>/dev/null || true
  fi
  wine_xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# This suite's "ok"/"FAIL" column is one narrower than the others'.
verdict_width=5

# --- the private sound server -------------------------------------------------
# Its socket and runtime files live under the suite's folder; the server
# reads no system configuration (-n) and plays into a null sink only.
pulse_dir=$PELLUCIDE_WINE_DIR/pulse
rm -rf "$pulse_dir"
mkdir -p "$pulse_dir" "$HOME"
socket=$pulse_dir/socket
sink=pellucide_capture
rate=48000
pulse_log=$work/pulseaudio.log
PULSE_RUNTIME_PATH=$pulse_dir XDG_RUNTIME_DIR=$pulse_dir \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
  -L "module-null-sink sink_name=$sink rate=$rate" \
  -L "module-native-protocol-unix socket=$socket auth-anonymous=1" >"$pulse_log" 2>&1 \
  {suite_lock}>&- &
pulse_pid=$!
export PULSE_SERVER=unix:$socket
export PULSE_RUNTIME_PATH=$pulse_dir
ready=1
for ((i = 0; i < 300; i++)); do
  if ! kill -0 "$pulse_pid" 2>/dev/null; then break; fi
  if pactl info >/dev/null 2>&1; then
    ready=0
    break
  fi
  sleep 0.1
done
verdict $ready "sound server starts" "$(tail -n 5 "$pulse_log" | tr '\n' ' ')"
[ $ready -eq 0 ] || exit 1

checks_display_up

# --- recording ----------------------------------------------------------------
# record NAME: records the sink into $work/NAME.raw (32-bit float stereo)
# until stop_recording; waits until data flows and a little more, as parec
# misses its first moments.
record() {
  raw=$work/$1.raw
  parec --raw --format=float32le --rate=$rate --channels=2 --latency-msec=20 \
    -d "$sink.monitor" >"$raw" 2>"$work/$1.parec.log" {wine_lock_fd}>&- {suite_lock}>&- &
  recorder_pid=$!
  local i
  for ((i = 0; i < 150; i++)); do
    [ -s "$raw" ] && break
    sleep 0.1
  done
  sleep 1
}

stop_recording() {
  sleep 1
  kill -TERM "$recorder_pid" 2>/dev/null || true
  wait "$recorder_pid" 2>/dev/null || true
  recorder_pid=""
}

# split_sounds NAME: cuts $work/NAME.raw at its silences into $work/NAME/p001.wav ...
# and prints one line per piece longer than 0.1 s: "LENGTH LEFT RIGHT PITCH",
# the length in seconds, each channel's RMS level in dBFS (-inf for
# silence) and the rough frequency of both channels in Hz.
split_sounds() {
  local dir=$work/$1 f length left right pitch
  mkdir -p "$dir"
  sox -t f32 -r $rate -c 2 "$work/$1.raw" "$dir/all.wav" || return 1
  sox "$dir/all.wav" "$dir/p.wav" silence 1 0.02 -70d 1 0.2 -70d : newfile : restart 2>/dev/null
  rm -f "$dir/all.wav"
  for f in "$dir"/p*.wav; do
    [ -e "$f" ] || continue
    length=$(soxi -D "$f" 2>/dev/null) || continue
    awk -v l="$length" 'BEGIN { exit !(l > 0.1) }' || continue
    left=$(sox "$f" -n remix 1 stats 2>&1 | awk '/RMS lev dB/ { print $4 }')
    right=$(sox "$f" -n remix 2 stats 2>&1 | awk '/RMS lev dB/ { print $4 }')
    pitch=$(sox "$f" -n remix 1,2 stat 2>&1 | awk '/Rough/ { print $3 }')
    echo "$length ${left:--inf} ${right:--inf} ${pitch:-0}"
  done
}

# within VALUE TARGET TOLERANCE: true when |VALUE - TARGET| <= TOLERANCE
# (-inf is far from any number).
within() {
  awk -v v="$1" -v t="$2" -v d="$3" 'BEGIN {
    if (v == "-inf") exit 1
    x = v - t; if (x < 0) x = -x; exit !(x <= d) }'
}
# below VALUE LIMIT: true when VALUE < LIMIT (-inf is below everything).
below() {
  awk -v v="$1" -v l="$2" 'BEGIN { if (v == "-inf") exit 0; exit !(v < l) }'
}
# pitch_is HZ EXPECTED: within 3 %.
pitch_is() {
  awk -v v="$1" -v e="$2" 'BEGIN { x = v - e; if (x < 0) x = -x; exit !(x <= 0.03 * e) }'
}

# --- the backends on their own ------------------------------------------------
sox -n -r 44100 -c 2 -b 16 "$work/track-a.wav" synth 1.0 sine 523.25 vol 0.5
lame --quiet -b 128 "$work/track-a.wav" "$work/track-a.mp3"

record backends
PELLUCIDE_WINE_TIMEOUT=150 wine_exec "$soundcheck" "$(winpath "$work/track-a.mp3")" \
  >"$work/soundcheck.out" 2>"$work/soundcheck.err" {suite_lock}>&-
status=$?
stop_recording
# Windows programs end their lines with CR LF.
tr -d '\r' <"$work/soundcheck.out" >"$work/soundcheck.txt"

while read -r word rest; do
  case $word in
    PASS) verdict 0 "soundcheck: $rest" ;;
    FAIL) verdict 1 "soundcheck: ${rest%%: *}" "${rest#*: }" ;;
  esac
done <"$work/soundcheck.txt"
verdict $((status != 0)) "soundcheck exits with 0" "exit status $status; stderr:
$(grep -v -i gstreamer "$work/soundcheck.err" | grep -v '^$' | tail -n 10)"

mapfile -t names < <(awk '$1 == "SOUND" { print $2 }' "$work/soundcheck.txt")
mapfile -t pieces < <(split_sounds backends)
verdict $((${#pieces[@]} != ${#names[@]})) "capture: as many sounds as were played" \
  "${#names[@]} played (${names[*]}), ${#pieces[@]} heard:
$(printf '  %s\n' "${pieces[@]}")"

# The measures of each announced sound, in order.
declare -A length left right pitch
for ((i = 0; i < ${#names[@]} && i < ${#pieces[@]}; i++)); do
  read -r "length[${names[i]}]" "left[${names[i]}]" "right[${names[i]}]" "pitch[${names[i]}]" \
    <<<"${pieces[i]}"
done
seen() { printf '%s s, left %s dB, right %s dB, %s Hz' "${length[$1]:-?}" "${left[$1]:-?}" \
  "${right[$1]:-?}" "${pitch[$1]:-?}"; }
echo "measured (length, RMS level of each channel, pitch):"
for name in "${names[@]}"; do
  printf '  %-12s %s\n' "$name" "$(seen "$name")"
done
# A half-scale sine is -9.03 dBFS.
full=${left[ds-full]:--inf}

ok=1
pitch_is "${pitch[ds-full]:-0}" 440 && within "$full" -9.03 1 && within "${length[ds-full]:-0}" 0.8 0.1 &&
  ok=0
verdict $ok "DirectSound plays the 440 Hz buffer whole at full level" "$(seen ds-full)"

ok=1
pitch_is "${pitch[ds-quiet]:-0}" 440 && within "${left[ds-quiet]:--inf}" "$(awk -v f="$full" 'BEGIN{print f-20}')" 1 &&
  ok=0
verdict $ok "volume -2000 is 20 dB below volume 0 (within 1 dB)" "full $full dB; $(seen ds-quiet)"

ok=1
within "${left[ds-left]:--inf}" "$full" 1 && below "${right[ds-left]:-0}" "$(awk -v f="$full" 'BEGIN{print f-60}')" &&
  ok=0
verdict $ok "pan full left: the left channel only" "$(seen ds-left)"

ok=1
within "${right[ds-right]:--inf}" "$full" 1 && below "${left[ds-right]:-0}" "$(awk -v f="$full" 'BEGIN{print f-60}')" &&
  ok=0
verdict $ok "pan full right: the right channel only" "$(seen ds-right)"

ok=1
pitch_is "${pitch[ds-loop]:-0}" 660 && awk -v l="${length[ds-loop]:-0}" 'BEGIN { exit !(l >= 0.5 && l < 10) }' &&
  ok=0
verdict $ok "a looping 0.25 s buffer plays on past its end, until stopped" "$(seen ds-loop)"

ok=1
pitch_is "${pitch[ds-rewound]:-0}" 330 && within "${length[ds-rewound]:-0}" 2.0 0.1 &&
  pitch_is "${pitch[ds-cut]:-0}" 330 && awk -v l="${length[ds-cut]:-9}" 'BEGIN { exit !(l < 1.9) }' &&
  ok=0
verdict $ok "a buffer stopped part way and rewound plays whole again" \
  "stopped: $(seen ds-cut); rewound: $(seen ds-rewound)"

ok=1
pitch_is "${pitch[ds-master]:-0}" 440 && within "${left[ds-master]:--inf}" "$(awk -v f="$full" 'BEGIN{print f-20}')" 1 &&
  ok=0
verdict $ok "the master volume at -2000 takes 20 dB off every sound" "full $full dB; $(seen ds-master)"

ok=1
pitch_is "${pitch[music-a]:-0}" 523 && within "${length[music-a]:-0}" 1.0 0.1 && within "${left[music-a]:--inf}" -9.03 1.5 &&
  ok=0
verdict $ok "music: the MP3 track plays whole" "$(seen music-a)"

ok=1
pitch_is "${pitch[music-b]:-0}" 784 && within "${length[music-b]:-0}" 1.0 0.1 && within "${left[music-b]:--inf}" -9.03 1 &&
  ok=0
verdict $ok "music: the WAV track plays whole, after the first" "$(seen music-b)"

ok=1
pitch_is "${pitch[music-quiet]:-0}" 523 &&
  within "${left[music-quiet]:--inf}" "$(awk -v f="${left[music-a]:--inf}" 'BEGIN{print f-20}')" 1 &&
  ok=0
verdict $ok "music: graph volume -2000 is 20 dB below 0 (within 1 dB)" \
  "at 0: ${left[music-a]:-?} dB; $(seen music-quiet)"

# --- the player ----------------------------------------------------------------
# A copy of the player that carries a scene of its own: one slide, and two
# tracks of different pitch (0.8 s of tone and 0.5 s of silence each, so
# that the recording falls apart into one piece per track played).
scene_dir=$work/scene
mkdir -p "$scene_dir/music"
sox -n -r 44100 -c 2 -b 16 "$scene_dir/music/a.wav" synth 0.8 sine 523.25 vol 0.5 pad 0 0.5
sox -n -r 44100 -c 2 -b 16 "$scene_dir/music/b.wav" synth 0.8 sine 784 vol 0.5 pad 0 0.5
lame --quiet -b 128 "$scene_dir/music/a.wav" "$scene_dir/music/a.mp3"
cat >"$scene_dir/scene.json" <<'JSON'
{
  "banner": "v 4.0.0",
  "root": {
    "slides": [
      {"class": "DS_SlideContainer", "name": "Only", "fadeIn": 0, "duration": 30, "fadeOut": 0,
       "light": {"class": "DS_2D_Light"}, "objects": []}
    ],
    "music": [{"name": "A", "file": {"file": "music/a.mp3"}},
              {"name": "B", "file": {"file": "music/b.wav"}}]
  },
  "resources": {"masks": []}
}
JSON
# carry_scene DIR PLAYER BUILT CARRIED: builds DIR/scene.json and makes PLAYER,
# a copy of the player that carries it; checks "BUILT builds" and "a copy of
# the player carries CARRIED".
carry_scene() {
  local log
  log=$work/$(basename "$1").log
  "$scene_tool" build "$1/scene.json" -o "$1/scene.pscn" >"$log" 2>&1
  verdict $? "$3 builds" "$(tail -n 3 "$log")"
  PELLUCIDE_WINE_TIMEOUT=60 wine_exec "$soundcheck" embed "$(winpath "$player")" \
    "$(winpath "$1/scene.pscn")" "$(winpath "$2")" >/dev/null 2>&1 {suite_lock}>&-
  verdict $? "a copy of the player carries $4"
}
sound_player=$work/pellucide-sound.exe
carry_scene "$scene_dir" "$sound_player" "the player's test scene" "the test scene"

# shellcheck disable=SC1003  # the trailing backslash belongs to the key name
settings_key='Software\Morvanta\Pellucide\'
# probe ARGS...: runs the probe; its exit status in probe_rc.
probe() {
  timeout 60 "$(wine_loader)" "$probe_exe" "$@" >/dev/null 2>&1 {wine_lock_fd}>&- {suite_lock}>&-
  probe_rc=$?
}
shell_pid=""
player_pid=""
# The user's temporary folder inside the prefix.
temp_dirs() { find "$WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 2 -iname temp -type d; }
store_dirs() {
  local t
  while read -r t; do
    find "$t" -mindepth 1 -maxdepth 1 -name 'pellucide-*' -type d
  done < <(temp_dirs)
}

# play_player NAME VOLUME MUTE [PROGRAM]: records the player (by default the
# one with the two tracks) with the stored volume and mute for a few
# seconds, then closes it; sets player_exit, store_seen (the
# track store's folder while it ran, with its files) and store_left (such
# folders left after the exit).
play_player() {
  probe reg-set-dword "$settings_key" '"Sound Volume"' "$2"
  probe reg-set-dword "$settings_key" '"Mute"' "$3"
  probe reg-set-dword "$settings_key" 'Show dialog' 0
  # Folders an earlier, interrupted run may have left are not this run's.
  local before
  before=$(store_dirs)
  record "$1"
  "$(wine_loader)" "${4:-$sound_player}" </dev/null >/dev/null 2>"$work/$1.err" \
    {wine_lock_fd}>&- {suite_lock}>&- &
  player_pid=$!
  probe find VrelManager --visible 1 --timeout 60000
  local up=$probe_rc
  # Six tracks' worth (A B A B A B), two rounds of a slide show of two
  # 3 s slides.
  sleep "${play_seconds:-8}"
  store_seen=$(store_dirs | grep -vxF -- "$before" | while read -r d; do
    printf '%s:' "${d##*/}"
    find "$d" -mindepth 1 -printf '%f\n' | sort | tr '\n' ' '
  done)
  probe post VrelManager 16
  finish "$player_pid" 30
  player_pid=""
  player_exit=$([ "$up" -eq 0 ] && echo ok || echo "no host window")
  stop_recording
  store_left=$(store_dirs | grep -vxF -- "$before" | tr '\n' ' ')
}

start_shell() {
  "$(wine_loader)" "$shell" --view progman </dev/null >/dev/null 2>&1 \
    {wine_lock_fd}>&- {suite_lock}>&- &
  shell_pid=$!
  probe find Progman --timeout 60000
  [ "$probe_rc" -eq 0 ]
}
start_shell
verdict $? "the stand-in shell starts"

play_player full 100 0
[ "$player_exit" = ok ]
verdict $? "player: starts with the test scene" \
  "$player_exit; $(tail -n 5 "$work/full.err")"
mapfile -t full < <(split_sounds full)
order=""
for p in "${full[@]}"; do
  read -r _ l _ f <<<"$p"
  if pitch_is "$f" 523; then order+=A; elif pitch_is "$f" 784; then order+=B; else order+="?"; fi
done
[[ $order == ABAB* ]]
verdict $? "player: music is heard after start, the two tracks in order, repeating" \
  "order $order; pieces:
$(printf '  %s\n' "${full[@]}")"
level100=$(awk '{ print $2; exit }' <<<"${full[0]:-}")
ok=1
within "${level100:--inf}" -9.03 1.5 && ok=0
verdict $ok "player: the music at volume 100 is at the track's level" "${level100:-nothing} dBFS"
[ -n "$store_seen" ] && [ -z "$store_left" ] && grep -q 'track1.mp3 track2.wav' <<<"$store_seen"
verdict $? "player: the tracks' files are in a private folder while it plays, gone after exit" \
  "while playing: ${store_seen:-none}; after: ${store_left:-none}"

play_player half 50 0
mapfile -t half < <(split_sounds half)
level50=$(awk '{ print $2; exit }' <<<"${half[0]:-}")
# At 50 the graph's volume is -2000; the sounds' master volume (-2500) sits
# on their own buffers, so it does not reach the music's renderer.
ok=1
[ "$player_exit" = ok ] &&
  within "${level50:--inf}" "$(awk -v f="${level100:--inf}" 'BEGIN { print f - 20 }')" 1 && ok=0
verdict $ok "player: the music at volume 50 is 20 dB below volume 100 (within 1 dB)" \
  "100: ${level100:-nothing} dBFS, 50: ${level50:-nothing} dBFS"

play_player muted 100 1
mapfile -t muted < <(split_sounds muted)
peak=$(sox -t f32 -r $rate -c 2 "$work/muted.raw" -n stats 2>&1 | awk '/Pk lev dB/ { print $4 }')
[ "$player_exit" = ok ] && [ ${#muted[@]} -eq 0 ] && below "${peak:-0}" -80
verdict $? "player: nothing is heard when muted" \
  "$player_exit; peak ${peak:-?} dBFS, ${#muted[@]} pieces"
echo "measured: the player's tracks in the order $order; music at volume 100 ${level100:-?} dBFS," \
  "at 50 ${level50:-?} dBFS, muted peak ${peak:-?} dBFS"

# A second copy of the player, with two slides of 3 s each and no music; the
# second slide carries a WAV effect that loops (1500 Hz).
slides_dir=$work/slides
mkdir -p "$slides_dir/sounds"
sox -n -r 44100 -c 2 -b 16 "$slides_dir/sounds/effect.wav" synth 0.5 sine 1500 vol 0.5
cat >"$slides_dir/scene.json" <<'JSON'
{
  "banner": "v 4.0.0",
  "root": {
    "slides": [
      {"class": "DS_SlideContainer", "name": "Quiet", "fadeIn": 0, "duration": 3, "fadeOut": 0,
       "light": {"class": "DS_2D_Light"}, "objects": []},
      {"class": "DS_SlideContainer", "name": "Sounding", "fadeIn": 0, "duration": 3, "fadeOut": 0,
       "light": {"class": "DS_2D_Light"}, "objects": [],
       "extraObjects": [
         {"class": "DS_WAV_Constructor", "soundLink": {"file": "sounds/effect.wav"},
          "DS_Sound_Ctrl": {"volume": 100, "pan": 50, "repeatMode": 0}}]}
    ],
    "music": []
  },
  "resources": {"masks": []}
}
JSON
slides_player=$work/pellucide-slides.exe
carry_scene "$slides_dir" "$slides_player" "the slide show test scene" "the slide show scene"
play_seconds=14 play_player slides 100 0 "$slides_player"
mapfile -t effect < <(split_sounds slides)
# Each time the second slide shows, the effect sounds for its 3 s, and it
# is silent while the first shows: pieces of about 3 s, more than one.
ok=0
for p in "${effect[@]}"; do
  read -r l _ _ f <<<"$p"
  pitch_is "$f" 1500 && within "$l" 3 0.75 || ok=1
done
[ ${#effect[@]} -ge 2 ] || ok=1
[ "$player_exit" = ok ] || ok=1
verdict $ok "player: the second slide's WAV effect is heard only while that slide shows" \
  "$player_exit; pieces:
$(printf '  %s\n' "${effect[@]}")"
echo "measured: the second slide's effect in ${#effect[@]} piece(s) of $(awk '{ printf "%s%.2f s at %s dBFS", s, $1, $2; s = ", " }' < <(printf '%s\n' "${effect[@]}"))"

if [ -n "$shell_pid" ]; then
  probe post Progman 16
  finish "$shell_pid" 10
  shell_pid=""
fi

if [ "$failures" -ne 0 ]; then
  echo "wine-sound-tests: $failures check(s) failed" >&2
  exit 1
fi
echo "wine-sound-tests: all checks passed"
