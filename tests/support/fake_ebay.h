#pragma once
// The eBay Trading API as the tests see it: one route, POST /ws/api.dll on api.ebay.com, on a FakeStore
// (HTTPS with the test CA). It keeps the seller's listings and a script of orders, answers AddItem,
// ReviseItem, GetSellerList, GetOrders and GetTokenStatus the way eBay does, and checks every request:
// the six header lines in order (compatibility level 1149, application and developer ids, site 0, call
// name, "Content-Type:application/xml"), the XML declaration, the root "<Call>Request" in the eBay
// namespace, the token and the error language "es_ES". A request that breaks a rule gets 400 and a
// line in problems().
//
//   FakeStore store({.tls = true});
//   FakeEbay ebay(store);  // token "ebay-token"
//   net::HttpClient client({.caFile = testCaFile(), .connectTo = {ebay.connectTo()}});
//   ebay.addListing("SKU-1");
//   ebay.intercept([](const EbayCall& c) -> std::optional<Reply> {
//       if (c.name == "GetOrders" && c.page == 2) return FakeEbay::xmlError(500);
//       return std::nullopt;
//   });
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_store.h"

namespace sorvex::testkit {

inline constexpr std::string_view kEbayHost = "api.ebay.com";
inline constexpr std::string_view kEbayPath = "/ws/api.dll";

struct EbayListing {
    std::string itemId;
    std::string sku;
    std::string title;
    std::string quantity;
    std::string price;
    std::string currency;
    std::optional<std::string> description;     // absent when the last request carried none
    std::optional<std::vector<std::string>> pictures;  // absent when the last request had no PictureDetails
    int revisions = 0;
};

struct EbayTransaction {
    std::string sku;
    std::string title = "Artículo eBay";
    std::string quantity = "1";
    std::optional<std::string> price = "10.00";  // TransactionPrice; nullopt: the element is left out
    std::string itemId = "110000000001";
    std::string transactionId = "1";
};

struct EbayOrder {
    std::string orderId;
    std::vector<EbayTransaction> transactions;
    std::string name = "Juan Pérez";
    std::string street1 = "Av. Constitución 100";
    std::string city = "Monterrey";
    std::string state = "Nuevo León";
    std::string country = "México";
    std::string phone = "8112345678";
    std::string postalCode = "64000";
    bool withAddress = true;
};

// One request, as an interceptor sees it.
struct EbayCall {
    std::string name;  // X-EBAY-API-CALL-NAME
    int page = 0;      // Pagination/PageNumber; 0 when the request has none
    int index = 0;     // 1 for the first request of this call name, 2 for the second, ...
    const RecordedRequest& request;
};

class FakeEbay {
public:
    explicit FakeEbay(FakeStore& store, std::string token = "ebay-token");
    FakeEbay(const FakeEbay&) = delete;
    FakeEbay& operator=(const FakeEbay&) = delete;

    // The client's connect-to entry for api.ebay.com.
    std::string connectTo() const;
    const std::string& token() const { return token_; }

    // Listings: adds one (a new item id unless given) and returns its item id.
    std::string addListing(const std::string& sku, const std::string& title = "Publicación",
                           const std::string& itemId = {});
    std::vector<EbayListing> listings() const;
    void setOrders(std::vector<EbayOrder> orders);

    // The configurator's sign-in calls, which carry no token: GetSessionID (body RuName) answers
    // "sesion-1", "sesion-2", ... in turn; FetchToken (body SessionID, ErrorLanguage "es_ES") answers
    // the token given here for the last session opened, and an error for any other. Both want the
    // header X-EBAY-API-CERT-NAME with this certificate id, after the call name and before the
    // Content-Type.
    void setSignIn(std::string certId, std::string userToken);

    // Runs before the normal answer; a reply it returns is sent instead (and the call changes nothing).
    using Interceptor = std::function<std::optional<Reply>(const EbayCall&)>;
    void intercept(Interceptor interceptor);

    // The recorded requests of one call name, in order.
    std::vector<RecordedRequest> calls(std::string_view name) const;
    // Requests that broke a rule of the Trading API, one line each.
    std::vector<std::string> problems() const;

    // The text of an element of a request body by its path below the root ("Item/Title",
    // "Pagination/PageNumber"); nullopt when it is absent or the body is not XML.
    static std::optional<std::string> field(const RecordedRequest& request, std::string_view path);
    // Scripted failures.
    static Reply xmlError(int status, const std::string& message = "Error interno del servidor.");
    // A 200 reply of `call` + "Response" with one or more Errors and no item id.
    static Reply errorReply(const std::string& call, const std::vector<std::string>& longMessages);

private:
    Reply handle(const RecordedRequest& request);
    Reply addItem(const RecordedRequest& r);
    Reply reviseItem(const RecordedRequest& r);
    Reply sellerList(const RecordedRequest& r);
    Reply orders(const RecordedRequest& r);
    std::optional<std::string> check(const RecordedRequest& r, const std::string& call) const;

    FakeStore& store_;
    std::string token_;
    mutable std::mutex mutex_;
    std::vector<EbayListing> listings_;
    std::vector<EbayOrder> orders_;
    Interceptor interceptor_;
    std::vector<std::string> problems_;
    std::vector<std::pair<std::string, int>> counts_;
    long long nextItem_ = 110000000001;
    std::string certId_ = "PRD-a1f03d9e7b25-64fa-9d0e-2c71-e84b", userToken_ = "AgAAAA**token-usuario";
    int sessions_ = 0;
};

}  // namespace sorvex::testkit
