/*
 * Exercises the binding on small documents parsed from literal XML. The tests cover which roots
 * bind, how an empty document is seeded, how attributes read and write, how concept and document
 * taxes differ in type, and how single children, list views and collections find, create, insert
 * and remove elements. Helpers parse a string, serialize a document to compact text for exact
 * before-and-after comparison, and list element children by local name so positions can be checked
 * regardless of prefixes. Failure cases check both for the ErrorCfdi and that the serialized text
 * is unchanged.
 */
#include "engine/einvoice/cfdv33.h"

#include <gtest/gtest.h>

#include <sstream>

namespace sorvex::einvoice::test {
namespace {

pugi::xml_document carga(const std::string& xml) {
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_string(xml.c_str());
    // EXPECT rather than ASSERT, so a parse failure is reported with pugixml's description and the
    // test goes on with whatever was loaded.
    EXPECT_TRUE(r) << r.description();
    return doc;
}

std::string texto(const pugi::xml_document& doc) {
    std::ostringstream out;
    // Raw format with no declaration gives one unindented line, so expected texts can be written
    // out exactly.
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

// Local names of the element children, in order.
std::string hijos(pugi::xml_node n) {
    std::string out;
    for (pugi::xml_node c : n.children()) {
        if (c.type() != pugi::node_element) continue;
        if (!out.empty()) out += ",";
        const std::string nombre = c.name();
        // With no colon, find returns npos and npos + 1 wraps to 0, so the whole name is kept;
        // "cfdi:Emisor" gives "Emisor".
        out += nombre.substr(nombre.find(':') + 1);
    }
    return out;
}

// Checks at compile time whether a view type has a Base accessor, which shows that the two
// transfer classes differ.
template <class T>
concept TieneBase = requires(const T& t) { t.Base(); };

struct RaizCase {
    const char* label;
    const char* xml;
    bool binds;
};

TEST(Cfdv33Binding, BindsOnlyAComprobanteOfTheCfdiNamespace) {
    // A root binds only with local name Comprobante and the CFDI 3.3 URI. The prefixed form, the
    // default form and an upper-cased URI bind, while another URI, no namespace or another local
    // name throw.
    const RaizCase casos[] = {
        {"prefijo", R"(<cfdi:Comprobante xmlns:cfdi="http://www.sat.gob.mx/cfd/3" Version="3.3"/>)", true},
        {"predeterminado", R"(<Comprobante xmlns="http://www.sat.gob.mx/cfd/3" Version="3.3"/>)", true},
        {"otras mayúsculas", R"(<Comprobante xmlns="HTTP://WWW.SAT.GOB.MX/CFD/3" Version="3.3"/>)", true},
        {"otro espacio", R"(<Comprobante xmlns="http://www.sat.gob.mx/cfd/4" Version="3.3"/>)", false},
        {"sin espacio", R"(<Comprobante Version="3.3"/>)", false},
        {"otro nombre", R"(<cfdi:Factura xmlns:cfdi="http://www.sat.gob.mx/cfd/3"/>)", false},
    };
    for (const RaizCase& c : casos) {
        SCOPED_TRACE(c.label);
        pugi::xml_document doc = carga(c.xml);
        // The text is taken before binding so that a rejected root can be shown to leave the
        // document untouched.
        const std::string antes = texto(doc);
        if (c.binds) {
            EXPECT_EQ(GetComprobante(doc).Version(), "3.3");
        } else {
            EXPECT_THROW(GetComprobante(doc), ErrorCfdi);
            EXPECT_EQ(texto(doc), antes);
        }
    }
}

TEST(Cfdv33Binding, EmptyDocumentGetsTheRootWithTheDefaultNamespaceAndNoAttribute) {
    pugi::xml_document doc;
    const TXMLComprobante c = GetComprobante(doc);
    // The created root carries only its default namespace declaration.
    EXPECT_EQ(texto(doc), R"(<Comprobante xmlns="http://www.sat.gob.mx/cfd/3"/>)");
    EXPECT_EQ(c.NamespaceURI(), kCfdi33Namespace);
    // A child written afterwards lands in the same namespace, under its bare name.
    c.Emisor().SetRfc("AAA010101AAA");
    EXPECT_EQ(texto(doc),
              R"(<Comprobante xmlns="http://www.sat.gob.mx/cfd/3"><Emisor Rfc="AAA010101AAA"/></Comprobante>)");
}

TEST(Cfdv33Binding, AttributesReadAndWriteTextAsItStands) {
    pugi::xml_document doc = carga(
        R"(<cfdi:Comprobante xmlns:cfdi="http://www.sat.gob.mx/cfd/3"><cfdi:Conceptos><cfdi:Concepto Importe="1"/></cfdi:Conceptos></cfdi:Comprobante>)");
    const TXMLComprobante c = GetComprobante(doc);
    const TXMLConcepto concepto = c.Conceptos().Concepto(0);

    EXPECT_EQ(concepto.Descuento(), "");
    // Reading an absent attribute gives empty text without creating the attribute.
    EXPECT_FALSE(concepto.node().attribute("Descuento")) << "a read adds nothing";

    // Writing empty text still creates the attribute, so a written empty value differs from an
    // absent one.
    c.SetSerie("");
    ASSERT_TRUE(c.node().attribute("Serie"));
    EXPECT_EQ(c.Serie(), "");

    c.SetSubTotal("100.50");
    EXPECT_EQ(c.SubTotal(), "100.50");
    c.SetSubTotal("7");
    EXPECT_EQ(c.SubTotal(), "7") << "a write replaces, never adds a second attribute";
    // The three attributes are the namespace declaration, Serie and SubTotal; the second SubTotal
    // write replaced the first.
    EXPECT_EQ(std::distance(c.node().attributes_begin(), c.node().attributes_end()), 3);
}

TEST(Cfdv33Binding, TaxesOfAConceptAndOfTheDocumentAreDifferentClasses) {
    pugi::xml_document doc = carga(R"(<cfdi:Comprobante xmlns:cfdi="http://www.sat.gob.mx/cfd/3">
        <cfdi:Conceptos><cfdi:Concepto><cfdi:Impuestos><cfdi:Traslados>
          <cfdi:Traslado Base="100.00" Impuesto="002" TipoFactor="Tasa" TasaOCuota="0.160000" Importe="16.00"/>
        </cfdi:Traslados></cfdi:Impuestos></cfdi:Concepto></cfdi:Conceptos>
        <cfdi:Impuestos TotalImpuestosTrasladados="16.00"><cfdi:Traslados>
          <cfdi:Traslado Impuesto="002" TipoFactor="Tasa" TasaOCuota="0.160000" Importe="16.00"/>
        </cfdi:Traslados></cfdi:Impuestos></cfdi:Comprobante>)");
    const TXMLComprobante c = GetComprobante(doc);

    const TXMLTrasladoCon delConcepto = c.Conceptos().Concepto(0).Impuestos().Traslados().Traslado(0);
    static_assert(std::is_same_v<decltype(delConcepto.Base()), std::string>);
    EXPECT_EQ(delConcepto.Base(), "100.00");

    const auto delDocumento = c.Impuestos().Traslados().Traslado(0);
    // decltype of a const auto variable keeps the const, so the type compared is const
    // TXMLTraslado.
    static_assert(std::is_same_v<decltype(delDocumento), const TXMLTraslado>);
    static_assert(!TieneBase<TXMLTraslado>, "the document's transfers carry no base");
    static_assert(TieneBase<TXMLTrasladoCon>);
    EXPECT_EQ(c.Impuestos().TotalImpuestosTrasladados(), "16.00");
    EXPECT_EQ(delDocumento.Importe(), "16.00");
}

TEST(Cfdv33Binding, ListViewsCountTheirOwnChildrenAndLeaveTheOthers) {
    // pugixml's default parse drops the whitespace between tags, so the Concepto's children are
    // its five elements only.
    pugi::xml_document doc = carga(R"(<Comprobante xmlns="http://www.sat.gob.mx/cfd/3"><Conceptos><Concepto>
        <Impuestos/><InformacionAduanera NumeroPedimento="1"/><InformacionAduanera NumeroPedimento="2"/>
        <Parte Cantidad="1"/></Concepto></Conceptos></Comprobante>)");
    const TXMLConcepto concepto = GetComprobante(doc).Conceptos().Concepto(0);

    EXPECT_EQ(concepto.InformacionAduanera().Count(), 2);
    EXPECT_EQ(concepto.InformacionAduanera()[1].NumeroPedimento(), "2");
    EXPECT_EQ(concepto.Parte().Count(), 1);

    concepto.InformacionAduanera().Clear();
    // Clear removes both InformacionAduanera items and leaves Impuestos and Parte in place.
    EXPECT_EQ(hijos(concepto.node()), "Impuestos,Parte");

    // The position counts every child, items or not.
    concepto.Parte().Insert(0).SetCantidad("5");
    // With children Impuestos and Parte, index 0 is Impuestos, so the new Parte comes first and
    // becomes item 0.
    EXPECT_EQ(hijos(concepto.node()), "Parte,Impuestos,Parte");
    EXPECT_EQ(concepto.Parte()[0].Cantidad(), "5");
    // An index of -1 appends after the last child.
    concepto.Parte().Insert(-1).SetCantidad("9");
    EXPECT_EQ(hijos(concepto.node()), "Parte,Impuestos,Parte,Parte");
}

TEST(Cfdv33Binding, RepeatedComplementsAreItemsInDocumentOrder) {
    pugi::xml_document doc = carga(R"(<cfdi:Comprobante xmlns:cfdi="http://www.sat.gob.mx/cfd/3">
        <cfdi:Complemento id="a"/><cfdi:Emisor/><cfdi:Complemento id="b"/><cfdi:Complemento id="c"/>
        </cfdi:Comprobante>)");
    const TXMLComplementoList lista = GetComprobante(doc).Complemento();
    // The Emisor between the complements is not counted, so "c" is item 2.
    EXPECT_EQ(lista.Count(), 3);
    EXPECT_STREQ(lista[2].node().attribute("id").value(), "c");

    // Remove gives the index the item had; Add appends with the parent's prefix.
    EXPECT_EQ(lista.Remove(lista[1]), 1);
    const TXMLComplemento nuevo = lista.Add();
    EXPECT_STREQ(nuevo.node().name(), "cfdi:Complemento");
    // Removing "b" leaves items "a" and "c", so the appended item becomes item 2 and the count
    // returns to 3.
    EXPECT_EQ(lista.Count(), 3);
    EXPECT_EQ(lista[2], nuevo);
}

TEST(Cfdv33Binding, SingleChildIsTheFirstAndAMissingOneIsCreatedLast) {
    pugi::xml_document doc = carga(R"(<cfdi:Comprobante xmlns:cfdi="http://www.sat.gob.mx/cfd/3">
        <cfdi:Emisor Rfc="PRIMERO"/><cfdi:Emisor Rfc="SEGUNDO"/><Receptor Rfc="SIN ESPACIO"/>
        </cfdi:Comprobante>)");
    const TXMLComprobante c = GetComprobante(doc);
    // Of the two Emisor children, the first is used.
    EXPECT_EQ(c.Emisor().Rfc(), "PRIMERO");

    // A "Receptor" outside the CFDI namespace is not this document's receiver.
    EXPECT_TRUE(c.TieneHijo("Emisor"));
    // The root declares only the cfdi prefix and no default namespace, so the bare Receptor
    // resolves to no namespace and does not match.
    EXPECT_FALSE(c.TieneHijo("Receptor"));
    c.Receptor().SetRfc("NUEVO");
    // The new cfdi:Receptor is appended after the ignored one, and hijos strips prefixes, so both
    // read as Receptor.
    EXPECT_EQ(hijos(c.node()), "Emisor,Emisor,Receptor,Receptor");
    EXPECT_STREQ(c.node().last_child().name(), "cfdi:Receptor");
    EXPECT_EQ(c.Receptor().Rfc(), "NUEVO");
}

TEST(Cfdv33Binding, IndexOutOfRangeFailsAndChangesNothing) {
    pugi::xml_document doc = carga(
        R"(<Comprobante xmlns="http://www.sat.gob.mx/cfd/3"><Conceptos><Concepto Importe="1"/></Conceptos></Comprobante>)");
    const TXMLConceptos conceptos = GetComprobante(doc).Conceptos();
    const std::string antes = texto(doc);
    // With one item, both 1 and -1 fall outside the items, and Delete(3) throws before removing
    // anything.
    EXPECT_THROW(conceptos.Concepto(1), ErrorCfdi);
    EXPECT_THROW(conceptos.Concepto(-1), ErrorCfdi);
    EXPECT_THROW(conceptos.Delete(3), ErrorCfdi);
    EXPECT_EQ(texto(doc), antes);
    // A valid index removes the only item.
    conceptos.Delete(0);
    EXPECT_EQ(conceptos.Count(), 0);
}

TEST(Cfdv33Binding, WithoutAutoCreateAMissingNodeIsAnErrorNamingIt) {
    pugi::xml_document doc = carga(R"(<Comprobante xmlns="http://www.sat.gob.mx/cfd/3"/>)");
    // The designated initializer turns autoCreate off for every view reached from this root.
    const TXMLComprobante c = GetComprobante(doc, OpcionesDocumento{.autoCreate = false});
    try {
        c.Emisor();
        FAIL() << "no error";
    } catch (const ErrorCfdi& e) {
        // The message quotes the missing element's name.
        EXPECT_NE(std::string(e.what()).find("\"Emisor\""), std::string::npos) << e.what();
    }
    // With autoCreate off, an absent attribute also throws instead of reading as empty text.
    EXPECT_THROW(c.Version(), ErrorCfdi);
    // The failed lookup created nothing.
    EXPECT_FALSE(c.TieneHijo("Emisor"));
}

}  // namespace
}  // namespace sorvex::einvoice::test
