/*
 * Checks both cadena original builders against whole expected strings, and ReemplazaTodo directly.
 * Each document is parsed from literal XML by carga. The cfdi and creditos helpers run a builder
 * on a fresh empty string and return it, and creditos passes a FakeUi whose recorded boxes show
 * whether an error was reported. The sample documents hold attributes the string must leave out
 * (Sello, Certificado, unread complements, values marked "NO"), so a value read at the wrong step
 * shows up as an extra field in the expected string.
 */
#include "engine/einvoice/cadena_original.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/fake_ui.h"

namespace sorvex::einvoice::test {
namespace {

// A parse failure fails the test with pugixml's description, but the document is still returned,
// and the builder then sees no Comprobante root.
pugi::xml_document carga(const std::string& xml) {
    pugi::xml_document doc;
    const auto r = doc.load_string(xml.c_str());
    EXPECT_TRUE(r) << r.description();
    return doc;
}

std::string cfdi(const std::string& tipoDocto, const std::string& xml) {
    pugi::xml_document doc = carga(xml);
    std::string cadena;
    GeneraCadenaOriginalCFDI(doc, tipoDocto, cadena);
    return cadena;
}

// The receiver's name holds a line break and a trailing blank, and the description has blanks at
// both ends and in runs. The expected strings show these normalised to "Ferretería La Tuerca" and
// "Tornillo de acero".
const char* kFactura = R"(<cfdi:Comprobante xmlns:cfdi="http://www.sat.gob.mx/cfd/3" Version="3.3" Serie="A"
  Folio="15" Fecha="2026-01-15T10:30:00" Sello="NO" FormaPago="01" NoCertificado="30001000000400002434"
  Certificado="NO" CondicionesDePago="Contado" SubTotal="100.00" Moneda="MXN"
  Total="116.00" TipoDeComprobante="I" MetodoPago="PUE" LugarExpedicion="44100">
  <cfdi:CfdiRelacionados TipoRelacion="04">
    <cfdi:CfdiRelacionado UUID="UUID-1"/><cfdi:CfdiRelacionado UUID="UUID-2"/>
  </cfdi:CfdiRelacionados>
  <cfdi:Emisor Rfc="EKU9003173C9" Nombre="ESCUELA KEMPER" RegimenFiscal="601"/>
  <cfdi:Receptor Rfc="FTU010101AB1" Nombre="Ferretería
La Tuerca " UsoCFDI="G03"/>
  <cfdi:Conceptos>
    <cfdi:Concepto ClaveProdServ="31161500" NoIdentificacion="TOR-1" Cantidad="10" ClaveUnidad="H87"
      Unidad="Pieza" Descripcion="  Tornillo   de  acero " ValorUnitario="10.00" Importe="100.00">
      <cfdi:Impuestos><cfdi:Traslados>
        <cfdi:Traslado Base="100.00" Impuesto="002" TipoFactor="Tasa" TasaOCuota="0.160000" Importe="16.00"/>
      </cfdi:Traslados></cfdi:Impuestos>
    </cfdi:Concepto>
  </cfdi:Conceptos>
  <cfdi:Impuestos TotalImpuestosRetenidos="0.00" TotalImpuestosTrasladados="16.00">
    <cfdi:Retenciones><cfdi:Retencion Impuesto="001" Importe="0.00"/></cfdi:Retenciones>
    <cfdi:Traslados><cfdi:Traslado Impuesto="002" TipoFactor="Tasa" TasaOCuota="0.160000" Importe="16.00"/></cfdi:Traslados>
  </cfdi:Impuestos>
  <cfdi:Complemento><otro:Cosa xmlns:otro="urn:otro" Valor="NO"/></cfdi:Complemento>
</cfdi:Comprobante>)";

TEST(CadenaOriginalCFDI, AnInvoiceGivesItsValuesInOrderBetweenSeparators) {
    // The leading "||" is the opening "|" plus the separator before "3.3", and the trailing "||"
    // is the closing value. Type "X" leaves out both the conditions and the related UUIDs. The
    // root withholding gives "001|0.00", and TotalImpuestosRetenidos adds another "0.00" right
    // after it.
    EXPECT_EQ(cfdi("X", kFactura),
              "||3.3|A|15|2026-01-15T10:30:00|01|30001000000400002434|100.00|MXN|116.00|I|PUE|44100|"
              "EKU9003173C9|ESCUELA KEMPER|601|FTU010101AB1|Ferretería La Tuerca|G03|"
              "31161500|TOR-1|10|H87|Pieza|Tornillo de acero|10.00|100.00|100.00|002|Tasa|0.160000|16.00|"
              "001|0.00|0.00|002|Tasa|0.160000|16.00|16.00||");
}

// Every optional attribute the published CFDI 3.3 rules carry, each at its place: a stamping service
// recomputes the string by those rules.
TEST(CadenaOriginalCFDI, OptionalAttributesTakeTheirPublishedPlaces) {
    // A foreign receiver paid in dollars, with every optional root, receiver and concept attribute
    // present, and two withholdings on the concept, so each optional value can be checked at its
    // place.
    const std::string xml = R"(<cfdi:Comprobante xmlns:cfdi="http://www.sat.gob.mx/cfd/3" Version="3.3" Serie="B"
  Folio="9" Fecha="2026-02-01T09:00:00" FormaPago="03" NoCertificado="300" SubTotal="200.00" Descuento="20.00"
  Moneda="USD" TipoCambio="17.2500" Total="193.20" TipoDeComprobante="I" MetodoPago="PUE" LugarExpedicion="44100"
  Confirmacion="Ab1C2">
  <cfdi:Emisor Rfc="EKU9003173C9" Nombre="ESCUELA" RegimenFiscal="601"/>
  <cfdi:Receptor Rfc="XEXX010101000" Nombre="Acme Inc" ResidenciaFiscal="USA" NumRegIdTrib="121585958"
    UsoCFDI="G01"/>
  <cfdi:Conceptos>
    <cfdi:Concepto ClaveProdServ="31161500" Cantidad="2" ClaveUnidad="H87" Descripcion="Tuerca"
      ValorUnitario="100.00" Importe="200.00" Descuento="20.00">
      <cfdi:Impuestos><cfdi:Traslados>
        <cfdi:Traslado Base="180.00" Impuesto="002" TipoFactor="Tasa" TasaOCuota="0.160000" Importe="28.80"/>
      </cfdi:Traslados><cfdi:Retenciones>
        <cfdi:Retencion Base="180.00" Impuesto="001" TipoFactor="Tasa" TasaOCuota="0.100000" Importe="18.00"/>
        <cfdi:Retencion Base="180.00" Impuesto="002" TipoFactor="Tasa" TasaOCuota="0.106666" Importe="19.20"/>
      </cfdi:Retenciones></cfdi:Impuestos>
    </cfdi:Concepto>
  </cfdi:Conceptos>
  <cfdi:Impuestos TotalImpuestosRetenidos="37.20" TotalImpuestosTrasladados="28.80">
    <cfdi:Retenciones><cfdi:Retencion Impuesto="001" Importe="18.00"/><cfdi:Retencion Impuesto="002" Importe="19.20"/>
    </cfdi:Retenciones>
    <cfdi:Traslados><cfdi:Traslado Impuesto="002" TipoFactor="Tasa" TasaOCuota="0.160000" Importe="28.80"/></cfdi:Traslados>
  </cfdi:Impuestos>
</cfdi:Comprobante>)";
    EXPECT_EQ(cfdi("X", xml),
              "||3.3|B|9|2026-02-01T09:00:00|03|300|200.00|20.00|USD|17.2500|193.20|I|PUE|44100|Ab1C2|"
              "EKU9003173C9|ESCUELA|601|XEXX010101000|Acme Inc|USA|121585958|G01|"
              "31161500|2|H87|Tuerca|100.00|200.00|20.00|180.00|002|Tasa|0.160000|28.80|"
              "180.00|001|Tasa|0.100000|18.00|180.00|002|Tasa|0.106666|19.20|"
              "001|18.00|002|19.20|37.20|002|Tasa|0.160000|28.80|28.80||");
}

