#pragma once
// The rows of a new Ordaxis article made from a store listing: the article, its tax, its price in one
// price list and its SKU key. One routine for the engine's document writer, the utilities window's
// import of listings and the configurator's article creation; each caller prepares the values
// (description cleaned or only trimmed, the price read from the listing) and says by its options what
// a failure of the tax or price row means.
//
// The article and key rows are whole or nothing: they are written under a savepoint of their own,
// rolled back to it on a failure. Nothing is committed.
#include <cstdint>
#include <string>

#include "platform/db/db.h"

namespace sorvex {

struct ArticuloNuevo {
    std::string nombre;         // NOMBRE, as given
    std::string notasVentas;    // NOTAS_VENTAS, as given
    int64_t impuestoId = 0;     // IMPUESTOS_ARTICULOS row with TIPO_SELECCION 'T'
    int64_t precioEmpresaId = 0;
    db::Decimal precio{};       // the price with its tax; stored without it (PRECIO_CON_IMPTO), currency 1
    db::Timestamp fecha{};      // FECHA_HORA_ULT_MODIF of the price
    std::string sku;            // CLAVES_ARTICULOS key of role 17; empty: no key row
    // True: a failed tax or price row is passed over and the article still counts as created.
    bool ignoraFallosImpuestoPrecio = false;
};

// The rows of the article; its new id, or 0 with `error` (the database's message) when the article
// could not be created, with none of its rows left behind.
int64_t CreaArticuloFilas(db::Transaction& tr, const ArticuloNuevo& articulo, std::string& error);

}  // namespace sorvex
