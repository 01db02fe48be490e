#include "tests/support/fake_woocommerce.h"

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "platform/text/latin1.h"
#include "tests/support/test_ca.h"

namespace sorvex::testkit {

namespace {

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

std::vector<std::string> nombresRelevo() {
    std::vector<std::string> nombres = defaultServerNames();
    nombres.push_back("relevo.sorvex.mx");
    return nombres;
}

template <typename Route>
std::optional<Reply> siguiente(std::map<Route, std::vector<std::optional<Reply>>>& scripts, Route route) {
    auto it = scripts.find(route);
    if (it == scripts.end() || it->second.empty()) return std::nullopt;
    std::optional<Reply> r = it->second.front();
    it->second.erase(it->second.begin());
    return r;
}

}  // namespace

nlohmann::json WooCommerceOrders::line(const std::string& sku, const std::string& total, int quantity,
                                       const std::string& tax) {
    char precio[64];
    std::snprintf(precio, sizeof precio, "%.2f", std::strtod(total.c_str(), nullptr) / (quantity ? quantity : 1));
    return {{"sku", sku},          {"name", "Artículo " + sku}, {"price", precio}, {"subtotal", total},
            {"subtotal_tax", tax}, {"total", total},            {"total_tax", tax}, {"quantity", quantity}};
}

nlohmann::json WooCommerceOrders::order(const std::string& id, bool relevo) {
    nlohmann::json billing = {{"first_name", "Juan"},     {"last_name", "Pérez"},  {"country", "MX"},
                              {"state", "JA"},            {"city", "Guadalajara"}, {"address_1", "Av. Juárez 10"},
                              {"postcode", "44100"},      {"phone", "3312345678"}, {"email", "juan@example.com"}};
    nlohmann::json o = {{"id", std::stoll(id)}, {"line_items", {line("SKU-1", "100.00")}}};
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

void WooCommerceOrders::setParticulares(const std::string& id, nlohmann::json billing) {
    std::lock_guard lock(mutex_);
    particulares_[id] = std::move(billing);
}

// ---- the shop ----

FakeWooCommerce::FakeWooCommerce() {
    auto ruta = [this](Route route) { return [this, route](const RecordedRequest& r) { return answer(route, r); }; };
    store_.on("GET", "/wp-json/wc/v3/products", ruta(Route::Products));
    store_.on("GET", "/wc-api/v3/orders", ruta(Route::Orders));
    store_.onPattern("GET", "/wp-json/wc/v3/orders/.*", ruta(Route::Order));
}

void FakeWooCommerce::setCredentials(std::string key, std::string secret) {
    std::lock_guard lock(mutex_);
    key_ = std::move(key);
    secret_ = std::move(secret);
}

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
    recorded_[route].push_back(request);
    if (std::optional<Reply> r = siguiente(scripts_, route)) return *r;
    if (request.queryParam("consumer_key") != key_ || request.queryParam("consumer_secret") != secret_)
        return Reply::json(401, R"({"code":"woocommerce_rest_cannot_view","message":"No autorizado"})");
    switch (route) {
    case Route::Products: {
        const size_t porPagina = std::max<size_t>(1, std::strtoul(request.queryParam("per_page").value_or("10").c_str(), nullptr, 10));
        const size_t pagina = std::max<size_t>(1, std::strtoul(request.queryParam("page").value_or("1").c_str(), nullptr, 10));
        nlohmann::json lista = nlohmann::json::array();
        for (size_t i = (pagina - 1) * porPagina; i < products_.size() && lista.size() < porPagina; ++i)
            lista.push_back(products_[i]);
        Reply r = Reply::json(200, lista.dump());
        r.headers = {{"X-WP-Total", std::to_string(products_.size())},
                     {"X-WP-TotalPages", std::to_string((products_.size() + porPagina - 1) / porPagina)}};
        return r;
    }
    case Route::Orders: return Reply::json(200, nlohmann::json{{"orders", orders_}}.dump());
    case Route::Order: {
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

// ---- the relay ----

FakeRelevoWooCommerce::FakeRelevoWooCommerce() : store_({.tls = true, .dnsNames = nombresRelevo()}) {
    auto ruta = [this](Route route) { return [this, route](const RecordedRequest& r) { return answer(route, r); }; };
    store_.on("GET", "/woocommerce/v1/paginas_orden.php", ruta(Route::Count));
    store_.on("GET", "/woocommerce/v1/paginas_orden_1.php", ruta(Route::Count1));
    store_.on("GET", "/woocommerce/v1/ordenes.php", ruta(Route::Page));
    store_.on("GET", "/woocommerce/v1/campospart.php", ruta(Route::Fields));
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
    if (std::optional<Reply> r = siguiente(scripts_, route)) return *r;
    if (lastTienda_ != url_ || request.queryParam("KEY") != key_ || request.queryParam("SECRET") != secret_)
        return Reply::json(401, "");
    switch (route) {
    case Route::Count:
    case Route::Count1: return Reply{.status = 200, .body = std::to_string(orders_.size())};
    case Route::Page: {
        const size_t n = static_cast<size_t>(std::stoi(request.queryParam("P").value_or("1")));
        nlohmann::json pagina = nlohmann::json::array();
        for (size_t i = (n - 1) * 10; i < orders_.size() && i < n * 10; ++i) pagina.push_back(orders_[i]);
        return Reply::json(200, pagina.dump());
    }
    case Route::Fields: {
        auto it = particulares_.find(request.queryParam("ID").value_or(""));
        return Reply::json(200, nlohmann::json{{"billing", it == particulares_.end() ? nlohmann::json::object()
                                                                                      : it->second}}
                                    .dump());
    }
    }
    return Reply::json(404, "");
}

}  // namespace sorvex::testkit
