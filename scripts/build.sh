#!/usr/bin/env bash
# Configures and builds one configuration: native | sanitize | windows.
# Reuses the build folder, so a second run only rebuilds what changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
config=${1:?usage: build.sh native|sanitize|windows [targets...]}
shift
dir="$root/build/$config"

case "$config" in
  native)
    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
    ;;
  sanitize)
    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
          -DPELLUCIDE_SANITIZE=ON -DPELLUCIDE_FUZZ=ON -DPELLUCIDE_BENCH=OFF)
    ;;
  windows)
    # The player embeds the example scene, which the native tools build.
    "$0" native example_scene pellucide-scene
    args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
          -DPELLUCIDE_SCENE="$root/build/native/examples/scene.pscn"
          -DPELLUCIDE_SCENE_TOOL="$root/build/native/pellucide-scene"
          -DPELLUCIDE_BUILTIN_PICTURES="$root/build/native/examples/pictures")
    ;;
  *)
    echo "build.sh: unknown configuration '$config'" >&2
    exit 2
    ;;
esac

# Configuring again is quick and keeps the options above in force.
cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" >/dev/null
ninja -C "$dir" --quiet "$@"
