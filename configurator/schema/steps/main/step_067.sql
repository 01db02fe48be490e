-- SKU of the parent product of a WooCommerce variant group.
ALTER TABLE ZELTAR_VARIANTES_WC_ENC ADD SKU VARCHAR(50);
