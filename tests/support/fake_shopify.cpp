/*
 * Simulates the Shopify Admin API for tests on top of a FakeStore. The constructor registers one
 * handler per route, and every handler goes through answer, which first hands out the next
 * scripted reply for that route and otherwise falls back to normal. normal builds the answer from
 * the in-memory orders, products, locations and credentials that the setup methods fill. All of
 * that state is guarded by mutex_, since FakeStore serves each connection on its own thread.
 * storeProduct and inPeriod take no lock and are called only from normal, which already holds it.
 * requestsOf and the since-id helpers classify FakeStore's recorded requests by path.
 */
#include "tests/support/fake_shopify.h"

#include <algorithm>
#include <regex>

namespace sorvex::testkit {

namespace {

// Prefix of every REST route answered here; the GraphQL and token routes use their own paths.
const std::string kBase = "/admin/api/2023-01";

// The period of an orders request as dates ("yyyy-mm-dd"); empty when not given.
std::string fecha(const std::optional<std::string>& valor) { return valor ? valor->substr(0, 10) : std::string(); }

// Returns the first capture of patron as a number, or 0 when the whole path does not match. A run
// of digits too long for int64_t makes stoll throw, which FakeStore turns into a 500 reply.
int64_t idDeRuta(const std::string& path, const std::regex& patron) {
    std::smatch m;
    if (!std::regex_match(path, m, patron)) return 0;
    return std::stoll(m[1].str());
}

}  // namespace

FakeShopify::FakeShopify() {
    // Later routes take precedence: the catch-all write route first.
    store_.onPattern("POST", ".*", [this](const RecordedRequest& r) { return answer(Route::Write, r); });
    store_.onPattern("PUT", ".*", [this](const RecordedRequest& r) { return answer(Route::Write, r); });
    store_.on("POST", "/admin/oauth/access_token", [this](const RecordedRequest& r) { return answer(Route::Token, r); });
    store_.on("POST", "/admin/api/2022-01/graphql.json",
              [this](const RecordedRequest& r) { return answer(Route::GraphQL, r); });
    // Only digit ids match, so products/count.json, registered below, never reaches this handler.
    store_.onPattern("GET", kBase + "/products/[0-9]+\\.json",
                     [this](const RecordedRequest& r) { return answer(Route::Product, r); });
    store_.on("GET", kBase + "/orders/count.json", [this](const RecordedRequest& r) { return answer(Route::Count, r); });
    store_.on("GET", kBase + "/orders.json", [this](const RecordedRequest& r) { return answer(Route::Orders, r); });
    store_.on("GET", kBase + "/products/count.json",
              [this](const RecordedRequest& r) { return answer(Route::ProductCount, r); });
    store_.on("GET", kBase + "/products.json", [this](const RecordedRequest& r) { return answer(Route::Products, r); });
    store_.on("POST", kBase + "/inventory_levels/set.json",
              [this](const RecordedRequest& r) { return answer(Route::Inventory, r); });
    store_.on("GET", kBase + "/locations.json", [this](const RecordedRequest& r) { return answer(Route::Locations, r); });
    // Registered after the catch-all PUT, so a variant PUT is answered here and never by the Write
    // route.
    store_.onPattern("PUT", kBase + "/variants/[^/]+\\.json",
                     [this](const RecordedRequest& r) { return answer(Route::Variant, r); });
    store_.onPattern("GET", kBase + "/orders/[0-9]+/fulfillment_orders\\.json",
                     [this](const RecordedRequest& r) { return answer(Route::Fulfillment, r); });
}

// Builds a new json value on each call, so tests may edit the result freely. The same address
// object serves as the billing, shipping and customer default address.
nlohmann::json FakeShopify::order(int64_t id, const std::string& name) {
    const nlohmann::json direccion = {{"first_name", "Juan"}, {"last_name", "Pérez"}, {"country", "México"},
                                      {"province", "Jalisco"},  {"city", "Guadalajara"}, {"address1", "Av. Vallarta 10"},
                                      {"phone", "3312345678"}, {"zip", "44100"}};
    return {
        {"id", id},
        {"name", name},
        {"note", nullptr},
        {"created_at", "2024-03-02T10:00:00-04:00"},
        {"note_attributes", nlohmann::json::array()},
        {"total_line_items_price", "100.00"},
        {"discount_applications", nlohmann::json::array()},
        {"line_items",
         {{{"sku", "SKU-1"}, {"title", "Artículo uno"}, {"price", "100.00"}, {"quantity", 1},
           {"discount_allocations", nlohmann::json::array()}}}},
        {"shipping_lines", nlohmann::json::array()},
        {"billing_address", direccion},
        {"shipping_address", direccion},
        {"customer", {{"first_name", "Juan"}, {"last_name", "Pérez"}, {"default_address", direccion}}},
    };
}

// Keyed by "id", so adding an id twice replaces the earlier order, and at throws when "id" is
// missing. The map keeps orders in ascending id order, which the paging relies on.
void FakeShopify::addOrder(nlohmann::json order) {
    std::lock_guard lock(mutex_);
    const int64_t id = order.at("id").get<int64_t>();
    orders_[id] = std::move(order);
}

void FakeShopify::clearOrders() {
    std::lock_guard lock(mutex_);
    orders_.clear();
}

// Replaces any earlier list for that order. Orders without an entry get an empty
// fulfillment_orders list.
void FakeShopify::setFulfillment(int64_t orderId, std::vector<std::string> locationNames) {
    std::lock_guard lock(mutex_);
    fulfillment_[orderId] = std::move(locationNames);
}

// Replaces a product of the same id completely. Variants that already carry a product_id keep it.
void FakeShopify::addProduct(int64_t id, nlohmann::json variants, std::string title) {
    std::lock_guard lock(mutex_);
    for (auto& v : variants)
        if (!v.contains("product_id")) v["product_id"] = id;
    products_[id] = {{"id", id}, {"title", std::move(title)}, {"variants", std::move(variants)}};
}

// Uses operator[], so an unknown id creates a product holding only these fields.
void FakeShopify::setProductFields(int64_t id, nlohmann::json fields) {
    std::lock_guard lock(mutex_);
    for (auto& [nombre, valor] : fields.items()) products_[id][nombre] = valor;
}

// Duplicates are kept, and the locations route lists the entries in insertion order.
void FakeShopify::addLocation(int64_t id, std::string name) {
    std::lock_guard lock(mutex_);
    locations_.emplace_back(id, std::move(name));
}

void FakeShopify::setCredentials(std::string clientId, std::string secret, std::string token) {
    std::lock_guard lock(mutex_);
    clientId_ = std::move(clientId);
    secret_ = std::move(secret);
    token_ = std::move(token);
}

// Replaces the whole script of that route. answer consumes it from the front, one entry per
// request.
void FakeShopify::script(Route route, std::vector<std::optional<Reply>> replies) {
    std::lock_guard lock(mutex_);
    scripts_[route] = std::move(replies);
}

void FakeShopify::clearScripts() {
    std::lock_guard lock(mutex_);
    scripts_.clear();
}

void FakeShopify::setWriteReply(Reply reply) {
    std::lock_guard lock(mutex_);
    writeReply_ = std::move(reply);
}

// Only POST and PUT paths under the products prefix are stored; see the Write case in normal.
void FakeShopify::keepProductWrites() {
    std::lock_guard lock(mutex_);
    keepWrites_ = true;
}

// Only a POST to products.json creates a product, taking the next id from nextId_. Any other write
// that reaches here takes the id from products/{id}.json and gets 404 when the path has no id or
// the product is unknown. The body must be an object with a "product" member, or the reply is 400.
// Runs under normal's lock.
Reply FakeShopify::storeProduct(const RecordedRequest& request) {
    static const std::regex patron(kBase + "/products/([0-9]+)\\.json");
    const std::string p = request.path();
    const bool crea = request.method == "POST" && p == kBase + "/products.json";
    const int64_t id = crea ? nextId_++ : idDeRuta(p, patron);
    if (!crea && (id == 0 || !products_.count(id))) return Reply::json(404, R"({"errors":"Not Found"})");
    // With exceptions disabled, invalid JSON parses to a discarded value that is_object rejects,
    // so bad JSON yields 400 rather than a throw.
    nlohmann::json cuerpo = nlohmann::json::parse(request.body, nullptr, false);
    if (!cuerpo.is_object() || !cuerpo.contains("product")) return Reply::json(400, R"({"errors":"Bad Request"})");
    nlohmann::json producto = cuerpo["product"];
    producto["id"] = id;
    // A replacement without a title keeps the stored title; a new product sent without one stays
    // untitled.
    if (!producto.contains("title") && products_.count(id)) producto["title"] = products_[id]["title"];
    // A variant without an id draws one from the shared counter. A variant with id 12 and no
    // inventory item gets inventory_item_id 120. A variant without a title takes option1, or
    // "Default Title" when option1 is also absent.
    for (auto& v : producto["variants"]) {
        if (!v.contains("id")) v["id"] = nextId_++;
        v["product_id"] = id;
        if (!v.contains("inventory_item_id")) v["inventory_item_id"] = v["id"].get<int64_t>() * 10;
        if (!v.contains("title")) v["title"] = v.value("option1", std::string("Default Title"));
    }
    // Only images without an id get one. Ids come from the same counter as products and variants,
    // so none repeat within one fake.
    if (producto.contains("images"))
        for (auto& i : producto["images"])
            if (!i.contains("id")) i["id"] = nextId_++;
    // The stored product replaces the old one whole, so members that were not sent are lost, apart
    // from the title kept above.
    products_[id] = producto;
    return Reply::json(crea ? 201 : 200, nlohmann::json{{"product", producto}}.dump());
}

// Classifies every recorded request by method and path rather than by the handler that answered,
// so scripted and 404 replies count too. Token, GraphQL, ProductCount, Locations, Inventory,
// Count, Orders and Fulfillment match the path under any method.
std::vector<RecordedRequest> FakeShopify::requestsOf(Route route) const {
    std::vector<RecordedRequest> out;
    for (const RecordedRequest& r : store_.requests()) {
        const std::string p = r.path();
        bool es = false;
        switch (route) {
            case Route::Token: es = p == "/admin/oauth/access_token"; break;
            case Route::GraphQL: es = p == "/admin/api/2022-01/graphql.json"; break;
            case Route::Product:
                es = r.method == "GET" && p.rfind(kBase + "/products/", 0) == 0 && p != kBase + "/products/count.json";
                break;
            case Route::ProductCount: es = p == kBase + "/products/count.json"; break;
            case Route::Products: es = r.method == "GET" && p == kBase + "/products.json"; break;
            case Route::Locations: es = p == kBase + "/locations.json"; break;
            case Route::Inventory: es = p == kBase + "/inventory_levels/set.json"; break;
            case Route::Count: es = p == kBase + "/orders/count.json"; break;
            case Route::Orders: es = p == kBase + "/orders.json"; break;
            case Route::Fulfillment: es = p.find("/fulfillment_orders.json") != std::string::npos; break;
            // Mirrors the catch-all POST/PUT routes minus the paths that have handlers of their
            // own: token, GraphQL, inventory and variants. A POST to products.json therefore
            // counts as a write.
            case Route::Write:
                es = (r.method == "POST" || r.method == "PUT") && p != "/admin/oauth/access_token" &&
                     p != "/admin/api/2022-01/graphql.json" && p != kBase + "/inventory_levels/set.json" &&
                     p.rfind(kBase + "/variants/", 0) != 0;
                break;
            case Route::Variant: es = r.method == "PUT" && p.rfind(kBase + "/variants/", 0) == 0; break;
        }
        if (es) out.push_back(r);
    }
    return out;
}

// "-" marks a page request without since_id. For example, {"-", "1002"} means a first page and
// then a page after order 1002.
std::vector<std::string> FakeShopify::pageSinceIds() const {
    std::vector<std::string> ids;
    for (const RecordedRequest& r : requestsOf(Route::Orders)) ids.push_back(r.queryParam("since_id").value_or("-"));
    return ids;
}

// Title look-ups are left out, so only catalogue paging appears.
std::vector<std::string> FakeShopify::productSinceIds() const {
    std::vector<std::string> ids;
    for (const RecordedRequest& r : requestsOf(Route::Products))
        if (!r.queryParam("title")) ids.push_back(r.queryParam("since_id").value_or("-"));
    return ids;
}

// The script is consumed under the lock, which is released before normal because normal takes
// mutex_ itself. A std::nullopt entry is still used up and gives the normal answer for that one
// request. For example, the script {nullopt, 500} makes the first request normal, the second 500
// and the third normal again.
Reply FakeShopify::answer(Route route, const RecordedRequest& request) {
    {
        std::lock_guard lock(mutex_);
        auto it = scripts_.find(route);
        if (it != scripts_.end() && !it->second.empty()) {
            std::optional<Reply> siguiente = it->second.front();
            it->second.erase(it->second.begin());
            if (siguiente) return *siguiente;
        }
    }
    return normal(route, request);
}

// The bounds compare only the first ten characters ("yyyy-mm-dd") as strings, which sort like the
// dates, and both ends are inclusive. With created_at_min 2024-03-02T00:00 and created_at_max
// 2024-03-02T23:59, the default order (2024-03-02T10:00) is inside. An order without created_at
// compares as "", so any lower bound drops it. Called with mutex_ held.
std::vector<nlohmann::json> FakeShopify::inPeriod(const RecordedRequest& request) const {
    const std::string desde = fecha(request.queryParam("created_at_min"));
    const std::string hasta = fecha(request.queryParam("created_at_max"));
    std::vector<nlohmann::json> out;
    for (const auto& [id, o] : orders_) {
        const std::string creado = o.contains("created_at") ? o["created_at"].get<std::string>().substr(0, 10) : "";
        if (!desde.empty() && creado < desde) continue;
        if (!hasta.empty() && creado > hasta) continue;
        out.push_back(o);
    }
    return out;
}

void FakeShopify::requireAccessToken(std::string token) {
    std::lock_guard lock(mutex_);
    requiredToken_ = std::move(token);
}

Reply FakeShopify::normal(Route route, const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    // Only the product count and catalogue pages check the token. A missing header yields nullopt,
    // which never equals a non-empty token, so it is rejected too.
    if (!requiredToken_.empty() && (route == Route::Products || route == Route::ProductCount) &&
        request.header("X-Shopify-Access-Token") != requiredToken_)
        return Reply::json(401, R"j({"errors":"[API] Invalid API key or access token (unrecognized login or wrong password)"})j");
    switch (route) {
        case Route::Token:
            // Both form fields must be present and equal the configured values. The scope in the
            // reply is fixed.
            if (request.formParam("client_id") == clientId_ && request.formParam("client_secret") == secret_)
                return Reply::json(200, nlohmann::json{{"access_token", token_}, {"scope", "read_orders"}}.dump());
            return Reply::json(401, R"({"error":"invalid_client"})");
        case Route::GraphQL: {
            nlohmann::json edges = nlohmann::json::array();
            std::smatch m;
            // Captures what follows "sku:" up to a quote or backslash, so it works on the query
            // text inside the JSON-escaped body. Only the first match in the body is used.
            static const std::regex sku(R"(sku:([^\\"]*))");
            if (std::regex_search(request.body, m, sku)) {
                // Only the first product found, the one with the lowest id, is returned, because
                // the edges.empty() check stops further pushes. No match gives an empty edges list
                // with status 200.
                for (const auto& [id, p] : products_) {
                    for (const auto& v : p["variants"])
                        if (v.value("sku", "") == m[1].str() && edges.empty())
                            edges.push_back({{"node", {{"id", "gid://shopify/Product/" + std::to_string(id)}}}});
                }
            }
            return Reply::json(200, nlohmann::json{{"data", {{"products", {{"edges", edges}}}}}}.dump());
        }
        case Route::Product: {
            static const std::regex patron(kBase + "/products/([0-9]+)\\.json");
            // An unmatched path gives id 0 here, which is found only if a product with id 0 was
            // added.
            auto it = products_.find(idDeRuta(request.path(), patron));
            if (it == products_.end()) return Reply::json(404, R"({"errors":"Not Found"})");
            return Reply::json(200, nlohmann::json{{"product", it->second}}.dump());
        }
        case Route::Count:
            return Reply::json(200, nlohmann::json{{"count", inPeriod(request).size()}}.dump());
        case Route::Orders: {
            // since_id is exclusive and pages follow ascending ids. With orders 1001, 1002 and
            // 1003, since_id 1001 and limit 1 give [1002]. A non-numeric value makes stoll or
            // stoul throw, which FakeStore answers with 500.
            const int64_t since = std::stoll(request.queryParam("since_id").value_or("0"));
            const size_t limite = std::stoul(request.queryParam("limit").value_or("50"));
            nlohmann::json pagina = nlohmann::json::array();
            for (const nlohmann::json& o : inPeriod(request)) {
                if (o["id"].get<int64_t>() <= since) continue;
                // The limit is checked after the since skip, so only orders after since_id count
                // towards it; limit 0 gives an empty page.
                if (pagina.size() >= limite) break;
                pagina.push_back(o);
            }
            return Reply::json(200, nlohmann::json{{"orders", pagina}}.dump());
        }
        case Route::Fulfillment: {
            static const std::regex patron(kBase + "/orders/([0-9]+)/fulfillment_orders\\.json");
            nlohmann::json lista = nlohmann::json::array();
            // Every entry gets id 1, and the list keeps the order given to setFulfillment.
            auto it = fulfillment_.find(idDeRuta(request.path(), patron));
            if (it != fulfillment_.end())
                for (const std::string& nombre : it->second)
                    lista.push_back({{"id", 1}, {"assigned_location", {{"name", nombre}}}});
            return Reply::json(200, nlohmann::json{{"fulfillment_orders", lista}}.dump());
        }
        case Route::Write:
            // Product paths are stored only after keepProductWrites. Every other write, and every
            // write before that call, gets writeReply_. storeProduct runs under the lock held
            // here.
            if (keepWrites_ && request.path().rfind(kBase + "/products", 0) == 0) return storeProduct(request);
            return writeReply_;
        case Route::ProductCount:
            // Counts every stored product, including ones created by stored writes, and ignores
            // any query parameters.
            return Reply::json(200, nlohmann::json{{"count", products_.size()}}.dump());
        case Route::Products: {
            nlohmann::json lista = nlohmann::json::array();
            // A title query returns every exact match in id order and ignores since_id and limit.
            if (const auto titulo = request.queryParam("title")) {
                for (const auto& [id, p] : products_)
                    if (p.value("title", "") == *titulo) lista.push_back(p);
                return Reply::json(200, nlohmann::json{{"products", lista}}.dump());
            }
            const int64_t since = std::stoll(request.queryParam("since_id").value_or("0"));
            const size_t limite = std::stoul(request.queryParam("limit").value_or("50"));
            // upper_bound skips ids up to and including since. With ids 1, 2 and 3, since_id 1 and
            // limit 1 give [2].
            for (auto it = products_.upper_bound(since); it != products_.end() && lista.size() < limite; ++it)
                lista.push_back(it->second);
            return Reply::json(200, nlohmann::json{{"products", lista}}.dump());
        }
        case Route::Inventory:
            return Reply::json(200, R"({"inventory_level":{}})");
        case Route::Variant: {
            static const std::regex patron(kBase + "/variants/([0-9]+)\\.json");
            const int64_t id = idDeRuta(request.path(), patron);
            // These defaults are answered for a variant that no product holds: product_id 0 and
            // inventory_item_id equal to id times 10. The route pattern also admits non-numeric
            // ids, which idDeRuta turns into 0.
            nlohmann::json variante = {{"id", id}, {"product_id", 0}, {"inventory_item_id", id * 10}};
            // If several products list the same variant id, the one with the highest product id
            // wins, because it is visited last.
            for (const auto& [productoId, p] : products_)
                for (const auto& v : p["variants"])
                    if (v.value("id", int64_t{0}) == id) {
                        variante["product_id"] = productoId;
                        if (v.contains("inventory_item_id")) variante["inventory_item_id"] = v["inventory_item_id"];
                    }
            return Reply::json(200, nlohmann::json{{"variant", variante}}.dump());
        }
        case Route::Locations: {
            nlohmann::json lista = nlohmann::json::array();
            for (const auto& [id, nombre] : locations_) lista.push_back({{"id", id}, {"name", nombre}});
            return Reply::json(200, nlohmann::json{{"locations", lista}}.dump());
        }
    }
    // Each case above returns, so only a value outside the enumeration reaches this line.
    return Reply::json(404, "");
}

}  // namespace sorvex::testkit
