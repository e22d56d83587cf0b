#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its figures beside their targets with a verdict,
# ok or MISS. Exits non-zero when a figure misses its target or a benchmark fails.
#   scripts/bench.sh            quick sizes (a few minutes on two cores)
#   scripts/bench.sh --full     the sizes the targets are stated for
#   scripts/bench.sh NAME...    only these benchmarks (e.g. bench_grid)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${LUMORA_BUILD_DIR:-$ROOT/build}"
NAMES=()
for a in "$@"; do
  case "$a" in
    --full) export LUMORA_BENCH_FULL=1 ;;
    -h|--help) sed -n '2,7p' "$0"; exit 0 ;;
    *) NAMES+=("$a") ;;
  esac
done
"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh" lumora_bench
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
if ((${#NAMES[@]} == 0)); then
  for b in "$BUILD"/bench/bench_*; do [ -f "$b" ] && [ -x "$b" ] && NAMES+=("$(basename "$b")"); done
fi
# The machine's load before and after, so that a reader can tell a quiet run from a loaded one.
LOAD_BEFORE="$(cut -d' ' -f1-3 /proc/loadavg)"
OUT="$(mktemp)"
trap 'rm -f "$OUT"' EXIT
failed=()
for name in "${NAMES[@]}"; do
  echo "== $name"
  if ! "$BUILD/bench/$name" 2>&1 | tee -a "$OUT"; then failed+=("$name"); fi
done
ok=$(grep -c ' ok$' "$OUT" || true)
miss=$(grep -c ' MISS$' "$OUT" || true)
echo "== figures: $ok ok, $miss MISS${failed:+, failed: ${failed[*]}}"
echo "== load average (1, 5, 15 min): before $LOAD_BEFORE, after $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores"
if ((miss > 0)); then grep ' MISS$' "$OUT"; fi
((miss == 0 && ${#failed[@]} == 0))
