/*
 * Stores the tool bar's action names in an ini file and runs a dialog that moves actions between
 * an available list and an ordered chosen list. Each item carries its QAction, which chosen()
 * reads back; OK emits applied with that list, then accepts.
 */
#include "ToolbarSetup.h"

#include "IniFile.h"
#include "ui_ToolbarSetup.h"

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

namespace {
const QString Section = QStringLiteral("ActionBar");
const QString Key = QStringLiteral("Items");
constexpr int ActionRole = Qt::UserRole;
} // namespace

QString ToolbarStore::fileName() { return QStringLiteral("Toolbar.ini"); }

std::optional<QStringList> ToolbarStore::load(const QString &path, const QStringList &knownNames)
{
    IniFile ini;
    if (!ini.load(path))
        return std::nullopt;
    // Without a Count entry under the section of the Items list there is no stored list, so
    // nothing is returned.
    if (!ini.hasKey(Section + QLatin1Char('.') + Key, QStringLiteral("Count")))
        return std::nullopt;
    QStringList names;
    for (const QString &n : ini.stringList(Section, Key)) {
        const QString name = n.trimmed();
        // Names are trimmed, unknown ones dropped and repeats kept once: a stored list "A, X, A"
        // with X unknown gives [A].
        if (knownNames.contains(name) && !names.contains(name))
            names << name;
    }
    return names;
}

bool ToolbarStore::save(const QString &path, const QStringList &names)
{
    // A fresh IniFile holding only this list; the result is whether writing the file succeeded.
    IniFile ini;
    ini.setStringList(Section, Key, names);
    return ini.save(path);
}

TToolbarSetup::TToolbarSetup(const QList<QAction *> &available, const QList<QAction *> &chosen, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TToolbarSetup>()), m_available(available)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("ToolbarSetup"));
    fill(chosen);
    connect(ui->addButton, &QPushButton::clicked, this, &TToolbarSetup::addCurrent);
    connect(ui->removeButton, &QPushButton::clicked, this, &TToolbarSetup::removeCurrent);
    connect(ui->upButton, &QPushButton::clicked, this, [this] { moveCurrent(-1); });
    connect(ui->downButton, &QPushButton::clicked, this, [this] { moveCurrent(1); });
    connect(ui->availableList, &QListWidget::itemDoubleClicked, this, &TToolbarSetup::addCurrent);
    connect(ui->chosenList, &QListWidget::itemDoubleClicked, this, &TToolbarSetup::removeCurrent);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, [this] {
        emit applied(this->chosen());
        accept();
    });
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TToolbarSetup::~TToolbarSetup() = default;

void TToolbarSetup::fill(const QList<QAction *> &chosen)
{
    auto item = [](QAction *a) {
        auto *it = new QListWidgetItem(a->icon(), a->text());
        // Keeps the action as a QObject pointer for chosen() to cast back.
        it->setData(ActionRole, QVariant::fromValue(static_cast<QObject *>(a)));
        return it;
    };
    // The available list keeps the order of m_available, leaving out what is already chosen.
    for (QAction *a : m_available)
        if (!chosen.contains(a))
            ui->availableList->addItem(item(a));
    for (QAction *a : chosen)
        ui->chosenList->addItem(item(a));
    // Both lists as wide as the longest command, wherever the commands are moved.
    int widest = 0;
    for (const QListWidget *list : {ui->availableList, ui->chosenList})
        widest = qMax(widest, list->sizeHintForColumn(0));
    // Room for the widest text plus both frame edges and a vertical scroll bar, so no command is
    // clipped once a list scrolls.
    for (QListWidget *list : {ui->availableList, ui->chosenList})
        list->setMinimumWidth(widest + 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width());
}

QList<QAction *> TToolbarSetup::chosen() const
{
    QList<QAction *> result;
    for (int i = 0; i < ui->chosenList->count(); ++i)
        result << qobject_cast<QAction *>(ui->chosenList->item(i)->data(ActionRole).value<QObject *>());
    return result;
}

void TToolbarSetup::addCurrent()
{
    const int row = ui->availableList->currentRow();
    // Nothing happens when no row is current (-1).
    if (row < 0)
        return;
    ui->chosenList->addItem(ui->availableList->takeItem(row));
    // The moved command becomes current so it can be moved up or down at once.
    ui->chosenList->setCurrentRow(ui->chosenList->count() - 1);
}

void TToolbarSetup::removeCurrent()
{
    const int row = ui->chosenList->currentRow();
    if (row < 0)
        return;
    // The command goes to the end of the available list, not back to its earlier place.
    ui->availableList->addItem(ui->chosenList->takeItem(row));
}

void TToolbarSetup::moveCurrent(int step)
{
    const int row = ui->chosenList->currentRow();
    const int to = row + step;
    // Moves past either end are ignored: row 0 with step -1 gives to = -1.
    if (row < 0 || to < 0 || to >= ui->chosenList->count())
        return;
    QListWidgetItem *it = ui->chosenList->takeItem(row);
    ui->chosenList->insertItem(to, it);
    ui->chosenList->setCurrentRow(to);
}
