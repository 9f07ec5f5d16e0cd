#!/bin/bash
# Creates the demo hall once, on the embedded engine: DIR/demo/hall.fdb with its users,
# system parameters, books, floor, staff, clients and operating days, and DIR/database.ini.
# The users' passwords are generated, printed and kept in DIR/demo/login.txt (owner only).
#   create-demo.sh DIR
# DIR is the program's folder (it holds db/ and receives security.ini); the administration
# command is DIR/orlenta-admin unless ORLENTA_ADMIN names another.
set -eu
dir=$(cd "$1" && pwd)
admin=${ORLENTA_ADMIN:-$dir/orlenta-admin}
demo="$dir/demo"
db="$demo/hall.fdb"
export ORLENTA_DB_USER=SYSDBA ORLENTA_DB_PASSWORD=
adm() { "$admin" --dir "$dir" "$@"; }

adm init-security
if [ -f "$db" ]; then
  # Made by an earlier build: given what this one reads (adds nothing when it has it).
  adm upgrade-db "$db" >/dev/null
  echo "Demo database: $db (logins and passwords in $demo/login.txt)"
  exit 0
fi
mkdir -p "$demo"
# Built under another name and renamed when complete, so a failed run leaves no half demo.
new="$demo/hall-new.fdb"
rm -f "$new"
trap 'rm -f "$new"' EXIT
adm create-db "$new"

adm set-param "$new" DayBegin 08:00 --text "Начало операционного дня"
adm set-param "$new" DayEnd 08:00 --text "Конец операционного дня"
adm set-param "$new" MaxDaysOpened 2 --text "Открытых дней не более"
adm set-param "$new" DayNewAuto Yes --text "Открывать новый день при автозакрытии"
adm set-param "$new" TableResultPeriod 01:00 --text "Период сбора данных по столам"
adm set-param "$new" cpFloat Chip --text "Подсчет флоата по номиналам"
adm set-param "$new" cpFillCredit Chip --text "Подсчет доливов и кредитов по номиналам"
adm set-param "$new" cpChips Chip --text "Подсчет фишек кассы по номиналам"

# Roles: 1 the administrator, 2 the cash desk, 3 the floor.
adm grant "$new" 1 all SIUD
adm grant "$new" 2 VX_Start S
adm grant "$new" 2 VX_Kassa SIUD
adm grant "$new" 2 VX_OperDay IU
adm grant "$new" 2 VX_Client SIU
adm grant "$new" 2 VX_Card S
adm grant "$new" 3 VX_Start S
adm grant "$new" 3 VX_Stol SIUD
adm grant "$new" 3 VX_StolAuto I
adm grant "$new" 3 VX_PersTab SU
adm grant "$new" 3 VX_Person S
adm grant "$new" 3 VX_Client SU
adm grant "$new" 3 VX_Stat S

logins=""
add_user() { # code login name role
  local password
  password=$(tr -dc 'A-Za-z0-9' </dev/urandom | head -c 10)
  printf '%s\n' "$password" | adm add-user "$new" "$1" "$2" "$3" --role "$4"
  logins="$logins$(printf '%-8s %-10s %s' "$2" "$password" "$3")"$'\n'
}
add_user 1 admin "Администратор" 1
add_user 2 cashier "Кассир" 2
add_user 3 pitboss "Пит-босс" 3

adm seed-demo "$new"
mv "$new" "$db"
trap - EXIT
adm write-ini --database "$db"
umask 077
{
  printf 'Demo database: %s\n' "$db"
  printf 'Login    Password   User\n%s' "$logins"
} >"$demo/login.txt"
chmod 600 "$demo/login.txt"
cat "$demo/login.txt"
