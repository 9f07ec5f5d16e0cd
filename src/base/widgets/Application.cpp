#include "Application.h"

#include "Logging.h"
#include "Messages.h"
#include "Sql.h"

#include <exception>

OrlentaApplication::OrlentaApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Orlenta"));
    setApplicationDisplayName(QStringLiteral("Orlenta"));
    setApplicationVersion(QStringLiteral(ORLENTA_VERSION));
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
