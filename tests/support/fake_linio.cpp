/*
 * Answers every request to the fake Linio Seller Center at "/" and picks a route from the Action
 * parameter. A reply scripted for that route is sent first. Otherwise normal() checks UserID and
 * the HMAC-SHA256 signature, then serves a page of the kept orders or the items of one order, or
 * keeps a product's XML body under its SellerSku. Failures come back as status 200 with an
 * ErrorResponse body. Successes wrap Head and Body in a SuccessResponse, and the order and item
 * lists take the shape of the chosen Layout.
 */
#include "tests/support/fake_linio.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <pugixml.hpp>

#include "platform/net/http_client.h"

namespace sorvex::testkit {

namespace {

// Percent-decodes a query part and turns '+' into a space, so "a%20b+c" becomes "a b c". A '%'
// with fewer than two characters after it is kept as it is.
std::string decodifica(const std::string& texto) {
    std::string out;
    for (size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] == '%' && i + 2 < texto.size()) {
            out += static_cast<char>(std::stoi(texto.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += texto[i] == '+' ? ' ' : texto[i];
        }
    }
    return out;
}

// Lower-case hex of the HMAC-SHA256 of texto under clave. Each byte gives two characters, high
// nibble first, so the 32-byte digest gives 64 characters.
std::string hmacHex(const std::string& clave, const std::string& texto) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(EVP_sha256(), clave.data(), static_cast<int>(clave.size()), reinterpret_cast<const unsigned char*>(texto.data()),
         texto.size(), d, &n);
    static const char* const hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        out += hex[d[i] >> 4];
        out += hex[d[i] & 0xF];
    }
    return out;
}

// Errors keep HTTP status 200 and are told only by the ErrorResponse body.
Reply error(const std::string& mensaje) {
    return Reply::json(200, nlohmann::json{{"ErrorResponse", {{"Head", {{"ErrorMessage", mensaje}}}}}}.dump());
}

// Shapes a list as Layout asks. For two orders, Array gives [o1,o2] and ObjectOfArray gives
// {"Order":[o1,o2]}. ObjectOfOne gives {"Order":o1} and drops o2, or {} when the list is empty.
nlohmann::json lista(const std::vector<nlohmann::json>& elementos, FakeLinio::Layout layout, const char* hijo) {
    nlohmann::json arreglo = elementos;
    switch (layout) {
    case FakeLinio::Layout::Array: return arreglo;
    case FakeLinio::Layout::ObjectOfArray: return {{hijo, arreglo}};
    case FakeLinio::Layout::ObjectOfOne: return elementos.empty() ? nlohmann::json::object() : nlohmann::json{{hijo, elementos.front()}};
    }
    return arreglo;
}

}  // namespace

// The handler takes every method on "/", so every action goes through answer(). It works because
// store_ is built before the constructor body runs.
FakeLinio::FakeLinio() { store_.on("*", "/", [this](const RecordedRequest& r) { return answer(r); }); }

void FakeLinio::setCredentials(std::string userId, std::string key) {
    std::lock_guard lock(mutex_);
    userId_ = std::move(userId);
    key_ = std::move(key);
}
void FakeLinio::setTotalCount(std::optional<int> total) {
    std::lock_guard lock(mutex_);
    totalCount_ = total;
}
void FakeLinio::setLayout(Layout layout) {
    std::lock_guard lock(mutex_);
    layout_ = layout;
}

nlohmann::json FakeLinio::order(const std::string& id) {
    return {{"OrderId", id},
            {"AddressBilling",
             {{"FirstName", "Ana"}, {"LastName", id}, {"Country", "México"}, {"City", "Guadalajara"},
              {"Address1", "Av. Hidalgo 5"}, {"Phone", "3311112222"}, {"CustomerEmail", "ana" + id + "@example.com"},
              {"PostCode", "44100"}}}};
}

nlohmann::json FakeLinio::item(const std::string& sku, const std::string& price, const std::string& quantity,
                               const std::string& shipping) {
    return {{"Sku", sku}, {"price", price}, {"quantity", quantity}, {"title", "Artículo " + sku}, {"ShippingAmount", shipping}};
}

// Items are filed under the order's OrderId, or under "" when it has none. A repeated id replaces
// the items, while orders_ keeps both orders.
void FakeLinio::addOrder(nlohmann::json order, std::vector<nlohmann::json> items) {
    std::lock_guard lock(mutex_);
    items_[order.value("OrderId", "")] = std::move(items);
    orders_.push_back(std::move(order));
}

