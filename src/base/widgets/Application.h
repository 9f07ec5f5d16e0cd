#pragma once
#include <QApplication>

// The application object: an exception that escapes an event handler is shown with its
// own text and the event loop goes on.
class OrlentaApplication : public QApplication
{
    Q_OBJECT
public:
    OrlentaApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // The text shown when an exception escapes the loop itself.
    static QString fatalText() { return QStringLiteral("Произошла ошибка при выполнении программы!"); }
};
