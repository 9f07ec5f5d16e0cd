// The one failure path: a database error names the place in the source that ran its
// statement, and a logged failure carries its category, the place that caught it and
// the error's details.
#include "DataModule.h"
#include "Dataset.h"
#include "Logging.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QtTest>
#include <functional>

namespace {
struct Logged
{
    QtMsgType type;
    QString category;
    QString message;
    QString file;
    int line;
};

// Every message logged while it lives, with its category and the place it names.
class LogCapture
{
public:
    LogCapture()
    {
        s_messages.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    const QList<Logged> &messages() const { return s_messages; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        s_messages << Logged{type, QString::fromUtf8(context.category), message, QString::fromUtf8(context.file),
                             context.line};
    }
    static inline QList<Logged> s_messages;
    QtMessageHandler m_previous;
};

const QString Broken = QStringLiteral("select MISSING from NoSuchTable");

// The place a DbError names when the statement ran at `line` of this file.
QString placeAt(int line) { return QStringLiteral("tst_failpath.cpp:%1").arg(line); }
} // namespace

class TestFailPath : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;

    static DbError caught(const std::function<void()> &run)
    {
        try {
            run();
        } catch (const DbError &e) {
            return e;
        }
        return DbError(QStringLiteral("nothing thrown"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
    }

    // Each way of running a statement names the caller's line and function, not its own.
    void errorNamesTheCallersPlace()
    {
        const QSqlDatabase c = DM->ZConnection;
        Dataset ds(QStringLiteral("ZQ_Broken"), Broken);
        ds.setDatabase(c);
        const struct
        {
            const char *name;
            DbError error;
            int line;
        } cases[] = {
            {"exec", caught([&] { Sql::exec(c, Broken); }), __LINE__},
            {"scalar", caught([&] { Sql::scalar(c, Broken); }), __LINE__},
            {"rows", caught([&] { Sql::rows(c, Broken); }), __LINE__},
            {"write", caught([&] { Sql::write(c, QStringLiteral("delete from NoSuchTable")); }), __LINE__},
            {"dataset open", caught([&] { ds.open(); }), __LINE__},
            {"dataset refresh", caught([&] { ds.refresh(); }), __LINE__},
            {"dataset open in chunks", caught([&] { ds.openInChunks(); }), __LINE__},
        };
        for (const auto &t : cases) {
            const QString place = t.error.place();
            QVERIFY2(place.contains(placeAt(t.line) + QStringLiteral(" (")), qPrintable(t.name + (": " + place)));
            QVERIFY2(place.contains(QStringLiteral("TestFailPath::errorNamesTheCallersPlace")),
                     qPrintable(t.name + (": " + place)));
            QVERIFY2(t.error.details().contains(place), qPrintable(t.error.details()));
        }
        // A dataset's error names the dataset too.
        QVERIFY(cases[4].error.place().contains(QStringLiteral("ZQ_Broken")));
    }

    // A caught failure is logged once: its category, where it was caught, the error's
    // message, the engine's code, where the statement ran and the statement.
    void failureIsLoggedWithCategoryPlaceAndDetails()
    {
        int statementLine = 0;
        int caughtLine = 0;
        LogCapture log;
        try {
            statementLine = __LINE__ + 1;
            Sql::scalar(DM->ZConnection, Broken);
        } catch (const std::exception &e) {
            caughtLine = __LINE__ + 1;
            logFailure(lcDb(), QStringLiteral("broken read"), e);
        }
        QCOMPARE(log.messages().size(), 1);
        const Logged &m = log.messages().first();
        QCOMPARE(m.type, QtWarningMsg);
        QCOMPARE(m.category, QStringLiteral("orlenta.db"));
        QVERIFY2(m.message.startsWith(QStringLiteral("broken read at ") + placeAt(caughtLine) + QStringLiteral(" (")),
                 qPrintable(m.message));
        QVERIFY2(m.message.contains(QStringLiteral("NOSUCHTABLE")), qPrintable(m.message)); // the engine's text
        QVERIFY2(m.message.contains(QStringLiteral("[code -204]")), qPrintable(m.message));
        QVERIFY2(m.message.contains(QStringLiteral(" in ") + placeAt(statementLine)), qPrintable(m.message));
        QVERIFY2(m.message.endsWith(QStringLiteral(": ") + Broken), qPrintable(m.message));
        // A handler that prints the source place finds the catching line.
        QVERIFY(m.file.endsWith(QStringLiteral("tst_failpath.cpp")));
        QCOMPARE(m.line, caughtLine);
    }

    // Anything else than a database error gives its own text; a category switched off
    // logs nothing.
    void otherFailuresAndQuietCategories()
    {
        LogCapture log;
        logFailure(lcPrint(), QStringLiteral("template"), std::runtime_error("no such template"));
        QCOMPARE(log.messages().size(), 1);
        QCOMPARE(log.messages().first().category, QStringLiteral("orlenta.print"));
        QVERIFY2(log.messages().first().message.endsWith(QStringLiteral(": no such template")),
                 qPrintable(log.messages().first().message));
        QLoggingCategory::setFilterRules(QStringLiteral("orlenta.print.warning=false"));
        logFailure(lcPrint(), QStringLiteral("template"), std::runtime_error("no such template"));
        QLoggingCategory::setFilterRules({});
        QCOMPARE(log.messages().size(), 1);
    }
};

ORLENTA_TEST_MAIN(TestFailPath)
#include "tst_failpath.moc"
