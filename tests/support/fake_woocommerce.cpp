/*
 * Scripted fakes of a shop's REST API and of the relay in front of it, each owning a FakeStore
 * whose route handlers call back into answer() with a Route tag. Under mutex_, answer() records
 * the request for that route and serves the next scripted reply if one is queued. Otherwise it
 * checks the credentials in the query and builds the reply from in-memory products, orders and
 * billing details. Catalogue writes are logged as WooCatalogueChange entries and relay pushes as
 * WooRelayPush entries. The relay reads products only through an attached shop's public accessors.
 */
#include "tests/support/fake_woocommerce.h"

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "platform/text/latin1.h"
#include "tests/support/test_ca.h"

namespace sorvex::testkit {

namespace {

// Decodes standard Base64 by adding 6 bits per character and emitting a byte whenever 8 are
// available. bits starts at -8, so after two characters it is 4 and the first byte is cut from the
// top of those 12 bits; four characters give three bytes. Decoding stops at the first '='. A
// character outside the alphabet turns the whole result into a fixed marker text rather than an
// exception.
std::string base64Decode(const std::string& in) {
    static const std::string alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int valor = 0, bits = -8;
    for (char c : in) {
        if (c == '=') break;
        const size_t p = alfabeto.find(c);
        if (p == std::string::npos) return "<base64 no válido>";
        valor = (valor << 6) + static_cast<int>(p);
        bits += 6;
        if (bits >= 0) {
            out.push_back(static_cast<char>((valor >> bits) & 0xFF));
            bits -= 8;
        }
    }
    return out;
}

// The certificate covers the default names plus the relay's host name, so a client sent to that
// host through a connect-to entry accepts it.
std::vector<std::string> nombresRelevo() {
    std::vector<std::string> nombres = defaultServerNames();
    nombres.push_back("relevo.sorvex.mx");
    return nombres;
}

// Pops the next scripted reply for a route. A missing or exhausted script gives nullopt. A nullopt
// entry is consumed and also gives nullopt, so the script {nullopt, reply} lets the first request
// be answered normally and the second with the reply.
template <typename Route>
std::optional<Reply> siguiente(std::map<Route, std::vector<std::optional<Reply>>>& scripts, Route route) {
    auto it = scripts.find(route);
    if (it == scripts.end() || it->second.empty()) return std::nullopt;
    std::optional<Reply> r = it->second.front();
    it->second.erase(it->second.begin());
    return r;
}

// An id as text and as a number (a test may give a product a text id; its number is then 0).
std::string idTexto(const nlohmann::json& id) {
    return id.is_string() ? id.get<std::string>() : std::to_string(id.get<int64_t>());
}
int64_t idNumero(const nlohmann::json& id) { return id.is_number_integer() ? id.get<int64_t>() : 0; }

// Page n (from 1) of a legacy product list, each product with its variations' ids only.
nlohmann::json paginaLegacy(const std::vector<nlohmann::json>& productos, size_t n, size_t tam) {
    nlohmann::json lista = nlohmann::json::array();
    // Indices run from (n-1)*tam up to, but not including, n*tam: n=2 with tam=10 takes products
    // 10 to 19, fewer if the list ends first. Each product is copied, so the stored one keeps its
    // full variation objects.
    for (size_t i = (n - 1) * tam; i < productos.size() && i < n * tam; ++i) {
        nlohmann::json p = productos[i];
        nlohmann::json ids = nlohmann::json::array();
        for (const nlohmann::json& v : p["variations"]) ids.push_back(v["id"]);
        p["variations"] = ids;
        lista.push_back(p);
    }
    return nlohmann::json{{"products", lista}};
}

}  // namespace

nlohmann::json WooCommerceOrders::line(const std::string& sku, const std::string& total, int quantity,
                                       const std::string& tax) {
    char precio[64];
    // The unit price is total divided by quantity, to two decimals, with a quantity of 0 treated
    // as 1: total "100.00" with quantity 3 gives "33.33".
    std::snprintf(precio, sizeof precio, "%.2f", std::strtod(total.c_str(), nullptr) / (quantity ? quantity : 1));
    return {{"sku", sku},          {"name", "Artículo " + sku}, {"price", precio}, {"subtotal", total},
            {"subtotal_tax", tax}, {"total", total},            {"total_tax", tax}, {"quantity", quantity}};
}

nlohmann::json WooCommerceOrders::order(const std::string& id, bool relevo) {
    nlohmann::json billing = {{"first_name", "Juan"},     {"last_name", "Pérez"},  {"country", "MX"},
                              {"state", "JA"},            {"city", "Guadalajara"}, {"address_1", "Av. Juárez 10"},
                              {"postcode", "44100"},      {"phone", "3312345678"}, {"email", "juan@example.com"}};
    // The id text must be a whole number, because std::stoll throws otherwise.
    nlohmann::json o = {{"id", std::stoll(id)}, {"line_items", {line("SKU-1", "100.00")}}};
    // relevo selects the relay's key names (shipping_total, billing) over the legacy ones
    // (total_shipping, billing_address).
    o[relevo ? "shipping_total" : "total_shipping"] = "0.00";
    o[relevo ? "billing" : "billing_address"] = billing;
    return o;
}

void WooCommerceOrders::addOrder(nlohmann::json order) {
    std::lock_guard lock(mutex_);
    orders_.push_back(std::move(order));
}

void WooCommerceOrders::clearOrders() {
    std::lock_guard lock(mutex_);
    orders_.clear();
}

// Replaces any billing details set earlier for that id. Ids are compared as text, as taken from
// the order path or the relay's ID parameter.
void WooCommerceOrders::setParticulares(const std::string& id, nlohmann::json billing) {
    std::lock_guard lock(mutex_);
    particulares_[id] = std::move(billing);
}

// ---- the shop ----

FakeWooCommerce::FakeWooCommerce() : FakeWooCommerce(FakeStoreOptions{.tls = true}) {}

FakeWooCommerce::FakeWooCommerce(FakeStoreOptions options) : store_(std::move(options)) {
    // Each handler forwards to answer() with its Route tag. One PUT pattern covers both
    // /products/{id} and /products/{id}/variations/{vid}. The POST variations pattern shares
    // Route::Create with plain product creation, and catalogue() tells the two apart by the path's
    // segments.
    auto ruta = [this](Route route) { return [this, route](const RecordedRequest& r) { return answer(route, r); }; };
    store_.on("GET", "/wp-json/wc/v3/products", ruta(Route::Products));
    store_.on("GET", "/wc-api/v3/orders", ruta(Route::Orders));
    store_.onPattern("GET", "/wp-json/wc/v3/orders/.*", ruta(Route::Order));
    store_.on("GET", "/wc-api/v3/products", ruta(Route::Catalogue));
    store_.onPattern("GET", "/wp-json/wc/v3/products/[^/]+/variations", ruta(Route::Variations));
    store_.onPattern("PUT", "/wp-json/wc/v3/products/.+", ruta(Route::Update));
    store_.on("POST", "/wp-json/wc/v3/products", ruta(Route::Create));
    store_.on("POST", "/wp-json/wc/v3/products/batch", ruta(Route::Batch));
    store_.onPattern("POST", "/wp-json/wc/v3/products/[^/]+/variations", ruta(Route::Create));
}

int64_t FakeWooCommerce::addProduct(nlohmann::json product) {
    std::lock_guard lock(mutex_);
    // Absent fields get defaults: a fresh id from nextId_, parent_id 0, type simple, a title
    // copied from name, and an empty variation list. The returned id is 0 when the test gave a
    // text id.
    if (!product.contains("id")) product["id"] = nextId_++;
    if (!product.contains("parent_id")) product["parent_id"] = 0;
    if (!product.contains("type")) product["type"] = "simple";
    if (!product.contains("title")) product["title"] = product.value("name", "");
    if (!product.contains("variations")) product["variations"] = nlohmann::json::array();
    const int64_t id = idNumero(product["id"]);
    products_.push_back(std::move(product));
    return id;
}

int64_t FakeWooCommerce::addVariation(int64_t productId, nlohmann::json variation) {
    std::lock_guard lock(mutex_);
    // Variation ids come from the same counter as product ids.
    if (!variation.contains("id")) variation["id"] = nextId_++;
    if (!variation.contains("attributes")) variation["attributes"] = nlohmann::json::array();
    const int64_t id = idNumero(variation["id"]);
    // If no product has productId, the variation is not stored, yet its id is still returned.
    for (nlohmann::json& p : products_)
        if (p["id"] == productId) p["variations"].push_back(std::move(variation));
    return id;
}

std::vector<nlohmann::json> FakeWooCommerce::products() const {
    std::lock_guard lock(mutex_);
    return products_;
}

std::optional<nlohmann::json> FakeWooCommerce::productBySku(const std::string& sku) const {
    std::lock_guard lock(mutex_);
    // Returns the first product with that sku. A product with no sku field compares as if its sku
    // were empty.
    for (const nlohmann::json& p : products_)
        if (p.value("sku", "") == sku) return p;
    return std::nullopt;
}

std::vector<WooCatalogueChange> FakeWooCommerce::changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
}

