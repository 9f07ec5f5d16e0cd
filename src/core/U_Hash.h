#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class Dataset;

// The row checksum, the audit log, the user and rights checks and the system
// parameters. The checksum's prefix, separator and constants come from the
// deployment's SecuritySettings.

// Decimal text of at most 8 digits (and a minus sign when negative) over the fixed prefix + S.
// Throws std::invalid_argument for a text too long to hash (far beyond any row).
QString CheckSumStr(const QString &s);
// The checksum of the current row's named columns, each rendered as text and followed
// by the separator.
QString RecordCheckSum(const Dataset &dataSet, const QStringList &fieldNames, int count);
QString RecordCheckSum(const QStringList &values);

// Appends one audit row; answers false on any error (never a message).
bool WriteLog(const QSqlDatabase &connection, const QString &login, const QString &subsystem,
              const QString &objName, const QString &operName, const QString &eventType,
              const QString &parName, const QString &parOldValue, const QString &parNewValue);

// The user check at login: exactly one Users row with this login (case-sensitive), active,
// a row checksum that matches, and the password: its salted hash, or for a row still in
// the older form its checksum. A login never writes the row: the administrator converts
// an older row by setting its password anew. A failure to check is logged and refused.
bool CheckUser(Dataset &query, const QString &login, const QString &password);
// Whether the user holds kind "S", "I", "U" or "D" on a rights object through any role.
bool CheckRight(Dataset &query, const QString &login, const QString &objName, const QString &kind);
// The same check for a caller that tells the user when a check fails: it throws.
bool CheckRightOrThrow(Dataset &query, const QString &login, const QString &objName, const QString &kind);
// The value of a system parameter (name compared ignoring case); empty when missing or
// when its row checksum does not match.
QString GetSysPar(Dataset &dataSet, const QString &parName);

// The statements of the login dialog's two queries.
QString checkUserSql();
QString checkRightSql(const QString &kind);
