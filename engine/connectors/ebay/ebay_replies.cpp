/*
 * Binds each kind of eBay reply to its view by looking up the expected root element with
 * DocumentoEbay::raiz and wrapping that node, so every accessor of the view reads below that root.
 * Beyond the roots, it walks a transaction array and turns a transaction's price text into a
 * decimal, raising ErrorRespuestaEbay when the price is absent or not a number.
 */
#include "engine/connectors/ebay/ebay_replies.h"

#include "platform/text/reply_quote.h"

namespace sorvex::engine::ebay {

namespace RepErrorEbay {
IXMLAddItemResponseTypeEr GetAddItemResponseEr(const DocumentoEbay& doc) { return {doc.raiz("AddItemResponse")}; }
}  // namespace RepErrorEbay

namespace RepExitosaEbay {
IXMLAddItemResponseType GetAddItemResponse(const DocumentoEbay& doc) { return {doc.raiz("AddItemResponse")}; }
}  // namespace RepExitosaEbay

namespace ReviseItemResponse {
IXMLReviseItemResponseType GetReviseItemResponse(const DocumentoEbay& doc) { return {doc.raiz("ReviseItemResponse")}; }
}  // namespace ReviseItemResponse

namespace GetTokenStatusResponse {
IXMLGetTokenStatusResponseType GetGetTokenStatusResponse(const DocumentoEbay& doc) {
    return {doc.raiz("GetTokenStatusResponse")};
}
}  // namespace GetTokenStatusResponse

namespace GetSellerListResponse {
IXMLGetSellerListResponseType GetGetSellerListResponse(const DocumentoEbay& doc) {
    return {doc.raiz("GetSellerListResponse")};
}
}  // namespace GetSellerListResponse

namespace GetOrdersResponse {
IXMLGetOrdersResponseType GetGetOrdersResponse(const DocumentoEbay& doc) { return {doc.raiz("GetOrdersResponse")}; }

// Takes every element child of the array, whatever its name, in document order, moving each node
// into its transaction view.
std::vector<IXMLTransactionType> IXMLTransactionArrayType::Transactions() const {
    std::vector<IXMLTransactionType> out;
    for (NodoEbay& n : nodo.hijos()) out.push_back({std::move(n)});
    return out;
}

// Only the element's text is parsed; its currency attribute is not read.
db::Decimal PrecioTransaccion(const IXMLTransactionType& t) {
    const IXMLAmountType precio = t.TransactionPrice();
    if (!precio.nodo.presente()) throw sorvex::ebay::ErrorRespuestaEbay("la transacción no tiene precio (TransactionPrice).");
    const std::string texto = precio.Text();
    const auto valor = db::Decimal::tryParse(texto);
    // The offending text is quoted with citaRespuesta before it goes into the error message.
    if (!valor) throw sorvex::ebay::ErrorRespuestaEbay("el precio de la transacción no es un número: '" +
                                                       text::citaRespuesta(texto) + "'.");
    return *valor;
}
}  // namespace GetOrdersResponse

}  // namespace sorvex::engine::ebay
