#include "tests/support/fake_mercadolibre.h"

#include <algorithm>
#include <charconv>

#include "tests/support/test_ca.h"

namespace sorvex::testkit {
namespace {

using json = nlohmann::json;

constexpr const char* kHostML = "api.mercadolibre.com";
constexpr const char* kHostMP = "api.mercadopago.com";

// A numeric id goes out as a JSON number, as Mercado Libre sends its ids; anything else as text.
json idJson(const std::string& id) {
    // An empty id becomes JSON null, which is how empty pack ids and similar fields go out.
    if (id.empty()) return nullptr;
    int64_t number = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), number);
    // Only a whole, non-negative number that fits int64_t becomes a JSON number: "2000001" gives
    // 2000001, while "MLM100", "12a", "-5" and a 25-digit string stay text.
    if (error == std::errc() && end == id.data() + id.size() && id[0] != '-') return number;
    return id;
}

Reply jsonReply(int status, const json& body) { return Reply::json(status, body.dump()); }

// The item as GET /items/{id} gives it.
json itemJson(const FakeMercadoLibre::Listado& l) {
    json variations = json::array();
    // Variation ids are made up from the count alone: three variations give ids 1000, 1001 and
    // 1002.
    for (int i = 0; i < l.variaciones; ++i) variations.push_back({{"id", 1000 + i}});
    return {{"id", l.id},
            {"title", l.titulo},
            {"price", l.precio},
            {"status", l.estado},
            {"variations", variations},
            {"attributes", l.atributos},
            {"user_product_id", l.userProduct.empty() ? json(nullptr) : json(l.userProduct)},
            {"shipping", {{"logistic_type", l.logistica}}},
            {"deal_ids", l.oferta ? json::array({"DEAL1"}) : json::array()},
            {"tags", l.etiquetas}};
}

// The path segment at `index` ("/orders/2000/shipments", 2 gives "2000").
std::string segmento(const std::string& path, size_t index) {
    // Skips `index` slashes and starts just past the last one. With no slash left, the segment is
    // empty. The path is expected to begin with '/', so index 1 is the first real segment.
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) {
        start = path.find('/', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    // When no further '/' follows, find gives npos, and the length wraps to a huge value that
    // substr clamps, so the rest of the path is taken: ("/items/MLM1", 2) gives "MLM1".
    return path.substr(start, path.find('/', start) - start);
}

// Parses a query value as int, falling back to `porDefecto` when it is absent, not a number, out
// of range or has trailing text ("12x" gives the default).
int entero(const std::optional<std::string>& text, int porDefecto) {
    if (!text) return porDefecto;
    int value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    return error == std::errc() && end == text->data() + text->size() ? value : porDefecto;
}

}  // namespace

// The store serves TLS so that clients verify it with the test CA.
FakeMercadoLibre::FakeMercadoLibre() : store_({.tls = true}) {
    // Wraps a route tag into a handler that forwards to responde(). The handler captures `this`,
    // so the fake must outlive its store's server.
    auto ruta = [this](Ruta r) { return [this, r](const RecordedRequest& request) { return responde(r, request); }; };
    // Later routes win: the order route's pattern also matches "/orders/search", which comes after it.
    store_.onPattern("GET", "/orders/[^/]+", ruta(Ruta::Orden));
    // Registered after the bare order route so that "/orders/{id}/shipments" reaches the shipment
    // handler rather than the order one.
    store_.onPattern("GET", "/orders/[^/]+/shipments", ruta(Ruta::Envio));
    store_.onPattern("GET", "/orders/[^/]+/discounts", ruta(Ruta::Descuentos));
    store_.on("GET", "/orders/search", ruta(Ruta::Busqueda));
    store_.on("POST", "/oauth/token", ruta(Ruta::Token));
    store_.on("GET", "/items", ruta(Ruta::Publicaciones));
    store_.onPattern("GET", "/v1/payments/[^/]+", ruta(Ruta::Pago));
    store_.onPattern("POST", "/marketplace/messages/packs/[^/]+", ruta(Ruta::Mensaje));
    // One path for two calls: the seller's scan of every listing (search_type=scan) and the look-up of a
    // listing by SKU (seller_sku).
    store_.onPattern("GET", "/users/[^/]+/items/search", [this](const RecordedRequest& request) {
        // Which Ruta a request is recorded under depends on its query, so solicitudes(Escaneo) and
        // solicitudes(BusquedaSku) count the two kinds apart even though they share a path.
        return responde(request.queryParam("search_type") == "scan" ? Ruta::Escaneo : Ruta::BusquedaSku, request);
    });
    // This comes after the user search and before the description, stock and variation routes.
    // Under the later-wins rule those longer paths keep their own handlers.
    store_.onPattern("GET", "/items/[^/]+", ruta(Ruta::Item));
    store_.onPattern("GET", "/items/[^/]+/description", ruta(Ruta::Descripcion));
    store_.onPattern("GET", "/user-products/[^/]+/stock", ruta(Ruta::Stock));
    store_.onPattern("PUT", "/user-products/[^/]+/stock/type/seller_warehouse", ruta(Ruta::StockPut));
    store_.onPattern("PUT", "/items/[^/]+", ruta(Ruta::ItemPut));
    store_.on("POST", "/items", ruta(Ruta::ItemPost));
    store_.onPattern("GET", "/items/[^/]+/variations/[^/]+", ruta(Ruta::Variacion));
    // Only the MLM site's predictor is routed; other sites fall to the store's own handling.
    store_.on("GET", "/sites/MLM/domain_discovery/search", ruta(Ruta::Categoria));
}

