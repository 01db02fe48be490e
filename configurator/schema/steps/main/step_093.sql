-- Queue of stock changes per enabled store account and for the web portal.

CREATE OR ALTER TRIGGER ZELTAR_SALDOS_IN_AFTER FOR SALDOS_IN
ACTIVE AFTER INSERT OR UPDATE POSITION 0
AS
DECLARE VARIABLE TIENDA_LINEA_ID INTEGER;
BEGIN
  /* Queue the article once per enabled store account while no earlier pair is pending. */
  IF (NEW.ARTICULO_ID IS NOT NULL) THEN
  BEGIN
    FOR SELECT TIENDA_LINEA_ID
        FROM ZELTAR_TIENDAS_LINEA
        WHERE HABILITAR = 'S'
        INTO :TIENDA_LINEA_ID
    DO
    BEGIN
      IF (NOT EXISTS (SELECT 1
                        FROM ZELTAR_ARTMOD_SALDOS_IN
                       WHERE ARTICULO_ID = NEW.ARTICULO_ID
                         AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID)) THEN
        INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID)
        VALUES (-1, NEW.ARTICULO_ID, :TIENDA_LINEA_ID);
    END

    /* The web portal's queue (store row id 100), whether or not any account is enabled. */
    IF (NOT EXISTS (SELECT 1
                      FROM ZELTAR_ARTMOD_SALDOS_IN
                     WHERE ARTICULO_ID = NEW.ARTICULO_ID
                       AND TIENDA_LINEA_ID = 100)) THEN
      INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID)
      VALUES (-1, NEW.ARTICULO_ID, 100);
  END
END;
