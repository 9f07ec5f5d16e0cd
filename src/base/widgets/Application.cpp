#include "Application.h"

#include "Logging.h"
#include "Messages.h"
#include "Sql.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <exception>

OrlentaApplication::OrlentaApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Orlenta"));
    setApplicationDisplayName(QStringLiteral("Orlenta"));
    setApplicationVersion(QStringLiteral(ORLENTA_VERSION));
}

QTranslator *OrlentaApplication::installQtTranslation()
{
    auto *translator = new QTranslator(qApp);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"), dir)) {
        qCWarning(lcUi) << "Qt's Russian translation not found in" << dir << "- standard dialogs stay in English";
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
        qCWarning(lcUi) << "unhandled database error:" << e.details();
        Messages::error(e.message());
    } catch (const std::exception &e) {
        qCWarning(lcUi) << "unhandled error:" << e.what();
        Messages::error(QString::fromUtf8(e.what()));
    } catch (...) {
        qCWarning(lcUi) << "unhandled exception of an unknown kind";
        Messages::error(fatalText());
    }
    return false;
}
