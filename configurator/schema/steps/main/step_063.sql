-- ERP key role whose article key is the store SKU.
ALTER TABLE ZELTAR_TIENDAS_LINEA ADD ROL_CLAVE_ART_ID INTEGER;
