/*
 * Draws Drop and Result values per name as horizontal bars, Drop blue and Result red, showing only
 * the slice of names that fits the view's height, starting at m_first. setData stores the full
 * lists and rebuild redraws the slice; wheel and drag on the viewport pan through panTo, and
 * resizes pull m_first back. The value axis spans every name, not only the slice. A context menu
 * copies the drawn view to the clipboard.
 */
#include "StatBarChart.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGraphicsLayout>
#include <QHorizontalBarSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QFontMetrics>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>

StatBarChart::StatBarChart(QWidget *parent)
    : QWidget(parent), m_chart(new QChart), m_series(new QHorizontalBarSeries), m_names(new QBarCategoryAxis),
      m_values(new QValueAxis)
{
    m_chart->legend()->hide();
    m_chart->setTitle(QString());
    // The plot gets the room: no frame around it, small labels.
    m_chart->setMargins(QMargins(2, 2, 8, 2));
    m_chart->layout()->setContentsMargins(0, 0, 0, 0);
    m_chart->setBackgroundRoundness(0);
    QFont small = m_names->labelsFont();
    small.setPixelSize(11);
    m_names->setLabelsFont(small);
    m_values->setLabelsFont(small);
    m_names->setTruncateLabels(false);
    m_values->setTruncateLabels(false);
    m_chart->addSeries(m_series);
    m_chart->addAxis(m_names, Qt::AlignLeft);
    m_chart->addAxis(m_values, Qt::AlignBottom);
    m_series->attachAxis(m_names);
    m_series->attachAxis(m_values);
    m_values->setLabelFormat(QStringLiteral("%.0f"));
    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("DBChart1View"));
    m_view->viewport()->installEventFilter(this);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(m_view);
    m_menu = new QMenu(this);
    m_menu->addAction(QStringLiteral("Копировать"), this, &StatBarChart::copyToClipboard)->setObjectName(QStringLiteral("N1"));
    rebuild();
}

void StatBarChart::setData(const QStringList &labels, const QList<double> &drop, const QList<double> &result)
{
    m_labels = labels;
    m_drop = drop;
    m_result = result;
    m_first = 0;
    rebuild();
}

void StatBarChart::setSeriesShown(const QString &name, bool shown)
{
    if (name == QLatin1String("Drop"))
        m_showDrop = shown;
    else if (name == QLatin1String("Result"))
        m_showResult = shown;
    rebuild();
}

bool StatBarChart::isSeriesShown(const QString &name) const
{
    return name == QLatin1String("Drop") ? m_showDrop : name == QLatin1String("Result") ? m_showResult : false;
}

int StatBarChart::shownCount() const
{
    // Names that fit: the viewport height less 30, divided by RowPixels; a viewport of 30 pixels
    // or less still gives 1.
    const int h = m_view->viewport()->height() - 30; // the value axis and the plot's margins
    return std::max(1, h / RowPixels);
}

void StatBarChart::panTo(int first)
{
    // For 20 names with 8 fitting, last is 12, so panTo(15) stops at 12; fewer names than fit give
    // 0.
    const int last = std::max(0, int(m_labels.size()) - shownCount());
    first = std::clamp(first, 0, last);
    if (first == m_first)
        return;
    m_first = first;
    rebuild();
}

QStringList StatBarChart::axisLabels() const { return m_names->categories(); }

QVariant StatBarChart::drawnValue(const QString &series, const QString &label) const
{
    // Only the slice now drawn is searched, so a name out of view or a hidden series gives an
    // empty QVariant.
    const int at = m_names->categories().indexOf(label);
    if (at < 0)
        return {};
    for (QBarSet *set : m_series->barSets())
        if (set->label() == series)
            return set->at(at);
    return {};
}

