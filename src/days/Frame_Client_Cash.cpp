/*
 * Shows one analysis list from the two queries of a StatFrameData: per-day rows in ZQ_Stat and
 * per-name sums in ZQ_StatSum, each behind its own DatasetModel. RB1 switches between the grid and
 * a StatBarChart, CheckBox3 swaps the grid between day rows and sums, and CheckBox1 and CheckBox2
 * show or hide the chart's two series. The chart takes the sums only in showData, so that has to
 * run after the queries change.
 */
#include "Frame_Client_Cash.h"
#include "ui_Frame_Client_Cash.h"

#include "DatasetModel.h"
#include "GridPrinter.h"
#include "Logging.h"
#include "Messages.h"
#include "OperDayServices.h"
#include "PrintPreview.h"
#include "StatBarChart.h"
#include "StatFrameData.h"
#include "u_DM_Qel.h"

#include <QHeaderView>
#include <QStyle>
#include <stdexcept>

TFrmClient_Cash::TFrmClient_Cash(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TFrmClient_Cash>()), m_data(new StatFrameData(this))
{
    ui->setupUi(this);
    ui->SB_Print->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    ui->SB_Large->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
    QPalette tip = ui->DBGrid1->palette();
    tip.setColor(QPalette::Base, palette().color(QPalette::ToolTipBase));
    ui->DBGrid1->setPalette(tip);
    ui->DBGrid1->verticalHeader()->hide();
    ui->DBGrid1->setWordWrap(false);
    ui->DBGrid1->verticalHeader()->setDefaultSectionSize(ui->DBGrid1->fontMetrics().height() + 4);
    // Both models must exist before setColumns and CheckBox3Click, which use them.
    m_dayModel = new DatasetModel(m_data->ZQ_Stat, this);
    m_sumModel = new DatasetModel(m_data->ZQ_StatSum, this);
    setColumns();
    m_chart = new StatBarChart(this);
    m_chart->setObjectName(QStringLiteral("DBChart1"));
    ui->FrameLayout->addWidget(m_chart);
    connect(ui->RB1, &QRadioButton::toggled, this, &TFrmClient_Cash::RB1Click);
    connect(ui->CheckBox1, &QCheckBox::clicked, this, &TFrmClient_Cash::CheckBox1Click);
    connect(ui->CheckBox2, &QCheckBox::clicked, this, &TFrmClient_Cash::CheckBox2Click);
    connect(ui->CheckBox3, &QCheckBox::clicked, this, &TFrmClient_Cash::CheckBox3Click);
    connect(ui->SB_Print, &QToolButton::clicked, this, &TFrmClient_Cash::SB_PrintClick);
    connect(ui->SB_Large, &QToolButton::clicked, this, &TFrmClient_Cash::SB_LargeClick);
    // Runs both handlers once so the grid's model and what is visible match the check boxes and
    // radio buttons as loaded from the form.
    CheckBox3Click();
    RB1Click();
}

TFrmClient_Cash::~TFrmClient_Cash() = default;

Dataset *TFrmClient_Cash::ZQ_Stat() const { return m_data->ZQ_Stat; }
Dataset *TFrmClient_Cash::ZQ_StatSum() const { return m_data->ZQ_StatSum; }
QLabel *TFrmClient_Cash::StaticText1() const { return ui->StaticText1; }
QWidget *TFrmClient_Cash::Panel1() const { return ui->Panel1; }
QToolButton *TFrmClient_Cash::SB_Print() const { return ui->SB_Print; }
QToolButton *TFrmClient_Cash::SB_Large() const { return ui->SB_Large; }
QRadioButton *TFrmClient_Cash::RB1() const { return ui->RB1; }
QRadioButton *TFrmClient_Cash::RB2() const { return ui->RB2; }
QCheckBox *TFrmClient_Cash::CheckBox1() const { return ui->CheckBox1; }
QCheckBox *TFrmClient_Cash::CheckBox2() const { return ui->CheckBox2; }
QCheckBox *TFrmClient_Cash::CheckBox3() const { return ui->CheckBox3; }
QTableView *TFrmClient_Cash::DBGrid1() const { return ui->DBGrid1; }

QString TFrmClient_Cash::title() const { return ui->StaticText1->text(); }
void TFrmClient_Cash::setTitle(const QString &title) { ui->StaticText1->setText(title); }

void TFrmClient_Cash::setColumnTitle(const QString &title)
{
    m_columnTitle = title;
    setColumns();
}