TEST(CadenaOriginalCFDI, DocumentTypeChoosesConditionsOrRelatedDocuments) {
    // For "F", Contado sits between the certificate number and SubTotal, while the related UUIDs,
    // present in the document, stay out.
    const std::string f = cfdi("F", kFactura);
    EXPECT_NE(f.find("|30001000000400002434|Contado|100.00|"), std::string::npos) << f;
    EXPECT_EQ(f.find("UUID-1"), std::string::npos);

    // For "D", the relation type and both UUIDs follow LugarExpedicion and precede the emitter's
    // RFC, while Contado stays out.
    const std::string d = cfdi("D", kFactura);
    EXPECT_NE(d.find("|44100|04|UUID-1|UUID-2|EKU9003173C9|"), std::string::npos) << d;
    EXPECT_EQ(d.find("Contado"), std::string::npos);
}

TEST(CadenaOriginalCFDI, ExemptTaxGivesThreeValuesAndOtherShapesTheirOwn) {
    // A default namespace with no prefix. The exempt transfer's "X" rate and amount must not
    // appear. The nested Parte's Importe and customs item are not the concept's own, so neither is
    // read. The second concept, holding only Importe, gives just "6".
    const std::string xml = R"(<Comprobante xmlns="http://www.sat.gob.mx/cfd/3"><Conceptos>
        <Concepto Importe="5">
          <Impuestos><Traslados>
            <Traslado Base="5" Impuesto="002" TipoFactor="Exento" TasaOCuota="X" Importe="X"/>
            <Traslado Base="5" Impuesto="003" TipoFactor="Cuota" TasaOCuota="0.5" Importe="2.5"/>
          </Traslados></Impuestos>
          <InformacionAduanera NumeroPedimento="21 47 3807 8003832"/>
          <CuentaPredial Numero="CP-9"/>
          <Parte Importe="NO"><InformacionAduanera NumeroPedimento="NO"/></Parte>
        </Concepto>
        <Concepto Importe="6"/>
      </Conceptos></Comprobante>)";
    // The customs entry number keeps its single inner blanks: normalisation only merges runs and
    // drops blanks beside a separator.
    EXPECT_EQ(cfdi("X", xml), "||5|5|002|Exento|5|003|Cuota|0.5|2.5|21 47 3807 8003832|CP-9|6||");
}

