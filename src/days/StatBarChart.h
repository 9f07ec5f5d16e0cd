#pragma once
#include <QList>
#include <QStringList>
#include <QWidget>

class QBarCategoryAxis;
class QChart;
class QChartView;
class QHorizontalBarSeries;
class QMenu;
class QValueAxis;

// Horizontal bars "Result" (red) and "Drop" (blue) per name, without title or legend.
// Only the names that fit the height (about 16 pixels each) are drawn; the wheel and a
// drag pan along the rest. The right-click menu copies the chart as a picture.
class StatBarChart : public QWidget
{
    Q_OBJECT
public:
    explicit StatBarChart(QWidget *parent = nullptr);

    // Labels must be unique (a category axis drops a repeated one).
    void setData(const QStringList &labels, const QList<double> &drop, const QList<double> &result);
    void setSeriesShown(const QString &name, bool shown);
    bool isSeriesShown(const QString &name) const;

    // The first name shown and how many fit.
    int firstShown() const { return m_first; }
    int shownCount() const;
    void panTo(int first);

    QChart *chart() const { return m_chart; }
    QChartView *view() const { return m_view; }
    QMenu *contextMenu() const { return m_menu; }
    QStringList labels() const { return m_labels; }
    // What the chart draws now: the categories on its axis and a series' value at one of
    // them (null when the series is not drawn or the label not shown).
    QStringList axisLabels() const;
    QVariant drawnValue(const QString &series, const QString &label) const;

    void copyToClipboard();

    static constexpr int RowPixels = 16;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();

    QChart *m_chart;
    QChartView *m_view;
    QHorizontalBarSeries *m_series;
    QBarCategoryAxis *m_names;
    QValueAxis *m_values;
    QMenu *m_menu;
    QStringList m_labels;
    QList<double> m_drop;
    QList<double> m_result;
    bool m_showDrop = true;
    bool m_showResult = true;
    int m_first = 0;
    int m_dragFrom = -1;
    int m_dragFirst = 0;
};
