ALTER TABLE ZELTAR_TIENDAS_LINEA
    ADD TIPO_STOCK            CHAR(1),   -- E: existing units, D: available units
    ADD COMPROMETER_UNIDADES  CHAR(1);
