#pragma once
// Pieces of an order's conversion that the stores mapping orders the same way share: the article of a
// store SKU among the listing links or the Ordaxis keys, the consignee's address among the customer's, the document rows
// from the staged rows, and the failure text of a document the writer could not finish.
#include <string>
#include <utility>
#include <vector>

#include "engine/connectors/common/order_pull.h"
#include "engine/core/document_writer.h"

namespace sorvex::engine::connectors {

// The article of the account's listing link whose id in the store is `idTienda` (the first found), 0
// when none.
int64_t articuloEnlazado(db::Transaction& tr, int64_t tiendaLineaId, const std::string& idTienda);

// The article's first Ordaxis key (the first row found), "" when it has none.
std::string primeraClave(db::Transaction& tr, int64_t articuloId);

// The article whose Ordaxis key is `clave` (as given; the first row found), 0 when none.
int64_t articuloPorClave(db::Transaction& tr, const std::string& clave);

// The customer's address named `nombre` (case aside), 0 when none.
int64_t direccionPorNombre(db::Transaction& tr, int64_t clienteId, const std::string& nombre);

// The order's staged rows of this run as document rows: the article's first key, the units and total as
// staged, the unit price total / units. A row of 0 units fails the order (its price cannot be known).
std::vector<RenglonDocumento> renglonesPreparados(OrderPull& run, const std::string& clave);

// Fails the order (std::runtime_error) when a row has 0 units or fewer: "La partida del artículo " +
// `clave` + " tiene " + units + " unidades; no se escribió el pedido.". A store returns a line with a
// negative quantity; written, it would be a document line of negative units at a negative price. The
// pulls with a text of their own for 0 units check that first.
void compruebaUnidades(const std::string& clave, const db::Decimal& unidades);

// "Inicio del documento: " for the header; `detalle` + "\rError: " for a row; "Ocurrió un error al
// aplicar el documento. \rError: " for the folio and the point-of-sale finish; "Ocurrió un error al
// aplicar la factura. \rError: " for the sales finish; the writer's own text otherwise.
std::string textoFalloEscritura(const ResultadoOrden& r, bool puntoDeVenta, const std::string& detalle);

// The first column of the first row of a query with its bound parameters; 0 when it gives no row.
int64_t primerId(db::Transaction& tr, const std::string& sql, const std::vector<std::pair<std::string, db::Value>>& params);

}  // namespace sorvex::engine::connectors
