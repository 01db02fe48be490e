/* The general profile's resolved list keeps a mark for its rebuild and the time of its last change. */
ALTER TABLE DUNAPORT_PGENERALES_ARTICULOS
    ADD VALIDADO CHAR(1),
    ADD FECHA_HORA_ULT_MODIF FECHA_Y_HORA;
