// The shared services against a real database: the user and rights checks, system
// parameters, key allocation, the audit log and the operating-day state names.
#include "DataModule.h"
#include "Dataset.h"
#include "SecuritySettings.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "U_Hash.h"
#include "u_GlobalFunction.h"

#include <QRegularExpression>
#include <QTimer>
#include <QtTest>
#include <memory>


// The login's user check, on the program's connection.
std::unique_ptr<Dataset> userQuery()
{
    auto query = std::make_unique<Dataset>(QStringLiteral("ZQ_CheckUser"));
    query->setDatabase(DM->ZConnection);
    return query;
}

class TestServices : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;
    QSqlDatabase conn() const { return DM->ZConnection; }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        db.addUser(1, QStringLiteral("admin"), QStringLiteral("Пароль1"), 1, {QStringLiteral("VX_Start:S")});
        db.addUser(2, QStringLiteral("sleeper"), QStringLiteral("x"), 0, {}, false);
        db.addUser(3, QStringLiteral("twin"), QStringLiteral("x"), 0, {});
        db.addUser(4, QStringLiteral("twin"), QStringLiteral("x"), 0, {});
        db.addUser(5, QStringLiteral("edited"), QStringLiteral("x"), 0, {});
        db.addUser(6, QStringLiteral("o'neil"), QStringLiteral("x"), 0, {});
        db.addUser(9, QStringLiteral("short"), QStringLiteral("Az"), 0, {});
        // A row changed outside the program without its checksum.
        Sql::exec(conn(), QStringLiteral("update Users set USERNAME = 'Другой' where USERCODE = 5"));
    }

    void checkUser_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right login and password") << "admin" << "Пароль1" << true;
        QTest::newRow("wrong password") << "admin" << "пароль1" << false;
        QTest::newRow("login in another letter case") << "Admin" << "Пароль1" << false;
        QTest::newRow("login with trailing blank") << "admin " << "Пароль1" << false;
        QTest::newRow("inactive user") << "sleeper" << "x" << false;
        QTest::newRow("two rows with one login") << "twin" << "x" << false;
        QTest::newRow("row edited without its checksum") << "edited" << "x" << false;
        QTest::newRow("unknown login") << "nobody" << "x" << false;
        QTest::newRow("apostrophe is an ordinary character") << "o'neil" << "x" << true;
        QTest::newRow("apostrophe of an unknown login") << "x' or '1'='1" << "x" << false;
        // Passwords whose weighted checksums are equal.
        QTest::newRow("short password") << "short" << "Az" << true;
        QTest::newRow("other letters, same checksum") << "short" << "jR" << false;
        QTest::newRow("trailing blank, same checksum") << "short" << "Az " << false;
    }

    void checkUser()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QTEST(CheckUser(*userQuery(), login, password), "accepted");
    }

    // The slow hash is worked out beside the event loop: what falls due meanwhile (a chunk
    // of a long read, a repaint) runs while the login is checked.
    void hashBesideTheEventLoop()
    {
        bool checking = true;
        bool ranMeanwhile = false;
        QObject context;
        QTimer::singleShot(0, &context, [&] { ranMeanwhile = checking; });
        const bool accepted = CheckUser(*userQuery(), QStringLiteral("admin"), QStringLiteral("Пароль1"));
        checking = false;
        QVERIFY(accepted);
        QVERIFY(ranMeanwhile);
    }

    void passwordsAreKeptAsSaltedHashes()
    {
        // The colliding passwords above really collide in the checksum form.
        QCOMPARE(CheckSumStr(QStringLiteral("jR")), CheckSumStr(QStringLiteral("Az")));
        QCOMPARE(CheckSumStr(QStringLiteral("Az ")), CheckSumStr(QStringLiteral("Az")));
        db.addUser(10, QStringLiteral("same"), QStringLiteral("Az"), 0, {});
        const QList<QVariantMap> rows =
            Sql::rows(conn(), QStringLiteral("select PASS from Users where USERCODE in (9, 10) order by USERCODE"));
        QCOMPARE(rows.size(), 2);
        const QString a = rows.at(0).value("PASS").toString();
        QVERIFY2(a.startsWith(QLatin1String("$pbkdf2-sha256$600000$")), qPrintable(a));
        QVERIFY(a != rows.at(1).value("PASS").toString()); // each its own salt
        // The password is no field of the stored form (a random salt or hash may hold "Az"
        // by chance, so the text as a whole is not searched).
        QVERIFY(!a.split(QLatin1Char('$')).contains(QStringLiteral("Az")));
        // A new user needs a password.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 AdminDb::putUser(conn(), 11, QStringLiteral("empty"), QString(), QString(), true,
                                                  AdminDb::Existing::Refuse));
        QCOMPARE(Sql::scalar(conn(), QStringLiteral("select count(*) from Users where USERCODE = 11")).toInt(), 0);
    }

    void oldFormRowIsNeverRewrittenAtLogin_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("colliding");
        QTest::newRow("other letters") << "Bx" << "kP";
        QTest::newRow("other letters, mixed case") << "Az" << "jR";
        QTest::newRow("trailing blank") << "Az" << "Az ";
        QTest::newRow("two trailing blanks, Cyrillic") << "Пароль" << "Пароль  ";
    }

    void oldFormRowIsNeverRewrittenAtLogin()
    {
        QFETCH(QString, password);
        QFETCH(QString, colliding);
        auto storedPass = [this] {
            return Sql::scalar(conn(), QStringLiteral("select PASS from Users where USERCODE = 12")).toString();
        };
        // A row written in the checksum form of an earlier version; the two texts really
        // collide in that form.
        TestDatabase::putOldFormUser(conn(), 12, QStringLiteral("old"), password);
        QCOMPARE(CheckSumStr(colliding), CheckSumStr(password));
        const QString old = storedPass();
        // A login through the older form is logged as such (without the password); a
        // refused one is not.
        const QRegularExpression oldForm(QStringLiteral("^login of \"old\" through a password in the older checksum "
                                                        "form; orlenta-admin set-password converts it$"));
        QTest::failOnWarning(oldForm);
        QVERIFY(!CheckUser(*userQuery(), QStringLiteral("old"), QStringLiteral("xx")));
        // The older check stays for such rows, so the colliding text gets in, but it
        // leaves the row as it was and the owner's password still works.
        QTest::ignoreMessage(QtWarningMsg, oldForm);
        QVERIFY(CheckUser(*userQuery(), QStringLiteral("old"), colliding));
        QCOMPARE(storedPass(), old);
        QTest::ignoreMessage(QtWarningMsg, oldForm);
        QVERIFY(CheckUser(*userQuery(), QStringLiteral("old"), password));
        QCOMPARE(storedPass(), old);
    }

    void failedLoginCheckIsLogged()
    {
        // A database failure refuses the login like a wrong password, but its cause goes
        // to the log (and the password does not).
        Dataset broken(QStringLiteral("broken"), checkUserSql());
        broken.setDatabase(QSqlDatabase::database(QStringLiteral("no-such-connection"), false));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^login of \"admin\" not checked at U_Hash\\.cpp:\\d+ \\(CheckUser\\): "
                                               "Нет соединения с базой данных in broken read at (?!.*Пароль1).+$")));
        QVERIFY(!CheckUser(broken, QStringLiteral("admin"), QStringLiteral("Пароль1")));
    }

    void eightDigitModulus()
    {
        // A deployment whose rows were made with an 8-digit modulus: users and parameters
        // signed with it are accepted, their checksums fit the stored columns.
        SecuritySettings s = SecuritySettings::current();
        s.checkSumModulus = 99999989;
        QCOMPARE(s.validate(), QString());
        SecuritySettings::setCurrent(s);
        db.addUser(13, QStringLiteral("eight"), QStringLiteral("Пароль8"), 0, {});
        db.setParam(QStringLiteral("DayBegin"), QStringLiteral("06:30"));
        DM->ZQ_Params->close();
        const bool accepted = CheckUser(*userQuery(), QStringLiteral("eight"), QStringLiteral("Пароль8"));
        const QString dayBegin = GetSysPar(*DM->ZQ_Params, QStringLiteral("DayBegin"));
        const QStringList sums = [this] {
            QStringList out;
            for (const QVariantMap &r : Sql::rows(conn(), QStringLiteral("select CHECKSUM from Users where "
                                                                          "USERCODE = 13 union all select CHECKSUM "
                                                                          "from SysParams where SYSPARNAME = 'DayBegin'")))
                out << r.value(QStringLiteral("CHECKSUM")).toString();
            return out;
        }();
        TestDatabase::installTestSecurity();
        DM->ZQ_Params->close();
        QVERIFY(accepted);
        QCOMPARE(dayBegin, QStringLiteral("06:30"));
        QCOMPARE(sums.size(), 2);
        // The same rows under the 7-digit modulus no longer match.
        QVERIFY(!CheckUser(*userQuery(), QStringLiteral("eight"), QStringLiteral("Пароль8")));
    }

    void checkRightOverTwoRoles()
    {
        db.addUser(7, QStringLiteral("floor"), QStringLiteral("x"), 7, {QStringLiteral("VX_Stol:S")});
        AdminDb::addUserRole(QSqlDatabase::database(QStringLiteral("admin-fixture")), 7, 8);
        AdminDb::grant(QSqlDatabase::database(QStringLiteral("admin-fixture")), 8, QStringLiteral("VX_Stol"),
                       QStringLiteral("U"));
        struct Case { const char *obj; const char *kind; bool granted; };
        const Case cases[] = {
            {"VX_Stol", "S", true},  // first role
            {"VX_Stol", "U", true},  // second role only
            {"VX_Stol", "D", false}, // neither
            {"VX_Stol", "I", false},
            {"VX_Client", "S", false}, // no right on the object
            {"VX_Stol", "X", false},   // not a kind
            {"VX_Stol", "s", false},
        };
        for (const Case &c : cases)
            QVERIFY2(UserRights(DM->ZConnection, QStringLiteral("floor")).allows(QString::fromLatin1(c.obj),
                                QString::fromLatin1(c.kind)) == c.granted,
                     c.kind);
        // Rights are asked anew each time: a change in the database counts at once.
        AdminDb::grant(QSqlDatabase::database(QStringLiteral("admin-fixture")), 8, QStringLiteral("VX_Stol"),
                       QStringLiteral("D"));
        QVERIFY(UserRights(DM->ZConnection, QStringLiteral("floor")).allows(QStringLiteral("VX_Stol"),
                           QStringLiteral("D")));
        QVERIFY(!UserRights(DM->ZConnection, QStringLiteral("floor' or ''='")).allows(QStringLiteral("VX_Stol"),
                            QStringLiteral("S")));
    }

    void getSysPar()
    {
        db.setParam(QStringLiteral("DayBegin"), QStringLiteral("09:00"));
        db.setParam(QStringLiteral("DayEnd"), QStringLiteral("09:30"));
        Sql::exec(conn(), QStringLiteral("update SysParams set SYSPARVALUE = '07:00' where SYSPARNAME = 'DayEnd'"));
        DM->ZQ_Params->open();
        QCOMPARE(GetSysPar(*DM->ZQ_Params, QStringLiteral("DayBegin")), QStringLiteral("09:00"));
        QCOMPARE(GetSysPar(*DM->ZQ_Params, QStringLiteral("daybegin")), QStringLiteral("09:00"));
        QCOMPARE(GetSysPar(*DM->ZQ_Params, QStringLiteral("DayEnd")), QString()); // checksum no longer matches
        QCOMPARE(GetSysPar(*DM->ZQ_Params, QStringLiteral("Missing")), QString());
        // The values are those read when the dataset was opened.
        db.setParam(QStringLiteral("DayBegin"), QStringLiteral("10:00"));
        QCOMPARE(GetSysPar(*DM->ZQ_Params, QStringLiteral("DayBegin")), QStringLiteral("09:00"));
        DM->ZQ_Params->close();
        QCOMPARE(GetSysPar(*DM->ZQ_Params, QStringLiteral("DayBegin")), QStringLiteral("10:00"));
    }

    void getNextCode()
    {
        QCOMPARE(GetNextCode(QStringLiteral("Pits"), QStringLiteral("PitCode")), 1);
        for (int code : {1, 2, 7})
            Sql::exec(conn(), QStringLiteral("insert into Pits (PITCODE, PITNAME) values (:C, 'P')"),
                      {{QStringLiteral("C"), code}});
        QCOMPARE(GetNextCode(QStringLiteral("Pits"), QStringLiteral("PitCode")), 8);
        // Identifiers never come from elsewhere than the program's own list.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 GetNextCode(QStringLiteral("Pits; drop table Logs"), QStringLiteral("PITCODE")));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, GetNextCode(QStringLiteral("Logs"), QStringLiteral("LOGIN")));
    }

    void writeLogRowAndChecksum()
    {
        const QDateTime before = WallTime::toSeconds(WallTime::now());
        QVERIFY(WriteLog(conn(), QStringLiteral("admin"), QStringLiteral("Таврель"), QStringLiteral("Клиент"),
                         QStringLiteral("Изменен"), QString(), QStringLiteral("ФИО"), QString(),
                         QStringLiteral("Иванов И.И.")));
        const QList<QVariantMap> rows = Sql::rows(conn(), QStringLiteral("select * from Logs"));
        QCOMPARE(rows.size(), 1);
        const QVariantMap r = rows.first();
        QCOMPARE(r.value("LOGIN").toString(), QStringLiteral("admin"));
        QCOMPARE(r.value("SUBSYSTEM").toString(), QStringLiteral("Таврель"));
        QCOMPARE(r.value("OBJNAME").toString(), QStringLiteral("Клиент"));
        QCOMPARE(r.value("OPERNAME").toString(), QStringLiteral("Изменен"));
        QCOMPARE(r.value("PARNAME").toString(), QStringLiteral("ФИО"));
        QCOMPARE(r.value("PARNEWVALUE").toString(), QStringLiteral("Иванов И.И."));
        const QDateTime logDate = r.value("LOGDATE").toDateTime();
        QVERIFY(logDate >= before && logDate <= before.addSecs(5));
        // The checksum joins the values with the event type before the object.
        const QString sep = SecuritySettings::current().checkSumSeparator;
        const QString joined = logDate.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + sep + "admin" + sep
            + "Таврель" + sep + "" + sep + "Клиент" + sep + "Изменен" + sep + "ФИО" + sep + "" + sep
            + "Иванов И.И." + sep;
        QCOMPARE(r.value("CHECKSUM").toString(), CheckSumStr(joined));
    }

    void writeLogFailureIsSilent()
    {
        // A value longer than its column fails the insert: no exception, no row, just false.
        const int before = Sql::scalar(conn(), QStringLiteral("select count(*) from Logs")).toInt();
        QVERIFY(!WriteLog(conn(), QString(300, QLatin1Char('x')), QStringLiteral("Таврель"), QString(),
                          QStringLiteral("Вход"), QString(), QString(), QString(), QString()));
        QCOMPARE(Sql::scalar(conn(), QStringLiteral("select count(*) from Logs")).toInt(), before);
    }

    void operDayStateNames()
    {
        const QDateTime d1(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
        for (int i = 0; i < 3; ++i)
            Sql::exec(conn(),
                      QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, :S)"),
                      {{QStringLiteral("B"), d1.addDays(i)},
                       {QStringLiteral("E"), d1.addDays(i + 1)},
                       {QStringLiteral("S"), i == 0 ? 0 : 1}});
        DM->ZQ_CurDay->open();
        DM->ZQ_OperDay->open();
        auto names = [] {
            QStringList n;
            for (int r = 0; r < DM->ZQ_OperDay->rowCount(); ++r)
                n << DM->ZQ_OperDay->textAt(r, QStringLiteral("StateName"));
            return n;
        };
        QCOMPARE(names(), QStringList({"Открыт", "Открыт", "Закрыт"})); // newest first, no current day
        DM->curDayInsert(d1.addDays(1), d1.addDays(2));
        DM->ZQ_CurDay->refresh();
        QCOMPARE(names(), QStringList({"Открыт", "Текущий", "Закрыт"}));
        DM->curDayDelete(d1.addDays(1));
    }
};

ORLENTA_TEST_MAIN(TestServices)
#include "tst_services.moc"
