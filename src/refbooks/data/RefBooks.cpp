/*
 * Defines the fixed catalogue of reference books and writes their rows. makeBooks fills each
 * book's table, grid query, key and code columns, edited columns, permissions and editor into a
 * static list read through all and book. The anonymous helpers turn a definition into key
 * conditions, usage guards and bound parameters. insert, update and remove throw
 * std::invalid_argument when the book forbids the operation. They build SQL only from fixed names,
 * bind every value, run inside one Sql::runWrite call and send money columns through AmountRule.
 */
#include "RefBooks.h"

#include "AmountRule.h"
#include "Sql.h"
#include "u_GlobalFunction.h"

#include <stdexcept>

namespace {
// The captions are Cyrillic, so literals are decoded as UTF-8.
QString u(const char *s) { return QString::fromUtf8(s); }

QList<RefBookDef> makeBooks()
{
    QList<RefBookDef> b;
    // The list keeps the order of the add calls below, and each definition is moved in.
    auto add = [&b](RefBookDef d) { b.append(std::move(d)); };

    // Positional aggregate initialisation: values follow RefBookDef's field order (id, stem,
    // group, title, table, selectSql, keyFields, codeField, dataFields, columns, the three
    // permission flags, editor, the two captions, editAllLabel, nameField, nameLength), so a field
    // added to the struct shifts every entry.
    add({RefBookId::GameType, u("GameType"), u("Общие"), u("Типы игр"), u("TGAME"),
         u("select GAMECODE, GAMENAME, BETMIN, BETMAX, RISK from TGAME order by GAMECODE"),
         {u("GAMECODE")}, u("GAMECODE"), {u("GAMENAME"), u("BETMIN"), u("BETMAX"), u("RISK")},
         {{u("GAMENAME"), u("Название игры"), {}}, {u("BETMIN"), u("Минимальная ставка"), {}},
          {u("BETMAX"), u("Максимальная ставка"), {}}, {u("RISK"), u("Коэфициент"), {}}},
         true, true, true, RefEditor::GameTypes, u("Добавить игру"), u("Редактировать игру"), {}, u("GAMENAME"), 20});
    // The grid query binds :Reserved, so whoever runs it must supply that value.
    add({RefBookId::ChipNom, u("ChipNom"), u("Общие"), u("Номиналы фишек"), u("CHIPS"),
         u("select CHIPCODE, CHIPNAME, CHIPPRICE from CHIPS where CHIPCODE <> :Reserved order by CHIPPRICE"),
         {u("CHIPCODE")}, u("CHIPCODE"), {u("CHIPNAME"), u("CHIPPRICE")},
         {{u("CHIPNAME"), u("Название фишки"), {}}, {u("CHIPPRICE"), u("Номинал фишки"), {}}},
         true, true, true, RefEditor::ChipNom, u("Добавить номинал фишек"), u("Редактировать номинал фишек"), {},
         u("CHIPNAME"), 10});
    add({RefBookId::Pit, u("Pit"), u("Общие"), u("Питы"), u("PITS"),
         u("select PITCODE, PITNAME from PITS order by PITNAME"), {u("PITCODE")}, u("PITCODE"), {u("PITNAME")},
         {{u("PITNAME"), u("Пит"), {}}}, true, true, true, RefEditor::EditAll, u("Добавить пит"),
         u("Редактировать пит"), u("Название пита"), u("PITNAME"), 10});
    add({RefBookId::CCardType, u("CCardType"), u("Касса"), u("Типы кредиток"), u("CCARDTYPE"),
         u("select CCARDTCODE, CCARDTNAME from CCARDTYPE order by CCARDTCODE"), {u("CCARDTCODE")},
         u("CCARDTCODE"), {u("CCARDTNAME")}, {{u("CCARDTNAME"), u("Тип карточки"), {}}}, true, true, true,
         RefEditor::EditAll, u("Добавить тип"), u("Редактировать тип"), u("Название типа"), u("CCARDTNAME"), 20});
    // The key is the sub-code alone; the operation type is edited data, not part of the key.
    add({RefBookId::CashFlow, u("CashFlow"), u("Касса"), u("Статьи операций"), u("CASHFLOW"),
         u("select CSHFLCODE, CSHFLSUBCODE, CLOPLNAME from CASHFLOW order by CSHFLCODE, CLOPLNAME"),
         {u("CSHFLSUBCODE")}, u("CSHFLSUBCODE"), {u("CSHFLCODE"), u("CLOPLNAME")},
         {{u("CLOPLNAME"), u("Название операции"), {}}, {u("CSHFLCODE"), u("Тип операции"), {}, RefRender::FlowType}},
         true, true, true, RefEditor::CashOpersEdit, u("Редактировать операцию"), u("Редактировать операцию"), {},
         u("CLOPLNAME"), 20});
    add({RefBookId::CardType, u("CardType"), u("Карточки"), u("Типы карточек"), u("CARDTYPE"),
         u("select CARDTCODE, CARDTNAME, CARDBET from CARDTYPE order by CARDBET"), {u("CARDTCODE")},
         u("CARDTCODE"), {u("CARDTNAME"), u("CARDBET")},
         {{u("CARDTNAME"), u("Название карты"), {}}, {u("CARDBET"), u("Ставка"), {}}}, true, true, true,
         RefEditor::CardTypeEdit, u("Добавить тип"), u("Редактировать тип"), {}, u("CARDTNAME"), 20});
    // A read-only book: no code or edited columns, every permission off and no editor.
    add({RefBookId::CardState, u("CardState"), u("Карточки"), u("Сосотояния карточек"), u("CARDSTATE"),
         u("select STATECODE, STATENAME from CARDSTATE order by STATENAME"), {u("STATECODE")}, {}, {},
         {{u("STATENAME"), u("Название состояния"), {}}}, false, false, false, RefEditor::None, {}, {}, {},
         u("STATENAME"), 20});
    // Two key columns; FLOWCODE is also edited, so update sets it from the record while the where
    // clause still matches the old value, and a row can move to the other type.
    add({RefBookId::CardOper, u("CardOper"), u("Карточки"), u("Операции с карточками"), u("CARDFLOW"),
         u("select FLOWCODE, SUBCODE, FLOWNAME from CARDFLOW order by FLOWCODE, FLOWNAME"),
         {u("FLOWCODE"), u("SUBCODE")}, u("SUBCODE"), {u("FLOWCODE"), u("FLOWNAME")},
         {{u("FLOWNAME"), u("Название операции"), {}}, {u("FLOWCODE"), u("Тип операции"), {}, RefRender::FlowType}},
         true, true, true, RefEditor::CardOpersEdit, u("Редактировать операцию"), u("Редактировать операцию"), {},
         u("FLOWNAME"), 20});
    add({RefBookId::ClientState, u("ClientState"), u("Клиенты"), u("Состояния клиентов"), u("CLIENTSTATE"),
         u("select STCODE, STATENAME from CLIENTSTATE order by STATENAME"), {u("STCODE")}, {}, {},
         {{u("STATENAME"), u("Название состояния"), {}}}, false, false, false, RefEditor::None, {}, {}, {},
         u("STATENAME"), 20});
    add({RefBookId::ClientType, u("ClientType"), u("Клиенты"), u("Типы клиентов"), u("CLIENTTYPE"),
         u("select CLIENTTCODE, CLIENTTNAME from CLIENTTYPE order by CLIENTTNAME"), {u("CLIENTTCODE")},
         u("CLIENTTCODE"), {u("CLIENTTNAME")}, {{u("CLIENTTNAME"), u("Название типа"), {}}}, true, true, true,
         RefEditor::EditAll, u("Название типа"), u("Редактировать тип"), u("Название типа"), u("CLIENTTNAME"), 20});
    // No table, so hasData is false and there is nothing to query or write.
    add({RefBookId::Markers, u("Markers"), u("Клиенты"), u("Маркеры"), {}, {}, {}, {}, {}, {}, false, false, false,
         RefEditor::None, {}, {}, {}, {}, 20});
    add({RefBookId::Dolzh, u("Dolzh"), u("Персонал"), u("Должности"), u("POSITIONS"),
         u("select POSCODE, POSNAME, POSPAY, POSDEALER from POSITIONS order by POSPAY"), {u("POSCODE")},
         u("POSCODE"), {u("POSNAME"), u("POSPAY"), u("POSDEALER")},
         {{u("POSNAME"), u("Название должности"), {}}, {u("POSPAY"), u("Зарплата"), {}},
          {u("POSDEALER"), u("Работа за столом"), {}, RefRender::DealerWork}},
         true, true, true, RefEditor::Dolzh, u("Добавить должность"), u("Редактировать должность"), {},
         u("POSNAME"), 40});
    // Rows can only be added: edit and delete are off.
    add({RefBookId::PersState, u("PersState"), u("Персонал"), u("Состояния персонала"), u("PERSTATE"),
         u("select PERSTCODE, STATENAME from PERSTATE order by STATENAME"), {u("PERSTCODE")}, u("PERSTCODE"),
         {u("STATENAME")}, {{u("STATENAME"), u("Название состояния"), {}}}, true, false, false, RefEditor::EditAll,
         u("Название сосояния"), {}, u("Название состояния"), u("STATENAME"), 20});
    // Begin and end are date-times on the shift base dates, shown through their hh:mm format.
    add({RefBookId::Smen, u("Smen"), u("Персонал"), u("Смены"), u("SMENA"),
         u("select SMCODE, SMNAME, SMBEGIN, SMEND from SMENA order by SMBEGIN, SMCODE"), {u("SMCODE")},
         u("SMCODE"), {u("SMNAME"), u("SMBEGIN"), u("SMEND")},
         {{u("SMNAME"), u("Название смены"), {}}, {u("SMBEGIN"), u("Начало смены"), u("hh:mm")},
          {u("SMEND"), u("Конец смены"), u("hh:mm")}},
         true, true, true, RefEditor::SmenEdit, u("Добавить смену"), u("Редактировать смену"), {}, u("SMNAME"), 20});
    return b;
}

// For keys FLOWCODE and SUBCODE this yields "FLOWCODE = :old_FLOWCODE and SUBCODE = :old_SUBCODE";
// the old_ prefix keeps key parameters apart from update's data parameters of the same name.
QString whereKey(const RefBookDef &def)
{
    QStringList parts;
    for (const QString &k : def.keyFields)
        parts << QStringLiteral("%1 = :old_%1").arg(k);
    return parts.join(QStringLiteral(" and "));
}

// What keeps a book's row from being deleted: the tables whose rows name its code (by the
// same column names as the book's key; there are no foreign keys) and a condition on the
// row itself.
struct RefUse
{
    QStringList tables;
    QString ownCondition;
};

// Books without a case get no guard, so their delete matches on the key alone.
RefUse usesOf(RefBookId id)
{
    switch (id) {
    case RefBookId::GameType:
        return {{u("CLIENT"), u("STOLY"), u("TABLEGAMES"), u("GAMES"), u("GAMEHIST"), u("GAME_RESULT"),
                 u("CLIENT_GAME"), u("PERSON_GAME"), u("CLIENT_GAME_PERSON")},
                {}};
    case RefBookId::ChipNom:
        // A denomination the cash desk still holds keeps its stock row.
        return {{u("CURCHIP"), u("OPENFLOAT"), u("FLOATHIST"), u("TABLECASH"), u("CHIPGENERAL"), u("CLCASH")},
                u("coalesce(CHIPCOUNT, 0) = 0 and coalesce(CHIPSUM, 0) = 0")};
    case RefBookId::Pit: return {{u("STOLY")}, {}};
    case RefBookId::CCardType: return {{u("CCARDS")}, {}};
    case RefBookId::CashFlow: return {{u("CASHHIST")}, {}};
    case RefBookId::CardType: return {{u("CARDS")}, {}};
    case RefBookId::CardOper: return {{u("CARDHIST")}, {}};
    case RefBookId::ClientType: return {{u("CLIENT")}, {}};
    case RefBookId::Dolzh: return {{u("PERSON")}, {}};
    case RefBookId::Smen: return {{u("DAYGRAF"), u("OPERDAY")}, {}};
    default: return {};
    }
}

// The delete's own guard: the row goes only while nothing uses it, judged in the
// deleting statement itself.
QString unusedCondition(const RefBookDef &def)
{
    // For Pit this builds "not exists (select 1 from STOLY u where u.PITCODE = :old_PITCODE)"; the
    // alias u makes the key name the using table's column, while the unqualified own condition
    // refers to the row being deleted.
    const RefUse use = usesOf(def.id);
    QStringList parts;
    if (!use.ownCondition.isEmpty())
        parts << use.ownCondition;
    QStringList sameKey;
    for (const QString &k : def.keyFields)
        sameKey << QStringLiteral("u.%1 = :old_%1").arg(k);
    for (const QString &table : use.tables)
        parts << QStringLiteral("not exists (select 1 from %1 u where %2)").arg(table, sameKey.join(QStringLiteral(" and ")));
    return parts.join(QStringLiteral(" and "));
}

QVariantMap keyParams(const RefBookDef &def, const QVariantMap &key)
{
    QVariantMap p;
    // Every key column must be present and non-null, else std::invalid_argument is thrown before
    // any SQL runs; {FLOWCODE: 1, SUBCODE: 4} becomes {old_FLOWCODE: 1, old_SUBCODE: 4}.
    for (const QString &k : def.keyFields) {
        if (!key.contains(k) || key.value(k).isNull())
            throw std::invalid_argument("row key missing");
        p.insert(QStringLiteral("old_") + k, key.value(k));
    }
    return p;
}
} // namespace

