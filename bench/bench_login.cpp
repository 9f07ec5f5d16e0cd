// The first seconds after a login on a big hall, with the program as main() assembles it:
// the hidden client register starts reading its list before the login dialog shows, the
// user types the login and the password at once and presses Enter. From that Enter on:
// the first click the main window answers (a click on a header of its navigation bar, held
// back as the program holds input until the login has ended), then the longest event and
// the events over 100 ms during the two seconds after it. An event's length is seen as the
// longest an input event waited meanwhile (InputProbe).
// Each login is a process of its own (a program's first seconds), three per place; the
// figures are their medians.
//   bench_login [clients=100000] [history rows=1000000] [both|embedded|server]
// ORLENTA_BENCH_DB keeps the filled hall, as bench_clients does (the same fill).
#include "AdminDb.h"
#include "Application.h"
#include "BenchSupport.h"
#include "ClientsHallFill.h"
#include "DataModule.h"
#include "F_Login.h"
#include "F_VX_main.h"
#include "FormStorage.h"
#include "Messages.h"
#include "PasswordHash.h"
#include "StartupModules.h"
#include "TestDatabase.h"
#include "WallTime.h"
#include "u_Clients.h"
#include "u_DM_Qel.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolBox>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {
QTextStream out(stdout);

const QString User = QStringLiteral("admin");
const QString Password = QStringLiteral("admin1");
// The hall's clock during the logins: in the current day, after the history of the fill.
QDateTime dayBegin() { return WallTime::make(QDate(2025, 3, 10), QTime(8, 0)); }
QDateTime hallTime() { return dayBegin().addSecs(12 * 3600); }

// What one login measured, in ms from its Enter.
struct Login
{
    double hash = 0;          // the password hash alone (off the window's thread in the login)
    double firstClick = -1;   // the first click on the main window answered
    double longestLogin = 0;  // the longest event while the login ran (the dialog gone)
    double longest = 0;       // the longest event in the two seconds after the first click
    int over100 = 0;          // events over 100 ms in those two seconds
    double readEnd = -1;      // the register's list read to its end (-1: before the Enter)
    int rows = 0;             // rows of the register's list
    int blocking = 0;         // message boxes that would have waited for a click
};

// Input as the window system brings it: a stamp every 5 ms on a pipe that the event loop
// watches, as it watches the display's connection. Each turn of the loop that reads it
// answers how long the oldest stamp waited: the longest an input event waited meanwhile.
// Unlike a timer of the loop, it is never put off behind other timers.
class InputProbe
{
public:
    std::function<void(double waitedMs)> arrived;

