#pragma once
#include <QDateTime>
#include <QDialog>
#include <memory>

class QDateTimeEdit;
namespace Ui { class TPeriodChois; }

// The report period picker "Выбор отчетного периода". Shown, it offers the present month
// from "DayBegin" on its first date to "DayEnd" on its last; on OK it snaps the period to
// whole operating days and leaves in the two pickers the begin of the first operating day
// and the end time on the date of the last one.
class TPeriodChois : public QDialog
{
    Q_OBJECT
public:
    explicit TPeriodChois(QWidget *parent = nullptr);
    ~TPeriodChois() override;

    QDateTimeEdit *DateTimePicker1() const;
    QDateTimeEdit *DateTimePicker2() const;
    QDateTime periodBegin() const;
    QDateTime periodEnd() const;
    void setPeriod(const QDateTime &begin, const QDateTime &end);

    // The time of day of a day-boundary parameter: "08:00" when missing or not a time.
    static QTime dayTimeParam(const QString &name);

public slots:
    void FormShow();
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TPeriodChois> ui;
};

// The period picker, created on first use and kept; see ensurePeriodChois().
inline TPeriodChois *PeriodChois = nullptr;
TPeriodChois *ensurePeriodChois(QWidget *owner = nullptr);
