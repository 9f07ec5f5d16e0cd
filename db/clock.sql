-- The business clock of every workstation:
--   select getExactTimestamp() as CurTime from rdb$database
-- Run after schema.sql; safe to run again on an existing database.
--
-- Answers the hall's wall clock, exact to the millisecond, evaluated at the call
-- (not frozen for the statement or transaction):
--   * on a server, the server's own clock;
--   * on the embedded engine, the workstation's clock. The engine runs inside the
--     program, whose process keeps its clock in UTC, so the program gives each
--     session its zone in the session variable ORLENTA_WALL_ZONE:
--       "<offset>;<utc second>,<offset>;..."
--     the offset from UTC in seconds, then each coming change of it (the UTC second,
--     counted from 1970, at which it begins, and the offset from then on). A session
--     without the variable answers the engine's clock as it is.
-- A test may pin the clock for its own connection by setting the session variable
-- ORLENTA_CLOCK:
--   select rdb$set_context('USER_SESSION', 'ORLENTA_CLOCK', '2026-03-05 10:00:00') from rdb$database
-- and release it again by setting it to null.
SET SQL DIALECT 3;
SET BAIL ON;
SET AUTODDL ON;

SET TERM ^ ;
CREATE OR ALTER FUNCTION GETEXACTTIMESTAMP
RETURNS TIMESTAMP
AS
  DECLARE VARIABLE PINNED VARCHAR(255);
  DECLARE VARIABLE ZONE VARCHAR(255);
  DECLARE VARIABLE CLOCK TIMESTAMP;
  DECLARE VARIABLE UTCSECOND BIGINT;
  DECLARE VARIABLE OFFSETSECONDS INTEGER;
  DECLARE VARIABLE SEMICOLON INTEGER;
  DECLARE VARIABLE COMMA INTEGER;
BEGIN
  PINNED = RDB$GET_CONTEXT('USER_SESSION', 'ORLENTA_CLOCK');
  IF (PINNED IS NOT NULL) THEN
    RETURN CAST(PINNED AS TIMESTAMP);
  CLOCK = CAST('NOW' AS TIMESTAMP);
  ZONE = RDB$GET_CONTEXT('USER_SESSION', 'ORLENTA_WALL_ZONE');
  -- a session that came over the network reads the server's clock as it is
  IF (ZONE IS NULL OR RDB$GET_CONTEXT('SYSTEM', 'NETWORK_PROTOCOL') IS NOT NULL) THEN
    RETURN CLOCK;
  UTCSECOND = DATEDIFF(SECOND FROM TIMESTAMP '1970-01-01 00:00:00' TO CLOCK);
  SEMICOLON = POSITION(';' IN ZONE || ';');
  OFFSETSECONDS = CAST(SUBSTRING(ZONE FROM 1 FOR SEMICOLON - 1) AS INTEGER);
  ZONE = SUBSTRING(ZONE FROM SEMICOLON + 1);
  WHILE (ZONE <> '') DO
  BEGIN
    SEMICOLON = POSITION(';' IN ZONE || ';');
    COMMA = POSITION(',' IN ZONE);
    IF (CAST(SUBSTRING(ZONE FROM 1 FOR COMMA - 1) AS BIGINT) > UTCSECOND) THEN
      LEAVE;
    OFFSETSECONDS = CAST(SUBSTRING(ZONE FROM COMMA + 1 FOR SEMICOLON - COMMA - 1) AS INTEGER);
    ZONE = SUBSTRING(ZONE FROM SEMICOLON + 1);
  END
  RETURN DATEADD(OFFSETSECONDS SECOND TO CLOCK);
END^
SET TERM ; ^

-- workstations may connect under users other than the owner
GRANT EXECUTE ON FUNCTION GETEXACTTIMESTAMP TO PUBLIC;

COMMIT;
