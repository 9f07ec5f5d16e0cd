#pragma once
#include "ClientFilterSettings.h"
#include "ClientRegisterQuery.h"
#include "ClientRules.h"

#include <QDialog>
#include <functional>
#include <memory>

class ClientPhotoView;
class ClientTileModel;
class ClientsGridModel;
class QAction;
class QLabel;
class QLineEdit;
class QStatusBar;
class QTableView;
class QToolBar;
class RegisterList;
class Tf_ClientFiltr;
namespace Ui { class Tf_Clients; }

// The client register "Реестр клиентов": the list of DM_Qel's ZQ_Clients, whose current
// row is the program's current client, with its search boxes, sort by column, filter,
// photo view, counters and printout; it adds, edits and deletes clients through the
// client card and opens the client monitor and the client history. Made once at
// start-up and kept; also the client picker (its confirm panel shown, modal).
class Tf_Clients : public QDialog
{
    Q_OBJECT
public:
    explicit Tf_Clients(QWidget *parent = nullptr);
    ~Tf_Clients() override;

    // The settings file of the stored column layout (section "CLIENTS").
    static inline QString settingsFile;

    QAction *act_ClientAdd;
    QAction *act_ClientEdit;
    QAction *act_ClientDel;
    QAction *ViewCard;
    QAction *FotoShow;
    QAction *Hrono;
    QAction *act_Search;
    QAction *Action1;
    QAction *act_Filtr;
    QAction *act_FiltrActive;
    QAction *ReportClients;
    QAction *Refrash;

    QTableView *gr_Clients() const;
    ClientPhotoView *DBCtrlGrid1() const { return m_photoView; }
    ClientTileModel *tileModel() const { return m_tileModel; }
    QWidget *p_Search() const;
    QWidget *p_Modal() const;
    QLineEdit *searchBox(ClientRegisterQuery::Search box) const;
    Tf_ClientFiltr *filterDialog() const { return m_filter; }
    QToolBar *toolBar() const { return m_toolBar; }
    QString panelText(int panel) const;
    ClientRules::SortState sortState() const { return m_sort; }
    ClientFilterSettings appliedFilter() const { return m_applied; }

    void ApplyFiltr();
    void RefrashExecute();
    // A click on a column title.
    void sortByColumn(int logicalColumn);
    // Picker: shows the window modally with its confirm panel (through showModal, the main
    // window's opener; ClientsModalRunner without one); true when confirmed (the current
    // client is the chosen one).
    bool pickClient(const std::function<void(QDialog *)> &showModal = {});
    // Monitor: makes the client current and opens the client monitor; false when the
    // client is not in the list. A client a read under way has not brought yet is waited
    // for, the rest not hurried and the window alive: its monitor opens when its row comes
    // (true), unless the user took another row or a monitor is on screen by then.
    bool showMonitor(int clientCode);
    // Stores the column layout in the settings file.
    void storeLayout();

public slots:
    void act_ClientAddExecute();
    void act_ClientEditExecute();
    void act_ClientDelExecute();
    void ViewCardExecute();
    void HronoExecute();
    void act_FiltrExecute();
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QAction *makeAction(const QString &name, const QString &caption, bool checkable = false);
    void createGrid();
    void searchChanged(ClientRegisterQuery::Search box, const QString &text);
    void searchPanelToggled(bool on);
    // Closes the list, changes its statement or parameters and reopens it on the same
    // client; when reopening fails, undoes the change and reopens the previous list.
    // Throws the reopen's error after the undo.
    void reopenWith(const std::function<void()> &change, const std::function<void()> &undo,
                    bool away = false);
    // Reads the list again on the client; away: on a connection and thread of its own.
    void relistOn(const QVariant &clientCode, bool away = false);
    void RowChange();
    void applyRights();
    void showSortIndicator();
    void syncViews();

    std::unique_ptr<Ui::Tf_Clients> ui;
    QToolBar *m_toolBar = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QList<QLabel *> m_panels;
    ClientsGridModel *m_model = nullptr;
    RegisterList *m_list = nullptr;
    ClientPhotoView *m_photoView = nullptr;
    ClientTileModel *m_tileModel = nullptr;
    Tf_ClientFiltr *m_filter = nullptr;
    ClientRules::SortState m_sort;
    ClientFilterSettings m_applied;
    bool m_layoutStored = false;
    bool m_picking = false;
};

inline Tf_Clients *f_Clients = nullptr;
