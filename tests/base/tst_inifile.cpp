// Writing INI files that several windows and programs share: a save puts only its own keys
// into the file as it is on disk, leaves every other byte alone, and writers take turns.
#include "FormStorage.h"
#include "FullDisk.h"
#include "IniFile.h"
#include "TestMain.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char *const kWriterDir = "ORLENTA_INI_WRITER_DIR";
const char *const kWriterSection = "ORLENTA_INI_WRITER_SECTION";

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Another program: a window named after its section stores its place into "Tavrel.ini".
int writerMain(int argc, char *argv[])
{
    QApplication app(argc, argv);
    FormStorage::directoryOverride = qEnvironmentVariable(kWriterDir);
    const QString section = qEnvironmentVariable(kWriterSection);
    QWidget window;
    window.setObjectName(section.toLower());
    window.setGeometry(10, 20, 300, 200);
    FormStorage storage(QStringLiteral("Tavrel.ini"), section);
    storage.storePlacement(&window);
    std::puts("saving");
    std::fflush(stdout);
    return storage.save() ? 0 : 1;
}

// The processes waiting for the flock on an inode, as the kernel lists them.
int flockWaiters(ino_t inode)
{
    const QByteArray suffix = ':' + QByteArray::number(static_cast<qulonglong>(inode));
    int waiters = 0;
    for (const QByteArray &line : readAll(QStringLiteral("/proc/locks")).split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 6 && f.at(1) == "->" && f.at(2) == "FLOCK" && f.at(6).endsWith(suffix))
            ++waiters;
    }
    return waiters;
}
} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir dir;

