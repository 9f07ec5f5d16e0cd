/*
 * Sets up the application object with its name and version, a Russian locale and Qt's
 * translations, and turns any exception that escapes event delivery into a logged message box
 * while the loop goes on. setRussianSystemLocale overrides LC_ALL only for as long as Qt takes its
 * system locale, then puts the variable back as it was. installQtTranslation installs a small
 * fixed translator for the file dialog's kinds once per application object, then loads Qt's base
 * translation. notify wraps QApplication::notify and answers false for an event whose handler
 * threw.
 */
#include "Application.h"

#include "Logging.h"
#include "Messages.h"
#include "Sql.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <exception>

OrlentaApplication::OrlentaApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // No display name: Qt would append it to every window's title on screen.
    setApplicationName(QStringLiteral("Orlenta"));
    setApplicationVersion(QStringLiteral(ORLENTA_VERSION));
}

namespace {
// Texts of Qt's file dialog that its Russian translation lacks: the kinds in the type column.
class FileKindTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;
    // Reports itself as not empty even though it loads no file: its texts come from the table in
    // translate().
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char * = nullptr, int = -1) const override
    {
        // Any other context answers an empty string, so the next installed translator or the
        // English source text is used instead.
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const struct
        {
            const char *source;
            const char *text;
        } texts[] = {{"Folder", "Папка"}, {"Drive", "Диск"}, {"Shortcut", "Ярлык"}, {"Unknown", "Неизвестно"}};
        // Exact, case-sensitive match against the four source texts; a text not in the table falls
        // through to the empty answer.
        for (const auto &t : texts)
            if (qstrcmp(sourceText, t.source) == 0)
                return QString::fromUtf8(t.text);
        return {};
    }
};
} // namespace

void OrlentaApplication::setRussianLocale()
{
    QLocale russian(QLocale::Russian, QLocale::Russia);
    // With no group separator, a count of 12345 shown through the default locale reads "12345"
    // rather than "12 345".
    russian.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(russian);
}

bool OrlentaApplication::setRussianSystemLocale()
{
    static const char *const variable = "LC_ALL";
    const bool wasSet = qEnvironmentVariableIsSet(variable);
    const QByteArray was = qgetenv(variable);
    // LC_ALL outranks LANG and the other LC_ variables, so the Russian value wins whatever the
    // workstation sets.
    qputenv(variable, "ru_RU.UTF-8");
    const QLocale system = QLocale::system();
    // Put back before the application object hands the environment to the C library.
    if (wasSet)
        qputenv(variable, was);
    else
        qunsetenv(variable);
    // Only the language is compared, so a Russian locale of another country still counts as
    // success.
    if (system.language() == QLocale::Russian)
        return true;
    qCWarning(lcUi) << "Qt's system locale stays" << system.name() << "- standard dialogs show its dates";
    return false;
}

QTranslator *OrlentaApplication::installQtTranslation()
{
    // The QPointer goes null when its owner is destroyed, so a later call installs a fresh one;
    // while it lives, later calls skip it.
    static QPointer<FileKindTexts> kinds;
    if (!kinds) {
        kinds = new FileKindTexts(qApp);
        QCoreApplication::installTranslator(kinds);
    }
    // A new translator on every call: calling twice installs qtbase twice.
    auto *translator = new QTranslator(qApp);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Tries the names the locale gives, such as qtbase_ru_RU and then qtbase_ru, in Qt's own
    // translations directory.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"), dir)) {
        qCWarning(lcUi) << "Qt's Russian translation not found in" << dir << "- standard dialogs stay in English";
        // Deleted at once rather than left parented to the application, since it was never
        // installed.
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

bool OrlentaApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const DbError &e) {
        logFailure(lcUi(), QStringLiteral("unhandled database error"), e);
        Messages::error(e.message());
    } catch (const std::exception &e) {
        logFailure(lcUi(), "unhandled error", e);
        Messages::error(QString::fromUtf8(e.what()));
    } catch (...) {
        qCWarning(lcUi) << "unhandled exception of an unknown kind";
        Messages::error(fatalText());
    }
    // Reached only after a caught exception: the event counts as not handled.
    return false;
}
