#pragma once
#include <QString>

// A new hall database for tests, as AdminDb::createDatabase makes it from the scripts,
// without paying for that every time: the scripts run once (four isql runs, seconds) into a
// template file kept beside the build, and every test group gets a copy of it (milliseconds).
// The template is named after the scripts' contents, so an edited script makes a new one;
// ctest empties the folder before each run, so a change in how databases are made is
// picked up as well. Several test processes may ask at once: one makes it, the others wait.
namespace HallTemplate {
// Copies a fresh database to path (which must not exist). Answers an empty text on
// success, else the error.
QString copyTo(const QString &path, const QString &scriptsDir);
} // namespace HallTemplate
