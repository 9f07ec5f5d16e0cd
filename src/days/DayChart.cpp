/*
 * Draws the day list as a chart. reload copies each row of the bound dataset into m_points, oldest
 * first. rebuild turns the points of the checked series into one bar series and at most one line,
 * over a category axis of day-end dates. The checkboxes sit in m_boxes in the same order as Series
 * and decide which series rebuild uses; each toggle rebuilds from the cached points without
 * rereading the dataset. The nested View handles the mouse itself and opens the owner's menu on a
 * right click that did not pan.
 */
#include "DayChart.h"

#include "Dataset.h"
#include "WallTime.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QValueAxis>
#include <QVBoxLayout>

namespace {
// One chartable column of the day list: its checkbox label and series name, the dataset field it
// reads, its colour, whether its box starts checked, and whether it is drawn as bars or as the
// line.
struct SeriesDef
{
    const char *name;
    const char *field;
    QColor color;
    bool active;
    bool bars;
};
// In the order they are drawn; the last is the line of the clients.
const SeriesDef Series[] = {
    {"Result", "DAYRESULT", QColor(Qt::red), true, true},
    {"Drop", "DAYDROP", QColor(Qt::blue), true, true},
    {"Credit", "ENDCRED", QColor(Qt::green), false, true},
    {"Debet", "ENDDEB", QColor(Qt::yellow), false, true},
    {"Клиенты", "CLIENTCOUNT", QColor(0, 255, 0), false, false},
};
// Must match the number of entries in Series and the size of Day::values, since both are indexed
// by the same i.
constexpr int SeriesCount = 5;

// Finds a series by its display name. An unknown name gives -1, which makes isSeriesActive false,
// setSeriesActive do nothing and values return an empty list.
int seriesIndex(const QString &name)
{
    for (int i = 0; i < SeriesCount; ++i)
        if (name == QString::fromUtf8(Series[i].name))
            return i;
    return -1;
}
} // namespace

// Zoom by the rubber band, pan with the right button held, the menu on a right click.
class DayChart::View : public QChartView
{
public:
    View(QChart *chart, DayChart *owner) : QChartView(chart, owner), m_owner(owner)
    {
        setRubberBand(QChartView::HorizontalRubberBand);
        setRenderHint(QPainter::Antialiasing);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::RightButton) {
            // Both points start at the press: m_pressAt measures the total drag for the
            // click-or-pan decision, and m_panFrom measures the step since the last move.
            m_panFrom = m_pressAt = e->position();
            m_panning = true;
            m_moved = false;
            e->accept();
            return;
        }
        QChartView::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (m_panning) {
            const QPointF d = e->position() - m_panFrom;
            // A drag counts as a pan only after it has gone more than 3 pixels (Manhattan
            // distance) from the press, so a slightly shaky right click still opens the menu.
            if ((e->position() - m_pressAt).manhattanLength() > 3)
                m_moved = true;
            // The chart scrolls by the negative of the horizontal step so the days follow the
            // mouse; vertical movement is ignored.
            if (m_moved)
                chart()->scroll(-d.x(), 0);
            m_panFrom = e->position();
            e->accept();
            return;
        }
        QChartView::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::RightButton && m_panning) {
            m_panning = false;
            // Only a right press and release without a pan shows the menu, at the release point.
            if (!m_moved)
                m_owner->contextMenu()->popup(e->globalPosition().toPoint());
            e->accept();
            return;
        }
        QChartView::mouseReleaseEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        // Undoes any rubber-band zoom and any panning at once.
        chart()->zoomReset();
        e->accept();
    }

private:
    DayChart *m_owner;
    QPointF m_panFrom;
    QPointF m_pressAt;
    bool m_panning = false;
    bool m_moved = false;
};

DayChart::DayChart(QWidget *parent) : QWidget(parent)
{
    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("Данные по операционным дням"));
    chart->setAnimationOptions(QChart::GridAxisAnimations);
    chart->legend()->hide();
    m_view = new View(chart, this);

    auto *boxes = new QHBoxLayout;
    // Boxes are appended in Series order, so m_boxes.at(i) is the switch for Series[i].
    for (const SeriesDef &s : Series) {
        auto *box = new QCheckBox(QString::fromUtf8(s.name), this);
        box->setObjectName(QStringLiteral("Series_") + QString::fromUtf8(s.name));
        box->setChecked(s.active);
        QPalette p = box->palette();
        // Yellow label text is darkened by a factor of 150 to stay readable; darker(100) leaves
        // the other colours unchanged.
        p.setColor(QPalette::WindowText, s.color.darker(s.color == QColor(Qt::yellow) ? 150 : 100));
        box->setPalette(p);
        // Toggling only rebuilds from the points already read; the dataset is not reread.
        connect(box, &QCheckBox::toggled, this, &DayChart::rebuild);
        boxes->addWidget(box);
        m_boxes << box;
    }
    boxes->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(boxes);
    layout->addWidget(m_view, 1);

    m_menu = new QMenu(this);
    QAction *copy = m_menu->addAction(QStringLiteral("Копировать"));
    copy->setObjectName(QStringLiteral("N1"));
    connect(copy, &QAction::triggered, this, &DayChart::copyToClipboard);
    // The first rebuild, with no points yet, sets up empty axes.
    rebuild();
}

