#pragma once
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

class Dataset;
class QWidget;

// The list of a register window (club cards, staff). Each change of what it shows (a
// keystroke in a search box, a sort, a filter, a write) reopens it in chunks on the row the
// user stood on: the first rows show at once, the rest is read between events, and a newer
// change ends a read still under way. A later chunk that fails closes the list and tells
// the user the server's message.
class RegisterList : public QObject
{
    Q_OBJECT
public:
    struct Statement
    {
        QString sql;
        QVariantMap params;
    };
    // Read in chunks between events, or on a connection and thread of its own (for a
    // statement the engine may work on long before its first row: see Dataset::openAway).
    enum class Read { InChunks, Away };

    // `statement` answers the list's statement as the window's query stands now (none: the
    // change itself sets it on the dataset); `logName` names the list in the log.
    RegisterList(Dataset *list, const QString &keyField, std::function<Statement()> statement, QWidget *window,
                 const char *logName);

    Dataset *dataset() const { return m_list; }
    // The key of the current row; null when there is none.
    QVariant currentKey() const;
    // Closes the list, lets `change` alter the query and reopens it on the row with the key
    // given (else the one a read under way is still to stand on, else the current one); a
    // row not among the first ones read becomes current when its rows come, unless the user
    // moved meanwhile. Throws the reopen's error.
    void relist(const std::function<void()> &change = {}, const QVariant &key = {}, Read how = Read::InChunks);
    // Makes the row with the key current when the list holds it (the rest of a read under
    // way is read to find it).
    bool locate(const QVariant &key);

    enum class Stand { Now, Later, Never };
    // Makes the row with the key current without hurrying a read under way: at once when it
    // is among the rows read so far (Now), else when its chunk comes, the window alive
    // meanwhile (Later; `came` then runs from the event loop). Waiting ends without the row
    // when the read ends without it, the user takes another row or the list is reopened;
    // Never when the list, read to its end, does not hold it.
    Stand standOn(const QVariant &key, std::function<void()> came = {});
    // The current row stays: a row still awaited is no longer made current (a window opened
    // on the current row).
    void stay() { m_awaited.reset(); }

private:
    // The row to stand on once its chunk is read, the row the list stood on meanwhile and
    // what runs when it comes.
    struct Awaited
    {
        QVariant key;
        int from = 0;
        std::function<void()> came;
    };
    void await(const QVariant &key, std::function<void()> came);
    // Whether the user took another row since the wait began.
    bool movedSinceAwaited() const;
    void rowsCame(int first);

    Dataset *m_list;
    QString m_keyField;
    std::function<Statement()> m_statement;
    std::optional<Awaited> m_awaited;
};
