#pragma once
// A pseudo-terminal standing in for a card reader on a serial port: the program opens the
// slave by its path, the test writes what a reader sends to the master.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QtTest>
#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

class Pty
{
public:
    Pty()
    {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&m_master, &slave, name, nullptr, nullptr) != 0)
            return;
        m_slave = QString::fromLocal8Bit(name);
        // Raw: the terminal passes carriage returns and every byte as they are.
        termios t{};
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
        ::close(slave);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() { hangUp(); }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    bool isValid() const { return m_master >= 0; }
    QString slavePath() const { return m_slave; }
    // Closing the master hangs the line up.
    void hangUp()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }
    // Writes every byte, letting the program drain the terminal while its buffer is full.
    bool send(const QByteArray &bytes)
    {
        qsizetype done = 0;
        QDeadlineTimer limit(60000);
        while (done < bytes.size() && !limit.hasExpired()) {
            const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0)
                done += n;
            else if (errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            QCoreApplication::processEvents();
        }
        return done == bytes.size();
    }

private:
    int m_master = -1;
    QString m_slave;
};