QChart *DayChart::chart() const { return m_view->chart(); }

QStringList DayChart::seriesNames()
{
    QStringList names;
    for (const SeriesDef &s : Series)
        names << QString::fromUtf8(s.name);
    return names;
}

bool DayChart::isSeriesActive(const QString &name) const
{
    const int i = seriesIndex(name);
    return i >= 0 && m_boxes.at(i)->isChecked();
}

void DayChart::setSeriesActive(const QString &name, bool active)
{
    const int i = seriesIndex(name);
    if (i >= 0)
        m_boxes.at(i)->setChecked(active);
}

void DayChart::setDataset(Dataset *days)
{
    // Every connection from the previous dataset to this chart is dropped, so its rereads no
    // longer reach here.
    if (m_days)
        disconnect(m_days, nullptr, this, nullptr);
    m_days = days;
    if (m_days) {
        connect(m_days, &Dataset::opened, this, &DayChart::reload);
        // Closing also reloads, which empties the points because the dataset is no longer open.
        connect(m_days, &Dataset::closed, this, &DayChart::reload);
    }
    reload();
}

void DayChart::reload()
{
    m_points.clear();
    if (m_days && m_days->isOpen()) {
        // The list is newest first; the chart runs oldest first.
        for (int r = m_days->rowCount() - 1; r >= 0; --r) {
            Day d;
            d.end = WallTime::wall(m_days->valueAt(r, QStringLiteral("DAYEND")).toDateTime());
            for (int i = 0; i < SeriesCount; ++i)
                d.values[i] = m_days->valueAt(r, QString::fromLatin1(Series[i].field)).toDouble();
            m_points << d;
        }
    }
    rebuild();
}

QList<double> DayChart::values(const QString &name) const
{
    QList<double> out;
    const int i = seriesIndex(name);
    if (i >= 0)
        for (const Day &d : m_points)
            out << d.values[i];
    return out;
}

void DayChart::rebuild()
{
    QChart *c = chart();
    // Every series and axis is replaced on each rebuild.
    c->removeAllSeries();
    for (QAbstractAxis *axis : c->axes()) {
        c->removeAxis(axis);
        delete axis; // the chart hands a removed axis back to its caller
    }

    m_categories.clear();
    for (const Day &d : m_points)
        m_categories << d.end.toString(QStringLiteral("dd.MM.yyyy"));
    auto *x = new QBarCategoryAxis;
    x->append(m_categories);
    auto *y = new QValueAxis;
    y->setTitleText(QStringLiteral("Деньги"));
    c->addAxis(x, Qt::AlignBottom);
    c->addAxis(y, Qt::AlignLeft);

    auto *bars = new QBarSeries;
    QLineSeries *line = nullptr;
    double low = 0;
    double high = 0;
    // low and high start at 0, so the value axis always includes zero. Values from 5 to 20 give
    // 0..20, values from -10 to -2 give -10..0, and all zeros give 0..1 below.
    for (int i = 0; i < SeriesCount; ++i) {
        if (!m_boxes.at(i)->isChecked())
            continue;
        for (const Day &d : m_points) {
            low = qMin(low, d.values[i]);
            high = qMax(high, d.values[i]);
        }
        if (Series[i].bars) {
            auto *set = new QBarSet(QString::fromUtf8(Series[i].name));
            set->setColor(Series[i].color);
            for (const Day &d : m_points)
                set->append(d.values[i]);
            bars->append(set);
        } else {
            line = new QLineSeries;
            line->setName(QString::fromUtf8(Series[i].name));
            line->setColor(Series[i].color);
            // The line's x is the point's index, which lines up with the category of the same
            // index on the bar axis.
            for (int p = 0; p < m_points.size(); ++p)
                line->append(p, m_points.at(p).values[i]);
        }
    }
    // The line is drawn over the bars.
    if (bars->count() > 0) {
        c->addSeries(bars);
        bars->attachAxis(x);
        bars->attachAxis(y);
    } else {
        // An empty bar series is never added to the chart, so it is deleted here instead.
        delete bars;
    }
    if (line) {
        c->addSeries(line);
        line->attachAxis(x);
        line->attachAxis(y);
    }
    // high equals low only when every checked value is 0 or no series is checked. The range is
    // then widened to low..low+1.
    y->setRange(low, high > low ? high : low + 1);
    y->applyNiceNumbers();
}

// Puts a picture of the chart view on the clipboard; the checkboxes above it are not included.
void DayChart::copyToClipboard() { QApplication::clipboard()->setPixmap(m_view->grab()); }
