-- Hall database: every table, key and index (the server-time function is in clock.sql).
-- Run with isql-fb right after connecting to a freshly created database
-- (CREATE DATABASE ... DEFAULT CHARACTER SET WIN1251 is issued by the creating tool).
--
-- Conventions of this script:
--   * text columns are VARCHAR (never CHAR: no padding blanks);
--   * money and chip values are DOUBLE PRECISION, times are TIMESTAMP;
--   * master codes handed out as "maximum + 1" are primary keys, so two
--     workstations that compute the same code cannot both insert it;
--   * history and movement tables have no key (their rows are identified by
--     groups of columns); they get indexes for the lookups the program runs;
--   * no foreign keys: codes are checked by the program, and reference rows
--     may be deleted while history still names them.

SET SQL DIALECT 3;
SET BAIL ON;
SET AUTODDL ON;

/* ====================================================================== */
/* Users, rights, parameters, audit log (written by the administration    */
/* tool, read by the program; Logs is written by the program only, and    */
/* the login brings a password of the older checksum form to its hash).   */
/* Checksum columns here hold the program's own checksum text, which may  */
/* carry a minus sign: VARCHAR(12).                                        */
/* ====================================================================== */

-- one row per application user
CREATE TABLE USERS (
  USERCODE    SMALLINT NOT NULL,
  USERNAME    VARCHAR(20),
  LOGIN       VARCHAR(8),
  PASS        VARCHAR(128),         -- salted hash of the password (older rows: its checksum)
  ISACTIVE    SMALLINT,             -- 1 = may log in
  CHECKSUM    VARCHAR(12),
  -- no unique login: users are kept outside the program, and the login check itself
  -- refuses a login that more than one row carries
  CONSTRAINT PK_USERS PRIMARY KEY (USERCODE)
);
CREATE INDEX IX_USERS_LOGIN ON USERS (LOGIN);

-- roles held by a user
CREATE TABLE USERROLES (
  USERCODE    SMALLINT NOT NULL,
  ROLECODE    SMALLINT NOT NULL,
  CHECKSUM    VARCHAR(12),
  CONSTRAINT PK_USERROLES PRIMARY KEY (USERCODE, ROLECODE)
);

-- rights of a role on a rights object: 1 grants the kind
CREATE TABLE RIGHTS (
  ROLECODE    SMALLINT NOT NULL,
  OBJCODE     SMALLINT NOT NULL,
  SEL         SMALLINT,
  DEL         SMALLINT,
  INS         SMALLINT,
  UPD         SMALLINT,
  CHECKSUM    VARCHAR(12),
  CONSTRAINT PK_RIGHTS PRIMARY KEY (ROLECODE, OBJCODE)
);

-- rights objects (VX_Start, VX_Stol ...); the rights check finds them by name
CREATE TABLE OBJECT (
  OBJCODE     SMALLINT NOT NULL,
  OBJNAME     VARCHAR(40),
  OBJTEXT     VARCHAR(40),
  OBJRIGHTS   VARCHAR(8),           -- not used
  CHECKSUM    VARCHAR(12),
  CONSTRAINT PK_OBJECT PRIMARY KEY (OBJCODE),
  CONSTRAINT UQ_OBJECT_NAME UNIQUE (OBJNAME)
);

-- system parameters; a row whose checksum does not match reads as empty
CREATE TABLE SYSPARAMS (
  SYSPARCLASS VARCHAR(40),
  SYSPARNAME  VARCHAR(40) NOT NULL,
  SYSPARVALUE VARCHAR(250),
  SYSPARTEXT  VARCHAR(250),
  CHECKSUM    VARCHAR(12),
  CONSTRAINT PK_SYSPARAMS PRIMARY KEY (SYSPARNAME)
);

-- audit log: insert only, never read by the program, no key.
-- Columns are generous: an audit row must never fail on a long value.
CREATE TABLE LOGS (
  LOGDATE     TIMESTAMP,            -- the workstation's clock
  LOGIN       VARCHAR(32),
  SUBSYSTEM   VARCHAR(40),
  OBJNAME     VARCHAR(60),
  OPERNAME    VARCHAR(60),
  PARNAME     VARCHAR(250),
  PAROLDVALUE VARCHAR(1000),
  PARNEWVALUE VARCHAR(1000),
  EVENTTYPE   VARCHAR(60),
  CHECKSUM    VARCHAR(12)
);

/* ====================================================================== */
/* Reference books                                                        */
/* ====================================================================== */