TEST(CadenaOriginalCFDI, ADocumentWithoutValuesGivesThreeBarsAndIsNotChanged) {
    pugi::xml_document doc = carga(R"(<Comprobante xmlns="http://www.sat.gob.mx/cfd/3"><Conceptos/></Comprobante>)");
    std::string cadena;
    // "D" without CfdiRelacionados adds nothing, and the empty Conceptos list gives no concept.
    GeneraCadenaOriginalCFDI(doc, "D", cadena);
    EXPECT_EQ(cadena, "|||");
    EXPECT_FALSE(doc.document_element().child("Emisor")) << "reading creates nothing";
}

TEST(CadenaOriginalCFDI, AnotherRootRaisesAndLeavesTheStart) {
    // The root is not a CFDI Comprobante, so reading it throws.
    pugi::xml_document doc = carga(R"(<Factura/>)");
    std::string cadena = "viejo";
    EXPECT_THROW(GeneraCadenaOriginalCFDI(doc, "F", cadena), std::exception);
    // The old content is gone because Cadena's constructor writes "|" before the root is read. The
    // string is not closed, so it is not "|||".
    EXPECT_EQ(cadena, "|");
}

TEST(CadenaOriginal, NormalisationRemovesBlanksAtValueEndsAndControlCharacters) {
    // A backspace, a CR LF pair and blanks at value ends and in runs. The expected string shows "A
    // B" and "1 2", each with a single blank, "3.3" without its outer blanks, and the five blanks
    // of "a     b" shrunk to one.
    const std::string xml = std::string(R"(<Comprobante xmlns="http://www.sat.gob.mx/cfd/3" Version=" 3.3 " Serie="A&#8;B"
        Folio="1&#13;&#10;2" Fecha="a     b"/>)");
    EXPECT_EQ(cfdi("X", xml), "||3.3|A B|1 2|a b||");
}

// A payment receipt with one payment covering two related documents, the second with series "@".
// NoIdentificacion "NO" must not appear, because a receipt's concept does not read it.
const char* kPago = R"(<cfdi:Comprobante xmlns:cfdi="http://www.sat.gob.mx/cfd/3" Version="3.3" Serie="P" Folio="1"
  Fecha="2026-01-20T12:15:30" NoCertificado="300" SubTotal="0" Moneda="XXX" Total="0" TipoDeComprobante="P"
  LugarExpedicion="64000">
  <cfdi:Emisor Rfc="EKU9003173C9" Nombre="ESCUELA" RegimenFiscal="601"/>
  <cfdi:Receptor Rfc="ADP020202CD2" Nombre="Don Pepe" UsoCFDI="P01"/>
  <cfdi:Conceptos><cfdi:Concepto ClaveProdServ="84111506" NoIdentificacion="NO" Cantidad="1" ClaveUnidad="ACT"
    Descripcion="Pago" ValorUnitario="0" Importe="0"/></cfdi:Conceptos>
  <cfdi:Complemento>
    <pago10:Pagos xmlns:pago10="http://www.sat.gob.mx/Pagos" Version="1.0">
      <pago10:Pago FechaPago="2026-01-20T12:00:00" FormaDePagoP="03" MonedaP="MXN" Monto="116.00" NumOperacion="OP-1">
        <pago10:DoctoRelacionado IdDocumento="UUID-A" Serie="A" Folio="7" MonedaDR="MXN" MetodoDePagoDR="PPD"
          NumParcialidad="1" ImpSaldoAnt="116.00" ImpPagado="116.00" ImpSaldoInsoluto="0.00"/>
        <pago10:DoctoRelacionado IdDocumento="UUID-B" Serie="@" Folio="8" MonedaDR="MXN" MetodoDePagoDR="PPD"
          NumParcialidad="2" ImpSaldoAnt="10" ImpPagado="10" ImpSaldoInsoluto="0"/>
      </pago10:Pago>
    </pago10:Pagos>
  </cfdi:Complemento>
</cfdi:Comprobante>)";

