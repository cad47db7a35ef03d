-- Objects of the host stock program's database that the robot client uses:
-- the version generator, the stock view it looks products up in and the
-- ROBOT table it writes counted rows into. Run by tools/make-host-db.sh,
-- which puts the CREATE DATABASE statement (UTF8 default character set)
-- in front of this file.

SET SQL DIALECT 3;

-- Database version; the client refuses databases older than 15000.
CREATE GENERATOR DBVERSIYON;
SET GENERATOR DBVERSIYON TO 15000;

-- Products. BARKOD1 is the main barcode printed on the package.
CREATE TABLE STOK (
    SKOD    INTEGER NOT NULL,
    BARKOD1 VARCHAR(20) CHARACTER SET UTF8,
    STOKADI VARCHAR(100) CHARACTER SET UTF8,
    CONSTRAINT PK_STOK PRIMARY KEY (SKOD)
);

-- Every barcode a product is known by, the main barcode included, so that
-- one indexed lookup finds a product by any of its barcodes.
CREATE TABLE STOKBARKOD (
    BARKOD VARCHAR(30) CHARACTER SET UTF8 NOT NULL,
    SKOD   INTEGER NOT NULL
);
CREATE INDEX IX_STOKBARKOD_BARKOD ON STOKBARKOD (BARKOD);

-- The lookup view: one row per barcode of a product. A filter on BARKOD
-- goes through IX_STOKBARKOD_BARKOD, then through PK_STOK.
CREATE VIEW V_STOK (SKOD, BARKOD, BARKOD1, STOKADI) AS
    SELECT S.SKOD, B.BARKOD, S.BARKOD1, S.STOKADI
    FROM STOKBARKOD B
    JOIN STOK S ON S.SKOD = B.SKOD;

-- Counted stock per product and shelf, filled by the robot client. A row
-- is identified by SKOD and RAF; the constraint's index serves the
-- client's lookup and update by that pair.
CREATE TABLE ROBOT (
    BARKOD1 VARCHAR(20) CHARACTER SET UTF8,
    SKOD    INTEGER,
    RAF     VARCHAR(30) CHARACTER SET UTF8,
    MIKTAR  DOUBLE PRECISION,
    DURUM   SMALLINT,
    CONSTRAINT UQ_ROBOT_SKOD_RAF UNIQUE (SKOD, RAF)
);

COMMIT;