void FakeMercadoLibre::categoriaPredicha(const std::string& q, const std::string& categoryId) {
    std::lock_guard lock(mutex_);
    // One category per exact query text; a second call for the same text replaces it.
    categorias_[q] = categoryId;
}

void FakeMercadoLibre::listado(Listado l) {
    std::lock_guard lock(mutex_);
    // Keyed by listing id: loading a listing with an existing id replaces the earlier one whole.
    listados_[l.id] = std::move(l);
}

void FakeMercadoLibre::stockUsuario(const std::string& userProduct, json locations, const std::string& version) {
    std::lock_guard lock(mutex_);
    // The version is the text the stock read sends in "x-version". A PUT must echo it, and a
    // successful PUT increments it numerically.
    stocks_[userProduct] = {std::move(locations), version};
}

json FakeMercadoLibre::ubicacionVendedor(const std::string& storeId, const std::string& nodeId) {
    // A seller-warehouse location with quantity 0, ready to put in the locations passed to
    // stockUsuario().
    return {{"type", "seller_warehouse"}, {"store_id", storeId}, {"network_node_id", nodeId}, {"quantity", 0}};
}

std::vector<std::string> FakeMercadoLibre::connectTo() const {
    // One connect-to entry per host, both pointing at this store, so the client keeps the real
    // host names for TLS and the Host header.
    return {store_.connectTo(kHostML), store_.connectTo(kHostMP)};
}

net::HttpClientSettings FakeMercadoLibre::clientSettings(long timeoutMs) const {
    return net::HttpClientSettings{.caFile = testCaFile(), .timeoutMs = timeoutMs, .connectTo = connectTo()};
}

void FakeMercadoLibre::aplicacion(Aplicacion app) {
    std::lock_guard lock(mutex_);
    // Applications are kept in insertion order. Token requests and token checks take the first one
    // matching, so a duplicate client id or token only shadows later ones.
    apps_.push_back(std::move(app));
}

void FakeMercadoLibre::ordenes(const std::string& sellerId, std::vector<json> results) {
    std::lock_guard lock(mutex_);
    ordenes_[sellerId] = std::move(results);
    // Loading orders drops any count set with totalOrdenes(), so a count must be set after the
    // orders for it to take effect.
    totales_.erase(sellerId);
}

void FakeMercadoLibre::totalOrdenes(const std::string& sellerId, int total) {
    std::lock_guard lock(mutex_);
    totales_[sellerId] = total;
}

void FakeMercadoLibre::envio(const std::string& orderId, json shipment) {
    std::lock_guard lock(mutex_);
    envios_[orderId] = std::move(shipment);
}

void FakeMercadoLibre::descuentos(const std::string& orderId, json reply) {
    std::lock_guard lock(mutex_);
    descuentos_[orderId] = std::move(reply);
}

void FakeMercadoLibre::detalleOrden(const std::string& orderId, json order) {
    std::lock_guard lock(mutex_);
    detalles_[orderId] = std::move(order);
}

void FakeMercadoLibre::publicacion(const std::string& itemId, json attributes) {
    std::lock_guard lock(mutex_);
    publicaciones_[itemId] = std::move(attributes);
}

