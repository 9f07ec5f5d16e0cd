SET NAMES UTF8;
SET BAIL ON;

-- Rows of the fixed reference books: no window writes them, the program
-- relies on their codes. Run once, after schema.sql.
--
-- This file is UTF-8. Every Russian literal carries the _UTF8 introducer, so
-- the server converts it to WIN1251 whatever character set the connection
-- uses (isql given the database on its command line connects before it reads
-- SET NAMES, so the introducer is what makes the conversion certain).
--
-- Not here: users, roles, rights and system parameters (they carry checksums
-- and are written by the administration tool), and the cash desk's money row
-- of chip code 777 (the chip-stock operation creates it on first use).

-- the rows the roster saves take in turn (1 day roster, 2 table roster)
INSERT INTO ROSTERLOCK (KIND) VALUES (1);
INSERT INTO ROSTERLOCK (KIND) VALUES (2);

-- the count of live clients, kept by the trigger on CLIENT (no client yet)
INSERT INTO CLIENTSLIVE (LIVE) VALUES (0);

-- table states
INSERT INTO STOLSTATE (STOLSTCODE, STATENAME) VALUES (0, _UTF8 'Закрыт');
INSERT INTO STOLSTATE (STOLSTCODE, STATENAME) VALUES (1, _UTF8 'Открыт');

-- client cash operations: (CLOPCODE 1 money in / 0 out, kind 0 chips / 1 credit / 2 compensation)
INSERT INTO CLCASHFLOW (CLOPCODE, CSHFLSUBCODE2, CLOPLNAME) VALUES (1, 0, _UTF8 'Продажа фишек');
INSERT INTO CLCASHFLOW (CLOPCODE, CSHFLSUBCODE2, CLOPLNAME) VALUES (0, 0, _UTF8 'Покупка фишек');
INSERT INTO CLCASHFLOW (CLOPCODE, CSHFLSUBCODE2, CLOPLNAME) VALUES (0, 1, _UTF8 'Выдача кредита');
INSERT INTO CLCASHFLOW (CLOPCODE, CSHFLSUBCODE2, CLOPLNAME) VALUES (1, 1, _UTF8 'Возврат кредита');
INSERT INTO CLCASHFLOW (CLOPCODE, CSHFLSUBCODE2, CLOPLNAME) VALUES (1, 2, _UTF8 'Начисл. компенсации');
INSERT INTO CLCASHFLOW (CLOPCODE, CSHFLSUBCODE2, CLOPLNAME) VALUES (0, 2, _UTF8 'Выплата компенсации');

-- chip-stock movements: sub-code always 0; flow 1 into the stock, 0 out of it
INSERT INTO CHTFLOW (CHSUBCODE, CHFLOWCODE, CHFLOWNAME) VALUES (0, 1, _UTF8 'Поступление фишек');
INSERT INTO CHTFLOW (CHSUBCODE, CHFLOWCODE, CHFLOWNAME) VALUES (0, 0, _UTF8 'Списание фишек');

-- club card states
INSERT INTO CARDSTATE (STATECODE, STATENAME) VALUES (1, _UTF8 'Активна');
INSERT INTO CARDSTATE (STATECODE, STATENAME) VALUES (2, _UTF8 'Заблокирована');

-- club card operations (FLOWCODE 1 the card comes in, 0 it goes out).
-- Sub-code 0 with direction 1 is registration, sub-code 2 is issue / return;
-- sub-codes below 2 are the reasons offered for a write-off (direction 0)
-- and for reactivating a written-off card (direction 1).
INSERT INTO CARDFLOW (FLOWCODE, SUBCODE, FLOWNAME) VALUES (1, 0, _UTF8 'Регистрация');
INSERT INTO CARDFLOW (FLOWCODE, SUBCODE, FLOWNAME) VALUES (0, 2, _UTF8 'Выдача клиенту');
INSERT INTO CARDFLOW (FLOWCODE, SUBCODE, FLOWNAME) VALUES (1, 2, _UTF8 'Возврат от клиента');
INSERT INTO CARDFLOW (FLOWCODE, SUBCODE, FLOWNAME) VALUES (0, 0, _UTF8 'Списание: утеряна');
INSERT INTO CARDFLOW (FLOWCODE, SUBCODE, FLOWNAME) VALUES (0, 1, _UTF8 'Списание: испорчена');
INSERT INTO CARDFLOW (FLOWCODE, SUBCODE, FLOWNAME) VALUES (1, 1, _UTF8 'Повторная активация');

