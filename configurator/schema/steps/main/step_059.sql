-- Changed listings of a Mercado Libre account: images, alternate keys and list rows too.

CREATE OR ALTER PROCEDURE ZELTAR_ARTICULOS_MODIFICADOS_ML (
    TIENDA_LINEA_ID INTEGER,
    FECHA_HORA TIMESTAMP)
RETURNS (
    ARTICULO_ID INTEGER,
    CLAVE_ARTICULO VARCHAR(20))
AS
DECLARE VARIABLE CLASE CHAR(1);
DECLARE VARIABLE CLAVE VARCHAR(20);
BEGIN
  /* Reasons in order; each row of R is one reason that holds for one list row of the account. */
  FOR SELECT R.ARTICULO_ID, R.CLASE, R.CLAVE
      FROM (
            /* the article changed */
            SELECT C.ARTICULO_ID, CAST('K' AS CHAR(1)) CLASE, CAST(NULL AS VARCHAR(20)) CLAVE
              FROM ZELTAR_CATEGORIAS_ARTICULOS C
              JOIN ARTICULOS A ON A.ARTICULO_ID = C.ARTICULO_ID
             WHERE C.TIENDA_LINEA_ID = :TIENDA_LINEA_ID
               AND A.FECHA_HORA_ULT_MODIF >= :FECHA_HORA
            UNION ALL
            /* once per changed price row */
            SELECT C.ARTICULO_ID, 'K', NULL
              FROM ZELTAR_CATEGORIAS_ARTICULOS C
              JOIN PRECIOS_ARTICULOS P ON P.ARTICULO_ID = C.ARTICULO_ID
             WHERE C.TIENDA_LINEA_ID = :TIENDA_LINEA_ID
               AND P.FECHA_HORA_ULT_MODIF >= :FECHA_HORA
            UNION ALL
            /* once per changed image row, of any account */
            SELECT C.ARTICULO_ID, 'K', NULL
              FROM ZELTAR_CATEGORIAS_ARTICULOS C
              JOIN ZELTAR_IMAGENES_ARTICULOS I ON I.ARTICULO_ID = C.ARTICULO_ID
             WHERE C.TIENDA_LINEA_ID = :TIENDA_LINEA_ID
               AND I.FECHA_HORA_ULT_MODIF >= :FECHA_HORA
            UNION ALL
            /* a changed alternate key of this account: that key alone */
            SELECT C.ARTICULO_ID, 'A', D.CLAVE_ARTICULO
              FROM ZELTAR_CATEGORIAS_ARTICULOS C
              JOIN ZELTAR_ARTICULOS_CLAVES_DET D ON D.ARTICULO_ID = C.ARTICULO_ID
                                                AND D.TIENDA_ID = C.TIENDA_LINEA_ID
             WHERE C.TIENDA_LINEA_ID = :TIENDA_LINEA_ID
               AND D.FECHA_HORA_ULT_MODIF >= :FECHA_HORA
            UNION ALL
            /* the list row itself changed */
            SELECT C.ARTICULO_ID, 'K', NULL
              FROM ZELTAR_CATEGORIAS_ARTICULOS C
             WHERE C.TIENDA_LINEA_ID = :TIENDA_LINEA_ID
               AND C.FECHA_HORA_ULT_MODIF >= :FECHA_HORA) R
      INTO :ARTICULO_ID, :CLASE, :CLAVE
  DO
  BEGIN
    IF (CLASE = 'A') THEN
    BEGIN
      CLAVE_ARTICULO = CLAVE;
      SUSPEND;
    END
    ELSE
    BEGIN
      /* Key rows: the article's main key, followed by the account's alternate keys of the article. */
      FOR SELECT G.CLAVE_ARTICULO
          FROM GET_CLAVE_ART(:ARTICULO_ID) G
          WHERE G.CLAVE_ARTICULO IS NOT NULL
          INTO :CLAVE
      DO
      BEGIN
        CLAVE_ARTICULO = CLAVE;
        SUSPEND;
        FOR SELECT D.CLAVE_ARTICULO
            FROM ZELTAR_ARTICULOS_CLAVES_DET D
            WHERE D.ARTICULO_ID = :ARTICULO_ID
              AND D.TIENDA_ID = :TIENDA_LINEA_ID
            INTO :CLAVE_ARTICULO
        DO SUSPEND;
      END
    END
  END
END;

GRANT EXECUTE ON PROCEDURE ZELTAR_ARTICULOS_MODIFICADOS_ML TO USUARIO_ORDAXIS;
