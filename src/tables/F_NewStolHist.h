#pragma once
#include "StolHistRules.h"

#include <QDialog>
#include <memory>

class StolHistIntervals;
namespace Ui { class TNewStolHist; }

// "Добавление записи в историю стола": the free intervals of the table's period, the
// opening and closing times chosen in one of them.
class TNewStolHist : public QDialog
{
    Q_OBJECT
public:
    explicit TNewStolHist(QWidget *parent = nullptr);
    ~TNewStolHist() override;

    // Rebuilds the list from the openings in [P1, P2) (and the latest one begun before P1).
    void FormShow(const QList<StolHistRules::Span> &openings, const StolHistRules::Span &before, const QDateTime &p1,
                  const QDateTime &p2, const QDateTime &now);
    StolHistIntervals *intervals() const { return m_intervals; }
    // "Подтвердить": closes confirmed unless the span is empty or its day is closed or missing.
    void Button1Click();
    // Whether a time lies in no operating day or a closed one (the main window's test).
    static inline std::function<bool(const QDateTime &)> noDayOrClosed;

private:
    std::unique_ptr<Ui::TNewStolHist> ui;
    StolHistIntervals *m_intervals;
};

inline TNewStolHist *NewStolHist = nullptr;

// The confirm checks of both interval dialogs; false when a message was shown.
bool stolHistIntervalConfirmed(const QDateTime &first, const QDateTime &second, QWidget *parent);
