#pragma once
#include <QDateTime>
#include <QWidget>
#include <memory>

class Dataset;
class QCheckBox;
class QDateTimeEdit;
class QTimer;
class StatListsReader;
class TFrmClient_Cash;
struct Openers;
namespace Ui { class TAnalizeDay; }

// "Анализ операционного дня": five statistics lists (clients at the cash desk, clients'
// bets, dealers, tables, game types) for the day of the day list's current row, or for
// a period chosen with the two pickers. Every list's per-day rows and sums are read
// together in one snapshot of the database, away from the window (StatListsReader).
class TAnalizeDay : public QWidget
{
    Q_OBJECT
public:
    explicit TAnalizeDay(QWidget *parent = nullptr);
    ~TAnalizeDay() override;

    // The openers of the analysis: the one-day analysis, made for one use, modal, without
    // pickers (an open period analysis is closed first: the two share AnalizeDay); the
    // period analysis, a child window released when closed.
    static void installOpeners(Openers &o);

    // The one-day analysis has both pickers disabled.
    void setPickersEnabled(bool enabled);

    TFrmClient_Cash *frame(int n) const; // FrmClient_Cash1 ... FrmClient_Cash5
    QCheckBox *checkBox(int n) const;    // CheckBox1 ... CheckBox5
    QDateTimeEdit *DateTimePicker1() const;
    QDateTimeEdit *DateTimePicker2() const;

    // Sets a list up (title, column title, the statements of the two queries, the period)
    // without reading it; see readFrames().
    void InitFrame(TFrmClient_Cash *frame, const QString &title, const QDateTime &begin, const QDateTime &end,
                   const QString &columnTitle, const Dataset *perDay, const Dataset *sums);
    void NewDateFrame(TFrmClient_Cash *frame, const QDateTime &begin, const QDateTime &end);
    // Reads the five lists together, away from the window: the lists fill as the rows
    // come and a newer read supersedes this one. A failure shows "Ошибка инициализации
    // фрейма!" once and leaves the lists empty.
    void readFrames();
    // Whether a read of the lists is under way.
    bool isReading() const;

    // How long the pickers wait after the last change before the lists are read again.
    static constexpr int ChangeDelayMs = 300;

public slots:
    void FormShow();
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void CheckBox4Click();
    void CheckBox5Click();
    // Reads the lists for the pickers' period now (both pickers run it after their delay).
    void DateTimePicker1Change();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showPanel(int n);
    QList<TFrmClient_Cash *> frames() const;
    // Shows a list in the enlarged view (made at start-up; none, no enlargement).
    static void enlarge(TFrmClient_Cash &frame);

    std::unique_ptr<Ui::TAnalizeDay> ui;
    QTimer *m_changeTimer;
    StatListsReader *m_reader;
    bool m_shown = false;
};

inline TAnalizeDay *AnalizeDay = nullptr;
