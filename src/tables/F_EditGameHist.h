#pragma once
#include <QDialog>
#include <QVariant>
#include <memory>

class QLineEdit;
namespace Ui { class TEditGameHist; }

// "Изменение итогов" of a game: its Result and Drop; an emptied field keeps the stored value.
class TEditGameHist : public QDialog
{
    Q_OBJECT
public:
    explicit TEditGameHist(QWidget *parent = nullptr);
    ~TEditGameHist() override;

    void FormShow(const QString &gameName, const QVariant &result, const QVariant &drop);
    QVariant gameResult() const;
    QVariant drop() const;
    QLineEdit *resultEdit() const;
    QLineEdit *dropEdit() const;

private:
    std::unique_ptr<Ui::TEditGameHist> ui;
};

inline TEditGameHist *EditGameHist = nullptr;
