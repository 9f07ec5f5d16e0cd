#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <array>

// The statement of the staff register: the columns of Person with the state and position
// names, the live-row condition and nine conditions switched by the filter, followed by one
// line for each further clause (five search boxes, the employment choice, the ordering), so
// each source replaces only its own line. Typed text reaches the statement only as a bound
// parameter; the sort column comes from a fixed list.
class PersonalQuery
{
public:
    enum class Search { Fio, Phone, Adres, BestGame, FormerJob };
    static constexpr int SearchCount = 5;
    enum class Employment { All, Dismissed, Working };

    // The filter dialog's choice. An invalid bound is a switch that is off. A bound is the
    // picker's value, time of day included; only its date counts (a lower bound takes its
    // own day, an upper bound its whole day), since the stored dates are at 00:00.
    struct Filter
    {
        QDateTime lbirth, hbirth, lemp, hemp, lfire, hfire;
        QVariant pos, state, cat; // null: the switch is off
        Employment employment = Employment::All;
    };

    // The remembered order: a field of the fixed list and its direction.
    struct Sort
    {
        QString field; // empty: no order yet
        bool descending = false;
    };
    // A click on the title of a column showing `field`: the same column reverses the
    // direction, another keeps it (ascending before the first click).
    static Sort clickSort(const Sort &current, const QString &field);
    static bool canSortBy(const QString &field);

    // Applies a filter (filtering on) or removes every switched condition and the
    // employment clause (filtering off). Searches and the order stay.
    void setFilter(const Filter &filter);
    void clearFilter();
    bool filtered() const { return m_filtered; }
    Filter filter() const { return m_filter; }

    // Empty text removes the box's clause; a text that no stored value can contain (see
    // SearchText) gets a clause matching nothing.
    void setSearch(Search box, const QString &text);
    // The width of the column a box searches: the most its edit box takes.
    static int searchWidth(Search box);
    QString searchText(Search box) const { return m_search[static_cast<size_t>(box)]; }
    void clearSearches();

    // False, and the order unchanged, for a field outside the fixed list.
    bool setSort(const Sort &sort);
    Sort sort() const { return m_sort; }

    QString sql() const;
    // Every parameter of sql(): the nine switches (0/1) with their values and the searches.
    QVariantMap params() const;

    // Text as a "like" pattern matches it literally ("%" and "_" are no wildcards).
    static QString likeLiteral(const QString &text);

private:
    std::array<QString, SearchCount> m_search;
    Filter m_filter;
    bool m_filtered = false;
    Sort m_sort;
};
