#!/usr/bin/env bash
# Runs the libFuzzer targets, each with its seed corpus and dictionary, for a
# total time shared among them, and reports per target the executions,
# coverage (libFuzzer's cov and ft), peak RSS and findings. Exits non-zero
# when a target finds something (a crash, leak, timeout or out-of-memory
# input, saved under BUILD/fuzz-findings).
#
#   scripts/fuzz.sh [SECONDS] [--build DIR] [--only TARGET]...
#
# SECONDS: the total time, default 60 (PELLUCIDE_FUZZ_SECONDS). DIR: the build
# folder of the targets, default build/sanitize (PELLUCIDE_FUZZ_BUILD), made
# by `scripts/build.sh sanitize` when its targets are missing. --only runs the
# named targets alone, with the whole time shared among them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

usage() {
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

seconds=${PELLUCIDE_FUZZ_SECONDS:-60}
build=${PELLUCIDE_FUZZ_BUILD:-$root/build/sanitize}
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) [ $# -ge 2 ] || usage; build=$2; shift 2 ;;
    --only) [ $# -ge 2 ] || usage; only+=("$2"); shift 2 ;;
    -h|--help) usage ;;
    -*) echo "fuzz.sh: unknown option '$1'" >&2; usage ;;
    *) [[ "$1" =~ ^[0-9]+$ ]] || usage; seconds=$1; shift ;;
  esac
done
build=$(cd "$build" 2>/dev/null && pwd || echo "$build")

# target | weight (its share of the time) | seed folders | dictionary | max input length
targets=(
  "doc_reader_fuzz|1|fuzz/corpus|fuzz/doc_reader.dict|16384"
  "scene_document_fuzz|1|fuzz/scene_corpus fuzz/runtime_corpus|fuzz/scene.dict|16384"
  "scene_runtime_fuzz|2|fuzz/runtime_corpus|fuzz/scene.dict|16384"
)
if [ ${#only[@]} -gt 0 ]; then
  chosen=()
  for name in "${only[@]}"; do
    found=
    for t in "${targets[@]}"; do
      if [ "${t%%|*}" = "$name" ]; then chosen+=("$t"); found=1; fi
    done
    [ -n "$found" ] || { echo "fuzz.sh: no target '$name'" >&2; exit 2; }
  done
  targets=("${chosen[@]}")
fi

names=()
for t in "${targets[@]}"; do names+=("${t%%|*}"); done
missing=()
for name in "${names[@]}"; do [ -x "$build/$name" ] || missing+=("$name"); done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$build" = "$root/build/sanitize" ]; then
    scripts/build.sh sanitize "${missing[@]}"
  else
    echo "fuzz.sh: $build lacks ${missing[*]} (configure it with -DPELLUCIDE_FUZZ=ON)" >&2
    exit 2
  fi
fi

# A stored class that the dictionary does not name: it was written before the class existed.
engine_dirs=()
for d in doc params objects objects3d lights effects generators sound scene; do
  [ -d "$d" ] && engine_dirs+=("$d")
done
{ grep -rhoE 'DS_STORED_(CLASS|BASE)\("[A-Za-z0-9_]+"' "${engine_dirs[@]}" || true; } |
  sed -E 's/.*\("//; s/"$//' | sort -u |
  while read -r name; do
    grep -q "^class_${name}=" fuzz/scene.dict ||
      echo "fuzz.sh: warning: fuzz/scene.dict lacks ${name}; write it again with" \
           "write_runtime_seeds fuzz/runtime_corpus fuzz/scene.dict build/native/examples/scene.pscn" >&2
  done

# The time, shared by weight; every target gets at least a second (0 would be unlimited).
total_weight=0
for t in "${targets[@]}"; do IFS='|' read -r _ w _ _ _ <<<"$t"; total_weight=$((total_weight + w)); done
findings="$build/fuzz-findings"
mkdir -p "$findings"
stamp=$(mktemp)
trap 'rm -f "$stamp"' EXIT

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

rows=()
failed=0
left=$seconds
left_weight=$total_weight
for t in "${targets[@]}"; do
  IFS='|' read -r name weight seeds dict max_len <<<"$t"
  share=$((left * weight / left_weight))
  [ "$share" -ge 1 ] || share=1
  left=$((left - share > 0 ? left - share : 0))
  left_weight=$((left_weight - weight))
  corpus="$build/corpus-$name"
  log="$corpus.log"
  mkdir -p "$corpus"
  echo "$name: ${share}s, seeds $seeds, dictionary $dict"
  set +e
  # shellcheck disable=SC2086  # the seed folders are words
  "$build/$name" -max_total_time="$share" -max_len="$max_len" -rss_limit_mb=2048 -timeout=25 \
    -print_final_stats=1 -dict="$dict" -artifact_prefix="$findings/$name-" \
    "$corpus" $seeds >"$log" 2>&1
  status=$?
  set -e
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -n 1)
  last=$(grep -E '^#[0-9]+.* cov: ' "$log" | tail -n 1 || true)
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")
  corp=$(sed -nE 's/.* corp: ([0-9]+).*/\1/p' <<<"$last")
  found=$(find "$findings" -maxdepth 1 -type f -name "$name-*" ! -name "$name-slow-unit-*" \
    -newer "$stamp" | sort)
  # Inputs slower than libFuzzer's 10 s report are kept too, but are no failure.
  slow=$(find "$findings" -maxdepth 1 -type f -name "$name-slow-unit-*" -newer "$stamp" | sort)
  for f in $slow; do echo "  slow input: $f"; done
  verdict=none
  if [ "$status" -ne 0 ] || [ -n "$found" ]; then
    failed=1
    verdict="exit $status"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -n 20 || true
    for f in $found; do echo "  finding: $f"; done
    [ -z "$found" ] || verdict="$verdict, $(wc -w <<<"$found") file(s)"
    echo "  log: $log"
  fi
  rows+=("$(printf '%-20s %5ss %10s %8s %6s %7s %7s %8s  %s' "$name" "$share" "${execs:-?}" \
    "${rate:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "${rss:-?} MB" "$verdict")")
done

printf '\n%-20s %6s %10s %8s %6s %7s %7s %8s  %s\n' target time execs exec/s cov ft corpus \
  "peak RSS" findings
for r in "${rows[@]}"; do echo "$r"; done
if [ "$failed" -ne 0 ]; then
  echo "fuzz.sh: findings in $findings" >&2
  exit 1
fi
