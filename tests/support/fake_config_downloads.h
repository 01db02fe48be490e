#pragma once
// The configurator's download fakes, built on the fake shops: what the variant, catalogue and listing
// dialogs and the Amazon link reach through the configurator's web requests. One class per store; a
// test uses the one it needs, and that class holds the only FakeStore the relay host is mapped to.
// Dialog tests script these and add their own routes on the same stores.
//
//   ShopifyDescargas shop;                         // FakeShopify; pages checked for the access token
//   shop.shop.addProduct(101, {{{"id", 1}, {"sku", "A"}}});
//   WooCommerceDescargas wc;                        // the shop's REST API and the relay's v1/ paths
//   wc.setProducts(n);                              // n products, on both
//   PrestaShopDescargas ps;                         // relay conteoArticulos/datosArt, shop webservice
//   ps.setOptionValue(3, "Rojo");  ps.setCombination(7, {3, 5});
//   RelevoAmazon amazon;  amazon.setToken("Atzr|a+b");
//   net::HttpClient client({.caFile = testCaFile(), .connectTo = wc.connectTo()});
//
// Scripted failures: every route takes FakeStore replies (status, body, headers, a delay past the
// client's time-out, a dropped connection) through script()/its fake's own script().
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_prestashop.h"
#include "tests/support/fake_shopify.h"
#include "tests/support/fake_store.h"
#include "tests/support/fake_woocommerce.h"
#include "tests/support/route_scripts.h"

namespace sorvex::testkit {

inline constexpr const char* kRelayHost = "relevo.sorvex.mx";

// A product of a catalogue page ({id, name, type "variable"}).
nlohmann::json productoCatalogo(int64_t id);

// Shopify: POST /admin/oauth/access_token, GET /admin/api/2023-01/products/count.json and
// products.json (since_id, limit), the access token required on the last two. Shop "tienda".
struct ShopifyDescargas {
    static constexpr const char* kHost = "tienda.myshopify.com";
    ShopifyDescargas();
    FakeShopify shop;
    // `n` products with ids 1001, 1002, ...
    void setProducts(int n);
    std::vector<std::string> connectTo() const { return {shop.connectTo(kHost)}; }
};

// WooCommerce: the shop's GET wp-json/wc/v3/products (FakeWooCommerce under https://tienda.example.com/)
// and the relay's GET /woocommerce/v1/paginas.php, paginas_1.php (the number of products as text) and
// productos_1.php &P=p (page p, 100 a page), which want Tienda (Base64 of the shop URL), KEY and SECRET;
// and productos_prueba.php &P=p: {"products": [...]} of setProductosPrueba(), 10 a page.
class WooCommerceDescargas {
public:
    enum class Route { Count, Count1, Page, Prueba };
    WooCommerceDescargas();


    void setCredentials(std::string url, std::string key, std::string secret);
    void setProducts(int n);  // on the shop and on the relay
    // The relay's catalogue of productos_prueba.php ({sku, title, variations}); the count routes then
    // give its size.
    void setProductosPrueba(std::vector<nlohmann::json> productos);
    void script(Route route, std::vector<std::optional<Reply>> replies) { scripts_.script(route, std::move(replies)); }
    std::vector<RecordedRequest> requestsOf(Route route) const { return scripts_.requestsOf(route); }
    std::vector<std::string> connectTo() const {
        return {tienda.connectTo("tienda.example.com"), relevo.connectTo(kRelayHost)};
    }

private:
    Reply answer(Route route, const RecordedRequest& r);
    mutable std::mutex mutex_;
    std::string url_ = "https://tienda.example.com/", key_ = "ck_clave", secret_ = "cs_secreto";
    int productos_ = 0;
    std::vector<nlohmann::json> prueba_;
    RouteScripts<Route> scripts_;

public:
    // Last, so they stop answering before the data above goes.
    FakeWooCommerce tienda;
    FakeRelevoWooCommerce relevo;
};

// PrestaShop: the relay (FakePrestaShopRelay: datosArt.php pages, plus GET
// /prestashop/conteoArticulos.php?Tienda → {"products":[{id}...]}) and the shop's webservice under
// https://tienda.example.com/ (GET /api/product_option_values/{id} and /api/combinations/{id},
// output_format=JSON, the key checked in "Authorization: Basic"; another key or none → 401).
class PrestaShopDescargas {
public:
    enum class Route { Count, OptionValue, Combination };
    PrestaShopDescargas();


    // The relay's shop is "https://" + key + "@tienda.example.com/"; the webservice wants the key.
    void setKey(std::string key);
    // `n` catalogue products (ids 1, 2, ...), `pageSize` a datosArt.php page.
    void setProducts(int n, size_t pageSize = 50);
    void setOptionValue(int64_t id, std::string name);
    void setCombination(int64_t id, std::vector<int64_t> optionValueIds);
    void script(Route route, std::vector<std::optional<Reply>> replies) { scripts_.script(route, std::move(replies)); }
    std::vector<RecordedRequest> requestsOf(Route route) const { return scripts_.requestsOf(route); }
    std::vector<std::string> connectTo() const {
        return {relevo.connectTo(kRelayHost), webservice.connectTo("tienda.example.com")};
    }

private:
    Reply answer(Route route, const RecordedRequest& r);
    mutable std::mutex mutex_;
    std::string key_ = "clave-ps";
    int productos_ = 0;
    std::map<int64_t, std::string> valores_;
    std::map<int64_t, std::vector<int64_t>> combinaciones_;
    RouteScripts<Route> scripts_;

public:
    // Last, so they stop answering before the data above goes.
    FakePrestaShopRelay relevo;
    FakeStore webservice{{.tls = true}};
};

// The relay's Amazon token check: POST /amazon/valida_token.php, form TK → exactly "ok" for the token
// set, "error" otherwise.
class RelevoAmazon {
public:
    RelevoAmazon();
    void setToken(std::string token);
    void script(std::vector<std::optional<Reply>> replies) { scripts_.script(0, std::move(replies)); }
    std::vector<RecordedRequest> requests() const { return scripts_.requestsOf(0); }
    std::vector<std::string> connectTo() const { return {store.connectTo(kRelayHost)}; }

private:
    mutable std::mutex mutex_;
    std::string token_;
    RouteScripts<int> scripts_;

public:
    // Last, so they stop answering before the data above goes.
    FakeStore store;
};

}  // namespace sorvex::testkit
