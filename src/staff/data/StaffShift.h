#pragma once
#include <QDate>
#include <QSqlDatabase>
#include <QVariant>

// The on-shift state of the staff (Person.PERSTCODE) from the day roster, written by the
// roster's save and by the shift change.
namespace StaffShift {

// In one transaction: every live staff member planned on workDate for shift smCode gets
// state 1; every other live one in state 1 gets 0; other states stay. workDate is the date
// on which the shift began (a night shift after midnight belongs to the evening before).
// A null shift or an invalid date plans nobody. Throws DbError.
void SetPersonSmena(const QSqlDatabase &db, const QDate &workDate, const QVariant &smCode);

// The same for the server's present time and the current operating day's shift
// (OperDay.SMCODE of the current day), planned on the roster date of that shift's last
// begin, the date the shift change takes; without a current day or shift nobody is
// planned. Throws DbError.
void SetPersonSmenaNow(const QSqlDatabase &db);

}