void StatBarChart::rebuild()
{
    // The slice that fits, the first name at the top (the axis counts from the bottom).
    const int n = std::min(shownCount(), int(m_labels.size()) - m_first);
    QStringList shown;
    QList<qreal> drop, result;
    // Walking back puts m_first at the top: with m_first 2 and 3 names fitting, the axis gets
    // names 4, 3, 2 from the bottom.
    for (int i = m_first + n - 1; i >= m_first; --i) {
        shown << m_labels[i];
        drop << m_drop.value(i);
        result << m_result.value(i);
    }
    m_series->clear();
    m_names->clear();
    m_names->append(shown);
    const auto add = [this](const char *name, const QColor &colour, const QList<qreal> &values) {
        auto *set = new QBarSet(QString::fromLatin1(name));
        set->setColor(colour);
        set->append(values);
        m_series->append(set);
    };
    if (m_showResult)
        add("Result", Qt::red, result);
    if (m_showDrop)
        add("Drop", Qt::blue, drop);
    // One scale for every slice, so panning compares like with like.
    double lo = 0, hi = 0;
    // lo and hi start at 0, so 0 is always in range: Drop values of -5 and 40 give -5 to 40. With
    // nothing shown or all zeros, hi equals lo and the range becomes lo to lo + 1.
    for (int i = 0; i < m_labels.size(); ++i) {
        if (m_showDrop) {
            lo = std::min(lo, m_drop.value(i));
            hi = std::max(hi, m_drop.value(i));
        }
        if (m_showResult) {
            lo = std::min(lo, m_result.value(i));
            hi = std::max(hi, m_result.value(i));
        }
    }
    m_values->setRange(lo, hi > lo ? hi : lo + 1);
    // Only as many value labels as fit whole under the plot.
    const QFontMetrics metrics(m_values->labelsFont());
    // A label slot is the wider formatted end plus 16 pixels; the viewport width is used before
    // the plot area has a size. A 300 pixel plot with 46 pixel slots gives 300/46 + 1 = 7, clamped
    // to 5 ticks; an 80 pixel plot gives 2.
    const int label = std::max(metrics.horizontalAdvance(QString::number(lo, 'f', 0)),
                               metrics.horizontalAdvance(QString::number(hi, 'f', 0)))
        + 16;
    const qreal plot = m_chart->plotArea().width() > 0 ? m_chart->plotArea().width() : m_view->viewport()->width();
    m_values->setTickCount(std::clamp(int(plot) / label + 1, 2, 5));
}

void StatBarChart::copyToClipboard() { QApplication::clipboard()->setPixmap(m_view->grab()); }

void StatBarChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int last = std::max(0, int(m_labels.size()) - shownCount());
    // A taller view fits more names; pulling m_first back keeps the slice full to the last name
    // instead of leaving blank rows.
    m_first = std::min(m_first, last);
    rebuild();
}

bool StatBarChart::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        // The names that fit change with the plot's height (also when it is first shown).
        if (m_names->count() != std::min(shownCount(), int(m_labels.size()) - m_first)) {
            m_first = std::min(m_first, std::max(0, int(m_labels.size()) - shownCount()));
            rebuild();
        }
        break;
    case QEvent::Wheel: {
        // One wheel notch of 120 pans three names, a positive delta toward the first name; a delta
        // under 120 gives 0 steps. Consuming the event keeps the view from scrolling itself.
        const int steps = static_cast<QWheelEvent *>(event)->angleDelta().y() / 120;
        panTo(m_first - 3 * steps);
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton) {
            // m_dragFrom at -1 means no drag; a left press records the start height and the first
            // index.
            m_dragFrom = int(e->position().y());
            m_dragFirst = m_first;
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_dragFrom >= 0) {
            // Dragging up moves to later names, one per RowPixels pixels from where the press
            // started.
            panTo(m_dragFirst + (m_dragFrom - int(static_cast<QMouseEvent *>(event)->position().y())) / RowPixels);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // Any button's release ends the drag.
        m_dragFrom = -1;
        break;
    case QEvent::ContextMenu:
        m_menu->popup(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}
