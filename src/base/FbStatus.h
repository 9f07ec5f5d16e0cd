#pragma once
#include "DbError.h"

#include <ibase.h>

// The client library's error status as a DbError, worded as the Qt driver words it: the
// server's lines joined, the SQL code as the native code.
DbError fbStatusError(const ISC_STATUS *status, const QString &sql, const QString &place);
// The status holds an error.
inline bool fbFailed(const ISC_STATUS *status) { return status[0] == 1 && status[1] > 0; }
