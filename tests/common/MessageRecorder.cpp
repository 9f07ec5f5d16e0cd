/*
 * Installs a message handler for the recorder's lifetime that appends each shown message to shown.
 * The three text lists filter that one record by kind.
 */
#include "MessageRecorder.h"

#include "Sql.h"

MessageRecorder::MessageRecorder()
{
    Messages::setHandler([this](const Messages::Shown &m) {
        shown << m;
        // answer and closeNotices are read at each message, so a test may change them between
        // messages.
        return m.kind == Messages::Kind::Notice ? closeNotices : answer;
    });
}

MessageRecorder::~MessageRecorder() { Messages::clearHandler(); }

QStringList MessageRecorder::texts() const
{
    QStringList out;
    for (const Messages::Shown &m : shown)
        out << m.text;
    return out;
}

QStringList MessageRecorder::blockingTexts() const
{
    QStringList out;
    for (const Messages::Shown &m : shown)
        if (m.kind != Messages::Kind::Notice)
            out << m.text;
    return out;
}

QStringList MessageRecorder::notices() const
{
    QStringList out;
    for (const Messages::Shown &m : shown)
        if (m.kind == Messages::Kind::Notice)
            out << m.text;
    return out;
}

void clearTables(const QSqlDatabase &db, const QStringList &tables)
{
    // Table names come from the test's own fixed list.
    for (const QString &table : tables)
        Sql::exec(db, QStringLiteral("delete from ") + table);
}
