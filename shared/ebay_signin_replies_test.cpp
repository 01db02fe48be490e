// The sign-in reply models on replies shaped as eBay sends them.
#include "shared/ebay_signin_replies.h"

#include <gtest/gtest.h>

namespace sorvex::ebay {
namespace {

// Builds a whole reply: the XML declaration, then the root element carrying ns as its default
// namespace and wrapping contenido. The default ns is the one the models accept, so a test passes
// another only to see it refused.
std::string respuesta(const std::string& raiz, const std::string& contenido,
                      const std::string& ns = "urn:ebay:apis:eBLBaseComponents") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + raiz + " xmlns=\"" + ns + "\">" + contenido + "</" + raiz + ">";
}

// A reply with no Errors element still gives an Errors() whose LongMessage is empty, next to the
// session id and the header values.
TEST(EbaySignInReplies, SesionSinErroresDaMensajeVacioYSuSesion) {
    DocumentoEbay doc(respuesta("GetSessionIDResponse",
                                "<Timestamp>2026-12-13T18:00:00.000Z</Timestamp><Ack>Success</Ack>"
                                "<Version>1149</Version><Build>E1149</Build><SessionID>ses-1</SessionID>"));
    const auto r = GetSessionIDResponse::GetGetSessionIDResponse(doc);
    EXPECT_EQ(r.Errors().LongMessage(), "");
    EXPECT_EQ(r.SessionID(), "ses-1");
    EXPECT_EQ(r.Ack(), "Success");
    EXPECT_EQ(r.Version(), "1149");
}

// With two Errors elements only the first is read, and a missing SessionID reads as empty rather
// than throwing.
TEST(EbaySignInReplies, FalloSinSesionDaSesionVaciaYElPrimerError) {
    DocumentoEbay doc(respuesta("GetSessionIDResponse",
                                "<Ack>Failure</Ack><Errors><ShortMessage>Corto</ShortMessage>"
                                "<LongMessage>Primero</LongMessage><ErrorCode>931</ErrorCode></Errors>"
                                "<Errors><LongMessage>Segundo</LongMessage></Errors>"));
    const auto r = GetSessionIDResponse::GetGetSessionIDResponse(doc);
    EXPECT_EQ(r.SessionID(), "");
    EXPECT_EQ(r.Errors().LongMessage(), "Primero");
    EXPECT_EQ(r.Errors().ErrorCode(), "931");  // text, not a number
}

// A Warning reply carries an error and a token at once, and the model gives both.
TEST(EbaySignInReplies, TokenConErrorDaAmbos) {
    DocumentoEbay doc(respuesta("FetchTokenResponse",
                                "<Ack>Warning</Ack><Errors><LongMessage>Aviso</LongMessage></Errors>"
                                "<eBayAuthToken>AgAAAA**tok</eBayAuthToken>"
                                "<HardExpirationTime>2028-06-01T00:00:00.000Z</HardExpirationTime>"));
    const auto r = FetchTokenResponse::GetFetchTokenResponse(doc);
    EXPECT_EQ(r.Errors().LongMessage(), "Aviso");
    EXPECT_EQ(r.eBayAuthToken(), "AgAAAA**tok");
    EXPECT_EQ(r.HardExpirationTime(), "2028-06-01T00:00:00.000Z");
}

TEST(EbaySignInReplies, OtraRaizUOtroEspacioDeNombresLanzan) {
    // The wrong root, a foreign namespace and no namespace at all: FetchTokenResponse refuses each
    // of the three with ErrorRespuestaEbay.
    const std::string casos[] = {
        respuesta("GetSessionIDResponse", "<eBayAuthToken>t</eBayAuthToken>"),
        respuesta("FetchTokenResponse", "<eBayAuthToken>t</eBayAuthToken>", "urn:otro"),
        "<FetchTokenResponse><eBayAuthToken>t</eBayAuthToken></FetchTokenResponse>",
    };
    for (const std::string& texto : casos) {
        // Names the offending reply in the output when its expectation fails.
        SCOPED_TRACE(texto);
        DocumentoEbay doc(texto);
        EXPECT_THROW(FetchTokenResponse::GetFetchTokenResponse(doc), ErrorRespuestaEbay);
    }
}

}  // namespace
}  // namespace sorvex::ebay
