/*
 * Builds the staff register's select statement and its parameters from the filter, the five search
 * boxes and the chosen order. sql() joins the fixed part with one line per search box, one for
 * employment and one for the ordering, each empty when unused. params() binds every switch flag
 * with its value, plus a pattern for each search that can match. Both apply the same test to each
 * search, so a search line names a parameter only when params() supplies it.
 */
#include "PersonalQuery.h"

#include "PersonCard.h"
#include "SearchText.h"
#include "WallTime.h"

#include <QHash>
#include <QLocale>

namespace {

// Each filter condition has the form "(:flag = 0 or test)", so a switch that is off binds 0 with a
// null value and the statement text stays the same whatever the filter.
const QString fixedPart = QStringLiteral(
    "select p.PERSCODE, p.PERSTCODE, p.POSCODE, p.FIO, p.ADRES, p.FORMERJOB, p.BIRTH, p.PHONE, p.EMPLOYDATE,\n"
    "  p.FIREDATE, p.CATEGORY, p.BESTGAME, p.HARACTER, p.BONUS, p.CHECKSUM, p.ISACTIVE, st.STATENAME, ps.POSNAME\n"
    "from person p\n"
    "  left join perstate st on st.PERSTCODE = p.PERSTCODE\n"
    "  left join positions ps on ps.POSCODE = p.POSCODE\n"
    "where p.ISACTIVE = 1\n"
    "  and (:ch_lb = 0 or p.BIRTH >= :lbirth) and (:ch_hb = 0 or p.BIRTH < :hbirth)\n"
    "  and (:ch_le = 0 or p.EMPLOYDATE >= :lemp) and (:ch_he = 0 or p.EMPLOYDATE < :hemp)\n"
    "  and (:ch_lf = 0 or p.FIREDATE >= :lfire) and (:ch_hf = 0 or p.FIREDATE < :hfire)\n"
    "  and (:ch_pos = 0 or p.POSCODE = :pos) and (:ch_state = 0 or p.PERSTCODE = :state)\n"
    "  and (:ch_cat = 0 or p.CATEGORY >= :cat)");

struct SearchClause
{
    const char *param;
    const char *clause; // "%1" stands for the bound pattern
    int width;          // of the column searched
    bool prefixOnly;    // the name begins with the text; the others contain it
    bool capitals;
};

// In the order of PersonalQuery::Search.
const std::array<SearchClause, PersonalQuery::SearchCount> searchClauses = {{
    {"s_fio", "  and upper(p.FIO) like %1 escape '\\'", PersonCard::FioLength, true, true},
    {"s_phone", "  and p.PHONE like %1 escape '\\'", PersonCard::PhoneLength, false, false},
    {"s_adres", "  and upper(p.ADRES) like %1 escape '\\'", PersonCard::AdresLength, false, true},
    {"s_bestgame", "  and upper(p.BESTGAME) like %1 escape '\\'", PersonCard::BestGameLength, false, true},
    {"s_formerjob", "  and upper(p.FORMERJOB) like %1 escape '\\'", PersonCard::FormerJobLength, false, true},
}};

// Boxes on capitalised columns upper-case the typed text with the current locale, so "ivan" meets
// upper(p.FIO) as "IVAN" and matches a stored "Ivan".
QString boundText(const SearchClause &c, const QString &text) { return c.capitals ? QLocale().toUpper(text) : text; }

// Built once on first use. Keys are upper-case field names and values the qualified columns, so
// only these 13 fields can reach an order by clause.
const QHash<QString, QString> &sortExpressions()
{
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        for (const char *f : {"FIO", "ADRES", "FORMERJOB", "BIRTH", "PHONE", "EMPLOYDATE", "FIREDATE", "CATEGORY",
                              "BESTGAME", "HARACTER", "BONUS"})
            m.insert(QString::fromLatin1(f), QStringLiteral("p.") + QString::fromLatin1(f));
        m.insert(QStringLiteral("POSNAME"), QStringLiteral("ps.POSNAME"));
        m.insert(QStringLiteral("STATENAME"), QStringLiteral("st.STATENAME"));
        return m;
    }();
    return map;
}

// A lower bound from the start of its day, an upper bound up to the end of its day.
void bound(QVariantMap &params, const char *flag, const char *value, const QDateTime &picked, bool upper)
{
    // An invalid pick binds the flag 0 and a null value, which turns its condition off.
    const QDate date = picked.isValid() ? picked.date() : QDate();
    params.insert(QString::fromLatin1(flag), date.isValid() ? 1 : 0);
    // An upper bound binds the start of the next day, so with "p.BIRTH < :hbirth" a pick of 5
    // March keeps births on 5 March and drops those on 6 March.
    params.insert(QString::fromLatin1(value),
                  date.isValid() ? QVariant(WallTime::make(upper ? date.addDays(1) : date)) : QVariant());
}

