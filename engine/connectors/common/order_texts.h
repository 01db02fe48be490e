#pragma once
// The order-failure text of a document the writer could not finish, in the words of each store: the
// header, folio and finishing texts are the same everywhere, the row text differs.
#include <string>

#include "engine/core/document_writer.h"

namespace sorvex::engine::connectors {

// "Inicio del documento: " for the header; `detalle` + "\rError: " for a row; "Ocurrió un error al
// aplicar el documento. \rError: " for the folio and the point-of-sale finish; "Ocurrió un error al
// aplicar la factura. \rError: " for the sales finish; the writer's own text otherwise.
std::string textoFalloEscritura(const ResultadoOrden& r, bool puntoDeVenta, const std::string& detalle);

}  // namespace sorvex::engine::connectors
