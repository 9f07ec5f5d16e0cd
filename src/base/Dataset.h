#pragma once
#include "RowStore.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <source_location>
#include <vector>

// A named query over the program's one connection (the ZQ_/ZR_ datasets). Opening runs
// a fresh statement with bound named parameters, reads every row into memory and
// releases the statement at once: nothing stays open between user actions, so each
// refresh sees what other workstations committed. A long result may instead be read in
// chunks between events (openInChunks, refreshInChunks): the window stays alive and the
// first rows show at once; the statement is released when its last row is read. The
// dataset keeps a current row, finds rows, keeps the current row across a refresh by its
// key fields, computes calculated fields and can hide rows through a record filter.
// Writes never go through a dataset: each operation runs its own statement (see Sql).
class Dataset;
class KeptStatement;
namespace Away {
class Stop;
}
class DbError;
class QSqlQuery;
class QSqlRecord;
class QTimer;

// One read row, as seen by calculated fields and record filters.
class DatasetRow
{
public:
    DatasetRow(const Dataset &dataset, const RowStore &rows, int rawIndex)
        : m_dataset(dataset), m_rows(rows), m_raw(rawIndex)
    {
    }
    QVariant value(const QString &field) const;
    QString text(const QString &field) const;
    bool isNull(const QString &field) const { return value(field).isNull(); }

private:
    const Dataset &m_dataset;
    const RowStore &m_rows;
    int m_raw;
};

class Dataset : public QObject
{
    Q_OBJECT
public:
    using CalcFunction = std::function<QVariant(const DatasetRow &)>;
    using RowFilter = std::function<bool(const DatasetRow &)>;

    explicit Dataset(const QString &name, QObject *parent = nullptr);
    Dataset(const QString &name, const QString &sql, QObject *parent = nullptr);
    ~Dataset() override;

    QString name() const { return objectName(); }
    void setDatabase(const QSqlDatabase &db) { m_db = db; }
    QSqlDatabase database() const { return m_db; }
    void setSql(const QString &sql) { m_sql = sql; }
    QString sql() const { return m_sql; }

    // Parameters keep their values between openings; an unset one is bound as null.
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const;
    QStringList paramNames() const;

    // The reads below name the place that called them in their DbError.
    // Reads every row now. Throws DbError when the statement fails, also while its rows
    // are read; the dataset is then closed.
    void open(std::source_location where = std::source_location::current());
    // The next open prepares its statement afresh (a module's whole opening does so, to
    // read the schema as it stands now).
    void forgetPrepared();
    void close();
    bool isOpen() const { return m_open; }
    // Opens on rows the program derived from another read (sums of rows read once for
    // several views): the fields and values as given, calculated fields computed, the
    // first row current. Runs no statement.
    void openRows(const QStringList &fields, const QList<QVariantList> &rows);
    // More rows of a read the program receives piece by piece (opened by openRows): they
    // follow the rows shown, as a chunked read's rows do (rowsAppended(); readFinished()
    // after the last piece). Runs no statement.
    void appendRows(const QList<QVariantList> &rows, bool last);
    // Reopens and moves back to the row with the same key (or the same index).
    void refresh(std::source_location where = std::source_location::current());

    // Long results. Opens like open(), but reads the rows a chunk per event-loop turn: the
    // first chunk before it returns (opened(), the first row current), each later one
    // from the event loop (rowsAppended()). The first chunk is at most `rowsPerChunk` rows
    // and ends early after about ChunkMs; later ones grow (MaxChunkMs). The statement and its transaction are released when
    // the last row is read, before readFinished(). Inside a running SqlTransaction (whose
    // commit would end the cursor) every row is read at once. Throws DbError when the
    // statement fails; a failure of a later chunk closes the dataset and emits readFailed().
    void openInChunks(int rowsPerChunk = DefaultChunkRows,
                      std::source_location where = std::source_location::current());
    // Re-reads in chunks while the rows read before stay shown; when the last row is in,
    // the new rows replace them at once and the current row moves back to the same key,
    // as refresh() does (opened(), currentRowChanged(), readFinished()). A closed dataset
    // is opened in chunks.
    void refreshInChunks(int rowsPerChunk = DefaultChunkRows,
                         std::source_location where = std::source_location::current());
    // Opens like openInChunks, the statement run on the search connection that the session
    // keeps in a thread of its own (Away::Channel): the engine may pass a whole table before
    // it finds a first row (a search for text inside a column), and the window stays alive
    // meanwhile. Starting it asks nothing of this connection (its pinned clock is the one
    // remembered). The dataset is closed at once and opens when the first rows come
    // (opened(), the first row current); the rest follows (rowsAppended()), then
    // readFinished(). A newer read, a close or the dataset's end supersedes it: the server
    // cancels its statement, nothing more of it reaches the rows, and nobody waits for it. A
    // failure (also a connection that cannot open in its time limit) closes the dataset and
    // emits readFailed(). Inside a running transaction or snapshot it reads as openInChunks
    // does (the read belongs in it).
    void openAway(std::source_location where = std::source_location::current());
    // Whether a chunked read is under way (its statement still held), here or away.
    bool isReading() const { return m_reader != nullptr || m_away != nullptr; }
    // Reads the next chunk now (a view scrolled to the end of the rows read so far); a read
    // away brings its rows by itself.
    void readChunk();
    // Reads every remaining row now, for work that needs them all (printing, counting);
    // a read away is waited for (input held back meanwhile).
    void readRest();
    static constexpr int DefaultChunkRows = 5000;
    static constexpr int ChunkMs = 25;
    // The rows a chunk reads however long they take (unless it asks for fewer).
    static constexpr int MinChunkRows = 50;
    // Each later chunk may take twice as long as the one before, up to MaxChunkMs and
    // MaxChunkGrowth times the rows of the first. Input that comes as one chunk begins may
    // wait for the next one as well: two of them stay under 100 ms.
    static constexpr int MaxChunkMs = 40;
    static constexpr int MaxChunkGrowth = 16;

