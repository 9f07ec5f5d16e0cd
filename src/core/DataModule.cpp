/*
 * Builds the program's data module on a named QIBASE connection. The constructor registers the
 * shared datasets with their SQL, key fields, master link, captions and display formats, and ties
 * each re-read of the current day to a recount of the operating days' state names. DB_connect
 * reads the settings, sets up the connection with a role and a connect timeout, opens it, and
 * refuses a database whose layout mark is too old. On any failure it shows a message and queues
 * the application's quit. The remaining methods write single rows of CurDay, Stoly and Person
 * through the Sql helpers.
 */
#include "DataModule.h"

#include "FbConnect.h"
#include "IniFile.h"
#include "Logging.h"
#include "Messages.h"
#include "SchemaVersion.h"
#include "SecuritySettings.h"
#include "Sql.h"
#include "WallTime.h"
#include "WallTimeSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlError>
#include <QTimer>

namespace {
// Reuses a connection already registered under that name without opening it, and otherwise
// registers a new QIBASE one. A second module with the same name therefore shares the connection
// instead of replacing it.
QSqlDatabase namedConnection(const QString &connection)
{
    return QSqlDatabase::contains(connection) ? QSqlDatabase::database(connection, false)
                                              : QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connection);
}
} // namespace

// ZConnection is a QSqlDatabase handle to the same named connection as the base's database(), so
// opening or closing through either one affects both.
TDM::TDM(QObject *parent, const QString &connection)
    : DataModuleBase(namedConnection(connection), parent), ZConnection(database())
{
    setObjectName(QStringLiteral("DM"));

    // DAYBEGIN is the row's key, and it is the value curDayModify and curDayDelete take as the old
    // DAYBEGIN.
    ZQ_CurDay = add(QStringLiteral("ZQ_CurDay"), QStringLiteral("select DAYBEGIN, DAYEND, READY from CurDay"));
    ZQ_CurDay->setKeyFields({QStringLiteral("DAYBEGIN")});
    ZQ_CurDay->setDisplayFormat(QStringLiteral("DAYEND"), QStringLiteral("d mmmm yyyy"));

    ZQ_OperDay = add(QStringLiteral("ZQ_OperDay"),
                     QStringLiteral("select * from OperDay where DAYBEGIN between :DayBegin and :DayEnd "
                                    "order by DAYBEGIN desc"));
    // By default the range runs from 2006-01-01 to 2050-12-31 (UTC), so the list shows every day
    // in it, newest first.
    ZQ_OperDay->setParam(QStringLiteral("DayBegin"), QDateTime(QDate(2006, 1, 1), QTime(0, 0), Qt::UTC));
    ZQ_OperDay->setParam(QStringLiteral("DayEnd"), QDateTime(QDate(2050, 12, 31), QTime(23, 59, 59), Qt::UTC));
    ZQ_OperDay->setKeyFields({QStringLiteral("DAYBEGIN")});
    // Chooses the state from DAYSTATE and the current day. DAYSTATE 0 gives "Закрыт"; a day whose
    // DAYBEGIN equals the first CurDay row's DAYBEGIN gives "Текущий"; any other day gives
    // "Открыт". Because the value reads ZQ_CurDay, it is recalculated whenever ZQ_CurDay opens.
    ZQ_OperDay->addCalcField(QStringLiteral("StateName"), [this](const DatasetRow &row) -> QVariant {
        if (row.value(QStringLiteral("DAYSTATE")).toInt() == 0)
            return QStringLiteral("Закрыт");
        // When CurDay is closed or has no row, cur stays null and no day counts as current.
        const QVariant cur = ZQ_CurDay->isOpen() && !ZQ_CurDay->isEmpty()
            ? ZQ_CurDay->valueAt(0, QStringLiteral("DAYBEGIN"))
            : QVariant();
        if (!cur.isNull() && cur.toDateTime() == row.value(QStringLiteral("DAYBEGIN")).toDateTime())
            return QStringLiteral("Текущий");
        return QStringLiteral("Открыт");
    });
    static const QList<QPair<const char *, const char *>> captions = {
        {"DAYBEGIN", "Начало дня"}, {"SMCODE", "Смена"},        {"DAYEND", "Конец дня"},
        {"STARTCASH", "Деньги откр."}, {"CASHIN", "Деньги +"}, {"CASHOUT", "Деньги -"},
        {"ENDCASH", "Деньги"},      {"DAYDROP", "Drop"},        {"CHANGEOUT", "Обмен -"},
        {"DAYRESULT", "Result"},    {"STARTCHIP", "Фишки откр."}, {"CHIPIN", "Фишки +"},
        {"CHIPOUT", "Фишки -"},     {"ENDCHIP", "Фишки"},       {"STARTDEB", "Дебет откр."},
        {"DEBIN", "Дебет +"},       {"DEBOUT", "Дебет -"},      {"ENDDEB", "Дебет"},
        {"STARTCRED", "Кредит откр."}, {"CREDIN", "Кредит +"}, {"CREDOUT", "Кредит -"},
        {"ENDCRED", "Кредит"},      {"CLIENTCOUNT", "Клиентов"}, {"STATENAME", "Состояние"}};
    // DAYBEGIN and DAYEND get a date-and-time format. SMCODE, CLIENTCOUNT and STATENAME keep their
    // default format, and every other captioned field gets the money format.
    for (const auto &c : captions) {
        ZQ_OperDay->setCaption(QString::fromLatin1(c.first), QString::fromUtf8(c.second));
        const QString field = QString::fromLatin1(c.first);
        if (field == QLatin1String("DAYBEGIN") || field == QLatin1String("DAYEND"))
            ZQ_OperDay->setDisplayFormat(field, QStringLiteral("dd.mm  t"));
        else if (field != QLatin1String("SMCODE") && field != QLatin1String("CLIENTCOUNT")
                 && field != QLatin1String("STATENAME"))
            ZQ_OperDay->setDisplayFormat(field, QStringLiteral("0,.00"));
    }

    // Counts the days with DAYSTATE 1.
    ZQ_OpenedDays = add(QStringLiteral("ZQ_OpenedDays"),
                        QStringLiteral("select count(*) as DAYCOUNT from OperDay where DAYSTATE = 1"));
    // A fixed order, so that "the first row of a name" is the same row every time.
    ZQ_Params = add(QStringLiteral("ZQ_Params"),
                    QStringLiteral("select SYSPARCLASS, SYSPARNAME, SYSPARVALUE, SYSPARTEXT, CHECKSUM from SysParams "
                                   "order by SYSPARNAME, SYSPARCLASS, SYSPARVALUE, SYSPARTEXT, CHECKSUM"));
    ZQ_CurOperDay = add(QStringLiteral("ZQ_CurOperDay"),
                        QStringLiteral("select * from OperDay where DAYBEGIN = :DayBegin"));
    // ZQ_CurOperDay's DayBegin parameter is taken from ZQ_CurDay's DAYBEGIN, so it follows the
    // current-day row.
    ZQ_CurOperDay->setMaster(ZQ_CurDay, {{QStringLiteral("DayBegin"), QStringLiteral("DAYBEGIN")}});
    ZQ_CanClose = add(QStringLiteral("ZQ_CanClose"),
                      QStringLiteral("select * from Stoly where ISACTIVE = 1 and STOLSTCODE = 1"));
    // Asks the server's getExactTimestamp() for the time, so every workstation reads the same
    // clock.
    ZQ_CurTime = add(QStringLiteral("ZQ_CurTime"),
                     QStringLiteral("select getExactTimestamp() as CurTime from rdb$database"));
    ZQ_Smena = add(QStringLiteral("ZQ_Smena"),
                   QStringLiteral("select SMCODE, SMNAME, SMBEGIN, SMEND from smena order by SMBEGIN"));
    // Matches active dealers rostered at the table on that work day whose shift encloses the time,
    // using a half-open interval. At the exact handover instant only the incoming dealer matches.
    ZQ_PersTab = add(QStringLiteral("ZQ_PersTab"),
                     QStringLiteral("select h.STOLCODE, h.PERSCODE from HGraf h "
                                    "join Person p on p.PERSCODE = h.PERSCODE "
                                    "join Positions ps on ps.POSCODE = p.POSCODE "
                                    "where h.WORKDAY = :WorkDay and h.STOLCODE = :StolCode "
                                    "and h.TBEGIN <= :CurTime and h.TEND > :CurTime and ps.POSDEALER = 1 "
                                    "and p.ISACTIVE = 1 order by h.PERSCODE"));
    ZQ_Stol = add(QStringLiteral("ZQ_Stol"), QStringLiteral("select STOLCODE, PERSCODE from Stoly where ISACTIVE = 1"));
    ZQ_Stol->setKeyFields({QStringLiteral("STOLCODE")});
    ZQ_DayGraf = add(QStringLiteral("ZQ_DayGraf"),
                     QStringLiteral("select PERSCODE from DayGraf where WORKDATE = :WorkDate and SMCODE = :SmCode"));
    ZQ_Person = add(QStringLiteral("ZQ_Person"),
                    QStringLiteral("select PERSCODE, PERSTCODE from Person where ISACTIVE = 1"));
    ZQ_Person->setKeyFields({QStringLiteral("PERSCODE")});
    // Uses the same half-open interval: at exactly DAYEND the next day's row matches, not this
    // one.
    ZQ_IsDayClosed = add(QStringLiteral("ZQ_IsDayClosed"),
                         QStringLiteral("select DAYSTATE from OperDay where DAYBEGIN <= :CurTime and DAYEND > :CurTime"));
    ZQ_User = add(QStringLiteral("ZQ_User"), QStringLiteral("select * from Users where LOGIN = :Login"));
    ZR_FutureDays = add(QStringLiteral("ZR_FutureDays"),
                        QStringLiteral("select DAYBEGIN from OperDay where DAYBEGIN > :DayBegin"));

    // A re-read of the current day renames the current operating day in the list.
    connect(ZQ_CurDay, &Dataset::opened, this, [this] { fillStateNames(); });
}

