#!/usr/bin/env bash
# Sets up the machine, builds every configuration and runs every test: the
# include-layer and format checks, unit tests natively and under
# AddressSanitizer/UndefinedBehaviorSanitizer, bounded fuzz runs over the
# document readers and the scene runtime, the Windows checks under Wine, and
# the benchmarks (which print their figures; they do not fail the run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

fuzz_seconds=${PELLUCIDE_FUZZ_SECONDS:-60}

step() { printf '\n== %s\n' "$*"; }

step "setup"
scripts/setup.sh

step "include layers and formatting"
python3 scripts/check-layers.py
scripts/check-format.sh

step "native build and unit tests"
scripts/build.sh native
build/native/pellucide_tests --gtest_brief=1

step "example scene: dump and build again give the same bytes"
roundtrip="$root/build/native/examples/roundtrip"
rm -rf "$roundtrip"
mkdir -p "$roundtrip"
build/native/pellucide-scene dump build/native/examples/scene.pscn -o "$roundtrip/scene.json"
build/native/pellucide-scene build "$roundtrip/scene.json" -o "$roundtrip/scene.pscn"
cmp build/native/examples/scene.pscn "$roundtrip/scene.pscn"
build/native/pellucide-scene info build/native/examples/scene.pscn | head -n 5

step "unit tests under sanitizers"
scripts/build.sh sanitize
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  build/sanitize/pellucide_tests --gtest_brief=1

step "fuzzing the document readers and the scene runtime for ${fuzz_seconds}s"
scripts/fuzz.sh "$fuzz_seconds"

step "Windows build and checks under Wine"
scripts/build.sh windows pellucide-wincheck pellucide-fxcheck pellucide-scene pellucide-gfxcheck \
  pellucide-render cover_window pellucide-soundcheck
scripts/wine-run.sh build/windows/pellucide-wincheck.exe
scripts/wine-run.sh build/windows/pellucide-gfxcheck.exe
scripts/wine-player-tests.sh
scripts/wine-tray-tests.sh
scripts/wine-dialog-tests.sh
scripts/wine-icon-tests.sh
scripts/wine-idle-tests.sh
scripts/wine-sound-tests.sh
scripts/wine-soak.sh
scripts/golden-frames.sh
scripts/wine-water-checks.sh
scripts/wine-effect-checks.sh
# Effects compiled on Windows with D3DX's assembler, then the natively compiled
# library: both must load and draw in D3DX.
scripts/wine-run.sh build/windows/pellucide-fxcheck.exe
scripts/wine-run.sh build/windows/pellucide-fxcheck.exe build/native/effects/*.fxo
# The authoring tool built for Windows dumps what the native one builds back to the same bytes.
crosstool="$root/build/windows/tool-roundtrip"
rm -rf "$crosstool"
mkdir -p "$crosstool"
scripts/wine-run.sh build/windows/pellucide-scene.exe dump build/native/examples/scene.pscn -o "$crosstool/scene.json"
build/native/pellucide-scene build "$crosstool/scene.json" -o "$crosstool/scene.pscn"
cmp build/native/examples/scene.pscn "$crosstool/scene.pscn"
echo "the Windows authoring tool round-trips the example scene"
scripts/wine-tool-tests.sh

step "benchmarks"
build/native/pellucide_bench --benchmark_min_time=0.2 --benchmark_color=false 2>&1 |
  grep -E '^(blob|mixed|short|engine|example|16384|  )' || true
scripts/wine-player-bench.sh 2>&1 | grep -v '^ready$' || true
scripts/wine-effect-bench.sh || true

printf '\nall tests passed\n'
