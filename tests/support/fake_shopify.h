#pragma once
// A fake Shopify shop over HTTPS on 127.0.0.1, built on FakeStore (which records every request). It
// keeps orders, products and locations in memory and answers the routes the engine uses, paging the
// orders for real (ids ascending, since_id, limit):
//   POST /admin/oauth/access_token                         the token for the configured client id and secret
//   POST /admin/api/2022-01/graphql.json                   product look-up by "sku:..."
//   GET  /admin/api/2023-01/products/{id}.json             one product with its variants
//   GET  /admin/api/2023-01/orders/count.json              {"count": orders in the period}
//   GET  /admin/api/2023-01/orders.json                    a page of orders
//   GET  /admin/api/2023-01/orders/{id}/fulfillment_orders.json   the order's assigned locations
//   GET  /admin/api/2023-01/products/count.json            {"count": products}
//   GET  /admin/api/2023-01/products.json                  a page of products (since_id, limit) or,
//                                                          with ?title=, the products of that exact title
//   GET  /admin/api/2023-01/locations.json                 {"locations": [{id, name}]}
//   POST /admin/api/2023-01/inventory_levels/set.json      200 {"inventory_level": {}}
//   PUT  /admin/api/2023-01/variants/{id}.json             200 {"variant": {id, product_id, inventory_item_id}}
//   POST/PUT any other path                                scripted (200 "{}" by default)
// Each route can be scripted: successive requests to it get the scripted replies in turn (a status
// and body, a delay past the client's time-out, a dropped connection); std::nullopt in the script
// gives the normal answer, and after the script the normal answers resume.
//
//   FakeShopify shop;
//   EngineContext ctx{ui, {.caFile = testCaFile(), .connectTo = {shop.connectTo("tienda.myshopify.com")}}};
//   shop.addOrder(FakeShopify::order(1001, "#1001"));
//   shop.script(FakeShopify::Route::Orders, {std::nullopt, Reply::json(500, "")});
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_store.h"

namespace sorvex::testkit {

class FakeShopify {
public:
    enum class Route { Token, GraphQL, Product, Count, Orders, Fulfillment, Write, ProductCount, Products, Locations, Inventory,
                       Variant };

    FakeShopify();

    FakeStore& store() { return store_; }
    std::string connectTo(const std::string& host) const { return store_.connectTo(host); }

    // ---- data ----
    // A complete order as the shop sends it: one line (SKU "SKU-1", 100.00 x 1), a billing address
    // named "Juan Pérez", no shipping lines, created on 2024-03-02. Tests change what they need.
    static nlohmann::json order(int64_t id, const std::string& name);
    void addOrder(nlohmann::json order);
    void clearOrders();
    // The assigned locations of an order's fulfilment orders, in order.
    void setFulfillment(int64_t orderId, std::vector<std::string> locationNames);
    // A product with its variants ([{id, title, sku}]); the GraphQL look-up finds it by any variant SKU.
    // Each variant gets "product_id" = id when it has none; the catalogue pages list it under `title`.
    void addProduct(int64_t id, nlohmann::json variants, std::string title = "Producto");
    // Adds or replaces members of a product added before ({"product_type": ..., "vendor": ...}).
    void setProductFields(int64_t id, nlohmann::json fields);
    // A shop location, listed in the order added.
    void addLocation(int64_t id, std::string name);
    // The token route answers only these credentials.
    void setCredentials(std::string clientId, std::string secret, std::string token);

    // ---- scripting ----
    void script(Route route, std::vector<std::optional<Reply>> replies);
    void clearScripts();
    // The reply of POST/PUT on any other path.
    void setWriteReply(Reply reply);
    // From now on the shop keeps what it is sent, as a real one does: POST products.json stores the
    // product under a new id (201), PUT products/{id}.json replaces it (200, 404 when unknown); new
    // variants and images get new ids and every variant an inventory item id; the reply is the stored
    // product. Other writes keep the scripted reply.
    void keepProductWrites();
    // From now on the product count and product pages answer 401 {"errors": ...} unless the request's
    // X-Shopify-Access-Token is this token (empty: not checked, the default).
    void requireAccessToken(std::string token);

    // ---- what was asked ----
    // The recorded page requests' since_id values, in order.
    std::vector<std::string> pageSinceIds() const;
    // The same for the catalogue page requests (GET products.json without a title).
    std::vector<std::string> productSinceIds() const;
    std::vector<RecordedRequest> requestsOf(Route route) const;

private:
    Reply answer(Route route, const RecordedRequest& request);
    Reply normal(Route route, const RecordedRequest& request);
    std::vector<nlohmann::json> inPeriod(const RecordedRequest& request) const;  // ascending ids

    mutable std::mutex mutex_;
    std::map<int64_t, nlohmann::json> orders_;
    std::map<int64_t, std::vector<std::string>> fulfillment_;
    std::map<int64_t, nlohmann::json> products_;
    std::vector<std::pair<int64_t, std::string>> locations_;
    std::string clientId_ = "cliente", secret_ = "secreto", token_ = "shpat_token";
    std::map<Route, std::vector<std::optional<Reply>>> scripts_;
    Reply writeReply_ = Reply::json(200, "{}");
    bool keepWrites_ = false;
    int64_t nextId_ = 900000000;
    Reply storeProduct(const RecordedRequest& request);
    std::string requiredToken_;
    FakeStore store_{{.tls = true}};
};

}  // namespace sorvex::testkit
