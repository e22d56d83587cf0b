#!/usr/bin/env bash
# Configures (once) and builds into build/ with Ninja and ccache; arguments name targets
# (default: everything).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${LUMORA_BUILD_DIR:-$ROOT/build}"
# The compiler cache: precompiled headers are cached too, and a clone in another folder (CI)
# hits the same entries.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
EXTRA=()
[ "${CI:-}" = "true" ] && EXTRA+=(-DLUMORA_WERROR=ON)
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${EXTRA[@]}"
fi
TARGETS=()
for t in "$@"; do TARGETS+=(--target "$t"); done
cmake --build "$BUILD" -j "$(nproc)" "${TARGETS[@]}"
