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

# Every report goes to a file of its own as well, one folder per pass: a workstation process
# started by a test, or a test whose output ctest does not show, must not hide one.
reports=$build/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
# Leaks of libraries that are not ours are listed in the suppressions file.
export LSAN_OPTIONS="suppressions=$top/scripts/sanitizer-suppressions.txt:print_suppressions=0"

# A report file that holds a finding.
finding() { grep -qE "ERROR: |runtime error" "$1"; }
# LeakSanitizer's own tracer now and then crashes at a process's end under load ("Tracer
# caught signal 11"), after every test function passed. A test that failed only so (its own
# process's report says that crash and holds no finding) runs once more; any other failure
# stands. Whatever a rerun hides, its report files are read at the end.
tracer_only() {
  local dir=$1 name=$2 f crashed=0
  for f in "$dir"/asan."$name".* "$dir"/ubsan."$name".*; do
    [ -e "$f" ] || continue
    finding "$f" && return 1
    grep -q "Tracer caught signal" "$f" && crashed=1
  done
  [ $crashed = 1 ]
}

status=0
cd "$build"
# One pass of ctest in the zone $1 (the caller's when empty), its reports in the folder $2;
# a test that failed only by the tracer's crash runs once more. Sets status on any failure
# that stands.
pass() {
  local dir=$reports/$2 failed rerun=() name zone=()
  [ -n "$1" ] && zone=(TZ="$1")
  mkdir -p "$dir"
  rm -f Testing/Temporary/LastTestsFailed.log
  if env "${zone[@]}" ASAN_OPTIONS="log_path=$dir/asan:log_exe_name=1" \
    UBSAN_OPTIONS="log_path=$dir/ubsan:log_exe_name=1:print_stacktrace=1" \
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" "${ctest_args[@]}"; then
    return
  fi
  failed=$(sed -n 's/^[0-9]*:\(.*\)$/\1/p' Testing/Temporary/LastTestsFailed.log 2>/dev/null)
  for name in $failed; do
    if tracer_only "$dir" "$name"; then
      echo "LeakSanitizer's tracer crashed in $name (no finding): it runs once more" >&2
      rerun+=("$name")
    else
      echo "FAILED ($2): $name" >&2
      status=1
    fi
  done
  [ -n "$failed" ] || status=1
  [ ${#rerun[@]} -gt 0 ] || return 0
  mkdir -p "$dir-rerun"
  local pattern
  pattern="^($(IFS='|'; echo "${rerun[*]}"))\$"
  if ! env "${zone[@]}" ASAN_OPTIONS="log_path=$dir-rerun/asan:log_exe_name=1" \
    UBSAN_OPTIONS="log_path=$dir-rerun/ubsan:log_exe_name=1:print_stacktrace=1" \
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" -R "$pattern"; then
    echo "FAILED again ($2): $(sed -n 's/^[0-9]*:\(.*\)$/\1/p' Testing/Temporary/LastTestsFailed.log | tr '\n' ' ')" >&2
    status=1
  fi
}

ctest_args=("$@")
zone=America/New_York
[ "${TZ:-}" = "$zone" ] && zone=Europe/Moscow
pass "${TZ:-}" first
echo "Again with TZ=$zone"
pass "$zone" second

for f in $(find "$reports" -type f | sort); do
  if grep -q "Tracer caught signal" "$f" && ! finding "$f"; then
    echo "LeakSanitizer's tracer crashed (no finding): ${f#"$reports"/}" >&2
    continue
  fi
  echo "== Sanitizer report $f" >&2
  cat "$f" >&2
  status=1
done
exit $status
