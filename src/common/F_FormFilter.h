#pragma once
#include <QDialog>
#include <memory>

class DatasetModel;
class QWidget;
namespace Ui { class TFormFilter; }

// The drop-down pick list shown under an edit: a borderless read-only grid over the
// edit's lookup rows. A click on a row makes it the current row of the lookup dataset
// (that is the choice) and closes the list with OK; leaving the list closes it without a
// choice. The list never writes anything. It belongs to the window that shows it, so it
// takes clicks inside a modal window and goes when that window goes. The session's
// filterSelected is true only after a row was clicked since the list was last shown.
class TFormFilter : public QDialog
{
    Q_OBJECT
public:
    explicit TFormFilter(QWidget *parent = nullptr);
    ~TFormFilter() override;

    // Whether the list lets go of a model made for one showing when it closes.
    enum class Release { Keep, WhenClosed };
    // Shows the rows of a grid model over the lookup dataset.
    void setSource(DatasetModel *model, Release release = Release::Keep);
    // Places the list under an edit: its left edge, its bottom edge plus an offset, the
    // edit's width plus a margin, and the given height.
    void placeUnder(QWidget *edit, int offset, int widthMargin, int height);
    // Puts the list over the window that holds `owner` (none: a window of its own).
    void setOwner(QWidget *owner);

public slots:
    // A click on a row of the grid.
    void DBGrid1CellClick(const QModelIndex &index);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A list narrower than its rows' texts is made as wide as they are.
    void widenToRows();

    std::unique_ptr<Ui::TFormFilter> ui;
    DatasetModel *m_model = nullptr;
    bool m_releaseModel = false;
};

// The pick list, created on first use and kept; see ensureFormFilter().
inline TFormFilter *FormFilter = nullptr;

// The kept pick list, created when first asked for, over the window that holds `owner`.
TFormFilter *ensureFormFilter(QWidget *owner);
