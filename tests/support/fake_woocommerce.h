#pragma once
// A fake WooCommerce shop and a fake relay web service (its WooCommerce folder), both over HTTPS on
// 127.0.0.1 on FakeStore, which records every request exactly as it arrived.
//
// The shop, under "https://tienda.example.com/" (the default test certificate covers it):
//   GET wp-json/wc/v3/products?per_page=100&A     200, "[]", headers X-WP-Total and X-WP-TotalPages
//   GET wc-api/v3/orders?...&A                    {"orders": [the orders]} (legacy shape)
//   GET wp-json/wc/v3/orders/{id}?&A              {"id": id, "billing": the order's particular fields}
// with A = consumer_key={key}&consumer_secret={secret}; other credentials get 401.
//
// The relay, under "https://relevo.sorvex.mx/woocommerce/" (its certificate names the relay host): every
// path wants Tienda (Base64 of the shop URL's Latin-1 bytes), KEY and SECRET in the query, percent-
// decoded; a mismatch gets 401.
//   v1/paginas_orden.php, v1/paginas_orden_1.php  the number of orders as text
//   v1/ordenes.php &P=n                           the orders of page n (10 a page) as a JSON array
//   v1/campospart.php &ID=id                      {"billing": the order's particular fields}
//
// Each route can be scripted: successive requests get the scripted replies in turn; std::nullopt gives
// the normal answer, and after the script the normal answers resume.
//
//   FakeWooCommerce tienda;   FakeRelevoWooCommerce relevo;
//   EngineContext ctx{ui, {.caFile = testCaFile(), .connectTo = {tienda.connectTo("tienda.example.com"),
//                                                                relevo.connectTo("relevo.sorvex.mx")}}};
//   tienda.addOrder(FakeWooCommerce::order("101"));
//   relevo.script(FakeRelevoWooCommerce::Route::Page, {std::nullopt, Reply::json(503, "")});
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

class FakeWooCommerce : public WooCommerceOrders {
public:
    enum class Route { Products, Orders, Order };
    FakeWooCommerce();

    FakeStore& store() { return store_; }
    std::string connectTo(const std::string& host) const { return store_.connectTo(host); }
    void setCredentials(std::string key, std::string secret);
    void script(Route route, std::vector<std::optional<Reply>> replies);
    std::vector<RecordedRequest> requestsOf(Route route) const;
    // The catalogue that GET products pages (per_page, page from 1; X-WP-Total and X-WP-TotalPages).
    void setProducts(std::vector<nlohmann::json> products);

private:
    Reply answer(Route route, const RecordedRequest& request);

    std::vector<nlohmann::json> products_;
    std::string key_ = "ck_clave", secret_ = "cs_secreto";
    std::map<Route, std::vector<std::optional<Reply>>> scripts_;
    std::map<Route, std::vector<RecordedRequest>> recorded_;
    FakeStore store_{{.tls = true}};
};

class FakeRelevoWooCommerce : public WooCommerceOrders {
public:
    enum class Route { Count, Count1, Page, Fields };
    FakeRelevoWooCommerce();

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
    std::map<Route, std::vector<std::optional<Reply>>> scripts_;
    std::map<Route, std::vector<RecordedRequest>> recorded_;
    FakeStore store_;
};

}  // namespace sorvex::testkit
