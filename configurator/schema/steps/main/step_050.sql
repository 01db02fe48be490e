-- Mark used by the rebuild of an account's article list.
ALTER TABLE ZELTAR_CATEGORIAS_ARTICULOS ADD VALIDADO CHAR(1);