const QList<RefBookDef> &RefBooks::all()
{
    // Built once on first use; the returned references stay valid for the rest of the program.
    static const QList<RefBookDef> books = makeBooks();
    return books;
}

const RefBookDef &RefBooks::book(RefBookId id)
{
    // Linear search; an id without a definition throws std::invalid_argument.
    for (const RefBookDef &d : all())
        if (d.id == id)
            return d;
    throw std::invalid_argument("unknown book");
}

QStringList RefBooks::groups()
{
    // The same texts as the group fields set in makeBooks.
    return {u("Общие"), u("Касса"), u("Карточки"), u("Клиенты"), u("Персонал")};
}

QString RefBooks::render(RefRender render, const QVariant &value)
{
    switch (render) {
    case RefRender::FlowType:
        if (value.isNull() || !value.isValid())
            return {};
        // Code 1 gives the first text; any other non-null code gives the second.
        return value.toInt() == 1 ? u("Приход") : u("Расход");
    // Only a positive value shows "Да"; zero, negative or null show nothing.
    case RefRender::DealerWork: return (!value.isNull() && value.toInt() > 0) ? u("Да") : QString();
    case RefRender::Plain: break;
    }
    return value.toString();
}

bool RefBooks::isProtectedRow(const RefBookDef &def, const QVariantMap &row)
{
    // The black list is referred to by its code throughout the client register.
    return def.id == RefBookId::ClientType && row.value(QStringLiteral("CLIENTTCODE")).toInt() == 13
           && !row.value(QStringLiteral("CLIENTTCODE")).isNull();
}

