/*
 * Puts StolChipRules on screen as the chip-count dialog. A table model shows the rules'
 * denomination rows, and only the need column can be edited, through a line editor that takes
 * whole counts. Each count posted goes into the rules, and the model's dataChanged redraws the
 * totals through showCount. Every button or mode switch calls one rules method, then resets the
 * model and redraws. The money field feeds setMoneyText except while the dialog sets it itself
 * (m_showing). ChipsOper runs the dialog modally and saves an accepted count through
 * ChipOperations.
 */
#include "u_StolChip.h"
#include "ui_u_StolChip.h"

#include "AmountInput.h"
#include "CardReadRule.h"
#include "ChipOperations.h"
#include "DataModule.h"
#include "Logging.h"
#include "Messages.h"
#include "Session.h"
#include "WallTime.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QShowEvent>
#include <QIntValidator>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace {
const QColor MoneyGreen(0xC0, 0xDC, 0xC0);
const QColor InfoBk(0xFF, 0xFF, 0xE1);

// Grid column order; ColumnCount ends the enum, so it is the number of columns and ColumnCount - 1
// is the last column's index.
enum Column { NameColumn, CountColumn, NeedColumn, NewColumn, ColumnCount };

// The denomination rows of the rules; the count column is edited.
class ChipRowsModel : public QAbstractTableModel
{
public:
    explicit ChipRowsModel(StolChipRules &rules, QObject *parent) : QAbstractTableModel(parent), m_rules(rules) {}

    // A flat model: a valid parent has no rows, and there is one top-level row per entry of
    // RxChip.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rules.RxChip.size(); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rules.RxChip.size())
            return {};
        const ChipRow &row = m_rules.RxChip.at(index.row());
        // The new-count column has values only when the rules give it a title; otherwise its cells
        // stay empty.
        const bool newShown = !m_rules.controls().newTitle.isEmpty();
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            switch (index.column()) {
            case NameColumn: return row.chipName;
            case CountColumn: return row.chipCount;
            case NeedColumn: return row.needChip;
            case NewColumn: return newShown ? QVariant(m_rules.NewChip(row)) : QVariant();
            default: return {};
            }
        }
        if (role == Qt::BackgroundRole) {
            if (index.column() == CountColumn)
                return MoneyGreen;
            if (index.column() == NewColumn)
                return InfoBk;
        }
        // Every column but the denomination's name holds numbers and is right-aligned.
        if (role == Qt::TextAlignmentRole && index.column() != NameColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        const StolChipRules::Controls c = m_rules.controls();
        switch (section) {
        case NameColumn: return QStringLiteral("Номинал\nфишек");
        case CountColumn: return QStringLiteral("Текущее \nкол-во");
        // The need and new headers come from the rules' controls on each call, so they follow the
        // operation being counted.
        case NeedColumn: return c.editTitle;
        case NewColumn: return c.newTitle;
        default: return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        // Only the need column takes input; the current count stays read-only.
        if (index.column() == NeedColumn)
            f |= Qt::ItemIsEditable;
        return f;
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        // An emptied count reads 0, as an empty grid cell does.
        bool ok = value.toString().isEmpty();
        const int count = ok ? 0 : value.toInt(&ok);
        // Counts are whole numbers from 0.
        if (role != Qt::EditRole || index.column() != NeedColumn || !ok || count < 0)
            return false;
        m_rules.setNeedChip(index.row(), count);
        // The recompute may change every row's new count and the totals.
        emit dataChanged(this->index(0, 0), this->index(rowCount() - 1, ColumnCount - 1));
        return true;
    }

    void reset()
    {
        // Nothing is changed between the two calls: the rules' rows were replaced outside the
        // model, so views re-read the row count and every cell.
        beginResetModel();
        endResetModel();
    }

private:
    StolChipRules &m_rules;
};

// The count editor takes whole numbers from 0. A plain line, not a spin box: Up and
// Down belong to the grid, which takes the count typed and moves to the next row.
class CountDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *edit = new QLineEdit(parent);
        // Between them, the validator and the right alignment make the editor match the grid's
        // count cells.
        edit->setValidator(new QIntValidator(0, 999999, edit));
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        edit->setFrame(false);
        return edit;
    }
};
} // namespace

Tf_StolChip::Tf_StolChip(TDM &dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::Tf_StolChip>()), m_rules(dm)
{
    ui->setupUi(this);
    CardReadRule::logOnly(this);
    auto *model = new ChipRowsModel(m_rules, this);
    m_model = model;
    ui->RxDBGrid1->setModel(model);
    // Only the need column gets this editor; the other columns are not editable, so they never
    // open one.
    ui->RxDBGrid1->setItemDelegateForColumn(NeedColumn, new CountDelegate(ui->RxDBGrid1));
    ui->RxDBGrid1->verticalHeader()->hide();
    ui->RxDBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->RxDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    AmountInput::attach(ui->Edit1);
    connect(ui->Button3, &QPushButton::clicked, this, &Tf_StolChip::Button3Click);
    connect(ui->Button4, &QPushButton::clicked, this, &Tf_StolChip::Button4Click);
    connect(ui->Button8, &QPushButton::clicked, this, &Tf_StolChip::Button8Click);
    connect(ui->Button5, &QPushButton::clicked, this, &Tf_StolChip::Button5Click);
    connect(ui->Button6, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->RadioButton4, &QRadioButton::clicked, this, &Tf_StolChip::RadioButton4Click);
    connect(ui->RadioButton5, &QRadioButton::clicked, this, &Tf_StolChip::RadioButton5Click);
    connect(ui->Edit1, &QLineEdit::textChanged, this, &Tf_StolChip::Edit1Change);
    // activated fires only on a user's choice, so showTable's own setCurrentIndex does not read
    // the table again.
    connect(ui->DBLookupComboBox1, &QComboBox::activated, this, &Tf_StolChip::DBLookupComboBox1Click);
    // A count typed and left is taken at once, as a posted row.
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { showCount(); });
}