-- game types
CREATE TABLE TGAME (
  GAMECODE    SMALLINT NOT NULL,
  GAMENAME    VARCHAR(20),
  BETMIN      DOUBLE PRECISION,
  BETMAX      DOUBLE PRECISION,
  RISK        DOUBLE PRECISION,
  REZERV      VARCHAR(40),
  CONSTRAINT PK_TGAME PRIMARY KEY (GAMECODE)
);

-- chip denominations and the cash desk's chip stock;
-- code 777 is the desk's stock counted in money (created on first use)
CREATE TABLE CHIPS (
  CHIPCODE    SMALLINT NOT NULL,
  CHIPNAME    VARCHAR(10),
  CHIPPRICE   DOUBLE PRECISION,
  CHIPCOUNT   INTEGER,              -- chips held by the cash desk
  CHIPSUM     DOUBLE PRECISION,     -- their value
  CHECKSUM    VARCHAR(8),
  CONSTRAINT PK_CHIPS PRIMARY KEY (CHIPCODE)
);

-- pits of the floor
CREATE TABLE PITS (
  PITCODE     SMALLINT NOT NULL,
  PITNAME     VARCHAR(10),
  CONSTRAINT PK_PITS PRIMARY KEY (PITCODE)
);

-- types of clients' payment cards
CREATE TABLE CCARDTYPE (
  CCARDTCODE  SMALLINT NOT NULL,
  CCARDTNAME  VARCHAR(20),
  CONSTRAINT PK_CCARDTYPE PRIMARY KEY (CCARDTCODE)
);

-- cash-desk money articles: CSHFLCODE 1 in, 0 out;
-- the article code is handed out over the whole table, whatever the direction
CREATE TABLE CASHFLOW (
  CSHFLCODE    SMALLINT NOT NULL,
  CSHFLSUBCODE SMALLINT NOT NULL,
  CLOPLNAME    VARCHAR(20),
  CONSTRAINT PK_CASHFLOW PRIMARY KEY (CSHFLCODE, CSHFLSUBCODE),
  CONSTRAINT UQ_CASHFLOW_SUBCODE UNIQUE (CSHFLSUBCODE)
);

-- club card types
CREATE TABLE CARDTYPE (
  CARDTCODE   SMALLINT NOT NULL,
  CARDTNAME   VARCHAR(20),
  CARDBET     DOUBLE PRECISION,
  CONSTRAINT PK_CARDTYPE PRIMARY KEY (CARDTCODE)
);

-- club card states (fixed rows)
CREATE TABLE CARDSTATE (
  STATECODE   SMALLINT NOT NULL,
  STATENAME   VARCHAR(20),
  CONSTRAINT PK_CARDSTATE PRIMARY KEY (STATECODE)
);

-- club card operations and reasons: FLOWCODE 1 the card comes in, 0 it goes out;
-- issue (0, 2) and return (1, 2) share a sub-code, so the key is the pair
CREATE TABLE CARDFLOW (
  FLOWCODE    SMALLINT NOT NULL,
  SUBCODE     SMALLINT NOT NULL,
  FLOWNAME    VARCHAR(20),
  CONSTRAINT PK_CARDFLOW PRIMARY KEY (FLOWCODE, SUBCODE)
);

-- client states and client-history event names (fixed rows, codes 0..10)
CREATE TABLE CLIENTSTATE (
  STCODE      SMALLINT NOT NULL,
  STATENAME   VARCHAR(20),
  CONSTRAINT PK_CLIENTSTATE PRIMARY KEY (STCODE)
);

-- client types; 13 is the black list
CREATE TABLE CLIENTTYPE (
  CLIENTTCODE SMALLINT NOT NULL,
  CLIENTTNAME VARCHAR(20),
  CONSTRAINT PK_CLIENTTYPE PRIMARY KEY (CLIENTTCODE)
);

-- staff positions; POSDEALER 0 no table work, 1 dealer, 2 other work at tables
CREATE TABLE POSITIONS (
  POSCODE     SMALLINT NOT NULL,
  POSNAME     VARCHAR(40),
  POSPAY      DOUBLE PRECISION,
  POSDEALER   SMALLINT,
  CONSTRAINT PK_POSITIONS PRIMARY KEY (POSCODE)
);

-- staff states; 1 on the current shift, 0 not
CREATE TABLE PERSTATE (
  PERSTCODE   SMALLINT NOT NULL,
  STATENAME   VARCHAR(20),
  CONSTRAINT PK_PERSTATE PRIMARY KEY (PERSTCODE)
);

