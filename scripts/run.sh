#!/usr/bin/env bash
# Sets up, builds and starts the workstation; arguments go to the program (e.g. --language en).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh" lumora
BUILD="${LUMORA_BUILD_DIR:-$ROOT/build}"

# The configuration root: the system-wide folder when writable, else the user's data folder.
# It is handed to the program, so that the scripts land where it looks for them.
if [ -z "${LUMORA_CONFIG_ROOT:-}" ]; then
  if [ -w /var/lib ]; then LUMORA_CONFIG_ROOT=/var/lib; else LUMORA_CONFIG_ROOT="${XDG_DATA_HOME:-$HOME/.local/share}"; fi
fi
export LUMORA_CONFIG_ROOT
CONFIG_ROOT="$LUMORA_CONFIG_ROOT"
# The database scripts are installed under the configuration folder, where the program looks for them.
mkdir -p "$CONFIG_ROOT/Lumora/db"
cp -r "$ROOT/resources/db/." "$CONFIG_ROOT/Lumora/db/"

# A single-disk machine has no data drive besides the system one: a folder stands in for it.
if [ -z "${LUMORA_DATA_VOLUME:-}" ]; then
  export LUMORA_DATA_VOLUME="${XDG_DATA_HOME:-$HOME/.local/share}/lumora-volume"
fi
mkdir -p "$LUMORA_DATA_VOLUME"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$BUILD/bin/lumora" "$@"
fi
exec "$BUILD/bin/lumora" "$@"
