/*
 * Answers the fake Magento routes that the constructor registers, with each handler tagged by its
 * Route. answer() records the request and takes the route's next scripted reply under the mutex.
 * Only when no scripted reply exists does normal() check credentials or the bearer header, then
 * read or change the kept products, source quantities, galleries and orders. Uploaded pictures get
 * their paths from storedFile(), which shares the files_ set with addProduct(), so paths already
 * in a gallery are not handed out again. Error bodies take Magento's {"message": ...} shape.
 */
#include "tests/support/fake_magento.h"

#include <cctype>
#include <cstdio>
#include <regex>

namespace sorvex::testkit {

namespace {

// Percent-decodes a path segment. Unlike query decoding, '+' stays a '+'.
std::string decodifica(const std::string& texto) {
    std::string out;
    for (size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] == '%' && i + 2 < texto.size()) {
            out += static_cast<char>(std::stoi(texto.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += texto[i];
        }
    }
    return out;
}

// The product key in a path, decoded.
std::string claveDeRuta(const std::string& path, const char* patron) {
    // The whole path must match the pattern, otherwise the key is "". For
    // "/rest/V1/products/SKU%2F1/media" the key is "SKU/1", because the encoded slash still fits
    // "[^/]+".
    std::smatch m;
    const std::regex re(patron);
    if (!std::regex_match(path, m, re)) return {};
    return decodifica(m[1].str());
}

// Error replies in Magento's {"message": ...} shape.
Reply mensaje(int status, const std::string& texto) {
    return Reply::json(status, nlohmann::json{{"message", texto}}.dump());
}

const char* const kFiltro = "searchCriteria[filter_groups][%d][filters][0][%s]";

// Group 0 with "field" reads the parameter "searchCriteria[filter_groups][0][filters][0][field]",
// or "" when it is absent. Only filter 0 of each group is read.
std::string filtro(const RecordedRequest& r, int grupo, const char* campo) {
    char nombre[128];
    std::snprintf(nombre, sizeof nombre, kFiltro, grupo, campo);
    return r.queryParam(nombre).value_or("");
}

// The name the store gives an uploaded picture: each run of characters other than letters, digits,
// "_", "-" and "." becomes "_", and a base name without a letter or digit becomes "file".
std::string nombreCorrecto(const std::string& nombre) {
    // For example, "mi foto (1).JPG" becomes "mi_foto_1_.JPG" and "__.png" becomes "file.png". The
    // base is everything before the last '.', or the whole name when there is no dot.
    std::string correcto = std::regex_replace(nombre, std::regex("[^A-Za-z0-9_.\\-]+"), "_");
    const size_t punto = correcto.rfind('.');
    const std::string base = correcto.substr(0, punto);
    if (!std::regex_search(base, std::regex("[A-Za-z0-9]")))
        correcto = "file" + (punto == std::string::npos ? std::string() : correcto.substr(punto));
    return correcto;
}

}  // namespace

// "Foto.jpg" becomes "/f/o/Foto.jpg". A second upload of that name becomes "/f/o/Foto_1.jpg" and a
// third "/f/o/Foto_2.jpg". A one-character name "a" gives "/a/_/a", since '_' fills the missing
// second character.
std::string FakeMagento::storedFile(const std::string& name) {
    const std::string correcto = nombreCorrecto(name);
    std::string carpeta = "/";
    for (size_t i = 0; i < 2; ++i)
        carpeta += std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(
                       i < correcto.size() ? correcto[i] : '_')))) + "/";
    const size_t punto = correcto.rfind('.');
    const std::string base = correcto.substr(0, punto), extension = punto == std::string::npos ? "" : correcto.substr(punto);
    std::string archivo = carpeta + correcto;
    // The suffix counts up from 1 until the path is free. The path found is then inserted, so it
    // is taken for later uploads.
    for (int n = 1; files_.count(archivo); ++n) archivo = carpeta + base + "_" + std::to_string(n) + extension;
    files_.insert(archivo);
    return archivo;
}

FakeMagento::FakeMagento() {
    // Wraps answer() with the route it serves. MediaGet and MediaAdd share a path pattern and
    // differ only by method.
    auto ruta = [this](Route route) { return [this, route](const RecordedRequest& r) { return answer(route, r); }; };
    store_.on("POST", "/rest/V1/integration/admin/token", ruta(Route::Token));
    store_.onPattern("PUT", "/rest/all/V1/products/[^/]+", ruta(Route::Update));
    store_.on("POST", "/rest/V1/products", ruta(Route::Create));
    store_.on("POST", "/rest/V1/inventory/source-items-delete", ruta(Route::StockDelete));
    store_.on("POST", "/rest/V1/inventory/source-items", ruta(Route::StockSet));
    store_.onPattern("GET", "/rest/V1/products/[^/]+/media", ruta(Route::MediaGet));
    store_.onPattern("POST", "/rest/V1/products/[^/]+/media", ruta(Route::MediaAdd));
    store_.on("GET", "/rest/V1/orders", ruta(Route::Orders));
}

