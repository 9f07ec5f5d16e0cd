/*
 * Holds the connection names in one function-local static built on first use, and locks its mutex
 * around each single lookup, insertion or removal.
 */
#include "RunningTransactions.h"

#include <QMutex>
#include <QSet>

namespace {
struct Names
{
    QMutex mutex;
    QSet<QString> set;
};

Names &names()
{
    static Names n;
    return n;
}
} // namespace

namespace RunningTransactions {

bool contains(const QString &connectionName)
{
    const QMutexLocker lock(&names().mutex);
    return names().set.contains(connectionName);
}

void insert(const QString &connectionName)
{
    const QMutexLocker lock(&names().mutex);
    names().set.insert(connectionName);
}

void remove(const QString &connectionName)
{
    const QMutexLocker lock(&names().mutex);
    names().set.remove(connectionName);
}

}