void choice(QVariantMap &params, const char *flag, const char *value, const QVariant &v)
{
    // A set choice binds 1 with its value as an int; a null one binds 0 and null.
    params.insert(QString::fromLatin1(flag), v.isNull() ? 0 : 1);
    params.insert(QString::fromLatin1(value), v.isNull() ? QVariant() : QVariant(v.toInt()));
}

} // namespace

int PersonalQuery::searchWidth(Search box) { return searchClauses[static_cast<size_t>(box)].width; }

PersonalQuery::Sort PersonalQuery::clickSort(const Sort &current, const QString &field)
{
    Sort next = current;
    // The field comparison ignores case: {FIO, asc} clicked on "fio" gives {FIO, desc}, and {FIO,
    // desc} clicked on "phone" gives {PHONE, desc}.
    if (!current.field.isEmpty() && current.field.compare(field, Qt::CaseInsensitive) == 0)
        next.descending = !current.descending;
    next.field = field.toUpper();
    return next;
}

bool PersonalQuery::canSortBy(const QString &field) { return sortExpressions().contains(field.toUpper()); }

void PersonalQuery::setFilter(const Filter &filter)
{
    m_filter = filter;
    m_filtered = true;
}

void PersonalQuery::clearFilter()
{
    m_filter = Filter();
    m_filtered = false;
}

void PersonalQuery::setSearch(Search box, const QString &text) { m_search[static_cast<size_t>(box)] = text; }

void PersonalQuery::clearSearches()
{
    for (QString &s : m_search)
        s.clear();
}

bool PersonalQuery::setSort(const Sort &sort)
{
    // An empty field is accepted and removes the ordering; a field outside sortExpressions is
    // rejected before anything changes.
    if (!sort.field.isEmpty() && !canSortBy(sort.field))
        return false;
    m_sort = sort;
    m_sort.field = sort.field.toUpper();
    return true;
}

QString PersonalQuery::sql() const
{
    QStringList lines{fixedPart};
    // Every box adds one line, even an empty one, so each box keeps its own line in the statement.
    for (int i = 0; i < SearchCount; ++i) {
        const QString &text = m_search[static_cast<size_t>(i)];
        const SearchClause &c = searchClauses[static_cast<size_t>(i)];
        if (text.isEmpty())
            lines << QString();
        else if (!SearchText::canMatch(boundText(c, text), c.width))
            lines << SearchText::noMatchClause();
        else
            lines << QString::fromLatin1(c.clause).arg(SearchText::patternParam(QString::fromLatin1(c.param), c.width));
    }
    QString employment;
    // The employment clause applies only while filtering is on; Employment::All adds nothing.
    if (m_filtered && m_filter.employment == Employment::Dismissed)
        employment = QStringLiteral("  and p.FIREDATE is not null");
    else if (m_filtered && m_filter.employment == Employment::Working)
        employment = QStringLiteral("  and p.FIREDATE is null");
    lines << employment;
    // m_sort changes only through setSort, which admits only fields of sortExpressions, so value()
    // finds an expression here.
    lines << (m_sort.field.isEmpty() ? QString()
                                     : QStringLiteral("order by ") + sortExpressions().value(m_sort.field)
                                           + (m_sort.descending ? QStringLiteral(" desc") : QStringLiteral(" asc")));
    return lines.join(QLatin1Char('\n'));
}

QVariantMap PersonalQuery::params() const
{
    // With filtering off, a default Filter binds every switch to 0, whatever m_filter holds.
    const Filter f = m_filtered ? m_filter : Filter();
    QVariantMap p;
    bound(p, "ch_lb", "lbirth", f.lbirth, false);
    bound(p, "ch_hb", "hbirth", f.hbirth, true);
    bound(p, "ch_le", "lemp", f.lemp, false);
    bound(p, "ch_he", "hemp", f.hemp, true);
    bound(p, "ch_lf", "lfire", f.lfire, false);
    bound(p, "ch_hf", "hfire", f.hfire, true);
    choice(p, "ch_pos", "pos", f.pos);
    choice(p, "ch_state", "state", f.state);
    choice(p, "ch_cat", "cat", f.cat);
    for (int i = 0; i < SearchCount; ++i) {
        const SearchClause &c = searchClauses[static_cast<size_t>(i)];
        const QString text = boundText(c, m_search[static_cast<size_t>(i)]);
        // The same test as in sql(), so a pattern is bound exactly when its clause names the
        // parameter.
        if (text.isEmpty() || !SearchText::canMatch(text, c.width))
            continue;
        const QString literal = likeLiteral(text);
        p.insert(QString::fromLatin1(c.param),
                 c.prefixOnly ? literal + QLatin1Char('%') : QLatin1Char('%') + literal + QLatin1Char('%'));
    }
    return p;
}

QString PersonalQuery::likeLiteral(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Backslash, percent and underscore each get a backslash before them, matching the
        // clauses' escape character; for example "50%" becomes "50\%".
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}
