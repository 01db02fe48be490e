#pragma once
// The Mercado Libre worker of one seller account (1, 2 or 3; store codes M, M2, M3) and its order pull.
//
// The order pull runs on the shared order-pull routine (engine/connectors/common/order_pull.h): main
// transaction, account check (ValidacionesMercadoLibre, a fresh token), savepoint "GUARDAR" per order,
// one commit, the store log saved as one ZELTAR_LOG_EVENTOS row, the notices. A run that fails with a
// lost connection starts again from the beginning, three starts in all.
//
// Requests, all to the Mercado Libre API over HTTPS with the token in the query (Mercado Pago for the
// payments): the order count (orders/search, limit 1), the pages of 50 orders of the period
// (paid and confirmed orders created between the period's first day 00:00 and its last day 23:59:59
// UTC), and per order its shipment, its payments (extra discount on), the discounts of lines without a
// gross price, the listings of lines without a seller SKU, the buyer and the shipment again for the
// consignee, and the buyer message when the account sends it.
//
// Per order: the shipment routes Mercado Full orders to the Full customer and warehouse; the lines are
// mapped and staged under the run's PROCESO_ID and read back; the customer and address are found or
// created (Consignatario); the writer writes the point-of-sale ('O', 'V') or sales ('P', 'R') document
// and the processed mark. An order of another document type is rolled back without a line. The
// shipment, buyer or payment reads failing for a moment (a transport failure, 429 or 5xx) fail the
// order, which keeps no mark for a later run. A count or page that cannot be read gets its line and
// the run commits what it read. The buyer messages go out right after the run's commit (before the
// notices, whatever becomes of them), only from the attempt that committed: one per pack (the order
// id without one) of which the run wrote an order, none for a pack one of whose orders the run's
// pages showed already marked before the run. Lines go to the event log and the store log, except
// "Documento creado: " and the buyer message's outcome (event log only). CorridaCancelada passes through.
#include <optional>
#include <string_view>

#include "engine/connectors/common/order_pull.h"
#include "engine/core/engine_context.h"
#include "engine/core/store_workers.h"

namespace sorvex::engine::mercadolibre {

namespace textos {
inline constexpr std::string_view kPlataforma = "Mercado Libre";
inline constexpr std::string_view kSinResultados = "No se encontraron resultados en el periodo indicado.";
inline constexpr std::string_view kAsociar =
    "*Para asociar un artículo existente en Mercado libre con uno en Ordaxis debe asignar la misma clave de "
    "Mercado libre a una de las claves del articulo en Ordaxis.*";
inline constexpr std::string_view kTiempoAgotado =
    "Se agoto el tiempo de espera con Mercado libre, utilice un periodo de búsqueda de documentos mas corto.";
inline constexpr std::string_view kDocumentoCreado = "Documento creado: ";
inline constexpr std::string_view kOrdenNoValida = "El identificador de la orden no es válido.";
}  // namespace textos

// Run starts in all when the run fails with a lost connection.
inline constexpr int kIntentosPedidos = 3;

// The order pull of account `cuenta` for the period of lTipo (1 scheduled, 2 "Sincronizar ahora").
// Never throws a std::exception; the result is for tests.
connectors::ResultadoPull DocumentosMercadoLibre(EngineContext& ctx, int cuenta, int lTipo);

class MercadoLibreWorker : public StoreWorker {
public:
    MercadoLibreWorker(EngineContext& ctx, int cuenta) : ctx_(ctx), cuenta_(cuenta) {}

    // The order pull; the drivers do not read the result.
    bool Documentos(int lTipo) override;
    // The article pushes (mercadolibre_articles.h): catalogue listings, own listings, duplicate
    // listings. The drivers do not read the results.
    bool Catalogos(const db::Timestamp& fechaCorte) override;
    bool Articulos(const std::optional<db::Timestamp>& fechaCorte) override;
    bool Duplicados(const db::Timestamp& fechaCorte) override;
    // The variant push (mercadolibre_variants.h); the drivers do not read the result.
    bool Variantes(const db::Timestamp& fechaCorte) override;

    int cuenta() const { return cuenta_; }

private:
    EngineContext& ctx_;
    int cuenta_;
};

}  // namespace sorvex::engine::mercadolibre
