-- Shopify access type. Some databases already have the column, so it is added only
-- where it is missing; it has to be committed before rows can be filled.
SET TERM ^ ;

EXECUTE BLOCK
AS
BEGIN
  IF (NOT EXISTS(SELECT 1
                   FROM RDB$RELATION_FIELDS
                  WHERE RDB$RELATION_NAME = 'ZELTAR_TIENDAS_LINEA'
                    AND RDB$FIELD_NAME = 'TIPO_ACCESO')) THEN
    EXECUTE STATEMENT 'ALTER TABLE ZELTAR_TIENDAS_LINEA ADD TIPO_ACCESO CHAR(1)';
END^

SET TERM ; ^

COMMIT WORK;

UPDATE ZELTAR_TIENDAS_LINEA
   SET TIPO_ACCESO = 'T'
 WHERE TIPO_ACCESO IS NULL;

COMMIT WORK;
