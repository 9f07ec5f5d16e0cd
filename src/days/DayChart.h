#pragma once
#include <QDateTime>
#include <QList>
#include <QWidget>

class Dataset;
class QCheckBox;
class QChart;
class QMenu;

// The chart of the day list: bars of the day's result and drop (the credit and debit owed
// at the end switchable beside them) and a line of the clients, over the days' ends. The
// boxes above the chart switch each series; the mouse zooms a stretch of days (left
// drag), pans (right drag) and shows the whole again (double click); the right-click menu
// copies the chart as a picture.
class DayChart : public QWidget
{
    Q_OBJECT
public:
    explicit DayChart(QWidget *parent = nullptr);

    // Reads its points from the rows of the day list whenever it is reread.
    void setDataset(Dataset *days);
    void reload();

    static QStringList seriesNames();
    bool isSeriesActive(const QString &name) const;
    void setSeriesActive(const QString &name, bool active);

    QChart *chart() const;
    QMenu *contextMenu() const { return m_menu; }
    // The day ends on the bottom axis, oldest first.
    QStringList categories() const { return m_categories; }
    // The values a series shows, in the order of categories().
    QList<double> values(const QString &name) const;

    void copyToClipboard();

private:
    struct Day
    {
        QDateTime end;
        double values[5];
    };
    void rebuild();

    class View;
    View *m_view;
    Dataset *m_days = nullptr;
    QList<Day> m_points;
    QStringList m_categories;
    QList<QCheckBox *> m_boxes;
    QMenu *m_menu;
};
