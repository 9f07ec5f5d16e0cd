#!/bin/sh
# Builds a fresh embedded database from schema.sql, clock.sql and fixed_books.sql and
# checks what the program relies on: the table count, that the key
# constraints refuse what two workstations could otherwise both write, the
# server clock (present time and a pinned time) and WIN1251 text.
# Needs firebird3.0-utils (isql-fb). Exit status 0 = all checks passed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# the embedded engine's shared lock directory is writable only by root and
# the firebird group; other users get a private one
[ -w /tmp/firebird ] || { mkdir -p "$work/lock"; export FIREBIRD_LOCK="$work/lock"; }
db="$work/check.fdb"
isql() { isql-fb -q -user SYSDBA "$db" "$@"; }

echo "CREATE DATABASE '$db' USER 'SYSDBA' DEFAULT CHARACTER SET WIN1251;" > "$work/create.sql"
isql-fb -q -i "$work/create.sql"
isql -i "$here/schema.sql"
isql -i "$here/clock.sql"
isql -i "$here/fixed_books.sql"

fail=0
expect() { # expect <what> <text that must appear in the output> <sql>
  out=$(printf '%s\n' "$3" | isql 2>&1 || true)
  case "$out" in *"$2"*) echo "ok   $1" ;; *) echo "FAIL $1"; echo "$out"; fail=1 ;; esac
}

expect "58 tables" "= 58" \
  "select 'n = ' || count(*) from rdb\$relations where rdb\$system_flag = 0;"
expect "CurDay holds one row at most" "CURDAY_SINGLE" \
  "insert into curday (daybegin) values ('2026-03-05 08:00');
   insert into curday (daybegin) values ('2026-03-06 08:00');"
expect "a master code is taken once" "PK_CLIENT" \
  "insert into client (clientcode) values (1); insert into client (clientcode) values (1);"
expect "an article code is unique over both directions" "UQ_CASHFLOW_SUBCODE" \
  "insert into cashflow values (1, 5, 'a'); insert into cashflow values (0, 5, 'b');"
expect "a table has one open opening" "openings = 4" \
  "insert into stolhist (stolcode, stolopen, stolclose) values (1, '2026-03-05 09:00', '2026-03-05 10:00');
   insert into stolhist (stolcode, stolopen, stolclose) values (1, '2026-03-05 11:00', '2026-03-05 12:00');
   insert into stolhist (stolcode, stolopen) values (1, '2026-03-05 13:00');
   insert into stolhist (stolcode, stolopen) values (2, '2026-03-05 13:00');
   insert into stolhist (stolcode, stolopen) values (1, '2026-03-05 14:00');
   select 'openings = ' || count(*) from stolhist;"
expect "a table runs one game" "games = 4" \
  "insert into games (gamecode, stolcode, gamestart, gameend) values (1, 1, '2026-03-05 09:00', '2026-03-05 10:00');
   insert into games (gamecode, stolcode, gamestart, gameend) values (1, 1, '2026-03-05 11:00', '2026-03-05 12:00');
   insert into games (gamecode, stolcode, gamestart) values (1, 1, '2026-03-05 13:00');
   insert into games (gamecode, stolcode, gamestart) values (2, 2, '2026-03-05 13:00');
   insert into games (gamecode, stolcode, gamestart) values (2, 1, '2026-03-05 14:00');
   select 'games = ' || count(*) from games;"
expect "card issue and return both named" "= 2" \
  "select 'n = ' || count(*) from cardflow where subcode = 2;"
expect "clock pinned for the session" "2026-03-05 10:00:00.0000" \
  "select rdb\$set_context('USER_SESSION', 'ORLENTA_CLOCK', '2026-03-05 10:00:00') from rdb\$database;
   select getExactTimestamp() as CurTime from rdb\$database;"
expect "clock follows the server otherwise" "near = yes" \
  "select 'near = ' || iif(abs(datediff(millisecond from getExactTimestamp() to current_timestamp)) < 2000, 'yes', 'no')
   from rdb\$database;"
expect "an embedded session reads the wall clock of its zone" "shifted = yes" \
  "select rdb\$set_context('USER_SESSION', 'ORLENTA_WALL_ZONE', '3600;1,7200;99999999999,0') from rdb\$database;
   select 'shifted = ' || iif(abs(datediff(millisecond from current_timestamp to getExactTimestamp()) - 7200000) < 2000,
   'yes', 'no') from rdb\$database;"
# 'З' is 0xC7 (199) in Windows-1251
expect "Russian text stored as WIN1251" "code = 199" \
  "select 'code = ' || ascii_val(statename) from stolstate where stolstcode = 0;"
exit $fail
