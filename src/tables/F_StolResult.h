#pragma once
#include "StolSnapshots.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QTime>
#include <functional>
#include <memory>

class QStandardItemModel;
namespace Ui { class TStolResult; }

// "Запись результатов столов": the drop and result of the listed tables at one slot of
// the current operating day, entered or corrected by hand. The dialog only reads; the
// caller writes what it confirmed (DropResultEntry). Made on first use, kept.
class TStolResult : public QDialog
{
    Q_OBJECT
public:
    explicit TStolResult(QWidget *parent = nullptr);
    ~TStolResult() override;

    // The day and the tables shown at the next showing.
    void setup(const QDateTime &dayBegin, const QList<int> &stolCodes);
    QDateTime dayBegin() const { return m_dayBegin; }
    QTime slot() const { return m_slot; }
    QTime period() const { return m_period; }
    // The rows as shown (typed values included).
    QList<StolSnapshots::Entry> entries() const;
    QStandardItemModel *model() const { return RxMD1; }

public slots:
    void GetDropResult();
    void RxSpinButton1TopClick();
    void RxSpinButton1BottomClick();
    void Button1Click();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FormShow();
    void FormResize();
    void step(bool up);
    QSqlDatabase db() const;

    std::unique_ptr<Ui::TStolResult> ui;
    QStandardItemModel *RxMD1;
    QDateTime m_dayBegin;
    QList<int> m_codes;
    QTime m_slot;
    QTime m_period = QTime(1, 0);
};

inline TStolResult *StolResult = nullptr;

// The floor's "Почасовка": reads the current day afresh (without one it says so and stops),
// shows the dialog for the tables and, when confirmed, writes its rows in one transaction
// ("Ошибка записи в базу данных!" when that fails: then nothing is written). Answers
// whether it wrote.
bool DropResultEntry(const QList<int> &stolCodes, QWidget *parent);
// The same for the active tables of a pit (every active table for pit 0).
bool DropResultEntryForPit(int pitCode, QWidget *parent);
// How the dialog is run modally; tests replace it to type and answer.
inline std::function<int(TStolResult &)> runStolResult;
