#pragma once
// A fake of the relay web service's PrestaShop folder over HTTPS on 127.0.0.1, built on FakeStore
// (which records every request: method, target, header lines, body). Map the relay's host to it:
//
//   FakePrestaShopRelay relevo;
//   EngineContext ctx{ui, {.caFile = testCaFile(), .connectTo = {relevo.connectTo("relevo.sorvex.mx")}}};
//   relevo.setShop("https://clave@tienda.example.com/");   // what `Tienda` must decode to
//   relevo.addOrder(FakePrestaShopRelay::order("1", "REF-1"));
//
// It decodes the query and the Base64 of `Tienda` (another shop gets 401) and answers, all GET with
// "Content-Type:application/json":
//   /prestashop/ordenes.php?Tienda&FechaIni&FechaFin        {"orders":[{"id"}...]} of the period, or "[]"
//   /prestashop/ordenesDet.php?Tienda&FechaIni&FechaFin&ini  {"orders":[...]} from offset ini, at most
//                                                            pageSize orders, or "[]"
//   /prestashop/cliente.php?Tienda&ClienteID                 {"customers":[{firstname, lastname, email}]}
//   /prestashop/direccion.php?Tienda&dirID                   {"addresses":[{address1, ... city}]}
//   /prestashop/pais.php?Tienda&PaisID                       {"countries":[{name}]}
//   /prestashop/estado.php?Tienda&EstadoID                   {"states":[{name}]}
//   /prestashop/datosArt.php?Tienda&ini                      {"products":[...]} from offset ini, at most
//                                                            pageSize products, or "[]"
//   /prestashop/conteoArticulos.php?Tienda                   {"products":[{id}...]}, every product
// The product paths take the store values `Tienda` (Base64 of the shop address) and `LF` (Base64 of
// the key), both as setShop's address and key (others get 401):
//   /prestashop/pscomposer/examples/createProd.php?Tienda&LF&id&price&description&description_short&SKU&name
//        BOM + "Successfully updated." + {"products":[{id, reference, associations{stock_availables[{id}]}}]}
//        (a new product id 500, 501 ... and stock-available id 900, 901 ... unless `id` names one)
//   /prestashop/pscomposer/examples/updateStock.php?Tienda&LF&id&quantity         "Successfully updated."
//   /prestashop/pscomposer/examples/updateImages.php?Tienda&LF&id&url_imagen      "Ok"
//   /prestashop/pscomposer/examples/updateImagesn.php?Tienda&LF&id&imagen_id&url_imagen   "Ok"
// An unknown customer, address, country or state id gets "[]". Each route can be scripted: successive
// requests get the scripted replies in turn (std::nullopt gives the normal answer), and a hook can
// replace the answer of the requests it chooses.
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

class FakePrestaShopRelay {
public:
    enum class Route { Count, Orders, Customer, Address, Country, State, Catalogue, CreateProduct, UpdateStock,
                       UpdateImages, UpdateImagesN, ProductCount };
    using Hook = RouteScripts<Route>::Hook;

    FakePrestaShopRelay();

    FakeStore& store() { return store_; }
    std::string connectTo(const std::string& host) const { return store_.connectTo(host); }

    // ---- data ----
    void setShop(std::string shop);        // the decoded `Tienda` the relay accepts
    void setPageSize(size_t n);            // orders per ordenesDet.php page (100)
    void setIgnoreOffset(bool ignore);     // every page starts at 0 (a relay that ignores `ini`)
    // An order with one row ("SKU-1", price 100, quantity 1), customer `id`, address `id`, dated
    // 2024-03-02. Its customer (Juan <id>), address (country 157 "México", state 14 "Jalisco") are
    // added with addOrder.
    static nlohmann::json order(const std::string& id, const std::string& reference);
    static nlohmann::json row(const std::string& reference, const std::string& price, const std::string& quantity,
                              const std::string& name = "Artículo");
    // Adds the order, and a customer and an address for its ids unless they exist.
    void addOrder(nlohmann::json order, const std::string& date = "2024-03-02");
    void setCustomer(const std::string& id, nlohmann::json customer);
    void setAddress(const std::string& id, nlohmann::json address);
    void setCountry(const std::string& id, nlohmann::json country);
    void setState(const std::string& id, nlohmann::json state);
    // A catalogue product {id, reference, meta_title, associations{combinations[]}}.
    static nlohmann::json product(const std::string& id, const std::string& reference, int combinations = 0);
    void addProduct(nlohmann::json product);

