/*
 * Helpers for writing an order document. They look up article and address ids by key, link or
 * name, and turn the rows staged under an order key into document lines with unit prices. They
 * check unit counts and word a failed write by the step where it stopped. The lookups return 0
 * when no row matches.
 */
#include "engine/connectors/common/order_document.h"
#include "engine/connectors/common/number_text.h"
#include "platform/text/characters.h"
#include "platform/text/reply_quote.h"

#include <stdexcept>

namespace sorvex::engine::connectors {

namespace {

// Executes the query and returns the first column of the first row, or 0 when there is no row.
int64_t primerId(db::Query& q) {
    q.execute();
    return q.next() ? q.field(0).asInt() : 0;
}

}  // namespace

std::string primeraClave(db::Transaction& tr, int64_t articuloId) {
    db::Query q(tr, "SELECT FIRST 1 CLAVE_ARTICULO FROM CLAVES_ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID");
    q.setParam("ARTICULO_ID", articuloId);
    q.execute();
    // Returns an empty string when the article has no key.
    return q.next() ? q.field(0).asString() : std::string();
}

int64_t articuloEnlazado(db::Transaction& tr, int64_t tiendaLineaId, const std::string& idTienda) {
    db::Query q(tr, "SELECT FIRST 1 ARTICULO_ID FROM ZELTAR_ARTICULOS_ENVIADOS "
                    "WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID AND ID_TIENDA = :ID_TIENDA");
    q.setParam("TIENDA_LINEA_ID", tiendaLineaId);
    q.setParam("ID_TIENDA", idTienda);
    const int64_t id = primerId(q);
    // A stored id of zero or below also reads as 0, the same as no match.
    return id > 0 ? id : 0;
}

int64_t articuloPorClave(db::Transaction& tr, const std::string& clave) {
    db::Query q(tr,
                "SELECT A.ARTICULO_ID, B.NOMBRE FROM CLAVES_ARTICULOS A "
                "INNER JOIN ARTICULOS B ON (A.ARTICULO_ID = B.ARTICULO_ID) "
                "WHERE CLAVE_ARTICULO = :CLAVE_ARTICULO");
    q.setParam("CLAVE_ARTICULO", clave);
    // Only the first column is read; the first matching row wins.
    const int64_t id = primerId(q);
    return id > 0 ? id : 0;
}

int64_t direccionPorNombre(db::Transaction& tr, int64_t clienteId, const std::string& nombre) {
    // Both sides are uppercased, so the recipient name matches regardless of case.
    db::Query q(tr, "SELECT DIR_CLI_ID FROM DIRS_CLIENTES WHERE CLIENTE_ID = :CLIENTE_ID "
                    "AND UPPER(NOMBRE_CONSIG) = UPPER(:NOMBRE_CONSIG)");
    q.setParam("CLIENTE_ID", clienteId);
    q.setParam("NOMBRE_CONSIG", nombre);
    return primerId(q);
}

std::vector<RenglonDocumento> renglonesPreparados(OrderPull& run, const std::string& clave) {
    std::vector<RenglonDocumento> out;
    for (const FilaPreparada& fila : run.staged(clave)) {
        const std::string claveArt = primeraClave(run.tr(), fila.articuloId);
        // Zero units is refused here, before the division below, with its own message. Negative
        // units then fail in compruebaUnidades.
        if (fila.unidades.isZero())
            throw std::runtime_error("La partida del artículo " + text::citaRespuesta(claveArt) +
                                     " tiene 0 unidades; no es posible calcular su precio unitario.");
        compruebaUnidades(claveArt, fila.unidades);
        out.push_back({.articuloId = fila.articuloId,
                       .claveArticulo = claveArt,
                       .unidades = fila.unidades,
                       .precioUnitario = fila.totalPartida.divide(fila.unidades, 6),
                       .descuento = db::Decimal(),
                       .importeTotal = fila.totalPartida});
    }
    return out;
}

void compruebaUnidades(const std::string& clave, const db::Decimal& unidades) {
    // Only strictly positive units pass. The message shows the count through textoDecimal, so
    // -2.50 reads "-2.5".
    if (unidades > db::Decimal()) return;
    throw std::runtime_error("La partida del artículo " + text::citaRespuesta(clave) + " tiene " + textoDecimal(unidades) +
                             " unidades; no se escribió el pedido.");
}

std::string textoFalloEscritura(const ResultadoOrden& r, bool puntoDeVenta, const std::string& detalle) {
    // The text is chosen by the step where the write stopped, with "\r" before the error. The
    // final step is worded for a point-of-sale document or for an invoice, and any other step
    // gives the error alone.
    switch (r.paso) {
    case PasoOrden::Encabezado: return "Inicio del documento: " + r.error;
    case PasoOrden::Detalle: return detalle + "\rError: " + r.error;
    case PasoOrden::Folio: return "Ocurrió un error al aplicar el documento. \rError: " + r.error;
    case PasoOrden::Terminar:
        return (puntoDeVenta ? "Ocurrió un error al aplicar el documento. \rError: "
                             : "Ocurrió un error al aplicar la factura. \rError: ") +
               r.error;
    default: return r.error;
    }
}

// Passes the statement and its name-value parameters to db::primerEntero.
int64_t primerId(db::Transaction& tr, const std::string& sql, const std::vector<std::pair<std::string, db::Value>>& params) {
    return db::primerEntero(tr, sql, params);
}

}  // namespace sorvex::engine::connectors
