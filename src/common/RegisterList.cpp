#include "RegisterList.h"

#include "Dataset.h"
#include "Logging.h"
#include "Messages.h"

#include <QWidget>

RegisterList::RegisterList(Dataset *list, const QString &keyField, std::function<Statement()> statement,
                           QWidget *window, const char *logName)
    : QObject(window), m_list(list), m_keyField(keyField), m_statement(std::move(statement))
{
    connect(list, &Dataset::readFailed, this, [window, logName](const QString &message) {
        qCWarning(lcDb) << logName << "read:" << message;
        Messages::error(message, window);
    });
    connect(list, &Dataset::rowsAppended, this, &RegisterList::rowsCame);
    // A read away opens with its first rows.
    connect(list, &Dataset::opened, this, &RegisterList::rowsCame);
    connect(list, &Dataset::readFinished, this, [this] { m_pendingKey.clear(); });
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
    const QVariant pending = m_list->currentRow() <= 0 ? m_pendingKey : QVariant();
    const QVariant stood = !key.isNull() ? key : !pending.isNull() ? pending : currentKey();
    m_pendingKey.clear();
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
        m_pendingKey = stood;
}

void RegisterList::rowsCame()
{
    if (m_pendingKey.isNull())
        return;
    // The user took another row meanwhile: that one stays.
    if (m_list->currentRow() > 0) {
        m_pendingKey.clear();
        return;
    }
    if (m_list->locateRead(m_keyField, m_pendingKey))
        m_pendingKey.clear();
}

bool RegisterList::locate(const QVariant &key) { return m_list->isOpen() && m_list->locate(m_keyField, key); }