-- client states (0, 1) and the names of client-history events (0..10)
INSERT INTO CLIENTSTATE (STCODE, STATENAME) VALUES (0, _UTF8 'Ушел');
INSERT INTO CLIENTSTATE (STCODE, STATENAME) VALUES (1, _UTF8 'Пришел');
INSERT INTO CLIENTSTATE (STCODE, STATENAME) VALUES (2, _UTF8 'Покупка фишек');
INSERT INTO CLIENTSTATE (STCODE, STATENAME) VALUES (3, _UTF8 'Продажа фишек');
INSERT INTO CLIENTSTATE (STCODE, STATENAME) VALUES (4, _UTF8 'Выдача кредита');
INSERT INTO CLIENTSTATE (STCODE, STATENAME) VALUES (5, _UTF8 'Возврат кредита');
INSERT INTO CLIENTSTATE (STCODE, STATENAME) VALUES (6, _UTF8 'Начисл. компенсации');
INSERT INTO CLIENTSTATE (STCODE, STATENAME) VALUES (7, _UTF8 'Выплата компенсации');
INSERT INTO CLIENTSTATE (STCODE, STATENAME) VALUES (8, _UTF8 'Сел за стол');
INSERT INTO CLIENTSTATE (STCODE, STATENAME) VALUES (9, _UTF8 'Встал из-за стола');
INSERT INTO CLIENTSTATE (STCODE, STATENAME) VALUES (10, _UTF8 'Ставка');

-- client types: 13 is the black list (neither edited nor deleted by the books window)
INSERT INTO CLIENTTYPE (CLIENTTCODE, CLIENTTNAME) VALUES (1, _UTF8 'Обычный');
INSERT INTO CLIENTTYPE (CLIENTTCODE, CLIENTTNAME) VALUES (13, _UTF8 'Черный список');

-- staff states used by the rosters
INSERT INTO PERSTATE (PERSTCODE, STATENAME) VALUES (0, _UTF8 'Не на смене');
INSERT INTO PERSTATE (PERSTCODE, STATENAME) VALUES (1, _UTF8 'На смене');

-- rights objects
INSERT INTO OBJECT (OBJCODE, OBJNAME, OBJTEXT) VALUES (1, 'VX_Start', _UTF8 'Запуск программы');
INSERT INTO OBJECT (OBJCODE, OBJNAME, OBJTEXT) VALUES (2, 'VX_Stol', _UTF8 'Столы');
INSERT INTO OBJECT (OBJCODE, OBJNAME, OBJTEXT) VALUES (3, 'VX_StolAuto', _UTF8 'Автоматический сбор данных по столам');
INSERT INTO OBJECT (OBJCODE, OBJNAME, OBJTEXT) VALUES (4, 'VX_Client', _UTF8 'Клиенты');
INSERT INTO OBJECT (OBJCODE, OBJNAME, OBJTEXT) VALUES (5, 'VX_Card', _UTF8 'Клубные карточки');
INSERT INTO OBJECT (OBJCODE, OBJNAME, OBJTEXT) VALUES (6, 'VX_Person', _UTF8 'Персонал');
INSERT INTO OBJECT (OBJCODE, OBJNAME, OBJTEXT) VALUES (7, 'VX_PersTab', _UTF8 'Графики персонала');
INSERT INTO OBJECT (OBJCODE, OBJNAME, OBJTEXT) VALUES (8, 'VX_Kassa', _UTF8 'Касса');
INSERT INTO OBJECT (OBJCODE, OBJNAME, OBJTEXT) VALUES (9, 'VX_OperDay', _UTF8 'Операционные дни');
INSERT INTO OBJECT (OBJCODE, OBJNAME, OBJTEXT) VALUES (10, 'VX_Stat', _UTF8 'Статистика');
INSERT INTO OBJECT (OBJCODE, OBJNAME, OBJTEXT) VALUES (11, 'VX_Params', _UTF8 'Справочники и настройки');

COMMIT;