void FakeMercadoLibre::pago(const std::string& paymentId, json payment) {
    std::lock_guard lock(mutex_);
    pagos_[paymentId] = std::move(payment);
}

void FakeMercadoLibre::publicacionesVendedor(const std::string& userId, std::vector<std::string> ids,
                                             std::optional<std::string> total) {
    std::lock_guard lock(mutex_);
    vendedores_[userId] = {std::move(ids), std::move(total)};
}

void FakeMercadoLibre::cuerpoPublicacion(const std::string& itemId, json body) {
    std::lock_guard lock(mutex_);
    cuerpos_[itemId] = std::move(body);
}

void FakeMercadoLibre::atributosVariacion(const std::string& itemId, const std::string& variationId, json attributes) {
    std::lock_guard lock(mutex_);
    // The key joins item and variation with '/', the same form responde() builds from the path for
    // Ruta::Variacion.
    variaciones_[itemId + "/" + variationId] = std::move(attributes);
}

void FakeMercadoLibre::guion(Ruta ruta, std::vector<Reply> replies) {
    // Appends to whatever is already queued for the route, so successive calls extend one script.
    std::lock_guard lock(mutex_);
    // A reply with neither a status nor a dropped connection stands for the normal answer.
    for (auto& r : replies)
        guiones_.append(ruta, r.status != 0 || r.drop ? std::optional<Reply>(std::move(r)) : std::nullopt);
}

std::vector<RecordedRequest> FakeMercadoLibre::solicitudes(Ruta ruta) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> found;
    // Copies under the lock in arrival order; this includes requests that got a scripted reply.
    for (const auto& [r, request] : recibidas_)
        if (r == ruta) found.push_back(request);
    return found;
}

std::vector<std::string> FakeMercadoLibre::secretosRecibidos() const {
    std::vector<std::string> secrets;
    for (const auto& request : solicitudes(Ruta::Token))
        secrets.push_back(request.queryParam("client_secret").value_or("<none>"));
    return secrets;
}

// Reads apps_ without locking; callers must already hold mutex_, as normal() does through
// responde().
bool FakeMercadoLibre::tokenValido(const RecordedRequest& request) const {
    const auto token = request.queryParam("access_token");
    // An absent or empty token is refused even if some application was loaded with an empty token.
    if (!token || token->empty()) return false;
    return std::any_of(apps_.begin(), apps_.end(), [&](const Aplicacion& a) { return a.token == *token; });
}

void FakeMercadoLibre::alRecibir(Ruta ruta, std::function<void(const RecordedRequest&)> aviso) {
    std::lock_guard lock(mutex_);
    // A single callback per route; setting another one replaces it.
    avisos_[ruta] = std::move(aviso);
}

Reply FakeMercadoLibre::responde(Ruta ruta, const RecordedRequest& request) {
    // The callback is copied out under the lock and called after releasing it. mutex_ is not
    // recursive, so a callback that calls solicitudes() or a setter would otherwise deadlock.
    std::function<void(const RecordedRequest&)> aviso;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = avisos_.find(ruta); it != avisos_.end()) aviso = it->second;
    }
    if (aviso) aviso(request);
    std::lock_guard lock(mutex_);
    // Recording happens before the script is consulted, so scripted failures and retries all count
    // in solicitudes().
    recibidas_.emplace_back(ruta, request);
    // A scripted reply skips every check in normal(), including the Content-Type and token checks.
    // A sigue() entry yields no reply and falls through to the normal answer.
    if (std::optional<Reply> scripted = guiones_.next(ruta)) return *scripted;
    const std::string path = request.path();
    std::string id;
    switch (ruta) {
        case Ruta::Envio:
        case Ruta::Descuentos:
        // "/orders/2000/shipments" gives "2000" for all three order routes.
        case Ruta::Orden: id = segmento(path, 2); break;
        // "/v1/payments/9000001" gives "9000001".
        case Ruta::Pago: id = segmento(path, 3); break;
        // "/marketplace/messages/packs/77" gives the pack id "77".
        case Ruta::Mensaje: id = segmento(path, 4); break;
        case Ruta::Escaneo:
        case Ruta::BusquedaSku:
        case Ruta::Item:
        case Ruta::Descripcion:
        case Ruta::Stock:
        case Ruta::StockPut:
        // For the user search this is the user id ("/users/123/items/search" gives "123"); for the
        // others it is the item or user-product id.
        case Ruta::ItemPut: id = segmento(path, 2); break;
        // "/items/MLM1/variations/55" gives "MLM1/55", the key atributosVariacion() stores under.
        case Ruta::Variacion: id = segmento(path, 2) + "/" + segmento(path, 4); break;
        // Token, Busqueda, Publicaciones, ItemPost and Categoria take their inputs from the query
        // or body instead of the path.
        default: break;
    }
    return normal(ruta, request, id);
}

