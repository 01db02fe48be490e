/*
 * Resolves XML namespaces by hand on top of pugixml, which keeps element names as raw prefixed
 * text, and builds the element views on that resolution. The helpers split a name at its first
 * colon and find a prefix's URI by walking up through the xmlns attributes of ancestor elements. A
 * child matches by full or local name plus a URI comparison that ignores letter case. TXMLNode
 * reads and writes attributes and finds or creates single children, and ListaItems counts,
 * indexes, inserts and removes same-name items under a host. GetComprobante is the entry point:
 * every view reached from the root shares one immutable copy of the options, so the autoCreate
 * choice holds for the whole tree.
 */
#include "engine/einvoice/cfdv33.h"

#include <cctype>
#include <cstring>

namespace sorvex::einvoice {
namespace {

// Compares byte by byte after std::tolower, and the lengths must match first. The unsigned char
// cast keeps bytes above 127 from reaching tolower as negative values.
bool mismoTextoSinMayusculas(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// An empty result here means the name has no colon, and the caller then looks up the default
// namespace.
std::string_view prefijo(std::string_view nombre) {
    const auto dos = nombre.find(':');
    return dos == std::string_view::npos ? std::string_view{} : nombre.substr(0, dos);
}

std::string_view local(std::string_view nombre) {
    const auto dos = nombre.find(':');
    return dos == std::string_view::npos ? nombre : nombre.substr(dos + 1);
}

// The URI bound to a prefix ("" for the default namespace) at this element: the nearest declaration
// on the element or an ancestor. No declaration gives empty text (no namespace).
std::string uriDePrefijo(pugi::xml_node elemento, std::string_view pre) {
    const std::string atributo = pre.empty() ? std::string("xmlns") : "xmlns:" + std::string(pre);
    // The walk stops at the document node, whose type is not node_element, so only element
    // ancestors are searched and the nearest declaration wins.
    for (pugi::xml_node n = elemento; n && n.type() == pugi::node_element; n = n.parent())
        if (const pugi::xml_attribute a = n.attribute(atributo.c_str())) return a.value();
    // The xml prefix is bound without any declaration, so it gets its fixed URI when no ancestor
    // declares it.
    if (pre == "xml") return "http://www.w3.org/XML/1998/namespace";
    return {};
}

std::string uriDe(pugi::xml_node elemento) { return uriDePrefijo(elemento, prefijo(elemento.name())); }

// A child element whose full or local name is `nombre` and whose namespace is the given URI.
bool esElemento(pugi::xml_node n, std::string_view nombre, std::string_view uri) {
    if (n.type() != pugi::node_element) return false;
    const std::string_view completo = n.name();
    // Either form matches, so "Emisor" finds both "cfdi:Emisor" and a bare "Emisor". The URI check
    // then decides, resolving the child's own prefix in the child's own scope.
    if (completo != nombre && local(completo) != nombre) return false;
    return mismoTextoSinMayusculas(uriDe(n), uri);
}

// A new child takes the parent's prefix so that it resolves to the parent's namespace: under
// "cfdi:Comprobante", "Receptor" becomes "cfdi:Receptor". Under a parent in the default namespace
// the name stays bare and inherits the default declaration.
std::string nombreConPrefijo(pugi::xml_node padre, std::string_view nombre) {
    const std::string_view pre = prefijo(padre.name());
    return pre.empty() ? std::string(nombre) : std::string(pre) + ":" + std::string(nombre);
}

}  // namespace

// ---- TXMLNode -------------------------------------------------------------------------------

std::string TXMLNode::LocalName() const { return std::string(local(node_.name())); }

std::string TXMLNode::NamespaceURI() const { return uriDe(node_); }

bool TXMLNode::TieneHijo(std::string_view nombre) const {
    // Children are matched against the parent's own namespace, and unlike hijo this creates
    // nothing and throws nothing.
    const std::string uri = uriDe(node_);
    for (pugi::xml_node n : node_.children())
        if (esElemento(n, nombre, uri)) return true;
    return false;
}

std::string TXMLNode::atributo(std::string_view nombre) const {
    for (pugi::xml_attribute a : node_.attributes()) {
        const std::string_view completo = a.name();
        // Attributes match by full or local name with no namespace check, and the first match
        // wins.
        if (completo == nombre || local(completo) == nombre) return a.value();
    }
    if (!opciones_->autoCreate) throw ErrorCfdi("No se encontró el nodo \"" + std::string(nombre) + "\".");
    return {};
}

void TXMLNode::ponAtributo(std::string_view nombre, std::string_view valor) const {
    const std::string texto(valor);
    for (pugi::xml_attribute a : node_.attributes()) {
        const std::string_view completo = a.name();
        // An existing attribute is overwritten in place, so the element never holds two with the
        // same name. Only when none matches is one appended, even for an empty value.
        if (completo == nombre || local(completo) == nombre) {
            a.set_value(texto.c_str());
            return;
        }
    }
    node_.append_attribute(std::string(nombre).c_str()).set_value(texto.c_str());
}

pugi::xml_node TXMLNode::hijo(std::string_view nombre) const {
    const std::string uri = uriDe(node_);
    for (pugi::xml_node n : node_.children())
        if (esElemento(n, nombre, uri)) return n;
    // The error is raised before any change, so with autoCreate off a lookup never alters the
    // document.
    if (!opciones_->autoCreate) throw ErrorCfdi("No se encontró el nodo \"" + std::string(nombre) + "\".");
    return node_.append_child(nombreConPrefijo(node_, nombre).c_str());
}

// ---- ListaItems -----------------------------------------------------------------------------

int ListaItems::Count() const {
    const std::string uri = uriDe(host_);
    int cuantos = 0;
    for (pugi::xml_node n : host_.children())
        if (esElemento(n, tag_, uri)) ++cuantos;
    return cuantos;
}

pugi::xml_node ListaItems::itemEn(int indice) const {
    const std::string uri = uriDe(host_);
    int i = 0;
    if (indice >= 0)
        for (pugi::xml_node n : host_.children())
            if (esElemento(n, tag_, uri) && i++ == indice) return n;
    throw ErrorCfdi("Índice de lista fuera de límites (" + std::to_string(indice) + ") en \"" + tag_ + "\".");
}

void ListaItems::Clear() const {
    const std::string uri = uriDe(host_);
    for (pugi::xml_node n = host_.first_child(); n;) {
        // The next sibling is taken before removal, because a removed node can no longer lead to
        // the rest of the children.
        const pugi::xml_node siguiente = n.next_sibling();
        if (esElemento(n, tag_, uri)) host_.remove_child(n);
        n = siguiente;
    }
}

// itemEn throws before remove_child runs, so an index outside the items leaves the document as it
// was.
void ListaItems::Delete(int indice) const { host_.remove_child(itemEn(indice)); }

pugi::xml_node ListaItems::nuevoItem() const { return host_.append_child(nombreConPrefijo(host_, tag_).c_str()); }

pugi::xml_node ListaItems::agrega() const { return nuevoItem(); }

pugi::xml_node ListaItems::inserta(int indice) const {
    pugi::xml_node antes;
    if (indice >= 0) {
        int i = 0;
        // This position counts every child node, not only items. With children Impuestos and
        // Parte, index 0 stops at Impuestos and the new item goes before it. A negative index, or
        // one at or past the number of children, leaves antes empty and appends.
        for (pugi::xml_node n : host_.children())
            if (i++ == indice) {
                antes = n;
                break;
            }
    }
    if (!antes) return nuevoItem();
    return host_.insert_child_before(nombreConPrefijo(host_, tag_).c_str(), antes);
}

int ListaItems::quita(pugi::xml_node item) const {
    const std::string uri = uriDe(host_);
    int i = 0;
    for (pugi::xml_node n : host_.children()) {
        // Non-items are skipped before the count advances, so the returned index is among items
        // only. An item not found removes nothing and gives -1.
        if (!esElemento(n, tag_, uri)) continue;
        if (n == item) {
            host_.remove_child(n);
            return i;
        }
        ++i;
    }
    return -1;
}

// ---- Binding --------------------------------------------------------------------------------

TXMLComprobante GetComprobante(pugi::xml_document& documento, OpcionesDocumento opciones) {
    auto compartidas = std::make_shared<const OpcionesDocumento>(opciones);
    pugi::xml_node raiz = documento.document_element();
    // An empty document gets a root in the default namespace, so children created later with bare
    // names land in that same namespace.
    if (!raiz) {
        raiz = documento.append_child("Comprobante");
        raiz.append_attribute("xmlns").set_value(kCfdi33Namespace);
        return TXMLComprobante(raiz, compartidas);
    }
    // Any other root throws before anything is written, which leaves the document intact.
    if (!esElemento(raiz, "Comprobante", kCfdi33Namespace))
        throw ErrorCfdi("El documento no es un comprobante CFDI 3.3: su elemento raíz es \"" +
                        std::string(raiz.name()) + "\" en el espacio de nombres \"" + uriDe(raiz) + "\".");
    return TXMLComprobante(raiz, compartidas);
}

}  // namespace sorvex::einvoice
