/*
 * Runs the dialog that adds a game to a table's opening. FormShow turns the gaps between the
 * opening's existing games into selectable intervals, shown and edited by a StolHistIntervals
 * helper over the grid, the two pickers and two labels. The game field mirrors the allowed-games
 * dataset's current row and is re-picked through a double-click list. Confirming needs the button
 * enabled, both amounts accepted and the chosen interval passing stolHistIntervalConfirmed.
 */
#include "F_NewGameHist.h"
#include "ui_F_NewGameHist.h"

#include "AmountInput.h"
#include "CardReadRule.h"
#include "DatasetModel.h"
#include "F_FormFilter.h"
#include "F_NewStolHist.h"
#include "StolHistIntervals.h"

#include <QEvent>

TNewGameHist::TNewGameHist(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TNewGameHist>())
{
    ui->setupUi(this);
    CardReadRule::logOnly(this);
    // The helper is parented to the dialog and labels its two pickers "Начало" and "Конец".
    m_intervals = new StolHistIntervals(ui->DBGrid1, ui->DateTimePicker1, ui->DateTimePicker2, ui->Label5, ui->Label6,
                                        QStringLiteral("Начало"), QStringLiteral("Конец"), this);
    AmountInput::attach(ui->Edit2);
    AmountInput::attach(ui->Edit3);
    ui->DBEdit1->installEventFilter(this);
    connect(ui->Button1, &QPushButton::clicked, this, &TNewGameHist::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TNewGameHist::~TNewGameHist()
{
    if (NewGameHist == this)
        NewGameHist = nullptr;
}

void TNewGameHist::FormShow(const QList<StolHistRules::Span> &games, const QDateTime &open, const QDateTime &close,
                            const QDateTime &now, Dataset *allowed)
{
    m_allowed = allowed;
    StolHistRules::Intervals rows;
    // Each free gap between the games inside [open, close] is cut by CutPeriod into rows appended
    // to the same list, using `now`.
    for (const StolHistRules::Span &gap : StolHistRules::gaps(games, open, close))
        StolHistRules::CutPeriod(rows, 1, gap.begin, gap.end, now);
    m_intervals->setRows(rows);
    // The button is enabled only with at least one interval and a non-empty, open allowed-games
    // list. Button1Click repeats this check, so a direct call obeys it too.
    ui->Button1->setEnabled(!rows.isEmpty() && allowed && allowed->isOpen() && !allowed->isEmpty());
    ui->Edit2->clear();
    ui->Edit3->clear();
    showGame();
}

void TNewGameHist::showGame()
{
    // With no list, a closed list or no current row, the field is empty.
    ui->DBEdit1->setText(m_allowed && m_allowed->isOpen() && !m_allowed->eof()
                             ? m_allowed->text(QStringLiteral("GAMENAME"))
                             : QString());
}

QVariant TNewGameHist::gameResult() const { return stolHistAmount(ui->Edit2); }
QVariant TNewGameHist::drop() const { return stolHistAmount(ui->Edit3); }
QLineEdit *TNewGameHist::resultEdit() const { return ui->Edit2; }
QLineEdit *TNewGameHist::dropEdit() const { return ui->Edit3; }
QLineEdit *TNewGameHist::gameEdit() const { return ui->DBEdit1; }

void TNewGameHist::Button1Click()
{
    // The amounts are confirmed before the interval, so a refused amount stops the check before
    // any interval warning.
    if (!ui->Button1->isEnabled() || !AmountInput::confirm({ui->Edit2, ui->Edit3}, this))
        return;
    // The same zero-length and closed-day checks as the table-history dialog apply here.
    if (stolHistIntervalConfirmed(m_intervals->first(), m_intervals->second(), this))
        accept();
}

void TNewGameHist::DBEdit1DblClick()
{
    if (!m_allowed || !m_allowed->isOpen())
        return;
    TFormFilter *list = ensureFormFilter(this);
    auto *model = new DatasetModel(m_allowed, list);
    model->setColumns({{QStringLiteral("GAMENAME"), QStringLiteral("Игра"), {}, {}}});
    list->setSource(model, TFormFilter::Release::WhenClosed);
    list->placeUnder(ui->DBEdit1, 0, 14, 150);
    // showGame rereads the allowed list's current row, which is how a pick in the list reaches the
    // field; the single-shot connection keeps handlers from piling up on the reused list.
    connect(list, &QDialog::finished, this, [this](int) { showGame(); }, Qt::SingleShotConnection);
    list->show();
}

bool TNewGameHist::eventFilter(QObject *watched, QEvent *event)
{
    // The double-click is consumed here and opens the game pick list instead of reaching the line
    // edit.
    if (watched == ui->DBEdit1 && event->type() == QEvent::MouseButtonDblClick) {
        DBEdit1DblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
