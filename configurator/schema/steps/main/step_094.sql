-- Mercado Libre catalogue listings of an account.
CREATE TABLE ZELTAR_CATALOGOS_ML (
    CATALOGO_ID           INTEGER NOT NULL,
    NOMBRE                VARCHAR(200),
    TIENDA_ID             INTEGER,
    ML_ID                 VARCHAR(50),
    ML_CLAVE_SKU          VARCHAR(200),
    CLAVE_ARTICULO        VARCHAR(20),
    VALIDADO              CHAR(1),        -- S: linked, X: imported without a link, N: not found yet
    FECHA_HORA_ULT_MODIF  FECHA_Y_HORA
);
ALTER TABLE ZELTAR_CATALOGOS_ML ADD CONSTRAINT PK_ZELTAR_CATALOGOS_ML PRIMARY KEY (CATALOGO_ID);
GRANT ALL ON ZELTAR_CATALOGOS_ML TO USUARIO_ORDAXIS;
