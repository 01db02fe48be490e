/*
 * Implements two HTTPS fakes on FakeStore. The first is a relay that answers PrestaShop-folder GET
 * scripts from in-memory orders, products, customers, addresses, countries and states. The second
 * is a shop webservice that lists, reads and updates JSON elements per resource. Every request
 * first goes through its route's RouteScripts, and the stored data answers only when no script or
 * hook supplies a reply. Setters and normal answers share one mutex per fake, so tests can change
 * data while requests are being answered. The relay checks Base64-decoded query values against the
 * configured shop, and the shop checks a Basic Authorization header against its key.
 */
#include "tests/support/fake_prestashop.h"

#include <pugixml.hpp>
#include <regex>

#include "shared/text_cleaning.h"
#include "tests/support/test_ca.h"

namespace sorvex::testkit {

namespace {

FakeStoreOptions opciones() {
    std::vector<std::string> nombres = defaultServerNames();
    nombres.push_back("relevo.sorvex.mx");
    return {.tls = true, .dnsNames = nombres};
}

// Every reply is labelled JSON, including the plain-text "Unauthorized" and "Ok" bodies.
Reply texto(int status, const std::string& body) {
    return Reply{.status = status, .body = body, .headers = {{"Content-Type", "application/json"}}};
}

// Wraps the entry found as a one-element array under nombre, e.g. lista("states", states_, "14")
// gives {"states":[{"name":"Jalisco"}]}. An unknown id gets 200 with "[]", not 404.
Reply lista(const char* nombre, const std::map<std::string, nlohmann::json>& datos, const std::string& id) {
    auto it = datos.find(id);
    if (it == datos.end()) return texto(200, "[]");
    return texto(200, nlohmann::json{{nombre, nlohmann::json::array({it->second})}}.dump());
}

}  // namespace

// Accumulates 6 bits per character and emits a byte whenever 8 or more are pending. Leftover bits
// are dropped, the first '=' ends decoding, and any character outside the alphabet gives "". For
// example, "TWE=": T and W give 12 bits, emitting 'M' with 4 pending; E brings 10, emitting 'a';
// '=' stops, giving "Ma".
std::string decodeBase64(const std::string& text) {
    static const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned valor = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        const size_t p = abc.find(c);
        if (p == std::string::npos) return {};
        valor = (valor << 6) | static_cast<unsigned>(p);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((valor >> bits) & 0xFF);
        }
    }
    return out;
}

FakePrestaShopRelay::FakePrestaShopRelay() : store_(opciones()) {
    // Binds each path to one Route, so scripts, hooks and recorded requests are kept per route.
    auto ruta = [this](Route route) { return [this, route](const RecordedRequest& r) { return answer(route, r); }; };
    store_.on("GET", "/prestashop/ordenes.php", ruta(Route::Count));
    store_.on("GET", "/prestashop/ordenesDet.php", ruta(Route::Orders));
    store_.on("GET", "/prestashop/cliente.php", ruta(Route::Customer));
    store_.on("GET", "/prestashop/direccion.php", ruta(Route::Address));
    store_.on("GET", "/prestashop/pais.php", ruta(Route::Country));
    store_.on("GET", "/prestashop/estado.php", ruta(Route::State));
    store_.on("GET", "/prestashop/datosArt.php", ruta(Route::Catalogue));
    store_.on("GET", "/prestashop/conteoArticulos.php", ruta(Route::ProductCount));
    store_.on("GET", "/prestashop/pscomposer/examples/createProd.php", ruta(Route::CreateProduct));
    store_.on("GET", "/prestashop/pscomposer/examples/updateStock.php", ruta(Route::UpdateStock));
    store_.on("GET", "/prestashop/pscomposer/examples/updateImages.php", ruta(Route::UpdateImages));
    store_.on("GET", "/prestashop/pscomposer/examples/updateImagesn.php", ruta(Route::UpdateImagesN));
    // Seeded because the default address addOrder creates points at country 157 and state 14.
    countries_["157"] = {{"name", "México"}};
    states_["14"] = {{"name", "Jalisco"}};
}

void FakePrestaShopRelay::setShop(std::string shop) {
    std::lock_guard lock(mutex_);
    shop_ = std::move(shop);
}
// The page size caps both ordenesDet.php and datosArt.php pages.
void FakePrestaShopRelay::setPageSize(size_t n) {
    std::lock_guard lock(mutex_);
    pageSize_ = n;
}
void FakePrestaShopRelay::setIgnoreOffset(bool ignore) {
    std::lock_guard lock(mutex_);
    ignoreOffset_ = ignore;
}

