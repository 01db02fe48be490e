/*
 * Builds the failure text for a document the writer could not finish, choosing a Spanish prefix by
 * the step where it stopped and appending the writer's error.
 */
#include "engine/connectors/common/order_texts.h"

namespace sorvex::engine::connectors {

std::string textoFalloEscritura(const ResultadoOrden& r, bool puntoDeVenta, const std::string& detalle) {
    switch (r.paso) {
    case PasoOrden::Encabezado: return "Inicio del documento: " + r.error;
    // The \r puts the writer's error on its own line, after the row text the caller supplies.
    case PasoOrden::Detalle: return detalle + "\rError: " + r.error;
    case PasoOrden::Folio: return "Ocurrió un error al aplicar el documento. \rError: " + r.error;
    case PasoOrden::Terminar:
        return (puntoDeVenta ? "Ocurrió un error al aplicar el documento. \rError: "
                             : "Ocurrió un error al aplicar la factura. \rError: ") +
               r.error;
    default: return r.error;
    }
}

}  // namespace sorvex::engine::connectors
