/*
 * Builds the card register's statements and their bound values. cardRowHead holds the select list
 * and four outer joins shared by the list and single-card statements. sql() adds the live-card
 * condition, five conditions switched by :ch_ flags, the issued clause, the search clauses and the
 * ordering. params() must agree with sql(): it binds a flag and a value for every filter, and
 * binds s_card and s_fio only when sql() used a pattern clause. A sort field passes through
 * sortFields, so only fixed column expressions reach the ordering.
 */
#include "CardListQuery.h"

#include "SearchText.h"

#include <QLocale>

namespace {
// Upper-cases with the current locale, so Cyrillic letters are upper-cased too.
QString upper(const QString &text) { return QLocale().toUpper(text); }
// Example: "ива" becomes "%ИВА%".
QString pattern(const QString &text) { return QLatin1Char('%') + upper(text) + QLatin1Char('%'); }

// A search clause; "%1" stands for the bound pattern. A text no value can contain
// matches nothing instead.
QString searchClause(const QString &text, const char *clause, const char *param, int width)
{
    // Otherwise the clause's "%1" is replaced by what SearchText::patternParam gives for the
    // parameter name and width.
    if (!SearchText::canMatch(upper(text), width))
        return SearchText::noMatchClause();
    return QString::fromLatin1(clause).arg(SearchText::patternParam(QString::fromLatin1(param), width));
}

// The fields a column title may sort by, as the statement names them.
const QMap<QString, QString> &sortFields()
{
    static const QMap<QString, QString> fields{
        {"CARDNAME", "cards.cardname"},   {"FIO", "client.fio"},           {"NICKNAME", "client.nickname"},
        {"STATENAME", "cardstate.statename"}, {"CARDDATE", "cards.carddate"}, {"CARDTNAME", "cardtype.cardtname"},
        {"USERNAME", "users.username"},   {"CARDCODE", "cards.cardcode"},
    };
    return fields;
}
} // namespace

int CardListQuery::searchWidth(Search box) { return box == Search::CardName ? CardNameWidth : FioWidth; }

void CardListQuery::setSearch(Search box, const QString &text)
{
    (box == Search::CardName ? m_cardName : m_fio) = text;
}

void CardListQuery::clearSearches()
{
    m_cardName.clear();
    m_fio.clear();
}

bool CardListQuery::canSortBy(const QString &field)
{
    // The lookup ignores case: "fio" and "FIO" are both accepted.
    return sortFields().contains(field.toUpper());
}

bool CardListQuery::setSort(const QString &field, bool descending)
{
    if (!canSortBy(field))
        return false;
    // Example: setSort("fio", true) gives "order by client.fio DESC". The ordering stays until the
    // next accepted setSort; clearing searches or the filter leaves it.
    m_order = QStringLiteral("order by ") + sortFields().value(field.toUpper())
        + (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    return true;
}

namespace {
// The columns and joins of a card row, as the list and the card monitor show it.
const QStringList &cardRowHead()
{
    static const QStringList head{
        "select cardstate.statename, cardtype.cardtname, cards.cardcode, cards.cardtcode, cards.usercode,",
        "  cards.clientcode, cards.statecode, cards.carddate, client.fio, cards.cardname, users.username,",
        "  client.nickname, cards.isactive",
        "from cards",
        "  left outer join client on client.clientcode = cards.clientcode",
        "  left outer join cardtype on cardtype.cardtcode = cards.cardtcode",
        "  left outer join cardstate on cardstate.statecode = cards.statecode",
        "  left outer join users on users.usercode = cards.usercode",
    };
    return head;
}
} // namespace

QString CardListQuery::cardSql()
{
    // The single-card statement has no isactive condition, so an inactive card is found as well.
    return (cardRowHead() + QStringList{QStringLiteral("where cards.cardcode = :card")}).join(QLatin1Char('\n'));
}

QString CardListQuery::sql() const
{
    QStringList s = cardRowHead();
    s << QStringList{
        "where cards.isactive = 1",
        "  and (:ch_st = 0 or cards.statecode = :state)",
        "  and (:ch_t = 0 or cards.cardtcode = :type)",
        "  and (:ch_u = 0 or cards.usercode = :user)",
        "  and (:ch_lrd = 0 or cards.carddate >= :lrdate)",
        "  and (:ch_hrd = 0 or cards.carddate <= :hrdate)",
    };
    // Issued::All adds no clause.
    if (m_filter.issued == Issued::Free)
        s << QStringLiteral("  and cards.clientcode is null");
    else if (m_filter.issued == Issued::Given)
        s << QStringLiteral("  and cards.clientcode is not null");
    if (!m_cardName.isEmpty())
        s << searchClause(m_cardName, "  and upper(cards.cardname) like %1", "s_card", CardNameWidth);
    if (!m_fio.isEmpty())
        s << searchClause(m_fio,
                          "  and exists (select 1 from client c where c.clientcode = cards.clientcode "
                          "and upper(c.fio) like %1)",
                          "s_fio", FioWidth);
    // The ordering must come last in the statement.
    if (!m_order.isEmpty())
        s << m_order;
    return s.join(QLatin1Char('\n'));
}

QVariantMap CardListQuery::params() const
{
    // A flag is 1 only for a valid, non-null value; a null value is still bound, but its condition
    // is switched off.
    auto flag = [](const QVariant &v) { return v.isValid() && !v.isNull() ? 1 : 0; };
    QVariantMap p{
        {"ch_st", flag(m_filter.state)},     {"state", m_filter.state},  {"ch_t", flag(m_filter.type)},
        {"type", m_filter.type},             {"ch_u", flag(m_filter.user)}, {"user", m_filter.user},
        {"ch_lrd", flag(m_filter.fromDate)}, {"lrdate", m_filter.fromDate}, {"ch_hrd", flag(m_filter.toDate)},
        {"hrdate", m_filter.toDate},
    };
    // This is the same emptiness and canMatch test that sql() uses, so a pattern is bound only
    // when sql() used the pattern clause and not the no-match clause.
    if (!m_cardName.isEmpty() && SearchText::canMatch(upper(m_cardName), CardNameWidth))
        p.insert(QStringLiteral("s_card"), pattern(m_cardName));
    if (!m_fio.isEmpty() && SearchText::canMatch(upper(m_fio), FioWidth))
        p.insert(QStringLiteral("s_fio"), pattern(m_fio));
    return p;
}

QString CardListQuery::historySql()
{
    // The operation's name is joined on both flowcode and subcode, and rows with equal event and
    // input times keep a fixed order through rdb$db_key.
    return QStringLiteral(
        "select h.*, f.flowname as FlowName, c.nickname as NickName, s.statename as StateName, "
        "u.username as UserName from CardHist h "
        "left outer join cardflow f on f.flowcode = h.flowcode and f.subcode = h.subcode "
        "left outer join client c on c.clientcode = h.clientcode "
        "left outer join cardstate s on s.statecode = h.statecode "
        "left outer join users u on u.usercode = h.usercode "
        "where h.cardcode = :card order by h.eventtime, h.inputtime, h.rdb$db_key");
}
