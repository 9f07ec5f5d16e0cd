#pragma once
#include <QString>

// The connections (by name) with a transaction of the program running. SqlTransaction
// keeps the set; the connection watch reads it, so it never opens a connection again under
// a running transaction. The program uses its one connection on the user-interface thread;
// a test may drive other workstations' connections from threads of their own, so the set
// is guarded.
namespace RunningTransactions {
bool contains(const QString &connectionName);
void insert(const QString &connectionName);
void remove(const QString &connectionName);
}
