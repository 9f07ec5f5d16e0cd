#pragma once
// The texts a window shows cut off: a column caption narrower than its text (a column the
// user may size; a stretched one takes what is left), a label or a button narrower than
// its text. Each entry names the widget's class and the text.
#include <QAbstractButton>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

inline QStringList clippedTexts(QWidget *window)
{
    QStringList clipped;
    const auto note = [&clipped](const QWidget *w, const QString &text) {
        clipped << QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" \"") + text + QLatin1Char('"');
    };
    for (QHeaderView *h : window->findChildren<QHeaderView *>()) {
        if (h->orientation() != Qt::Horizontal || !h->isVisibleTo(window) || !h->model())
            continue;
        for (int visual = 0; visual < h->count(); ++visual) {
            const int logical = h->logicalIndex(visual);
            const bool stretched = h->sectionResizeMode(logical) == QHeaderView::Stretch
                || (h->stretchLastSection() && visual == h->count() - 1);
            if (h->isSectionHidden(logical) || stretched)
                continue;
            const QString text = h->model()->headerData(logical, Qt::Horizontal).toString();
            int needed = h->sectionSizeHint(logical);
            if (h->defaultAlignment() & Qt::TextWordWrap) {
                // A caption that wraps needs room for its widest word and the frame.
                const QFontMetrics fm(h->font());
                int widestWord = 0;
                for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    widestWord = std::max(widestWord, fm.horizontalAdvance(word));
                needed -= fm.horizontalAdvance(text) - widestWord;
            }
            if (h->sectionSize(logical) < needed)
                note(h, text);
        }
    }
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(window) || label->wordWrap() || label->text().isEmpty())
            continue;
        if (label->width() < label->minimumSizeHint().width())
            note(label, label->text());
    }
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        const auto *tool = qobject_cast<QToolButton *>(b);
        if (!b->isVisibleTo(window) || b->text().isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly))
            continue;
        QString text = b->text();
        text.remove(QLatin1Char('&'));
        const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        // Frames and margins take at least 3 px on each side.
        if (b->width() < b->fontMetrics().horizontalAdvance(text) + icon + 6)
            note(b, text);
    }
    return clipped;
}

// The cells of a grid whose texts their columns cut, every row counted: a column is as wide
// as it shows before the grid's right edge. Each entry is the caption and the cell's text.
inline QStringList clippedCells(QTableView *grid)
{
    QStringList clipped;
    const QAbstractItemModel *m = grid->model();
    if (!m)
        return clipped;
    // The item's text margins, as the grid's delegate draws them.
    const int margins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
    const QFontMetrics fm(grid->font());
    for (int c = 0; c < m->columnCount(); ++c) {
        if (grid->isColumnHidden(c))
            continue;
        const int shown = std::min(grid->columnWidth(c), grid->viewport()->width() - grid->columnViewportPosition(c));
        for (int r = 0; r < m->rowCount(); ++r) {
            const QString text = m->index(r, c).data().toString();
            if (fm.horizontalAdvance(text) + margins > shown)
                clipped << m->headerData(c, Qt::Horizontal).toString() + QStringLiteral(" \"") + text + QLatin1Char('"');
        }
    }
    return clipped;
}

// The fields (line edits) of a window whose texts are wider than the field shows.
inline QStringList clippedFields(QWidget *window)
{
    QStringList clipped;
    for (QLineEdit *e : window->findChildren<QLineEdit *>()) {
        if (!e->isVisibleTo(window) || e->text().isEmpty())
            continue;
        // The frame on each side and the edit's own margin of 2 pixels.
        const int frame = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) : 0;
        const QMargins margins = e->textMargins();
        const int room = e->width() - 2 * frame - 4 - margins.left() - margins.right();
        if (e->fontMetrics().horizontalAdvance(e->text()) > room)
            clipped << QStringLiteral("QLineEdit \"") + e->text() + QLatin1Char('"');
    }
    return clipped;
}
