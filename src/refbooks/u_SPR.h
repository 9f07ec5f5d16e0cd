#pragma once
#include "RefBooks.h"

#include <QDialog>
#include <QMap>
#include <memory>

class Dataset;
class DatasetModel;
class QAction;
class QTableView;
class QToolBar;
class QTreeWidgetItem;
class TRefBookEditor;
namespace Ui { class Tf_SPR; }

// The reference-book window: a tree of groups and books, a grid page per book and its
// tool bar of add, edit and delete. Every change goes straight to the database through
// the book's own statements; without the right to change the books the tool bars are
// hidden and the grids only browsed.
class Tf_SPR : public QDialog
{
    Q_OBJECT
public:
    explicit Tf_SPR(QWidget *parent = nullptr);
    ~Tf_SPR() override;

    // The query of the chosen book (null while a group or an empty book is chosen).
    Dataset *DS = nullptr;

    Dataset *query(RefBookId id) const { return m_queries.value(id); }
    QTableView *grid(RefBookId id) const { return m_grids.value(id); }
    QToolBar *toolBar(RefBookId id) const { return m_toolBars.value(id); }
    QAction *action(RefBookId id, const QString &operation) const; // "Add", "Edit", "Del"
    // Chooses a book as a click in the tree does.
    void selectBook(RefBookId id);
    RefBookId currentBook() const { return m_current; }
    bool bookChosen() const { return m_hasBook; }

    // Creates the editor of a book; the six data dialogs are found by their class name.
    static TRefBookEditor *createEditor(const RefBookDef &def, QWidget *parent);

public slots:
    void FormShow();
    void TreeView1Change(QTreeWidgetItem *node);

    void act_GameType_AddExecute() { addRow(RefBookId::GameType); }
    void act_GameType_EditExecute() { editRow(RefBookId::GameType); }
    void act_GameType_DelExecute() { deleteRow(RefBookId::GameType); }
    void act_ChipNom_AddExecute() { addRow(RefBookId::ChipNom); }
    void act_ChipNom_EditExecute() { editRow(RefBookId::ChipNom); }
    void act_ChipNom_DelExecute() { deleteRow(RefBookId::ChipNom); }
    void act_Pit_AddExecute() { addRow(RefBookId::Pit); }
    void act_Pit_EditExecute() { editRow(RefBookId::Pit); }
    void act_Pit_DelExecute() { deleteRow(RefBookId::Pit); }
    void act_CCardType_AddExecute() { addRow(RefBookId::CCardType); }
    void act_CCardType_EditExecute() { editRow(RefBookId::CCardType); }
    void act_CCardType_DelExecute() { deleteRow(RefBookId::CCardType); }
    void act_CashFlow_AddExecute() { addRow(RefBookId::CashFlow); }
    void act_CashFlow_EditExecute() { editRow(RefBookId::CashFlow); }
    void act_CashFlow_DelExecute() { deleteRow(RefBookId::CashFlow); }
    void act_CardType_AddExecute() { addRow(RefBookId::CardType); }
    void act_CardType_EditExecute() { editRow(RefBookId::CardType); }
    void act_CardType_DelExecute() { deleteRow(RefBookId::CardType); }
    void act_CardOper_AddExecute() { addRow(RefBookId::CardOper); }
    void act_CardOper_EditExecute() { editRow(RefBookId::CardOper); }
    void act_CardOper_DelExecute() { deleteRow(RefBookId::CardOper); }
    void act_ClientType_AddExecute() { addRow(RefBookId::ClientType); }
    void act_ClientType_EditExecute() { editRow(RefBookId::ClientType); }
    void act_ClientType_DelExecute() { deleteRow(RefBookId::ClientType); }
    void act_Dolzh_AddExecute() { addRow(RefBookId::Dolzh); }
    void act_Dolzh_EditExecute() { editRow(RefBookId::Dolzh); }
    void act_Dolzh_DelExecute() { deleteRow(RefBookId::Dolzh); }
    void act_Smen_AddExecute() { addRow(RefBookId::Smen); }
    void act_Smen_EditExecute() { editRow(RefBookId::Smen); }
    void act_Smen_DelExecute() { deleteRow(RefBookId::Smen); }
    void act_PersState_AddExecute() { addRow(RefBookId::PersState); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void buildTree();
    void buildPage(const RefBookDef &def);
    void addRow(RefBookId id);
    void editRow(RefBookId id);
    void deleteRow(RefBookId id);
    QVariantMap currentRowValues(const Dataset &ds) const;
    void reopen(RefBookId id);
    void showCurrentRow(RefBookId id);

    std::unique_ptr<Ui::Tf_SPR> ui;
    QMap<RefBookId, Dataset *> m_queries;
    QMap<RefBookId, DatasetModel *> m_models;
    QMap<RefBookId, QTableView *> m_grids;
    QMap<RefBookId, QToolBar *> m_toolBars;
    QMap<RefBookId, QWidget *> m_pages;
    RefBookId m_current = RefBookId::Markers;
    bool m_hasBook = false;
};

// The reference-book window, created on first use and kept for the run.
inline Tf_SPR *f_SPR = nullptr;