-- shifts: begin and end on the base dates 2000-01-01 (same day) / 2000-01-02 (next day)
CREATE TABLE SMENA (
  SMCODE      SMALLINT NOT NULL,
  SMNAME      VARCHAR(20),
  SMBEGIN     TIMESTAMP,
  SMEND       TIMESTAMP,
  CONSTRAINT PK_SMENA PRIMARY KEY (SMCODE)
);

/* ====================================================================== */
/* Clients and club cards                                                 */
/* ====================================================================== */

-- one row per guest; never deleted (ISACTIVE = 0)
CREATE TABLE CLIENT (
  CLIENTCODE  INTEGER NOT NULL,
  STOLCODE    SMALLINT,             -- table the client sits at, null when not seated
  STCODE      SMALLINT,             -- 0 not in the hall, 1 in the hall
  USERCODE    SMALLINT,
  CLIENTTCODE SMALLINT,
  GAMECODE    SMALLINT,
  REGDATE     TIMESTAMP,
  NICKNAME    VARCHAR(20),
  FIO         VARCHAR(50),
  ADRES       VARCHAR(40),
  PHONE       VARCHAR(30),
  PASSPORT    VARCHAR(80),
  BITHDAY     TIMESTAMP,
  ID          INTEGER,
  WORKPLACE   VARCHAR(40),
  PHOTO       BLOB SUB_TYPE 0,
  PHOTO2      BLOB SUB_TYPE 0,
  PHOTO3      BLOB SUB_TYPE 0,
  HARACTER    VARCHAR(80),
  CLUBMEMBER  SMALLINT,
  BETMIN      DOUBLE PRECISION,
  BETMAX      DOUBLE PRECISION,
  LOOSEMAX    DOUBLE PRECISION,
  WINMAX      DOUBLE PRECISION,
  LOVEGAME    VARCHAR(40),
  PLAYSYSTEM  VARCHAR(40),
  BONUS       DOUBLE PRECISION,
  DEBET       DOUBLE PRECISION,     -- compensation owed to the client
  CREDIT      DOUBLE PRECISION,     -- credit owed by the client
  CHECKSUM    VARCHAR(8),
  REZERV      VARCHAR(40),
  CRESULT     DOUBLE PRECISION,
  CDROP       DOUBLE PRECISION,
  ISACTIVE    SMALLINT,
  SEX         VARCHAR(1),
  EMAIL       VARCHAR(20),
  CAR         VARCHAR(40),
  CONSTRAINT PK_CLIENT PRIMARY KEY (CLIENTCODE)
);
CREATE INDEX IX_CLIENT_STOL ON CLIENT (STOLCODE);

-- visits: CLIENTOUT is null while the client is in the hall; no key
CREATE TABLE CLIENTINOUT (
  CLIENTCODE  INTEGER,
  CLIENTIN    TIMESTAMP,
  CLIENTOUT   TIMESTAMP
);
CREATE INDEX IX_CLIENTINOUT_CLIENT ON CLIENTINOUT (CLIENTCODE, CLIENTIN);
CREATE INDEX IX_CLIENTINOUT_IN ON CLIENTINOUT (CLIENTIN);

-- client history: one row per event of a client (codes in CLIENTSTATE); no key
CREATE TABLE CLIENTHIST (
  CLIENTCODE  INTEGER,
  STCODE      SMALLINT,
  EVENTTIME   TIMESTAMP,
  INPUTTIME   TIMESTAMP,
  CRESULT     DOUBLE PRECISION,
  TEXT        VARCHAR(40)
);
CREATE INDEX IX_CLIENTHIST_CLIENT ON CLIENTHIST (CLIENTCODE, EVENTTIME);

-- club cards; never deleted (ISACTIVE = 0 = written off)
CREATE TABLE CARDS (
  CARDCODE    INTEGER NOT NULL,
  CARDTCODE   SMALLINT,
  USERCODE    SMALLINT,
  CLIENTCODE  INTEGER,              -- null = free card
  STATECODE   SMALLINT,             -- 1 active, 2 blocked
  CARDDATE    TIMESTAMP,
  CARDNAME    VARCHAR(40),          -- number read by the card reader
  ISACTIVE    SMALLINT,
  CHECKSUM    VARCHAR(8),
  CONSTRAINT PK_CARDS PRIMARY KEY (CARDCODE)
);
CREATE INDEX IX_CARDS_NAME ON CARDS (CARDNAME);
-- a number is unique among live cards; written-off cards may share it
CREATE UNIQUE INDEX UX_CARDS_LIVE_NAME ON CARDS COMPUTED BY (iif(ISACTIVE = 1, CARDNAME, null));
CREATE INDEX IX_CARDS_CLIENT ON CARDS (CLIENTCODE);

