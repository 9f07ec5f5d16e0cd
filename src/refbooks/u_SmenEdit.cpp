/*
 * Implements the shift editor. The name goes through the base binding, and each of the two times
 * pairs a time box with a current-or-next-day button group. Loading a record splits each stored
 * date-time into a clock time and a day choice through ShiftBaseDate::decode. Saving joins them
 * back through ShiftBaseDate::encodeShift.
 */
#include "u_SmenEdit.h"
#include "ui_u_SmenEdit.h"

#include <QButtonGroup>

namespace {
ShiftDay dayOf(const QButtonGroup *group)
{
    // Button id 0 means the current day and 1 the next; with no button checked the result is
    // Unset.
    switch (group->checkedId()) {
    case 0: return ShiftDay::Current;
    case 1: return ShiftDay::Next;
    default: return ShiftDay::Unset;
    }
}

void tick(QButtonGroup *group, ShiftDay day)
{
    // Unset ticks nothing, so the group keeps whatever was checked before.
    if (day == ShiftDay::Unset)
        return;
    group->button(day == ShiftDay::Current ? 0 : 1)->setChecked(true);
}
} // namespace

Tf_SmenEdit::Tf_SmenEdit(QWidget *parent) : TRefBookEditor(parent), ui(std::make_unique<Ui::Tf_SmenEdit>())
{
    ui->setupUi(this);
    bindText(QStringLiteral("SMNAME"), ui->SMNAME);
    m_beginDay = new QButtonGroup(this);
    m_beginDay->addButton(ui->rbSMBEGINCur, 0);
    m_beginDay->addButton(ui->rbSMBEGINNext, 1);
    m_endDay = new QButtonGroup(this);
    m_endDay->addButton(ui->rbSMENDCur, 0);
    m_endDay->addButton(ui->rbSMENDNext, 1);
}

Tf_SmenEdit::~Tf_SmenEdit() = default;

void Tf_SmenEdit::setNewTimes(const QTime &time)
{
    // Seconds and milliseconds are dropped, so 14:07:33 becomes 14:07.
    const QTime t(time.hour(), time.minute());
    ui->SMBEGIN->setTime(t);
    ui->SMEND->setTime(t);
}

void Tf_SmenEdit::setRecord(const QVariantMap &row)
{
    TRefBookEditor::setRecord(row);
    const QDateTime begin = row.value(QStringLiteral("SMBEGIN")).toDateTime();
    const QDateTime end = row.value(QStringLiteral("SMEND")).toDateTime();
    // A missing or invalid date-time leaves its time box as it was.
    if (begin.isValid())
        ui->SMBEGIN->setTime(begin.time());
    if (end.isValid())
        ui->SMEND->setTime(end.time());
    tick(m_beginDay, ShiftBaseDate::decode(begin));
    tick(m_endDay, ShiftBaseDate::decode(end));
}

ShiftDay Tf_SmenEdit::beginDay() const { return dayOf(m_beginDay); }
ShiftDay Tf_SmenEdit::endDay() const { return dayOf(m_endDay); }

ShiftBaseDate::Shift Tf_SmenEdit::shift() const
{
    return ShiftBaseDate::encodeShift(ui->SMBEGIN->time(), beginDay(), ui->SMEND->time(), endDay());
}

QVariantMap Tf_SmenEdit::record() const
{
    QVariantMap r = TRefBookEditor::record();
    const ShiftBaseDate::Shift s = shift();
    r.insert(QStringLiteral("SMBEGIN"), s.begin);
    r.insert(QStringLiteral("SMEND"), s.end);
    return r;
}

QString Tf_SmenEdit::validate() const
{
    // The base editor's check runs first, and the shift order is checked only once that check
    // passes.
    const QString nameFailure = TRefBookEditor::validate();
    if (!nameFailure.isEmpty())
        return nameFailure;
    // A shift that does not end after it begins would never contain any moment.
    if (!shift().isValid())
        return QStringLiteral("Конец смены должен быть позже начала смены");
    return {};
}
