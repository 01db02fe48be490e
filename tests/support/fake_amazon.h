#pragma once
// A fake of the relay web service's Amazon folder over HTTPS on 127.0.0.1, built on FakeStore (which
// records every request: method, target, header lines, body). Map the relay's host to it:
//
//   FakeAmazonRelay relevo;
//   EngineContext ctx{ui, {.caFile = testCaFile(), .connectTo = {relevo.connectTo("relevo.sorvex.mx")}}};
//   relevo.setToken("Atzr|a+b/c==");
//   relevo.addOrder(FakeAmazonRelay::order("171-1"));          // one line of SKU-1 unless set
//   relevo.addProduct("SKU-1", "SHIRT");                        // a listing datos_articulo.php knows
//
// Every route is a POST with a form body (decoded with RecordedRequest::formParam, so a value the
// client did not percent-encode arrives changed); a `TK` other than the token gets 401
// {"message":"Token no válido"}. The routes (under /amazon/):
//   orders.php          TK, FINI, FFIN, NEXT  {"payload":{"NextToken"?, "Orders":[...]}}: pageSize orders
//                                             per page in the order added; NEXT "pagina-<n>" is page n,
//                                             NextToken is absent on the last page
//   order_items.php     TK, ORDER             {"payload":{"OrderItems":[...]}} of that order
//   update_precio_stock.php TK, SKU, SELLER, RQ  {"sku":SKU}; RQ is Base64 of the Latin-1 patch, which
//                                             the fake decodes and keeps (patches()); a RQ that is not
//                                             that gets 400 {"message":...}
//   datos_articulo.php  TK, SKU, SELLER       {"sku":SKU,"summaries":[{"productType":...}]} of a known
//                                             listing, otherwise a body holding "[404]"; a listing added
//                                             with addListing also has summaries[0].itemName and, for
//                                             a child, attributes.child_parent_sku_relationship[0]
//                                             {parent_sku, child_relationship_type}; the whole body
//                                             set with setListing() wins
//   lista_articulos.php TK                    {"results":[SKU...]}: the listings of addListing and
//                                             setListing, in the order added
// Each route can be scripted (successive requests get the scripted replies in turn; std::nullopt gives
// the normal answer) and hooked (a hook may replace the answer of the requests it chooses).
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_store.h"
#include "tests/support/route_scripts.h"

namespace sorvex::testkit {

class FakeAmazonRelay {
public:
    enum class Route { Orders, OrderItems, Update, Product, List };
    using Hook = RouteScripts<Route>::Hook;

    // One patch the relay received.
    struct Patch {
        std::string sku;
        std::string seller;
        std::string text;      // the decoded patch (UTF-8)
        nlohmann::json json;   // the same, parsed
    };

    FakeAmazonRelay();

    FakeStore& store() { return store_; }
    std::string connectTo(const std::string& host) const { return store_.connectTo(host); }

    // ---- data ----
    void setToken(std::string token);   // the TK every request must carry ("Atzr|token")
    void setPageSize(size_t n);         // orders per orders.php page (100)
    // An order dated 2024-03-02, "Shipped", shipped to Guadalajara, Jalisco, MX 44100.
    static nlohmann::json order(const std::string& id, const std::string& status = "Shipped");
    // One order line; amounts as texts, as the relay sends them.
    static nlohmann::json item(const std::string& sku, const std::string& quantity = "1",
                               const std::string& price = "100.00", const std::string& tax = "16.00",
                               const std::string& title = "Playera");
    // Adds the order; its lines are `items`, or one line of SKU-1 when none are given.
    void addOrder(nlohmann::json order, std::optional<nlohmann::json> items = std::nullopt);
    void setItems(const std::string& orderId, nlohmann::json items);
    // A listing the relay knows: datos_articulo.php answers it with this product type.
    void addProduct(const std::string& sku, const std::string& productType);
    // A listing of the seller's list (lista_articulos.php) with its data: a child of a variation
    // family names its parent and the relationship type ("variation"); a parent or a single listing
    // leaves both empty. Adding a SKU again replaces its data and keeps its place.
    void addListing(const std::string& sku, const std::string& itemName, const std::string& productType,
                    const std::string& parentSku = "", const std::string& relationshipType = "");
    void removeListing(const std::string& sku);
    // A listing of the seller: lista_articulos.php lists its SKU and datos_articulo.php answers `body`.
    void setListing(const std::string& sku, nlohmann::json body);
    // A listing body with the members the catalogue reads: "sku", summaries[0].itemName, the price
    // with tax under attributes.purchasable_offer[0].our_price[0].schedule[0].value_with_tax and,
    // for a child listing, attributes.child_parent_sku_relationship[0].parent_sku.
    static nlohmann::json listing(const std::string& sku, const std::string& name, double priceWithTax,
                                  const std::string& parentSku = "");

    // ---- scripting ----
    void script(Route route, std::vector<std::optional<Reply>> replies) { scripts_.script(route, std::move(replies)); }
    void hook(Route route, Hook hook) { scripts_.hook(route, std::move(hook)); }

    // ---- what was asked ----
    std::vector<RecordedRequest> requestsOf(Route route) const { return scripts_.requestsOf(route); }
    // The patches update_precio_stock.php took, in order (also those answered by a script or hook).
    std::vector<Patch> patches() const;

private:
    Reply answer(Route route, const RecordedRequest& request);
    Reply normal(Route route, const RecordedRequest& request);

    mutable std::mutex mutex_;
    std::string token_ = "Atzr|token";
    size_t pageSize_ = 100;
    std::vector<nlohmann::json> orders_;
    std::map<std::string, nlohmann::json> items_;
    std::map<std::string, std::string> products_;
    std::vector<std::pair<std::string, nlohmann::json>> listings_;
    std::vector<Patch> patches_;
    RouteScripts<Route> scripts_;
    FakeStore store_;
};

}  // namespace sorvex::testkit