Reply FakeMercadoLibre::normal(Ruta ruta, const RecordedRequest& request, const std::string& id) {
    // Checked before the token, so a GET without a JSON Content-Type gets 400 even with a bad
    // token, and this applies to the public routes too.
    if (request.method == "GET" && !request.header("Content-Type").value_or("").starts_with("application/json"))
        return jsonReply(400, {{"message", "Content-Type application/json required"}, {"status", 400}});
    // Token, multi-get and category routes are public. A single item is public only when no
    // access_token is sent; sending one, even a wrong one, makes it checked.
    const bool conToken = ruta != Ruta::Token && ruta != Ruta::Publicaciones && ruta != Ruta::Categoria &&
                          (ruta != Ruta::Item || request.queryParam("access_token").has_value());
    if (conToken && !tokenValido(request))
        return jsonReply(401, {{"message", "invalid access token"}, {"error", "unauthorized"}, {"status", 401}});
    const json notFound = {{"message", "not found"}, {"error", "not_found"}, {"status", 404}};

    switch (ruta) {
        case Ruta::Token: {
            const std::string clientId = request.queryParam("client_id").value_or("");
            const std::string secret = request.queryParam("client_secret").value_or("");
            // A request with the wrong grant type gets the same 400 as one missing id or secret,
            // with the same fixed message.
            if (request.queryParam("grant_type") != "client_credentials" || clientId.empty() || secret.empty())
                return jsonReply(400, {{"message", "The following parameters are required: grant_type, client_id, "
                                                   "client_secret. Missing parameters: client_id, client_secret"},
                                       {"error", "invalid_request"},
                                       {"status", 400}});
            for (const Aplicacion& a : apps_) {
                // Both id and secret must match the same application; the first such application's
                // token is handed out.
                if (a.clientId == clientId && a.secret == secret)
                    return jsonReply(200, {{"access_token", a.token},
                                           {"token_type", "Bearer"},
                                           {"expires_in", 21600},
                                           {"scope", "offline_access read write"},
                                           {"user_id", idJson(a.userId)}});
            }
            return jsonReply(401, {{"message", "invalid client_id or client_secret."},
                                   {"error", "invalid_client"},
                                   {"status", 401}});
        }
        case Ruta::Busqueda: {
            const std::string seller = request.queryParam("seller").value_or("");
            // Negative offsets and limits are clamped to 0; an absent limit is 50.
            const int offset = std::max(0, entero(request.queryParam("offset"), 0));
            const int limit = std::max(0, entero(request.queryParam("limit"), 50));
            const auto found = ordenes_.find(seller);
            const std::vector<json> none;
            // An unknown seller pages over an empty list but still gets 200 with its total.
            const std::vector<json>& all = found == ordenes_.end() ? none : found->second;
            const auto total = totales_.find(seller);
            json results = json::array();
            // Example: with 120 orders, offset 100 and limit 50 give indices 100 to 119, which is
            // 20 results.
            for (int i = offset; i < static_cast<int>(all.size()) && i < offset + limit; ++i) results.push_back(all[i]);
            return jsonReply(200, {{"query", nullptr},
                                   {"results", results},
                                   {"sort", {{"id", "date_asc"}}},
                                   {"paging",
                                    {{"total", total == totales_.end() ? static_cast<int>(all.size()) : total->second},
                                     {"offset", offset},
                                     {"limit", limit}}}});
        }
        case Ruta::Envio: {
            const auto it = envios_.find(id);
            return it == envios_.end() ? jsonReply(404, notFound) : jsonReply(200, it->second);
        }
        case Ruta::Descuentos: {
            const auto it = descuentos_.find(id);
            if (it == descuentos_.end())
                return jsonReply(404, {{"message", "Discounts not found"}, {"error", "discount_not_found"}, {"status", 404}});
            return jsonReply(200, it->second);
        }
        case Ruta::Orden: {
            const auto it = detalles_.find(id);
            return it == detalles_.end() ? jsonReply(404, notFound) : jsonReply(200, it->second);
        }
        case Ruta::Publicaciones: {
            json reply = json::array();
            const std::string pedidos = request.queryParam("ids").value_or("");
            // Splits on commas, including empty pieces: "a,,b" yields "a", "" and "b". The loop
            // ends once `desde` passes the end.
            for (size_t desde = 0; desde <= pedidos.size();) {
                const size_t coma = std::min(pedidos.find(',', desde), pedidos.size());
                const std::string item = pedidos.substr(desde, coma - desde);
                desde = coma + 1;
                const auto l = listados_.find(item);
                // In this first pass, ids without a listing are left out of the reply entirely
                // rather than given a 404 entry.
                if (l == listados_.end()) continue;
                json body = itemJson(l->second);
                body["sold_quantity"] = l->second.vendidos;
                body["shipping"] = {{"logistic_type", l->second.logistica}};
                body["currency_id"] = l->second.moneda;
                body["category_id"] = l->second.categoria;
                body["deal_ids"] = l->second.oferta ? json::array({"DEAL1"}) : json::array();
                body["tags"] = l->second.etiquetas;
                reply.push_back({{"code", 200}, {"body", body}});
            }
            // When any requested id is a loaded listing, only listings answer; cuerpoPublicacion()
            // and publicacion() data is consulted only when none is.
            if (!reply.empty()) return jsonReply(200, reply);
            std::string ids = request.queryParam("ids").value_or("");
            size_t start = 0;
            // Second pass over the same ids. Each id gets exactly one entry, in request order: a
            // full body, then attributes only, then a 404 entry. A body from cuerpoPublicacion()
            // wins over publicacion() data.
            while (start <= ids.size()) {
                const size_t comma = std::min(ids.find(',', start), ids.size());
                const std::string item = ids.substr(start, comma - start);
                if (const auto cuerpo = cuerpos_.find(item); cuerpo != cuerpos_.end()) {
                    json body = cuerpo->second;
                    // The id is forced to the requested one, whatever the stored body holds.
                    body["id"] = item;
                    reply.push_back({{"code", 200}, {"body", body}});
                } else if (const auto it = publicaciones_.find(item); it != publicaciones_.end())
                    reply.push_back({{"code", 200}, {"body", {{"id", item}, {"attributes", it->second}}}});
                else
                    reply.push_back({{"code", 404}, {"body", {{"error", "not_found"}, {"status", 404}}}});
                start = comma + 1;
            }
            return jsonReply(200, reply);
        }
        case Ruta::Escaneo: {
            // The scroll id names the next page: "scroll-N" gives the ids from N * limit on.
            if (request.queryParam("search_type") != "scan") return jsonReply(400, {{"message", "search_type"}, {"status", 400}});
            const auto found = vendedores_.find(id);
            const std::vector<std::string> none;
            const std::vector<std::string>& all = found == vendedores_.end() ? none : found->second.first;
            const int limit = std::max(1, entero(request.queryParam("limit"), 50));
            const std::string scroll = request.queryParam("scroll_id").value_or("");
            // "scroll-2" with limit 50 gives the ids at indices 100 to 149. A missing or foreign
            // scroll id starts at page 0, and limit is at least 1, so the range is never empty by
            // a zero limit.
            const int pagina = scroll.starts_with("scroll-") ? entero(scroll.substr(7), 0) : 0;
            json results = json::array();
            for (int i = pagina * limit; i < static_cast<int>(all.size()) && i < (pagina + 1) * limit; ++i)
                results.push_back(all[i]);
            // The total is sent as text in both cases: the override from publicacionesVendedor()
            // or the list's own size.
            const std::string total = found != vendedores_.end() && found->second.second
                                          ? *found->second.second
                                          : std::to_string(all.size());
            return jsonReply(200, {{"seller_id", id},
                                   {"results", results},
                                   {"scroll_id", "scroll-" + std::to_string(pagina + 1)},
                                   {"paging", {{"total", total}, {"limit", limit}}}});
        }
        case Ruta::BusquedaSku: {
            json results = json::array();
            const std::string sku = request.queryParam("seller_sku").value_or("");
            for (const auto& [itemId, l] : listados_)
                if (l.userId == id && !l.sku.empty() && l.sku == sku) results.push_back(itemId);
            return jsonReply(200, {{"seller_id", id}, {"results", results}, {"paging", {{"total", results.size()}}}});
        }
        case Ruta::Item: {
            const auto l = listados_.find(id);
            return l == listados_.end() ? jsonReply(404, {{"message", "Item with id " + id + " not found"},
                                                          {"error", "not_found"},
                                                          {"status", 404}})
                                        : jsonReply(200, itemJson(l->second));
        }
        case Ruta::Descripcion: {
            const auto l = listados_.find(id);
            if (l == listados_.end()) return jsonReply(404, notFound);
            return jsonReply(200, {{"text", ""}, {"plain_text", l->second.descripcion}});
        }
        case Ruta::Stock: {
            const auto it = stocks_.find(id);
            if (it == stocks_.end()) return jsonReply(404, notFound);
            // The stock version travels only in the "x-version" header, which the PUT route then
            // requires.
            Reply reply = jsonReply(200, {{"user_id", 1}, {"locations", it->second.first}});
            reply.headers.emplace_back("x-version", it->second.second);
            return reply;
        }
        case Ruta::StockPut: {
            const auto it = stocks_.find(id);
            if (it == stocks_.end()) return jsonReply(404, notFound);
            // A missing header counts as the empty version, which never matches a stored one.
            if (request.header("x-version").value_or("") != it->second.second)
                return jsonReply(409, {{"message", "Version mismatch"}, {"error", "conflict"}, {"status", 409}});
            const json body = json::parse(request.body, nullptr, /*allow_exceptions=*/false);
            if (!body.is_object() || !body.contains("locations"))
                return jsonReply(400, {{"message", "body.invalid_field_types"}, {"status", 400}});
            // Only the version advances ("7" becomes "8"); the stored locations are not replaced,
            // and a later read returns the old locations with the new version.
            it->second.second = std::to_string(std::stoll(it->second.second) + 1);
            return jsonReply(200, {{"locations", body["locations"]}});
        }
        case Ruta::ItemPut:
        case Ruta::ItemPost: {
            const json body = json::parse(request.body, nullptr, /*allow_exceptions=*/false);
            if (!body.is_object())
                return jsonReply(400, {{"message", "body.invalid_field_types"}, {"error", "bad_request"}, {"status", 400}});
            // The body is validated before the create branch, so a POST with an invalid body never
            // uses up an id.
            if (ruta == Ruta::ItemPost) {
                // creados_ is per fake and only grows: the first creation gives "MLM9000001", the
                // second "MLM9000002".
                const std::string nuevo = "MLM" + std::to_string(9000000 + ++creados_);
                return jsonReply(201, {{"id", nuevo}, {"status", "active"}});
            }
            // A PUT is accepted for any JSON object as long as the listing exists; the listing
            // itself is left unchanged.
            if (listados_.find(id) == listados_.end())
                return jsonReply(404, {{"message", "Item with id " + id + " not found"}, {"status", 404}});
            return jsonReply(200, {{"id", id}, {"status", "active"}});
        }
        case Ruta::Pago: {
            // Payments answer only when the request reached the Mercado Pago host name; the same
            // path via api.mercadolibre.com gets 404.
            if (request.header("Host") != kHostMP) return jsonReply(404, notFound);
            const auto it = pagos_.find(id);
            return it == pagos_.end() ? jsonReply(404, notFound) : jsonReply(200, it->second);
        }
        case Ruta::Variacion: {
            const auto it = variaciones_.find(id);
            if (it == variaciones_.end()) return jsonReply(404, notFound);
            // The variation id is read again from the path so that a numeric id goes back as a
            // JSON number.
            return jsonReply(200, {{"id", idJson(segmento(request.path(), 4))}, {"attributes", it->second}});
        }
        case Ruta::Categoria: {
            json reply = json::array();
            const auto it = categorias_.find(request.queryParam("q").value_or(""));
            // An unknown query gives 200 with an empty array rather than a 404.
            if (it != categorias_.end())
                reply.push_back({{"domain_id", "MLM-DOMINIO"},
                                 {"domain_name", "Dominio"},
                                 {"category_id", it->second},
                                 {"category_name", "Categoría"},
                                 {"attributes", json::array()}});
            return jsonReply(200, reply);
        }
        case Ruta::Mensaje: {
            const json body = json::parse(request.body, nullptr, /*allow_exceptions=*/false);
            // The pack's existence is not checked; any pack id gets a message id built from it.
            if (!body.is_object() || !body.contains("text"))
                return jsonReply(400, {{"message", "invalid body"}, {"error", "bad_request"}, {"status", 400}});
            return jsonReply(201, {{"id", "msg-" + id}, {"status", "available"}});
        }
    }
    // Reached only for a Ruta with no case above.
    return jsonReply(404, notFound);
}

