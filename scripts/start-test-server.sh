#!/bin/bash
# Starts the local Firebird server on localhost:3050 for the tests that need several
# connections or real network errors. Debian's package does not start it without an init
# system. It listens on the first address the hosts file gives "localhost" (::1 or
# 127.0.0.1), so both are asked by that name. Prints nothing secret.
set -eu
if ! (exec 3<>/dev/tcp/localhost/3050) 2>/dev/null; then
  mkdir -p /tmp/firebird /var/run/firebird/3.0 2>/dev/null || true
  chown firebird:firebird /var/run/firebird/3.0 2>/dev/null || true
  chmod 1777 /tmp/firebird 2>/dev/null || true
  runuser -u firebird -- /usr/sbin/fbguard -daemon -forever
  i=0
  until (exec 3<>/dev/tcp/localhost/3050) 2>/dev/null; do
    i=$((i + 1))
    [ "$i" -le 60 ] || { echo "Firebird server did not start" >&2; exit 1; }
    sleep 0.5
  done
fi
