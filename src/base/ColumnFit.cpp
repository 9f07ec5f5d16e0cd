#include "ColumnFit.h"

#include <QFontMetricsF>
#include <QStringView>

namespace {
// A cell's text is drawn 3 units in from each side of its frame; a little more keeps a
// figure clear of the rounding between the measured and the drawn advance.
constexpr double CellRoom = 8;
// Free text keeps at least this many average characters when columns are squeezed.
constexpr int TextLeastChars = 8;
constexpr double FloorPoints = 7;

bool isFigureChar(QChar ch, bool &digit)
{
    if (ch.isDigit()) {
        digit = true;
        return true;
    }
    return ch.isSpace() || QStringView(u".,:;-+/()%№#*'\u2212").contains(ch);
}

bool isMonthName(QStringView word)
{
    if (word.size() < 3 || word.size() > 8)
        return false;
    static const QStringList months = {
        QStringLiteral("января"),  QStringLiteral("февраля"), QStringLiteral("марта"),    QStringLiteral("апреля"),
        QStringLiteral("мая"),     QStringLiteral("июня"),    QStringLiteral("июля"),     QStringLiteral("августа"),
        QStringLiteral("сентября"), QStringLiteral("октября"), QStringLiteral("ноября"),  QStringLiteral("декабря")};
    for (const QString &m : months)
        if (word.compare(m, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

double longestWord(const QString &text, const QFontMetricsF &fm)
{
    double widest = 0;
    for (const QStringView word : QStringView(text).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = qMax(widest, fm.horizontalAdvance(word.toString()));
    return widest;
}
} // namespace

ColumnFit::ColumnFit(const QFont &headerFont, const QFont &bodyFont) : m_bodyFont(bodyFont), m_headerFont(headerFont)
{
    m_textLeast = QFontMetricsF(bodyFont).averageCharWidth() * TextLeastChars + CellRoom;
}

bool ColumnFit::isFigure(const QString &text)
{
    // Word by word: figures with their separators, and at most one month name
    // ("15 марта 2026").
    bool digit = false;
    int months = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        qsizetype end = i;
        bool figure = true;
        for (; end < n && !text.at(end).isSpace(); ++end)
            figure = figure && isFigureChar(text.at(end), digit);
        if (!figure && (!isMonthName(QStringView(text).sliced(i, end - i)) || ++months > 1))
            return false;
        i = end + 1;
    }
    return digit;
}

void ColumnFit::setColumns(const QStringList &headers, const QList<double> &asked)
{
    const QFontMetricsF header(m_headerFont);
    m_columns.clear();
    for (int c = 0; c < headers.size(); ++c) {
        Column col;
        col.headerWord = longestWord(headers.at(c), header) + CellRoom;
        col.header = header.horizontalAdvance(headers.at(c)) + CellRoom;
        col.asked = c < asked.size() ? asked.at(c) : col.header;
        m_columns << col;
    }
}

// The sum of the characters' own advances, up to enough: the width of a cell without
// shaping it, which would cost as much as drawing it (kerning between figures only
// narrows them).
double ColumnFit::advance(const QString &text, double enough)
{
    double width = 0;
    for (const QChar ch : text) {
        auto it = m_advances.constFind(ch.unicode());
        if (it == m_advances.constEnd())
            it = m_advances.insert(ch.unicode(), QFontMetricsF(m_bodyFont).horizontalAdvance(ch));
        width += it.value();
        if (width > enough)
            break;
    }
    return width;
}

void ColumnFit::addRow(const QStringList &cells)
{
    for (int c = 0; c < cells.size() && c < m_columns.size(); ++c) {
        const QString &text = cells.at(c);
        if (text.isEmpty())
            continue;
        Column &col = m_columns[c];
        if (isFigure(text)) {
            const double w = advance(text, 1e9) + CellRoom;
            col.figure = qMax(col.figure, w);
            col.content = qMax(col.content, w);
        } else if (col.content < col.asked) {
            col.content = qMax(col.content, advance(text, col.asked) + CellRoom);
        }
    }
}

double ColumnFit::least(int column) const
{
    const Column &col = m_columns.at(column);
    const double text = qMin(qMin(col.asked, qMax(col.content, col.header)), m_textLeast);
    return qMax(qMax(col.headerWord, col.figure), text);
}

double ColumnFit::wanted(int column) const
{
    const Column &col = m_columns.at(column);
    return qMax(least(column), qMin(col.asked, qMax(col.content, col.header)));
}

double ColumnFit::asked(int column) const
{
    return qMax(least(column), m_columns.at(column).asked);
}

double ColumnFit::floorScale() const
{
    const double points = m_bodyFont.pixelSize() > 0 ? m_bodyFont.pixelSize() * 72.0 / 96.0 : m_bodyFont.pointSizeF();
    return points > FloorPoints ? FloorPoints / points : 1.0;
}

// The columns as asked when they fit; else each between what its content wants and what
// was asked; else between its least and what its content wants, free text giving way in
// proportion to the room it would like beyond its least.
QList<double> ColumnFit::squeeze(const QList<int> &columns, double width) const
{
    double askedSum = 0;
    double wantSum = 0;
    double leastSum = 0;
    for (int c : columns) {
        askedSum += asked(c);
        wantSum += wanted(c);
        leastSum += least(c);
    }
    QList<double> out;
    if (askedSum <= width) {
        for (int c : columns)
            out << asked(c);
    } else if (wantSum <= width) {
        const double share = askedSum > wantSum ? (width - wantSum) / (askedSum - wantSum) : 0;
        for (int c : columns)
            out << wanted(c) + (asked(c) - wanted(c)) * share;
    } else {
        const double share = wantSum > leastSum ? qMax(0.0, (width - leastSum) / (wantSum - leastSum)) : 0;
        for (int c : columns)
            out << least(c) + (wanted(c) - least(c)) * share;
    }
    return out;
}

ColumnFit::Plan ColumnFit::plan(QPageLayout::Orientation asked, double portraitWidth, double landscapeWidth) const
{
    QList<int> all;
    double wantSum = 0;
    double leastSum = 0;
    for (int c = 0; c < columnCount(); ++c) {
        all << c;
        wantSum += wanted(c);
        leastSum += least(c);
    }
    Plan plan;
    plan.orientation = asked;
    double width = asked == QPageLayout::Portrait ? portraitWidth : landscapeWidth;
    if (wantSum > width && landscapeWidth > width) {
        plan.orientation = QPageLayout::Landscape;
        width = landscapeWidth;
    }
    if (leastSum <= width / floorScale() || all.size() < 2) {
        plan.scale = leastSum > width ? qMax(floorScale(), width / leastSum) : 1.0;
        plan.bands << Band{all, squeeze(all, width / plan.scale)};
        return plan;
    }
    // At the smallest font the columns still do not fit: bands of columns, each led by the
    // key column, as many in each as fit the page: as wide as their content wants when that
    // takes no more pages than at their least.
    plan.scale = floorScale();
    const double room = width / plan.scale;
    const auto bands = [&](double (ColumnFit::*width)(int) const) {
        QList<QList<int>> out;
        int next = 1;
        while (next < all.size()) {
            QList<int> band{0};
            double used = (this->*width)(0);
            do {
                band << next;
                used += (this->*width)(next);
                ++next;
            } while (next < all.size() && used + (this->*width)(next) <= room);
            out << band;
        }
        return out;
    };
    QList<QList<int>> split = bands(&ColumnFit::wanted);
    if (const QList<QList<int>> tight = bands(&ColumnFit::least); tight.size() < split.size())
        split = tight;
    for (const QList<int> &band : split)
        plan.bands << Band{band, squeeze(band, room)};
    return plan;
}

QList<double> ColumnFit::fit(double width) const
{
    QList<int> all;
    double leastSum = 0;
    for (int c = 0; c < columnCount(); ++c) {
        all << c;
        leastSum += least(c);
    }
    QList<double> widths = squeeze(all, width);
    if (leastSum > width && leastSum > 0) {
        for (double &w : widths)
            w *= width / leastSum;
    }
    return widths;
}
