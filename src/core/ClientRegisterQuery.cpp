/*
 * Builds the client register's SQL as a list of lines. The 22 fixed lines come first, then 21
 * spare lines: search box i owns spare line FixedLineCount + i, and the last spare line holds the
 * ordering. searchParams binds the patterns for exactly the boxes whose clause uses a parameter.
 * The caller binds the flag parameters. For a sort by a reference-book name, sql() rewrites the
 * same lines into a union of two selects.
 */
#include "ClientRegisterQuery.h"

#include "SearchText.h"

#include <QHash>
#include <QLocale>

namespace {

// Twenty-two fixed lines; the photographs are read for the shown client only.
const QStringList &fixedLines()
{
    // Each filter is written as "(:flag = 0 or condition)". One fixed text therefore serves every
    // combination of filters, and binding a flag to 0 switches its condition off. The "from Client
    // c" line must stay exactly as fromLine() spells it, because sql() finds it by text.
    static const QStringList lines = {
        QStringLiteral("select c.CLIENTCODE, c.STOLCODE, c.STCODE, c.USERCODE, c.CLIENTTCODE, c.GAMECODE, c.REGDATE,"),
        QStringLiteral("  c.NICKNAME, c.FIO, c.ADRES, c.PHONE, c.PASSPORT, c.BITHDAY, c.ID, c.WORKPLACE, c.HARACTER,"),
        QStringLiteral("  c.CLUBMEMBER, c.BETMIN, c.BETMAX, c.LOOSEMAX, c.WINMAX, c.LOVEGAME, c.PLAYSYSTEM, c.BONUS,"),
        QStringLiteral("  c.DEBET, c.CREDIT, c.CHECKSUM, c.REZERV, c.CRESULT, c.CDROP, c.ISACTIVE, c.SEX, c.EMAIL, c.CAR,"),
        QStringLiteral("  cs.STATENAME, ct.CLIENTTNAME, g.GAMENAME, s.STOLNAME,"),
        QStringLiteral("  (select max(io.CLIENTIN) from ClientInOut io where io.CLIENTCODE = c.CLIENTCODE) as CLIENTIN"),
        QStringLiteral("from Client c"),
        QStringLiteral("  left join clientstate cs on cs.STCODE = c.STCODE"),
        QStringLiteral("  left join clienttype ct on ct.CLIENTTCODE = c.CLIENTTCODE"),
        QStringLiteral("  left join tgame g on g.GAMECODE = c.GAMECODE"),
        QStringLiteral("  left join Stoly s on s.STOLCODE = c.STOLCODE"),
        QStringLiteral("where c.ISACTIVE = 1"),
        QStringLiteral("  and (:ch_cl_t = 0 or c.CLIENTTCODE = :cl_type) and (:ch_game = 0 or c.GAMECODE = :game)"),
        QStringLiteral("  and (:ch_state = 0 or c.STCODE = :state) and (:ch_member = 0 or c.CLUBMEMBER = :member)"),
        // REGDATE holds its time of day: "До" takes in the whole day it names.
        QStringLiteral("  and (:ch_lrd = 0 or c.REGDATE >= :lrdate)"
                       " and (:ch_hrd = 0 or c.REGDATE < dateadd(1 day to cast(:hrdate as timestamp)))"),
        QStringLiteral("  and (:ch_bm = 0 or c.BETMIN <= :betmin) and (:ch_bmax = 0 or c.BETMAX >= :betmax)"),
        QStringLiteral("  and (:ch_bonus = 0 or c.BONUS >= :bonus) and (:ch_maxl = 0 or c.LOOSEMAX >= :maxlos)"),
        QStringLiteral("  and (:ch_maxw = 0 or c.WINMAX >= :maxwin) and (:ch_cr = 0 or c.CREDIT >= :credit)"),
        QStringLiteral("  and (:ch_sex = 0 or c.SEX = :sex) and (:ch_stol = 0 or c.STOLCODE = :stol)"),
        QStringLiteral("  and (:ch_user = 0 or c.USERCODE = :userc)"),
        QStringLiteral("  and (:ch_in = 0 or (select getExactTimestamp() from rdb$database)"),
        QStringLiteral("    - (select max(i2.CLIENTIN) from ClientInOut i2 where i2.CLIENTCODE = c.CLIENTCODE) >= :maxin)"),
    };
    return lines;
}

struct SearchClause
{
    const char *param;
    // Only the values below are read from each clause: the parameter name, the clause text, the
    // width and the capitals flag.
    const char *clause; // "%1" stands for the bound pattern
    int width;          // of the column (or expression) searched
    // Whether the typed text is upper-cased, to match the upper() applied to the column in the
    // clause.
    bool capitals;
};

// In the order of ClientRegisterQuery::Search; widths as in db/schema.sql.
const std::array<SearchClause, ClientRegisterQuery::SearchCount> searchClauses = {{
    {"s_fio", "  and upper(c.FIO) like %1", 50, true},
    {"s_adres", "  and upper(c.ADRES) like %1", 40, true},
    {"s_workplace", "  and upper(c.WORKPLACE) like %1", 40, true},
    {"s_phone", "  and c.PHONE like %1", 30, false},
    {"s_passport", "  and upper(c.PASSPORT) like %1", 80, true},
    {"s_nickname", "  and upper(c.NICKNAME) like %1", 20, true},
    {"s_lovegame", "  and upper(c.LOVEGAME) like %1", 40, true},
    {"s_id", "  and cast(c.ID as varchar(12)) like %1", 12, false},
    {"s_haracter", "  and upper(c.HARACTER) like %1", 80, true},
    {"s_car", "  and upper(c.CAR) like %1", 40, true},
    {"s_card", "  and exists (select 1 from cards cd where cd.CLIENTCODE = c.CLIENTCODE and cd.ISACTIVE = 1"
               " and upper(cd.CARDNAME) like %1)",
     40, true},
}};

// The fields the register can be ordered by, with the expression that orders them.
const QHash<QString, QString> &sortExpressions()
{
    // Maps every selected client column to its "c." expression, and each joined name to its table
    // alias. CLIENTIN maps to the subselect's column alias, and MEMBER is an extra key for
    // CLUBMEMBER. All keys are in capitals, and callers upper-case the field before looking it up.
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        for (const char *f : {"CLIENTCODE", "STOLCODE", "STCODE", "USERCODE", "CLIENTTCODE", "GAMECODE", "REGDATE",
                              "NICKNAME", "FIO", "ADRES", "PHONE", "PASSPORT", "BITHDAY", "ID", "WORKPLACE",
                              "HARACTER", "CLUBMEMBER", "BETMIN", "BETMAX", "LOOSEMAX", "WINMAX", "LOVEGAME",
                              "PLAYSYSTEM", "BONUS", "DEBET", "CREDIT", "CHECKSUM", "REZERV", "CRESULT", "CDROP",
                              "ISACTIVE", "SEX", "EMAIL", "CAR"})
            m.insert(QString::fromLatin1(f), QStringLiteral("c.") + QString::fromLatin1(f));
        m.insert(QStringLiteral("MEMBER"), QStringLiteral("c.CLUBMEMBER"));
        m.insert(QStringLiteral("STATENAME"), QStringLiteral("cs.STATENAME"));
        m.insert(QStringLiteral("CLIENTTNAME"), QStringLiteral("ct.CLIENTTNAME"));
        m.insert(QStringLiteral("GAMENAME"), QStringLiteral("g.GAMENAME"));
        m.insert(QStringLiteral("STOLNAME"), QStringLiteral("s.STOLNAME"));
        m.insert(QStringLiteral("CLIENTIN"), QStringLiteral("CLIENTIN"));
        return m;
    }();
    return map;
}

