/*
 * Edits which games the current table allows. Two read-only grids show DM_Stol's allowed games
 * (ZQ_TG) and the remaining games (ZQ_GameTypes), and the row picked in each grid becomes its
 * dataset's current row. Each button passes the table code from ZQ_Stol and the picked row's
 * GAMECODE to StolGameOperations and shows any message it returns. It then re-reads both lists and
 * enables each button only while its source list has rows.
 */
#include "F_StolGames.h"
#include "ui_F_StolGames.h"

#include "DataModule.h"
#include "Data_Stol.h"
#include "DatasetModel.h"
#include "Logging.h"
#include "Messages.h"
#include "StolGameOperations.h"

#include <QHeaderView>

namespace {
// Builds a one-column, read-only, single-row model over the dataset and gives it to the view; the
// view is the model's parent, so the model lives as long as the grid.
DatasetModel *gameList(QTableView *view, Dataset *ds, const QString &heading)
{
    auto *model = new DatasetModel(ds, view);
    model->setColumns({{QStringLiteral("GAMENAME"), heading, {}, {}}});
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    // The row picked in the grid is the dataset's current row.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [ds](const QModelIndex &i) {
                         // An invalid index, as when the selection is cleared, leaves the
                         // dataset's row where it was.
                         if (i.isValid())
                             ds->setCurrentRow(i.row());
                     });
    return model;
}
} // namespace

TStolGames::TStolGames(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TStolGames>())
{
    ui->setupUi(this);
    // Without DM_Stol the grids get no model, and enableButtons later leaves both buttons
    // disabled.
    if (DM_Stol) {
        m_current = gameList(ui->DBGrid1, DM_Stol->ZQ_TG, QStringLiteral("Текущие игры"));
        m_available = gameList(ui->DBGrid2, DM_Stol->ZQ_GameTypes, QStringLiteral("Доступные игры"));
    }
    connect(ui->Button3, &QPushButton::clicked, this, &TStolGames::Button3Click);
    connect(ui->Button4, &QPushButton::clicked, this, &TStolGames::Button4Click);
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    StolGames = this;
}

TStolGames::~TStolGames()
{
    if (StolGames == this)
        StolGames = nullptr;
}

QTableView *TStolGames::current() const { return ui->DBGrid1; }
QTableView *TStolGames::available() const { return ui->DBGrid2; }
QPushButton *TStolGames::Button3() const { return ui->Button3; }
QPushButton *TStolGames::Button4() const { return ui->Button4; }

int TStolGames::stolCode() const
{
    // 0 stands for no table: no data module, the table set closed, or the set past its last row.
    // Both button handlers do nothing on 0.
    if (!DM_Stol || !DM_Stol->ZQ_Stol->isOpen() || DM_Stol->ZQ_Stol->eof())
        return 0;
    return DM_Stol->ZQ_Stol->value(QStringLiteral("STOLCODE")).toInt();
}

void TStolGames::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (DM_Stol && !DM_Stol->ZQ_Stol->eof())
        ui->lblStol->setText(DM_Stol->ZQ_Stol->text(QStringLiteral("STOLNAME")));
    enableButtons();
}

void TStolGames::enableButtons()
{
    // A button is enabled only when its source list is open and holds rows, so an empty side can't
    // be moved from.
    ui->Button3->setEnabled(DM_Stol && DM_Stol->ZQ_GameTypes->isOpen() && !DM_Stol->ZQ_GameTypes->isEmpty());
    ui->Button4->setEnabled(DM_Stol && DM_Stol->ZQ_TG->isOpen() && !DM_Stol->ZQ_TG->isEmpty());
}

void TStolGames::reopen()
{
    // A failed re-read is only logged; the buttons are still enabled from whatever the lists then
    // hold.
    try {
        DM_Stol->ZQ_TG->refresh();
        DM_Stol->ZQ_GameTypes->refresh();
    } catch (const std::exception &e) {
        logFailure(lcDb(), "allowed games not re-read", e);
    }
    enableButtons();
}

void TStolGames::Button3Click()
{
    Dataset *games = DM_Stol ? DM_Stol->ZQ_GameTypes : nullptr;
    // A click with no picked game or no current table is ignored without a message.
    if (!games || !games->isOpen() || games->eof() || stolCode() == 0)
        return;
    const StolGameOperations::Result r =
        StolGameOperations(DM->ZConnection).allow(stolCode(), games->value(QStringLiteral("GAMECODE")).toInt());
    // An empty message means success. Both lists are re-read either way, so the moved game shows
    // on its new side.
    if (!r.message.isEmpty())
        Messages::error(r.message, this);
    reopen();
}

void TStolGames::Button4Click()
{
    Dataset *games = DM_Stol ? DM_Stol->ZQ_TG : nullptr;
    if (!games || !games->isOpen() || games->eof() || stolCode() == 0)
        return;
    const StolGameOperations::Result r =
        StolGameOperations(DM->ZConnection).disallow(stolCode(), games->value(QStringLiteral("GAMECODE")).toInt());
    if (!r.message.isEmpty())
        Messages::error(r.message, this);
    reopen();
}
