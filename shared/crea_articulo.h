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
#include <functional>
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
    // The key role of the SKU's key row, in place of role 17.
    int64_t rolClaveArtId = 17;
    // True: a name that an ARTICULOS row already has exactly is refused, with the error
    // "El nombre del producto ya se encuentra registrado en Ordaxis." and nothing written.
    bool nombreUnico = false;
    // When set, a failed row is told here, as the caller's box: "Error1: " (the article), "Error2: "
    // (its tax), "Error3: " (its price), "Error4: " (its key) or "ErrorG: " (anything else) + the
    // database's message; the result is then 0 with an empty `error`, the failure having been told.
    std::function<void(const std::string&)> avisaFallo{};
};

// The ERP's default tax (IMPUESTOS with ES_PREDET 'S'), which every created article takes; 0 when
// none is marked.
int64_t ImpuestoPredeterminado(db::Transaction& tr);

// "El nombre del producto ya se encuentra registrado en Ordaxis." when an ARTICULOS row already has
// exactly this name; empty when the name is free.
std::string NombreRegistrado(db::Transaction& tr, const std::string& nombre);

// The rows of the article; its new id, or 0 with `error` (the database's message) when the article
// could not be created, with none of its rows left behind.
int64_t CreaArticuloFilas(db::Transaction& tr, const ArticuloNuevo& articulo, std::string& error);

}  // namespace sorvex