std::optional<std::string> FakeLinio::product(const std::string& sellerSku) const {
    std::lock_guard lock(mutex_);
    auto it = products_.find(sellerSku);
    if (it == products_.end()) return std::nullopt;
    return it->second;
}


// Splits on '&', then splits each pair at its first '='. "a=1&b" gives (a,1),(b,""). An empty
// query gives nothing, and a trailing '&' adds an empty name and value.
std::vector<std::pair<std::string, std::string>> FakeLinio::parameters(const RecordedRequest& request) {
    std::vector<std::pair<std::string, std::string>> out;
    const std::string q = request.query();
    size_t i = 0;
    while (i <= q.size() && !q.empty()) {
        size_t fin = q.find('&', i);
        if (fin == std::string::npos) fin = q.size();
        const std::string par = q.substr(i, fin - i);
        const size_t igual = par.find('=');
        out.emplace_back(decodifica(par.substr(0, igual)), igual == std::string::npos ? "" : decodifica(par.substr(igual + 1)));
        i = fin + 1;
    }
    return out;
}

// Any Action other than GetOrders or GetOrderItems is routed to Product, where normal() rejects
// the unknown ones. A scripted reply skips the signature check and leaves state unchanged.
Reply FakeLinio::answer(const RecordedRequest& request) {
    const std::string accion = request.queryParam("Action").value_or("");
    Route route = Route::Product;
    if (accion == "GetOrders") route = Route::Orders;
    if (accion == "GetOrderItems") route = Route::OrderItems;
    if (std::optional<Reply> r = scripts_.take(route, request)) return *r;
    return normal(route, request);
}

// The mutex is held for the whole answer, so the check and the read or write see one consistent
// state.
Reply FakeLinio::normal(Route route, const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    auto params = parameters(request);
    std::string firma;
    std::vector<std::pair<std::string, std::string>> firmados;
    for (auto& p : params)
        if (p.first == "Signature")
            firma = p.second;
        else
            firmados.push_back(p);
    // The signature covers every parameter except Signature, sorted by name and form-encoded, and
    // must equal the HMAC under key_. UserID must also match.
    std::sort(firmados.begin(), firmados.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (request.queryParam("UserID") != userId_ || firma != hmacHex(key_, net::formEncode(firmados)))
        return error("E7: Signature Mismatching");

    const std::string accion = request.queryParam("Action").value_or("");
    // Adds RequestAction to whatever Head a route supplies.
    auto exito = [&](nlohmann::json head, nlohmann::json body) {
        head["RequestAction"] = accion;
        return Reply::json(200, nlohmann::json{{"SuccessResponse", {{"Head", head}, {"Body", body}}}}.dump());
    };
    switch (route) {
    case Route::Orders: {
        // Offset defaults to 0 and Limit to 100. With 5 orders, Offset=3 gives orders 3 and 4.
        const size_t offset = std::stoul(request.queryParam("Offset").value_or("0"));
        const size_t limit = std::stoul(request.queryParam("Limit").value_or("100"));
        std::vector<nlohmann::json> pagina;
        for (size_t i = offset; i < orders_.size() && pagina.size() < limit; ++i) pagina.push_back(orders_[i]);
        // A total set by the test is sent as it stands, even when it disagrees with the number of
        // orders kept.
        const int total = totalCount_.value_or(static_cast<int>(orders_.size()));
        return exito({{"TotalCount", total}}, {{"Orders", lista(pagina, layout_, "Order")}});
    }
    case Route::OrderItems: {
        const std::string id = request.queryParam("OrderId").value_or("");
        auto it = items_.find(id);
        if (it == items_.end()) return error("E16: Invalid Order ID");
        return exito(nlohmann::json::object(), {{"OrderItems", lista(it->second, layout_, "OrderItem")}});
    }
    case Route::Product: {
        // Only a POST of ProductCreate or ProductUpdate is accepted here.
        if (request.method != "POST" || (accion != "ProductCreate" && accion != "ProductUpdate"))
            return error("E8: Invalid Action");
        pugi::xml_document doc;
        if (!doc.load_buffer(request.body.data(), request.body.size())) return error("E1000: Malformed XML");
        const std::string sku = doc.child("Request").child("Product").child("SellerSku").text().get();
        if (sku.empty()) return error("E1000: SellerSku missing");
        // The whole body is kept, and a later request for the same SellerSku replaces it.
        products_[sku] = request.body;
        return exito(nlohmann::json::object(), nlohmann::json::object());
    }
    }
    // Reached only for a Route value outside the three cases above.
    return error("E0");
}

}  // namespace sorvex::testkit
