#!/usr/bin/env bash
# Fails when a source file of the project differs from what clang-format
# makes of it with the root .clang-format. `--fix` formats them in place.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(--dry-run -Werror)
if [ "${1:-}" = "--fix" ]; then
  mode=(-i)
fi
# The project's own sources: everything tracked or new, nothing ignored.
git ls-files --cached --others --exclude-standard -z -- '*.h' '*.cpp' |
  xargs -0 -r -n 32 -P "$(nproc)" clang-format --style=file "${mode[@]}"
echo "format check: sources match .clang-format"
