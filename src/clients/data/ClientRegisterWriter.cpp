/*
 * Writes the register's client changes, each inside one Sql::runWrite call together with its audit
 * row written through WriteLog. The lambdas capture their results by reference, so each method
 * returns the value from the run that finally committed.
 */
#include "ClientRegisterWriter.h"

#include "ClientRules.h"
#include "ClientWriter.h"
#include "Sql.h"
#include "U_Hash.h"
#include "u_GlobalConstant.h"
#include "u_GlobalFunction.h"

namespace {
const QString kFio = QStringLiteral("FIO");
const QString kNickname = QStringLiteral("NICKNAME");
} // namespace

void ClientRegisterWriter::audit(const QString &operation, const QString &oldValue, const QString &newValue)
{
    // Inside the operation's transaction: the row goes with the change or not at all.
    WriteLog(m_db, m_login, LogSubsystem, QStringLiteral("Клиент"), operation, QString(), QStringLiteral("ФИО"),
             oldValue, newValue);
}

int ClientRegisterWriter::add(QVariantMap values)
{
    // New clients are set live, not in the hall (STCODE 0) and owned by the current user, whatever
    // the card sent.
    values.insert(QStringLiteral("ISACTIVE"), 1);
    values.insert(QStringLiteral("STCODE"), 0);
    values.insert(QStringLiteral("USERCODE"), m_userCode);
    if (values.value(kNickname).toString().isEmpty())
        values.insert(kNickname, ClientRules::defaultNickname(values.value(kFio).toString()));
    int code = 0;
    Sql::runWrite(m_db, [&] {
        // The code is taken inside the write so that a rerun takes a fresh one.
        code = GetNextCode(m_db, QStringLiteral("client"), QStringLiteral("clientcode"));
        values.insert(QStringLiteral("CLIENTCODE"), code);
        ClientWriter(m_db).insert(values);
        audit(QStringLiteral("Добавлен"), QString(), values.value(kFio).toString());
    });
    return code;
}

bool ClientRegisterWriter::edit(int clientCode, QVariantMap changed, const QString &fio, const QString &nickname)
{
    if (nickname.isEmpty())
        changed.insert(kNickname, ClientRules::defaultNickname(fio));
    bool live = false;
    Sql::runWrite(m_db, [&] {
        // With no changed columns nothing is updated and only liveness is checked, so an unchanged
        // card still reports a deleted client. An empty nickname always adds a column, so that
        // path is then never taken.
        live = changed.isEmpty()
            ? Sql::scalar(m_db, QStringLiteral("select count(*) from Client where CLIENTCODE = :c and ISACTIVE = 1"),
                          {{QStringLiteral("c"), clientCode}})
                      .toInt()
                > 0
            : ClientWriter(m_db).updateProfile(clientCode, changed) > 0;
        if (live)
            audit(QStringLiteral("Изменен"), QString(), fio);
    });
    return live;
}

bool ClientRegisterWriter::remove(int clientCode, const QString &fio)
{
    bool done = false;
    Sql::runWrite(m_db, [&] {
        // The audit row is written only when a live row changed, so removing an already deleted
        // client leaves no log row.
        done = ClientWriter(m_db).deactivate(clientCode) > 0;
        if (done)
            audit(QStringLiteral("Удален"), fio, QString());
    });
    return done;
}
