#include "F_FormFilter.h"
#include "ui_F_FormFilter.h"

#include "DatasetModel.h"
#include "Session.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

TFormFilter::TFormFilter(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFormFilter>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    connect(ui->DBGrid1, &QAbstractItemView::clicked, this, &TFormFilter::DBGrid1CellClick);
    // A model made for one showing goes after the grid let go of it: a grid whose model is
    // deleted under it resets its selection without a model.
    connect(this, &QDialog::finished, this, [this] {
        if (m_releaseModel)
            setSource(nullptr);
    });
    Session::current().filterSelected = false;
    setResult(QDialog::Rejected);
}

TFormFilter::~TFormFilter()
{
    if (FormFilter == this)
        FormFilter = nullptr;
}

void TFormFilter::setSource(DatasetModel *model, Release release)
{
    if (m_releaseModel && m_model && m_model != model)
        m_model->deleteLater();
    m_model = model;
    m_releaseModel = model && release == Release::WhenClosed;
    ui->DBGrid1->setModel(model);
}

void TFormFilter::placeUnder(QWidget *edit, int offset, int widthMargin, int height)
{
    if (!edit)
        return;
    const QPoint at = edit->mapToGlobal(QPoint(0, edit->height() + offset));
    setGeometry(at.x(), at.y(), edit->width() + widthMargin, height);
}

void TFormFilter::setOwner(QWidget *owner)
{
    QWidget *window = owner ? owner->window() : nullptr;
    if (window == parentWidget())
        return;
    if (isVisible())
        reject();
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    // A window without a parent is blocked by any modal one; over its owner it is not.
    setParent(window, windowFlags());
    if (window)
        window->installEventFilter(this);
}

bool TFormFilter::eventFilter(QObject *watched, QEvent *event)
{
    // The owner went away: so does its list, without a choice.
    if (watched == parentWidget() && isVisible() && (event->type() == QEvent::Hide || event->type() == QEvent::Close))
        reject();
    return QDialog::eventFilter(watched, event);
}

void TFormFilter::showEvent(QShowEvent *event)
{
    // Each showing starts without a choice, so a dismissed list never reports the last one.
    Session::current().filterSelected = false;
    setResult(QDialog::Rejected);
    widenToRows();
    QDialog::showEvent(event);
}

void TFormFilter::widenToRows()
{
    QTableView *grid = ui->DBGrid1;
    const QAbstractItemView *view = grid; // where the width a column's rows need is public
    QAbstractItemModel *model = grid->model();
    if (!model)
        return;
    int rowsWidth = 0;
    for (int c = 0; c < model->columnCount(); ++c)
        if (!grid->isColumnHidden(c))
            rowsWidth += view->sizeHintForColumn(c);
    const bool scrolls = grid->verticalHeader()->length() > height() - 2 * grid->frameWidth();
    const int needed = rowsWidth + 2 * grid->frameWidth() + (scrolls ? grid->verticalScrollBar()->sizeHint().width() : 0);
    if (width() < needed)
        resize(needed, height());
}

void TFormFilter::DBGrid1CellClick(const QModelIndex &index)
{
    if (!index.isValid() || !m_model || !m_model->dataset())
        return;
    m_model->dataset()->setCurrentRow(index.row());
    Session::current().filterSelected = true;
    accept();
}

void TFormFilter::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        reject();
}

TFormFilter *ensureFormFilter(QWidget *owner)
{
    if (!FormFilter)
        FormFilter = new TFormFilter();
    FormFilter->setOwner(owner);
    return FormFilter;
}