std::string creditos(const std::string& xml, const std::string& serieCre, const std::string& ref,
                     testkit::FakeUi& ui) {
    pugi::xml_document doc = carga(xml);
    std::string cadena;
    GeneraCadenaOriginalCreditos(doc, serieCre, ref, cadena, ui);
    return cadena;
}

// With series "P" and the non-blank ref "REF", both Serie "P" and OP-1 appear. UUID-B's series "@"
// is dropped, so its id is followed directly by its folio "8". No box shows.
TEST(CadenaOriginalCreditos, APaymentReceiptGivesItsComplementValues) {
    testkit::FakeUi ui;
    EXPECT_EQ(creditos(kPago, "P", "REF", ui),
              "||3.3|P|1|2026-01-20T12:15:30|300|0|XXX|0|P|64000|EKU9003173C9|ESCUELA|601|ADP020202CD2|Don Pepe|P01|"
              "84111506|1|ACT|Pago|0|0|1.0|2026-01-20T12:00:00|03|MXN|116.00|OP-1|"
              "UUID-A|A|7|MXN|PPD|1|116.00|116.00|0.00|UUID-B|8|MXN|PPD|2|10|10|0||");
    EXPECT_TRUE(ui.boxes().empty());
}

TEST(CadenaOriginalCreditos, OptionalAttributesTakeTheirPublishedPlaces) {
    // The receipt's optional Descuento, TipoCambio and Confirmacion, the receiver's foreign
    // fields, the concept's Descuento, the payment's TipoCambioP and the document's TipoCambioDR
    // are all present. The related document has no Serie.
    const std::string xml = R"(<cfdi:Comprobante xmlns:cfdi="http://www.sat.gob.mx/cfd/3" Version="3.3" Serie="P"
  Folio="2" Fecha="2026-02-03T08:00:00" NoCertificado="300" SubTotal="0" Descuento="0" Moneda="XXX" TipoCambio="1"
  Total="0" TipoDeComprobante="P" LugarExpedicion="64000" Confirmacion="Zz9">
  <cfdi:Emisor Rfc="EKU9003173C9" Nombre="ESCUELA" RegimenFiscal="601"/>
  <cfdi:Receptor Rfc="XEXX010101000" Nombre="Acme Inc" ResidenciaFiscal="USA" NumRegIdTrib="121585958"
    UsoCFDI="P01"/>
  <cfdi:Conceptos><cfdi:Concepto ClaveProdServ="84111506" Cantidad="1" ClaveUnidad="ACT" Descripcion="Pago"
    ValorUnitario="0" Importe="0" Descuento="0"/></cfdi:Conceptos>
  <cfdi:Complemento>
    <pago10:Pagos xmlns:pago10="http://www.sat.gob.mx/Pagos" Version="1.0">
      <pago10:Pago FechaPago="2026-02-02T12:00:00" FormaDePagoP="03" MonedaP="USD" TipoCambioP="17.25" Monto="50.00">
        <pago10:DoctoRelacionado IdDocumento="UUID-C" Folio="9" MonedaDR="MXN" TipoCambioDR="0.057971"
          MetodoDePagoDR="PPD" NumParcialidad="1" ImpSaldoAnt="862.50" ImpPagado="862.50" ImpSaldoInsoluto="0.00"/>
      </pago10:Pago>
    </pago10:Pagos>
  </cfdi:Complemento>
</cfdi:Comprobante>)";
    testkit::FakeUi ui;
    // An empty ref drops the payment's NumOperacion, and the missing Serie puts Folio "9" right
    // after UUID-C.
    EXPECT_EQ(creditos(xml, "P", "", ui),
              "||3.3|P|2|2026-02-03T08:00:00|300|0|0|XXX|1|0|P|64000|Zz9|"
              "EKU9003173C9|ESCUELA|601|XEXX010101000|Acme Inc|USA|121585958|P01|"
              "84111506|1|ACT|Pago|0|0|0|1.0|2026-02-02T12:00:00|03|USD|17.25|50.00|"
              "UUID-C|9|MXN|0.057971|PPD|1|862.50|862.50|0.00||");
    EXPECT_TRUE(ui.boxes().empty());
}

