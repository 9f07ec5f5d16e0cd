#pragma once
#include "StolHistWriter.h"

#include <QDialog>
#include <QVariant>
#include <memory>

class QLineEdit;
class QTableWidget;
namespace Ui { class TFloatHistory; }

// "Редактирование итогов стола": the opening's Fill, Credit and Drop and its float list,
// one row per denomination with the counts at the opening and at the closing.
class TFloatHistory : public QDialog
{
    Q_OBJECT
public:
    explicit TFloatHistory(QWidget *parent = nullptr);
    ~TFloatHistory() override;

    struct Row
    {
        int chipCode = 0;  // RxChipCode
        QString chipName;  // RxChipName
        double price = 0;  // RxChipPrice
        int openCount = 0; // RxOpenFloat
        int closeCount = 0; // RxCloseFloat
    };
    void FormShow(const QVariant &fill, const QVariant &credit, const QVariant &drop, const QList<Row> &rows);
    // The list as edited (counts whole and not negative).
    QList<StolHistWriter::FloatCount> counts() const;
    QVariant fill() const;
    QVariant credit() const;
    QVariant drop() const;
    QLineEdit *fillEdit() const;
    QLineEdit *creditEdit() const;
    QLineEdit *dropEdit() const;
    QTableWidget *floatList() const;
    // Confirm: every amount must be entered (0 is one).
    void Button1Click();

private:
    std::unique_ptr<Ui::TFloatHistory> ui;
    QList<Row> m_rows;
};

inline TFloatHistory *FloatHistory = nullptr;