    // While one lives, the chunked reads under way take no turns of the event loop: what
    // the user waits for (a login's checks) is not stretched by a hidden list's chunks.
    // They go on where they were when the last hold ends.
    class ChunkHold
    {
    public:
        ChunkHold();
        ~ChunkHold();
        ChunkHold(const ChunkHold &) = delete;
        ChunkHold &operator=(const ChunkHold &) = delete;
    };

    // While a chunked open reads, the rows read so far.
    int rowCount() const { return static_cast<int>(m_visible.size()); }
    bool isEmpty() const { return m_visible.empty(); }
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    bool first();
    bool next();
    bool eof() const { return m_current < 0 || m_current >= rowCount(); }

    QStringList fieldNames() const { return m_fields; }
    int fieldIndex(const QString &field) const;
    bool hasField(const QString &field) const { return fieldIndex(field) >= 0; }
    // A field the dataset's statement does not have is a programming error: once its
    // fields are known (after the first opening) it is logged, asserted in debug builds
    // and read as null. Ask hasField() where a field may be missing.
    QVariant value(const QString &field) const;
    QVariant valueAt(int row, const QString &field) const;
    bool isNull(const QString &field) const { return value(field).isNull(); }
    // The value as a field renders it as text: empty for null, dates as dd.MM.yyyy hh:mm:ss.
    QString text(const QString &field) const;
    QString textAt(int row, const QString &field) const;
    static QString renderText(const QVariant &value);

    void setKeyFields(const QStringList &fields) { m_keyFields = fields; }
    QStringList keyFields() const { return m_keyFields; }
    // Moves to the first row whose field equals the value; text may be compared ignoring case.
    bool locate(const QString &field, const QVariant &value,
                Qt::CaseSensitivity cs = Qt::CaseSensitive);
    bool locate(const QVariantMap &fieldValues);
    // The same among the rows read so far (from the row given on): a chunked read under way
    // is not hurried.
    bool locateRead(const QString &field, const QVariant &value, int from = 0);

    // A calculated field is computed for each row when the dataset is read.
    void addCalcField(const QString &field, CalcFunction calc);
    // Another name of a field of the statement (a lookup answered by a joined column).
    void addFieldAlias(const QString &alias, const QString &field);
    // Recomputes calculated fields of every row (after a value they depend on changed);
    // the rows and the current row stay.
    void recalculate();

    // The record filter hides rows that do not pass while filtering is on.
    void setRowFilter(RowFilter filter) { m_filter = std::move(filter); }
    void setFiltered(bool on);
    bool isFiltered() const { return m_filtered; }

    // A detail dataset takes parameters from the current row of its master and reopens
    // whenever the master's current row changes or the master is re-read. A reopen that
    // fails closes the detail, logs the error and emits failed(); the master stays as it is
    // and the detail tries again when the master moves next.
    void setMaster(Dataset *master, const QHash<QString, QString> &paramToMasterField);
    Dataset *master() const { return m_master; }

