/*
 * A fake of the relay's order, listing and patch endpoints, served over TLS by a FakeStore. Each
 * registered route calls answer(). answer() records update patches, lets a scripted or hooked
 * reply take over, and otherwise calls normal(), which serves the state set up by the test
 * methods. One mutex guards that state, because requests are answered while the test keeps
 * changing the data.
 */
#include "tests/support/fake_amazon.h"

#include "platform/text/latin1.h"
#include "tests/support/fake_prestashop.h"
#include "tests/support/test_ca.h"

namespace sorvex::testkit {

namespace {

FakeStoreOptions opciones() {
    std::vector<std::string> nombres = defaultServerNames();
    // The relay's host is added to the certificate names, so a client mapped to it through
    // connectTo accepts the TLS certificate.
    nombres.push_back("relevo.sorvex.mx");
    return {.tls = true, .dnsNames = nombres};
}

Reply json(int status, const nlohmann::json& cuerpo) { return Reply::json(status, cuerpo.dump()); }

}  // namespace

// Each handler captures `this`. store_ is declared last, so it is destroyed first, before the
// members its handlers read.
FakeAmazonRelay::FakeAmazonRelay() : store_(opciones()) {
    auto ruta = [this](Route route) { return [this, route](const RecordedRequest& r) { return answer(route, r); }; };
    store_.on("POST", "/amazon/orders.php", ruta(Route::Orders));
    store_.on("POST", "/amazon/order_items.php", ruta(Route::OrderItems));
    store_.on("POST", "/amazon/update_precio_stock.php", ruta(Route::Update));
    store_.on("POST", "/amazon/datos_articulo.php", ruta(Route::Product));
    store_.on("POST", "/amazon/lista_articulos.php", ruta(Route::List));
}

void FakeAmazonRelay::setToken(std::string token) {
    std::lock_guard lock(mutex_);
    token_ = std::move(token);
}

void FakeAmazonRelay::setPageSize(size_t n) {
    std::lock_guard lock(mutex_);
    pageSize_ = n;
}

nlohmann::json FakeAmazonRelay::order(const std::string& id, const std::string& status) {
    return {{"AmazonOrderId", id},
            {"PurchaseDate", "2024-03-02T10:00:00Z"},
            {"OrderStatus", status},
            {"ShippingAddress",
             {{"CountryCode", "MX"}, {"StateOrRegion", "Jalisco"}, {"City", "Guadalajara"}, {"PostalCode", "44100"}}}};
}

nlohmann::json FakeAmazonRelay::item(const std::string& sku, const std::string& quantity, const std::string& price,
                                     const std::string& tax, const std::string& title) {
    // The counter is shared by every call in the process, so item ids run "item-1", "item-2", and
    // so on across tests. The quantity goes through std::stoi and is sent as a number, while the
    // amounts stay text.
    static int siguiente = 0;
    return {{"OrderItemId", "item-" + std::to_string(++siguiente)},
            {"SellerSKU", sku},
            {"QuantityOrdered", std::stoi(quantity)},
            {"Title", title},
            {"ItemPrice", {{"CurrencyCode", "MXN"}, {"Amount", price}}},
            {"ItemTax", {{"CurrencyCode", "MXN"}, {"Amount", tax}}}};
}

void FakeAmazonRelay::addOrder(nlohmann::json order, std::optional<nlohmann::json> items) {
    std::lock_guard lock(mutex_);
    const std::string id = order.value("AmazonOrderId", "");
    // Items are keyed by the order id, so adding the same id twice lists the order twice and keeps
    // only the second set of lines.
    items_[id] = items ? std::move(*items) : nlohmann::json::array({item("SKU-1")});
    orders_.push_back(std::move(order));
}

void FakeAmazonRelay::setItems(const std::string& orderId, nlohmann::json items) {
    std::lock_guard lock(mutex_);
    // This also creates lines for an id that was never added as an order, and order_items.php then
    // answers it.
    items_[orderId] = std::move(items);
}

void FakeAmazonRelay::addProduct(const std::string& sku, const std::string& productType) {
    std::lock_guard lock(mutex_);
    products_[sku] = productType;
}

void FakeAmazonRelay::addListing(const std::string& sku, const std::string& itemName, const std::string& productType,
                                 const std::string& parentSku, const std::string& relationshipType) {
    nlohmann::json datos = {{"sku", sku},
                            {"summaries", nlohmann::json::array({{{"itemName", itemName}, {"productType", productType}}})},
                            {"attributes", nlohmann::json::object()}};
    // The relationship attribute is written only when a parent or a type is given, so a single
    // listing gets an empty attributes object.
    if (!parentSku.empty() || !relationshipType.empty())
        datos["attributes"]["child_parent_sku_relationship"] = nlohmann::json::array(
            {{{"child_relationship_type", relationshipType}, {"parent_sku", parentSku}, {"marketplace_id", "A1AM78C64UM0Y8"}}});
    // The mutex is taken inside setListing, because taking it here as well would deadlock on the
    // non-recursive mutex.
    setListing(sku, std::move(datos));
}

void FakeAmazonRelay::removeListing(const std::string& sku) {
    std::lock_guard lock(mutex_);
    // Only listings_ changes, so a SKU also added with addProduct is still answered by
    // datos_articulo.php.
    std::erase_if(listings_, [&](const auto& l) { return l.first == sku; });
}

void FakeAmazonRelay::setListing(const std::string& sku, nlohmann::json body) {
    std::lock_guard lock(mutex_);
    // Replacing in place keeps the SKU's position in the lista_articulos.php order.
    for (auto& [clave, cuerpo] : listings_)
        if (clave == sku) {
            cuerpo = std::move(body);
            return;
        }
    listings_.emplace_back(sku, std::move(body));
}

nlohmann::json FakeAmazonRelay::listing(const std::string& sku, const std::string& name, double priceWithTax,
                                        const std::string& parentSku) {
    nlohmann::json atributos = {
        {"purchasable_offer",
         nlohmann::json::array({{{"our_price", nlohmann::json::array({{{"schedule", nlohmann::json::array(
                                                                           {{{"value_with_tax", priceWithTax}}})}}})}}})}};
    if (!parentSku.empty())
        atributos["child_parent_sku_relationship"] = nlohmann::json::array({{{"parent_sku", parentSku}}});
    return {{"sku", sku}, {"summaries", nlohmann::json::array({{{"itemName", name}}})}, {"attributes", atributos}};
}

std::vector<FakeAmazonRelay::Patch> FakeAmazonRelay::patches() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so the caller can read it while requests keep arriving.
    return patches_;
}

