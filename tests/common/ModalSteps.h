#pragma once
// Acting inside modal windows the program runs with loops of their own: a step runs from
// a timer once the window it waits for is up, inside whatever loop is running then.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <functional>

// Closes every modal window in turn, so that a test that waited in vain ends.
inline void closeModals()
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer] {
        if (QWidget *m = QApplication::activeModalWidget())
            m->close();
        else
            timer->deleteLater();
    });
    timer->start(50);
}

// Runs `step` from the event loop once `ready` holds; after ten seconds it fails and
// closes the modal windows.
inline void when(const std::function<bool()> &ready, const std::function<void()> &step)
{
    auto *timer = new QTimer;
    auto *elapsed = new QElapsedTimer;
    elapsed->start();
    QObject::connect(timer, &QTimer::timeout, [=] {
        const bool now = ready();
        if (!now && elapsed->elapsed() < 10000)
            return;
        timer->stop();
        timer->deleteLater();
        delete elapsed;
        if (now) {
            step();
        } else {
            QTest::qFail("the awaited window did not come", __FILE__, __LINE__);
            closeModals();
        }
    });
    timer->start(20);
}

// The window is on screen and the active modal one.
inline bool modalIs(QWidget *w) { return w && QApplication::activeModalWidget() == w && w->isVisible(); }