// Every row gets id "1".
nlohmann::json FakePrestaShopRelay::row(const std::string& reference, const std::string& price,
                                        const std::string& quantity, const std::string& name) {
    return {{"id", "1"}, {"product_reference", reference}, {"product_name", name},
            {"product_price", price}, {"product_quantity", quantity}};
}

// Reuses the order id as customer and delivery address id, so addOrder creates matching records.
nlohmann::json FakePrestaShopRelay::order(const std::string& id, const std::string& reference) {
    return {{"id", id},
            {"reference", reference},
            {"id_customer", id},
            {"id_address_delivery", id},
            {"total_discounts", "0.000000"},
            {"associations", {{"order_rows", nlohmann::json::array({row("SKU-1", "100.000000", "1")})}}}};
}

// An existing customer or address is kept, so setCustomer/setAddress before addOrder survives,
// while a later call overwrites the default. Orders keep insertion order with their date string.
void FakePrestaShopRelay::addOrder(nlohmann::json order, const std::string& date) {
    std::lock_guard lock(mutex_);
    const std::string cliente = order.value("id_customer", ""), dir = order.value("id_address_delivery", "");
    if (!customers_.count(cliente))
        customers_[cliente] = {{"firstname", "Juan"}, {"lastname", cliente}, {"email", "juan" + cliente + "@example.com"}};
    if (!addresses_.count(dir))
        addresses_[dir] = {{"address1", "Av. Juárez 10"}, {"address2", "Int. 2"}, {"id_country", "157"},
                           {"id_state", "14"},             {"postcode", "44100"},  {"city", "Guadalajara"}};
    orders_.emplace_back(date, std::move(order));
}

void FakePrestaShopRelay::setCustomer(const std::string& id, nlohmann::json customer) {
    std::lock_guard lock(mutex_);
    customers_[id] = std::move(customer);
}
void FakePrestaShopRelay::setAddress(const std::string& id, nlohmann::json address) {
    std::lock_guard lock(mutex_);
    addresses_[id] = std::move(address);
}
void FakePrestaShopRelay::setCountry(const std::string& id, nlohmann::json country) {
    std::lock_guard lock(mutex_);
    countries_[id] = std::move(country);
}
void FakePrestaShopRelay::setState(const std::string& id, nlohmann::json state) {
    std::lock_guard lock(mutex_);
    states_[id] = std::move(state);
}

// Combination ids run "1".."n". Zero gives an empty array.
nlohmann::json FakePrestaShopRelay::product(const std::string& id, const std::string& reference, int combinations) {
    nlohmann::json combs = nlohmann::json::array();
    for (int i = 1; i <= combinations; ++i) combs.push_back({{"id", std::to_string(i)}});
    return {{"id", id}, {"reference", reference}, {"meta_title", "Producto " + id}, {"associations", {{"combinations", combs}}}};
}

void FakePrestaShopRelay::addProduct(nlohmann::json product) {
    std::lock_guard lock(mutex_);
    products_.push_back(std::move(product));
}



Reply FakePrestaShopRelay::answer(Route route, const RecordedRequest& request) {
    // Scripts take precedence, and are consulted without holding mutex_.
    if (std::optional<Reply> r = scripts_.take(route, request)) return *r;
    return normal(route, request);
}