Tf_StolChip::~Tf_StolChip() = default;

void Tf_StolChip::preset(const ChipOperRequest &request) { m_rules.preset(request); }

void Tf_StolChip::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore from minimized. Only the
    // show started by exec prepares the count, so typed input survives a restore.
    if (event->spontaneous())
        return;
    try {
        FormShow();
    } catch (const std::exception &e) {
        logFailure(lcUi(), QStringLiteral("chip dialog not prepared"), e);
        // After a failed read, saving stays off for this dialog.
        m_rules.SaveEnabled = false;
        ui->Button5->setEnabled(false);
        Messages::error(QStringLiteral("Ошибка чтения из базы данных!"), this);
    }
    // The dialog is on screen: the money field's changes recompute from now on.
    m_rules.ChipDialogOpening = false;
}

void Tf_StolChip::FormShow()
{
    // With m_showing set, clearing the field does not write an empty money text into the rules
    // before prepare runs.
    m_showing = true;
    ui->Edit1->clear();
    m_showing = false;
    const bool ready = m_rules.prepare();
    InitForm();
    ui->Button5->setEnabled(ready);
    if (ready) {
        QSignalBlocker timeBlock(ui->DateTimePicker1);
        QSignalBlocker dateBlock(ui->DateTimePicker2);
        // The range is set before the date, so the new date is not clamped to an older range.
        ui->DateTimePicker2->setDateRange(m_rules.minDate(), m_rules.maxDate());
        ui->DateTimePicker2->setDate(m_rules.OperTime.date());
        ui->DateTimePicker1->setTime(m_rules.OperTime.time());
    }
    showCount();
}

void Tf_StolChip::InitForm()
{
    const StolChipRules::Controls c = m_rules.controls();
    setWindowTitle(c.caption);
    ui->Label1->setText(c.shortLabel);
    ui->GroupBox1->setVisible(c.topGroup);
    ui->Button8->setVisible(c.currentButton);
    ui->Button4->setVisible(c.basicButton);
    ui->Label5->setVisible(c.newTotal);
    ui->Panel3->setVisible(c.newTotal);
    ui->GroupBox3->setEnabled(c.timeEnabled);
    ui->Label4->setText(c.changeTitle);
    ui->DBLookupComboBox1->setVisible(m_rules.chooserShown());
    if (m_rules.chooserShown()) {
        QSignalBlocker block(ui->DBLookupComboBox1);
        ui->DBLookupComboBox1->clear();
        for (const auto &[code, name] : m_rules.tableChoices())
            ui->DBLookupComboBox1->addItem(name, code);
    }
    // Counting by chips can be chosen only when the rules allow it for this kind of operation.
    ui->RadioButton4->setEnabled(m_rules.kindCountsByChips());
    showTable();
    showMode();
    // One grid row per denomination, all in sight.
    static_cast<ChipRowsModel *>(m_model)->reset();
    ui->RxDBGrid1->resizeRowsToContents();
    // Header plus both frames plus every row: the minimum height keeps all denominations visible
    // without scrolling.
    int height = ui->RxDBGrid1->horizontalHeader()->sizeHint().height() + 2 * ui->RxDBGrid1->frameWidth();
    for (int r = 0; r < m_model->rowCount(); ++r)
        height += ui->RxDBGrid1->rowHeight(r);
    ui->RxDBGrid1->setMinimumHeight(height);
}

void Tf_StolChip::showTable()
{
    ui->DBText1->setText(m_rules.StolName);
    // findData answers -1 when the table is not among the choices; the combo box then keeps its
    // current item.
    const int at = ui->DBLookupComboBox1->findData(m_rules.FStolCode);
    if (at >= 0) {
        QSignalBlocker block(ui->DBLookupComboBox1);
        ui->DBLookupComboBox1->setCurrentIndex(at);
    }
    QPalette p = ui->GroupBox1->palette();
    // An open table gets the ordinary button colour behind its group, a closed one gray.
    p.setColor(QPalette::Window, m_rules.StolOpen ? palette().color(QPalette::Button) : QColor(0xC0, 0xC0, 0xC0));
    ui->GroupBox1->setPalette(p);
    ui->GroupBox1->setToolTip(m_rules.StolOpen ? QStringLiteral("Стол открыт") : QStringLiteral("Стол закрыт"));
}