    // ---- scripting ----
    void script(Route route, std::vector<std::optional<Reply>> replies) { scripts_.script(route, std::move(replies)); }
    void hook(Route route, Hook hook) { scripts_.hook(route, std::move(hook)); }

    // ---- what was asked ----
    std::vector<RecordedRequest> requestsOf(Route route) const { return scripts_.requestsOf(route); }

private:
    Reply answer(Route route, const RecordedRequest& request);
    Reply normal(Route route, const RecordedRequest& request);

    mutable std::mutex mutex_;
    std::string shop_ = "https://clave-ps@tienda.example.com/";
    int created_ = 0;
    size_t pageSize_ = 100;
    bool ignoreOffset_ = false;
    std::vector<std::pair<std::string, nlohmann::json>> orders_;  // date, order
    std::vector<nlohmann::json> products_;
    std::map<std::string, nlohmann::json> customers_, addresses_, countries_, states_;
    RouteScripts<Route> scripts_;
    FakeStore store_;
};

// A fake of a PrestaShop shop's own webservice over HTTPS on 127.0.0.1, on FakeStore (which records
// every request). Map the shop's host to it:
//
//   FakePrestaShopShop tienda("clave-ps");
//   EngineContext ctx{ui, {.caFile = testCaFile(), .connectTo = {tienda.connectTo("tienda.example.com")}}};
//   tienda.set("products", "10", FakePrestaShopShop::product("10", "SKU-1", {"77"}));
//
// Every request must carry "Authorization: Basic " + Base64(key + ":") (the key is the user name; any
// other gets 401). Elements are kept per resource; "products" (element "product") and
// "stock_availables" ("stock_available") are known from the start, and addResource adds others:
//   GET /api/{resource}?output_format=JSON        {"{resource}":[...every element...]}
//   GET /api/{resource}/{id}?output_format=JSON   {"{element}":{...}}, 404 for an unknown id
//   PUT /api/{resource}/{id}?output_format=JSON   body "<prestashop><{element}>...": every XML body is
//        parsed (malformed or another root: 400); the element's values replace the stored ones (an
//        unknown id is added) and the answer is 200 with {"{element}":{...}}
// Each "METHOD resource" ("GET products", "PUT stock_availables") can be scripted and hooked like the
// relay's routes, and its requests read back.
class FakePrestaShopShop {
public:
    using Hook = RouteScripts<std::string>::Hook;

    explicit FakePrestaShopShop(std::string key = "clave-ps");

    FakeStore& store() { return store_; }
    std::string connectTo(const std::string& host) const { return store_.connectTo(host); }

    void setKey(std::string key);
    void addResource(const std::string& resource, const std::string& element);
    void set(const std::string& resource, const std::string& id, nlohmann::json element);
    std::optional<nlohmann::json> get(const std::string& resource, const std::string& id) const;

    // A product as the shop gives it: id, reference, price "10.000000", name, description, type_cad
    // "simple", and associations with its stock-available ids and picture ids.
    static nlohmann::json product(const std::string& id, const std::string& reference,
                                  const std::vector<std::string>& stockIds = {"1"},
                                  const std::vector<std::string>& imageIds = {});

    void script(const std::string& route, std::vector<std::optional<Reply>> replies) {
        scripts_.script(route, std::move(replies));
    }
    void hook(const std::string& route, Hook hook) { scripts_.hook(route, std::move(hook)); }
    std::vector<RecordedRequest> requestsOf(const std::string& route) const { return scripts_.requestsOf(route); }

private:
    Reply answer(const RecordedRequest& request);

    mutable std::mutex mutex_;
    std::string key_;
    std::map<std::string, std::string> elements_;                          // resource -> element name
    std::map<std::string, std::map<std::string, nlohmann::json>> data_;   // resource -> id -> element
    RouteScripts<std::string> scripts_;
    FakeStore store_;
};

// Base64 decoding of the relay's store values (standard alphabet, "=" fill); "" when malformed.
std::string decodeBase64(const std::string& text);

}  // namespace sorvex::testkit
