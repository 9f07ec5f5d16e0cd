#pragma once
#include <QDateTime>
#include <QWidget>
#include <memory>

class Dataset;
class DatasetModel;
class QCheckBox;
class QLabel;
class QRadioButton;
class QTableView;
class QToolButton;
class StatBarChart;
class StatFrameData;
namespace Ui { class TFrmClient_Cash; }

// One list of the day analysis: a title, a tool strip, and either the grid (one row per
// day and name with "День", else one row per name summed over the period) or the chart
// of the sums. Prints its grid; enlarges into the enlarged view.
class TFrmClient_Cash : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmClient_Cash(QWidget *parent = nullptr);
    ~TFrmClient_Cash() override;

    StatFrameData *data() const { return m_data; }
    Dataset *ZQ_Stat() const;
    Dataset *ZQ_StatSum() const;

    QLabel *StaticText1() const;
    QWidget *Panel1() const;
    QToolButton *SB_Print() const;
    QToolButton *SB_Large() const;
    QRadioButton *RB1() const;
    QRadioButton *RB2() const;
    QCheckBox *CheckBox1() const;
    QCheckBox *CheckBox2() const;
    QCheckBox *CheckBox3() const;
    QTableView *DBGrid1() const;
    StatBarChart *DBChart1() const { return m_chart; }

    QString title() const;
    void setTitle(const QString &title);
    // The title of the grid's name column.
    QString columnTitle() const { return m_columnTitle; }
    void setColumnTitle(const QString &title);
    // The grid and the chart show what the queries hold now.
    void showData();
    // The print title: the frame's title, " с " and " по " with the period's dates.
    QString printTitle() const;
    // The width that shows every column of the grid as it is now, a vertical scroll bar beside.
    int gridFullWidth() const;

signals:
    // The enlargement button: the window that holds the list shows it enlarged.
    void enlargeRequested();

public slots:
    void RB1Click();
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void SB_PrintClick();
    void SB_LargeClick();
    void N1Click();

private:
    void setColumns();

    std::unique_ptr<Ui::TFrmClient_Cash> ui;
    StatFrameData *m_data;
    DatasetModel *m_dayModel;
    DatasetModel *m_sumModel;
    StatBarChart *m_chart;
    QString m_columnTitle = QStringLiteral("Имя");
};
