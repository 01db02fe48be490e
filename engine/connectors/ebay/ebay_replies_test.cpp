/*
 * Checks the eBay reply readers through case tables. Each case parses reply text into a
 * DocumentoEbay, binds a typed view by its root element and reads fields through it. The first
 * test fixes what reads yield, including empty text or a zero count for absent elements. The
 * second fixes which parses and reads raise ErrorRespuestaEbay and what the message names. The
 * third shows that a bad value is checked only when its own field is read. The reply helper and
 * the two AddItem constants supply the shared input texts.
 */
#include "engine/connectors/ebay/ebay_replies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace sorvex::engine::ebay::test {
namespace {

using ::testing::HasSubstr;
using sorvex::ebay::ErrorRespuestaEbay;

// Wraps inner in an XML declaration and a root element. With ns true the root declares the eBay
// default namespace; with false it has none, which the binding tests use to show that such a root
// is rejected.
std::string reply(const std::string& root, const std::string& inner, bool ns = true) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root +
           (ns ? " xmlns=\"urn:ebay:apis:eBLBaseComponents\"" : "") + ">" + inner + "</" + root + ">";
}

// A successful AddItem reply with an ItemID and one Fee whose amount element carries a currencyID
// attribute. The truncation case also reuses it, cut in half.
const std::string kAddOk = reply("AddItemResponse",
                                 "<Ack>Success</Ack><Version>1149</Version><ItemID>110000000042</ItemID>"
                                 "<Fees><Fee><Name>ListingFee</Name><Fee currencyID=\"USD\">0.35</Fee></Fee></Fees>");
// A failed AddItem reply with two Errors elements, where only the first has ErrorCode. Reads
// returning "Primer error." and 10007 therefore prove that the view takes the first Errors, not
// the last.
const std::string kAddFail = reply("AddItemResponse",
                                   "<Ack>Failure</Ack>"
                                   "<Errors><ShortMessage>a</ShortMessage><LongMessage>Primer error.</LongMessage>"
                                   "<ErrorCode>10007</ErrorCode></Errors>"
                                   "<Errors><LongMessage>Segundo error.</LongMessage></Errors>");