json FakeMercadoLibre::linea(const Linea& l) {
    // An empty SKU goes out as null. full_unit_price always equals unit_price.
    return {{"item", {{"id", l.itemId}, {"title", l.titulo}, {"seller_sku", l.sku.empty() ? json(nullptr) : json(l.sku)}}},
            {"quantity", l.cantidad},
            {"unit_price", l.precio},
            {"full_unit_price", l.precio},
            {"gross_price", l.bruto},
            {"element_id", idJson(l.elementId)},
            {"sale_fee", l.comision},
            {"currency_id", "MXN"}};
}

json FakeMercadoLibre::orden(const Orden& o) {
    json payments = json::array();
    // Every payment is approved and carries the order and payer ids, each through idJson().
    for (const std::string& p : o.pagos)
        payments.push_back({{"id", idJson(p)},
                            {"order_id", idJson(o.id)},
                            {"payer_id", idJson(o.payerId)},
                            {"status", "approved"}});
    json items = json::array();
    for (const Linea& l : o.lineas) items.push_back(linea(l));
    // The order is always "paid"; the buyer id and every payment's payer id come from the same
    // payerId.
    return {{"id", idJson(o.id)},
            {"status", "paid"},
            {"pack_id", idJson(o.packId)},
            {"seller", {{"id", idJson(o.sellerId)}}},
            {"buyer", {{"id", idJson(o.payerId)}}},
            {"payments", payments},
            {"order_items", items}};
}