Reply FakePrestaShopRelay::normal(Route route, const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    if (route == Route::CreateProduct || route == Route::UpdateStock || route == Route::UpdateImages ||
        route == Route::UpdateImagesN) {
        // shop_ is "https://" + key + "@" + address.
        const std::string sinEsquema = shop_.substr(shop_.find("://") + 3);
        // rfind makes the last '@' the split between key and address.
        const size_t arroba = sinEsquema.rfind('@');
        if (decodeBase64(request.queryParam("Tienda").value_or("")) != sinEsquema.substr(arroba + 1) ||
            decodeBase64(request.queryParam("LF").value_or("")) != sinEsquema.substr(0, arroba))
            return texto(401, "Unauthorized");
        switch (route) {
        case Route::CreateProduct: {
            std::string id = request.queryParam("id").value_or("");
            // The counter advances on every create, even when id is given. A first create without
            // id yields 500/900, and a second with id "42" yields 42/901.
            const int n = created_++;
            if (id.empty()) id = std::to_string(500 + n);
            nlohmann::json p = {{"id", id},
                                {"reference", request.queryParam("SKU").value_or("")},
                                {"associations", {{"stock_availables", {{{"id", std::to_string(900 + n)}}}}}}};
            // The JSON follows the UTF-8 BOM and the text directly, so a client must skip that
            // prefix before parsing.
            return texto(200, "\xEF\xBB\xBFSuccessfully updated." +
                                  nlohmann::json{{"products", nlohmann::json::array({p})}}.dump());
        }
        case Route::UpdateStock: return texto(200, "Successfully updated.");
        // Both image routes answer "Ok".
        default: return texto(200, "Ok");
        }
    }
    // Unlike the product routes, these compare Tienda with the whole shop_ string, scheme and key
    // included.
    if (decodeBase64(request.queryParam("Tienda").value_or("")) != shop_) return texto(401, "Unauthorized");
    // Dates are compared as strings, both ends inclusive. A missing FechaFin is "", which keeps
    // only orders with an empty date.
    const std::string desde = request.queryParam("FechaIni").value_or("");
    const std::string hasta = request.queryParam("FechaFin").value_or("");
    std::vector<nlohmann::json> periodo;
    for (const auto& [fecha, o] : orders_)
        if (fecha >= desde && fecha <= hasta) periodo.push_back(o);
    switch (route) {
    case Route::Count: {
        // An empty period gives bare "[]", not {"orders":[]}.
        if (periodo.empty()) return texto(200, "[]");
        nlohmann::json ids = nlohmann::json::array();
        for (const auto& o : periodo) ids.push_back({{"id", o["id"]}});
        return texto(200, nlohmann::json{{"orders", ids}}.dump());
    }
    case Route::Orders: {
        // For example, with 250 orders and a page size of 100, ini 200 gives 50 orders and ini 250
        // gives "[]". With ignoreOffset every request gets the first page.
        size_t ini = ignoreOffset_ ? 0 : std::stoul(request.queryParam("ini").value_or("0"));
        nlohmann::json pagina = nlohmann::json::array();
        for (size_t i = ini; i < periodo.size() && pagina.size() < pageSize_; ++i) pagina.push_back(periodo[i]);
        if (pagina.empty()) return texto(200, "[]");
        return texto(200, nlohmann::json{{"orders", pagina}}.dump());
    }
    // The catalogue pages every product and ignores the date range.
    case Route::Catalogue: {
        size_t ini = ignoreOffset_ ? 0 : std::stoul(request.queryParam("ini").value_or("0"));
        nlohmann::json pagina = nlohmann::json::array();
        for (size_t i = ini; i < products_.size() && pagina.size() < pageSize_; ++i) pagina.push_back(products_[i]);
        if (pagina.empty()) return texto(200, "[]");
        return texto(200, nlohmann::json{{"products", pagina}}.dump());
    }
    // Unpaged, and an empty catalogue gives {"products":[]}, not "[]".
    case Route::ProductCount: {
        nlohmann::json ids = nlohmann::json::array();
        for (const auto& p : products_) ids.push_back({{"id", p["id"]}});
        return texto(200, nlohmann::json{{"products", ids}}.dump());
    }
    // Each lookup reads its own query parameter and falls back to "" when it is absent.
    case Route::Customer: return lista("customers", customers_, request.queryParam("ClienteID").value_or(""));
    case Route::Address: return lista("addresses", addresses_, request.queryParam("dirID").value_or(""));
    case Route::Country: return lista("countries", countries_, request.queryParam("PaisID").value_or(""));
    case Route::State: return lista("states", states_, request.queryParam("EstadoID").value_or(""));
    default: break;
    }
    return texto(404, "");
}

// ---- the shop's webservice ----

FakePrestaShopShop::FakePrestaShopShop(std::string key) : key_(std::move(key)), store_(opciones()) {
    // Only these two resources are known initially. Data set for any other resource still gets 404
    // until addResource names its element.
    elements_ = {{"products", "product"}, {"stock_availables", "stock_available"}};
    // Accepts any method on /api/{resource} or /api/{resource}/{id}, with the resource in
    // lowercase letters and underscores.
    store_.onPattern("*", "/api/[a-z_]+(/[^/]+)?", [this](const RecordedRequest& r) { return answer(r); });
}

