/*
 * Entry points of the two sign-in reply models: each checks the root element's name and namespace
 * through raiz, which raises on a mismatch, and wraps that root in the model.
 */
#include "shared/ebay_signin_replies.h"

namespace sorvex::ebay {

namespace GetSessionIDResponse {
IXMLGetSessionIDResponseType GetGetSessionIDResponse(const DocumentoEbay& doc) {
    return {{doc.raiz("GetSessionIDResponse")}};
}
}  // namespace GetSessionIDResponse

namespace FetchTokenResponse {
IXMLFetchTokenResponseType GetFetchTokenResponse(const DocumentoEbay& doc) { return {{doc.raiz("FetchTokenResponse")}}; }
}  // namespace FetchTokenResponse

}  // namespace sorvex::ebay
