#pragma once
#include <QDialog>
#include <memory>

namespace Ui { class TAboutBox; }

// "О программе...": title, version of the build, the maker and two links.
class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);
    ~TAboutBox() override;

    QString versionText() const;
    // "Версия " + the build's version; "Версия 1.0" when the build carries none.
    static QString versionLabel(const QString &buildVersion);

private:
    std::unique_ptr<Ui::TAboutBox> ui;
};

// Made on first use.
inline TAboutBox *AboutBox = nullptr;
