#pragma once
// The option matrix: one detail row per combination of a variant header's values, kept in step with
// the header's attributes and values. The editors run it after every attribute or value change, and
// the imports that build groups from a store's options run the same routine over their tables.
#include <cstdint>
#include <string>

#include "platform/db/db.h"

namespace sorvex::variants {

// One store kind's variant tables (all names are fixed in the code).
struct TablasVariante {
    std::string encabezado;  // header: VARIANTE_ENC_ID, TIENDA_ID, NOMBRE
    std::string atributos;   // empty for the kinds without attributes of their own
    std::string valores;
    std::string detalle;     // VARIANTE_DET_ID, VARIANTE_ENC_ID, ARTICULO_ID, CLAVE_ARTICULO, VALOR_ID_n
    std::string matriz;      // the procedure giving VALOR_ID1..VALOR_IDn per combination
    int posiciones = 3;      // value positions per detail row (the portal: 6)
};

const TablasVariante& tablasShopify();
const TablasVariante& tablasWooCommerce();
const TablasVariante& tablasPortal();

// Marks the header's detail rows 'N', confirms the row of every combination the procedure gives
// (its article link unchanged) or inserts it without article, then deletes the rows left 'N' with
// their links. Runs in `tr`; errors reach the caller.
void GeneraMatriz(db::Transaction& tr, const TablasVariante& t, int64_t varianteEncId);

}  // namespace sorvex::variants