    // Display hints for grids.
    void setDisplayFormat(const QString &field, const QString &format);
    QString displayFormat(const QString &field) const;
    void setCaption(const QString &field, const QString &caption);
    QString caption(const QString &field) const;

signals:
    void opened();
    void closed();
    void currentRowChanged(int row);
    // Values of the read rows changed in place (calculated fields recomputed).
    void valuesChanged();
    // A detail could not follow its master: the server's message (the detail is closed).
    void failed(const QString &message);
    // A chunk of a chunked open was read: rows first..last (shown rows) are new.
    void rowsAppended(int first, int last);
    // The last row of a chunked read is in and its statement released.
    void readFinished();
    // A later chunk failed (the message is the server's); the dataset is closed.
    void readFailed(const QString &message);

private:
    friend class DatasetRow;
    QVariant rawValue(int rawIndex, const QString &field) const;
    int checkedColumn(const QString &field) const;
    QVariant storedValue(const RowStore &rows, int rawIndex, const QString &field) const;
    void calculateRows(RowStore &rows, int from);
    void followMaster();
    void rebuildVisible();
    void appendVisible(int fromRaw);
    int rawIndex(int row) const;

    // The chunk timer's turn: a chunk, unless a hold keeps it for later.
    void chunkTurn();

    void clearRows();
    // The field list of a new result: the statement's columns, the calculated fields, the
    // aliases. A refresh read behind the shown rows needs the same columns.
    void takeFields(const QSqlRecord &record);
    void takeFields(const QStringList &names);
    bool hasFields(const QSqlRecord &record) const;
    // Reads every row through the statement kept from the last opening (prepared once,
    // bound and run again: see KeptStatement). False when this read cannot use it (inside
    // a write transaction, whose own rows the read must see); nothing is read then.
    bool readKept();
    // Runs the statement of a new read (the rows read before are dropped) and reads its
    // first rows as readRows() does. Throws DbError; the dataset is then closed.
    bool startRead(int maxRows, qint64 maxMs);
    // Reads up to maxRows rows (every row when negative, else also stopping after maxMs)
    // into the read's rows with their calculated fields and, reading into the shown rows,
    // the shown list. Answers true when the last row is in: the statement is then
    // released. Throws DbError when the statement fails while its rows are read.
    bool readRows(int maxRows, qint64 maxMs);
    // Ends a chunked read; the statement and its transaction are released.
    void cancelRead();
    // Reads a chunk of a chunked read and sends its notices; a failure closes the dataset
    // and is sent as readFailed(), never thrown (this runs from the event loop).
    void nextChunk(int maxRows, qint64 maxMs);
    void failRead(const QString &message);
    // The rows of a refresh read behind the shown ones replace them.
    void finishBehind();
    // Rows of a read away, on this thread: the first piece opens the dataset.
    void takeAwayRows(quint64 read, const QStringList &fields, const QList<QVariantList> &rows, bool last);
    void takeAwayFailure(quint64 read, const DbError &error);
    // The rows given after those held, with their notices (appendRows()).
    void addRows(const QList<QVariantList> &rows, bool last);
    // Opens on the fields and rows given, the first row current; no notice yet.
    void startRows(const QStringList &fields, const QList<QVariantList> &rows);
    // opened() and currentRowChanged(); false when a listener ended the read meanwhile.
    bool announceOpened();
    int findRow(const QVariantMap &fieldValues, int from) const;

    QSqlDatabase m_db;
    QString m_sql;
    // The dataset and the place that started its read, for a DbError of the read.
    QString m_readPlace;
    QVariantMap m_params;
    bool m_open = false;
    QStringList m_fields;
    QHash<QString, int> m_fieldIndex; // upper-case name -> column
    int m_storedFields = 0;
    RowStore m_rows;
    std::vector<int> m_visible;
    int m_current = -1;
    QStringList m_keyFields;
    QList<QPair<QString, CalcFunction>> m_calcFields;
    QList<QPair<QString, QString>> m_aliases;
    // The chunked read under way: its statement (declared after m_db, so released first),
    // whether it reads behind the shown rows (a refresh) into m_incoming, and the number
    // of the read (a read replaced or ended from a listener stops).
    std::unique_ptr<QSqlQuery> m_reader;
    std::unique_ptr<KeptStatement> m_kept;
    RowStore m_incoming;
    bool m_behind = false;
    int m_chunkRows = DefaultChunkRows;
    int m_maxChunkRows = DefaultChunkRows;
    qint64 m_chunkMs = ChunkMs;
    void startChunks(int rowsPerChunk);
    quint64 m_readNumber = 0;
    QTimer *m_chunkTimer = nullptr;
    // The read away under way (its stop).
    std::shared_ptr<Away::Stop> m_away;
    RowFilter m_filter;
    bool m_filtered = false;
    Dataset *m_master = nullptr;
    int m_details = 0; // datasets whose master this is
    bool m_followFailed = false; // closed by a failed reopen, not by its user
    QHash<QString, QString> m_masterLinks;
    QHash<QString, QString> m_formats;
    QHash<QString, QString> m_captions;
};
