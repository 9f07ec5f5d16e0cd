#pragma once
#include "PersonCard.h"
#include "PersonalQuery.h"
#include "RegisterMainWindow.h"

#include <functional>
#include <memory>

class Dataset;
class GridPrinter;
class PersonalGridModel;
class QLabel;
class QLineEdit;
class QTableView;
class RegisterList;
class Tf_PersEdit;
class Tf_PersFilter;
namespace Ui { class Tf_Personal; }

// The staff register "Реестр персонала": the live staff of Person with search boxes, sort
// by column, a filter and a printout; it adds, edits, deletes and shows staff members
// through the staff card. A child window of the main window, released when closed.
class Tf_Personal : public RegisterMainWindow
{
    Q_OBJECT
public:
    explicit Tf_Personal(QWidget *parent = nullptr);
    ~Tf_Personal() override;

    // The floor's view of a dealer: creates the register when there is none (without
    // showing it), applies its filter, finds the person and shows the card read-only.
    // False when the register's own filter hides the person.
    static bool PersCardView(int persCode);

    Dataset *ZQ_Personal = nullptr;
    Tf_PersFilter *filterDialog() const { return m_filter; }
    QTableView *gr_Personal() const;
    PersonalGridModel *gridModel() const { return m_model; }
    QLineEdit *searchBox(PersonalQuery::Search box) const;
    QWidget *p_Search() const;
    QString panelText(int panel) const;
    QAction *action(const QString &name) const;
    const PersonalQuery &query() const { return m_query; }
    // The printer of the list (the shared grid printer of the data module).
    GridPrinter *printer() const;

    // Runs each staff card modally before it is released (tests drive the card here).
    static inline std::function<void(Tf_PersEdit &)> runCard;

    void ApplyFiltr();
    // A click on a column title.
    void sortByColumn(int logicalColumn);

public slots:
    void act_PersAddExecute();
    void act_PersEditExecute();
    void act_PersDelExecute();
    void PersShowExecute();
    void act_FiltrshowExecute();
    void act_RefreshExecute();
    void ReportPersonsExecute();

protected:
    void shown() override;

private:
    void FormCreate();
    void applyRights();
    void RowChange();
    void searchChanged(PersonalQuery::Search box, const QString &text);
    void searchShown(bool on);
    void showSortSign();
    QVariant currentCode() const;
    void exec(Tf_PersEdit &card);
    // The person's live row as the card shows it; found is false when it is gone.
    PersonCard readCard(int persCode, bool &found) const;

    std::unique_ptr<Ui::Tf_Personal> ui;
    PersonalGridModel *m_model = nullptr;
    Tf_PersFilter *m_filter = nullptr;
    RegisterList *m_list = nullptr;
    PersonalQuery m_query;
    QList<QLabel *> m_panels;
};

// The open staff register (null while there is none).
inline Tf_Personal *f_Personal = nullptr;
