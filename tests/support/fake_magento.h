#pragma once
// A fake Magento 2 store over HTTPS on 127.0.0.1, built on FakeStore (which records every request:
// method, target, header lines, body). It keeps products, source items and galleries as state and
// answers the routes the engine uses:
//   POST rest/V1/integration/admin/token             {"username","password"} -> the token as a JSON text
//   PUT  rest/all/V1/products/{sku}                  product update
//   POST rest/V1/products                            product creation -> {"sku": ...}
//   POST rest/V1/inventory/source-items-delete       removes the source items
//   POST rest/V1/inventory/source-items              sets the source items
//   GET  rest/V1/products/{sku}/media                the gallery, as the store lists it: each entry
//                                                    without its content, with "id" and "file"
//   POST rest/V1/products/{sku}/media                adds a gallery entry -> its id; the picture is
//                                                    stored as the store names uploads (storedFile)
//   GET  rest/V1/orders?searchCriteria...            the orders created in the two created_at filters
// Every route but the token wants "Authorization: Bearer " + the token, else 401 with Magento's
// "consumer isn't authorized" message. Each route can be scripted: successive requests get the
// scripted replies in turn (a status and body, a delay past the client's time-out, a dropped
// connection); std::nullopt in the script gives the normal answer, and after the script the normal
// answers resume.
//
//   FakeMagento tienda;
//   EngineContext ctx{ui, {.caFile = testCaFile(), .connectTo = {tienda.connectTo("tienda.example.com")}}};
//   ctx.stores.magento.URL = "https://tienda.example.com/";
//   tienda.addOrder(FakeMagento::order("000000001"));
//   tienda.script(FakeMagento::Route::Orders, {Reply::json(500, "")});
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fake_store.h"
#include "tests/support/route_scripts.h"

namespace sorvex::testkit {

class FakeMagento {
public:
    enum class Route { Token, Update, Create, StockDelete, StockSet, MediaGet, MediaAdd, Orders };

    FakeMagento();

    FakeStore& store() { return store_; }
    std::string connectTo(const std::string& host) const { return store_.connectTo(host); }

    // ---- data ----
    // The token route answers only these credentials.
    void setCredentials(std::string user, std::string password, std::string token);
    // A complete order: one line (SKU "SKU-1", 100 x 1), grand total = subtotal = 100, billing address
    // "Juan Pérez" in "MX", created on 2024-03-02 10:00:00. Tests change what they need.
    static nlohmann::json order(const std::string& incrementId);
    static nlohmann::json line(const std::string& sku, const std::string& price, const std::string& qty);
    void addOrder(nlohmann::json order);
    // A product the store already has, with its gallery entries (their "file" paths count as taken).
    void addProduct(const std::string& sku, nlohmann::json gallery = nlohmann::json::array());

    // ---- state ----
    std::optional<nlohmann::json> product(const std::string& sku) const;  // the last body sent for it
    std::optional<std::string> quantity(const std::string& sku) const;    // "default" source, as sent
    nlohmann::json gallery(const std::string& sku) const;                  // the entries added, in order

    // ---- scripting ----
    void script(Route route, std::vector<std::optional<Reply>> replies);

    // ---- what was asked ----
    std::vector<RecordedRequest> requestsOf(Route route) const;
    // Every request but the token calls.
    std::vector<RecordedRequest> storeRequests() const;

private:
    // The path the store gives an upload named `name`: each run of characters other than letters,
    // digits, "_", "-", "." becomes "_" and a base name without a letter or digit becomes "file", under
    // "/" + first + "/" + second character (lower case) + "/"; a path already taken gets "_1", "_2", ...
    // before the extension. The path is then taken (called with the mutex held).
    std::string storedFile(const std::string& name);
    Reply answer(Route route, const RecordedRequest& request);
    Reply normal(Route route, const RecordedRequest& request);

    mutable std::mutex mutex_;
    std::string user_ = "admin", password_ = "secreto", token_ = "tok-magento";
    std::vector<nlohmann::json> orders_;
    std::map<std::string, nlohmann::json> products_;
    std::map<std::string, std::string> quantities_;
    std::map<std::string, nlohmann::json> galleries_;
    std::set<std::string> files_;
    RouteScripts<Route> scripts_;
    std::map<Route, std::vector<RecordedRequest>> recorded_;
    FakeStore store_{{.tls = true}};
};

}  // namespace sorvex::testkit
