// Settings read from files beside the program and the codes built on them: the
// credential decoder, "database.ini" in its stored-property form, the row checksum.
#include "ConnectionSettings.h"
#include "HexXor.h"
#include "IniFile.h"
#include "SecuritySettings.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "U_Hash.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The tests share one temporary directory and the security settings installed in initTestCase; any
// test that changes the current settings puts the test ones back with installTestSecurity before
// it checks anything, so a failing check never leaves altered keys for the tests after it.
class TestSettings : public QObject
{
    Q_OBJECT
private:
    // Holds every file the tests write; QTemporaryDir removes it with its contents when the test
    // object is destroyed.
    QTemporaryDir dir;

    // Writes the bytes to a file of that name in dir, replacing a file written earlier under the
    // same name, and returns its path for the caller to load.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

private slots:
    // Connection rows encode their user and password with these keys, and the checksum tests start
    // from these settings.
    void initTestCase() { TestDatabase::installTestSecurity(); }

    void hexXorDecode_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("clear");
        // "AB" with key "AB": 41^41 = 00, 42^42 = 00 -> only controls, trimmed away.
        QTest::newRow("trimmed to nothing") << "4142" << "AB" << "";
        // Key shorter than the text cycles from its first character again.
        QTest::newRow("key cycles") << HexXorEncode("SYSDBA", "ab") << "ab" << "SYSDBA";
        // The encoded text has an even digit count, so the appended "F" makes it odd; the lone
        // last digit is dropped and "pass" comes back whole.
        QTest::newRow("odd length ignores last digit") << HexXorEncode("pass", "k") + "F" << "k" << "pass";
        QTest::newRow("lower-case digits") << HexXorEncode("Zx", "q").toLower() << "q" << "Zx";
        QTest::newRow("trailing blanks removed") << HexXorEncode("user  ", "key") << "key" << "user";
        QTest::newRow("leading controls removed") << HexXorEncode("\t\x01name", "k") << "k" << "name";
        // Text and key both go through Windows-1251, one byte per letter, so the XOR works byte by
        // byte on Cyrillic as on Latin text.
        QTest::newRow("cyrillic through Windows-1251") << HexXorEncode("Кассир", "ключ") << "ключ" << "Кассир";
        // An empty text or an empty key decodes to an empty string rather than failing.
        QTest::newRow("empty text") << "" << "key" << "";
        QTest::newRow("empty key") << "4142" << "" << "";
        // A hand-made value: 'S' (0x53) ^ 'k' (0x6B) = 0x38; 'A' (0x41) ^ 'k' = 0x2A.
        QTest::newRow("known bytes") << "382A" << "k" << "SA";
    }

    void hexXorDecode()
    {
        QFETCH(QString, hex);
        QFETCH(QString, key);
        QFETCH(QString, clear);
        QCOMPARE(HexXorDecode(hex, key), clear);
    }

    // Non-hex digits throw HexDecodeError, whether the whole value is plain text ("SYSDBA") or a
    // single bad digit sits in the middle ("41G2").
    void hexXorDecodeRefusesNonHex()
    {
        QVERIFY_THROWS_EXCEPTION(HexDecodeError, HexXorDecode(QStringLiteral("SYSDBA"), QStringLiteral("k")));
        QVERIFY_THROWS_EXCEPTION(HexDecodeError, HexXorDecode(QStringLiteral("41G2"), QStringLiteral("k")));
    }

    // Each row is the bytes of database.ini and the values read from it; an empty QByteArray means
    // no file is loaded at all.
    void connectionSettings_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("database");
        QTest::addColumn<int>("port");
        QTest::addColumn<QStringList>("properties");
        const QStringList defaults = {"lc_ctype=WIN1251", "codepage=WIN1251"};
        // The keys come from the installed settings, the same ones connectionSettings passes to
        // read, so the scrambled row decodes back to its clear values.
        const QString uk = SecuritySettings::current().userKey;
        const QString pk = SecuritySettings::current().passwordKey;

        QTest::newRow("missing file keeps every default")
            << QByteArray() << "SYSDBA" << "" << "" << 3050 << defaults;
        QTest::newRow("scrambled user and password")
            << ("[CONNECTION]\r\nZConnection_Database=C:\\Hall\\HALL.FDB\r\nZConnection_Port=3051\r\n"
                "ZConnection_User=" + HexXorEncode("manager", uk).toLatin1() + "\r\nZConnection_Password="
                + HexXorEncode("s3cret", pk).toLatin1() + "\r\n")
            << "manager" << "s3cret" << "C:\\Hall\\HALL.FDB" << 3051 << defaults;
        // The user "SYSDBA" is not hex, so neither value is decoded, and the password "4142" stays
        // exactly as stored.
        QTest::newRow("plain-text user leaves both as stored")
            << QByteArray("[CONNECTION]\nZConnection_User=SYSDBA\nZConnection_Password=4142\n")
            << "SYSDBA" << "4142" << "" << 3050 << defaults;
        QTest::newRow("count 0 keeps the default properties")
            << QByteArray("[CONNECTION]\n[CONNECTION.ZConnection_Properties]\nCount=0\n")
            << "SYSDBA" << "" << "" << 3050 << defaults;
        // Count=3, but Item1 is absent, so the list holds only the two items present, and it
        // replaces the WIN1251 defaults rather than adding to them.
        QTest::newRow("property list replaces defaults, missing item left out")
            << QByteArray("[CONNECTION.ZConnection_Properties]\nCount=3\nItem0=lc_ctype=UTF8\nItem2=sql_role_name=CASHIER\n")
            << "SYSDBA" << "" << "" << 3050 << QStringList{"lc_ctype=UTF8", "sql_role_name=CASHIER"};
        // Only the items present are read, however large the count and the numbers claim to be.
        QTest::newRow("count without bound reads the items present")
            << QByteArray("[CONNECTION.ZConnection_Properties]\nCount=2000000000\nItem0=lc_ctype=UTF8\nItem1999999999=x=1\n")
            << "SYSDBA" << "" << "" << 3050 << QStringList{"lc_ctype=UTF8", "x=1"};
        // With Count=1 only Item0 is taken; Item1 and Item01 are left out.
        QTest::newRow("items beyond the count are not read")
            << QByteArray("[CONNECTION.ZConnection_Properties]\nCount=1\nItem0=lc_ctype=UTF8\nItem1=x=1\nItem01=y\n")
            << "SYSDBA" << "" << "" << 3050 << QStringList{"lc_ctype=UTF8"};
        QTest::newRow("Windows-1251 path")
            << QByteArray("[CONNECTION]\nZConnection_Database=D:\\\xC7\xE0\xEB\\hall.fdb\n")
            << "SYSDBA" << "" << "D:\\Зал\\hall.fdb" << 3050 << defaults;
    }

    // A missing file leaves ini empty, and read then gives the defaults: user SYSDBA, port 3050,
    // an empty database and the WIN1251 properties.
    void connectionSettings()
    {
        QFETCH(QByteArray, file);
        IniFile ini;
        if (!file.isEmpty())
            QVERIFY(ini.load(writeFile(QStringLiteral("database.ini"), file)));
        const SecuritySettings &keys = SecuritySettings::current();
        const ConnectionSettings s = ConnectionSettings::read(ini, keys.userKey, keys.passwordKey);
        QTEST(s.user, "user");
        QTEST(s.password, "password");
        QTEST(s.database, "database");
        QTEST(s.port, "port");
        QTEST(s.properties, "properties");
    }

    // A bool is stored as "True", a list as its own section named after its section and key, and
    // non-ASCII items as Windows-1251 bytes; loading the file back gives the same values.
    void storedPropertiesRoundTrip()
    {
        IniFile out;
        out.setBoolValue(QStringLiteral("CLIENTS"), QStringLiteral("act_FiltrActive_Checked"), true);
        out.setStringList(QStringLiteral("CLIENTS"), QStringLiteral("Grid_Columns"), {"FIO", "Фамилия"});
        const QString path = dir.filePath(QStringLiteral("Tavrel.ini"));
        QVERIFY(out.save(path));
        QFile raw(path);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        QVERIFY(bytes.contains("act_FiltrActive_Checked=True"));
        QVERIFY(bytes.contains("[CLIENTS.Grid_Columns]"));
        QVERIFY(bytes.contains("Item1=\xD4\xE0\xEC\xE8\xEB\xE8\xFF")); // Windows-1251, not UTF-8
        IniFile in;
        QVERIFY(in.load(path));
        QCOMPARE(in.boolValue(QStringLiteral("CLIENTS"), QStringLiteral("act_FiltrActive_Checked"), false), true);
        QCOMPARE(in.stringList(QStringLiteral("CLIENTS"), QStringLiteral("Grid_Columns")),
                 QStringList({"FIO", "Фамилия"}));
    }

    // The generated security.ini must be readable by its owner and by no group or other user; load
    // returns an empty string when it finds no problem.
    void secretsFilesAreOwnerOnly()
    {
        const QString path = dir.filePath(QStringLiteral("security.ini"));
        QVERIFY(SecuritySettings::generate().save(path));
        const QFileDevice::Permissions perms = QFile::permissions(path);
        QVERIFY(perms.testFlag(QFileDevice::ReadOwner));
        QCOMPARE(perms & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                          | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        SecuritySettings back;
        QCOMPARE(back.load(path), QString());
    }

    // Every text is paired with every modulus, 4 texts by 3 moduli making 12 rows; the long row is
    // 60000 characters of code 0x44F, and the control row's characters give negative terms, as its
    // name says.
    void checkSumFitsEightDigits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modulus");
        const struct { const char *name; QString text; } texts[] = {
            {"empty", QString()},
            {"login row", QStringLiteral("1#|#Администратор#|#admin#|#-1234567#|#1#|#")},
            {"controls give negative terms", QString(200, QChar(1))},
            {"long audit row", QString(60000, QChar(0x44F))},
        };
        for (int modulus : {9999991, 99999989, SecuritySettings::maxCheckSumModulus})
            for (const auto &t : texts)
                QTest::addRow("%s, modulus %d", t.name, modulus) << t.text << modulus;
    }

    // For modulus 99999989 the sum must lie between -99999988 and 99999988, so at most 8 digits
    // once the sign is removed; the test settings are restored before any check can fail.
    void checkSumFitsEightDigits()
    {
        QFETCH(QString, text);
        QFETCH(int, modulus);
        SecuritySettings s = SecuritySettings::current();
        s.checkSumModulus = modulus;
        QCOMPARE(s.validate(), QString());
        SecuritySettings::setCurrent(s);
        const QString sum = CheckSumStr(text);
        TestDatabase::installTestSecurity();
        QVERIFY2(QString(sum).remove(QLatin1Char('-')).size() <= 8, qPrintable(sum));
        bool ok = false;
        QVERIFY(qAbs(sum.toLongLong(&ok)) < modulus);
        QVERIFY(ok);
    }

    // Each value is rejected on its own: one above maxCheckSumModulus, 1, 0 and -5 all give a
    // non-empty message from validate.
    void modulusBeyondEightDigitsRefused()
    {
        SecuritySettings s = SecuritySettings::current();
        for (int modulus : {SecuritySettings::maxCheckSumModulus + 1, 1, 0, -5}) {
            s.checkSumModulus = modulus;
            QVERIFY2(!s.validate().isEmpty(), qPrintable(QString::number(modulus)));
        }
    }

    // The sum changes when a single letter changes case, when the letters are reversed, and when
    // only checkSumPrefix changes; the settings are restored before the comparison.
    void checkSumDependsOnEveryCharacterAndTheSettings()
    {
        const QString a = CheckSumStr(QStringLiteral("admin"));
        QVERIFY(a != CheckSumStr(QStringLiteral("admiN")));
        QVERIFY(a != CheckSumStr(QStringLiteral("nimda")));
        SecuritySettings other = SecuritySettings::current();
        other.checkSumPrefix = QStringLiteral("Other00");
        SecuritySettings::setCurrent(other);
        const QString b = CheckSumStr(QStringLiteral("admin"));
        TestDatabase::installTestSecurity();
        QVERIFY(a != b);
    }
};

ORLENTA_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
