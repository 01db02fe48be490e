/*
 * Builds the cadena original of a CFDI invoice and of a payment receipt by walking the document in
 * a fixed order and appending each attribute value to the caller's string through Cadena. Cadena
 * writes the opening "|" as soon as it is built, skips empty values and, on cierra, appends the
 * closing bars and then normalises with ReemplazaTodo, so a builder that stops early leaves its
 * values unclosed. The invoice builder reads only through the typed CFDI binding and checks
 * TieneHijo before each optional element. The receipt builder reads the payment complement as
 * generic nodes, finding attributes by local name whatever their prefix.
 */
#include "engine/einvoice/cadena_original.h"

#include <stdexcept>

#include "engine/einvoice/cfdv33.h"
#include "platform/text/trim.h"

namespace sorvex::einvoice {
namespace {

// Holds a reference to the caller's string, so every append is visible to the caller at once, and
// a builder interrupted by an exception leaves there exactly what it had appended. The constructor
// overwrites any earlier content with "|".
class Cadena {
public:
    explicit Cadena(std::string& destino) : destino_(destino) { destino_ = "|"; }
    void agrega(const std::string& valor) {
        // An empty value, which is also what an absent attribute reads as, adds neither a
        // separator nor a value. For example, "|" then "3.3" gives "||3.3".
        if (!valor.empty()) destino_ += "|" + valor;
    }
    void cierra() {
        // The closing value "|" adds "||", so a string with no value read is "|" + "||" = "|||".
        agrega("|");
        // Pairs are {new, old} and are applied in this order. Control characters become blanks
        // first, so the later steps can drop them beside separators or merge them. Next, blanks
        // are removed on each side of every "|", and last, runs of blanks shrink to one. For
        // example, "| 3.3 |" loses " |" and then "| ", giving "|3.3|".
        static constexpr std::pair<const char*, const char*> kReemplazos[] = {
            {" ", "\b"}, {" ", "\n"}, {" ", "\r"}, {"|", " |"}, {"|", "| "}, {" ", "  "}};
        // std::move hands the buffer to ReemplazaTodo, which takes its text by value; the result
        // is assigned back through the reference.
        for (const auto& [nuevo, viejo] : kReemplazos) destino_ = ReemplazaTodo(nuevo, viejo, std::move(destino_));
    }

private:
    std::string& destino_;
};

bool esExento(const std::string& tipoFactor) { return tipoFactor == "Exento"; }

// An attribute of a generic node by its local name; absent: empty.
std::string atributoLocal(pugi::xml_node n, std::string_view nombre) {
    // Matches either the whole name or the part after its first ':', so "Version" finds both
    // Version and a prefixed pfx:Version. The first match in document order wins.
    for (pugi::xml_attribute a : n.attributes()) {
        const std::string_view completo = a.name();
        const auto dos = completo.find(':');
        if (completo == nombre || (dos != std::string_view::npos && completo.substr(dos + 1) == nombre))
            return a.value();
    }
    return {};
}

template <class F>
void porCadaHijoElemento(pugi::xml_node n, F f) {
    // Only element children reach f: text, comments and other node kinds are skipped, so only the
    // nesting of elements drives the walk.
    for (pugi::xml_node c : n.children())
        if (c.type() == pugi::node_element) f(c);
}

void agregaEmisorYReceptor(Cadena& cadena, const TXMLComprobante& c) {
    // Each optional element is tested with TieneHijo before it is read, so an absent Emisor or
    // Receptor adds nothing.
    if (c.TieneHijo("Emisor")) {
        const TXMLEmisor e = c.Emisor();
        for (const std::string& v : {e.Rfc(), e.Nombre(), e.RegimenFiscal()}) cadena.agrega(v);
    }
    if (c.TieneHijo("Receptor")) {
        const TXMLReceptor r = c.Receptor();
        for (const std::string& v : {r.Rfc(), r.Nombre(), r.ResidenciaFiscal(), r.NumRegIdTrib(), r.UsoCFDI()})
            cadena.agrega(v);
    }
}

void agregaConcepto(Cadena& cadena, const TXMLConcepto& c) {
    for (const std::string& v : {c.ClaveProdServ(), c.NoIdentificacion(), c.Cantidad(), c.ClaveUnidad(), c.Unidad(),
                                 c.Descripcion(), c.ValorUnitario(), c.Importe(), c.Descuento()})
        cadena.agrega(v);
    // A concept's transfers and withholdings are read only when both its Impuestos and the list
    // inside it are present.
    if (c.TieneHijo("Impuestos") && c.Impuestos().TieneHijo("Traslados")) {
        const TXMLTrasladosCon traslados = c.Impuestos().Traslados();
        for (int i = 0; i < traslados.Count(); ++i) {
            const TXMLTrasladoCon t = traslados.Traslado(i);
            cadena.agrega(t.Base());
            cadena.agrega(t.Impuesto());
            cadena.agrega(t.TipoFactor());
            // An exempt transfer gives three values: its rate and amount are left out even when
            // the document holds them.
            if (!esExento(t.TipoFactor())) {
                cadena.agrega(t.TasaOCuota());
                cadena.agrega(t.Importe());
            }
        }
    }
    if (c.TieneHijo("Impuestos") && c.Impuestos().TieneHijo("Retenciones")) {
        const TXMLRetencionesCon retenciones = c.Impuestos().Retenciones();
        for (int i = 0; i < retenciones.Count(); ++i) {
            const TXMLRetencionCon r = retenciones.Retencion(i);
            for (const std::string& v : {r.Base(), r.Impuesto(), r.TipoFactor(), r.TasaOCuota(), r.Importe()})
                cadena.agrega(v);
        }
    }
    // Only the concept's own customs items and property account are read, and each gives one
    // value.
    const TXMLInformacionAduaneraConList aduanas = c.InformacionAduanera();
    for (int i = 0; i < aduanas.Count(); ++i) cadena.agrega(aduanas[i].NumeroPedimento());
    if (c.TieneHijo("CuentaPredial")) cadena.agrega(c.CuentaPredial().Numero());
}

}  // namespace

std::string ReemplazaTodo(std::string_view nuevo, std::string_view old, std::string texto) {
    // An empty old would match at every position, so the text is returned untouched instead.
    if (old.empty()) return texto;
    // If nuevo held old, each insertion would leave another occurrence to find and the loop would
    // never end, so this refuses up front. Replacing "a" by "a" throws too.
    if (nuevo.find(old) != std::string_view::npos)
        throw std::invalid_argument("ReemplazaTodo: el texto nuevo contiene el texto a reemplazar; no terminaría.");
    // Each pass searches from the start, inserts nuevo before the first occurrence and erases the
    // first occurrence found after the insertion. An occurrence made by a replacement is therefore
    // replaced in turn: with " " for "  ", four blanks go to three, then two, then one.
    for (size_t pos = texto.find(old); pos != std::string::npos; pos = texto.find(old)) {
        texto.insert(pos, nuevo);
        texto.erase(texto.find(old), old.size());
    }
    return texto;
}

void GeneraCadenaOriginalCFDI(pugi::xml_document& CFDIxml, std::string_view tipoDocto, std::string& destino) {
    // Built before GetComprobante, so if that throws, the caller's string has already been reset
    // to "|".
    Cadena cadena(destino);
    const TXMLComprobante c = GetComprobante(CFDIxml);
    for (const std::string& v : {c.Version(), c.Serie(), c.Folio(), c.Fecha(), c.FormaPago(), c.NoCertificado()})
        cadena.agrega(v);
    // Only tipoDocto "F" puts CondicionesDePago after the certificate number; any other type
    // leaves it out even when it is present.
    if (tipoDocto == "F") cadena.agrega(c.CondicionesDePago());
    for (const std::string& v :
         {c.SubTotal(), c.Descuento(), c.Moneda(), c.TipoCambio(), c.Total(), c.TipoDeComprobante(), c.MetodoPago(),
          c.LugarExpedicion(), c.Confirmacion()})
        cadena.agrega(v);
    // Related UUIDs go after Confirmacion and before the emitter, only for "D" and only when the
    // element is present.
    if (tipoDocto == "D" && c.TieneHijo("CfdiRelacionados")) {
        const TXMLCfdiRelacionados relacionados = c.CfdiRelacionados();
        cadena.agrega(relacionados.TipoRelacion());
        for (int p = 0; p < relacionados.Count(); ++p) cadena.agrega(relacionados.CfdiRelacionado(p).UUID());
    }
    agregaEmisorYReceptor(cadena, c);
    if (c.TieneHijo("Conceptos")) {
        const TXMLConceptos conceptos = c.Conceptos();
        for (int i = 0; i < conceptos.Count(); ++i) agregaConcepto(cadena, conceptos.Concepto(i));
    }
    if (c.TieneHijo("Impuestos")) {
        const TXMLImpuestos impuestos = c.Impuestos();
        if (impuestos.TieneHijo("Retenciones")) {
            const TXMLRetenciones retenciones = impuestos.Retenciones();
            // A root withholding gives only its tax and amount, unlike a concept's withholding,
            // which gives five values.
            for (int p = 0; p < retenciones.Count(); ++p) {
                cadena.agrega(retenciones.Retencion(p).Impuesto());
                cadena.agrega(retenciones.Retencion(p).Importe());
            }
        }
        // Each total is added after its list whether or not the list exists; an absent total adds
        // nothing.
        cadena.agrega(impuestos.TotalImpuestosRetenidos());
        if (impuestos.TieneHijo("Traslados")) {
            const TXMLTraslados traslados = impuestos.Traslados();
            for (int p = 0; p < traslados.Count(); ++p) {
                const TXMLTraslado t = traslados.Traslado(p);
                for (const std::string& v : {t.Impuesto(), t.TipoFactor(), t.TasaOCuota(), t.Importe()})
                    cadena.agrega(v);
            }
        }
        cadena.agrega(impuestos.TotalImpuestosTrasladados());
    }
    cadena.cierra();
}

void GeneraCadenaOriginalCreditos(pugi::xml_document& CFDIxml, std::string_view serieCre, std::string_view ref,
                                  std::string& destino, ui::UiServices& ui) {
    Cadena cadena(destino);
    // Every read sits inside the try, so a failure is reported through ui instead of reaching the
    // caller.
    try {
        const TXMLComprobante c = GetComprobante(CFDIxml);
        cadena.agrega(c.Version());
        // The receipt's series is left out when serieCre is "@" or empty, whatever the document
        // holds.
        if (serieCre != "@" && !serieCre.empty()) cadena.agrega(c.Serie());
        for (const std::string& v : {c.Folio(), c.Fecha(), c.NoCertificado(), c.SubTotal(), c.Descuento(), c.Moneda(),
                                     c.TipoCambio(), c.Total(), c.TipoDeComprobante(), c.LugarExpedicion(),
                                     c.Confirmacion()})
            cadena.agrega(v);
        agregaEmisorYReceptor(cadena, c);
        if (c.TieneHijo("Conceptos")) {
            const TXMLConceptos conceptos = c.Conceptos();
            for (int i = 0; i < conceptos.Count(); ++i) {
                // A receipt's concept gives seven values: NoIdentificacion and Unidad are not read
                // here, unlike in the invoice string.
                const TXMLConcepto k = conceptos.Concepto(i);
                for (const std::string& v :
                     {k.ClaveProdServ(), k.Cantidad(), k.ClaveUnidad(), k.Descripcion(), k.ValorUnitario(), k.Importe(),
                      k.Descuento()})
                    cadena.agrega(v);
            }
        }
        // A ref of blanks only counts as none, and every NumOperacion is then left out.
        const bool conOperacion = !text::trimView(ref).empty();
        // Only the first Complemento is read. A receipt without one raises, and the catch below
        // keeps the string as it stands after the concepts.
        const pugi::xml_node complemento = c.Complemento()[0].node();
        // Each element child of the complement is walked as a Pagos node, each of its element
        // children as a Pago, and each of theirs as a related document.
        porCadaHijoElemento(complemento, [&](pugi::xml_node pagos) {
            cadena.agrega(atributoLocal(pagos, "Version"));
            porCadaHijoElemento(pagos, [&](pugi::xml_node pago) {
                for (const char* a : {"FechaPago", "FormaDePagoP", "MonedaP", "TipoCambioP", "Monto"})
                    cadena.agrega(atributoLocal(pago, a));
                if (conOperacion) cadena.agrega(atributoLocal(pago, "NumOperacion"));
                porCadaHijoElemento(pago, [&](pugi::xml_node docto) {
                    // The related document's IdDocumento comes before its series, and a series of
                    // "@" or none adds nothing.
                    const std::string serie = atributoLocal(docto, "Serie");
                    cadena.agrega(atributoLocal(docto, "IdDocumento"));
                    if (serie != "@" && !serie.empty()) cadena.agrega(serie);
                    for (const char* a : {"Folio", "MonedaDR", "TipoCambioDR", "MetodoDePagoDR", "NumParcialidad", "ImpSaldoAnt",
                                          "ImpPagado", "ImpSaldoInsoluto"})
                        cadena.agrega(atributoLocal(docto, a));
                });
            });
        });
        cadena.cierra();
    } catch (const std::exception& e) {
        // The string stays as it was when the error arose: not closed and not normalised.
        ui.information("Error general al generar la cadena original. Error: " + std::string(e.what()));
    }
}

}  // namespace sorvex::einvoice
