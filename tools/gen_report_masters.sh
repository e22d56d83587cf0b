#!/usr/bin/env bash
# Writes the master report templates and their pictures, printed by the report engine itself
# (tools/gen_report_masters), as a version script for existing databases and a seed script for
# new ones.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
eng="$root/src/platform/report"
g++ -std=c++20 -O1 -fPIC -I"$root/src" -o "$work/gen" "$root/tools/gen_report_masters/gen_report_masters.cpp" \
  "$eng/reporttemplate.cpp" "$eng/expression.cpp" "$eng/report.cpp" "$eng/renderer.cpp" \
  $(pkg-config --cflags --libs Qt6Gui)
"$work/gen" "$root/resources/db/version/005_report_masters.sql" "$root/resources/db/seed/090_report_masters.sql"
echo "written: resources/db/version/005_report_masters.sql, resources/db/seed/090_report_masters.sql"