// With nullopt, X-WP-Total is the product count. An empty string leaves the header out of
// product-list replies.
void FakeWooCommerce::setTotalHeader(std::optional<std::string> total) {
    std::lock_guard lock(mutex_);
    totalHeader_ = std::move(total);
}

void FakeWooCommerce::setCredentials(std::string key, std::string secret) {
    std::lock_guard lock(mutex_);
    key_ = std::move(key);
    secret_ = std::move(secret);
}

// Replaces any earlier script for the route. Entries are used one per request, after which normal
// answers resume.
void FakeWooCommerce::script(Route route, std::vector<std::optional<Reply>> replies) {
    std::lock_guard lock(mutex_);
    scripts_[route] = std::move(replies);
}

void FakeWooCommerce::setProducts(std::vector<nlohmann::json> products) {
    std::lock_guard lock(mutex_);
    products_ = std::move(products);
}

std::vector<RecordedRequest> FakeWooCommerce::requestsOf(Route route) const {
    std::lock_guard lock(mutex_);
    auto it = recorded_.find(route);
    return it == recorded_.end() ? std::vector<RecordedRequest>{} : it->second;
}

Reply FakeWooCommerce::answer(Route route, const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    // The request is recorded first, so scripted and rejected requests also show up in requestsOf.
    recorded_[route].push_back(request);
    // Scripts are served before the credential check, so a scripted reply needs no valid
    // consumer_key or consumer_secret.
    if (std::optional<Reply> r = siguiente(scripts_, route)) return *r;
    if (request.queryParam("consumer_key") != key_ || request.queryParam("consumer_secret") != secret_)
        return Reply::json(401, R"({"code":"woocommerce_rest_cannot_view","message":"No autorizado"})");
    switch (route) {
    case Route::Products: {
        // per_page defaults to 10 and page to 1, and both are raised to at least 1. With 25
        // products and per_page 10, page 3 lists products 20 to 24, and X-WP-TotalPages is (25 +
        // 9) / 10 = 3.
        const size_t porPagina = std::max<size_t>(1, std::strtoul(request.queryParam("per_page").value_or("10").c_str(), nullptr, 10));
        const size_t pagina = std::max<size_t>(1, std::strtoul(request.queryParam("page").value_or("1").c_str(), nullptr, 10));
        nlohmann::json lista = nlohmann::json::array();
        for (size_t i = (pagina - 1) * porPagina; i < products_.size() && lista.size() < porPagina; ++i)
            lista.push_back(products_[i]);
        Reply r = Reply::json(200, lista.dump());
        const std::string total = totalHeader_.value_or(std::to_string(products_.size()));
        if (!total.empty()) r.headers.emplace_back("X-WP-Total", total);
        r.headers.emplace_back("X-WP-TotalPages", std::to_string((products_.size() + porPagina - 1) / porPagina));
        return r;
    }
    case Route::Catalogue:
    case Route::Variations:
    case Route::Update:
    case Route::Create: return catalogue(route, request);
    case Route::Batch: return batch(request);
    // Every order comes back in one body under "orders", with no paging.
    case Route::Orders: return Reply::json(200, nlohmann::json{{"orders", orders_}}.dump());
    case Route::Order: {
        // The order id is the rest of the path, kept as text and echoed back as a string. billing
        // is whatever setParticulares stored for it, or an empty object.
        const std::string id = request.path().substr(std::string("/wp-json/wc/v3/orders/").size());
        auto it = particulares_.find(id);
        return Reply::json(200, nlohmann::json{{"id", id},
                                               {"billing", it == particulares_.end() ? nlohmann::json::object()
                                                                                     : it->second}}
                                    .dump());
    }
    }
    return Reply::json(404, "");
}

