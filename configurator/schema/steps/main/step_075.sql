-- Last change of a Shopify combination (a plain timestamp: NULL until written).
ALTER TABLE ZELTAR_VARIANTES_DET ADD FECHA_HORA_ULT_MODIF TIMESTAMP;