TEST(EbayReplies, ReadsAsTheFlowsReadThem) {
    struct Case {
        const char* name;
        std::string text;
        // Turns the parsed document into one string, so every case, whatever it reads, is checked
        // by a single string comparison.
        std::function<std::string(const DocumentoEbay&)> read;
        std::string expected;
    };
    // Each view reads its own fields from any reply without raising. The error view on a success
    // gives an empty LongMessage, and the success view on a failure gives an empty ItemID.
    const Case cases[] = {
        {"éxito por la vista de error", kAddOk,
         [](const DocumentoEbay& d) { return RepErrorEbay::GetAddItemResponseEr(d).Errors().LongMessage(); }, ""},
        {"éxito por la vista de éxito", kAddOk,
         [](const DocumentoEbay& d) { return RepExitosaEbay::GetAddItemResponse(d).ItemID(); }, "110000000042"},
        {"comisión del éxito", kAddOk,
         [](const DocumentoEbay& d) {
             // The inner amount element and its accessor share the name Fee. Text() yields its
             // content "0.35" and currencyID() yields its attribute.
             const auto fees = RepExitosaEbay::GetAddItemResponse(d).Fees();
             return std::to_string(fees.Count()) + " " + fees.Items(0).Name() + " " + fees.Items(0).Fee().Text() +
                    " " + fees.Items(0).Fee().currencyID();
         },
         "1 ListingFee 0.35 USD"},
        {"falla por la vista de éxito", kAddFail,
         [](const DocumentoEbay& d) { return RepExitosaEbay::GetAddItemResponse(d).ItemID(); }, ""},
        {"dos Errors: el primero", kAddFail,
         [](const DocumentoEbay& d) { return RepErrorEbay::GetAddItemResponseEr(d).Errors().LongMessage(); },
         "Primer error."},
        {"ErrorCode entero", kAddFail,
         [](const DocumentoEbay& d) { return std::to_string(RepErrorEbay::GetAddItemResponseEr(d).Errors().ErrorCode()); },
         "10007"},
        {"revisión con error y sin ItemID",
         reply("ReviseItemResponse", "<Errors><LongMessage>No existe.</LongMessage><ErrorCode>291</ErrorCode></Errors>"),
         [](const DocumentoEbay& d) {
             // In the ReviseItem view ErrorCode is appended directly as text, whereas the AddItem
             // error view yields an integer that needs std::to_string. A missing ItemID reads as
             // empty.
             const auto r = ReviseItemResponse::GetReviseItemResponse(d);
             return "[" + r.ItemID() + "] " + r.Errors().LongMessage() + " " + r.Errors().ErrorCode();
         },
         "[] No existe. 291"},
        {"estado del token", reply("GetTokenStatusResponse", "<TokenStatus><Status>Active</Status></TokenStatus>"),
         [](const DocumentoEbay& d) {
             // A reply with no Errors element still gives an empty LongMessage, hence the empty
             // brackets.
             const auto r = GetTokenStatusResponse::GetGetTokenStatusResponse(d);
             return r.TokenStatus().Status() + "[" + r.Errors().LongMessage() + "]";
         },
         "Active[]"},
        {"tres artículos con espacios entre ellos",
         reply("GetSellerListResponse",
               "\n  <ItemArray>\n    <Item><ItemID>1</ItemID><SKU>A</SKU></Item>\n    <!-- nota -->\n"
               "    <Item><ItemID>2</ItemID></Item>\n    <Item><SKU>C</SKU><ItemID>3</ItemID></Item>\n  </ItemArray>\n"),
         [](const DocumentoEbay& d) {
             // The whitespace and the XML comment between Item elements are not counted, so Count
             // is 3. The second Item has no SKU and reads empty. The third lists SKU before
             // ItemID, so child order does not matter.
             const auto items = GetSellerListResponse::GetGetSellerListResponse(d).ItemArray();
             std::string out = std::to_string(items.Count());
             for (int i = 0; i < items.Count(); ++i) out += " " + items.Items(i).ItemID() + ":" + items.Items(i).SKU();
             return out;
         },
         "3 1:A 2: 3:C"},
        {"página sin ItemArray", reply("GetSellerListResponse", "<Ack>Failure</Ack>"),
         [](const DocumentoEbay& d) {
             // An absent ItemArray reads as an empty list with Count 0 instead of raising.
             return std::to_string(GetSellerListResponse::GetGetSellerListResponse(d).ItemArray().Count());
         },
         "0"},
        {"dos PaymentAllowedSite",
         reply("GetSellerListResponse",
               "<ItemArray><Item><PaymentAllowedSite>US</PaymentAllowedSite><ItemID>1</ItemID>"
               "<PaymentAllowedSite>eBayMotors</PaymentAllowedSite></Item></ItemArray>"),
         [](const DocumentoEbay& d) {
             // Repeated PaymentAllowedSite elements form one list in document order, even with
             // another child between them.
             const auto l = GetSellerListResponse::GetGetSellerListResponse(d).ItemArray().Items(0).PaymentAllowedSite();
             return std::to_string(l.Count()) + " " + l.Items(0) + " " + l.Items(1);
         },
         "2 US eBayMotors"},
        {"paginación",
         reply("GetOrdersResponse",
               "<PaginationResult><TotalNumberOfPages>3</TotalNumberOfPages>"
               "<TotalNumberOfEntries>120</TotalNumberOfEntries></PaginationResult>"),
         [](const DocumentoEbay& d) {
             // Both pagination values are parsed as integers. The expected "120/3" puts entries
             // before pages.
             const auto p = GetOrdersResponse::GetGetOrdersResponse(d).PaginationResult();
             return std::to_string(p.TotalNumberOfEntries()) + "/" + std::to_string(p.TotalNumberOfPages());
         },
         "120/3"},
        {"tres transacciones",
         reply("GetOrdersResponse",
               "<OrderArray><Order><OrderID>7-1</OrderID><TransactionArray>\n"
               "<Transaction><Item><SKU>A</SKU><Title>Uno</Title></Item><QuantityPurchased>1</QuantityPurchased>"
               "<TransactionPrice currencyID=\"USD\">10.50</TransactionPrice></Transaction>\n"
               "<Transaction><TransactionPrice currencyID=\"USD\">20</TransactionPrice><Item><SKU>B</SKU></Item>"
               "<QuantityPurchased>2</QuantityPurchased></Transaction>\n"
               "<Transaction><Item><SKU>C</SKU></Item><QuantityPurchased>3</QuantityPurchased>"
               "<TransactionPrice>0.333</TransactionPrice><TransactionID>99999999999</TransactionID></Transaction>\n"
               "</TransactionArray></Order></OrderArray>"),
         [](const DocumentoEbay& d) {
             const auto orden = GetOrdersResponse::GetGetOrdersResponse(d).OrderArray().Items(0);
             // Transaction() returns only the first Transaction, while Transactions() walks all
             // three in document order.
             std::string out = orden.OrderID() + " first=" + orden.TransactionArray().Transaction().Item().SKU();
             // PrecioTransaccion keeps each amount as written: "10.50" keeps its trailing zero,
             // "20" gains no decimals, and the third gives "0.333" without currencyID. The third's
             // oversized TransactionID is never read, so no error is raised.
             for (const auto& t : orden.TransactionArray().Transactions())
                 out += " " + t.Item().SKU() + "x" + std::to_string(t.QuantityPurchased()) + "@" +
                        GetOrdersResponse::PrecioTransaccion(t).toString();
             return out;
         },
         "7-1 first=A Ax1@10.50 Bx2@20 Cx3@0.333"},
        {"orden sin dirección", reply("GetOrdersResponse", "<OrderArray><Order><OrderID>1</OrderID></Order></OrderArray>"),
         [](const DocumentoEbay& d) {
             // With no ShippingAddress element every address field reads as empty, so the
             // concatenation is "[]".
             const auto a = GetOrdersResponse::GetGetOrdersResponse(d).OrderArray().Items(0).ShippingAddress();
             return "[" + a.Name() + a.Street1() + a.CityName() + a.StateOrProvince() + a.CountryName() + a.Phone() +
                    a.PostalCode() + "]";
         },
         "[]"},
        {"raíz con prefijo",
         "<e:AddItemResponse xmlns:e=\"urn:ebay:apis:eBLBaseComponents\"><e:ItemID>5</e:ItemID></e:AddItemResponse>",
         [](const DocumentoEbay& d) { return RepExitosaEbay::GetAddItemResponse(d).ItemID(); }, "5"},
    };
    // An exception from the parse or the read becomes a failure for that case only, so the
    // remaining cases still run. SCOPED_TRACE labels each failure with the case name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const DocumentoEbay doc(c.text);
            EXPECT_EQ(c.read(doc), c.expected);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(EbayReplies, BindingAndValueReadsRaiseWhereTheReplyCannotServe) {
    struct Case {
        const char* name;
        std::string text;
        std::function<void(const DocumentoEbay&)> read;  // empty: the parse itself must raise
        const char* message;
    };
    // Each message is matched as a substring of what(). A root mismatch names the expected root,
    // and a field read names the field, or the value for the oversized TransactionID. An Item of
    // GetSellerList raises on a missing or empty ItemID, unlike the AddItem view, which reads it
    // as empty.
    const Case cases[] = {
        {"texto vacío", "", nullptr, "no es un documento XML válido"},
        {"no es XML", "Service Unavailable", nullptr, "no es un documento XML válido"},
        {"truncado", kAddOk.substr(0, kAddOk.size() / 2), nullptr, "no es un documento XML válido"},
        {"ReviseItem ligado como AddItem", reply("ReviseItemResponse", "<ItemID>1</ItemID>"),
         [](const DocumentoEbay& d) { RepExitosaEbay::GetAddItemResponse(d); }, "no es AddItemResponse"},
        {"raíz sin espacio de nombres", reply("AddItemResponse", "<ItemID>1</ItemID>", false),
         [](const DocumentoEbay& d) { RepErrorEbay::GetAddItemResponseEr(d); }, "no es AddItemResponse"},
        {"otro espacio de nombres", "<AddItemResponse xmlns=\"urn:otro\"/>",
         [](const DocumentoEbay& d) { RepExitosaEbay::GetAddItemResponse(d); }, "no es AddItemResponse"},
        {"sin PaginationResult", reply("GetSellerListResponse", "<Ack>Success</Ack>"),
         [](const DocumentoEbay& d) { GetSellerListResponse::GetGetSellerListResponse(d).PaginationResult().TotalNumberOfEntries(); },
         "TotalNumberOfEntries"},
        {"TotalNumberOfPages vacío",
         reply("GetOrdersResponse", "<PaginationResult><TotalNumberOfPages/></PaginationResult>"),
         [](const DocumentoEbay& d) { GetOrdersResponse::GetGetOrdersResponse(d).PaginationResult().TotalNumberOfPages(); },
         "TotalNumberOfPages"},
        {"Item sin ItemID", reply("GetSellerListResponse", "<ItemArray><Item><SKU>A</SKU></Item></ItemArray>"),
         [](const DocumentoEbay& d) { GetSellerListResponse::GetGetSellerListResponse(d).ItemArray().Items(0).ItemID(); },
         "ItemID"},
        {"ItemID vacío", reply("GetSellerListResponse", "<ItemArray><Item><ItemID></ItemID></Item></ItemArray>"),
         [](const DocumentoEbay& d) { GetSellerListResponse::GetGetSellerListResponse(d).ItemArray().Items(0).ItemID(); },
         "ItemID"},
        {"PaymentAllowedSite vacío",
         reply("GetSellerListResponse", "<ItemArray><Item><PaymentAllowedSite/></Item></ItemArray>"),
         [](const DocumentoEbay& d) {
             // Reading the empty PaymentAllowedSite value raises, with a message naming the field.
             GetSellerListResponse::GetGetSellerListResponse(d).ItemArray().Items(0).PaymentAllowedSite().Items(0);
         },
         "PaymentAllowedSite"},
        {"TransactionID de más de 32 bits",
         reply("GetOrdersResponse",
               "<OrderArray><Order><TransactionArray><Transaction><TransactionID>4294967296</TransactionID>"
               "</Transaction></TransactionArray></Order></OrderArray>"),
         [](const DocumentoEbay& d) {
             // 4294967296 is 2^32, one past the largest unsigned 32-bit value, so the read raises
             // and the message quotes the number.
             GetOrdersResponse::GetGetOrdersResponse(d).OrderArray().Items(0).TransactionArray().Transaction().TransactionID();
         },
         "4294967296"},
        {"texto con un elemento dentro", reply("AddItemResponse", "<ItemID><b>1</b></ItemID>"),
         [](const DocumentoEbay& d) { RepExitosaEbay::GetAddItemResponse(d).ItemID(); }, "ItemID"},
        {"transacción sin precio",
         reply("GetOrdersResponse",
               "<OrderArray><Order><TransactionArray><Transaction><QuantityPurchased>1</QuantityPurchased>"
               "</Transaction></TransactionArray></Order></OrderArray>"),
         [](const DocumentoEbay& d) {
             // A Transaction without TransactionPrice raises only when PrecioTransaccion asks for
             // the price.
             GetOrdersResponse::PrecioTransaccion(
                 GetOrdersResponse::GetGetOrdersResponse(d).OrderArray().Items(0).TransactionArray().Transaction());
         },
         "TransactionPrice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only ErrorRespuestaEbay is caught, so a parse or read that raises any other type fails
        // the test. When read is empty, the parse itself should raise straight into the catch.
        try {
            const DocumentoEbay doc(c.text);
            // Reaching this line with an empty read means the parse accepted text it should have
            // rejected.
            ASSERT_TRUE(c.read) << "the parse should have raised";
            c.read(doc);
            // Reached only when the read returned normally.
            ADD_FAILURE() << "no exception";
        } catch (const ErrorRespuestaEbay& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

// SKU and QuantityPurchased read fine even though the same Transaction holds a TransactionID past
// 32 bits. Only the TransactionID() call raises.
TEST(EbayReplies, AReadTransactionIdIsOnlyCheckedWhenItIsRead) {
    const DocumentoEbay doc(reply("GetOrdersResponse",
                                  "<OrderArray><Order><OrderID>1</OrderID><TransactionArray><Transaction>"
                                  "<Item><SKU>A</SKU></Item><QuantityPurchased>2</QuantityPurchased>"
                                  "<TransactionID>4294967296</TransactionID></Transaction></TransactionArray></Order></OrderArray>"));
    const auto t = GetOrdersResponse::GetGetOrdersResponse(doc).OrderArray().Items(0).TransactionArray().Transaction();
    EXPECT_EQ(t.Item().SKU(), "A");
    EXPECT_EQ(t.QuantityPurchased(), 2);
    EXPECT_THROW(t.TransactionID(), ErrorRespuestaEbay);
}

}  // namespace
}  // namespace sorvex::engine::ebay::test
