#pragma once
// QTRY_VERIFY checks its condition once more after the wait. A condition that can hold
// and then go back (a statement seen running that has ended since, a read seen finished
// that a refresh starts again) fails there though the wait saw it hold. This waits until
// the condition has held once and keeps that it did.
#include <QtTest>

#define QTRY_SEEN_WITH_TIMEOUT(expr, timeout)                                                                      \
    do {                                                                                                           \
        bool qtrySeen = false;                                                                                     \
        QTRY_VERIFY2_WITH_TIMEOUT((qtrySeen = qtrySeen || (expr)), "never seen: " #expr, timeout);               \
    } while (false)

#define QTRY_SEEN(expr) QTRY_SEEN_WITH_TIMEOUT(expr, 5000)
