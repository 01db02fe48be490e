#pragma once
// A fake WooCommerce shop and a fake relay web service (its WooCommerce folder), both over HTTPS on
// 127.0.0.1 on FakeStore, which records every request exactly as it arrived.
//
// The shop, under "https://tienda.example.com/" (the default test certificate covers it):
//   GET wp-json/wc/v3/products?per_page=100&A     200, "[]", headers X-WP-Total and X-WP-TotalPages
//   GET wc-api/v3/orders?...&A                    {"orders": [the orders]} (legacy shape)
//   GET wp-json/wc/v3/orders/{id}?&A              {"id": id, "billing": the order's particular fields}
//   GET wc-api/v3/products?page=n&per_page=10&A   {"products": [...]} (legacy shape, pages of 10)
//   GET wp-json/wc/v3/products/{id}/variations?per_page=p&page=n&A   array of the product's variations
//   PUT wp-json/wc/v3/products/{id}?A, PUT .../products/{parent}/variations/{id}?A   200 (404 unknown)
//   POST wp-json/wc/v3/products?A, POST .../products/{parent}/variations?A           201 with the new id
//   POST wp-json/wc/v3/products/batch?A   {"create": [...], "update": [...]}: 200 with each list's
//       products in the order sent (an update of an unknown id: {"id", "error": {"code", "message"}})
// with A = consumer_key={key}&consumer_secret={secret}; other credentials get 401. The count route
// answers X-WP-Total and X-WP-TotalPages from the catalogue; created products get ids from 5001.
//
// The catalogue: products() gives every product with its variations as the shop now holds them, and
// changes() every creation and update in the order received (the body as sent), for a test or a demo
// to read what the pushes did.
//
// The relay, under "https://relevo.sorvex.mx/woocommerce/" (its certificate names the relay host): every
// path wants Tienda (Base64 of the shop URL's Latin-1 bytes), KEY and SECRET in the query, percent-
// decoded; a mismatch gets 401.
//   v1/paginas_orden.php, v1/paginas_orden_1.php  the number of orders as text
//   v1/ordenes.php &P=n                           the orders of page n (10 a page) as a JSON array
//   v1/campospart.php &ID=id                      {"billing": the order's particular fields}
// and, over the catalogue of the shop given to attachShop (none: an empty one):
//   v1/paginas.php, v1/paginas_1.php, v1/paginas_2.php   the number of products as text
//   v1/productos_v3.php &P=n                      {"products": [...]} as the shop's legacy page n
//   v1/variantes_2.php, v1/variantes_1.php &P=id  the product's variations as an array
//   articulo_consulta_individual.php &clave=SKU   {"product": {...}}, or {} when no product has it
//   v2/update_5.php, v2/update_var_2.php, v2/crea_productoV2.php, v2/update_variante_b1.php,
//   v2/crea_variante_b2.php, v2/update_variante_b2.php   200 "{}"
//   v2/crea_variante_b1.php                       201 {"id": 7000 + the number of pushes so far}
//       each recorded in pushes() with its query values, `enc` decoded and split on "_lsepl_" (a
//       JSON body is the one field), `img` decoded.
//
// Each route can be scripted: successive requests get the scripted replies in turn; std::nullopt gives
// the normal answer, and after the script the normal answers resume.
//
//   FakeWooCommerce tienda;   FakeRelevoWooCommerce relevo;
//   EngineContext ctx{ui, {.caFile = testCaFile(), .connectTo = {tienda.connectTo("tienda.example.com"),
//                                                                relevo.connectTo("relevo.sorvex.mx")}}};
//   tienda.addOrder(FakeWooCommerce::order("101"));
//   relevo.script(FakeRelevoWooCommerce::Route::Page, {std::nullopt, Reply::json(503, "")});
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_store.h"

namespace sorvex::testkit {

// Order data shared by both fakes.
class WooCommerceOrders {
public:
    // A complete order with one line (SKU "SKU-1", quantity 1, total 100.00, no tax), no shipping and
    // the buyer "Juan Pérez" in Guadalajara, "JA", "MX". `relevo`: the REST shape the relay sends
    // ("shipping_total", "billing"); otherwise the legacy one ("total_shipping", "billing_address").
    static nlohmann::json order(const std::string& id, bool relevo = false);
    // A line: price = total / quantity, subtotal = total, subtotal_tax = total_tax = tax.
    static nlohmann::json line(const std::string& sku, const std::string& total, int quantity = 1,
                               const std::string& tax = "0.00");

