-- The account the handhelds use on the host database, with the rights the
-- program needs and no more: reading the version and the stock view, and
-- reading, adding and changing counted rows in ROBOT (the sync reserves ROBOT
-- for its write, which these rights allow). Run as SYSDBA (or the database
-- owner), e.g.: isql-fb -user SYSDBA server:/path/DATA.FDB -i robot-account.sql
-- Choose a password of your own, and give it to the handhelds with
--   printf '%s\n' 'the password' | kovrin-robot --configure server.user=SAYIM --password-stdin

CREATE USER SAYIM PASSWORD 'change-me';

GRANT USAGE ON GENERATOR DBVERSIYON TO USER SAYIM;
GRANT SELECT ON V_STOK TO USER SAYIM;
GRANT SELECT, INSERT, UPDATE ON ROBOT TO USER SAYIM;

COMMIT;