void FakeMagento::setCredentials(std::string user, std::string password, std::string token) {
    std::lock_guard lock(mutex_);
    user_ = std::move(user);
    password_ = std::move(password);
    token_ = std::move(token);
}

nlohmann::json FakeMagento::line(const std::string& sku, const std::string& price, const std::string& qty) {
    // Price and quantity are parsed as numbers and row_total is their product, so "50" x "2" gives
    // 100.
    const double p = std::stod(price), q = std::stod(qty);
    return {{"sku", sku}, {"name", "Artículo " + sku}, {"price", p}, {"qty_ordered", q}, {"row_total", p * q}};
}

// created_at is fixed, so a test's Orders date window must include it. The shipping name sits
// under extension_attributes and is separate from the billing name.
nlohmann::json FakeMagento::order(const std::string& incrementId) {
    return {
        {"increment_id", incrementId},
        {"created_at", "2024-03-02 10:00:00"},
        {"grand_total", 100},
        {"subtotal", 100},
        {"items", {line("SKU-1", "100", "1")}},
        {"billing_address",
         {{"firstname", "Juan"}, {"lastname", "Pérez"}, {"country_id", "MX"}, {"region", "Jalisco"},
          {"city", "Guadalajara"}, {"street", {"Av. Vallarta 10"}}, {"postcode", "44100"},
          {"telephone", "3312345678"}, {"email", "juan@example.com"}, {"vat_id", "pepj800101abc"}}},
        {"extension_attributes",
         {{"shipping_assignments", {{{"shipping", {{"address", {{"firstname", "Ana"}, {"lastname", "López"}}}}}}}}}},
    };
}

void FakeMagento::addOrder(nlohmann::json order) {
    std::lock_guard lock(mutex_);
    orders_.push_back(std::move(order));
}

void FakeMagento::addProduct(const std::string& sku, nlohmann::json gallery) {
    std::lock_guard lock(mutex_);
    // The product holds only its sku until a create or update body replaces it.
    products_[sku] = {{"sku", sku}};
    // Marks the gallery's file paths as taken, so an upload with the same name gets a suffix. The
    // gallery replaces any earlier one for this sku.
    for (const nlohmann::json& e : gallery)
        if (e.contains("file")) files_.insert(e["file"].get<std::string>());
    galleries_[sku] = std::move(gallery);
}

