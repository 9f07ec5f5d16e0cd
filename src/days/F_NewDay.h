#pragma once
#include <QDate>
#include <QDialog>
#include <memory>

namespace Ui { class TNewDay; }

// "Открытие нового дня": the date of the day to open, never after the server's today,
// beside the day last entered (the day list's current row). Made on first use and kept.
class TNewDay : public QDialog
{
    Q_OBJECT
public:
    explicit TNewDay(QWidget *parent = nullptr);
    ~TNewDay() override;

    // Puts the server's present date into the picker as its latest allowed date and shows
    // the list's current day.
    void FormShow();
    QDate date() const;
    void setDate(const QDate &date);
    QDate maximumDate() const;
    QString lastDayText() const;

private:
    std::unique_ptr<Ui::TNewDay> ui;
};

// The new-day dialog of the running program.
inline TNewDay *NewDay = nullptr;
