#!/usr/bin/env bash
# Writes the master report templates and their pictures, printed by the report engine itself
# (tools/gen_report_masters), as a version script that updates existing databases' masters
# still as first shipped (by 005, which stays as it is) and a seed script for new ones.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
eng="$root/src/platform/report"
g++ -std=c++20 -O1 -fPIC -I"$root/src" -o "$work/gen" "$root/tools/gen_report_masters/gen_report_masters.cpp" \
  "$eng/reporttemplate.cpp" "$eng/expression.cpp" "$eng/report.cpp" "$eng/renderer.cpp" \
  "$root"/src/platform/imaging/*.cpp \
  $(pkg-config --cflags --libs Qt6Gui libjxr libopenjp2 libpng libjpeg) -lfreeimage
"$work/gen" "$root/resources/db/version/005_report_masters.sql" "$root/resources/db/version/009_report_masters.sql" \
  "$root/resources/db/seed/090_report_masters.sql"
echo "written: resources/db/version/009_report_masters.sql, resources/db/seed/090_report_masters.sql"