-- card history: one row per club-card operation; no key
CREATE TABLE CARDHIST (
  USERCODE    SMALLINT,
  CARDCODE    INTEGER,
  CLIENTCODE  INTEGER,
  FLOWCODE    SMALLINT,             -- 1 in, 0 out, null for block / unblock
  SUBCODE     SMALLINT,             -- with FLOWCODE names a CARDFLOW row
  STATECODE   SMALLINT,
  EVENTTIME   TIMESTAMP,
  INPUTTIME   TIMESTAMP
);
CREATE INDEX IX_CARDHIST_CARD ON CARDHIST (CARDCODE, EVENTTIME);

/* ====================================================================== */
/* Staff and rosters                                                      */
/* ====================================================================== */

-- one row per staff member; never deleted (ISACTIVE = 0)
CREATE TABLE PERSON (
  PERSCODE    SMALLINT NOT NULL,
  PERSTCODE   SMALLINT,
  POSCODE     SMALLINT,
  FIO         VARCHAR(50),
  ADRES       VARCHAR(40),
  FORMERJOB   VARCHAR(40),
  BIRTH       TIMESTAMP,
  PHONE       VARCHAR(30),
  EMPLOYDATE  TIMESTAMP,
  FIREDATE    TIMESTAMP,            -- null = employed
  CATEGORY    SMALLINT,
  BESTGAME    VARCHAR(20),
  HARACTER    VARCHAR(80),
  BONUS       DOUBLE PRECISION,
  CHECKSUM    VARCHAR(8),
  ISACTIVE    SMALLINT,
  PHOTO       BLOB SUB_TYPE 0,
  CONSTRAINT PK_PERSON PRIMARY KEY (PERSCODE)
);

-- day roster: shift of a staff member on a date; no key
CREATE TABLE DAYGRAF (
  SMCODE      SMALLINT,
  PERSCODE    SMALLINT,
  WORKDATE    TIMESTAMP,
  FACTTIME    TIMESTAMP
);
CREATE INDEX IX_DAYGRAF_DATE ON DAYGRAF (WORKDATE, SMCODE);

-- table roster: staff member at a table in a time slot; no key
CREATE TABLE HGRAF (
  PERSCODE    SMALLINT,
  STOLCODE    SMALLINT,
  WORKDAY     TIMESTAMP,
  TBEGIN      TIMESTAMP,
  TEND        TIMESTAMP
);
CREATE INDEX IX_HGRAF_DAY ON HGRAF (WORKDAY, TBEGIN);
CREATE INDEX IX_HGRAF_STOL ON HGRAF (STOLCODE, TBEGIN);

-- one row per roster (1 day roster, 2 table roster): each save of a roster rewrites its
-- row first, so saves of one roster pass one at a time without locking any other table
CREATE TABLE ROSTERLOCK (
  KIND        SMALLINT NOT NULL,
  CONSTRAINT PK_ROSTERLOCK PRIMARY KEY (KIND)
);

/* ====================================================================== */
/* Gaming tables, games and bets                                          */
/* ====================================================================== */

-- one row per gaming table; never deleted (ISACTIVE = 0)
CREATE TABLE STOLY (
  STOLCODE    SMALLINT NOT NULL,
  GAMECODE    SMALLINT,             -- game running now
  PERSCODE    SMALLINT,             -- dealer at the table now
  STOLSTCODE  SMALLINT,             -- 0 closed, 1 open
  STOLNAME    VARCHAR(10),
  STOLX       SMALLINT,
  STOLY       SMALLINT,
  CHIPSUM     DOUBLE PRECISION,
  SDROP       DOUBLE PRECISION,
  SRESULT     DOUBLE PRECISION,
  SFILL       DOUBLE PRECISION,
  SCREDIT     DOUBLE PRECISION,
  GAMEDROP    DOUBLE PRECISION,
  GAMERESULT  DOUBLE PRECISION,
  ISACTIVE    SMALLINT,
  CHECKSUM    VARCHAR(8),
  BASICFLOAT  DOUBLE PRECISION,
  PITCODE     SMALLINT,
  CONSTRAINT PK_STOLY PRIMARY KEY (STOLCODE)
);
-- a name is unique among active tables (pickers choose by name); retired tables may share it
CREATE UNIQUE INDEX UX_STOLY_LIVE_NAME ON STOLY COMPUTED BY (iif(ISACTIVE = 1, STOLNAME, null));