Reply FakeWooCommerce::catalogue(Route route, const RecordedRequest& request) {
    // The path's segments after "products": {id}, {id}/variations, {id}/variations/{vid}.
    std::vector<std::string> partes;
    const std::string base = "/wp-json/wc/v3/products";
    // Splitting "/wp-json/wc/v3/products/12/variations/34" gives {"12", "variations", "34"}. A
    // path with nothing after "products/" gives no segments.
    if (request.path().size() > base.size() + 1) {
        std::string resto = request.path().substr(base.size() + 1);
        for (size_t p; (p = resto.find('/')) != std::string::npos; resto = resto.substr(p + 1))
            partes.push_back(resto.substr(0, p));
        partes.push_back(resto);
    }
    auto producto = [&](const std::string& id) -> nlohmann::json* {
        for (nlohmann::json& p : products_)
            if (idTexto(p["id"]) == id) return &p;
        return nullptr;
    };
    // A missing or empty parameter gives the default, and non-numeric text gives 0 through atoi.
    auto numero = [&](const char* nombre, int defecto) {
        const std::string v = request.queryParam(nombre).value_or("");
        return v.empty() ? defecto : std::atoi(v.c_str());
    };
    // Parsing does not throw: an unreadable body becomes null, which Create rejects with 400 and
    // Update applies as no fields.
    nlohmann::json cuerpo = nlohmann::json::parse(request.body, nullptr, false);
    if (cuerpo.is_discarded()) cuerpo = nullptr;

    switch (route) {
    case Route::Catalogue: {
        // The older loader asks its whole catalogue with filter[limit].
        const size_t n = static_cast<size_t>(numero("page", 1)),
                     tam = static_cast<size_t>(numero("per_page", numero("filter[limit]", 10)));
        // per_page wins over filter[limit], which wins over the default of 10.
        return Reply::json(200, paginaLegacy(products_, n, tam).dump());
    }
    case Route::Variations: {
        // Answers 404 when the product in the path is unknown. Otherwise its full variation
        // objects are paged the same way as the legacy list, 10 per page by default.
        nlohmann::json* p = partes.empty() ? nullptr : producto(partes[0]);
        if (!p) return Reply::json(404, R"({"code":"woocommerce_rest_product_invalid_id","message":"ID no válido."})");
        const size_t n = static_cast<size_t>(numero("page", 1)), tam = static_cast<size_t>(numero("per_page", 10));
        nlohmann::json lista = nlohmann::json::array();
        const nlohmann::json& vs = (*p)["variations"];
        for (size_t i = (n - 1) * tam; i < vs.size() && i < n * tam; ++i) lista.push_back(vs[i]);
        return Reply::json(200, lista.dump());
    }
    case Route::Update: {
        nlohmann::json* p = partes.empty() ? nullptr : producto(partes[0]);
        nlohmann::json* destino = p;
        int64_t variacion = 0;
        // Only two path shapes are accepted: {id} for a product and {id}/variations/{vid} for one
        // of its variations. Any other shape, or an unknown id, ends in 404.
        if (p && partes.size() == 3 && partes[1] == "variations") {
            destino = nullptr;
            for (nlohmann::json& v : (*p)["variations"])
                if (idTexto(v["id"]) == partes[2]) destino = &v;
            if (destino) variacion = idNumero((*destino)["id"]);
        } else if (partes.size() != 1) {
            destino = nullptr;
        }
        if (!destino) return Reply::json(404, R"({"code":"woocommerce_rest_product_invalid_id","message":"ID no válido."})");
        // Every body field except id and variations overwrites the target's, so neither the id nor
        // the variation list can change this way.
        if (cuerpo.is_object())
            for (auto it = cuerpo.begin(); it != cuerpo.end(); ++it)
                if (it.key() != "id" && it.key() != "variations") (*destino)[it.key()] = it.value();
        // For a product, a new name also replaces the stored title.
        if (!variacion && cuerpo.is_object() && cuerpo.contains("name")) (*destino)["title"] = cuerpo["name"];
        // The change is logged with the parent product's id and the variation id, which is 0 when
        // the product itself was updated.
        changes_.push_back({"update", idNumero((*p)["id"]), variacion, cuerpo});
        nlohmann::json r = *destino;
        r.erase("variations");
        return Reply::json(200, r.dump());
    }
    case Route::Create: {
        if (!cuerpo.is_object()) return Reply::json(400, R"({"code":"rest_invalid_json","message":"JSON no válido."})");
        // With a product id in the path, the body becomes a new variation of that product,
        // answered with 201 and its fresh id. Without one, it becomes a new product.
        if (!partes.empty()) {
            nlohmann::json* p = producto(partes[0]);
            if (!p) return Reply::json(404, R"({"code":"woocommerce_rest_product_invalid_id","message":"ID no válido."})");
            nlohmann::json nuevo = cuerpo;
            nuevo["id"] = nextId_++;
            if (!nuevo.contains("attributes")) nuevo["attributes"] = nlohmann::json::array();
            (*p)["variations"].push_back(nuevo);
            changes_.push_back({"create", idNumero((*p)["id"]), idNumero(nuevo["id"]), cuerpo});
            return Reply::json(201, nuevo.dump());
        }
        return Reply::json(201, nuevoProducto(cuerpo).dump());
    }
    default: return Reply::json(404, "");
    }
}

