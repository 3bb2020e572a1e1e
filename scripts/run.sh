#!/usr/bin/env bash
# Sets up the machine, builds the Windows program and runs it under Wine.
# Until the player itself lands, the Windows program is the engine check
# program: it proves the cross-built engine reads and writes documents and
# computes its transforms exactly as Direct3D does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
scripts/build.sh windows
exec scripts/wine-run.sh build/windows/pellucide-wincheck.exe "$@"