// The reference books whose names the register sorts by. Sorting the whole register by a
// joined name makes the server sort every client before the first row comes back; driven
// from the book's own index on the name instead, the clients of each entry follow through
// the client's index on the code, so the first rows come at once whatever the size.
struct BookSort
{
    // The sort key as setSort receives it (upper-cased), the book's table, and the code column
    // shared by the book and Client.
    const char *field;
    const char *book;
    const char *code;
};
// Only these three books get the two-part statement. STOLNAME is sorted with a plain order by.
const std::array<BookSort, 3> bookSorts = {{
    {"STATENAME", "clientstate", "STCODE"},
    {"CLIENTTNAME", "clienttype", "CLIENTTCODE"},
    {"GAMENAME", "tgame", "GAMECODE"},
}};

const QString &fromLine()
{
    // Must equal the fixed from-line character for character; sql() replaces it through indexOf.
    static const QString line = QStringLiteral("from Client c");
    return line;
}

} // namespace

ClientRegisterQuery::ClientRegisterQuery() = default;

const QStringList &ClientRegisterQuery::flagNames()
{
    // Sixteen names, one for each flag that appears in the fixed lines.
    static const QStringList names = {
        QStringLiteral("ch_cl_t"), QStringLiteral("ch_game"),  QStringLiteral("ch_state"), QStringLiteral("ch_member"),
        QStringLiteral("ch_lrd"),  QStringLiteral("ch_hrd"),   QStringLiteral("ch_bm"),    QStringLiteral("ch_bmax"),
        QStringLiteral("ch_bonus"), QStringLiteral("ch_maxl"), QStringLiteral("ch_maxw"),  QStringLiteral("ch_cr"),
        QStringLiteral("ch_sex"),  QStringLiteral("ch_stol"),  QStringLiteral("ch_user"),  QStringLiteral("ch_in")};
    return names;
}

void ClientRegisterQuery::setSearch(Search box, const QString &text)
{
    m_search[static_cast<size_t>(box)] = text;
}

void ClientRegisterQuery::clearSearches()
{
    for (QString &s : m_search)
        s.clear();
}