// Callers hold mutex_. id and parent_id are always overwritten, title always follows name (empty
// when there is none), and any variations in the body are replaced by an empty list. The change
// log keeps the body as sent, and the returned copy leaves out the variation list.
nlohmann::json FakeWooCommerce::nuevoProducto(const nlohmann::json& cuerpo) {
    nlohmann::json nuevo = cuerpo;
    nuevo["id"] = nextId_++;
    nuevo["parent_id"] = 0;
    if (!nuevo.contains("type")) nuevo["type"] = "simple";
    nuevo["title"] = nuevo.value("name", "");
    nuevo["variations"] = nlohmann::json::array();
    products_.push_back(nuevo);
    changes_.push_back({"create", idNumero(nuevo["id"]), 0, cuerpo});
    nuevo.erase("variations");
    return nuevo;
}

// Creates run before updates, and each list is answered in request order. An update finds its
// product by JSON equality of ids, so a text "5" does not match product 5. An unmatched update
// gets an error entry in its place, and the remaining updates still run.
Reply FakeWooCommerce::batch(const RecordedRequest& request) {
    const nlohmann::json cuerpo = nlohmann::json::parse(request.body, nullptr, false);
    if (!cuerpo.is_object()) return Reply::json(400, R"({"code":"rest_invalid_json","message":"JSON no válido."})");
    nlohmann::json respuesta = {{"create", nlohmann::json::array()}, {"update", nlohmann::json::array()}};
    for (const nlohmann::json& c : cuerpo.value("create", nlohmann::json::array())) {
        respuesta["create"].push_back(nuevoProducto(c));
    }
    for (const nlohmann::json& u : cuerpo.value("update", nlohmann::json::array())) {
        nlohmann::json* destino = nullptr;
        for (nlohmann::json& p : products_)
            if (u.contains("id") && p["id"] == u["id"]) destino = &p;
        if (!destino) {
            respuesta["update"].push_back({{"id", u.value("id", nlohmann::json())},
                                           {"error", {{"code", "woocommerce_rest_product_invalid_id"},
                                                      {"message", "ID no válido."}}}});
            continue;
        }
        for (auto it = u.begin(); it != u.end(); ++it)
            if (it.key() != "id" && it.key() != "variations") (*destino)[it.key()] = it.value();
        if (u.contains("name")) (*destino)["title"] = u["name"];
        changes_.push_back({"update", idNumero((*destino)["id"]), 0, u});
        nlohmann::json r = *destino;
        r.erase("variations");
        // A product stored without a name answers with its title as the name.
        if (!r.contains("name")) r["name"] = r.value("title", "");
        respuesta["update"].push_back(r);
    }
    return Reply::json(200, respuesta.dump());
}

