#pragma once
#include "Messages.h"

#include <QList>
#include <QSqlDatabase>
#include <QStringList>

// Records every message the program shows while it lives (its text and kind: a blocking
// box, a question or a notice) and answers questions and notices; removes itself when it
// goes.
class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    // The answer to questions (true = Yes).
    bool answer = true;
    // Whether a notice is closed at once (true) or left on screen.
    bool closeNotices = true;

    QList<Messages::Shown> shown;

    QStringList texts() const;
    // Texts shown as blocking boxes (information, warning, error, question).
    QStringList blockingTexts() const;
    QStringList notices() const;
    bool contains(const QString &text) const { return texts().contains(text); }
    void clear() { shown.clear(); }
};

// Empties the given tables on a connection (fixtures between tests).
void clearTables(const QSqlDatabase &db, const QStringList &tables);
