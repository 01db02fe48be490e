/*
 * Builds the Shopify admin order addresses and request headers, reads an article's stored image
 * URLs and sends JSON writes. ConsumoAPIShopify is the write path: it takes its headers from
 * cabecerasShopify, sends through ctx.http and leaves the status and body in ctx.requests.
 * imagenesTienda reads through transaccionActiva, which starts the context's shared transaction
 * when it is idle.
 */
#include "engine/connectors/shopify/shopify_api.h"

#include <stdexcept>

namespace sorvex::engine::shopify {

namespace {

// Both bounds carry the fixed -04:00 offset, running from the first second of the first day to the
// last second of the last day. A period with equal dates therefore covers that whole day in that
// offset.
std::string periodo(const std::string& fechaIni, const std::string& fechaFin) {
    return "created_at_min=" + fechaIni + "T00:00:00-04:00&created_at_max=" + fechaFin + "T23:59:59-04:00";
}

}  // namespace

const char* codigoShopify(int cuenta) {
    static const char* const codigos[3] = {"S", "S2", "S3"};
    // Accounts are 1-based, and the range check comes before the index, so 0 or 4 throws instead
    // of reading outside the table.
    if (cuenta < 1 || cuenta > 3) throw std::invalid_argument("Cuenta de Shopify no válida");
    return codigos[cuenta - 1];
}

std::vector<std::string> imagenesTienda(EngineContext& ctx, int ArticuloID, int IdTienda) {
    // The query has no ORDER BY, so the URLs come in whatever order the database returns them.
    db::Query q(transaccionActiva(ctx),
                "SELECT IMAGEN FROM ZELTAR_IMAGENES_ARTICULOS "
                "WHERE ARTICULO_ID = :ARTICULO_ID AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID "
                "AND (IMAGEN <> '' AND IMAGEN IS NOT NULL) ");
    q.setParam("ARTICULO_ID", ArticuloID);
    q.setParam("TIENDA_LINEA_ID", IdTienda);
    q.execute();
    std::vector<std::string> out;
    while (q.next()) out.push_back(q.field("IMAGEN").asString());
    return out;
}

db::Transaction& transaccionActiva(EngineContext& ctx) {
    db::Transaction& tr = *ctx.trTrans;
    // Starts the transaction only when idle and never commits it; ending the shared transaction is
    // up to the caller.
    if (!tr.isActive()) tr.start();
    return tr;
}

std::vector<std::string> cabecerasShopify(const std::string& token) {
    return {"Content-Type:application/json; charset=UTF-8", "X-Shopify-Access-Token:" + token,
            "Accept-Encoding: identity"};
}

void ConsumoAPIShopify(EngineContext& ctx, const std::string& URL, const std::string& Cuerpo,
                       const std::string& Tipo, const std::string& TokenTienda) {
    // Cleared before sending: if send raises, gRespuesta is empty while gRespuestaPost keeps the
    // previous status.
    ctx.requests.gRespuesta.clear();
    net::HttpRequest request;
    // Only the exact string "PUT" selects PUT; "put", "" or "PATCH" all send a POST.
    request.method = Tipo == "PUT" ? "PUT" : "POST";
    request.url = URL;
    request.headers = cabecerasShopify(TokenTienda);
    request.body = Cuerpo;
    const net::HttpResponse response = ctx.http.send(request);
    ctx.requests.gRespuestaPost = response.status;
    ctx.requests.gRespuesta = response.body;
}

std::string urlConteoPedidos(const std::string& base, const std::string& fechaIni, const std::string& fechaFin) {
    return base + "/orders/count.json?" + periodo(fechaIni, fechaFin) + "&status=any";
}

std::string urlPaginaPedidos(const std::string& base, const std::string& fechaIni, const std::string& fechaFin,
                             int64_t sinceId) {
    // sinceId is written in full through std::to_string, so ids beyond 32 bits stay exact; each
    // page asks for at most 100 orders.
    return base + "/orders.json?" + periodo(fechaIni, fechaFin) + "&limit=100&status=any&since_id=" +
           std::to_string(sinceId);
}

std::string urlSurtidoPedido(const std::string& base, int64_t pedidoId) {
    return base + "/orders/" + std::to_string(pedidoId) + "/fulfillment_orders.json";
}

}  // namespace sorvex::engine::shopify