private slots:
    // Each case: the file before, the changes of one save, the file after. Other sections,
    // comments, spacing, Windows-1251 bytes and CRLF line ends stay byte for byte.
    void saveWritesOnlyItsChanges()
    {
        const QByteArray oldProgram =
            "; written by the earlier program\r\n"
            "[CLIENTS.gr_Clients_Columns]\r\nCount=1\r\nItem0=FIO,100,True\r\n\r\n"
            "[CARDS]\r\nf_Cards_Left = 5\r\nf_Cards_Width=300\r\n\r\n"
            "[CARDS.gr_Cards_Columns]\r\nCount=3\r\nItem0=A,1,True\r\nItem1=B,2,True\r\nItem2=C,3,True\r\n\r\n"
            "[\xCF\xC5\xD0\xD1\xCE\xCD\xC0\xCB]\r\n\xC8\xEC\xFF=\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n";
        const struct
        {
            const char *name;
            QByteArray before;
            std::function<void(IniFile &)> change;
            QByteArray after;
        } cases[] = {
            {"a window's keys and list into a file of the earlier program", oldProgram,
             [](IniFile &ini) {
                 ini.setIntValue("CARDS", "f_Cards_Left", 7);
                 ini.setIntValue("CARDS", "f_Cards_Top", 8);
                 ini.setStringList("CARDS", "gr_Cards_Columns", {"B,2,True", "Имя,5,False"});
             },
             "; written by the earlier program\r\n"
             "[CLIENTS.gr_Clients_Columns]\r\nCount=1\r\nItem0=FIO,100,True\r\n\r\n"
             "[CARDS]\r\nf_Cards_Left = 7\r\nf_Cards_Width=300\r\nf_Cards_Top=8\r\n\r\n"
             "[CARDS.gr_Cards_Columns]\r\nCount=2\r\nItem0=B,2,True\r\nItem1=\xC8\xEC\xFF,5,False\r\n\r\n"
             "[\xCF\xC5\xD0\xD1\xCE\xCD\xC0\xCB]\r\n\xC8\xEC\xFF=\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n"},
            {"nothing changed, nothing rewritten", oldProgram, [](IniFile &) {}, oldProgram},
            {"a new section after a last line without an end", "[A]\nx=1",
             [](IniFile &ini) { ini.setValue("B", "y", "2"); }, "[A]\nx=1\n\n[B]\ny=2\n"},
            {"a repeated section and key in another case", "[cards]\nLEFT=1\n[Other]\nleft=3\n[CARDS]\nleft=2\n",
             [](IniFile &ini) { ini.setValue("CARDS", "Left", "9"); },
             "[cards]\nLEFT=9\n[Other]\nleft=3\n[CARDS]\nleft=9\n"},
            {"a list removed where it stood", "[A]\nx=1\n\n[A.L]\nCount=1\nItem0=q\n\n[B]\ny=2\n",
             [](IniFile &ini) { ini.removeSection("A.L"); }, "[A]\nx=1\n\n[B]\ny=2\n"},
            {"a missing file is made", QByteArray(),
             [](IniFile &ini) {
                 ini.setBoolValue("CLIENTS", "act_FiltrActive_Checked", true);
                 ini.setStringList("CLIENTS", "Grid_Columns", {"FIO"});
             },
             "[CLIENTS]\nact_FiltrActive_Checked=True\n\n[CLIENTS.Grid_Columns]\nCount=1\nItem0=FIO\n"},
        };
        const QString path = dir.filePath(QStringLiteral("changes.ini"));
        for (const auto &c : cases) {
            QFile::remove(path);
            if (!c.before.isNull())
                writeAll(path, c.before);
            IniFile ini;
            ini.load(path);
            c.change(ini);
            QVERIFY2(ini.save(path), c.name);
            QCOMPARE(readAll(path), c.after);
        }
    }

    // A window opened early keeps its copy of the file; another window saves meanwhile; the
    // first one's save must not bring back the file as it was when it opened.
    void twoStoragesClosingInTurnKeepBothSections()
    {
        FormStorage::directoryOverride = dir.path();
        const QString path = dir.filePath(QStringLiteral("Tavrel.ini"));
        QFile::remove(path);
        QWidget cards;
        cards.setObjectName(QStringLiteral("f_Cards"));
        QWidget operDay;
        operDay.setObjectName(QStringLiteral("OperDay"));
        FormStorage first(QStringLiteral("Tavrel.ini"), QStringLiteral("CARDS"));
        FormStorage second(QStringLiteral("Tavrel.ini"), QStringLiteral("OPER_DAY"));
        first.storePlacement(&cards);
        QVERIFY(first.save());
        second.storePlacement(&operDay);
        QVERIFY(second.save());
        first.storePlacement(&cards);
        QVERIFY(first.save());
        IniFile ini;
        QVERIFY(ini.load(path));
        QVERIFY(ini.hasKey(QStringLiteral("CARDS"), QStringLiteral("f_Cards_Width")));
        QVERIFY(ini.hasKey(QStringLiteral("OPER_DAY"), QStringLiteral("OperDay_Width")));
    }

    // Two programs save different windows while a third writer holds the file: both wait
    // for it, then each writes into what the other left.
    void processesSavingAtOnceKeepEverySection()
    {
        const QString path = dir.filePath(QStringLiteral("Tavrel.ini"));
        writeAll(path, "[CLIENTS]\r\nkept=1\r\n");
        const int fd = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QVERIFY(::flock(fd, LOCK_EX) == 0);
        struct stat folder;
        QVERIFY(::fstat(fd, &folder) == 0);

        QList<QProcess *> writers;
        for (const char *section : {"CARDS", "PERSON"}) {
            auto *p = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kWriterDir), dir.path());
            env.insert(QString::fromLatin1(kWriterSection), QString::fromLatin1(section));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            p->setProcessEnvironment(env);
            p->start(QCoreApplication::applicationFilePath(), {});
            writers << p;
        }
        QTRY_COMPARE_WITH_TIMEOUT(flockWaiters(folder.st_ino), 2, 30000);
        // Meanwhile the holder writes the file as a whole; the waiting ones must see it.
        QCOMPARE(readAll(path), QByteArray("[CLIENTS]\r\nkept=1\r\n"));
        writeAll(path, "[CLIENTS]\r\nkept=1\r\n\r\n[OPER_DAY]\r\nlate=2\r\n");
        ::close(fd);
        for (QProcess *p : writers) {
            QVERIFY(p->waitForFinished(30000));
            QCOMPARE(p->exitCode(), 0);
        }
        const QByteArray after = readAll(path);
        QVERIFY2(after.startsWith("[CLIENTS]\r\nkept=1\r\n\r\n[OPER_DAY]\r\nlate=2\r\n"), after.constData());
        IniFile ini;
        QVERIFY(ini.load(path));
        QCOMPARE(ini.intValue(QStringLiteral("CARDS"), QStringLiteral("cards_Width"), 0), 300);
        QCOMPARE(ini.intValue(QStringLiteral("PERSON"), QStringLiteral("person_Width"), 0), 300);
    }

    // A full disk: the save says it failed and the file keeps its old bytes (the new text is
    // written beside it, and a failed write is never renamed over it), with or without the
    // owner-only rights of the connection and security files.
    void saveOntoAFullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<bool>("ownerOnly");
        QTest::newRow("window layout") << false;
        QTest::newRow("owner only") << true;
    }
    void saveOntoAFullDiskKeepsTheOldFile()
    {
        QFETCH(bool, ownerOnly);
        FullDisk disk;
        if (!disk.isValid())
            QSKIP(qPrintable(disk.error()));
        const QString path = disk.filePath(QStringLiteral("database.ini"));
        const QByteArray old = "[CONNECTION]\r\nZConnection_Database=/srv/hall.fdb\r\n";
        writeAll(path, old);
        QVERIFY(disk.fill());
        IniFile ini;
        QVERIFY(ini.load(path));
        ini.setValue(QStringLiteral("CONNECTION"), QStringLiteral("ZConnection_HostName"), QStringLiteral("hall"));
        QVERIFY(!ini.save(path, ownerOnly));
        QCOMPARE(readAll(path), old);
        QCOMPARE(disk.files(), QStringList{QStringLiteral("database.ini")});
    }

    // The count and the numbers of a list come from the file: however large they claim to
    // be, reading costs what the file holds.
    void listReadsOnlyTheItemsPresent()
    {
        const QString path = dir.filePath(QStringLiteral("list.ini"));
        writeAll(path, "[CLIENTS.gr_Clients_Columns]\nCount=2147483647\nItem2147483646=last\nItem0=first\n"
                       "Item1999999999=middle\nItem-1=no\nItem+5=no\n");
        IniFile ini;
        QVERIFY(ini.load(path));
        QCOMPARE(ini.stringList(QStringLiteral("CLIENTS"), QStringLiteral("gr_Clients_Columns")),
                 QStringList({"first", "middle", "last"}));
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kWriterDir))
        return writerMain(argc, argv);
    WallTime::initProcess();
    QApplication app(argc, argv);
    TestIniFile tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_inifile.moc"
