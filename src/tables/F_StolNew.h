#pragma once
#include <QDialog>
#include <QVariant>
#include <memory>

class QComboBox;
class QLineEdit;
namespace Ui { class TStolNew; }

// The add and edit dialog of a table: its name and its pit. "Сохранить" closes with 1,
// "Отмена" with 2.
class TStolNew : public QDialog
{
    Q_OBJECT
public:
    explicit TStolNew(QWidget *parent = nullptr);
    ~TStolNew() override;

    // Fills the pit list (PITCODE, PITNAME pairs in name order) and puts it on pitCode.
    void setPits(const QList<QPair<QVariant, QString>> &pits, const QVariant &pitCode);
    void setStolName(const QString &name);
    QString stolName() const;
    // The pit chosen in the list; null when the list has none.
    QVariant pitCode() const;
    QLineEdit *nameEdit() const;
    QComboBox *pitList() const;

private:
    std::unique_ptr<Ui::TStolNew> ui;
};
