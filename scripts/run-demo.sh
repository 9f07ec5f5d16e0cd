#!/bin/bash
# Installs, builds, creates (once) the demo hall with the embedded engine and its
# "database.ini" beside the program, and starts the program.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
bin="$top/build/bin"
bash "$top/scripts/create-demo.sh" "$bin"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display is available. Start the program under Xvfb with:"
  echo "  xvfb-run -a -s '-screen 0 1280x1024x24' $bin/orlenta"
  exit 0
fi
exec "$bin/orlenta"
