/*
 * The about dialog. It shows the build's version text and opens the mail client or the browser
 * from two link labels, using each label's visible text. The dialog has a fixed size and shows
 * only a title and a close button. The global AboutBox is cleared when the dialog is destroyed.
 */
#include "About.h"

#include "ui_About.h"

#include <QDesktopServices>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QUrl>

#ifndef ORLENTA_VERSION
// When the build defines no version, the empty text makes versionLabel fall back to its default.
#define ORLENTA_VERSION ""
#endif

namespace {
// The link's own text is what the shell is asked to open.
QString linkText(const QLabel *label) { return QTextDocumentFragment::fromHtml(label->text()).toPlainText(); }
} // namespace

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TAboutBox>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("AboutBox"));
    setWindowFlags(Qt::Dialog | Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The fixed size constraint keeps the dialog at its layout's size.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    ui->Version->setText(versionLabel(QStringLiteral(ORLENTA_VERSION)));
    // The label's plain text gets a mailto: prefix. The web link goes through fromUserInput, so
    // text without a scheme still becomes a URL.
    connect(ui->MailLink, &QLabel::linkActivated, this, [this] {
        QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + linkText(ui->MailLink)));
    });
    connect(ui->WebLink, &QLabel::linkActivated, this,
            [this] { QDesktopServices::openUrl(QUrl::fromUserInput(linkText(ui->WebLink))); });
}

TAboutBox::~TAboutBox()
{
    if (AboutBox == this)
        AboutBox = nullptr;
}

QString TAboutBox::versionText() const { return ui->Version->text(); }

// The value is trimmed first, so text made only of spaces gets the default label. Otherwise
// "Версия " is put before the trimmed value.
QString TAboutBox::versionLabel(const QString &buildVersion)
{
    const QString v = buildVersion.trimmed();
    return v.isEmpty() ? QStringLiteral("Версия 1.0") : QStringLiteral("Версия ") + v;
}
