/*
 * Emulates the eBay Trading API on one POST path of a shared FakeStore. handle() numbers each call
 * by name, validates headers and body with check(), lets an optional interceptor answer, then
 * dispatches on the X-EBAY-API-CALL-NAME header. The handlers build XML replies from the listings
 * and orders held under mutex_. Failed checks and unknown calls are logged to problems() and
 * answered with a 400 error document. Business errors come back as 200 responses with Ack Failure.
 * GetSessionID must come before FetchToken, which accepts only the latest session id.
 */
#include "tests/support/fake_ebay.h"

#include <pugixml.hpp>

#include "shared/ebay_api.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sstream>

namespace sorvex::testkit {

namespace {

constexpr std::string_view kNs = "urn:ebay:apis:eBLBaseComponents";
// Widest span, in days, that GetSellerList accepts between its two dates; sellerList() checks it
// in seconds.
constexpr int kMaxWindowDays = 120;

// The text is escaped but the tag name is not, so names must already be valid element names.
std::string element(std::string_view name, std::string_view text) {
    return "<" + std::string(name) + ">" + EscapaXml(text) + "</" + std::string(name) + ">";
}

// Starts a response with the XML declaration, a root in eBay's namespace and a fixed Timestamp;
// callers append the body and the closing tag.
std::string open(const std::string& root) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " xmlns=\"" + std::string(kNs) +
           "\">\n  <Timestamp>2026-12-13T18:00:00.000Z</Timestamp>\n";
}

Reply xml(int status, std::string body) { return Reply{status, std::move(body), {{"Content-Type", "text/xml"}}}; }

// Walks a slash-separated child path. A missing step gives a null node, which stops the loop and
// is returned, so callers read empty text or a default from it.
pugi::xml_node at(pugi::xml_node node, std::string_view path) {
    while (node && !path.empty()) {
        const size_t slash = path.find('/');
        node = node.child(std::string(path.substr(0, slash)).c_str());
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return node;
}

// "2026-12-13T18:00:00.000Z" as seconds since 1970 (UTC); -1 when it does not read.
long long isoSeconds(const std::string& text) {
    std::tm tm{};
    int ms = 0;
    // Accepts only the exact 24-character form with milliseconds and a trailing Z. A time without
    // milliseconds or with an offset gives -1. The milliseconds are read and then dropped.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, &ms) != 7 ||
        text.size() != 24)
        return -1;
    // tm counts years from 1900 and months from 0; timegm reads the fields as UTC.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<long long>(timegm(&tm));
}

// 0 when the request has no Pagination/PageNumber; the list handlers raise it to at least 1.
int pageOf(const pugi::xml_node& root) {
    const pugi::xml_node p = at(root, "Pagination/PageNumber");
    return p ? p.text().as_int() : 0;
}

}  // namespace

FakeEbay::FakeEbay(FakeStore& store, std::string token) : store_(store), token_(std::move(token)) {
    // The handler captures this, so this object must outlive the store's use of the route.
    store_.on("POST", std::string(kEbayPath), [this](const RecordedRequest& r) { return handle(r); });
}

std::string FakeEbay::connectTo() const { return store_.connectTo(kEbayHost); }

std::string FakeEbay::addListing(const std::string& sku, const std::string& title, const std::string& itemId) {
    std::lock_guard lock(mutex_);
    EbayListing l;
    // An empty itemId takes the next value of the counter AddItem also uses; a given itemId is
    // stored as is and does not advance it.
    l.itemId = itemId.empty() ? std::to_string(nextItem_++) : itemId;
    l.sku = sku;
    l.title = title;
    // Seeded listings get fixed quantity, price and currency; GetSellerList never writes those
    // fields.
    l.quantity = "1";
    l.price = "1.00";
    l.currency = "USD";
    listings_.push_back(l);
    return l.itemId;
}

std::vector<EbayListing> FakeEbay::listings() const {
    std::lock_guard lock(mutex_);
    return listings_;
}

void FakeEbay::setOrders(std::vector<EbayOrder> orders) {
    std::lock_guard lock(mutex_);
    orders_ = std::move(orders);
}

void FakeEbay::intercept(Interceptor interceptor) {
    std::lock_guard lock(mutex_);
    interceptor_ = std::move(interceptor);
}

