#pragma once
#include "CardListQuery.h"
#include "ClubCards.h"
#include "RegisterMainWindow.h"
#include "u_CardsEdit.h"

#include <QPointer>
#include <memory>

class CardsGridModel;
class Dataset;
class QLabel;
class RegisterList;
class QLineEdit;
class QTableView;
class Tf_CardsFiltr;
namespace Ui { class Tf_Cards; }

// The club-card register "Реестр карточек": the live cards with two search boxes, sort by
// column, a filter and a printout; it registers, changes and writes off cards, blocks and
// unblocks them, issues them to clients and takes them back, and shows a card in the card
// monitor. The card rules are ClubCards'; this window picks the card and tells the
// outcome. A child window of the main window, released when closed; the card reader makes
// it without showing it.
class Tf_Cards : public RegisterMainWindow
{
    Q_OBJECT
public:
    explicit Tf_Cards(QWidget *parent = nullptr);
    ~Tf_Cards() override;

    Dataset *ZQ_Cards = nullptr;
    QAction *action(const QString &name) const;
    QTableView *gr_Cards() const;
    QLineEdit *searchBox(CardListQuery::Search box) const;
    QWidget *p_Search() const;
    Tf_CardsFiltr *filterDialog() const { return m_filter; }
    QString panelText() const;
    const CardListQuery &query() const { return m_query; }
    CardsGridModel *gridModel() const { return m_model; }

    void ApplyFiltr();
    // A click on a column title.
    void sortByColumn(int logicalColumn);
    // Makes the card current when the list holds it: at once when it is among the rows read
    // so far, else when a read under way brings it (the rest is not hurried). False when the
    // list, read to its end, does not hold it.
    bool locateCard(int cardCode);
    // The card monitor of a card by its code, whatever the list shows.
    void showCard(int cardCode);
    // An operation on a card: the list's current one, or the one the monitor shows.
    void runOperation(CardOp op, int cardCode);

public slots:
    void act_AddCardExecute();
    void act_CardEditExecute();
    void act_CardDelExecute();
    void act_showExecute();
    void ReportCardsExecute();
    void act_RefreshExecute();

protected:
    void shown() override;

private:
    void FormCreate();
    void applyRights();
    // The user's right of this kind on the cards, read now ("I", "U", "D").
    bool allowed(const char *kind) const;
    void RowChange();
    void searchChanged(CardListQuery::Search box, const QString &text);
    void searchShown(bool on);
    void showSortSign();
    // Closes the list, lets `change` alter the statement and reopens it in chunks on the
    // card given (the current one when 0). Throws the reopen's error.
    void relist(const std::function<void()> &change, int cardCode = 0);
    // Re-reads the list on the card after a write; an error is logged.
    void relistAfterWrite(int cardCode);
    int currentCode() const;
    void blockCard(int cardCode, bool block);
    void give(int cardCode);
    void giveBack(int cardCode);
    void writeOff(int cardCode);
    void showOwner(int cardCode);
    // Tells the user an operation's refusal or failure; true when it was done.
    bool tell(const ClubCards::Outcome &outcome, const QString &changedText);
    ClubCards cards() const;

    std::unique_ptr<Ui::Tf_Cards> ui;
    CardsGridModel *m_model = nullptr;
    Tf_CardsFiltr *m_filter = nullptr;
    RegisterList *m_list = nullptr;
    CardListQuery m_query;
    QString m_sortField;
    bool m_sortDescending = false;
    QLabel *m_panel = nullptr;
};

// The card register while it exists (made on first use or by the card reader, released
// when closed).
inline QPointer<Tf_Cards> f_Cards;
