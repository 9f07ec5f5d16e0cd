#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// The statement of the card register's list of live cards: the columns and joins, the
// five flag-switched filter conditions, the free/issued clause, the two search clauses
// and the ordering. Typed text reaches the statement only as a bound "%text%" value;
// the sort field comes from a fixed list.
class CardListQuery
{
public:
    enum class Search { CardName, Fio };
    enum class Issued { All, Free, Given };
    // The filter dialog's choices; a flag is on while its value is valid.
    struct Filter
    {
        QVariant state;
        QVariant type;
        QVariant user;
        QVariant fromDate;
        QVariant toDate;
        Issued issued = Issued::All;
    };

    // The widths of Cards.CARDNAME and Client.FIO: the most a search box takes.
    static constexpr int CardNameWidth = 40;
    static constexpr int FioWidth = 50;
    static int searchWidth(Search box);

    // Empty text removes the box's clause; a text that no stored value can contain (see
    // SearchText) gets a clause matching nothing.
    void setSearch(Search box, const QString &text);
    void clearSearches();
    void setFilter(const Filter &filter) { m_filter = filter; }
    void clearFilter() { m_filter = Filter(); }
    // False, and the ordering unchanged, for a field the list cannot order by.
    bool setSort(const QString &field, bool descending);
    static bool canSortBy(const QString &field);

    QString sql() const;
    QVariantMap params() const;

    // One card's row with the list's columns, whether live or not (parameter :card).
    static QString cardSql();

    // One card's history, oldest first, with the operation's name by its pair of codes and
    // the client's nickname, the state's and the user's names by joins.
    static QString historySql(); // parameter :card

private:
    QString m_cardName;
    QString m_fio;
    Filter m_filter;
    QString m_order;
};
