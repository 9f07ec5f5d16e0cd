#!/bin/bash
# Installs, builds, starts the local Firebird server and runs every test offscreen.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
bash "$top/scripts/start-test-server.sh"
# The SYSDBA password Debian generated for the local server; tests read it from here.
ORLENTA_TEST_FB_PASSWORD=$(sed -n 's/^ISC_PASSWORD="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' /etc/firebird/3.0/SYSDBA.password)
export ORLENTA_TEST_FB_PASSWORD
cd "$top/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2
