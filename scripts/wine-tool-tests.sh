#!/usr/bin/env bash
# The authoring tool built for Windows, under Wine: it dumps stored names that
# Windows refuses as file names, replaces only its own unchanged output, keeps
# a scene's files inside the scene's folder, refuses outputs that are not
# regular files and reports deep nesting as an error; both tools build its
# dumps back to the same bytes.
#
#   scripts/wine-tool-tests.sh [WINDOWS_TOOL.exe [NATIVE_TOOL]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
wintool=${1:-$root/build/windows/pellucide-scene.exe}
native=${2:-$root/build/native/pellucide-scene}
work="$root/build/wine-tool-tests"

fail() {
  echo "wine-tool-tests: $*" >&2
  exit 1
}
# Runs the Windows tool; its exit code goes to $rc and its errors to $work/err.txt.
wintool() {
  set +e
  "$root/scripts/wine-run.sh" "$wintool" "$@" 2>"$work/err.txt"
  rc=$?
  set -e
}
expect() {
  local want=$1 what=$2 text=${3:-}
  [ "$rc" = "$want" ] || fail "$what: exit code $rc, wanted $want: $(cat "$work/err.txt")"
  if [ -n "$text" ] && ! grep -qF -- "$text" "$work/err.txt"; then
    fail "$what: the error does not say '$text': $(cat "$work/err.txt")"
  fi
  echo "ok: $what"
}

rm -rf "$work"
mkdir -p "$work/scene/pictures" "$work/out" "$work/outside"
printf 'picture bytes' >"$work/scene/pictures/a.png"
printf 'not for the scene' >"$work/outside/secret.txt"
long=$(printf 'x%.0s' $(seq 300))
cat >"$work/scene/names.json" <<EOF
{"root": {
  "slides": [{"class": "DS_SlideContainer", "light": {"class": "DS_2D_Light",
    "Image": {"file": "pictures/a.png", "name": "a*b?c<d>e|f\"g.png"}}}],
  "music": [
    {"name": "1", "file": {"file": "pictures/a.png", "name": "CON"}},
    {"name": "2", "file": {"file": "pictures/a.png", "name": "aux.txt"}},
    {"name": "3", "file": {"file": "pictures/a.png", "name": "x:y|z"}},
    {"name": "4", "file": {"file": "pictures/a.png", "name": "trailing. . "}},
    {"name": "5", "file": {"file": "pictures/a.png", "name": "C:\\\\dir\\\\w?.png"}},
    {"name": "6", "file": {"file": "pictures/a.png", "name": "../../up.png"}},
    {"name": "7", "file": {"file": "pictures/a.png", "name": "$long.png"}}]}}
EOF
"$native" build "$work/scene/names.json" -o "$work/names.pscn"

wintool dump "$work/names.pscn" -o "$work/out/names.json"
expect 0 "dump of names Windows refuses"
count=$(find "$work/out/names.files" -type f ! -name .pellucide-dump | wc -l)
[ "$count" = 8 ] || fail "the dump holds $count files, wanted 8"
"$native" build "$work/out/names.json" -o "$work/again.pscn"
cmp "$work/names.pscn" "$work/again.pscn" || fail "the native build of the dump differs"
wintool build "$work/out/names.json" -o "$work/again-win.pscn"
expect 0 "build of the dump"
cmp "$work/names.pscn" "$work/again-win.pscn" || fail "the Windows build of the dump differs"

wintool dump "$work/names.pscn" -o "$work/out/names.json"
expect 0 "dump over its own unchanged output"
printf 'mine' >"$work/out/names.files/notes.txt"
wintool dump "$work/names.pscn" -o "$work/out/names.json"
expect 1 "dump over a folder with the user's file" "not replaced"
[ "$(cat "$work/out/names.files/notes.txt")" = mine ] || fail "the user's file changed"
[ -z "$(find "$work/out" -maxdepth 1 -name '*.partial*')" ] || fail "a refused dump left files"
wintool dump "$work/names.pscn" -o "$work/out/names.json" --force
expect 0 "dump --force over the user's folder"
[ ! -e "$work/out/names.files/notes.txt" ] || fail "--force kept the old folder"
"$native" build "$work/out/names.json" -o "$work/again.pscn"
cmp "$work/names.pscn" "$work/again.pscn" || fail "the forced dump differs"

mkdir -p "$work/taken"
wintool build "$work/scene/names.json" -o "$work/taken"
expect 1 "build onto a folder" "exists and is a folder"

cat >"$work/scene/outside.json" <<'EOF'
{"root": {"slides": [{"class": "DS_SlideContainer", "light": {"class": "DS_2D_Light",
  "Image": {"file": "../outside/secret.txt"}}}]}}
EOF
wintool build "$work/scene/outside.json" -o "$work/outside.pscn"
expect 1 "a file outside the scene's folder" "lies outside the scene's folder"
[ ! -e "$work/outside.pscn" ] || fail "a refused build wrote its output"
wintool build "$work/scene/outside.json" -o "$work/outside.pscn" --allow-outside "$work/outside"
expect 0 "the same with --allow-outside"

# A thread's stack on Windows is 1 MB: deep nesting must stop at the limit.
python3 -c "print('{\"root\": ' + '{\"a\": ' * 50000 + '1' + '}' * 50001)" >"$work/scene/deep.json"
wintool build "$work/scene/deep.json" -o "$work/deep.pscn"
expect 1 "50,000 levels of nesting" "deep.json:1:1540: nested more than 256 levels deep"

rm -rf "$work"
echo "the Windows authoring tool passes its checks"