-- names of the table states (fixed rows)
CREATE TABLE STOLSTATE (
  STOLSTCODE  SMALLINT NOT NULL,
  STATENAME   VARCHAR(20),
  CONSTRAINT PK_STOLSTATE PRIMARY KEY (STOLSTCODE)
);

-- one row per opening of a table; STOLCLOSE is null while open
CREATE TABLE STOLHIST (
  STOLCODE    SMALLINT NOT NULL,
  STOLOPEN    TIMESTAMP NOT NULL,
  STOLCLOSE   TIMESTAMP,
  SDROP       DOUBLE PRECISION,
  SRESULT     DOUBLE PRECISION,
  SFILL       DOUBLE PRECISION,
  SCREDIT     DOUBLE PRECISION,
  OPENCHIPS   DOUBLE PRECISION,
  CLOSECHIPS  DOUBLE PRECISION,
  INPUTTIME   TIMESTAMP,
  CHECKSUM    VARCHAR(8),
  CONSTRAINT PK_STOLHIST PRIMARY KEY (STOLCODE, STOLOPEN)
);
CREATE INDEX IX_STOLHIST_OPEN ON STOLHIST (STOLOPEN);
-- a table has one open opening at most (closed openings index as null, which repeats)
CREATE UNIQUE INDEX UQ_STOLHIST_OPENED ON STOLHIST COMPUTED BY (iif(STOLCLOSE is null, STOLCODE, null));

-- chips counted at an opening (STOLSTCODE 1) or a close (0), per denomination; no key
CREATE TABLE FLOATHIST (
  STOLCODE    SMALLINT,
  CHIPCODE    SMALLINT,
  STOLSTCODE  SMALLINT,
  EVENTTIME   TIMESTAMP,
  INPUTTIME   TIMESTAMP,
  CHIPCOUNT   INTEGER,
  CHECKSUM    VARCHAR(8)
);
CREATE INDEX IX_FLOATHIST_STOL ON FLOATHIST (STOLCODE, EVENTTIME);

-- basic float of each table, one row per denomination
CREATE TABLE OPENFLOAT (
  STOLCODE    SMALLINT NOT NULL,
  CHIPCODE    SMALLINT NOT NULL,
  CHIPCOUNT   INTEGER,
  CONSTRAINT PK_OPENFLOAT PRIMARY KEY (STOLCODE, CHIPCODE)
);

-- chips on each table now, one row per denomination
CREATE TABLE CURCHIP (
  STOLCODE    SMALLINT NOT NULL,
  CHIPCODE    SMALLINT NOT NULL,
  CHIPCOUNT   INTEGER,
  CONSTRAINT PK_CURCHIP PRIMARY KEY (STOLCODE, CHIPCODE)
);

-- fills (OPERCODE 0) and credits (1) of a table; no key
CREATE TABLE TABLECASH (
  STOLCODE    SMALLINT,
  CHIPCODE    SMALLINT,             -- null for a money sum
  EVENTTIME   TIMESTAMP,
  INPUTTIME   TIMESTAMP,
  OPERCODE    SMALLINT,
  CHIPCOUNT   INTEGER,
  CHIPSUM     DOUBLE PRECISION,
  CHECKSUM    VARCHAR(8)
);
CREATE INDEX IX_TABLECASH_STOL ON TABLECASH (STOLCODE, EVENTTIME);

-- one row per game run at a table; GAMEEND is null while it runs
CREATE TABLE GAMES (
  GAMECODE    SMALLINT,
  STOLCODE    SMALLINT,
  GAMESTART   TIMESTAMP,
  GAMEEND     TIMESTAMP,
  GAMEDROP    DOUBLE PRECISION,
  GAMERESULT  DOUBLE PRECISION,
  INPUTTIME   TIMESTAMP,
  CHECKSUM    VARCHAR(8)
);
CREATE INDEX IX_GAMES_STOL ON GAMES (STOLCODE, GAMESTART);
CREATE INDEX IX_GAMES_START ON GAMES (GAMESTART);
-- a table runs one game at most (ended games index as null, which repeats)
CREATE UNIQUE INDEX UQ_GAMES_RUNNING ON GAMES COMPUTED BY (iif(GAMEEND is null, STOLCODE, null));