void Tf_StolChip::showMode()
{
    ui->RadioButton4->setChecked(m_rules.ByChips);
    ui->RadioButton5->setChecked(!m_rules.ByChips);
    ui->RxDBGrid1->setVisible(m_rules.ByChips);
}

void Tf_StolChip::showCount()
{
    // The text is set only when it differs, and m_showing stops Edit1Change from writing it back
    // into the rules.
    if (ui->Edit1->text() != m_rules.MoneyText) {
        m_showing = true;
        ui->Edit1->setText(m_rules.MoneyText);
        m_showing = false;
    }
    ui->Panel1->setText(m_rules.currentTotalText());
    ui->Panel2->setText(m_rules.changeTotalText());
    ui->Panel3->setText(m_rules.newTotalText());
    // The new-count cells come from the rules, so the view is repainted without a model signal.
    ui->RxDBGrid1->viewport()->update();
}

void Tf_StolChip::Button3Click()
{
    m_rules.SetZeroFloat();
    static_cast<ChipRowsModel *>(m_model)->reset();
    showCount();
}

void Tf_StolChip::Button4Click()
{
    try {
        // A failure is only logged; the grid and totals still show what the rules now hold.
        m_rules.SetBasicFloat();
    } catch (const std::exception &e) {
        logFailure(lcUi(), QStringLiteral("basic float not taken"), e);
    }
    static_cast<ChipRowsModel *>(m_model)->reset();
    showCount();
}

void Tf_StolChip::Button8Click()
{
    m_rules.SetCurrentFloat();
    static_cast<ChipRowsModel *>(m_model)->reset();
    showCount();
}

void Tf_StolChip::Button5Click()
{
    // A count being typed is posted first.
    QAbstractItemDelegate *delegate = ui->RxDBGrid1->itemDelegateForColumn(NeedColumn);
    // commitData passes each open editor's text through setData, so a count typed but not left is
    // taken into the rules before the check.
    for (QLineEdit *editor : ui->RxDBGrid1->viewport()->findChildren<QLineEdit *>())
        emit delegate->commitData(editor);
    bool valid = false;
    try {
        // The operation time is built from the date picker and the time picker.
        valid = m_rules.validateSave(WallTime::make(ui->DateTimePicker2->date(), ui->DateTimePicker1->time()));
    } catch (const std::exception &e) {
        logFailure(lcUi(), QStringLiteral("chip count not checked"), e);
    }
    showCount();
    // Either way the dialog closes; a refused count ends like a cancel, and ChipsOper then answers
    // an unsaved result.
    if (valid)
        accept();
    else
        reject();
}

void Tf_StolChip::RadioButton4Click()
{
    m_rules.setByChips(true);
    showMode();
    showCount();
}

void Tf_StolChip::RadioButton5Click()
{
    m_rules.setByChips(false);
    showMode();
    static_cast<ChipRowsModel *>(m_model)->reset();
    showCount();
    // In money mode the grid is hidden, and focus goes to the money field for typing.
    ui->Edit1->setFocus();
}

void Tf_StolChip::Edit1Change(const QString &text)
{
    // Changes the dialog makes itself are not echoed back into the rules.
    if (m_showing)
        return;
    m_rules.setMoneyText(text);
    // Only the change and new totals are redrawn; the rows and the current total stay as shown.
    ui->Panel2->setText(m_rules.changeTotalText());
    ui->Panel3->setText(m_rules.newTotalText());
}

void Tf_StolChip::DBLookupComboBox1Click(int index)
{
    try {
        // The item data holds the table code that InitForm stored with each name.
        m_rules.setTable(ui->DBLookupComboBox1->itemData(index).toInt());
    } catch (const std::exception &e) {
        logFailure(lcUi(), QStringLiteral("chosen table not read"), e);
    }
    // These run even when setTable threw, showing whatever the rules now hold.
    showTable();
    static_cast<ChipRowsModel *>(m_model)->reset();
    showCount();
}

ChipOperResult ChipsOper(const ChipOperRequest &request, const ChipCallerWrite &callerWrite, QWidget *parent)
{
    // Without a data module, nothing is shown and the default, unsaved result is answered.
    if (!DM)
        return {};
    try {
        // Each operation gets a new dialog on the stack, so no state is carried over from an
        // earlier count.
        Tf_StolChip dialog(*DM, parent);
        dialog.preset(request);
        if (dialog.exec() != QDialog::Accepted)
            return {};
        ChipOperResult result = dialog.result();
        // SaveChips answers an empty text on success, or a message that is shown to the user.
        const QString failure = ChipOperations(DM->ZConnection, Session::current().userCode).SaveChips(result, callerWrite);
        if (!failure.isEmpty()) {
            Messages::warning(failure, parent);
            return {};
        }
        // saved is set only on this path; every other return leaves it false.
        result.saved = true;
        return result;
    } catch (const std::exception &e) {
        // The log names the operation kind, whether the failure came from the dialog or from the
        // save.
        logFailure(lcUi(), QStringLiteral("chip operation %1 failed").arg(request.operKind), e);
        return {};
    }
}
