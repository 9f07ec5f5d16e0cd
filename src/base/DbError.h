#pragma once
#include <QString>
#include <source_location>
#include <stdexcept>

// An error of the database. Users see the server's own message; the statement, the
// server's error code and the place that ran it go to the log.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString &message, const QString &nativeCode = {}, const QString &statement = {},
                     const QString &place = {});
    QString message() const { return m_message; }
    QString nativeCode() const { return m_nativeCode; }
    QString statement() const { return m_statement; }
    QString place() const { return m_place; }
    // The whole story for the log (never shown to users).
    QString details() const;

    // Another workstation's write met this one: a key clash (a unique or primary key
    // taken meanwhile) or an update conflict or lock conflict on the same row. Running the
    // whole operation again on fresh data is the cure.
    bool isWriteClash() const;
    // A wait for another transaction's lock reached the transaction's lock time-out (a held
    // table; a row's lock that times out is an update conflict, a clash).
    bool isLockTimeout() const;
    // The program's attachment is gone (shut down, network or I/O failure).
    bool isConnectionLost() const;

private:
    QString m_message;
    QString m_nativeCode;
    QString m_statement;
    QString m_place;
};

// A place in the source as the log names it: "File.cpp:123 (Class::function)".
QString placeOf(const std::source_location &where);

// The text users see of a caught exception: a database error's own message (without the
// statement and code kept for the log), anything else's text.
QString errorMessage(const std::exception &e);