-- games allowed at a table
CREATE TABLE TABLEGAMES (
  STOLCODE    SMALLINT NOT NULL,
  GAMECODE    SMALLINT NOT NULL,
  CONSTRAINT PK_TABLEGAMES PRIMARY KEY (STOLCODE, GAMECODE)
);

-- bets of clients; no key
CREATE TABLE GAMEHIST (
  CLIENTCODE  INTEGER,
  PERSCODE    SMALLINT,
  GAMECODE    SMALLINT,
  STOLCODE    SMALLINT,
  EVENTTIME   TIMESTAMP,
  INPUTTIME   TIMESTAMP,
  BET         DOUBLE PRECISION,
  WIN         DOUBLE PRECISION,
  CHECKSUM    VARCHAR(8)
);
CREATE INDEX IX_GAMEHIST_STOL ON GAMEHIST (STOLCODE, GAMECODE, EVENTTIME);
CREATE INDEX IX_GAMEHIST_CLIENT ON GAMEHIST (CLIENTCODE, EVENTTIME);
CREATE INDEX IX_GAMEHIST_TIME ON GAMEHIST (EVENTTIME);

-- periodic drop / result snapshots: one row per table, operating day and slot
CREATE TABLE STOLBALHIST (
  STOLCODE    SMALLINT,
  DAYBEGIN    TIMESTAMP,
  EVENTTIME   TIMESTAMP,            -- slot as a time of day on 2000-07-07
  INPUTTIME   TIMESTAMP,
  SRESULT     DOUBLE PRECISION,
  SDROP       DOUBLE PRECISION,
  CHECKSUM    VARCHAR(8),
  CONSTRAINT UQ_STOLBALHIST UNIQUE (STOLCODE, DAYBEGIN, EVENTTIME)
);
CREATE INDEX IX_STOLBALHIST_DAY ON STOLBALHIST (DAYBEGIN, EVENTTIME);

/* ====================================================================== */
/* Cash desk                                                              */
/* ====================================================================== */

-- movements of the desk's chip stock (CHFLOWCODE 1 in, 0 out); insert only, no key
CREATE TABLE CHIPGENERAL (
  CHSUBCODE   SMALLINT,
  CHFLOWCODE  SMALLINT,
  CHIPCODE    SMALLINT,             -- 777 for a movement counted in money
  USERCODE    SMALLINT,
  EVENTTIME   TIMESTAMP,
  INPUTTIME   TIMESTAMP,
  CHIPCOUNT   INTEGER,
  CHIPSUM     DOUBLE PRECISION
);
CREATE INDEX IX_CHIPGENERAL_TIME ON CHIPGENERAL (EVENTTIME);

-- names of the chip-stock movements (fixed rows)
CREATE TABLE CHTFLOW (
  CHSUBCODE   SMALLINT NOT NULL,
  CHFLOWCODE  SMALLINT NOT NULL,
  CHFLOWNAME  VARCHAR(20),
  CONSTRAINT PK_CHTFLOW PRIMARY KEY (CHSUBCODE, CHFLOWCODE)
);

-- client cash operations: (CLOPCODE, CSHFLSUBCODE2) names the operation; no key
CREATE TABLE CLCASH (
  CLOPCODE      SMALLINT,           -- 1 money into the desk, 0 out
  CSHFLSUBCODE2 SMALLINT,           -- 0 chip exchange, 1 credit, 2 compensation
  PERSCODE      SMALLINT,
  STOLCODE      SMALLINT,
  CLIENTCODE    INTEGER,
  CHIPCODE      SMALLINT,
  EVENTTIME     TIMESTAMP,
  INPUTTIME     TIMESTAMP,
  CHIPCOUNT     INTEGER,
  CASHTYPE      SMALLINT,           -- 0 cash, 1 payment card, 2 chips
  CASHSUM       DOUBLE PRECISION,
  CARDNAME      VARCHAR(40),
  CHECKSUM      VARCHAR(8)
);
CREATE INDEX IX_CLCASH_CLIENT ON CLCASH (CLIENTCODE, EVENTTIME);
CREATE INDEX IX_CLCASH_TIME ON CLCASH (EVENTTIME);
CREATE INDEX IX_CLCASH_STOL ON CLCASH (STOLCODE, EVENTTIME);