Reply FakeAmazonRelay::answer(Route route, const RecordedRequest& request) {
    if (route == Route::Update) {
        // Every patch is kept, whatever the answer, so a test sees what a refused request carried.
        Patch p{request.formParam("SKU").value_or(""), request.formParam("SELLER").value_or(""),
                text::latin1ToUtf8(decodeBase64(request.formParam("RQ").value_or(""))), nullptr};
        // Parsing without exceptions leaves a discarded value on invalid JSON, which normal()
        // answers with 400.
        p.json = nlohmann::json::parse(p.text, nullptr, false);
        std::lock_guard lock(mutex_);
        patches_.push_back(std::move(p));
    }
    // A scripted reply or a hook takes precedence. When there is none, the request falls through
    // to the normal answer.
    if (std::optional<Reply> r = scripts_.take(route, request)) return *r;
    return normal(route, request);
}

Reply FakeAmazonRelay::normal(Route route, const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    // The token is checked before the route, so any request with a wrong TK gets 401, even one
    // with an invalid patch.
    if (request.formParam("TK").value_or("") != token_) return json(401, {{"message", "Token no válido"}});
    switch (route) {
    case Route::Orders: {
        const std::string next = request.formParam("NEXT").value_or("");
        size_t pagina = 0;
        // Example: with page size 100 and 250 orders, no NEXT gives orders 0 to 99 and NextToken
        // "pagina-1". "pagina-2" gives orders 200 to 249 and no NextToken, since 300 is not below
        // 250. A NEXT without the prefix reads page 0.
        if (next.rfind("pagina-", 0) == 0) pagina = std::stoul(next.substr(7));
        nlohmann::json payload;
        nlohmann::json lista = nlohmann::json::array();
        for (size_t i = pagina * pageSize_; i < orders_.size() && i < (pagina + 1) * pageSize_; ++i)
            lista.push_back(orders_[i]);
        payload["Orders"] = lista;
        if ((pagina + 1) * pageSize_ < orders_.size()) payload["NextToken"] = "pagina-" + std::to_string(pagina + 1);
        return json(200, {{"payload", payload}});
    }
    case Route::OrderItems: {
        auto it = items_.find(request.formParam("ORDER").value_or(""));
        if (it == items_.end()) return json(404, {{"message", "Pedido no encontrado"}});
        return json(200, {{"payload", {{"AmazonOrderId", it->first}, {"OrderItems", it->second}}}});
    }
    case Route::Update: {
        // The last recorded patch, which answer() stored just before this call.
        const Patch& p = patches_.back();
        if (p.json.is_discarded()) return json(400, {{"message", "El parche no es un JSON válido."}});
        return json(200, {{"sku", p.sku}, {"status", "ACCEPTED"}});
    }
    case Route::List: {
        nlohmann::json skus = nlohmann::json::array();
        for (const auto& l : listings_) skus.push_back(l.first);
        return json(200, {{"results", skus}});
    }
    case Route::Product: {
        const std::string sku = request.formParam("SKU").value_or("");
        // A listing from addListing or setListing wins over a product type from addProduct.
        for (const auto& [s, datos] : listings_)
            if (s == sku) return json(200, datos);
        auto it = products_.find(sku);
        // An unknown SKU still gets status 200; only the body's text holds "[404]".
        if (it == products_.end()) return Reply::json(200, "Error [404]: no existe el SKU " + sku);
        return json(200, {{"sku", sku}, {"summaries", nlohmann::json::array({{{"productType", it->second}}})}});
    }
    }
    // Reached only by a Route value outside the five handled above.
    return json(404, {});
}

}  // namespace sorvex::testkit
