#!/usr/bin/env bash
# Checks the database scripts: splits and runs them as the program does (check_db_scripts.py),
# then builds a fresh encrypted database from schema.sql and every seed file with the
# sqlcipher shell, runs them a second time on it, runs the saved queries, and makes sure the
# file cannot be read without its key. Exits non-zero on the first error.
#   tools/check_db_scripts.sh [db script folder]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
DB_DIR="$(cd "${1:-$ROOT/resources/db}" && pwd)"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
KEY="check-$$-key"
DB="$WORK/check.db"

command -v sqlcipher >/dev/null || { echo "FAIL: the sqlcipher shell is not installed" >&2; exit 1; }

python3 "$ROOT/tools/check_db_scripts.py" "$DB_DIR" "$WORK"

mapfile -t SEEDS < <(find "$DB_DIR/seed" -maxdepth 1 -type f -iname '*.sql' -printf '%f\n' | LC_ALL=C sort -f)

# One transaction per file, as the program runs them; .bail stops at the first failing statement.
build() {
  {
    printf "PRAGMA key='%s';\n.bail on\n" "$KEY"
    printf "BEGIN;\n.read '%s'\nCOMMIT;\n" "$DB_DIR/schema.sql"
    for f in "${SEEDS[@]}"; do printf "BEGIN;\n.read '%s'\nCOMMIT;\n" "$DB_DIR/seed/$f"; done
  } | sqlcipher "$DB" >/dev/null
}

counts() {
  {
    printf "PRAGMA key='%s';\n.bail on\n" "$KEY"
    printf "select name from sqlite_master where type='table' order by name;\n"
  } | sqlcipher "$DB" | grep -v '^ok$' | while read -r t; do
    printf "PRAGMA key='%s';\nselect '%s|' || count(*) from [%s];\n" "$KEY" "$t" "$t" | sqlcipher "$DB" | grep '|'
  done
}

build || { echo "FAIL: the scripts do not run on SQLCipher $(sqlcipher -version | cut -d' ' -f1)" >&2; exit 1; }
counts > "$WORK/enc_counts.txt"
if ! diff -u "$WORK/counts.txt" "$WORK/enc_counts.txt"; then
  echo "FAIL: the encrypted build holds other row counts than the split run" >&2; exit 1
fi
build || { echo "FAIL: running the scripts a second time fails" >&2; exit 1; }
counts > "$WORK/enc_counts2.txt"
if ! diff -u "$WORK/enc_counts.txt" "$WORK/enc_counts2.txt"; then
  echo "FAIL: running the scripts a second time changes the row counts" >&2; exit 1
fi

{ printf "PRAGMA key='%s';\n.bail on\n" "$KEY"; cat "$WORK/saved_queries.sql"; } | sqlcipher "$DB" >/dev/null \
  || { echo "FAIL: a saved query does not run on SQLCipher" >&2; exit 1; }

if printf "PRAGMA key='wrong';\nselect count(*) from sqlite_master;\n" | sqlcipher "$DB" >/dev/null 2>&1; then
  echo "FAIL: the database opens with a wrong key" >&2; exit 1
fi
if head -c 16 "$DB" | grep -q 'SQLite format 3'; then
  echo "FAIL: the database file is not encrypted" >&2; exit 1
fi

echo "ok  encrypted build on SQLCipher $(sqlcipher -version | cut -d' ' -f1): $(wc -l < "$WORK/enc_counts.txt") tables, second run adds nothing, saved queries run"
