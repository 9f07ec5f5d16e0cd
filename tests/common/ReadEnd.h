#pragma once
// A list that an action re-reads in chunks (a register after a search, a sort, a write; the
// day analysis after a change of its period) holds only the rows read so far until its read
// ends, however few they are. A test looks at such a list only through readEnd, which waits
// for that condition, never for a time.
#include <QTest>
#include <source_location>

// The list (a Dataset, or a window that reads its lists away from itself) once its read, if
// one runs, has read its last row; a read that never ends fails the test at the caller's line.
template <class List> List *readEnd(List *list, std::source_location where = std::source_location::current())
{
    if (!QTest::qWaitFor([list] { return !list->isReading(); }, 60000))
        QTest::qFail("the list's read did not end", where.file_name(), int(where.line()));
    return list;
}
