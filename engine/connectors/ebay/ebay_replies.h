#pragma once
// The models of the eBay replies the engine reads: read-only views over a parsed reply
// (shared/ebay_reply.h), one namespace per kind of reply, accessors named after the reply's elements.
// Only the accessors the engine's flows read are written, with the binding rules every model follows:
// the root is checked by name and namespace, an absent element reads as an empty one, a text read
// raises on an element holding child elements, integer and value-text reads raise on an empty element.
//
//   sorvex::ebay::DocumentoEbay doc(ctx.requests.gRespuesta);
//   auto r = RepExitosaEbay::GetAddItemResponse(doc);
//   std::string id = r.ItemID();
#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/db.h"
#include "shared/ebay_reply.h"

namespace sorvex::engine::ebay {

using sorvex::ebay::DocumentoEbay;
using sorvex::ebay::NodoEbay;

// A collection: the child elements of one name of an element, in document order.
template <class Item>
class Coleccion {
public:
    Coleccion(NodoEbay nodo, std::string etiqueta) : nodo_(std::move(nodo)), items_(nodo_.hijos(etiqueta)) {}
    int Count() const { return static_cast<int>(items_.size()); }
    Item Items(int i) const { return Item{items_.at(static_cast<size_t>(i))}; }
    const NodoEbay& nodo() const { return nodo_; }

private:
    NodoEbay nodo_;
    std::vector<NodoEbay> items_;
};

// An amount: its value is the element's own text.
struct IXMLAmountType {
    NodoEbay nodo;
    std::string currencyID() const { return nodo.atributo("currencyID"); }
    std::string Text() const { return nodo.texto(); }
};

// ---- AddItem, error view ------------------------------------------------------------------------
namespace RepErrorEbay {
struct IXMLErrorsType {
    NodoEbay nodo;
    std::string ShortMessage() const { return nodo.texto("ShortMessage"); }
    std::string LongMessage() const { return nodo.texto("LongMessage"); }
    int32_t ErrorCode() const { return nodo.entero("ErrorCode"); }
    std::string SeverityCode() const { return nodo.texto("SeverityCode"); }
};
struct IXMLAddItemResponseTypeEr {
    NodoEbay nodo;
    std::string Ack() const { return nodo.texto("Ack"); }
    IXMLErrorsType Errors() const { return {nodo.hijo("Errors")}; }  // the first Errors element
    int32_t Version() const { return nodo.entero("Version"); }
};
IXMLAddItemResponseTypeEr GetAddItemResponseEr(const DocumentoEbay& doc);
}  // namespace RepErrorEbay

// ---- AddItem, success view ----------------------------------------------------------------------
namespace RepExitosaEbay {
struct IXMLFeeType {
    NodoEbay nodo;
    std::string Name() const { return nodo.texto("Name"); }
    IXMLAmountType Fee() const { return {nodo.hijo("Fee")}; }
};
struct IXMLAddItemResponseType {
    NodoEbay nodo;
    std::string Ack() const { return nodo.texto("Ack"); }
    int32_t Version() const { return nodo.entero("Version"); }
    std::string ItemID() const { return nodo.texto("ItemID"); }
    Coleccion<IXMLFeeType> Fees() const { return {nodo.hijo("Fees"), "Fee"}; }
};
IXMLAddItemResponseType GetAddItemResponse(const DocumentoEbay& doc);
}  // namespace RepExitosaEbay

// ---- ReviseItem ---------------------------------------------------------------------------------
namespace ReviseItemResponse {
struct IXMLErrorsType {
    NodoEbay nodo;
    std::string ShortMessage() const { return nodo.texto("ShortMessage"); }
    std::string LongMessage() const { return nodo.texto("LongMessage"); }
    std::string ErrorCode() const { return nodo.texto("ErrorCode"); }
};
struct IXMLReviseItemResponseType {
    NodoEbay nodo;
    std::string Ack() const { return nodo.texto("Ack"); }
    IXMLErrorsType Errors() const { return {nodo.hijo("Errors")}; }
    std::string Version() const { return nodo.texto("Version"); }
    std::string ItemID() const { return nodo.texto("ItemID"); }
};
IXMLReviseItemResponseType GetReviseItemResponse(const DocumentoEbay& doc);
}  // namespace ReviseItemResponse

// ---- GetTokenStatus -----------------------------------------------------------------------------
namespace GetTokenStatusResponse {
struct IXMLTokenStatusType {
    NodoEbay nodo;
    std::string Status() const { return nodo.texto("Status"); }
    std::string EIASToken() const { return nodo.texto("EIASToken"); }
    std::string ExpirationTime() const { return nodo.texto("ExpirationTime"); }
};
struct IXMLGetTokenStatusResponseType {
    NodoEbay nodo;
    RepErrorEbay::IXMLErrorsType Errors() const { return {nodo.hijo("Errors")}; }
    IXMLTokenStatusType TokenStatus() const { return {nodo.hijo("TokenStatus")}; }
};
IXMLGetTokenStatusResponseType GetGetTokenStatusResponse(const DocumentoEbay& doc);
}  // namespace GetTokenStatusResponse

// ---- GetSellerList ------------------------------------------------------------------------------
namespace GetSellerListResponse {
struct IXMLPaginationResultType {
    NodoEbay nodo;
    int32_t TotalNumberOfPages() const { return nodo.entero("TotalNumberOfPages"); }
    int32_t TotalNumberOfEntries() const { return nodo.entero("TotalNumberOfEntries"); }
};
// The PaymentAllowedSite values of one Item: its own children of that name, no wrapping element.
struct IXMLString_List {
    std::vector<NodoEbay> items;
    int Count() const { return static_cast<int>(items.size()); }
    std::string Items(int i) const { return items.at(static_cast<size_t>(i)).valor(); }
};
struct IXMLItemType {
    NodoEbay nodo;
    std::string ItemID() const { return nodo.valor("ItemID"); }  // raises when absent or empty
    std::string Title() const { return nodo.texto("Title"); }
    int32_t Quantity() const { return nodo.entero("Quantity"); }
    IXMLString_List PaymentAllowedSite() const { return {nodo.hijos("PaymentAllowedSite")}; }
    std::string SKU() const { return nodo.texto("SKU"); }
};
struct IXMLGetSellerListResponseType {
    NodoEbay nodo;
    std::string Ack() const { return nodo.texto("Ack"); }
    IXMLPaginationResultType PaginationResult() const { return {nodo.hijo("PaginationResult")}; }
    Coleccion<IXMLItemType> ItemArray() const { return {nodo.hijo("ItemArray"), "Item"}; }
};
IXMLGetSellerListResponseType GetGetSellerListResponse(const DocumentoEbay& doc);
}  // namespace GetSellerListResponse

// ---- GetOrders ----------------------------------------------------------------------------------
namespace GetOrdersResponse {
struct IXMLPaginationResultType {
    NodoEbay nodo;
    int32_t TotalNumberOfPages() const { return nodo.entero("TotalNumberOfPages"); }
    int32_t TotalNumberOfEntries() const { return nodo.entero("TotalNumberOfEntries"); }
};
struct IXMLShippingAddressType {
    NodoEbay nodo;
    std::string Name() const { return nodo.texto("Name"); }
    std::string Street1() const { return nodo.texto("Street1"); }
    std::string CityName() const { return nodo.texto("CityName"); }
    std::string StateOrProvince() const { return nodo.texto("StateOrProvince"); }
    std::string CountryName() const { return nodo.texto("CountryName"); }
    std::string Phone() const { return nodo.texto("Phone"); }
    std::string PostalCode() const { return nodo.texto("PostalCode"); }
};
struct IXMLItemType {
    NodoEbay nodo;
    std::string ItemID() const { return nodo.texto("ItemID"); }
    std::string Title() const { return nodo.texto("Title"); }
    std::string SKU() const { return nodo.texto("SKU"); }
};
struct IXMLTransactionType {
    NodoEbay nodo;
    IXMLItemType Item() const { return {nodo.hijo("Item")}; }
    int32_t QuantityPurchased() const { return nodo.entero("QuantityPurchased"); }
    int32_t TransactionID() const { return nodo.entero("TransactionID"); }
    IXMLAmountType TransactionPrice() const { return {nodo.hijo("TransactionPrice")}; }
};
// Not a collection: Transaction() is the first one; the flows walk every element child.
struct IXMLTransactionArrayType {
    NodoEbay nodo;
    IXMLTransactionType Transaction() const { return {nodo.hijo("Transaction")}; }
    std::vector<IXMLTransactionType> Transactions() const;  // every element child, in order
};
struct IXMLOrderType {
    NodoEbay nodo;
    std::string OrderID() const { return nodo.texto("OrderID"); }
    std::string OrderStatus() const { return nodo.texto("OrderStatus"); }
    IXMLShippingAddressType ShippingAddress() const { return {nodo.hijo("ShippingAddress")}; }
    IXMLTransactionArrayType TransactionArray() const { return {nodo.hijo("TransactionArray")}; }
};
struct IXMLGetOrdersResponseType {
    NodoEbay nodo;
    std::string Ack() const { return nodo.texto("Ack"); }
    IXMLPaginationResultType PaginationResult() const { return {nodo.hijo("PaginationResult")}; }
    Coleccion<IXMLOrderType> OrderArray() const { return {nodo.hijo("OrderArray"), "Order"}; }
    int32_t PageNumber() const { return nodo.entero("PageNumber"); }
};
IXMLGetOrdersResponseType GetGetOrdersResponse(const DocumentoEbay& doc);

// The unit price of a transaction: TransactionPrice read with "." as an exact decimal. Raises when the
// transaction has none or its text is not a number.
db::Decimal PrecioTransaccion(const IXMLTransactionType& t);
}  // namespace GetOrdersResponse

}  // namespace sorvex::engine::ebay