std::vector<RecordedRequest> FakeEbay::calls(std::string_view name) const {
    std::vector<RecordedRequest> out;
    // Filters the store's recorded POSTs to the eBay path by call-name header; a request without
    // the header counts as the empty name.
    for (RecordedRequest& r : store_.requestsTo("POST", kEbayPath))
        if (r.header("X-EBAY-API-CALL-NAME").value_or("") == name) out.push_back(std::move(r));
    return out;
}

std::vector<std::string> FakeEbay::problems() const {
    std::lock_guard lock(mutex_);
    return problems_;
}

// Parses the recorded body anew on each call. It gives nullopt when the body does not parse or the
// path is absent; an element that is present but empty gives an empty string.
std::optional<std::string> FakeEbay::field(const RecordedRequest& request, std::string_view path) {
    pugi::xml_document doc;
    if (!doc.load_buffer(request.body.data(), request.body.size())) return std::nullopt;
    const pugi::xml_node n = at(doc.document_element(), path);
    if (!n) return std::nullopt;
    return std::string(n.text().get());
}

// Transport-level error shape: a non-200 status and an errorMessage root, unlike errorReply()'s
// Ack Failure response.
Reply FakeEbay::xmlError(int status, const std::string& message) {
    return xml(status, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<errorMessage xmlns=\"" + std::string(kNs) +
                           "\"><error><message>" + EscapaXml(message) + "</message></error></errorMessage>");
}

// One Errors block per message, all with the same code and severity. HTTP status stays 200 and
// only Ack signals the failure; an empty list gives just Ack Failure.
Reply FakeEbay::errorReply(const std::string& call, const std::vector<std::string>& longMessages) {
    std::string b = open(call + "Response") + "  <Ack>Failure</Ack>\n";
    for (const std::string& m : longMessages)
        b += "  <Errors><ShortMessage>Error.</ShortMessage>" + element("LongMessage", m) +
             "<ErrorCode>21919</ErrorCode><SeverityCode>Error</SeverityCode>"
             "<ErrorClassification>RequestError</ErrorClassification></Errors>\n";
    b += "  <Version>1149</Version>\n  <Build>E1149_CORE</Build>\n</" + call + "Response>";
    return xml(200, b);
}

std::optional<std::string> FakeEbay::check(const RecordedRequest& r, const std::string& call) const {
    // Sign-in calls must carry the cert name and are not checked for the user token; all other
    // calls must carry the token given at construction.
    const bool signIn = call == "GetSessionID" || call == "FetchToken";
    // These headers must appear in this order, with other headers allowed between them. An empty
    // expected value accepts any non-empty value.
    std::vector<std::pair<std::string, std::string>> expected = {
        {"X-EBAY-API-COMPATIBILITY-LEVEL", "1149"},
        {"X-EBAY-API-APP-NAME", ""},
        {"X-EBAY-API-DEV-NAME", ""},
        {"X-EBAY-API-SITEID", "0"},
        {"X-EBAY-API-CALL-NAME", ""},
        {"Content-Type", "application/xml"},
    };
    if (signIn) {
        std::lock_guard lock(mutex_);
        // Inserted before the last entry, so the cert name must come after the call name and
        // before Content-Type.
        expected.insert(expected.end() - 1, {"X-EBAY-API-CERT-NAME", certId_});
    }
    size_t next = 0;
    for (const std::string& line : r.headerLines) {
        if (next == expected.size()) break;
        const std::string& name = expected[next].first;
        // Names compare case-insensitively and the colon must follow the name directly; the value
        // is taken verbatim from just after the colon, with no trimming.
        if (line.size() > name.size() && line[name.size()] == ':' &&
            std::equal(name.begin(), name.end(), line.begin(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                   std::tolower(static_cast<unsigned char>(b)); })) {
            const std::string value = line.substr(name.size() + 1);
            if (!expected[next].second.empty() && value != expected[next].second)
                return "cabecera " + line + " inesperada";
            if (expected[next].second.empty() && value.empty()) return "cabecera " + name + " vacía";
            ++next;
        }
    }
    // The scan looks only for the next expected name, so order errors show up as a missing header.
    // If SITEID is sent before DEV-NAME, it is skipped while DEV-NAME is awaited and never matched
    // afterwards, so the message names SITEID.
    if (next != expected.size()) return "falta la cabecera " + expected[next].first + " o no va en su orden";

    // rfind at position 0 is a starts-with test; the declaration must open the body exactly, with
    // lowercase utf-8.
    if (r.body.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0) != 0) return "el cuerpo no empieza con la declaración XML";
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(r.body.data(), r.body.size());
    if (!parsed) return std::string("cuerpo mal formado: ") + parsed.description();
    const pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != call + "Request") return "raíz " + std::string(root.name()) + " para " + call;
    // The C string is compared to a string_view, so this compares content.
    if (root.attribute("xmlns").value() != kNs) return "raíz sin el espacio de nombres de eBay";
    if (signIn) {
        if (call == "GetSessionID" && std::string(root.child("RuName").text().get()).empty()) return "sin RuName";
        if (call == "FetchToken" && std::string(root.child("ErrorLanguage").text().get()) != "es_ES")
            return "ErrorLanguage distinto de es_ES";
        return std::nullopt;
    }
    // A missing token element reads as empty text; the comparison with token_ is by content.
    if (at(root, "RequesterCredentials/eBayAuthToken").text().get() != token_) return "token incorrecto";
    if (std::string(root.child("ErrorLanguage").text().get()) != "es_ES") return "ErrorLanguage distinto de es_ES";
    return std::nullopt;
}