TDM::~TDM()
{
    // Clears the global only when it points at this module, so destroying a probe module leaves
    // the program's module in place.
    if (DM == this)
        DM = nullptr;
}

QString TDM::connectErrorText(const QString &serverMessage, const ConnectionSettings &s)
{
    // Every failure of a connect that the client library reports, by the first group
    // whose text the message contains (case-sensitive); anything else is shown as it is.
    struct Rule
    {
        QList<const char *> texts;
        const char *shown;
        enum { None, Database, Host } append;
    };
    // The first rule in list order with a matching text wins. For example, a message containing
    // "I/O error for file" with database "base.fdb" is shown as "База данных не найдена:
    // base.fdb".
    static const QList<Rule> rules = {
        // The file: missing, unreadable, or no database at all. Another failure on the file
        // (a database held by another program's embedded engine) keeps its own text.
        {{"I/O error for file", "Error while trying to open file", "is not a valid database"},
         "База данных не найдена: ", Rule::Database},
        // The server cannot be reached or does not answer within the time limit.
        {{"Unable to complete network request to host", "connection rejected by remote interface",
          "Failed to establish a connection", "Error reading data from the connection",
          "Error writing data to the connection", "Incompatible wire encryption levels"},
         "Ошибка подключения к серверу ", Rule::Host},
        {{"user name and password", "Error occurred during login"}, "Неверно указаны имя пользователя и пароль",
         Rule::None},
        {{"unsupported on-disk structure"}, "Неподдерживаемая версия базы данных: ", Rule::Database},
        {{"shutdown"}, "База данных остановлена администратором: ", Rule::Database},
        {{"no permission for"}, "Нет прав доступа к базе данных: ", Rule::Database},
    };
    for (const Rule &rule : rules) {
        for (const char *text : rule.texts) {
            if (!serverMessage.contains(QLatin1String(text)))
                continue;
            QString shown = QString::fromUtf8(rule.shown);
            if (rule.append == Rule::Database)
                shown += s.database;
            else if (rule.append == Rule::Host)
                shown += s.hostName;
            return shown;
        }
    }
    // A message that no rule matches is shown unchanged.
    return serverMessage;
}

