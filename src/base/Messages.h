#pragma once
#include <QString>
#include <functional>

class QWidget;

// Every message box and question of the program goes through here, so tests can read
// the texts and answer the questions. Texts are shown exactly as given.
namespace Messages {

enum class Kind { Information, Warning, Error, Question, Notice };

struct Shown
{
    Kind kind;
    QString text;
};

// A handler that replaces the boxes (tests): it sees every message and answers questions
// (true = Yes); for a notice, true means it was closed at once and false leaves it open.
using Handler = std::function<bool(const Shown &)>;
void setHandler(Handler handler);
void clearHandler();

// Ends a notice before the user closes it; nothing when it is gone already.
using Withdraw = std::function<void()>;

// How messages reach the screen: the widget layer installs the message boxes at start-up
// (MessageBoxes). Without a handler and a presenter a message is only logged and a
// question answered No.
struct Presenter
{
    std::function<bool(Kind, const QString &, QWidget *)> box; // blocks; true for Yes
    std::function<Withdraw(const QString &, std::function<void()>, QWidget *)> notice; // returns at once
};
void setPresenter(Presenter presenter);

// A plain message box with OK, titled with the application title; blocks until closed.
void information(const QString &text, QWidget *parent = nullptr);
void warning(const QString &text, QWidget *parent = nullptr);
void error(const QString &text, QWidget *parent = nullptr);
// A Yes/No question; true for Yes.
bool ask(const QString &text, QWidget *parent = nullptr);
// A message raised by a timer or other unattended work: shown without a modal loop of
// its own, so the timer that raised it keeps ticking while it stays on screen. The
// callback runs when it leaves the screen.
void notify(const QString &text, std::function<void()> closed = {});
// The same notice kept in front of `over` and taking the program's input until closed, as
// a box does, still without a loop of its own. The answer ends it early.
Withdraw notifyOver(QWidget *over, const QString &text, std::function<void()> closed = {});

}