void FakeEbay::setSignIn(std::string certId, std::string userToken) {
    std::lock_guard lock(mutex_);
    certId_ = std::move(certId);
    userToken_ = std::move(userToken);
}

Reply FakeEbay::handle(const RecordedRequest& r) {
    // A missing call name becomes the empty string, which is still counted and then fails check().
    const std::string call = r.header("X-EBAY-API-CALL-NAME").value_or("");
    Interceptor interceptor;
    int index = 0;
    {
        std::lock_guard lock(mutex_);
        // counts_ keeps per-call request numbers in first-seen order. index is 1 for the first
        // request of a name and counts requests that later fail check() too.
        auto it = std::find_if(counts_.begin(), counts_.end(), [&](const auto& c) { return c.first == call; });
        if (it == counts_.end()) it = counts_.insert(counts_.end(), {call, 0});
        index = ++it->second;
        // The interceptor is copied under the lock and called after it is released, so it may call
        // this object's locking methods.
        interceptor = interceptor_;
    }
    // check() takes mutex_ itself for sign-in calls, so it runs without the lock held here.
    if (const auto problem = check(r, call)) {
        std::lock_guard lock(mutex_);
        problems_.push_back(call + ": " + *problem);
        return xmlError(400, *problem);
    }
    pugi::xml_document doc;
    // The parse result is ignored because check() already parsed this same body successfully.
    doc.load_buffer(r.body.data(), r.body.size());
    if (interceptor) {
        // A reply from the interceptor replaces the built-in handling; nullopt falls through to
        // it. The page is 0 when the request has no pagination.
        if (auto reply = interceptor(EbayCall{call, pageOf(doc.document_element()), index, r})) return *reply;
    }
    if (call == "AddItem") return addItem(r);
    if (call == "ReviseItem") return reviseItem(r);
    if (call == "GetSellerList") return sellerList(r);
    if (call == "GetOrders") return orders(r);
    if (call == "GetSessionID") {
        std::lock_guard lock(mutex_);
        // Each GetSessionID issues the next numbered id and makes it the only one FetchToken
        // accepts.
        return xml(200, open("GetSessionIDResponse") + "  <Ack>Success</Ack>\n  <Version>1149</Version>\n  <SessionID>sesion-" +
                            std::to_string(++sessions_) + "</SessionID>\n</GetSessionIDResponse>");
    }
    if (call == "FetchToken") {
        std::lock_guard lock(mutex_);
        const std::string sesion = doc.document_element().child("SessionID").text().get();
        // Before any GetSessionID, sessions_ is 0 and every FetchToken fails. After two
        // GetSessionID calls, FetchToken with "sesion-1" fails and "sesion-2" succeeds.
        if (sessions_ == 0 || sesion != "sesion-" + std::to_string(sessions_))
            return xml(200, open("FetchTokenResponse") +
                                "  <Ack>Failure</Ack>\n  <Errors><ShortMessage>Sesión no válida.</ShortMessage>"
                                "<LongMessage>El usuario no ha iniciado sesión.</LongMessage><ErrorCode>21916017</ErrorCode>"
                                "</Errors>\n</FetchTokenResponse>");
        return xml(200, open("FetchTokenResponse") + "  <Ack>Success</Ack>\n  " + element("eBayAuthToken", userToken_) +
                            "\n  <HardExpirationTime>2028-06-01T00:00:00.000Z</HardExpirationTime>\n</FetchTokenResponse>");
    }
    // GetTokenStatus always reports an active token with fixed content.
    if (call == "GetTokenStatus")
        return xml(200, open("GetTokenStatusResponse") +
                            "  <Ack>Success</Ack>\n  <Version>1149</Version>\n  <Build>E1149_CORE</Build>\n"
                            "  <TokenStatus><Status>Active</Status><EIASToken>nY+sHZ2PrBmdj6wVnY+sEZ2PrA2dj6w</EIASToken>"
                            "<ExpirationTime>2027-06-01T00:00:00.000Z</ExpirationTime></TokenStatus>\n"
                            "</GetTokenStatusResponse>");
    // Any other call name that passed check() is logged as unknown and answered with 400.
    std::lock_guard lock(mutex_);
    problems_.push_back("llamada desconocida: " + call);
    return xmlError(400, "Llamada desconocida.");
}

