#pragma once
// The models of the two eBay replies of the configurator's sign-in: GetSessionID (the session the owner
// signs in to) and FetchToken (the user token of that session). Read-only views over a parsed reply
// (shared/ebay_reply.h) with the binding rules of every eBay reply model: the root checked by name and
// by the eBay namespace (a wrong one raises ErrorRespuestaEbay), the first "Errors" element, an absent
// element read as empty text. Every accessor gives text.
//
//   sorvex::ebay::DocumentoEbay doc(respuesta);
//   auto r = sorvex::ebay::GetSessionIDResponse::GetGetSessionIDResponse(doc);
//   std::string problema = r.Errors().LongMessage(), sesion = r.SessionID();
#include <string>

#include "shared/ebay_reply.h"

namespace sorvex::ebay {

// The errors model both replies share the shape of (the first "Errors" element).
struct IXMLErrorsTypeSesion {
    NodoEbay nodo;
    std::string ShortMessage() const { return nodo.texto("ShortMessage"); }
    std::string LongMessage() const { return nodo.texto("LongMessage"); }
    std::string ErrorCode() const { return nodo.texto("ErrorCode"); }
    std::string SeverityCode() const { return nodo.texto("SeverityCode"); }
    std::string ErrorClassification() const { return nodo.texto("ErrorClassification"); }
};

// What both replies hold besides their own value.
struct RespuestaSesionBase {
    NodoEbay nodo;
    std::string Timestamp() const { return nodo.texto("Timestamp"); }
    std::string Ack() const { return nodo.texto("Ack"); }
    IXMLErrorsTypeSesion Errors() const { return {nodo.hijo("Errors")}; }
    std::string Version() const { return nodo.texto("Version"); }
    std::string Build() const { return nodo.texto("Build"); }
};

namespace GetSessionIDResponse {
using IXMLErrorsType = IXMLErrorsTypeSesion;
struct IXMLGetSessionIDResponseType : RespuestaSesionBase {
    std::string SessionID() const { return nodo.texto("SessionID"); }
};
IXMLGetSessionIDResponseType GetGetSessionIDResponse(const DocumentoEbay& doc);
}  // namespace GetSessionIDResponse

namespace FetchTokenResponse {
using IXMLErrorsType = IXMLErrorsTypeSesion;
struct IXMLFetchTokenResponseType : RespuestaSesionBase {
    std::string eBayAuthToken() const { return nodo.texto("eBayAuthToken"); }
    std::string HardExpirationTime() const { return nodo.texto("HardExpirationTime"); }
};
IXMLFetchTokenResponseType GetFetchTokenResponse(const DocumentoEbay& doc);
}  // namespace FetchTokenResponse

}  // namespace sorvex::ebay
