#pragma once
// A fake Linio Seller Center over HTTPS on 127.0.0.1, built on FakeStore (which records every request:
// method, target, header lines, body). Every action goes to "/" with the query Action, Format, Version,
// the action's parameters, Timestamp, UserID and Signature; the fake recomputes the signature with its
// key (the lower-case hex HMAC-SHA256 of the other parameters sorted by name, each part percent-encoded,
// joined as name=value with "&") and answers an ErrorResponse when it differs or UserID is another.
//   GET  Action=GetOrders&CreatedAfter&Limit&Offset  SuccessResponse.Head.TotalCount, Body.Orders
//   GET  Action=GetOrderItems&OrderId                Body.OrderItems of that order
//   POST Action=ProductCreate|ProductUpdate          <Request><Product>...: the product is kept by
//                                                    SellerSku; malformed XML gives an ErrorResponse
//
//   FakeLinio linio;
//   EngineContext ctx{ui, {.caFile = testCaFile(), .connectTo = {linio.connectTo("sellercenter.example.com")}}};
//   ctx.stores.linio.URL = "https://sellercenter.example.com/";
//   linio.addOrder(FakeLinio::order("1001"), {FakeLinio::item("SKU-1", "100", "1")});
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_store.h"
#include "tests/support/route_scripts.h"

namespace sorvex::testkit {

class FakeLinio {
public:
    enum class Route { Orders, OrderItems, Product };
    enum class Layout { Array, ObjectOfArray, ObjectOfOne };  // how Orders / OrderItems are sent
    using Hook = RouteScripts<Route>::Hook;

    FakeLinio();

    FakeStore& store() { return store_; }
    std::string connectTo(const std::string& host) const { return store_.connectTo(host); }

    void setCredentials(std::string userId, std::string key);  // "linio@example.com", "clave-linio"
    void setTotalCount(std::optional<int> total);              // TotalCount sent (the number of orders)
    void setLayout(Layout layout);

    // An order billed to "Ana <id>" in Guadalajara; an item without shipping.
    static nlohmann::json order(const std::string& id);
    static nlohmann::json item(const std::string& sku, const std::string& price, const std::string& quantity,
                               const std::string& shipping = "0.00");
    void addOrder(nlohmann::json order, std::vector<nlohmann::json> items);

    std::optional<std::string> product(const std::string& sellerSku) const;  // the last XML body for it

    void script(Route route, std::vector<std::optional<Reply>> replies) { scripts_.script(route, std::move(replies)); }
    void hook(Route route, Hook hook) { scripts_.hook(route, std::move(hook)); }
    std::vector<RecordedRequest> requestsOf(Route route) const { return scripts_.requestsOf(route); }

    // The query parameters of a request, decoded, in the order sent.
    static std::vector<std::pair<std::string, std::string>> parameters(const RecordedRequest& request);

private:
    Reply answer(const RecordedRequest& request);
    Reply normal(Route route, const RecordedRequest& request);

    mutable std::mutex mutex_;
    std::string userId_ = "linio@example.com", key_ = "clave-linio";
    std::optional<int> totalCount_;
    Layout layout_ = Layout::Array;
    std::vector<nlohmann::json> orders_;
    std::map<std::string, std::vector<nlohmann::json>> items_;
    std::map<std::string, std::string> products_;
    RouteScripts<Route> scripts_;
    FakeStore store_{{.tls = true}};
};

}  // namespace sorvex::testkit
