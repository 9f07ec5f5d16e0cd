#!/bin/bash
# Installs, builds, creates (once) the demo database with the embedded engine and its
# "database.ini" beside the program, and starts the program.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
bin="$top/build/bin"
admin="$bin/orlenta-admin"
demo="$bin/demo"
db="$demo/hall.fdb"
export ORLENTA_DB_USER=SYSDBA ORLENTA_DB_PASSWORD=
"$admin" init-security
if [ ! -f "$db" ]; then
  mkdir -p "$demo"
  "$admin" create-db "$db"
  password=$(tr -dc 'A-Za-z0-9' </dev/urandom | head -c 10)
  printf '%s\n' "$password" | "$admin" add-user "$db" 1 admin "Администратор" --role 1
  "$admin" grant "$db" 1 all SIUD
  "$admin" set-param "$db" DayBegin 08:00 --text "Начало операционного дня"
  "$admin" set-param "$db" DayEnd 08:00 --text "Конец операционного дня"
  "$admin" set-param "$db" MaxDaysOpened 2 --text "Открытых дней не более"
  "$admin" set-param "$db" DayNewAuto Yes --text "Открывать новый день при автозакрытии"
  "$admin" set-param "$db" TableResultPeriod 01:00 --text "Период сбора данных по столам"
  "$admin" set-param "$db" cpFloat Chip --text "Подсчет флоата по номиналам"
  "$admin" set-param "$db" cpFillCredit Chip --text "Подсчет доливов и кредитов по номиналам"
  "$admin" set-param "$db" cpChips Chip --text "Подсчет фишек кассы по номиналам"
  "$admin" write-ini --database "$db"
  printf 'Demo database: %s\nLogin: admin\nPassword: %s\n' "$db" "$password" | tee "$demo/login.txt"
  chmod 600 "$demo/login.txt"
else
  echo "Demo database: $db (login and password in $demo/login.txt)"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display is available. Start the program under Xvfb with:"
  echo "  xvfb-run -a -s '-screen 0 1280x1024x24' $bin/orlenta"
  exit 0
fi
exec "$bin/orlenta"
