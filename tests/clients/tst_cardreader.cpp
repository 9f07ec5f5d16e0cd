// The card reader's port through a pseudo-terminal: the port opens the slave, the test
// writes what a reader would send to the master.
#include "CardReaderPort.h"
#include "IniFile.h"
#include "ReaderSettingsStore.h"
#include "Pty.h"

#include <QSignalSpy>
#include <QtTest>
#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Each test gets a fresh pseudo-terminal and port from init; the port's signals are logged into
// the lists below, which the tests compare.
class TestCardReader : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<Pty> pty;
    std::unique_ptr<CardReaderPort> port;
    // Every line the port reports, cards included, in the order it read them.
    QStringList lines;
    // Each card number, followed by the port's readerLine as it stood when cardRead was emitted.
    QStringList cards;
    QStringList protocol;
    // Counts closedByError signals, so a test can check that a failure closes the port exactly
    // once.
    int closedByError = 0;

    // Writes to the master side, where a reader's output would come from. A failed write is
    // reported, but QVERIFY returns only from this helper, not from the calling test.
    void send(const QByteArray &bytes) { QVERIFY(pty->send(bytes)); }

private slots:
    void init()
    {
        pty = std::make_unique<Pty>();
        QVERIFY(pty->isValid());
        lines.clear();
        cards.clear();
        protocol.clear();
        closedByError = 0;
        // The port is opened on the slave path only after every signal is connected, so nothing it
        // reads goes unlogged.
        port = std::make_unique<CardReaderPort>();
        port->setDeviceName(pty->slavePath());
        connect(port.get(), &CardReaderPort::lineRead, this, [this](const QString &l) { lines << l; });
        connect(port.get(), &CardReaderPort::cardRead, this, [this](const QString &c) {
            cards << c + QStringLiteral(" line ") + port->readerLine();
        });
        connect(port.get(), &CardReaderPort::protocol, this, [this](const QString &p) { protocol << p; });
        connect(port.get(), &CardReaderPort::closedByError, this, [this] { ++closedByError; });
        QVERIFY(port->open());
    }
    void cleanup()
    {
        // The port goes first, while the terminal whose slave it holds still exists.
        port.reset();
        pty.reset();
    }

    void lineSplitting_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("expectLines");
        QTest::addColumn<QStringList>("expectCards");
        // A line starting with '?' is a card: lineRead keeps the whole line, and cardRead gets the
        // text after the '?'. A "\r\n" ends one line only, while a lone '\r' also ends it, as the
        // split row shows.
        QTest::newRow("card") << QList<QByteArray>{"?12345\r\n"} << QStringList{"?12345"}
                              << QStringList{"12345 line ?12345"};
        QTest::newRow("split line") << QList<QByteArray>{"?12", "345\r"} << QStringList{"?12345"}
                                    << QStringList{"12345 line ?12345"};
        QTest::newRow("no question mark") << QList<QByteArray>{"12345\r\n"} << QStringList{"12345"} << QStringList{};
        QTest::newRow("empty lines") << QList<QByteArray>{"\r\n\r\n"} << QStringList{"", ""} << QStringList{};
        // A lone '?' still counts as a card, with an empty number.
        QTest::newRow("only a question mark") << QList<QByteArray>{"?\r"} << QStringList{"?"} << QStringList{" line ?"};
        // The explicit length keeps the NUL byte, which a plain C string would end at.
        QTest::newRow("NUL ignored, Cyrillic in 1251") << QList<QByteArray>{QByteArray("?\xc0\x00" "1\r", 5)}
                                                       << QStringList{"?А1"} << QStringList{"А1 line ?А1"};
    }
    void lineSplitting()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, expectLines);
        QFETCH(QStringList, expectCards);
        for (const QByteArray &c : chunks) {
            send(c);
            // The pause lets each chunk arrive as its own read, so the port has to join lines
            // across reads.
            QTest::qWait(20);
        }
        QTRY_COMPARE(lines, expectLines);
        QTRY_COMPARE(cards, expectCards);
        // The extra wait checks that no late or repeated card follows.
        QTest::qWait(50);
        QCOMPARE(cards, expectCards);
    }

    void manyBytesInOrder()
    {
        QByteArray all;
        QStringList expect;
        // 2500 numbered lines, over 10000 bytes in one write, must all come through whole and in
        // order.
        for (int i = 0; i < 2500; ++i) {
            all += "N" + QByteArray::number(i) + "\r\n";
            expect << QStringLiteral("N%1").arg(i);
        }
        QVERIFY(all.size() > 10000);
        send(all);
        QTRY_COMPARE(lines.size(), expect.size());
        QCOMPARE(lines, expect);
    }

    void overlongLineIsDropped()
    {
        // The 2500-byte line is not reported as a line; one protocol entry quotes at least 1000 of
        // its bytes, and reading goes on with ?7.
        send(QByteArray(2500, 'x') + "\r?7\r");
        QTRY_COMPARE(lines, QStringList{"?7"});
        QCOMPARE(protocol.size(), 1);
        QVERIFY(protocol.first().contains(QString(1000, 'x')));
    }

    // While a dialog that takes no reads is on screen lines are logged, not reacted to; a
    // read during a reaction (whose dialog runs an event loop) gets its own reaction on
    // top, and the outer reaction keeps its line.
    void readDuringDialog()
    {
        bool dialog = true;
        // While mayReact returns false, lines are still emitted, but cardRead is not.
        port->mayReact = [&] { return !dialog; };
        send("?1\r");
        QTRY_COMPARE(lines, QStringList{"?1"});
        QCoreApplication::processEvents(); // a reaction handed on would run here
        QVERIFY(cards.isEmpty());
        dialog = false;
        // The counting handler from init is dropped so the nested-read handler below is the only
        // one on cardRead.
        disconnect(port.get(), &CardReaderPort::cardRead, this, nullptr);
        QStringList lineOfReaction;
        connect(port.get(), &CardReaderPort::cardRead, this, [&](const QString &c) {
            cards << c;
            if (c == QLatin1String("3")) {
                // This sends a second card while the handler for "3" is still running, then waits
                // in a nested event loop until that card's reaction has finished.
                send("?2\r");
                QVERIFY(QTest::qWaitFor([&] { return cards.size() == 2; }));
            }
            lineOfReaction << c + QLatin1Char(' ') + port->readerLine();
        });
        send("?3\r");
        QTRY_COMPARE(cards, (QStringList{"3", "2"}));
        // The inner reaction sees its own line ?2; once it ends, the outer one still sees ?3, and
        // afterwards readerLine is empty again.
        QCOMPARE(lineOfReaction, (QStringList{"2 ?2", "3 ?3"}));
        QCOMPARE(lines, (QStringList{"?1", "?3", "?2"}));
        QCOMPARE(port->readerLine(), QString());
    }

    void hangUpClosesOnce()
    {
        // The master hangs up under the open slave; the port must close itself once and log the
        // read error together with the I/O error lines.
        pty->hangUp();
        QTRY_COMPARE(closedByError, 1);
        QVERIFY(!port->isOpen());
        QTest::qWait(50);
        QCOMPARE(closedByError, 1);
        QCOMPARE(protocol, QStringList{"Error reading incoming data..."} + ReaderSettings::errorLines(ReaderSettings::ErrorIo));
    }

    // The terminal itself hung up under the open port (as a serial line's hang-up does):
    // it then reads as always ready with nothing to read. The port must close once, or
    // the program would go round reading nothing at full speed.
    void terminalHangUpClosesOnce()
    {
        // O_NONBLOCK keeps the open from waiting, and O_NOCTTY keeps the terminal from becoming
        // the test's controlling terminal.
        const int fd = ::open(qPrintable(pty->slavePath()), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0 && (errno == EBUSY || errno == EACCES))
            QSKIP("the open terminal is exclusive here");
        QVERIFY(fd >= 0);
        const int hungUp = ::ioctl(fd, TIOCVHANGUP);
        // errno is saved right away, because close could change it.
        const int error = errno;
        ::close(fd);
        if (hungUp != 0 && error == EPERM)
            QSKIP("hanging a terminal up needs the administrator's right");
        QCOMPARE(hungUp, 0);
        QTRY_COMPARE(closedByError, 1);
        QVERIFY(!port->isOpen());
        QTest::qWait(50);
        QCOMPARE(closedByError, 1);
        QCOMPARE(protocol, QStringList{"Error reading incoming data..."} + ReaderSettings::errorLines(ReaderSettings::ErrorIo));
    }

    // A pseudo-terminal has no modem lines: the open stands, the lines are best effort and
    // their refusal is no port error (nothing in the protocol).
    void openStandsWhenControlLinesAreRefused()
    {
        // Setting RTS or DTR fails on a pseudo-terminal, yet the port stays open. A second open or
        // a second close also returns true.
        QVERIFY(!port->setRts(true));
        QVERIFY(!port->setDtr(true));
        QVERIFY(port->isOpen());
        QVERIFY(port->open());
        QVERIFY(port->close());
        QVERIFY(port->close());
        QVERIFY(!port->isOpen());
        QVERIFY(port->open());
        QVERIFY(port->isOpen());
        QVERIFY(!port->setRts(false));
        QVERIFY(!port->setDtr(false));
        QVERIFY(port->isOpen());
        QVERIFY(lines.isEmpty());
        QCOMPARE(protocol, QStringList());
        // The reader still reads after the refusals.
        send("?4\r");
        QTRY_COMPARE(lines, QStringList{"?4"});
    }

    // For each list, a position either is accepted or is refused; a position past the end of the
    // list is refused too.
    void settings_data()
    {
        QTest::addColumn<int>("list");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("taken");
        QTest::newRow("brUser") << int(ReaderSettings::List::BaudRate) << 0 << false;
        QTest::newRow("br300 ") << int(ReaderSettings::List::BaudRate) << 2 << true;
        QTest::newRow("br9600") << int(ReaderSettings::List::BaudRate) << 7 << true;
        QTest::newRow("db4") << int(ReaderSettings::List::DataBits) << 0 << false;
        QTest::newRow("db7") << int(ReaderSettings::List::DataBits) << 3 << true;
        QTest::newRow("paOdd") << int(ReaderSettings::List::Parity) << 2 << true;
        QTest::newRow("sb15") << int(ReaderSettings::List::StopBits) << 1 << false;
        QTest::newRow("sb2") << int(ReaderSettings::List::StopBits) << 2 << true;
        QTest::newRow("outside the list") << int(ReaderSettings::List::StopBits) << 3 << false;
    }
    void settings()
    {
        QFETCH(int, list);
        QFETCH(int, position);
        QFETCH(bool, taken);
        port->close(); // the choice is checked against the lists; the port takes it at the open
        QCOMPARE(port->setSetting(ReaderSettings::List(list), position), taken);
    }

    void devicePath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        // "COMn" maps to /dev/ttyS(n-1) whatever its case, and an empty name maps to /dev/ttyS0;
        // COM0 and full paths are passed through unchanged.
        QTest::newRow("COM1") << "COM1" << "/dev/ttyS0";
        QTest::newRow("com3") << "com3" << "/dev/ttyS2";
        QTest::newRow("empty") << "" << "/dev/ttyS0";
        QTest::newRow("COM0") << "COM0" << "COM0";
        QTest::newRow("path") << "/dev/ttyUSB0" << "/dev/ttyUSB0";
    }
    void devicePath()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QCOMPARE(ReaderSettings::devicePath(name), path);
    }

    void tavrelIniKeysReadBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tavrel.ini"));
        ReaderConfig c;
        c.positions = {2, 3, 2, 2};
        c.deviceName = QStringLiteral("/dev/ttyUSB1");
        c.rts = false;
        c.xon = false;
        {
            IniFile ini;
            c.save(ini);
            QVERIFY(ini.save(path));
        }
        IniFile ini;
        QVERIFY(ini.load(path));
        const QString sec = QStringLiteral("CARD_READER");
        QCOMPARE(ini.value(sec, "ChRTS_Checked"), QStringLiteral("False"));
        // DTR was never set, so it is written with its default value; brk also reads back true
        // below.
        QCOMPARE(ini.value(sec, "ChDTR_Checked"), QStringLiteral("True"));
        // Baud position 2 is written as "br300", the same position settings_data accepts under
        // that name.
        QCOMPARE(ini.value(sec, "VaComm1_Baudrate"), QStringLiteral("br300"));
        QCOMPARE(ini.value(sec, "VaComm1_Stopbits"), QStringLiteral("sb2"));
        QCOMPARE(ini.value(sec, "comboBaudRate_ItemIndex"), QStringLiteral("2"));
        QCOMPARE(ini.value(sec, "EditDevName_Text"), QStringLiteral("/dev/ttyUSB1"));
        ReaderConfig back;
        back.load(ini);
        QCOMPARE(back.positions, c.positions);
        QCOMPARE(back.deviceName, c.deviceName);
        QCOMPARE((QList<bool>{back.rts, back.dtr, back.brk, back.xon}), (QList<bool>{false, true, true, false}));
        // A position outside its list keeps the default.
        ini.setValue(sec, "ComboParity_ItemIndex", "9");
        ReaderConfig guarded;
        guarded.load(ini);
        // A parity position of 9 lies outside the list, so the default 3 stays.
        QCOMPARE(guarded.position(ReaderSettings::List::Parity), 3);
    }

    void restoreFactory_data()
    {
        QTest::addColumn<QString>("file"); // empty: no file
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QList<int>>("positions");
        const QList<int> before{13, 3, 0, 2};
        // A good file replaces all four positions. In the failing rows, keys before the bad or
        // missing one are applied, and the rest keep the earlier values {13, 3, 0, 2}.
        QTest::newRow("good") << "[CR_SETTINGS]\nBaudRate=7\nDataBits=4\nParity=3\nStopBits=0\n" << true
                              << QList<int>{7, 4, 3, 0};
        QTest::newRow("no file") << "" << false << before;
        QTest::newRow("not a number") << "[CR_SETTINGS]\nBaudRate=5\nDataBits=x\nParity=3\nStopBits=0\n" << false
                                      << QList<int>{5, 3, 0, 2};
        QTest::newRow("outside the list") << "[CR_SETTINGS]\nBaudRate=5\nDataBits=1\nParity=7\nStopBits=0\n"
                                          << false << QList<int>{5, 1, 0, 2};
        QTest::newRow("missing key") << "[CR_SETTINGS]\nBaudRate=6\n" << false << QList<int>{6, 3, 0, 2};
    }
    void restoreFactory()
    {
        QFETCH(QString, file);
        QFETCH(bool, ok);
        QFETCH(QList<int>, positions);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("CardReader.ini"));
        if (!file.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file.toLatin1());
        }
        ReaderConfig c;
        c.positions = {13, 3, 0, 2};
        // An empty result means the restore succeeded, and any other result means it failed.
        QCOMPARE(c.restoreFactory(path).isEmpty(), ok);
        QCOMPARE((QList<int>{c.positions.begin(), c.positions.end()}), positions);
    }

    void errorLinesInTableOrder()
    {
        // Each bit set in the mask adds its line, and the lines come in table order whatever order
        // the bits are given in; a mask of 0 adds no lines.
        QCOMPARE(ReaderSettings::errorLines(0x4 | 0x10),
                 (QStringList{"The hardware detected a break condition.", "The hardware detected a parity error."}));
        QCOMPARE(ReaderSettings::errorLines(ReaderSettings::ErrorMode).size(), 2);
        QVERIFY(ReaderSettings::errorLines(0).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCardReader)
#include "tst_cardreader.moc"
