/*
 * Writes the staff register's changes to Person, each inside one Sql::runWrite transaction
 * together with its audit row from log. cardParams maps a card to parameters named after the
 * columns, turning empty optional text and invalid dates into nulls. add takes a new code and
 * inserts a live row, edit rewrites a live row's columns, and remove only clears ISACTIVE. edit
 * and remove throw NotLive when their guarded update touches no row, so the transaction ends
 * without the audit row.
 */
#include "PersonWriter.h"

#include "Sql.h"
#include "U_Hash.h"
#include "WallTime.h"
#include "u_GlobalConstant.h"
#include "u_GlobalFunction.h"

namespace {
// An invalid date is stored as null; a valid one goes through WallTime::make.
QVariant dateValue(const QDate &d) { return d.isValid() ? QVariant(WallTime::make(d)) : QVariant(); }
// Empty optional text is stored as null rather than as an empty string; FIO is bound as it stands
// in cardParams.
QVariant textValue(const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); }

// The card's columns as parameters named after them.
QVariantMap cardParams(const PersonCard &c)
{
    return {{QStringLiteral("POSCODE"), c.posCode},
            {QStringLiteral("PERSTCODE"), c.perstCode},
            {QStringLiteral("FIO"), c.fio},
            {QStringLiteral("ADRES"), textValue(c.adres)},
            {QStringLiteral("FORMERJOB"), textValue(c.formerJob)},
            {QStringLiteral("BIRTH"), dateValue(c.birth)},
            {QStringLiteral("PHONE"), textValue(c.phone)},
            {QStringLiteral("EMPLOYDATE"), dateValue(c.employDate)},
            {QStringLiteral("FIREDATE"), dateValue(c.fireDate)},
            {QStringLiteral("CATEGORY"), c.category},
            {QStringLiteral("BESTGAME"), textValue(c.bestGame)},
            {QStringLiteral("HARACTER"), textValue(c.haracter)},
            {QStringLiteral("BONUS"), c.bonus},
            {QStringLiteral("PHOTO"), c.photo.isEmpty() ? QVariant() : QVariant(c.photo)}};
}

const QString ObjName = QStringLiteral("Сотрудник");
const QString ParName = QStringLiteral("ФИО");
} // namespace

void PersonWriter::log(const QString &operation, const QString &oldValue, const QString &newValue) const
{
    // Inside the operation's transaction: the row and its audit row go together.
    WriteLog(m_db, m_login, LogSubsystem, ObjName, operation, QString(), ParName, oldValue, newValue);
}

int PersonWriter::add(const PersonCard &card)
{
    int code = 0;
    // The code is taken inside the transaction body, so if runWrite runs the body again, each
    // attempt takes a fresh code.
    Sql::runWrite(m_db, [&] {
        code = GetNextCode(m_db, QStringLiteral("person"), QStringLiteral("perscode"));
        QVariantMap p = cardParams(card);
        p.insert(QStringLiteral("PERSCODE"), code);
        if (m_beforeInsert)
            m_beforeInsert();
        // CHECKSUM is written as null and ISACTIVE as 1 directly in the statement, not from the
        // card.
        Sql::exec(m_db,
                  QStringLiteral("insert into Person (PERSCODE, PERSTCODE, POSCODE, FIO, ADRES, FORMERJOB, BIRTH, PHONE, "
                                 "EMPLOYDATE, FIREDATE, CATEGORY, BESTGAME, HARACTER, BONUS, CHECKSUM, ISACTIVE, PHOTO) "
                                 "values (:PERSCODE, :PERSTCODE, :POSCODE, :FIO, :ADRES, :FORMERJOB, :BIRTH, :PHONE, "
                                 ":EMPLOYDATE, :FIREDATE, :CATEGORY, :BESTGAME, :HARACTER, :BONUS, null, 1, :PHOTO)"),
                  p);
        log(QStringLiteral("Добавлен"), QString(), card.fio);
    });
    return code;
}

void PersonWriter::edit(int persCode, const PersonCard &card, bool stateChanged, bool photoChanged)
{
    // PERSTCODE and PHOTO join the column list only when their flags are set; otherwise their
    // stored values stay as they are.
    QString set = QStringLiteral("POSCODE = :POSCODE, FIO = :FIO, ADRES = :ADRES, FORMERJOB = :FORMERJOB, "
                                 "BIRTH = :BIRTH, PHONE = :PHONE, EMPLOYDATE = :EMPLOYDATE, FIREDATE = :FIREDATE, "
                                 "CATEGORY = :CATEGORY, BESTGAME = :BESTGAME, HARACTER = :HARACTER, BONUS = :BONUS");
    if (stateChanged)
        set += QStringLiteral(", PERSTCODE = :PERSTCODE");
    if (photoChanged)
        set += QStringLiteral(", PHOTO = :PHOTO");
    QVariantMap p = cardParams(card);
    p.insert(QStringLiteral("CODE"), persCode);
    Sql::runWrite(m_db, [&] {
        // The ISACTIVE = 1 condition makes a zero row count mean the person is no longer live;
        // throwing here happens before log, so neither row is written.
        if (Sql::exec(m_db, QStringLiteral("update Person set ") + set + QStringLiteral(" where PERSCODE = :CODE and ISACTIVE = 1"), p)
            == 0)
            throw NotLive();
        log(QStringLiteral("Изменен"), QString(), card.fio);
    });
}

void PersonWriter::remove(int persCode, const QString &fio)
{
    Sql::runWrite(m_db, [&] {
        if (Sql::exec(m_db, QStringLiteral("update Person set ISACTIVE = 0 where PERSCODE = :c and ISACTIVE = 1"),
                      {{QStringLiteral("c"), persCode}})
            == 0)
            throw NotLive();
        // The name goes in as the old value with an empty new value, the reverse of add, which
        // logs it as the new value.
        log(QStringLiteral("Удален"), fio, QString());
    });
}
