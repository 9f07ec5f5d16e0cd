#pragma once
// The cash desk's client choice as the user makes it, in the program as assembled:
// Касса → "Продать фишки" → "…" opens the client register as the picker; another row is
// clicked and Enter confirms it.
#include "F_ChipChange.h"
#include "F_Kassa.h"
#include "F_VX_main.h"
#include "ModalSteps.h"
#include "u_Clients.h"
#include "u_DM_Qel.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

struct ClientChoiceSeen
{
    bool ownWindow = false;      // the picker is a window of its own, not a child window
    bool panel = false;          // its confirm panel is on screen
    bool confirmDefault = false; // "Подтвердить" shown, the default button
    bool cancelShown = false;    // "Отменить" shown
    QString chosen;              // the client clicked in the picker
    QString taken;               // the client the exchange dialog shows afterwards
};

inline ClientChoiceSeen chooseClientAtTheCashDesk()
{
    ClientChoiceSeen seen;
    when([] { return Kassa && modalIs(Kassa); }, [&] {
        when([] { return ChipChange && modalIs(ChipChange); }, [&] {
            when([] { return f_Clients && modalIs(f_Clients); }, [&] {
                seen.ownWindow = f_Clients->isWindow();
                seen.panel = f_Clients->p_Modal()->isVisible();
                auto *confirm = f_Clients->findChild<QPushButton *>(QStringLiteral("b_Confirm"));
                auto *cancel = f_Clients->findChild<QPushButton *>(QStringLiteral("b_Reject"));
                seen.confirmDefault = confirm && confirm->isVisible() && confirm->isDefault()
                                      && confirm->text() == QStringLiteral("Подтвердить");
                seen.cancelShown = cancel && cancel->isVisible() && cancel->text() == QStringLiteral("Отменить");
                QTableView *grid = f_Clients->gr_Clients();
                const int row = grid->currentIndex().row() == 1 ? 2 : 1;
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 0)).center());
                seen.chosen = DM_Qel->ZQ_Clients->text(QStringLiteral("NICKNAME"));
                QTest::keyClick(grid, Qt::Key_Return);
            });
            QTest::mouseClick(ChipChange->findChild<QToolButton *>(QStringLiteral("bt_Client")), Qt::LeftButton);
            seen.taken = ChipChange->findChild<QLineEdit *>(QStringLiteral("DBEdit4"))->text();
            ChipChange->reject();
        });
        Kassa->action(QStringLiteral("ChipSell"))->trigger();
        Kassa->reject();
    });
    VX_main->action(QStringLiteral("KassaShow"))->trigger();
    return seen;
}