bool TDM::DB_connect()
{
    // Keeps the defaults of a default-constructed ConnectionSettings if reading fails.
    ConnectionSettings s;
    try {
        IniFile ini;
        // The file is looked up beside the executable, not in the working directory.
        ini.load(QDir(QCoreApplication::applicationDirPath()).filePath(ConnectionSettings::fileName()));
        const SecuritySettings &keys = SecuritySettings::current();
        s = ConnectionSettings::read(ini, keys.userKey, keys.passwordKey);
    } catch (const std::exception &e) {
        // An unreadable file leaves the defaults.
        logFailure(lcDb(), "connection settings not read, the defaults apply", e);
    }
    return DB_connect(s);
}

bool TDM::DB_connect(const ConnectionSettings &s)
{
    // Closes first because the new host, credentials and options only take effect at open.
    if (ZConnection.isOpen())
        ZConnection.close();
    settings = s;
    ZConnection.setHostName(s.hostName);
    // With no host name the port is -1 (the driver's default) and any port from the file is
    // ignored.
    ZConnection.setPort(s.hostName.isEmpty() ? -1 : s.port);
    ZConnection.setDatabaseName(s.database);
    ZConnection.setUserName(s.user);
    ZConnection.setPassword(s.password);
    // The driver talks UTF8 with the server whatever the file's lc_ctype says; the
    // server converts to the database's WIN1251. A role and the time to wait for a server
    // that does not answer are the properties that apply.
    QStringList options;
    // Keys match case-insensitively, with or without the isc_dpb_ prefix. For example,
    // "connect_timeout=15" gives ISC_DPB_CONNECT_TIMEOUT=15, while "connect_timeout=0" or a
    // non-number keeps the default. A later timeout entry overrides an earlier one, and each role
    // entry is added.
    QString timeout = QString::number(FbConnect::DefaultTimeoutSeconds);
    for (const QString &p : s.properties) {
        // Splits at the first '=': "a=b=c" gives key "a" and value "b=c".
        const QString key = p.section(QLatin1Char('='), 0, 0).trimmed();
        const QString value = p.section(QLatin1Char('='), 1).trimmed();
        if (key.compare(QLatin1String("sql_role_name"), Qt::CaseInsensitive) == 0
            || key.compare(QLatin1String("isc_dpb_sql_role_name"), Qt::CaseInsensitive) == 0)
            options << QStringLiteral("ISC_DPB_SQL_ROLE_NAME=") + value;
        else if ((key.compare(QLatin1String("connect_timeout"), Qt::CaseInsensitive) == 0
                  || key.compare(QLatin1String("isc_dpb_connect_timeout"), Qt::CaseInsensitive) == 0)
                 && value.toInt() > 0)
            timeout = QString::number(value.toInt());
    }
    // Exactly one timeout option is always passed, whatever the properties held.
    options << QStringLiteral("ISC_DPB_CONNECT_TIMEOUT=") + timeout;
    ZConnection.setConnectOptions(options.join(QLatin1Char(';')));
    // An empty answer means the connection opened; otherwise it holds the server's message.
    const QString problem = FbConnect::open(ZConnection);
    QString refusal;
    if (problem.isEmpty()) {
        // A database that lacks what this build reads is refused before anything reads it.
        try {
            // If the layout mark cannot be read, the database is refused too, with the error's own
            // message.
            refusal = SchemaVersion::refusal(ZConnection);
            if (!refusal.isEmpty())
                qCWarning(lcDb) << "database refused: its layout mark is below" << SchemaVersion::current;
        } catch (const DbError &e) {
            logFailure(lcDb(), "the database's layout mark not read", e);
            refusal = e.message();
        }
        if (refusal.isEmpty()) {
            // The session is attached only once the layout has been accepted.
            WallTime::attachSession(ZConnection);
            return true;
        }
        // Closes the connection so that no dataset reads a layout this build does not know.
        ZConnection.close();
    } else {
        qCWarning(lcDb) << "connection failed:" << problem;
        refusal = connectErrorText(problem, s);
    }
    Messages::error(refusal);
    // The quit is queued with zero delay, so the caller receives false first and the application
    // quits when the event loop runs.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return false;
}

