// Qt's own dialogs speak Russian whatever the workstation's language (the tests run under
// LANG=C): the file dialog's dates and buttons, with the locale set as main() sets it,
// before the application object exists.
#include "Application.h"
#include "WallTime.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class TestQtLocale : public QObject
{
    Q_OBJECT
private slots:
    void saveDialogShowsRussianDates()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("Баланс.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setFileTime(QDateTime(QDate(2026, 12, 15), QTime(10, 0)), QFileDevice::FileModificationTime));
        file.close();

        QFileDialog dialog(nullptr, QString(), dir.path(), QStringLiteral("PDF (*.pdf)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.show();
        auto *files = dialog.findChild<QFileSystemModel *>();
        QVERIFY(files);
        QTRY_COMPARE(files->index(path, 3).data().toString(), QStringLiteral("15.12.2026 10:00"));
        auto *buttons = dialog.findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    }
};

int main(int argc, char *argv[])
{
    OrlentaApplication::setRussianSystemLocale();
    WallTime::initProcess();
    QApplication app(argc, argv);
    OrlentaApplication::installQtTranslation();
    TestQtLocale test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_qtlocale.moc"
