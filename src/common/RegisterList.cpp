#include "RegisterList.h"

#include "Dataset.h"
#include "Logging.h"
#include "Messages.h"

#include <QTimer>
#include <QWidget>

RegisterList::RegisterList(Dataset *list, const QString &keyField, std::function<Statement()> statement,
                           QWidget *window, const char *logName)
    : QObject(window), m_list(list), m_keyField(keyField), m_statement(std::move(statement))
{
    connect(list, &Dataset::readFailed, this, [window, logName](const QString &message) {
        qCWarning(lcDb) << logName << "read:" << message;
        Messages::error(message, window);
    });
    connect(list, &Dataset::rowsAppended, this, [this](int first) { rowsCame(first); });
    // A read away opens with its first rows.
    connect(list, &Dataset::opened, this, [this] { rowsCame(0); });
    connect(list, &Dataset::readFinished, this, [this] { m_awaited.reset(); });
}

QVariant RegisterList::currentKey() const
{
    if (!m_list->isOpen() || m_list->eof())
        return {};
    return m_list->value(m_keyField);
}

void RegisterList::relist(const std::function<void()> &change, const QVariant &key, Read how)
{
    // The row a read under way is still to stand on counts while the user has not moved.
    const QVariant pending = m_awaited && !movedSinceAwaited() ? m_awaited->key : QVariant();
    const QVariant stood = !key.isNull() ? key : !pending.isNull() ? pending : currentKey();
    m_awaited.reset();
    m_list->close();
    if (change)
        change();
    if (m_statement) {
        const Statement s = m_statement();
        m_list->setSql(s.sql);
        for (auto it = s.params.cbegin(); it != s.params.cend(); ++it)
            m_list->setParam(it.key(), it.value());
    }
    if (how == Read::Away)
        m_list->openAway();
    else
        m_list->openInChunks();
    if (!stood.isNull() && !m_list->locateRead(m_keyField, stood) && m_list->isReading())
        await(stood, {});
}

void RegisterList::await(const QVariant &key, std::function<void()> came)
{
    // A list still closed (a read away before its first rows) opens on its first row.
    m_awaited = Awaited{key, qMax(m_list->currentRow(), 0), std::move(came)};
}

bool RegisterList::movedSinceAwaited() const { return qMax(m_list->currentRow(), 0) != m_awaited->from; }

void RegisterList::rowsCame(int first)
{
    if (!m_awaited)
        return;
    // The user took another row meanwhile: that one stays.
    if (movedSinceAwaited()) {
        m_awaited.reset();
        return;
    }
    // Only the new rows are looked at: a long list is not searched again at every chunk.
    if (!m_list->locateRead(m_keyField, m_awaited->key, first))
        return;
    const std::function<void()> came = std::move(m_awaited->came);
    m_awaited.reset();
    // Not inside the chunk's notice: what it opens (a modal window) runs its own event loop.
    if (came)
        QTimer::singleShot(0, this, came);
}

bool RegisterList::locate(const QVariant &key) { return m_list->isOpen() && m_list->locate(m_keyField, key); }

RegisterList::Stand RegisterList::standOn(const QVariant &key, std::function<void()> came)
{
    if (m_list->locateRead(m_keyField, key)) {
        m_awaited.reset(); // the user's latest request wins over a row still awaited
        return Stand::Now;
    }
    if (!m_list->isReading())
        return Stand::Never;
    await(key, std::move(came));
    return Stand::Later;
}