std::optional<nlohmann::json> FakeMagento::product(const std::string& sku) const {
    std::lock_guard lock(mutex_);
    auto it = products_.find(sku);
    if (it == products_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> FakeMagento::quantity(const std::string& sku) const {
    std::lock_guard lock(mutex_);
    auto it = quantities_.find(sku);
    if (it == quantities_.end()) return std::nullopt;
    return it->second;
}

nlohmann::json FakeMagento::gallery(const std::string& sku) const {
    std::lock_guard lock(mutex_);
    auto it = galleries_.find(sku);
    return it == galleries_.end() ? nlohmann::json::array() : it->second;
}

// Held under the same mutex that answer() uses to read the script.
void FakeMagento::script(Route route, std::vector<std::optional<Reply>> replies) {
    std::lock_guard lock(mutex_);
    scripts_.replace(route, replies);
}

// Scripted requests are recorded too, because answer() records before it checks the script.
std::vector<RecordedRequest> FakeMagento::requestsOf(Route route) const {
    std::lock_guard lock(mutex_);
    auto it = recorded_.find(route);
    return it == recorded_.end() ? std::vector<RecordedRequest>{} : it->second;
}

// Reads from the store's own log and leaves out the token calls by path.
std::vector<RecordedRequest> FakeMagento::storeRequests() const {
    std::vector<RecordedRequest> out;
    for (const RecordedRequest& r : store_.requests())
        if (r.path() != "/rest/V1/integration/admin/token") out.push_back(r);
    return out;
}

// The lock is released before normal(), which takes the same non-recursive mutex again and would
// deadlock if it were still held. A scripted reply skips the auth check and changes no state.
Reply FakeMagento::answer(Route route, const RecordedRequest& request) {
    {
        std::lock_guard lock(mutex_);
        recorded_[route].push_back(request);
        if (std::optional<Reply> siguiente = scripts_.next(route)) return *siguiente;
    }
    return normal(route, request);
}

Reply FakeMagento::normal(Route route, const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    if (route == Route::Token) {
        // A body that is not JSON parses to a discarded value, which is not an object, so it gets
        // 401. On success the token is sent as a JSON string such as "\"tok-magento\"".
        const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        if (body.is_object() && body.value("username", "") == user_ && body.value("password", "") == password_)
            return Reply::json(200, nlohmann::json(token_).dump());
        return mensaje(401, "The account sign-in was incorrect or your account is disabled temporarily.");
    }
    // The header must be exactly "Bearer " followed by the current token.
    if (request.header("Authorization") != "Bearer " + token_)
        return mensaje(401, "The consumer isn't authorized to access %resources.");

    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    switch (route) {
    // Token was answered above, and this case falls through to the final 404.
    case Route::Token: break;
    case Route::Update: {
        // Update takes the sku from the path and replaces the kept product with the body's
        // "product". It does not touch the gallery.
        const std::string sku = claveDeRuta(request.path(), "/rest/all/V1/products/([^/]+)");
        if (!body.is_object() || !body.contains("product")) return mensaje(400, "Invalid product data.");
        products_[sku] = body["product"];
        return Reply::json(200, nlohmann::json{{"sku", sku}}.dump());
    }
    case Route::Create: {
        if (!body.is_object() || !body.contains("product")) return mensaje(400, "Invalid product data.");
        const std::string sku = body["product"].value("sku", "");
        products_[sku] = body["product"];
        // A gallery seeded by addProduct is kept. Otherwise the product starts with an empty one.
        if (!galleries_.count(sku)) galleries_[sku] = nlohmann::json::array();
        return Reply::json(200, nlohmann::json{{"id", 7}, {"sku", sku}}.dump());
    }
    case Route::StockDelete:
    case Route::StockSet: {
        if (!body.is_object() || !body.contains("sourceItems")) return mensaje(400, "Invalid source items.");
        for (const auto& item : body["sourceItems"]) {
            const std::string sku = item.value("sku", "");
            if (route == Route::StockDelete)
                quantities_.erase(sku);
            else
                quantities_[sku] = item.at("quantity").dump();
        }
        // StockSet answers "[]" and StockDelete answers "true". Neither checks whether the sku is
        // a known product.
        return Reply::json(200, route == Route::StockSet ? "[]" : "true");
    }
    case Route::MediaGet: {
        const std::string sku = claveDeRuta(request.path(), "/rest/V1/products/([^/]+)/media");
        // A product exists here only after addProduct, Create or Update.
        if (!products_.count(sku)) return mensaje(404, "The product that was requested doesn't exist.");
        // As the store lists them: no content, the stored file's path.
        nlohmann::json entradas = nlohmann::json::array();
        for (nlohmann::json e : galleries_[sku]) {
            e.erase("content");
            entradas.push_back(std::move(e));
        }
        return Reply::json(200, entradas.dump());
    }
    case Route::MediaAdd: {
        const std::string sku = claveDeRuta(request.path(), "/rest/V1/products/([^/]+)/media");
        if (!body.is_object() || !body.contains("entry")) return mensaje(400, "Invalid entry.");
        nlohmann::json entrada = body["entry"];
        // The id is the gallery size before the push, plus one. The reply is the new count as a
        // quoted JSON string, so the third entry answers "\"3\"".
        entrada["id"] = galleries_[sku].size() + 1;
        entrada["file"] = storedFile(entrada["content"].value("name", ""));
        galleries_[sku].push_back(std::move(entrada));
        return Reply::json(200, "\"" + std::to_string(galleries_[sku].size()) + "\"");
    }
    case Route::Orders: {
        // Group 0 must be a created_at "from" filter and group 1 a created_at "to" filter,
        // otherwise the reply is 400.
        if (filtro(request, 0, "field") != "created_at" || filtro(request, 0, "condition_type") != "from" ||
            filtro(request, 1, "field") != "created_at" || filtro(request, 1, "condition_type") != "to")
            return mensaje(400, "searchCriteria is invalid.");
        const std::string desde = filtro(request, 0, "value"), hasta = filtro(request, 1, "value");
        nlohmann::json items = nlohmann::json::array();
        for (const nlohmann::json& o : orders_) {
            const std::string creado = o.value("created_at", "");
            // Compares the texts, inclusive at both ends. This matches time order for "YYYY-MM-DD
            // hh:mm:ss": "2024-03-02 10:00:00" falls within "2024-03-01 00:00:00" to "2024-03-02
            // 23:59:59".
            if (creado >= desde && creado <= hasta) items.push_back(o);
        }
        // There is no paging: total_count is the number of orders returned.
        return Reply::json(200, nlohmann::json{{"items", items}, {"total_count", items.size()}}.dump());
    }
    }
    // Reached only by the Token case, which was already answered above.
    return Reply::json(404, "");
}

}  // namespace sorvex::testkit
