/*
 * Tests for the stamping message types: writing a request or response into a SOAP body, reading
 * one back from a body, rejecting bodies that do not parse, carrying bytes as Base64, and
 * registering the interface. Each test builds its XML with pugixml and compares printed text or
 * read fields with fixed expectations.
 */
#include "engine/einvoice/timbrar_cd.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/einvoice/registro_soap.h"

namespace sorvex::einvoice::test {
namespace {

// Prints without indentation or line breaks, so the expected strings can be compared byte for
// byte.
std::string texto(pugi::xml_node n) {
    std::ostringstream out;
    n.print(out, "", pugi::format_raw);
    return out.str();
}

// A parse failure is recorded by the EXPECT; the test goes on with whatever document is returned.
pugi::xml_document carga(const std::string& xml) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml.c_str()));
    return doc;
}

// Only `empresa` is set, so `pwd` and `fe_xml` must not appear at all, not even as empty elements.
TEST(TimbrarCD, ARequestWritesOnlyItsSetFieldsInTheServiceNamespace) {
    genera_dotnet solicitud;
    EXPECT_FALSE(solicitud.empresa_Specified);
    solicitud.set_empresa("EMPRESA1");
    EXPECT_TRUE(solicitud.empresa_Specified);

    pugi::xml_document doc;
    // The prefix in "soap:Body" is only part of the element's name here; the test checks that the
    // message is appended as its last child.
    pugi::xml_node cuerpo = doc.append_child("soap:Body");
    EscribeMensaje(cuerpo, solicitud);
    EXPECT_EQ(texto(cuerpo),
              R"(<soap:Body><genera_dotnet xmlns="https://timbrado.invalid/Timbrar/"><empresa>EMPRESA1</empresa></genera_dotnet></soap:Body>)");
}

// `saldo`, and `dt6` in the second message, have no flag, so they are written even when nothing
// was set. The new `dt6` prints as the value of kFechaHoraVacia.
TEST(TimbrarCD, RequiredFieldsAreAlwaysWrittenInTableOrder) {
    genera_ut8Response respuesta;
    respuesta.set_genera_ut8Result("OK");
    pugi::xml_document doc;
    // A pugi::xml_document is itself a node, so the message element becomes the document's root.
    EXPECT_EQ(texto(EscribeMensaje(doc, respuesta)),
              R"(<genera_ut8Response xmlns="https://timbrado.invalid/Timbrar/"><genera_ut8Result>OK</genera_ut8Result><saldo>0</saldo></genera_ut8Response>)");

    genera_dotnetResponse vacia;
    pugi::xml_document otro;
    EXPECT_EQ(texto(EscribeMensaje(otro, vacia)),
              R"(<genera_dotnetResponse xmlns="https://timbrado.invalid/Timbrar/"><dt6>0001-01-01T00:00:00</dt6><saldo>0</saldo></genera_dotnetResponse>)");
}

// The reader matches by local name inside the service namespace, so the `r:` prefixes are
// accepted.
TEST(TimbrarCD, AResponseReadsItsPresentFieldsAndTheirFlags) {
    pugi::xml_document doc = carga(R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>
        <r:genera_dotnetResponse xmlns:r="https://timbrado.invalid/Timbrar/">
          <r:uuid>6F3A-11</r:uuid><r:dt6>2026-01-15T10:20:30.123-06:00</r:dt6><r:saldo>-42</r:saldo>
        </r:genera_dotnetResponse></s:Body></s:Envelope>)");
    // The document element is the Envelope, and its first child is the Body. The response element
    // sits inside the Body after a whitespace text node.
    const pugi::xml_node cuerpo = doc.document_element().first_child();
    const auto r = LeeMensaje<genera_dotnetResponse>(cuerpo);
    EXPECT_TRUE(r.uuid_Specified);
    EXPECT_EQ(r.uuid, "6F3A-11");
    EXPECT_FALSE(r.sello_sat_Specified);
    EXPECT_FALSE(r.genera_dotnetResult_Specified);
    // The fraction .123 s becomes 1230 in ten-thousandths. The -06:00 offset is not applied: the
    // clock fields stay as written.
    EXPECT_EQ(r.dt6, (db::Timestamp{2026, 1, 15, 10, 20, 30, 1230}));
    EXPECT_EQ(r.saldo, -42);
}

// The cases are a non-integer saldo, a non-date dt6, an element in another namespace, and a Base64
// text holding '*'. Each must throw ErrorTimbrado rather than yield a default.
TEST(TimbrarCD, BadBodiesAreReportedNotGuessed) {
    const char* malos[] = {
        R"(<genera_dotnetResponse xmlns="https://timbrado.invalid/Timbrar/"><saldo>mucho</saldo></genera_dotnetResponse>)",
        R"(<genera_dotnetResponse xmlns="https://timbrado.invalid/Timbrar/"><dt6>ayer</dt6></genera_dotnetResponse>)",
        R"(<genera_dotnetResponse xmlns="https://otro.invalid/"><saldo>1</saldo></genera_dotnetResponse>)",
        R"(<acuseSATResponse xmlns="https://timbrado.invalid/Timbrar/"><acuse>no*es*base64</acuse></acuseSATResponse>)",
    };
    for (const char* xml : malos) {
        SCOPED_TRACE(xml);
        pugi::xml_document doc = carga(xml);
        // The acuse case must be read as acuseSATResponse, because only that type has a Base64
        // field.
        if (std::string(xml).find("acuse") != std::string::npos)
            EXPECT_THROW(LeeMensaje<acuseSATResponse>(doc), ErrorTimbrado);
        else
            EXPECT_THROW(LeeMensaje<genera_dotnetResponse>(doc), ErrorTimbrado);
    }
}

TEST(TimbrarCD, BytesRoundTripAsBase64) {
    genera_ut8 solicitud;
    // The length is passed explicitly because of the embedded NUL. The 13 bytes are the seven of
    // the declaration, a NUL, two high bytes, a blank and the two UTF-8 bytes of ñ.
    const std::string bytes("<?xml?>\0\xff\xfe ñ", 13);
    solicitud.set_xml_in(Bytes{bytes});
    pugi::xml_document doc;
    const pugi::xml_node elemento = EscribeMensaje(doc, solicitud);
    EXPECT_STREQ(elemento.child("xml_in").text().get(), "PD94bWw/PgD//iDDsQ==");
    const auto leida = LeeMensaje<genera_ut8>(doc);
    EXPECT_TRUE(leida.xml_in_Specified);
    EXPECT_EQ(leida.xml_in.datos, bytes);
    EXPECT_FALSE(leida.empresa_Specified);
}

// The checks cover four operations, each with "parameters" as argument name, an input type named
// like the operation, an output type with "Response" added, and a SOAP action equal to the
// namespace plus the operation.
TEST(TimbrarCD, RegistrationHoldsTheInterfaceAndTheEightTypes) {
    RegistroSoap registro;
    registraTimbrarCD(registro);
    const InterfazSoap* timbrar = registro.interfaz("TimbrarSoap");
    ASSERT_NE(timbrar, nullptr);
    EXPECT_EQ(timbrar->codificacion, "utf-8");
    EXPECT_TRUE(timbrar->documento);
    EXPECT_TRUE(timbrar->literal);
    EXPECT_TRUE(timbrar->espacioNombres.ends_with("/Timbrar/"));
    ASSERT_EQ(timbrar->operaciones.size(), 4u);
    for (const char* op : {"genera_dotnet", "genera_ut8", "saldo", "acuseSAT"}) {
        SCOPED_TRACE(op);
        const OperacionSoap* o = timbrar->operacion(op);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->nombreArgumento, "parameters");
        EXPECT_EQ(o->tipoEntrada, op);
        EXPECT_EQ(o->tipoSalida, std::string(op) + "Response");
        EXPECT_EQ(timbrar->accionSoap(op), std::string(kTimbrarNamespace) + op);
    }
    EXPECT_EQ(timbrar->accionSoap("genera_dotnet"), "https://timbrado.invalid/Timbrar/genera_dotnet");
    ASSERT_EQ(registro.tipos().size(), 8u);
    for (const TipoSoap& t : registro.tipos()) {
        EXPECT_EQ(t.espacioNombres, kTimbrarNamespace);
        EXPECT_TRUE(t.parametroLiteral);
    }
    // A second registration replaces the earlier entries, so the type count stays at eight.
    registraTimbrarCD(registro);
    EXPECT_EQ(registro.tipos().size(), 8u) << "registering again replaces";
}

}  // namespace
}  // namespace sorvex::einvoice::test
