#pragma once
// Two workstations writing at the same moment. The other workstation is a process of
// its own (the test executable started again with a role to play), connected to the
// same server database; both start their role together and each answers a text.
#include "AdminDb.h"
#include "TestMain.h"

#include <QHash>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace RaceWorkstation {

// A role: what one workstation does on its connection; side 0 is this process, side 1
// the other. Its answer travels back as text; an exception fails the race.
using Role = std::function<QString(const QSqlDatabase &db, int side)>;

// In main(), before anything else: when this process was started as the other
// workstation, plays its role and answers the exit code; otherwise answers -1.
int mainIfWorkstation(int argc, char *argv[], const QHash<QString, Role> &roles);

// Starts the other workstation on the target, lets both begin together and plays the
// named role of roles here on db. Answers {this side's answer, the other's}; throws
// std::runtime_error when either side failed.
QPair<QString, QString> run(const QString &roleName, const QHash<QString, Role> &roles, const QSqlDatabase &db,
                            const AdminDb::Target &target);

// A short random pause between the steps of a role, so that the two sides interleave.
void pause();

}

// main() of a test executable whose tests race another workstation.
#define ORLENTA_RACE_TEST_MAIN(TestClass, roles)                                                                   \
    int main(int argc, char *argv[])                                                                               \
    {                                                                                                              \
        const int workstation = RaceWorkstation::mainIfWorkstation(argc, argv, roles);                             \
        if (workstation >= 0)                                                                                      \
            return workstation;                                                                                    \
        WallTime::initProcess();                                                                                   \
        ORLENTA_TEST_APPLICATION app(argc, argv);                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                   \
        TestClass tc;                                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                                      \
    }