namespace {

// nullopt when PictureDetails is absent, an empty vector when it is present without any
// PictureURL, so the two cases stay distinct in the listing.
std::optional<std::vector<std::string>> pictures(const pugi::xml_node& item) {
    const pugi::xml_node details = item.child("PictureDetails");
    if (!details) return std::nullopt;
    std::vector<std::string> urls;
    for (pugi::xml_node p = details.child("PictureURL"); p; p = p.next_sibling("PictureURL")) urls.push_back(p.text().get());
    return urls;
}

// nullopt for an absent element, an empty string for an empty one.
std::optional<std::string> optionalText(const pugi::xml_node& item, const char* name) {
    const pugi::xml_node n = item.child(name);
    if (!n) return std::nullopt;
    return std::string(n.text().get());
}

}  // namespace

Reply FakeEbay::addItem(const RecordedRequest& r) {
    pugi::xml_document doc;
    doc.load_buffer(r.body.data(), r.body.size());
    const pugi::xml_node item = doc.document_element().child("Item");
    EbayListing l;
    // Fields are read before validation; missing elements read as empty text.
    l.sku = item.child("SKU").text().get();
    l.title = item.child("Title").text().get();
    l.quantity = item.child("Quantity").text().get();
    l.price = item.child("StartPrice").text().get();
    l.currency = item.child("StartPrice").attribute("currencyID").value();
    l.description = optionalText(item, "Description");
    l.pictures = pictures(item);
    // Only title, price and currency are required; SKU, quantity, description and pictures may be
    // absent.
    if (l.title.empty()) return errorReply("AddItem", {"Falta el título del artículo."});
    if (l.price.empty() || l.currency.empty()) return errorReply("AddItem", {"Falta el precio del artículo."});
    std::lock_guard lock(mutex_);
    // The id is assigned only after validation, so a rejected AddItem does not use up an id.
    l.itemId = std::to_string(nextItem_++);
    listings_.push_back(l);
    return xml(200, open("AddItemResponse") + "  <Ack>Success</Ack>\n  <Version>1149</Version>\n"
                        "  <Build>E1149_CORE</Build>\n  " + element("ItemID", l.itemId) +
                        "\n  <StartTime>2026-12-13T18:00:00.000Z</StartTime>\n"
                        "  <EndTime>2027-01-12T18:00:00.000Z</EndTime>\n"
                        "  <Fees><Fee><Name>ListingFee</Name><Fee currencyID=\"USD\">0.0</Fee></Fee></Fees>\n"
                        "</AddItemResponse>");
}