    InputProbe()
    {
        if (::pipe2(m_pipe, O_NONBLOCK) != 0)
            throw std::runtime_error("no pipe");
        m_clock.start();
        m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { read(); });
    }
    ~InputProbe()
    {
        stop();
        m_notifier.reset();
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }
    void start()
    {
        m_writer = std::thread([this] {
            while (!m_stop) {
                const qint64 stamp = m_clock.nsecsElapsed();
                if (::write(m_pipe[1], &stamp, sizeof stamp) != sizeof stamp)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    void stop()
    {
        m_stop = true;
        if (m_writer.joinable())
            m_writer.join();
    }

private:
    void read()
    {
        qint64 stamp = 0;
        qint64 oldest = -1;
        while (::read(m_pipe[0], &stamp, sizeof stamp) == sizeof stamp)
            if (oldest < 0)
                oldest = stamp;
        if (oldest >= 0 && arrived)
            arrived((m_clock.nsecsElapsed() - oldest) / 1e6);
    }

    int m_pipe[2] = {-1, -1};
    QElapsedTimer m_clock;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::thread m_writer;
    std::atomic<bool> m_stop = false;
};

// One login in this process, as main() starts the program; prints its figures on one line.
int loginMain(const QStringList &args)
{
    QTemporaryDir dir;
    // Layouts and reader settings stored and read there, not beside the bench.
    FormStorage::directoryOverride = dir.path();
    Tf_Clients::settingsFile = dir.filePath(QStringLiteral("Tavrel.ini"));
    TestDatabase::installTestSecurity();
    Login figures;
    // The hash the login waits for, on its own in this process (median of three).
    const QString stored = PasswordHash::make(Password);
    figures.hash = Bench::medianMs([&] { PasswordHash::matches(Password, stored); });
    Messages::setHandler([&](const Messages::Shown &m) {
        if (m.kind != Messages::Kind::Notice) {
            ++figures.blocking;
            std::fprintf(stderr, "box: %s\n", qPrintable(m.text));
        }
        return true;
    });

    StartupModules modules;
    modules.createMainWindow();
    DM = new TDM(qApp);
    ::Login = new TLogin;
    ConnectionSettings s;
    s.hostName = args.at(2) == QLatin1String("-") ? QString() : args.at(2);
    s.database = args.at(3);
    s.user = args.at(4);
    s.password = qEnvironmentVariable("ORLENTA_BENCH_PASSWORD");
    if (!DM->DB_connect(s))
        return 3;
    TestDatabase::setServerTime(DM->ZConnection, hallTime());
    DM->Init();

    QElapsedTimer sinceEnter;
    QElapsedTimer sinceClick;
    enum class Phase { Login, AfterClick } phase = Phase::Login;
    InputProbe probe;
    probe.arrived = [&](double waitedMs) {
        if (phase == Phase::Login) {
            figures.longestLogin = qMax(figures.longestLogin, waitedMs);
            if (!VX_main->loginDone())
                return;
            // The first turn of the event loop that takes input after the login: the
            // click is answered now.
            QToolBox *bar = VX_main->navigationBar();
            for (QAbstractButton *header :
                 bar->findChildren<QAbstractButton *>(QStringLiteral("qt_toolbox_toolboxbutton")))
                if (header->text() == QStringLiteral("Клиенты"))
                    QTest::mouseClick(header, Qt::LeftButton);
            if (bar->itemText(bar->currentIndex()) != QStringLiteral("Клиенты")) {
                std::fprintf(stderr, "the click was not answered\n");
                QCoreApplication::exit(4);
                return;
            }
            figures.firstClick = sinceEnter.nsecsElapsed() / 1e6;
            phase = Phase::AfterClick;
            sinceClick.start();
        } else {
            figures.longest = qMax(figures.longest, waitedMs);
            figures.over100 += waitedMs > 100 ? 1 : 0;
            if (sinceClick.elapsed() >= 2000)
                QCoreApplication::exit(0);
        }
    };

    modules.createLongLived();
    Dataset *list = DM_Qel->ZQ_Clients;
    QObject::connect(list, &Dataset::readFinished, [&] {
        if (sinceEnter.isValid())
            figures.readEnd = sinceEnter.nsecsElapsed() / 1e6;
    });
    QThread::msleep(1000); // main()'s splash: no messages are processed meanwhile

    // Typed at once: as soon as the dialog is up, the login, the password and Enter.
    VX_main->runLoginDialog = [&](TLogin &dialog) {
        QTimer::singleShot(0, &dialog, [&] {
            QTest::keyClicks(dialog.findChild<QLineEdit *>(QStringLiteral("Login")), User);
            auto *password = dialog.findChild<QLineEdit *>(QStringLiteral("Pswd"));
            QTest::keyClicks(password, Password);
            sinceEnter.start();
            probe.start();
            QTest::keyClick(password, Qt::Key_Return);
        });
        return dialog.exec() == QDialog::Accepted;
    };
    QTimer::singleShot(60000, [] {
        std::fprintf(stderr, "no login within a minute\n");
        QCoreApplication::exit(5);
    });
    modules.showMainWindow();
    const int code = QApplication::exec();
    probe.stop();
    figures.rows = list->rowCount();
    if (list->isReading())
        figures.readEnd = -2;
    if (code == 0)
        std::printf("login %.1f %.1f %.1f %.1f %d %.1f %d %d\n", figures.hash, figures.firstClick, figures.longestLogin,
                    figures.longest, figures.over100, figures.readEnd, figures.rows, figures.blocking);
    std::fflush(stdout);
    Messages::clearHandler();
    std::_Exit(code); // the program's own end is not what is timed
}

// Runs one login process; false when it failed (its output printed).
bool runLogin(const QString &host, const QString &database, const QString &user, Login &figures)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORLENTA_BENCH_PASSWORD"), host.isEmpty() ? QString() : TestDatabase::serverPassword());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--login"), host.isEmpty() ? QStringLiteral("-") : host, database, user});
    if (!p.waitForFinished(120000))
        p.kill();
    const QString text = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(p.readAllStandardError());
    const QStringList words = text.section(QStringLiteral("login "), 1).trimmed().split(QLatin1Char(' '));
    if (p.exitCode() != 0 || words.size() != 8) {
        out << "  a login failed (exit " << p.exitCode() << "): " << text.trimmed() << " " << errors.trimmed() << "\n";
        return false;
    }
    figures = {words[0].toDouble(), words[1].toDouble(), words[2].toDouble(), words[3].toDouble(),
               words[4].toInt(),    words[5].toDouble(), words[6].toInt(),    words[7].toInt()};
    // The boxes the login showed (the engine's and the platform's chatter left out).
    for (const QString &line : errors.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("box: ")))
            out << "  " << line << "\n";
    return true;
}

