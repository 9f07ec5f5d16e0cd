#pragma once
#include <QApplication>

class QTranslator;

// The application object: an exception that escapes an event handler is shown with its
// own text and the event loop goes on.
class OrlentaApplication : public QApplication
{
    Q_OBJECT
public:
    OrlentaApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Qt's own Russian texts (standard buttons, file and print dialogs), installed on the
    // application; null, and logged, when the translation is not installed.
    static QTranslator *installQtTranslation();

    // Dates, month and day names in Russian whatever the workstation's language. Numbers
    // keep the program's own forms: amounts are formatted by the program, and the locale
    // adds no grouping to the counts that Qt shows.
    static void setRussianLocale();

    // The system locale in Russian for Qt's own windows (the file dialog's dates and sizes),
    // whatever the workstation's language; the C library keeps the workstation's. Qt reads
    // it once, at its first use: call before the application object exists. False, and
    // logged, when it is not Russian.
    static bool setRussianSystemLocale();

    // The text shown when an exception escapes the loop itself.
    static QString fatalText() { return QStringLiteral("Произошла ошибка при выполнении программы!"); }
};
