#pragma once
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QAction;
namespace Ui { class TToolbarSetup; }

// The tool bar's buttons as stored in "Toolbar.ini" in the current folder: the action
// names in order. Only names the program knows are taken from the file.
namespace ToolbarStore {
QString fileName();
// Nothing when the file is absent or names no known action: the defaults stay.
std::optional<QStringList> load(const QString &path, const QStringList &knownNames);
bool save(const QString &path, const QStringList &names);
}

// Picks and orders the actions of the tool bar. The menus stay fixed.
class TToolbarSetup : public QDialog
{
    Q_OBJECT
public:
    // available: every action the tool bar may carry; chosen: those on it now, in order.
    TToolbarSetup(const QList<QAction *> &available, const QList<QAction *> &chosen, QWidget *parent = nullptr);
    ~TToolbarSetup() override;

    QList<QAction *> chosen() const;

signals:
    // The user applied a new set of buttons.
    void applied(const QList<QAction *> &actions);

private:
    void addCurrent();
    void removeCurrent();
    void moveCurrent(int step);
    void fill(const QList<QAction *> &chosen);

    std::unique_ptr<Ui::TToolbarSetup> ui;
    QList<QAction *> m_available;
};
