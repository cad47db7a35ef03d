-- Benchmark stock: fills STOK up to 1,000,000 products, each with its main
-- barcode in STOKBARKOD, generated inside Firebird. Loaded by
-- tools/make-host-db.sh --million after the schema and the demo data.
--
-- Generated barcodes are EAN-13 "8691" + SKOD in 8 digits + check digit, so
-- they never meet the demo barcodes (8699..., 8690...). Names cycle through
-- a few forms so that they vary in length and carry Turkish letters.
--
-- The barcode index is switched off while loading and rebuilt once at the
-- end: one sort of a million keys is cheaper than a million index inserts.

ALTER INDEX IX_STOKBARKOD_BARKOD INACTIVE;
COMMIT;

SET TERM ^ ;
EXECUTE BLOCK AS
    DECLARE TARGET INTEGER = 1000000;
    DECLARE N INTEGER;
    DECLARE LAST_SKOD INTEGER;
    DECLARE SKOD INTEGER;
    DECLARE REST INTEGER;
    DECLARE WEIGHT INTEGER;
    DECLARE CHECKSUM INTEGER;
    DECLARE BARKOD VARCHAR(13);
BEGIN
    SELECT COUNT(*), COALESCE(MAX(SKOD), 0) FROM STOK INTO :N, :LAST_SKOD;
    SKOD = LAST_SKOD;
    WHILE (N < TARGET) DO
    BEGIN
        SKOD = SKOD + 1;
        N = N + 1;
        -- Check digit: "8691" contributes 8*1 + 6*3 + 9*1 + 1*3 = 38; the
        -- eight SKOD digits (positions 5-12) weigh 1,3,1,3,... from the left,
        -- so from the right (position 12 first) 3,1,3,1,...
        CHECKSUM = 38;
        REST = SKOD;
        WEIGHT = 3;
        WHILE (REST > 0) DO
        BEGIN
            CHECKSUM = CHECKSUM + MOD(REST, 10) * WEIGHT;
            REST = REST / 10;
            WEIGHT = 4 - WEIGHT;
        END
        BARKOD = '8691' || LPAD(SKOD, 8, '0') || MOD(10 - MOD(CHECKSUM, 10), 10);
        INSERT INTO STOK (SKOD, BARKOD1, STOKADI)
        VALUES (:SKOD, :BARKOD,
                'DENEME İLACI ' || :SKOD || ' ' ||
                DECODE(MOD(:SKOD, 6),
                       0, '500 MG 20 TABLET',
                       1, '250 MG 30 FİLM KAPLI TABLET',
                       2, '120 MG/5 ML 150 ML ŞURUP',
                       3, '20 MG 28 ENTERİK KAPLI KAPSÜL',
                       4, '%1 50 G JEL',
                       'SODYUM KLORÜR %0,9 500 ML İNFÜZYONLUK ÇÖZELTİ'));
        INSERT INTO STOKBARKOD (BARKOD, SKOD) VALUES (:BARKOD, :SKOD);
    END
END^
SET TERM ; ^
COMMIT;

ALTER INDEX IX_STOKBARKOD_BARKOD ACTIVE;
COMMIT;

SET STATISTICS INDEX IX_STOKBARKOD_BARKOD;
SET STATISTICS INDEX PK_STOK;
COMMIT;
