#pragma once
#include "Dataset.h"

#include <QDialog>
#include <memory>

namespace Ui { class TLogin; }

// The login dialog "Вход в систему". It also holds the query of the user check.
class TLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TLogin(QWidget *parent = nullptr);
    ~TLogin() override;

    QString typedLogin() const;
    QString typedPassword() const;
    // Test and automation access to the two edits.
    void setTyped(const QString &login, const QString &password);

    Dataset *ZQ_CheckUser;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TLogin> ui;
};

// The login dialog used from start-up on.
inline TLogin *Login = nullptr;
