/*
 * Starts a Firebird transaction with its own parameter block and writes its handle into the Qt
 * driver's private data, so the driver later commits or rolls it back as its own. The slot in that
 * data is found once. The code scans for the attachment handle and keeps the following word that a
 * probe transaction through QSqlDatabase sets and then clears. The offset is cached under a mutex
 * for all connections. Before each start, begin rechecks the attachment handle and that the slot
 * is empty, and it counts the starts in flight.
 */
#include "DriverTransaction.h"

#include "FbConnect.h"
#include "FbStatus.h"
#include "Logging.h"

#include <QMutex>
#include <atomic>
#include <QSqlDriver>
#include <cstring>
#include <ibase.h>
#include <malloc.h>
#include <vector>

namespace {

// The driver keeps its attachment and its transaction side by side in its private data,
// which QObject holds behind a protected pointer.
struct DriverPeek : QSqlDriver
{
    static unsigned char *privateData(QSqlDriver *driver)
    {
        // Reaches d_ptr through a subclass cast that may read the protected member, and reads its
        // bytes raw since the private type is not visible here.
        return reinterpret_cast<unsigned char *>(static_cast<DriverPeek *>(driver)->d_ptr.data());
    }
};

// memcpy reads a possibly unaligned word without breaking aliasing rules.
template <typename T> T readAt(const unsigned char *p) { T v; std::memcpy(&v, p, sizeof v); return v; }

constexpr long kUnknown = -1;
constexpr long kNotFound = -2;
QMutex slotMutex;
std::atomic<int> starting{0};
// Shared by every connection. kNotFound is cached too, so a failed search is not repeated and its
// warning appears once.
long slotOffset = kUnknown;

// The transaction's place in the driver's private data: the word after the attachment's
// handle that QSqlDatabase::transaction() fills and rollback() empties. Found once, on a
// connection with no transaction running; the same for every connection of the driver.
long findSlot(const QSqlDatabase &db)
{
    unsigned char *data = DriverPeek::privateData(db.driver());
    const auto handle = static_cast<isc_db_handle>(FbConnect::dbHandle(db));
    if (!data || !handle)
        return kNotFound;
    const size_t size = malloc_usable_size(data);
    std::vector<size_t> candidates;
    // Candidates are words right after a copy of the attachment handle that hold zero now, tried
    // at each alignment step across the allocation's usable size.
    for (size_t i = 0; i + sizeof(isc_db_handle) + sizeof(isc_tr_handle) <= size; i += alignof(isc_db_handle))
        if (readAt<isc_db_handle>(data + i) == handle && readAt<isc_tr_handle>(data + i + sizeof(isc_db_handle)) == 0)
            candidates.push_back(i + sizeof(isc_db_handle));
    QSqlDatabase probe = db;
    if (candidates.empty() || !probe.transaction())
        return kNotFound;
    // The probe's start keeps only the words it filled and its rollback keeps only those it
    // emptied, so any count other than exactly one gives up.
    std::erase_if(candidates, [data](size_t s) { return readAt<isc_tr_handle>(data + s) == 0; });
    probe.rollback();
    std::erase_if(candidates, [data](size_t s) { return readAt<isc_tr_handle>(data + s) != 0; });
    return candidates.size() == 1 ? long(candidates.front()) : kNotFound;
}

long slotOf(const QSqlDatabase &db)
{
    // Serialises the search, so two connections never probe at once or overwrite the cached
    // offset.
    const QMutexLocker lock(&slotMutex);
    if (slotOffset == kUnknown) {
        slotOffset = findSlot(db);
        if (slotOffset == kNotFound)
            qCWarning(lcDb) << "the driver's transaction cannot be started with options of the program:"
                               " lock waits have no limit";
    }
    return slotOffset;
}

void append(QByteArray &options, char item, const QByteArray &value)
{
    options += item;
    options += char(value.size());
    options += value;
}

} // namespace

QByteArray DriverTransaction::options(int lockWaitSeconds, const QString &table, Hold hold)
{
    QByteArray o;
    o += char(isc_tpb_version3);
    o += char(isc_tpb_write);
    o += char(isc_tpb_concurrency);
    o += char(isc_tpb_wait);
    // The wait is at least one second and is sent as four little-endian bytes after the item and a
    // length byte, so 30 gives 1E 00 00 00.
    const quint32 seconds = quint32(qMax(1, lockWaitSeconds));
    QByteArray le(4, '\0');
    for (int i = 0; i < 4; ++i)
        le[i] = char((seconds >> (8 * i)) & 0xff);
    append(o, char(isc_tpb_lock_timeout), le);
    if (!table.isEmpty()) {
        // The name is upper-cased to match unquoted names as the engine stores them, and the table
        // is then marked protected.
        append(o, char(hold == Hold::Write ? isc_tpb_lock_write : isc_tpb_lock_read), table.toUpper().toLatin1());
        o += char(isc_tpb_protected);
    }
    return o;
}

int DriverTransaction::startsUnderWay() { return starting.load(); }

bool DriverTransaction::begin(const QSqlDatabase &db, const QByteArray &options)
{
    if (!db.driver() || db.driver()->dbmsType() != QSqlDriver::Interbase)
        return false;
    const long slot = slotOf(db);
    if (slot < 0)
        return false;
    unsigned char *data = DriverPeek::privateData(db.driver());
    auto handle = static_cast<isc_db_handle>(FbConnect::dbHandle(db));
    // Checked every time: the attachment before the slot, and no transaction in it.
    if (!handle || readAt<isc_db_handle>(data + slot - sizeof(isc_db_handle)) != handle
        || readAt<isc_tr_handle>(data + slot) != 0)
        return false;
    isc_tr_handle transaction = 0;
    ISC_STATUS_ARRAY status;
    // The count spans the whole call, which blocks while a held table is awaited up to the lock
    // time-out.
    ++starting;
    const bool failed = isc_start_transaction(status, &transaction, 1, &handle,
                                              static_cast<unsigned short>(options.size()), options.constData());
    --starting;
    if (failed)
        throw fbStatusError(status, {}, QStringLiteral("transaction start"));
    // The driver sees the handle only after a successful start, and on failure the slot stays
    // zero.
    std::memcpy(data + slot, &transaction, sizeof transaction);
    return true;
}
