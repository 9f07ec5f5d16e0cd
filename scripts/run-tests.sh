#!/bin/bash
# Installs, builds, starts the local Firebird server and runs every test offscreen, in the
# caller's time zone and then in another one.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" -DORLENTA_WERROR=ON
bash "$top/scripts/start-test-server.sh"
# The SYSDBA password Debian generated for the local server; tests read it from here.
ORLENTA_TEST_FB_PASSWORD=$(sed -n 's/^ISC_PASSWORD="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' /etc/firebird/3.0/SYSDBA.password)
export ORLENTA_TEST_FB_PASSWORD
cd "$top/build"
# Twice as many tests at once as there are cores: much of a test's time is spent waiting
# (on the server, on other workstations' processes, on timers), not computing.
jobs=$(($(nproc) * 2))
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs"
# Business times are the hall's wall clock whatever the workstation's zone: every test
# again in a zone with summer time, other than the one above.
zone=America/New_York
[ "${TZ:-}" = "$zone" ] && zone=Europe/Moscow
echo "Again with TZ=$zone"
TZ=$zone QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs"