// ---- the relay ----

FakeRelevoWooCommerce::FakeRelevoWooCommerce() : store_({.tls = true, .dnsNames = nombresRelevo()}) {
    // Two variation paths share Route::Variations and seven push paths share Route::Push, so
    // scripts and requestsOf cannot tell those paths apart. Only WooRelayPush::path keeps the
    // difference.
    auto ruta = [this](Route route) { return [this, route](const RecordedRequest& r) { return answer(route, r); }; };
    store_.on("GET", "/woocommerce/v1/paginas_orden.php", ruta(Route::Count));
    store_.on("GET", "/woocommerce/v1/paginas_orden_1.php", ruta(Route::Count1));
    store_.on("GET", "/woocommerce/v1/ordenes.php", ruta(Route::Page));
    store_.on("GET", "/woocommerce/v1/campospart.php", ruta(Route::Fields));
    store_.on("GET", "/woocommerce/v1/paginas.php", ruta(Route::ProductCount));
    store_.on("GET", "/woocommerce/v1/paginas_1.php", ruta(Route::ProductCount1));
    store_.on("GET", "/woocommerce/v1/paginas_2.php", ruta(Route::ProductCount2));
    store_.on("GET", "/woocommerce/v1/productos_v3.php", ruta(Route::Products));
    store_.on("GET", "/woocommerce/v1/variantes_2.php", ruta(Route::Variations));
    store_.on("GET", "/woocommerce/v1/variantes_1.php", ruta(Route::Variations));
    store_.on("GET", "/woocommerce/articulo_consulta_individual.php", ruta(Route::Single));
    for (const char* p : {"v2/update_5.php", "v2/update_var_2.php", "v2/crea_productoV2.php", "v2/crea_variante_b1.php",
                          "v2/update_variante_b1.php", "v2/crea_variante_b2.php", "v2/update_variante_b2.php"})
        store_.on("GET", std::string("/woocommerce/") + p, ruta(Route::Push));
}

