#pragma once
// The main() of a test executable: business times run on wall-clock values, as in the
// program, before the application object exists.
#include "WallTime.h"

#include <QApplication>
#include <QTest>

#define ORLENTA_TEST_MAIN(TestClass)                                                                                \
    int main(int argc, char *argv[])                                                                               \
    {                                                                                                              \
        WallTime::initProcess();                                                                                   \
        QApplication app(argc, argv);                                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                   \
        TestClass tc;                                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                                      \
    }