Reply FakeEbay::reviseItem(const RecordedRequest& r) {
    pugi::xml_document doc;
    doc.load_buffer(r.body.data(), r.body.size());
    const pugi::xml_node item = doc.document_element().child("Item");
    const std::string id = item.child("ItemID").text().get();
    std::lock_guard lock(mutex_);
    // Linear search by ItemID. Every field below is overwritten, so one left out of the request
    // becomes empty, or nullopt for description and pictures; the SKU is never changed.
    auto it = std::find_if(listings_.begin(), listings_.end(), [&](const EbayListing& l) { return l.itemId == id; });
    if (it == listings_.end()) return errorReply("ReviseItem", {"La publicación " + id + " no existe."});
    it->title = item.child("Title").text().get();
    it->quantity = item.child("Quantity").text().get();
    it->price = item.child("StartPrice").text().get();
    it->currency = item.child("StartPrice").attribute("currencyID").value();
    it->description = optionalText(item, "Description");
    it->pictures = pictures(item);
    // Counts the successful ReviseItem calls on this listing.
    ++it->revisions;
    return xml(200, open("ReviseItemResponse") + "  <Ack>Success</Ack>\n  <Version>1149</Version>\n"
                        "  <Build>E1149_CORE</Build>\n  " + element("ItemID", id) +
                        "\n  <StartTime>2026-12-13T18:00:00.000Z</StartTime>\n"
                        "  <EndTime>2027-01-12T18:00:00.000Z</EndTime>\n</ReviseItemResponse>");
}

Reply FakeEbay::sellerList(const RecordedRequest& r) {
    pugi::xml_document doc;
    doc.load_buffer(r.body.data(), r.body.size());
    const pugi::xml_node root = doc.document_element();
    // The EndTime pair is used when either of its bounds is present, and the StartTime pair only
    // when both are absent. A lone EndTimeFrom therefore fails as an invalid date.
    std::string from = root.child("EndTimeFrom").text().get(), to = root.child("EndTimeTo").text().get();
    if (from.empty() && to.empty()) {
        from = root.child("StartTimeFrom").text().get();
        to = root.child("StartTimeTo").text().get();
    }
    const long long a = isoSeconds(from), b = isoSeconds(to);
    // Both bounds must parse; equal bounds pass, and a reversed window is rejected.
    if (a < 0 || b < 0 || b < a)
        return errorReply("GetSellerList", {"Las fechas de búsqueda no son válidas."});
    // 120 days is 10,368,000 seconds: exactly 120 days passes, and one second more fails.
    if (b - a > kMaxWindowDays * 86400LL)
        return errorReply("GetSellerList", {"El intervalo de fechas no puede ser mayor a 120 días."});
    // as_int(25) gives 25 when EntriesPerPage is absent.
    const int perPage = at(root, "Pagination/EntriesPerPage").text().as_int(25);
    const int page = std::max(1, pageOf(root));
    std::lock_guard lock(mutex_);
    const int total = static_cast<int>(listings_.size());
    // Ceiling division: 60 listings at 25 a page give 3 pages. Page 3 lists indexes 50..59, and
    // HasMoreItems is false because 3 is not less than 3.
    const int pages = perPage > 0 ? (total + perPage - 1) / perPage : 0;
    std::string body = open("GetSellerListResponse") + "  <Ack>Success</Ack>\n  <Version>1149</Version>\n"
                       "  <Build>E1149_CORE</Build>\n  <PaginationResult>" +
                       element("TotalNumberOfPages", std::to_string(pages)) +
                       element("TotalNumberOfEntries", std::to_string(total)) + "</PaginationResult>\n" +
                       "  <HasMoreItems>" + (page < pages ? "true" : "false") + "</HasMoreItems>\n  <ItemArray>\n";
    // A page past the end starts at or beyond total and lists nothing, yet still reports its own
    // page number.
    for (int i = (page - 1) * perPage; i < std::min(total, page * perPage); ++i) {
        const EbayListing& l = listings_[static_cast<size_t>(i)];
        // SKU is written only when non-empty; the payment sites are fixed.
        body += "    <Item>" + element("ItemID", l.itemId) + element("Title", l.title) +
                "<PaymentAllowedSite>EBayMotors</PaymentAllowedSite><PaymentAllowedSite>US</PaymentAllowedSite>" +
                (l.sku.empty() ? std::string() : element("SKU", l.sku)) + "</Item>\n";
    }
    body += "  </ItemArray>\n  " + element("ItemsPerPage", std::to_string(perPage)) + element("PageNumber", std::to_string(page)) +
            "\n</GetSellerListResponse>";
    return xml(200, body);
}