void FakePrestaShopShop::setKey(std::string key) {
    std::lock_guard lock(mutex_);
    key_ = std::move(key);
}

void FakePrestaShopShop::addResource(const std::string& resource, const std::string& element) {
    std::lock_guard lock(mutex_);
    elements_[resource] = element;
}

// Creates the resource's map on first use, replacing any element already stored under id.
void FakePrestaShopShop::set(const std::string& resource, const std::string& id, nlohmann::json element) {
    std::lock_guard lock(mutex_);
    data_[resource][id] = std::move(element);
}

// Returns a copy taken under the lock, or nullopt for an unknown resource or id.
std::optional<nlohmann::json> FakePrestaShopShop::get(const std::string& resource, const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto r = data_.find(resource);
    if (r == data_.end()) return std::nullopt;
    auto e = r->second.find(id);
    if (e == r->second.end()) return std::nullopt;
    return e->second;
}

nlohmann::json FakePrestaShopShop::product(const std::string& id, const std::string& reference,
                                           const std::vector<std::string>& stockIds,
                                           const std::vector<std::string>& imageIds) {
    nlohmann::json stock = nlohmann::json::array(), images = nlohmann::json::array();
    // Each stock entry is tied to product attribute "0".
    for (const auto& s : stockIds) stock.push_back({{"id", s}, {"id_product_attribute", "0"}});
    for (const auto& i : imageIds) images.push_back({{"id", i}});
    return {{"id", id},
            {"id_manufacturer", "0"},
            {"type_cad", "simple"},
            {"reference", reference},
            {"price", "10.000000"},
            {"name", "Producto " + id},
            {"description", "Descripción"},
            {"description_short", "Corta"},
            {"new", "1"},
            {"quantity", "3"},
            {"associations", {{"images", images}, {"stock_availables", stock}}}};
}

Reply FakePrestaShopShop::answer(const RecordedRequest& request) {
    static const std::regex ruta("/api/([a-z_]+)(?:/([^/]+))?");
    std::smatch m;
    const std::string path = request.path();
    // The store's route pattern has the same shape, so the match is expected to succeed and fill
    // both groups.
    std::regex_match(path, m, ruta);
    const std::string resource = m[1], id = m[2];
    // Scripts are keyed like "PUT stock_availables" and are consulted before the key check, so a
    // scripted reply needs no authorization.
    if (std::optional<Reply> r = scripts_.take(request.method + " " + resource, request)) return *r;

    std::lock_guard lock(mutex_);
    // The key is the user name with an empty password.
    const std::string basic = "Basic " + base64Encode(key_ + ":");
    if (request.header("Authorization").value_or("") != basic) return texto(401, "Unauthorized");
    auto el = elements_.find(resource);
    if (el == elements_.end()) return texto(404, "");
    // A known resource with no data gets an empty map here, so listing it gives {"products":[]}.
    auto& elementos = data_[resource];
    if (request.method == "GET" && id.empty()) {
        nlohmann::json todos = nlohmann::json::array();
        // std::map orders the ids as strings, so "10" is listed before "9".
        for (const auto& [clave, valor] : elementos) todos.push_back(valor);
        return texto(200, nlohmann::json{{resource, todos}}.dump());
    }
    if (request.method == "GET") {
        auto it = elementos.find(id);
        if (it == elementos.end()) return texto(404, "");
        return texto(200, nlohmann::json{{el->second, it->second}}.dump());
    }
    // Only direct children of the element are read, each stored as its text string. Fields absent
    // from the body keep their value, and an unknown id is created.
    if (request.method == "PUT" && !id.empty()) {
        pugi::xml_document doc;
        if (!doc.load_buffer(request.body.data(), request.body.size())) return texto(400, "XML mal formado");
        pugi::xml_node nodo = doc.child("prestashop").child(el->second.c_str());
        if (!nodo) return texto(400, "Falta el elemento " + el->second);
        nlohmann::json& e = elementos[id];
        if (!e.is_object()) e = nlohmann::json::object();
        for (pugi::xml_node hijo : nodo.children()) e[hijo.name()] = hijo.text().get();
        return texto(200, nlohmann::json{{el->second, e}}.dump());
    }
    // POST, DELETE, PUT without an id and any other method get 405.
    return texto(405, "");
}

}  // namespace sorvex::testkit
