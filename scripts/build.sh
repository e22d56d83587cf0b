#!/usr/bin/env bash
# Configures (once) and builds into build/ with Ninja and ccache; arguments name targets
# (default: everything).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${LUMORA_BUILD_DIR:-$ROOT/build}"
EXTRA=()
[ "${CI:-}" = "true" ] && EXTRA+=(-DLUMORA_WERROR=ON)
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${EXTRA[@]}"
fi
TARGETS=()
for t in "$@"; do TARGETS+=(--target "$t"); done
cmake --build "$BUILD" -j "$(nproc)" "${TARGETS[@]}"
