/*
 * Implements the per-store download fakes. Each constructor registers handlers that send every
 * request to an answer() method. answer() first takes the route's scripted replies and only then
 * builds a default reply from state guarded by mutex_. Setters write that state under the same
 * mutex, so a test may change it while the servers answer. WooCommerce and PrestaShop check
 * credentials on each unscripted request and reply 401 on a mismatch. Pages are cut from the
 * requested P parameter and the stored product count.
 */
#include "tests/support/fake_config_downloads.h"

#include <cstdlib>

#include <openssl/evp.h>

#include "platform/text/latin1.h"
#include "tests/support/test_ca.h"

namespace sorvex::testkit {
namespace {

// Every default answer goes through this, including the plain-text counts and the error bodies, so
// all of them carry the JSON content type.
Reply texto(int status, std::string body) {
    return Reply{.status = status, .body = std::move(body), .headers = {{"Content-Type", "application/json"}}};
}

// Certificate names for the Amazon relay's TLS store: the default server names plus the relay
// host, so the certificate it serves also covers the relay's name.
std::vector<std::string> nombresConRelevo() {
    std::vector<std::string> nombres = defaultServerNames();
    nombres.push_back(kRelayHost);
    return nombres;
}

// The id at the end of a webservice path ("/api/combinations/7" → 7); -1 when there is none.
int64_t idFinal(const std::string& path) {
    const size_t barra = path.rfind('/');
    char* fin = nullptr;
    const long long id = std::strtoll(path.c_str() + barra + 1, &fin, 10);
    // strtoll starts just after the last slash. The id counts only when the parse consumed the
    // rest of the path and that rest is non-empty, so both "/api/combinations/7x" and
    // "/api/combinations/" give -1.
    return (fin && *fin == '\0' && barra + 1 < path.size()) ? id : -1;
}

}  // namespace

nlohmann::json productoCatalogo(int64_t id) {
    return {{"id", id}, {"name", "Producto " + std::to_string(id)}, {"type", "variable"}};
}

// ---- Shopify ----

ShopifyDescargas::ShopifyDescargas() { shop.requireAccessToken("shpat_token"); }

void ShopifyDescargas::setProducts(int n) {
    // Product i (from 0) gets id 1001+i and a single variant with id 5001+i and SKU "SKU-i".
    for (int i = 0; i < n; ++i) shop.addProduct(1001 + i, nlohmann::json::array({{{"id", 5001 + i}, {"sku", "SKU-" + std::to_string(i)}}}));
}

// ---- WooCommerce ----

WooCommerceDescargas::WooCommerceDescargas() {
    // Each handler captures this and its Route, so all four relay paths share answer() and differ
    // only in the Route they pass; the two count paths give the same number.
    auto ruta = [this](Route route) { return [this, route](const RecordedRequest& r) { return answer(route, r); }; };
    relevo.store().on("GET", "/woocommerce/v1/paginas.php", ruta(Route::Count));
    relevo.store().on("GET", "/woocommerce/v1/paginas_1.php", ruta(Route::Count1));
    relevo.store().on("GET", "/woocommerce/v1/productos_1.php", ruta(Route::Page));
    relevo.store().on("GET", "/woocommerce/v1/productos_prueba.php", ruta(Route::Prueba));
}

void WooCommerceDescargas::setProductosPrueba(std::vector<nlohmann::json> productos) {
    std::lock_guard lock(mutex_);
    // The count and Page routes both read productos_, so whichever of this and setProducts() runs
    // last sets the count.
    productos_ = static_cast<int>(productos.size());
    prueba_ = std::move(productos);
}

void WooCommerceDescargas::setCredentials(std::string url, std::string key, std::string secret) {
    // The shop and relay fakes are updated before the lock is taken; the stored copies are what
    // answer() compares Tienda, KEY and SECRET against.
    tienda.setCredentials(key, secret);
    relevo.setCredentials(url, key, secret);
    std::lock_guard lock(mutex_);
    url_ = std::move(url);
    key_ = std::move(key);
    secret_ = std::move(secret);
}

void WooCommerceDescargas::setProducts(int n) {
    std::vector<nlohmann::json> productos;
    for (int i = 0; i < n; ++i) productos.push_back(productoCatalogo(i + 1));
    // The shop fake gets the same products, ids 1..n, that the relay's Page route generates on the
    // fly from productos_.
    tienda.setProducts(productos);
    std::lock_guard lock(mutex_);
    productos_ = n;
}

Reply WooCommerceDescargas::answer(Route route, const RecordedRequest& r) {
    // Scripted replies take precedence over every check, including credentials, so a script
    // answers even a request with wrong credentials.
    if (auto reply = scripts_.take(route, r)) return *reply;
    std::lock_guard lock(mutex_);
    // Tienda is Base64 of the shop URL, decoded and converted from Latin-1 to UTF-8 before
    // comparing. A missing KEY or SECRET is an empty optional, which never equals the stored
    // string, so it also gets 401.
    if (text::latin1ToUtf8(decodeBase64(r.queryParam("Tienda").value_or(""))) != url_ || r.queryParam("KEY") != key_ ||
        r.queryParam("SECRET") != secret_)
        return texto(401, R"({"message":"No autorizado"})");
    if (route == Route::Prueba) {
        const int pagina = std::atoi(r.queryParam("P").value_or("1").c_str());
        nlohmann::json lista = nlohmann::json::array();
        // Page p covers indexes (p-1)*10 to (p-1)*10+9. For example, P=2 with 15 products returns
        // items 10..14. P=0 or a non-numeric P (atoi gives 0) starts at -10, so the i >= 0 guard
        // ends the loop at once and the list is empty.
        for (int i = (pagina - 1) * 10; i >= 0 && i < static_cast<int>(prueba_.size()) && lista.size() < 10; ++i)
            lista.push_back(prueba_[static_cast<size_t>(i)]);
        return texto(200, nlohmann::json{{"products", lista}}.dump());
    }
    // Count and Count1 answer with the bare number as text.
    if (route != Route::Page) return texto(200, std::to_string(productos_));
    const int pagina = std::atoi(r.queryParam("P").value_or("1").c_str());
    nlohmann::json lista = nlohmann::json::array();
    // Same paging at 100 a page over ids generated from productos_: with 250 products, P=3 gives
    // ids 201..250.
    for (int i = (pagina - 1) * 100; i >= 0 && i < productos_ && lista.size() < 100; ++i)
        lista.push_back(productoCatalogo(i + 1));
    return texto(200, lista.dump());
}

// ---- PrestaShop ----

PrestaShopDescargas::PrestaShopDescargas() {
    // key_ already holds its default here, so the relay starts with that key in its shop URL;
    // setKey() keeps the relay and the webservice check in step.
    relevo.setShop("https://" + key_ + "@tienda.example.com/");
    relevo.store().on("GET", "/prestashop/conteoArticulos.php",
                      [this](const RecordedRequest& r) { return answer(Route::Count, r); });
    webservice.onPattern("GET", "/api/product_option_values/[0-9]+",
                         [this](const RecordedRequest& r) { return answer(Route::OptionValue, r); });
    webservice.onPattern("GET", "/api/combinations/[0-9]+",
                         [this](const RecordedRequest& r) { return answer(Route::Combination, r); });
}

void PrestaShopDescargas::setKey(std::string key) {
    // answer() uses key_ both for the conteoArticulos Tienda check and for the webservice's Basic
    // credentials.
    relevo.setShop("https://" + key + "@tienda.example.com/");
    std::lock_guard lock(mutex_);
    key_ = std::move(key);
}

void PrestaShopDescargas::setProducts(int n, size_t pageSize) {
    // Products are numbered from 1 with reference REF-<id>. productos_ drives the conteoArticulos
    // list, which then lists ids 1..n.
    for (int i = 0; i < n; ++i) relevo.addProduct(FakePrestaShopRelay::product(std::to_string(i + 1), "REF-" + std::to_string(i + 1)));
    relevo.setPageSize(pageSize);
    std::lock_guard lock(mutex_);
    productos_ = n;
}

void PrestaShopDescargas::setOptionValue(int64_t id, std::string name) {
    std::lock_guard lock(mutex_);
    valores_[id] = std::move(name);
}

void PrestaShopDescargas::setCombination(int64_t id, std::vector<int64_t> optionValueIds) {
    std::lock_guard lock(mutex_);
    combinaciones_[id] = std::move(optionValueIds);
}

Reply PrestaShopDescargas::answer(Route route, const RecordedRequest& r) {
    if (auto reply = scripts_.take(route, r)) return *reply;
    std::lock_guard lock(mutex_);
    if (route == Route::Count) {
        // The count route checks only the decoded Tienda against the URL with key_ embedded, with
        // no Latin-1 conversion and no header check.
        if (decodeBase64(r.queryParam("Tienda").value_or("")) != "https://" + key_ + "@tienda.example.com/")
            return texto(401, "Unauthorized");
        nlohmann::json lista = nlohmann::json::array();
        for (int i = 0; i < productos_; ++i) lista.push_back({{"id", i + 1}});
        return texto(200, nlohmann::json{{"products", lista}}.dump());
    }
    const std::string credencial = key_ + ":";
    // Base64 of key_ + ":". The buffer holds 4 characters per 3 input bytes, rounded up, plus the
    // terminator EVP_EncodeBlock writes, and resize() drops that terminator using the returned
    // length. The default 8-character key gives 9 bytes and 12 characters.
    std::string base64(4 * ((credencial.size() + 2) / 3) + 1, '\0');
    base64.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()),
                                                      reinterpret_cast<const unsigned char*>(credencial.data()),
                                                      static_cast<int>(credencial.size()))));
    const std::string esperada = "Basic " + base64;
    // A missing header is an empty optional and never matches.
    if (r.header("Authorization") != esperada) return texto(401, R"({"errors":[{"code":25,"message":"Unauthorized"}]})");
    // Only JSON output is served; any other or missing output_format gets 400 with an XML body.
    if (r.queryParam("output_format") != "JSON") return texto(400, "<prestashop/>");
    const int64_t id = idFinal(r.path());
    if (route == Route::OptionValue) {
        auto it = valores_.find(id);
        if (it == valores_.end()) return texto(404, R"({"errors":[{"code":87,"message":"Not found"}]})");
        return texto(200, nlohmann::json{{"product_option_value", {{"id", id}, {"name", it->second}}}}.dump());
    }
    auto it = combinaciones_.find(id);
    if (it == combinaciones_.end()) return texto(404, R"({"errors":[{"code":87,"message":"Not found"}]})");
    nlohmann::json valores = nlohmann::json::array();
    // Option value ids go out as strings, not numbers.
    for (int64_t v : it->second) valores.push_back({{"id", std::to_string(v)}});
    return texto(200, nlohmann::json{{"combination", {{"id", id}, {"associations", {{"product_option_values", valores}}}}}}.dump());
}

// ---- Amazon ----

RelevoAmazon::RelevoAmazon() : store({.tls = true, .dnsNames = nombresConRelevo()}) {
    store.on("POST", "/amazon/valida_token.php", [this](const RecordedRequest& r) {
        // Route key 0 is the only one RelevoAmazon scripts and records.
        if (auto reply = scripts_.take(0, r)) return *reply;
        std::lock_guard lock(mutex_);
        // While token_ is empty, every request gets "error" until setToken() runs.
        return Reply{.status = 200, .body = !token_.empty() && r.formParam("TK") == token_ ? "ok" : "error"};
    });
}

void RelevoAmazon::setToken(std::string token) {
    std::lock_guard lock(mutex_);
    token_ = std::move(token);
}

}  // namespace sorvex::testkit
