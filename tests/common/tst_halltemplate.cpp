// Every test group's database is a copy of one template made from the scripts: each copy
// is a whole database of its own, and an edited script makes a template of its own rather
// than handing out the old one.
#include "AdminDb.h"
#include "HallTemplate.h"
#include "Sql.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Opens its own connection under the fixed name "probe" and counts the user or system tables so
// named; names are passed upper-case because unquoted Firebird identifiers are stored that way.
// The inner block ends the QSqlDatabase handle before removeDatabase, so the connection is no
// longer in use when it is dropped.
int tableCount(const QString &file, const QString &table)
{
    AdminDb::Target target;
    target.database = file;
    const QString name = QStringLiteral("probe");
    int n = -1;
    {
        QSqlDatabase db = AdminDb::open(target, name);
        n = Sql::scalar(db, QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = :T"),
                        {{QStringLiteral("T"), table}})
                .toInt();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return n;
}
} // namespace

class TestHallTemplate : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    const QString scripts = QStringLiteral(ORLENTA_DB_SCRIPTS);

private slots:
    void copiesAreDatabasesOfTheirOwn()
    {
        const QString a = dir.filePath(QStringLiteral("a.fdb"));
        const QString b = dir.filePath(QStringLiteral("b.fdb"));
        // copyTo answers an empty string on success and error text otherwise, so comparing with
        // QString() checks that both copies were made.
        QCOMPARE(HallTemplate::copyTo(a, scripts), QString());
        QCOMPARE(HallTemplate::copyTo(b, scripts), QString());
        AdminDb::Target target;
        target.database = a;
        {
            QSqlDatabase db = AdminDb::open(target, QStringLiteral("a"));
            // A table made only in a: if the copies shared one file, b would see it too.
            Sql::exec(db, QStringLiteral("create table ONLY_IN_A (ID integer)"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("a"));
        QCOMPARE(tableCount(a, QStringLiteral("ONLY_IN_A")), 1);
        QCOMPARE(tableCount(b, QStringLiteral("ONLY_IN_A")), 0);
        // CLIENT comes from the scripts, so b is still a whole database and not an empty file.
        QCOMPARE(tableCount(b, QStringLiteral("CLIENT")), 1);
    }

    void editedScriptMakesItsOwnTemplate()
    {
        const QString edited = dir.filePath(QStringLiteral("db"));
        QVERIFY(QDir().mkpath(edited));
        // The whole script set is copied, so the edited directory differs from the original only
        // in the appended table.
        for (const QString &name : QDir(scripts).entryList({QStringLiteral("*.sql")}, QDir::Files))
            QVERIFY(QFile::copy(QDir(scripts).filePath(name), QDir(edited).filePath(name)));
        QFile books(QDir(edited).filePath(QStringLiteral("fixed_books.sql")));
        QVERIFY(books.open(QIODevice::Append));
        books.write("\nCREATE TABLE TEMPLATE_PROBE (ID INTEGER);\nCOMMIT;\n");
        books.close();

        const QString before = dir.filePath(QStringLiteral("before.fdb"));
        const QString after = dir.filePath(QStringLiteral("after.fdb"));
        QCOMPARE(HallTemplate::copyTo(before, scripts), QString());
        // Made after the original set's copy, so a template reused for the same scripts would
        // leave TEMPLATE_PROBE out.
        QCOMPARE(HallTemplate::copyTo(after, edited), QString());
        QCOMPARE(tableCount(before, QStringLiteral("TEMPLATE_PROBE")), 0);
        QCOMPARE(tableCount(after, QStringLiteral("TEMPLATE_PROBE")), 1);
    }

    void missingScriptIsTold()
    {
        QTemporaryDir empty;
        // An empty directory has no schema.sql: the error must name that script, and no database
        // file may be left behind.
        const QString error = HallTemplate::copyTo(dir.filePath(QStringLiteral("none.fdb")), empty.path());
        QVERIFY2(error.contains(QStringLiteral("schema.sql")), qPrintable(error));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("none.fdb"))));
    }
};

ORLENTA_TEST_MAIN(TestHallTemplate)
#include "tst_halltemplate.moc"