json FakeMercadoLibre::envioNormal(const std::string& logisticType) {
    // The shipment id is fixed, so tests that need distinct shipments must change it in the
    // returned JSON.
    return {{"id", 40000001},
            {"logistic_type", logisticType},
            {"shipping_option", {{"processing_time", nullptr}, {"list_cost", 0}}},
            {"receiver_address",
             {{"address_line", "Av. Reforma 222"},
              {"comment", "Entre calles"},
              {"zip_code", "06600"},
              {"city", {{"name", "Cuauhtémoc"}}},
              {"state", {{"name", "Ciudad de México"}}},
              {"country", {{"name", "México"}}},
              {"receiver_phone", "5512345678"},
              {"receiver_name", "María López"}}}};
}

json FakeMercadoLibre::pagoConCargos(const std::vector<Cargo>& cargos) {
    json details = json::array();
    for (const Cargo& c : cargos)
        details.push_back({{"type", c.tipo},
                           {"accounts", {{"from", c.de}, {"to", c.para}}},
                           {"amounts", {{"original", c.importe}, {"refunded", 0}}}});
    // Every charge is built with nothing refunded. The payment id and status are fixed.
    return {{"id", 9000001}, {"status", "approved"}, {"charges_details", details}};
}

// Status 0 without a dropped connection; guion() turns it into an empty slot, and that request
// gets its normal answer.
Reply FakeMercadoLibre::sigue() { return Reply{0, "", {}}; }

Reply FakeMercadoLibre::cortada(std::string body) {
    // Announces 200 bytes more than are sent, so the client sees the connection end before the
    // declared length.
    const std::string length = std::to_string(body.size() + 200);
    return Reply{200, std::move(body), {{"Content-Type", "application/json"}, {"Content-Length", length}}};
}

Reply FakeMercadoLibre::tardia(std::chrono::milliseconds delay, std::string body) {
    Reply reply = Reply::json(200, std::move(body));
    // The reply is a normal 200 JSON reply that the store holds back for `delay`, for exercising
    // client timeouts.
    reply.delay = delay;
    return reply;
}

Reply FakeMercadoLibre::html(int status) {
    // The body is HTML with a text/html type, so a client expecting JSON fails to parse it
    // whatever the status.
    return Reply{status, "<html><body><h1>Error interno</h1></body></html>", {{"Content-Type", "text/html"}}};
}

}  // namespace sorvex::testkit
