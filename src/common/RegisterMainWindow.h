#pragma once
#include <QMainWindow>
#include <QSize>
#include <memory>

class FormStorage;
class QTableView;

// What the register child windows (club cards, staff, operating days) share as windows:
// their placement and their grid's columns stored in Tavrel.ini under a section of their
// own, the placement taken back when first shown (a child window's frame exists only
// then), the layout stored when the window closes, when the main window closes (before the
// frames go) or, failing that, when it goes.
class RegisterMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    ~RegisterMainWindow() override;
    // Writes the placement and the columns as they are now.
    void storeLayout();

protected:
    explicit RegisterMainWindow(QWidget *parent = nullptr);
    // Call once the designed window is set up: its size (or the size given) is the size
    // without a stored one, and the grid takes its stored columns.
    void keepLayout(const QString &section, QTableView *grid, const QSize &designSize = {});
    // Each time the window is shown by the program (not by the window system).
    virtual void shown() {}

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<FormStorage> m_storage;
    QTableView *m_grid = nullptr;
    QSize m_designSize;
    bool m_placementRestored = false;
    bool m_layoutStored = false;
};
