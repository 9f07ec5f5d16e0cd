#!/bin/bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and
# runs every test there offscreen, in the caller's time zone and then in another one. Slow,
# so not part of the test command. Expects what scripts/install-deps.sh installs.
# ORLENTA_JOBS limits the build's and the tests' parallel jobs (default: every core); extra
# arguments go to ctest (-R tst_dataset, ...).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${ORLENTA_JOBS:-$(nproc)}
build=$top/build-asan
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLENTA_SANITIZE=ON -DORLENTA_WERROR=ON >/dev/null
cmake --build "$build" -j"$jobs"
bash "$top/scripts/start-test-server.sh"
ORLENTA_TEST_FB_PASSWORD=$(sed -n 's/^ISC_PASSWORD="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' /etc/firebird/3.0/SYSDBA.password)
export ORLENTA_TEST_FB_PASSWORD

# Every report goes to a file of its own as well: a workstation process started by a test,
# or a test whose output ctest does not show, must not hide one.
reports=$build/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="log_path=$reports/asan:log_exe_name=1"
export UBSAN_OPTIONS="log_path=$reports/ubsan:log_exe_name=1:print_stacktrace=1"
# Leaks of libraries that are not ours are listed in the suppressions file.
export LSAN_OPTIONS="suppressions=$top/scripts/sanitizer-suppressions.txt:print_suppressions=0"

# LeakSanitizer's own tracer now and then crashes at a process's end under load ("Tracer
# caught signal 11"), after every test function passed: a failed test runs once more. The
# report files keep what every run found, so a finding is never lost to the rerun.
cd "$build"
status=0
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" --repeat until-pass:2 "$@" || status=1
zone=America/New_York
[ "${TZ:-}" = "$zone" ] && zone=Europe/Moscow
echo "Again with TZ=$zone"
TZ=$zone QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" --repeat until-pass:2 "$@" || status=1

for f in "$reports"/*; do
  [ -e "$f" ] || continue
  if grep -q "Tracer caught signal" "$f" && ! grep -qE "ERROR: |runtime error" "$f"; then
    echo "LeakSanitizer's tracer crashed (no finding): $(basename "$f")" >&2
    continue
  fi
  echo "== Sanitizer report $f" >&2
  cat "$f" >&2
  status=1
done
exit $status
