#pragma once
#include <QMutex>
#include <QThread>
#include <atomic>

// A TCP proxy to the local Firebird server (127.0.0.1:3050) for tests of a server that
// stops answering new attachments: connections made while it passes are forwarded; once
// hold() is called, new ones are accepted and left unanswered (the client waits as for a
// server that hangs) until release() forwards them as well. It runs in a thread of its
// own, so a test that waits on the program's connection through it does not stop it.
class HoldingProxy
{
public:
    HoldingProxy();
    ~HoldingProxy();
    HoldingProxy(const HoldingProxy &) = delete;
    HoldingProxy &operator=(const HoldingProxy &) = delete;

    quint16 port() const { return m_port; }
    // New connections are held, after the next `passing` ones (a client that attaches
    // twice: the server lets the first in and holds the second).
    void hold(int passing = 0)
    {
        m_passing = passing;
        m_holding = true;
    }
    void release();
    // New connections held and not yet forwarded; of those, the ones the client still
    // keeps (a client that gave up closes its end).
    int held() const { return m_held.load(); }
    int heldOpen() const { return m_heldOpen.load(); }

private:
    QThread m_thread;
    class Worker;
    Worker *m_worker = nullptr;
    quint16 m_port = 0;
    std::atomic<bool> m_holding{false};
    std::atomic<int> m_passing{0};
    std::atomic<int> m_held{0};
    std::atomic<int> m_heldOpen{0};
};