// Init must follow a successful DB_connect, since it opens the datasets on this connection.
void TDM::Init() { openDatasets(); }

void TDM::fillStateNames()
{
    ZQ_OperDay->recalculate();
}

void TDM::curDayInsert(const QDateTime &dayBegin, const QDateTime &dayEnd, const QVariant &ready)
{
    // The key is the day itself: a clash on it means the row is there, and running the
    // insert again cannot cure that.
    Sql::runWrite(
        ZConnection,
        [&] {
            Sql::exec(ZConnection, QStringLiteral("insert into CurDay (DAYBEGIN, DAYEND, READY) values (:B, :E, :R)"),
                      {{QStringLiteral("B"), dayBegin}, {QStringLiteral("E"), dayEnd}, {QStringLiteral("R"), ready}});
        },
        Sql::OnClash::Fail);
}

// Answers the rows changed, which is 0 when no row has that DAYBEGIN. DAYBEGIN itself never
// changes here; a different day needs a delete and an insert.
int TDM::curDayModify(const QDateTime &oldDayBegin, const QDateTime &dayEnd, const QVariant &ready)
{
    return Sql::write(ZConnection, QStringLiteral("update CurDay set DAYEND = :E, READY = :R where DAYBEGIN = :B"),
                      {{QStringLiteral("B"), oldDayBegin}, {QStringLiteral("E"), dayEnd}, {QStringLiteral("R"), ready}});
}

int TDM::curDayDelete(const QDateTime &oldDayBegin)
{
    // Answers the rows removed, which is 0 when the day is not there.
    return Sql::write(ZConnection, QStringLiteral("delete from CurDay where DAYBEGIN = :B"),
                      {{QStringLiteral("B"), oldDayBegin}});
}

// persCode is a QVariant so that a null value clears the table's dealer. Answers the rows changed.
int TDM::stolSetPerson(int stolCode, const QVariant &persCode)
{
    return Sql::write(ZConnection, QStringLiteral("update Stoly set PERSCODE = :P where STOLCODE = :S"),
                      {{QStringLiteral("P"), persCode}, {QStringLiteral("S"), stolCode}});
}

// Answers the rows changed, which is 0 for an unknown PERSCODE.
int TDM::personSetState(int persCode, int perStCode)
{
    return Sql::write(ZConnection, QStringLiteral("update Person set PERSTCODE = :T where PERSCODE = :P"),
                      {{QStringLiteral("T"), perStCode}, {QStringLiteral("P"), persCode}});
}
