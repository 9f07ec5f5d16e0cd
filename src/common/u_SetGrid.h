#pragma once
#include <QDialog>
#include <memory>

class QTableView;
namespace Ui { class Tf_SetGrid; }

// The column chooser "Настройка полей таблицы": lists a grid's columns in their shown
// order, each ticked when visible and keyed by its field name, lets the user tick, untick
// and reorder them, and applies the result to the grid on OK. Created for one use.
class Tf_SetGrid : public QDialog
{
    Q_OBJECT
public:
    explicit Tf_SetGrid(QWidget *parent = nullptr);
    ~Tf_SetGrid() override;

    // Fills the list from the grid, shows the dialog modally and applies a confirmed result.
    // The grid's model answers each column's field name as the header's Qt::UserRole.
    void SetGrid(QTableView *grid);

    // The steps of SetGrid, for callers and tests that drive the dialog themselves.
    void fillFrom(const QTableView *grid);
    void applyTo(QTableView *grid) const;

    // Moves an item to another position, as dropping it onto the item there does.
    void moveItem(int from, int to);
    void setAllChecked(bool checked);

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::Tf_SetGrid> ui;
};