// Only the pointer is kept, so the shop must stay alive while the relay answers requests. Products
// are read through the shop's own locked accessors. With no shop attached, every product query
// answers as if the catalogue were empty.
void FakeRelevoWooCommerce::attachShop(const FakeWooCommerce* shop) {
    std::lock_guard lock(mutex_);
    shop_ = shop;
}

std::vector<WooRelayPush> FakeRelevoWooCommerce::pushes() const {
    std::lock_guard lock(mutex_);
    return pushes_;
}

void FakeRelevoWooCommerce::setCredentials(std::string url, std::string key, std::string secret) {
    std::lock_guard lock(mutex_);
    url_ = std::move(url);
    key_ = std::move(key);
    secret_ = std::move(secret);
}

void FakeRelevoWooCommerce::script(Route route, std::vector<std::optional<Reply>> replies) {
    std::lock_guard lock(mutex_);
    scripts_[route] = std::move(replies);
}

std::vector<RecordedRequest> FakeRelevoWooCommerce::requestsOf(Route route) const {
    std::lock_guard lock(mutex_);
    auto it = recorded_.find(route);
    return it == recorded_.end() ? std::vector<RecordedRequest>{} : it->second;
}

std::vector<int> FakeRelevoWooCommerce::pagesAsked() const {
    std::vector<int> paginas;
    // Returns the P parameter of each order-page request in arrival order, with 0 for a request
    // that had none.
    for (const RecordedRequest& r : requestsOf(Route::Page)) paginas.push_back(std::stoi(r.queryParam("P").value_or("0")));
    return paginas;
}

std::string FakeRelevoWooCommerce::lastTienda() const {
    std::lock_guard lock(mutex_);
    return lastTienda_;
}

