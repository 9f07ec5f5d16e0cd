#pragma once
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <array>

// The statement of the client register: a fixed part (columns, joins, the live-client
// condition and the sixteen flag-switched filter conditions) followed by spare lines that
// the register fills with its search clauses and its ordering. Each search box and the
// sort own one spare line, so none of them overwrites another. Typed text only ever
// reaches the statement as a bound parameter; the sort column comes from a fixed list.
class ClientRegisterQuery
{
public:
    enum class Search { Fio, Adres, Workplace, Phone, Passport, Nickname, LoveGame, Id, Haracter, Car, CardName };
    static constexpr int SearchCount = 11;
    static constexpr int FixedLineCount = 22; // the number of the first spare line
    static constexpr int SpareLineCount = 21;

    ClientRegisterQuery();

    // The flag parameters of the filter conditions, in the order of the filter dialog.
    static const QStringList &flagNames();

    // Empty text removes the box's clause. The value parameter holds "%" + text + "%",
    // in capitals (workstation locale) for every box but the phone and the code. A text
    // that no stored value can contain (see SearchText) gets a clause matching nothing.
    void setSearch(Search box, const QString &text);
    void clearSearches();
    QString searchText(Search box) const { return m_search[static_cast<size_t>(box)]; }

    // Sorts by a field of the statement ("MEMBER" sorts by CLUBMEMBER). Answers false and
    // leaves the ordering unchanged for a field the statement cannot order by. A name from a
    // reference book (state, type, game) orders the clients that have one by it, either way,
    // and puts those without one (no code, or a code the book lacks) after them.
    bool setSort(const QString &field, bool descending);
    void clearSort();
    static bool canSortBy(const QString &field);

    // Every line of the statement (fixed and spare) and the search parameter values.
    QStringList lines() const;
    // The statement to run: the lines, or for a reference-book sort the same select in two
    // parts (see sql()).
    QString sql() const;
    QVariantMap searchParams() const;
    static QString searchParamName(Search box);
    // The width of the column a box searches: the most its edit box takes.
    static int searchWidth(Search box);

private:
    QString boundText(int box) const; // the text as the pattern holds it
    std::array<QString, SearchCount> m_search;
    QString m_orderLine;
    int m_bookSort = -1; // the reference book the register is sorted by, or -1
    bool m_descending = false;
};