bool ClientRegisterQuery::canSortBy(const QString &field)
{
    // The lookup ignores case, as setSort's does.
    return sortExpressions().contains(field.toUpper());
}

bool ClientRegisterQuery::setSort(const QString &field, bool descending)
{
    const auto it = sortExpressions().constFind(field.toUpper());
    if (it == sortExpressions().constEnd())
        return false;
    // The ordering line is replaced only for a known field. An unknown one returns above with the
    // old ordering and the old book sort kept.
    m_orderLine = QStringLiteral("order by ") + it.value()
        + (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    m_descending = descending;
    // Reset first, so a sort by a plain column after a book sort no longer produces the union.
    m_bookSort = -1;
    for (size_t i = 0; i < bookSorts.size(); ++i)
        if (it.key() == QLatin1String(bookSorts[i].field))
            m_bookSort = int(i);
    return true;
}

void ClientRegisterQuery::clearSort()
{
    // m_descending is left as it is; it is read only while a book sort is set.
    m_orderLine.clear();
    m_bookSort = -1;
}

QString ClientRegisterQuery::searchParamName(Search box)
{
    return QString::fromLatin1(searchClauses[static_cast<size_t>(box)].param);
}

int ClientRegisterQuery::searchWidth(Search box) { return searchClauses[static_cast<size_t>(box)].width; }

QString ClientRegisterQuery::boundText(int box) const
{
    const QString &text = m_search[static_cast<size_t>(box)];
    // QLocale() is the default locale, so capitals follow the workstation's case rules. Phone and
    // ID text is bound as typed.
    return searchClauses[static_cast<size_t>(box)].capitals ? QLocale().toUpper(text) : text;
}

QStringList ClientRegisterQuery::lines() const
{
    QStringList out = fixedLines();
    for (int i = 0; i < SpareLineCount; ++i)
        out << QString();
    for (int i = 0; i < SearchCount; ++i) {
        if (m_search[static_cast<size_t>(i)].isEmpty())
            continue;
        const SearchClause &c = searchClauses[static_cast<size_t>(i)];
        // Text that cannot fit the column gets the no-match clause, which has no parameter.
        // searchParams leaves the value out in the same case, so every parameter in the statement
        // has a value.
        out[FixedLineCount + i] = SearchText::canMatch(boundText(i), c.width)
            ? QString::fromLatin1(c.clause).arg(SearchText::patternParam(QString::fromLatin1(c.param), c.width))
            : SearchText::noMatchClause();
    }
    // Empty when no sort is set, which leaves the rows in whatever order the server returns them.
    out[FixedLineCount + SpareLineCount - 1] = m_orderLine;
    return out;
}

QString ClientRegisterQuery::sql() const
{
    const QStringList all = lines();
    if (m_bookSort < 0)
        return all.join(QLatin1Char('\n'));
    // First the clients with an entry in the book, in the order of its name; then, unordered,
    // those without one. Both parts take the same conditions.
    const BookSort &b = bookSorts[size_t(m_bookSort)];
    const QString book = QString::fromLatin1(b.book);
    const QString code = QString::fromLatin1(b.code);
    const QString name = QString::fromLatin1(b.field);
    QStringList conditions = all;
    // The ordering is the last line. Both parts keep the fixed conditions and the search clauses.
    conditions.removeLast(); // the ordering
    QStringList named = conditions;
    // An outer join keeps the book in front, whatever the server guesses of the flag-switched
    // conditions; an entry without clients drops out by "c.ISACTIVE = 1".
    named[named.indexOf(fromLine())] = QStringLiteral("from %1 ord left join Client c on c.%2 = ord.%2").arg(book, code);
    // Ascending is the default, so only DESC is written.
    named << QStringLiteral("order by ord.%1%2").arg(name, m_descending ? QStringLiteral(" DESC") : QString());
    QStringList nameless = conditions;
    // "not exists" also holds for a client whose code is null, because ord.code = null matches no
    // row. Clients with no code therefore land in this part too.
    nameless << QStringLiteral("  and not exists (select 1 from %1 ord where ord.%2 = c.%2)").arg(book, code);
    // The ordered part sits inside a derived table, where its own order by is allowed. The
    // unordered part follows it after union all.
    return QStringLiteral("select * from (\n") + named.join(QLatin1Char('\n')) + QStringLiteral("\n) named\nunion all\n")
        + nameless.join(QLatin1Char('\n'));
}

QVariantMap ClientRegisterQuery::searchParams() const
{
    QVariantMap params;
    for (int i = 0; i < SearchCount; ++i) {
        const QString text = boundText(i);
        const SearchClause &c = searchClauses[static_cast<size_t>(i)];
        if (!text.isEmpty() && SearchText::canMatch(text, c.width))
            params.insert(QString::fromLatin1(c.param), QStringLiteral("%") + text + QStringLiteral("%"));
    }
    return params;
}