-- names of the six client cash operations (fixed rows)
CREATE TABLE CLCASHFLOW (
  CLOPCODE      SMALLINT NOT NULL,
  CSHFLSUBCODE2 SMALLINT NOT NULL,
  CLOPLNAME     VARCHAR(20),
  CONSTRAINT PK_CLCASHFLOW PRIMARY KEY (CLOPCODE, CSHFLSUBCODE2)
);

-- money paid into (CSHFLCODE 1) or out of (0) the desk, not a client operation; no key
CREATE TABLE CASHHIST (
  EVENTTIME    TIMESTAMP,
  CASHVALUE    DOUBLE PRECISION,
  TEXT         VARCHAR(40),
  INPUTTIME    TIMESTAMP,
  CSHFLCODE    SMALLINT,
  CSHFLSUBCODE SMALLINT,
  USERCODE     SMALLINT
);
CREATE INDEX IX_CASHHIST_TIME ON CASHHIST (EVENTTIME);

-- clients' payment cards
CREATE TABLE CCARDS (
  CCARDCODE   INTEGER NOT NULL,
  CLIENTCODE  INTEGER,
  CCARDTCODE  SMALLINT,
  CARDNAME    VARCHAR(40),
  CARDDATE    TIMESTAMP,            -- valid until
  CHECKSUM    VARCHAR(8),
  CONSTRAINT PK_CCARDS PRIMARY KEY (CCARDCODE)
);
CREATE INDEX IX_CCARDS_CLIENT ON CCARDS (CLIENTCODE);

/* ====================================================================== */
/* Operating days                                                         */
/* ====================================================================== */

-- the current operating day: zero or one row
CREATE TABLE CURDAY (
  DAYBEGIN    TIMESTAMP NOT NULL,
  DAYEND      TIMESTAMP,
  READY       SMALLINT,             -- 1 while a workstation closes the day
  CONSTRAINT PK_CURDAY PRIMARY KEY (DAYBEGIN)
);
-- every row has the same index key, so a second row is refused
CREATE UNIQUE INDEX CURDAY_SINGLE ON CURDAY COMPUTED BY (1);

-- one row per operating day
CREATE TABLE OPERDAY (
  DAYBEGIN    TIMESTAMP NOT NULL,
  SMCODE      SMALLINT,
  DAYEND      TIMESTAMP,
  DAYSTATE    SMALLINT,             -- 0 closed, 1 open
  STARTCASH   DOUBLE PRECISION,
  CASHIN      DOUBLE PRECISION,
  CASHOUT     DOUBLE PRECISION,
  ENDCASH     DOUBLE PRECISION,
  DAYDROP     DOUBLE PRECISION,
  CHANGEOUT   DOUBLE PRECISION,
  DAYRESULT   DOUBLE PRECISION,
  STARTCHIP   DOUBLE PRECISION,
  CHIPIN      DOUBLE PRECISION,
  CHIPOUT     DOUBLE PRECISION,
  ENDCHIP     DOUBLE PRECISION,
  STARTDEB    DOUBLE PRECISION,
  DEBIN       DOUBLE PRECISION,
  DEBOUT      DOUBLE PRECISION,
  ENDDEB      DOUBLE PRECISION,
  STARTCRED   DOUBLE PRECISION,
  CREDIN      DOUBLE PRECISION,
  CREDOUT     DOUBLE PRECISION,
  ENDCRED     DOUBLE PRECISION,
  CLIENTCOUNT SMALLINT,
  CHECKSUM    VARCHAR(8),
  CONSTRAINT PK_OPERDAY PRIMARY KEY (DAYBEGIN)
);
CREATE INDEX IX_OPERDAY_END ON OPERDAY (DAYEND);

/* ====================================================================== */
/* Day statistics: a day's rows are deleted and written again as a whole  */
/* ====================================================================== */

CREATE TABLE CLIENT_CASH (
  DAYBEGIN    TIMESTAMP,
  CLIENTCODE  INTEGER,
  CDROP       DOUBLE PRECISION,
  CRESULT     DOUBLE PRECISION,
  PERIOD      VARCHAR(20),
  CHECKSUM    VARCHAR(8)
);
CREATE INDEX IX_CLIENT_CASH_DAY ON CLIENT_CASH (DAYBEGIN);

CREATE TABLE CLIENT_BETS (
  CLIENTCODE  INTEGER,
  DAYBEGIN    TIMESTAMP,
  CDROP       DOUBLE PRECISION,
  CRESULT     DOUBLE PRECISION,
  CHECKSUM    VARCHAR(8)
);
CREATE INDEX IX_CLIENT_BETS_DAY ON CLIENT_BETS (DAYBEGIN);