TEST(CadenaOriginalCreditos, SeriesAndOperationNumberAreLeftOutWhenAsked) {
    testkit::FakeUi ui;
    // "@" drops the receipt's series "P", so Folio "1" follows "3.3". A ref of three blanks counts
    // as empty, so OP-1 is left out.
    const std::string sinSerie = creditos(kPago, "@", "   ", ui);
    EXPECT_TRUE(sinSerie.starts_with("||3.3|1|2026-01-20T12:15:30|")) << sinSerie;
    EXPECT_EQ(sinSerie.find("OP-1"), std::string::npos);
    // An empty serieCre drops the series just as "@" does.
    EXPECT_TRUE(creditos(kPago, "", "", ui).starts_with("||3.3|1|"));
}

TEST(CadenaOriginalCreditos, AReceiptWithoutComplementShowsTheErrorAndKeepsWhatItHad) {
    testkit::FakeUi ui;
    std::string xml = kPago;
    // Cuts from the complement's opening tag to the end of its closing tag, whose 19 characters
    // are the length of "</cfdi:Complemento>".
    xml.erase(xml.find("<cfdi:Complemento>"), xml.find("</cfdi:Complemento>") + 19 - xml.find("<cfdi:Complemento>"));
    const std::string cadena = creditos(xml, "P", "", ui);
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].kind, testkit::FakeUi::Kind::Information);
    EXPECT_TRUE(ui.boxes()[0].text.starts_with("Error general al generar la cadena original. Error: "))
        << ui.boxes()[0].text;
    // The message carries the exception's text after the fixed prefix, not the prefix alone.
    EXPECT_GT(ui.boxes()[0].text.size(), std::string("Error general al generar la cadena original. Error: ").size());
    // The string stops after the last concept value, "0" for its Importe: no payment values, no
    // closing bars.
    EXPECT_TRUE(cadena.ends_with("|Pago|0|0")) << "not closed, not normalised: " << cadena;
}

TEST(ReemplazaTodo, RepeatsUntilTheTextIsGoneAndRefusesALoop) {
    // The six blanks between a and b shrink one at a time until a single blank is left, and the
    // two before c become one.
    EXPECT_EQ(ReemplazaTodo(" ", "  ", "a      b  c"), "a b c");
    // Removing " |" once from "a   |b" leaves "a  |b", so it is repeated until "a|b".
    EXPECT_EQ(ReemplazaTodo("|", " |", "a   |b"), "a|b");
    EXPECT_EQ(ReemplazaTodo("x", "", "abc"), "abc");
    // "aa" contains "a", so replacing would never end and the call throws instead of looping.
    EXPECT_THROW(ReemplazaTodo("aa", "a", "banana"), std::invalid_argument);
    EXPECT_THROW(ReemplazaTodo("a", "a", "a"), std::invalid_argument);
}

}  // namespace
}  // namespace sorvex::einvoice::test
