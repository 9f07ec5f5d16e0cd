#pragma once
// The main() of a test executable: business times run on wall-clock values, as in the
// program, before the application object exists.
#include "WallTime.h"

#ifdef QT_WIDGETS_LIB
#include <QApplication>
#define ORLENTA_TEST_APPLICATION QApplication
#else
// A test of data links no widgets.
#include <QGuiApplication>
#define ORLENTA_TEST_APPLICATION QGuiApplication
#endif
#include <QDateTime>
#include <QTest>

// A wall-clock date-time for test data.
inline QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0)
{
    return WallTime::make(QDate(year, month, day), QTime(hour, minute, second, msec));
}

#define ORLENTA_TEST_MAIN(TestClass)                                                                                \
    int main(int argc, char *argv[])                                                                               \
    {                                                                                                              \
        WallTime::initProcess();                                                                                   \
        ORLENTA_TEST_APPLICATION app(argc, argv);                                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                   \
        TestClass tc;                                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                                      \
    }