Reply FakeEbay::orders(const RecordedRequest& r) {
    pugi::xml_document doc;
    doc.load_buffer(r.body.data(), r.body.size());
    const pugi::xml_node root = doc.document_element();
    // Both create times must parse, but unlike GetSellerList their order and span are not checked.
    if (isoSeconds(root.child("CreateTimeFrom").text().get()) < 0 || isoSeconds(root.child("CreateTimeTo").text().get()) < 0)
        return errorReply("GetOrders", {"Las fechas de búsqueda no son válidas."});
    if (std::string(root.child("OrderRole").text().get()) != "Seller")
        return errorReply("GetOrders", {"OrderRole debe ser Seller."});
    const int perPage = at(root, "Pagination/EntriesPerPage").text().as_int(25);
    const int page = std::max(1, pageOf(root));
    std::lock_guard lock(mutex_);
    const int total = static_cast<int>(orders_.size());
    // Same paging as sellerList(), over orders_.
    const int pages = perPage > 0 ? (total + perPage - 1) / perPage : 0;
    std::string body = open("GetOrdersResponse") + "  <Ack>Success</Ack>\n  <Version>1149</Version>\n"
                       "  <Build>E1149_CORE</Build>\n  <PaginationResult>" +
                       element("TotalNumberOfPages", std::to_string(pages)) +
                       element("TotalNumberOfEntries", std::to_string(total)) + "</PaginationResult>\n" +
                       "  <HasMoreOrders>" + (page < pages ? "true" : "false") + "</HasMoreOrders>\n  <OrderArray>\n";
    for (int i = (page - 1) * perPage; i < std::min(total, page * perPage); ++i) {
        const EbayOrder& o = orders_[static_cast<size_t>(i)];
        body += "    <Order>\n      " + element("OrderID", o.orderId) + element("OrderStatus", "Completed") +
                "<AmountPaid currencyID=\"USD\">0.0</AmountPaid>\n";
        // With withAddress false, the ShippingAddress element is left out entirely.
        if (o.withAddress)
            body += "      <ShippingAddress>" + element("Name", o.name) + element("Street1", o.street1) +
                    "<Street2/>" + element("CityName", o.city) + element("StateOrProvince", o.state) +
                    element("CountryName", o.country) + element("Phone", o.phone) +
                    element("PostalCode", o.postalCode) + "</ShippingAddress>\n";
        body += "      <TransactionArray>\n";
        for (const EbayTransaction& t : o.transactions) {
            body += "        <Transaction>\n          <Buyer><Email>comprador@example.com</Email></Buyer>\n"
                    "          <Item>" + element("ItemID", t.itemId) + "<Site>US</Site>" + element("Title", t.title) +
                    (t.sku.empty() ? std::string() : element("SKU", t.sku)) + "</Item>\n          " +
                    element("QuantityPurchased", t.quantity) + element("TransactionID", t.transactionId) + "\n";
            // TransactionPrice is written only when the transaction has a price.
            if (t.price) body += "          <TransactionPrice currencyID=\"USD\">" + EscapaXml(*t.price) + "</TransactionPrice>\n";
            body += "        </Transaction>\n";
        }
        body += "      </TransactionArray>\n    </Order>\n";
    }
    // ReturnedOrderCountActual is the size of this page, floored at 0 past the end: with 30 orders
    // at 25 a page, page 2 reports 5 and page 3 reports 0.
    body += "  </OrderArray>\n  " + element("OrdersPerPage", std::to_string(perPage)) + element("PageNumber", std::to_string(page)) +
            "\n  " + element("ReturnedOrderCountActual", std::to_string(std::max(0, std::min(total, page * perPage) - (page - 1) * perPage))) +
            "\n</GetOrdersResponse>";
    return xml(200, body);
}

}  // namespace sorvex::testkit