void TFrmClient_Cash::setColumns()
{
    // The day model puts Дата first, so the day grid reads Дата, name, Drop, Result and the sum
    // grid reads name, Drop, Result.
    const QList<DatasetModel::Column> tail = {{QStringLiteral("NAME"), m_columnTitle, {}, {}},
                                              {QStringLiteral("CDROP"), QStringLiteral("Drop"), {}, {}},
                                              {QStringLiteral("CRESULT"), QStringLiteral("Result"), {}, {}}};
    m_dayModel->setColumns(QList<DatasetModel::Column>{{QStringLiteral("DAYBEGIN"), QStringLiteral("Дата"), {}, {}}}
                           + tail);
    m_sumModel->setColumns(tail);
}

void TFrmClient_Cash::showData()
{
    const Dataset *sums = m_data->ZQ_StatSum;
    QList<double> drop, result;
    // A closed sum query leaves both lists empty and the chart blank; otherwise each sum row gives
    // one Drop and one Result value, paired by position with chartLabels.
    for (int r = 0; sums->isOpen() && r < sums->rowCount(); ++r) {
        drop << sums->valueAt(r, QStringLiteral("CDROP")).toDouble();
        result << sums->valueAt(r, QStringLiteral("CRESULT")).toDouble();
    }
    m_chart->setData(m_data->chartLabels(), drop, result);
}

QString TFrmClient_Cash::printTitle() const
{
    return title() + QStringLiteral(" с ") + OperDayServices::shortDate(m_data->periodBegin().date())
        + QStringLiteral(" по ") + OperDayServices::shortDate(m_data->periodEnd().date());
}

int TFrmClient_Cash::gridFullWidth() const
{
    const QTableView *grid = ui->DBGrid1;
    // Header length, a frame on each side and one scroll bar's extent, counted whether or not a
    // scroll bar shows.
    return grid->horizontalHeader()->length() + 2 * grid->frameWidth()
        + grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
}

void TFrmClient_Cash::RB1Click()
{
    // Connected to toggled, so it also runs when RB1 is unchecked; checked means the grid and
    // CheckBox3 show, otherwise the chart and its two series switches.
    const bool table = ui->RB1->isChecked();
    ui->DBGrid1->setVisible(table);
    m_chart->setVisible(!table);
    ui->CheckBox1->setVisible(!table);
    ui->CheckBox2->setVisible(!table);
    ui->CheckBox3->setVisible(table);
}

// These names must match the bar set names StatBarChart knows; any other name changes nothing.
void TFrmClient_Cash::CheckBox1Click() { m_chart->setSeriesShown(QStringLiteral("Drop"), ui->CheckBox1->isChecked()); }
void TFrmClient_Cash::CheckBox2Click() { m_chart->setSeriesShown(QStringLiteral("Result"), ui->CheckBox2->isChecked()); }

void TFrmClient_Cash::CheckBox3Click()
{
    ui->DBGrid1->setModel(ui->CheckBox3->isChecked() ? m_dayModel : m_sumModel);
    // The name column is index 1 in the day grid, after Дата, and index 0 in the sum grid; it gets
    // 120 pixels either way.
    ui->DBGrid1->setColumnWidth(ui->CheckBox3->isChecked() ? 1 : 0, 120);
}

void TFrmClient_Cash::SB_PrintClick()
{
    try {
        // A missing data module ends in the same catch as a print error: logged, then an error
        // message.
        if (!DM_Qel)
            throw std::runtime_error("no grid printer");
        GridPrinter *printer = DM_Qel->frPrintGrid1;
        // The grid printer is shared: the analysis's page returns to what other windows expect.
        struct PageRestore
        {
            // printer is declared first so the later initializers can read orientation and margin
            // from it; the destructor puts both back when the try block is left, by return or by
            // exception.
            GridPrinter *printer;
            QPageLayout::Orientation orientation = printer->orientation();
            double margin = printer->leftMargin();
            ~PageRestore()
            {
                printer->setOrientation(orientation);
                printer->setLeftMargin(margin);
            }
        } restore{printer};
        PrintPreview::bindGrid(printer, ui->DBGrid1);
        printer->setTitle(printTitle());
        printer->setOrientation(QPageLayout::Portrait);
        printer->setLeftMargin(30);
        PrintPreview::preview(printer, this);
    } catch (const std::exception &e) {
        logFailure(lcPrint(), "analysis print failed", e);
        Messages::error(QStringLiteral("Ошибка формирования отчета!"), this);
    }
}

void TFrmClient_Cash::SB_LargeClick() { emit enlargeRequested(); }

void TFrmClient_Cash::N1Click() { m_chart->copyToClipboard(); }
