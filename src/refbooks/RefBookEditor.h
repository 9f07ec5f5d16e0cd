#pragma once
#include "RefBookRules.h"

#include <QDialog>
#include <QList>
#include <QVariantMap>

class QComboBox;
class QLineEdit;

// The common part of the reference-book editors: a small modal dialog that edits one
// record of its book (column -> value). The window reads the record after OK and writes it
// itself. OK runs the editor's checks; a failing check shows its message and keeps the
// dialog open.
class TRefBookEditor : public QDialog
{
    Q_OBJECT
public:
    explicit TRefBookEditor(QWidget *parent = nullptr) : QDialog(parent) {}

    // Fills the edits from a row (the row being edited, or the defaults of a new one).
    virtual void setRecord(const QVariantMap &row);
    // The values to store, by column.
    virtual QVariantMap record() const;
    // The edits' texts by column, as the checks see them.
    virtual QVariantMap texts() const;
    virtual RefEditor editorKind() const = 0;
    // The message that keeps the dialog open; empty when it may close.
    virtual QString validate() const;

public slots:
    void accept() override;

protected:
    void bindText(const QString &field, QLineEdit *edit);
    void bindNumber(const QString &field, QLineEdit *edit);
    // A list whose item index is the stored code; a new row starts on the first item.
    void bindChoice(const QString &field, QComboBox *box);
    // Number edits take digits and one decimal separator, never as the first character.
    static void guardDecimalSeparator(QLineEdit *edit);

private:
    enum class Kind { Text, Number, Choice };
    struct Binding
    {
        QString field;
        Kind kind;
        QWidget *widget;
    };
    QList<Binding> m_bindings;
    // The texts as setRecord() showed the row: what the user has not changed.
    QVariantMap m_shown;
};