namespace {
// A value as it is written: a money column's is held to AmountRule.
QVariant storedValue(const QString &field, const QVariant &value)
{
    // Only columns in amountFields pass through AmountRule::checked; others are written unchanged.
    return RefBookRules::amountFields().contains(field) ? AmountRule::checked(value) : value;
}

// Whether an edited amount is the one the row holds (both none included).
bool sameAmount(const QVariant &stored, const QVariant &edited)
{
    // Both null count as the same and one null as a change; otherwise values compare as doubles,
    // so 10.005 stored and 10.005 edited are the same amount.
    if (stored.isNull() || edited.isNull())
        return stored.isNull() && edited.isNull();
    return stored.toDouble() == edited.toDouble();
}
} // namespace

int RefBookStore::insert(const QSqlDatabase &db, const RefBookDef &def, const QVariantMap &record)
{
    // Checked before any SQL: a book that cannot be added to, or that has no code column, throws
    // std::invalid_argument.
    if (!def.canAdd || def.codeField.isEmpty())
        throw std::invalid_argument("book is not added to");
    QStringList cols{def.codeField};
    QVariantMap params;
    // A key column that is also edited (the operation type) is written from the record.
    for (const QString &k : def.keyFields)
        if (k != def.codeField && !def.dataFields.contains(k)) {
            cols << k;
            params.insert(k, record.value(k));
        }
    for (const QString &f : def.dataFields) {
        cols << f;
        params.insert(f, storedValue(f, record.value(f)));
    }
    QStringList marks;
    // Each placeholder carries its column's name, matching the keys of params.
    for (const QString &c : cols)
        marks << QLatin1Char(':') + c;
    const QString sql = QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(def.table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    int code = 0;
    // The code is taken inside the operation: when another workstation takes it first,
    // the whole insert runs again with the next one.
    Sql::runWrite(db, [&] {
        // Each run overwrites the code in params, so the returned code is the one the last run
        // inserted.
        code = GetNextCode(db, def.table, def.codeField);
        params.insert(def.codeField, code);
        Sql::exec(db, sql, params);
    });
    return code;
}

int RefBookStore::update(const QSqlDatabase &db, const RefBookDef &def, const QVariantMap &key,
                         const QVariantMap &record)
{
    if (!def.canEdit)
        throw std::invalid_argument("book is not edited");
    // Built first, so a bad key throws before the write starts.
    QVariantMap params = keyParams(def, key);
    QStringList sets, amounts;
    for (const QString &f : def.dataFields) {
        // SET binds unprefixed names while the where clause binds old_ ones, so an edited key
        // column can change value.
        sets << QStringLiteral("%1 = :%1").arg(f);
        if (RefBookRules::amountFields().contains(f))
            amounts << f;
    }
    int changed = 0;
    Sql::runWrite(db, [&] {
        // A money column is held to AmountRule where the edit changes it: a value stored
        // before the rule (a third decimal) stays as it is while the row's name changes.
        const QVariantMap before =
            amounts.isEmpty() ? QVariantMap()
                              : Sql::rows(db, QStringLiteral("select %1 from %2 where %3")
                                                  .arg(amounts.join(QStringLiteral(", ")), def.table, whereKey(def)),
                                          params)
                                    .value(0);
        // When the row is gone the query gives no rows, before is empty and every amount counts as
        // changed; the update then changes nothing.
        for (const QString &f : def.dataFields) {
            const QVariant now = record.value(f);
            // Example: a stored BETMIN of 10.005 with a record of 10.005 is bound as it is; a
            // record of 10.01 goes through storedValue.
            params.insert(f, amounts.contains(f) && sameAmount(before.value(f), now) ? now : storedValue(f, now));
        }
        // Answers 0 when no row matches the old key values.
        changed = Sql::exec(db, QStringLiteral("update %1 set %2 where %3")
                                    .arg(def.table, sets.join(QStringLiteral(", ")), whereKey(def)),
                            params);
    });
    return changed;
}

int RefBookStore::remove(const QSqlDatabase &db, const RefBookDef &def, const QVariantMap &key)
{
    if (!def.canDelete)
        throw std::invalid_argument("book is not deleted from");
    const QVariantMap params = keyParams(def, key);
    // The key match and the unused guard form one where clause, so the check and the delete happen
    // in the same statement.
    QString where = whereKey(def);
    const QString unused = unusedCondition(def);
    if (!unused.isEmpty())
        where += QStringLiteral(" and ") + unused;
    int deleted = 0;
    Sql::runWrite(db, [&] {
        deleted = Sql::exec(db, QStringLiteral("delete from %1 where %2").arg(def.table, where), params);
        // Nothing deleted: either another workstation deleted the row already, or it is in use.
        if (deleted == 0
            && Sql::scalar(db, QStringLiteral("select count(*) from %1 where %2").arg(def.table, whereKey(def)), params)
                       .toInt()
                   > 0)
            throw RowInUse();
    });
    return deleted;
}
