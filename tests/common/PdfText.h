#pragma once
// The text of a PDF as pdftotext (poppler-utils) lays it out; empty when it cannot be read.
#include <QProcess>
#include <QString>

inline QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}