    void addOrder(nlohmann::json order);
    void clearOrders();
    // The members the particular-fields routes answer under "billing" for an order id.
    void setParticulares(const std::string& id, nlohmann::json billing);

protected:
    mutable std::mutex mutex_;
    std::vector<nlohmann::json> orders_;
    std::map<std::string, nlohmann::json> particulares_;
};

// One creation or update the shop accepted.
struct WooCatalogueChange {
    std::string accion;        // "create" or "update"
    int64_t productId = 0;     // the product (the parent for a variation)
    int64_t variationId = 0;   // 0 for a product
    nlohmann::json body;       // as sent (null when it was not JSON)
};

class FakeWooCommerce : public WooCommerceOrders {
public:
    enum class Route { Products, Orders, Order, Catalogue, Variations, Update, Create, Batch };
    FakeWooCommerce();
    // The same shop on a server of other options (plain HTTP, a given port: the demo shop).
    explicit FakeWooCommerce(FakeStoreOptions options);

    // Catalogue. A product: {"id", "parent_id", "sku", "type", "title", "variations": [...]}; a
    // variation: {"id", "sku", "attributes": [{"option": ...}]}. Both keep every member later bodies set
    // ("regular_price", "stock_quantity", ...). addProduct returns the id (given when the product has one).
    int64_t addProduct(nlohmann::json product);
    int64_t addVariation(int64_t productId, nlohmann::json variation);
    std::vector<nlohmann::json> products() const;
    std::optional<nlohmann::json> productBySku(const std::string& sku) const;
    std::vector<WooCatalogueChange> changes() const;
    // Replaces the count route's X-WP-Total ("" leaves the header out); std::nullopt: from the catalogue.
    void setTotalHeader(std::optional<std::string> total);

    FakeStore& store() { return store_; }
    std::string connectTo(const std::string& host) const { return store_.connectTo(host); }
    void setCredentials(std::string key, std::string secret);
    void script(Route route, std::vector<std::optional<Reply>> replies);
    std::vector<RecordedRequest> requestsOf(Route route) const;
    // The catalogue that GET products pages (per_page, page from 1; X-WP-Total and X-WP-TotalPages).
    void setProducts(std::vector<nlohmann::json> products);

private:
    Reply answer(Route route, const RecordedRequest& request);
    Reply catalogue(Route route, const RecordedRequest& request);
    Reply batch(const RecordedRequest& request);
    // A new simple product from a creation body, recorded as a change; the answer the shop gives.
    nlohmann::json nuevoProducto(const nlohmann::json& cuerpo);

    std::string key_ = "ck_clave", secret_ = "cs_secreto";
    std::vector<nlohmann::json> products_;  // the shop's catalogue: set whole, or grown by the pushes
    std::vector<WooCatalogueChange> changes_;
    std::optional<std::string> totalHeader_;
    int64_t nextId_ = 5001;
    std::map<Route, std::vector<std::optional<Reply>>> scripts_;
    std::map<Route, std::vector<RecordedRequest>> recorded_;
    FakeStore store_{{.tls = true}};
};

// One push request the relay received.
struct WooRelayPush {
    std::string path;                               // "v2/update_5.php", ...
    std::map<std::string, std::string> params;      // every query value, percent-decoded
    std::vector<std::string> fields;                // enc, decoded (Latin-1 read as UTF-8) and split
    std::string images;                             // img, decoded
};

class FakeRelevoWooCommerce : public WooCommerceOrders {
public:
    enum class Route { Count, Count1, Page, Fields, ProductCount, ProductCount1, ProductCount2, Products,
                       Variations, Single, Push };
    FakeRelevoWooCommerce();

    // The shop whose catalogue the product routes read (it must outlive this relay's requests).
    void attachShop(const FakeWooCommerce* shop);
    std::vector<WooRelayPush> pushes() const;

    FakeStore& store() { return store_; }
    std::string connectTo(const std::string& host) const { return store_.connectTo(host); }
    // The shop URL (as the account stores it), key and secret the relay accepts.
    void setCredentials(std::string url, std::string key, std::string secret);
    void script(Route route, std::vector<std::optional<Reply>> replies);
    std::vector<RecordedRequest> requestsOf(Route route) const;
    // The pages asked, in order.
    std::vector<int> pagesAsked() const;
    // The Tienda value of the last request, decoded from Base64 (Latin-1 bytes as UTF-8).
    std::string lastTienda() const;

private:
    Reply answer(Route route, const RecordedRequest& request);

    std::string url_ = "https://tienda.example.com/", key_ = "ck_clave", secret_ = "cs_secreto";
    std::string lastTienda_;
    const FakeWooCommerce* shop_ = nullptr;
    std::vector<WooRelayPush> pushes_;
    std::map<Route, std::vector<std::optional<Reply>>> scripts_;
    std::map<Route, std::vector<RecordedRequest>> recorded_;
    FakeStore store_;
};

}  // namespace sorvex::testkit
