/*
 * A modal dialog holding one TFrmClient_Cash frame. showFrame copies the source frame's title,
 * queries, period, check boxes and visibility, starts a StatListsReader for the frame's data, runs
 * exec, and cancels the read once the dialog closes. The table or chart mode is stored, and
 * FormActivate applies it on each show and activation. The global fLargeForm is cleared when this
 * dialog is destroyed.
 */
#include "uLargeForm.h"
#include "ui_uLargeForm.h"

#include "Frame_Client_Cash.h"
#include "StatBarChart.h"
#include "StatFrameData.h"
#include "StatListsReader.h"
#include "Logging.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QToolButton>

TfLargeForm::TfLargeForm(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfLargeForm>())
{
    ui->setupUi(this);
    m_reader = new StatListsReader(this);
    // The frame redraws each time a list's sums arrive.
    connect(m_reader, &StatListsReader::sumsRead, this, [this] { ui->FrmClient_Cash10->showData(); });
    // A failed enlargement shows nothing but the empty list.
    connect(m_reader, &StatListsReader::failed, this, [this](const QString &details) {
        qCWarning(lcDb) << "enlarged analysis list not read:" << details;
        ui->FrmClient_Cash10->showData();
    });
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // The dialog is centred on the primary screen's available area.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfLargeForm::~TfLargeForm()
{
    if (fLargeForm == this)
        fLargeForm = nullptr;
}

TFrmClient_Cash *TfLargeForm::FrmClient_Cash10() const { return ui->FrmClient_Cash10; }

void TfLargeForm::showFrame(TFrmClient_Cash &from)
{
    TFrmClient_Cash *large = ui->FrmClient_Cash10;
    large->setTitle(from.title());
    setWindowTitle(from.title());
    large->StaticText1()->hide();
    large->setColumnTitle(from.columnTitle());
    // start closes the copied lists at once, so the showData that follows first draws an empty
    // frame.
    large->data()->copyFrom(*from.data());
    m_reader->start({large->data()});
    large->showData();
    large->SB_Large()->hide();
    // The mode is only stored here. exec shows the dialog, and showEvent then applies the mode
    // through FormActivate.
    m_tableMode = from.RB1()->isChecked();
    // After each check box is set, its click handler is called directly, so the frame applies that
    // state.
    large->CheckBox1()->setChecked(from.CheckBox1()->isChecked());
    large->CheckBox1Click();
    large->CheckBox3()->setChecked(from.CheckBox3()->isChecked());
    large->CheckBox3Click();
    large->CheckBox2()->setChecked(from.CheckBox2()->isChecked());
    large->CheckBox2Click();
    // isVisibleTo is taken relative to the source frame, so its settings are copied even while the
    // source's window is hidden.
    large->CheckBox1()->setVisible(from.CheckBox1()->isVisibleTo(&from));
    large->CheckBox3()->setVisible(from.CheckBox3()->isVisibleTo(&from));
    large->CheckBox2()->setVisible(from.CheckBox2()->isVisibleTo(&from));
    large->DBGrid1()->setVisible(from.DBGrid1()->isVisibleTo(&from));
    large->DBChart1()->setVisible(from.DBChart1()->isVisibleTo(&from));
    // exec blocks until the dialog closes. The read is then cancelled, and the frame keeps
    // whatever rows it already holds.
    exec();
    m_reader->cancel();
}

bool TfLargeForm::isReading() const { return m_reader->isReading(); }

void TfLargeForm::FormActivate()
{
    TFrmClient_Cash *large = ui->FrmClient_Cash10;
    if (m_tableMode)
        large->RB1()->setChecked(true);
    else
        large->RB2()->setChecked(true);
    // RB1Click runs after either radio button is checked, so the frame switches to the chosen
    // mode.
    large->RB1Click();
}

void TfLargeForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TfLargeForm::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Every reactivation applies the stored mode again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}