Reply FakeRelevoWooCommerce::answer(Route route, const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    recorded_[route].push_back(request);
    // queryParam reads '+' as a blank, as a web server does: a Base64 "+" survives only when encoded.
    lastTienda_ = text::latin1ToUtf8(base64Decode(request.queryParam("Tienda").value_or("")));
    // lastTienda_ is decoded before any script is consulted, so scripted requests update it too.
    // Authorization requires the decoded Tienda to equal the configured url, and KEY and SECRET to
    // match.
    if (std::optional<Reply> r = siguiente(scripts_, route)) return *r;
    if (lastTienda_ != url_ || request.queryParam("KEY") != key_ || request.queryParam("SECRET") != secret_)
        return Reply::json(401, "");
    switch (route) {
    case Route::Count:
    // Counts are answered as a bare number in the body, not as JSON.
    case Route::Count1: return Reply{.status = 200, .body = std::to_string(orders_.size())};
    case Route::Page: {
        // Order pages hold a fixed 10 orders: P=2 returns orders 10 to 19.
        const size_t n = static_cast<size_t>(std::stoi(request.queryParam("P").value_or("1")));
        nlohmann::json pagina = nlohmann::json::array();
        for (size_t i = (n - 1) * 10; i < orders_.size() && i < n * 10; ++i) pagina.push_back(orders_[i]);
        return Reply::json(200, pagina.dump());
    }
    case Route::ProductCount:
    case Route::ProductCount1:
    case Route::ProductCount2:
        return Reply{.status = 200, .body = std::to_string(shop_ ? shop_->products().size() : 0)};
    case Route::Products: {
        const size_t n = static_cast<size_t>(std::stoi(request.queryParam("P").value_or("1")));
        const std::vector<nlohmann::json> productos = shop_ ? shop_->products() : std::vector<nlohmann::json>{};
        return Reply::json(200, paginaLegacy(productos, n, 10).dump());
    }
    case Route::Variations: {
        // Here P carries a product id, compared as text. An unknown id answers an empty array.
        const std::string id = request.queryParam("P").value_or("");
        for (const nlohmann::json& p : shop_ ? shop_->products() : std::vector<nlohmann::json>{})
            if (idTexto(p["id"]) == id) return Reply::json(200, p["variations"].dump());
        return Reply::json(200, "[]");
    }
    case Route::Single: {
        // clave is looked up as a sku. A miss answers an empty object; a hit answers the product
        // with its variations reduced to their ids.
        const std::optional<nlohmann::json> p = shop_ ? shop_->productBySku(request.queryParam("clave").value_or(""))
                                                      : std::nullopt;
        if (!p) return Reply::json(200, "{}");
        nlohmann::json producto = *p;
        nlohmann::json ids = nlohmann::json::array();
        for (const nlohmann::json& v : producto["variations"]) ids.push_back(v["id"]);
        producto["variations"] = ids;
        return Reply::json(200, nlohmann::json{{"product", producto}}.dump());
    }
    case Route::Push: {
        WooRelayPush push;
        push.path = request.path().substr(std::string("/woocommerce/").size());
        for (const char* nombre : {"ID", "IDVAR", "enc", "img", "Descrip"})
            if (auto v = request.queryParam(nombre)) push.params[nombre] = *v;
        // Using params[...] on a missing enc inserts an empty value, so a push without enc ends up
        // with one empty field.
        const std::string campos = text::latin1ToUtf8(base64Decode(push.params["enc"]));
        // The decoded text is split on "_lsepl_", whose 7 characters are skipped: "a_lsepl_b"
        // gives {"a", "b"}, and a trailing separator adds an empty last field.
        for (size_t inicio = 0;;) {
            const size_t fin = campos.find("_lsepl_", inicio);
            push.fields.push_back(campos.substr(inicio, fin == std::string::npos ? std::string::npos : fin - inicio));
            if (fin == std::string::npos) break;
            inicio = fin + 7;
        }
        push.images = text::latin1ToUtf8(base64Decode(push.params["img"]));
        const bool padreNuevo = push.path == "v2/crea_variante_b1.php";
        pushes_.push_back(std::move(push));
        // A new parent is answered with its id, as the shop answers a creation.
        if (padreNuevo) return Reply::json(201, nlohmann::json{{"id", 7000 + static_cast<int>(pushes_.size())}}.dump());
        return Reply::json(200, "{}");
    }
    case Route::Fields: {
        // Returns the billing details stored for the ID parameter, or an empty object.
        auto it = particulares_.find(request.queryParam("ID").value_or(""));
        return Reply::json(200, nlohmann::json{{"billing", it == particulares_.end() ? nlohmann::json::object()
                                                                                      : it->second}}
                                    .dump());
    }
    }
    return Reply::json(404, "");
}

}  // namespace sorvex::testkit
