// A user at the program's keyboard, for tests that run the program itself as a process:
// loaded into it (LD_PRELOAD), it takes orders from the program's standard input, one a
// line, and carries each out on the program's own windows as soon as they are there:
//   login NAME PASSWORD   typed into the login dialog, then its "Вход"
//   search TEXT           the client register opened from the main window, its search
//                         panel shown and TEXT typed into the name's box
//   exit                  Файл → Выход
// It answers on standard output: "signed in" once the main window is up after the login
// and the program has answered at once for a while (the login's own work done), "done
// ORDER" after each order, "message TEXT" for each message box that shows.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

// A widget on screen by its name, or by its class when the name is empty.
template <class T> T *shown(const QString &name, const char *className = nullptr)
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible()
            && (className ? w->inherits(className) : t->objectName() == name))
            return t;
    return nullptr;
}

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class Probe : public QObject
{
public:
    Probe()
    {
        m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_input, &QSocketNotifier::activated, this, [this] { read(); });
        auto *tick = new QTimer(this);
        connect(tick, &QTimer::timeout, this, [this] {
            // Answering at once: no tick of the last while came late (a tick waits for work
            // the program does meanwhile on its own thread).
            if (m_lastTick.isValid() && m_lastTick.restart() > LateMs)
                m_answering.restart();
            else if (!m_lastTick.isValid())
                m_lastTick.start();
            step();
        });
        tick->start(TickMs);
        m_answering.start();
    }

private:
    void read()
    {
        char buf[1024];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            m_input->setEnabled(false);
            return;
        }
        m_pending += QByteArray(buf, int(n));
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            m_orders << QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
        }
        step();
    }

    void step()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible() && !m_seen.contains(box)) {
                m_seen.insert(box);
                say(QStringLiteral("message ") + box->text());
            }
        auto *main = shown<QMainWindow>({}, "TVX_main");
        // Not inside a loop of its own (a modal window, a wait of the login).
        if (!main || QApplication::activeModalWidget() || QThread::currentThread()->loopLevel() > 1)
            m_answering.restart();
        if (!m_signedIn && m_loggedIn && m_answering.elapsed() >= AnsweringMs) {
            m_signedIn = true;
            say(QStringLiteral("signed in"));
        }
        if (m_orders.isEmpty())
            return;
        const QString order = m_orders.first();
        const QString verb = order.section(QLatin1Char(' '), 0, 0);
        const QString rest = order.section(QLatin1Char(' '), 1);
        bool done = false;
        if (verb == QLatin1String("login"))
            done = login(rest.section(QLatin1Char(' '), 0, 0), rest.section(QLatin1Char(' '), 1));
        else if (verb == QLatin1String("search") && m_signedIn)
            done = search(main, rest);
        else if (verb == QLatin1String("exit") && m_signedIn && main)
            done = trigger(main, QStringLiteral("FileExit"));
        if (!done)
            return;
        m_orders.removeFirst();
        say(QStringLiteral("done ") + verb);
    }

    bool login(const QString &name, const QString &password)
    {
        auto *dialog = shown<QDialog>({}, "TLogin");
        if (!dialog)
            return false;
        auto *login = dialog->findChild<QLineEdit *>(QStringLiteral("Login"));
        auto *pswd = dialog->findChild<QLineEdit *>(QStringLiteral("Pswd"));
        auto *ok = dialog->findChild<QAbstractButton *>(QStringLiteral("okButton"));
        if (!login || !pswd || !ok)
            return false;
        login->setText(name);
        pswd->setText(password);
        m_loggedIn = true;
        // After the answer: the click returns only when the login has run.
        QTimer::singleShot(0, ok, &QAbstractButton::click);
        return true;
    }

    static bool trigger(QWidget *window, const QString &name)
    {
        auto *a = window ? window->findChild<QAction *>(name) : nullptr;
        if (!a)
            return false;
        // From the event loop, as a click on the menu comes.
        QTimer::singleShot(0, a, &QAction::trigger);
        return true;
    }

    bool search(QWidget *main, const QString &text)
    {
        auto *box = shown<QLineEdit>(QStringLiteral("s_Fio"));
        if (box) {
            box->setText(text);
            return true;
        }
        if (auto *reg = shown<QWidget>({}, "Tf_Clients")) {
            if (auto *a = reg->findChild<QAction *>(QStringLiteral("act_Search")))
                a->setChecked(true);
        } else if (!m_opening) {
            m_opening = trigger(main, QStringLiteral("ClientsShow"));
        }
        return false;
    }

    static constexpr int TickMs = 10;
    static constexpr int LateMs = 100;
    static constexpr int AnsweringMs = 300;

    QSocketNotifier *m_input;
    QElapsedTimer m_lastTick;
    QElapsedTimer m_answering;
    QByteArray m_pending;
    QStringList m_orders;
    QSet<QObject *> m_seen;
    bool m_loggedIn = false;
    bool m_signedIn = false;
    bool m_opening = false;
};

void startProbe()
{
    // Once the application object is whole: its constructor is still running now.
    QTimer::singleShot(0, qApp, [] { new Probe; });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
