/*
 * Forwards local TCP connections to the Firebird port through a Worker that owns the listening
 * server and every socket on the proxy's own thread. The test thread and the worker share four
 * atomics: the holding flag, the pass count and two counters. Each call into the worker is a
 * blocking queued invocation, so it runs on the worker's thread and has finished when the call
 * returns.
 */
#include "HoldingProxy.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>

class HoldingProxy::Worker : public QObject
{
public:
    Worker(std::atomic<bool> &holding, std::atomic<int> &passing, std::atomic<int> &held, std::atomic<int> &heldOpen)
        : m_holding(holding), m_passing(passing), m_held(held), m_heldOpen(heldOpen)
    {
    }

    quint16 listen()
    {
        m_server = new QTcpServer(this);
        m_server->listen(QHostAddress::LocalHost, 0);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server->nextPendingConnection()) {
                // fetch_sub answers the count before the decrement: with passing 1, the first
                // connection sees 1 and is forwarded, and the second sees 0 and is held. While the
                // proxy is not holding, the short-circuit leaves the count untouched.
                if (m_holding && m_passing.fetch_sub(1) <= 0) {
                    m_waiting << client;
                    ++m_held;
                    ++m_heldOpen;
                    connect(client, &QTcpSocket::disconnected, this, [this] { --m_heldOpen; });
                } else {
                    forward(client);
                }
            }
        });
        return m_server->serverPort();
    }

    void release()
    {
        for (const QPointer<QTcpSocket> &client : std::exchange(m_waiting, {}))
            if (client) {
                // The handler that lowers heldOpen is dropped because heldOpen is zeroed below,
                // and a forwarded socket's later close must not drive it negative. A socket
                // already deleted leaves a null QPointer, and one already closed is not forwarded.
                disconnect(client, &QTcpSocket::disconnected, this, nullptr);
                if (client->state() == QAbstractSocket::ConnectedState)
                    forward(client);
            }
        m_held = 0;
        m_heldOpen = 0;
    }

    void closeAll()
    {
        delete m_server;
        m_server = nullptr;
        for (const QPointer<QTcpSocket> &client : std::exchange(m_waiting, {}))
            delete client.data();
    }

private:
    void forward(QTcpSocket *client)
    {
        // The upstream socket is the client's child, so deleting the client on its disconnect
        // deletes it too. Bytes the client sends before upstream connects wait in the client's
        // buffer until the connected handler pumps them.
        auto *server = new QTcpSocket(client);
        const auto pump = [](QTcpSocket *from, QTcpSocket *to) {
            if (to->state() == QAbstractSocket::ConnectedState)
                to->write(from->readAll());
        };
        connect(server, &QTcpSocket::connected, client, [=] { pump(client, server); });
        connect(client, &QTcpSocket::readyRead, server, [=] { pump(client, server); });
        connect(server, &QTcpSocket::readyRead, client, [=] { pump(server, client); });
        connect(client, &QTcpSocket::disconnected, client, [client] { client->deleteLater(); });
        connect(server, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        server->connectToHost(QHostAddress::LocalHost, 3050);
    }

    std::atomic<bool> &m_holding;
    std::atomic<int> &m_passing;
    std::atomic<int> &m_held;
    std::atomic<int> &m_heldOpen;
    QTcpServer *m_server = nullptr;
    QList<QPointer<QTcpSocket>> m_waiting;
};

HoldingProxy::HoldingProxy()
{
    m_worker = new Worker(m_holding, m_passing, m_held, m_heldOpen);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    // The call blocks, so m_port is set before the constructor returns.
    QMetaObject::invokeMethod(m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
}

HoldingProxy::~HoldingProxy()
{
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->closeAll(); }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(m_worker, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void HoldingProxy::release()
{
    m_holding = false;
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->release(); }, Qt::BlockingQueuedConnection);
}