CREATE TABLE STOL_RESULT (
  STOLCODE    INTEGER,
  DAYBEGIN    TIMESTAMP,
  CDROP       DOUBLE PRECISION,
  CRESULT     DOUBLE PRECISION,
  PERIOD      VARCHAR(20),
  CHECKSUM    VARCHAR(8)
);
CREATE INDEX IX_STOL_RESULT_DAY ON STOL_RESULT (DAYBEGIN);

CREATE TABLE GAME_RESULT (
  DAYBEGIN    TIMESTAMP,
  GAMECODE    INTEGER,
  CDROP       DOUBLE PRECISION,
  CRESULT     DOUBLE PRECISION,
  PERIOD      VARCHAR(20),
  CHECKSUM    VARCHAR(8)
);
CREATE INDEX IX_GAME_RESULT_DAY ON GAME_RESULT (DAYBEGIN);

CREATE TABLE PERSON_BETS (
  PERSCODE    INTEGER,
  DAYBEGIN    TIMESTAMP,
  CDROP       DOUBLE PRECISION,
  CRESULT     DOUBLE PRECISION,
  PERIOD      VARCHAR(20),
  CHECKSUM    VARCHAR(8)
);
CREATE INDEX IX_PERSON_BETS_DAY ON PERSON_BETS (DAYBEGIN);

CREATE TABLE CLIENT_GAME (
  GAMECODE    INTEGER,
  DAYBEGIN    TIMESTAMP,
  CLIENTCODE  INTEGER,
  CDROP       DOUBLE PRECISION,
  CRESULT     DOUBLE PRECISION,
  PERIOD      VARCHAR(20),
  BETMIN      DOUBLE PRECISION,
  BETMAX      DOUBLE PRECISION,
  WINMAX      DOUBLE PRECISION,
  LOOSEMAX    DOUBLE PRECISION,
  BETAVG      DOUBLE PRECISION,
  CHECKSUM    VARCHAR(8)
);
CREATE INDEX IX_CLIENT_GAME_DAY ON CLIENT_GAME (DAYBEGIN);

CREATE TABLE PERSON_GAME (
  DAYBEGIN    TIMESTAMP,
  PERSCODE    INTEGER,
  GAMECODE    INTEGER,
  CDROP       DOUBLE PRECISION,
  CRESULT     DOUBLE PRECISION,
  PERIOD      VARCHAR(20),
  BETMIN      DOUBLE PRECISION,
  BETMAX      DOUBLE PRECISION,
  BETAVG      DOUBLE PRECISION,
  WINMAX      DOUBLE PRECISION,
  LOOSEMAX    DOUBLE PRECISION,
  CHECKSUM    VARCHAR(8)
);
CREATE INDEX IX_PERSON_GAME_DAY ON PERSON_GAME (DAYBEGIN);

CREATE TABLE CLIENT_PERSON (
  CLIENTCODE  INTEGER,
  PERSCODE    INTEGER,
  DAYBEGIN    TIMESTAMP,
  CDROP       DOUBLE PRECISION,
  CRESULT     DOUBLE PRECISION,
  BETMIN      DOUBLE PRECISION,
  BETMAX      DOUBLE PRECISION,
  BETAVG      DOUBLE PRECISION,
  WINMAX      DOUBLE PRECISION,
  LOOSEMAX    DOUBLE PRECISION,
  CHECKSUM    VARCHAR(8)
);
CREATE INDEX IX_CLIENT_PERSON_DAY ON CLIENT_PERSON (DAYBEGIN);

CREATE TABLE CLIENT_GAME_PERSON (
  DAYBEGIN    TIMESTAMP,
  CLIENTCODE  INTEGER,
  PERSCODE    INTEGER,
  GAMECODE    INTEGER,
  CDROP       DOUBLE PRECISION,
  CRESULT     DOUBLE PRECISION,
  PERIOD      VARCHAR(20),
  BETMIN      DOUBLE PRECISION,
  BETMAX      DOUBLE PRECISION,
  BETAVG      DOUBLE PRECISION,
  WINMAX      DOUBLE PRECISION,
  LOOSEMAX    DOUBLE PRECISION,
  CHECKSUM    VARCHAR(8)
);
CREATE INDEX IX_CLIENT_GAME_PERSON_DAY ON CLIENT_GAME_PERSON (DAYBEGIN);

-- The server-time function getExactTimestamp() is in clock.sql, run after this
-- script (and again by the administration command's upgrade-db).

COMMIT;