template <typename T> T median(QList<T> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

QString ms(double v)
{
    if (v == -1)
        return QStringLiteral("before Enter");
    if (v == -2)
        return QStringLiteral("not ended");
    return QString::number(v, 'f', 0);
}

// Three logins on one side; false when one failed.
bool timeLogins(const char *where, const QString &host, const QString &database, const QString &user)
{
    out << "\n" << where << ":\n"
        << "  run  hash alone  first click  beyond the hash  longest in login  longest after  over 100 ms"
           "     list read    rows  boxes\n";
    out.flush();
    QList<Login> runs;
    for (int i = 0; i < 3; ++i) {
        Login l;
        if (!runLogin(host, database, user, l))
            return false;
        runs << l;
        out << QStringLiteral("  %1  %2  %3  %4  %5  %6  %7  %8  %9  %10\n")
                   .arg(i + 1, 3)
                   .arg(ms(l.hash), 10)
                   .arg(ms(l.firstClick), 11)
                   .arg(ms(l.firstClick - l.hash), 15)
                   .arg(ms(l.longestLogin), 16)
                   .arg(ms(l.longest), 13)
                   .arg(l.over100, 11)
                   .arg(ms(l.readEnd), 12)
                   .arg(l.rows, 7)
                   .arg(l.blocking, 5);
        out.flush();
    }
    const auto pick = [&](auto field) {
        QList<double> v;
        for (const Login &l : runs)
            v << double(field(l));
        return median(v);
    };
    out << "  median: first click answered " << ms(pick([](const Login &l) { return l.firstClick; }))
        << " ms after Enter, " << ms(pick([](const Login &l) { return l.firstClick - l.hash; }))
        << " ms beyond the password hash (which runs off the window's thread; input waits for it); "
           "longest event while the login ran "
        << ms(pick([](const Login &l) { return l.longestLogin; })) << " ms; in the 2 s after the click: longest event "
        << ms(pick([](const Login &l) { return l.longest; })) << " ms, "
        << pick([](const Login &l) { return l.over100; }) << " over 100 ms\n";
    out.flush();
    return true;
}

// The hall's user and its current day, written once into the filled file.
bool prepareHall(const QString &database)
{
    AdminDb::Target target;
    target.database = database;
    {
        QSqlDatabase db = AdminDb::open(target, QStringLiteral("bench-hall"));
        if (!db.isOpen())
            return false;
        AdminDb::putUser(db, 1, User, QStringLiteral("Администратор"), Password, true, AdminDb::Existing::Replace);
        AdminDb::addUserRole(db, 1, 1);
        for (const char *object :
             {"VX_Start", "VX_Stol", "VX_PersTab", "VX_Person", "VX_Client", "VX_Card", "VX_Kassa", "VX_Stat", "VX_Params"})
            AdminDb::grant(db, 1, QString::fromLatin1(object), QStringLiteral("SIUD"));
        Sql::exec(db, QStringLiteral("insert into CurDay (DAYBEGIN, DAYEND) values (:B, :E)"),
                  {{QStringLiteral("B"), dayBegin()}, {QStringLiteral("E"), dayBegin().addDays(1)}});
        Sql::exec(db, QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)"),
                  {{QStringLiteral("B"), dayBegin()}, {QStringLiteral("E"), dayBegin().addDays(1)}});
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-hall"));
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && QByteArray(argv[1]) == "--login") {
        OrlentaApplication::setRussianSystemLocale();
        WallTime::initProcess();
        OrlentaApplication app(argc, argv);
        OrlentaApplication::setRussianLocale();
        return loginMain(app.arguments());
    }
    WallTime::initProcess();
    QCoreApplication app(argc, argv);
    TestDatabase::installTestSecurity();
    const QStringList args = app.arguments();
    ClientsHall::Sizes sizes;
    sizes.clients = args.size() > 1 ? args.at(1).toInt() : 100000;
    sizes.history = args.size() > 2 ? args.at(2).toInt() : 1000000;
    sizes.visits = sizes.clients;
    const Bench::Places places = Bench::placesOf(args.value(3));
    if (sizes.clients < 1 || sizes.history < 0 || !places.valid) {
        std::fprintf(stderr, "usage: bench_login [clients=100000] [history rows=1000000] [both|embedded|server]\n");
        return 2;
    }
    out << "login on a hall of " << sizes.clients << " clients, " << sizes.history << " history rows, "
        << sizes.visits << " visits, " << sizes.days * 300 << " cash operations; ms from the Enter of a login typed "
        << "at once, each figure the median of three logins (a process each)\n";
    QTemporaryDir dir;
    ClientsHall::openToServer(dir);
    const QString filled = ClientsHall::filledDatabase(dir, QStringLiteral(BENCH_DB_SCRIPTS), sizes, out);
    if (filled.isEmpty())
        return 1;
    const QString user = AdminDb::Target().user;
    bool ok = true;
    // Each place logs in on a copy of the fill (a login writes its audit rows), so both start
    // from the same hall and a kept database stays as it was.
    for (const bool server : {false, true}) {
        if (!(server ? places.server : places.embedded))
            continue;
        const QString copy = ClientsHall::placeCopy(dir, filled, server);
        if (copy.isEmpty() || !prepareHall(copy)) {
            std::fprintf(stderr, "cannot prepare a copy of %s\n", qPrintable(filled));
            return 1;
        }
        ok = (server ? timeLogins("local server", QStringLiteral("localhost"), copy, user)
                     : timeLogins("embedded", QString(), copy, user))
            && ok;
        QFile::remove(copy);
    }
    out.flush();
    return ok ? 0 : 1;
}
