/*
 * Implements the reply reader over pugixml. DocumentoEbay owns the parsed tree, and each NodoEbay
 * holds a raw node pointer into it plus the name it was asked for. An absent child is therefore a
 * null pointer that still knows its name for error texts. Element and attribute names are compared
 * without their namespace prefix, so "e:Ack" matches "Ack".
 */
#include "shared/ebay_reply.h"

#include <charconv>
#include <limits>

#include <pugixml.hpp>

#include "platform/text/reply_quote.h"

namespace sorvex::ebay {

namespace {

// For example, "e:Ack" gives "Ack"; a name without a colon is returned whole.
std::string_view sinPrefijo(std::string_view nombre) {
    const size_t dos = nombre.find(':');
    return dos == std::string_view::npos ? nombre : nombre.substr(dos + 1);
}

// For example, "xmlns:e" gives "xmlns"; a name without a colon gives an empty prefix.
std::string_view prefijo(std::string_view nombre) {
    const size_t dos = nombre.find(':');
    return dos == std::string_view::npos ? std::string_view{} : nombre.substr(0, dos);
}

// The header only forward-declares the struct; this wraps it back into pugixml's node handle.
pugi::xml_node nodo(pugi::xml_node_struct* n) { return pugi::xml_node(n); }

}  // namespace

std::string NodoEbay::nombre() const {
    return nodo_ ? std::string(sinPrefijo(nodo(nodo_).name())) : nombre_;
}

NodoEbay NodoEbay::hijo(std::string_view nombre) const {
    if (nodo_) {
        for (pugi::xml_node c = nodo(nodo_).first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && sinPrefijo(c.name()) == nombre)
                return NodoEbay(c.internal_object(), std::string(nombre));
    }
    return NodoEbay(nullptr, std::string(nombre));
}

std::vector<NodoEbay> NodoEbay::hijos() const {
    std::vector<NodoEbay> out;
    if (!nodo_) return out;
    for (pugi::xml_node c = nodo(nodo_).first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) out.push_back(NodoEbay(c.internal_object(), std::string(sinPrefijo(c.name()))));
    return out;
}

std::vector<NodoEbay> NodoEbay::hijos(std::string_view nombre) const {
    std::vector<NodoEbay> out;
    for (NodoEbay& n : hijos())
        if (n.nombre_ == nombre) out.push_back(std::move(n));
    return out;
}

std::string NodoEbay::texto() const {
    if (!nodo_) return {};
    const pugi::xml_node n = nodo(nodo_);
    const pugi::xml_node primero = n.first_child();
    if (!primero) return {};
    // Exactly one text or CDATA child is accepted. For example, <A>1<B/></A> raises, while <A/>
    // reads as empty.
    if (primero.next_sibling() || (primero.type() != pugi::node_pcdata && primero.type() != pugi::node_cdata))
        throw ErrorRespuestaEbay("El elemento " + nombre_ + " de la respuesta de eBay no contiene un texto.");
    return primero.value();
}

std::string NodoEbay::valor() const {
    std::string t = texto();
    if (t.empty()) throw ErrorRespuestaEbay("El elemento " + nombre_ + " de la respuesta de eBay está vacío.");
    return t;
}

int32_t NodoEbay::entero() const {
    const std::string t = texto();
    int64_t v = 0;
    const char* fin = t.data() + t.size();
    const char* inicio = t.data();
    // from_chars rejects a leading '+', so it is skipped here. For example, "+5" gives 5, while
    // "2147483648" parses into 64 bits and then fails the range check, and " 5" fails on its
    // space.
    if (inicio != fin && *inicio == '+') ++inicio;
    const auto [p, ec] = std::from_chars(inicio, fin, v);
    if (t.empty() || ec != std::errc() || p != fin || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        throw ErrorRespuestaEbay("'" + text::citaRespuesta(t) + "' no es un valor entero válido (elemento " + nombre_ +
                                 " de la respuesta de eBay).");
    return static_cast<int32_t>(v);
}

std::string NodoEbay::atributo(std::string_view nombre) const {
    if (!nodo_) return {};
    for (pugi::xml_attribute a = nodo(nodo_).first_attribute(); a; a = a.next_attribute())
        if (sinPrefijo(a.name()) == nombre && prefijo(a.name()) != "xmlns") return a.value();
    if (nombre == "xmlns") return nodo(nodo_).attribute("xmlns").value();
    return {};
}

DocumentoEbay::DocumentoEbay(std::string_view texto) : doc_(std::make_unique<pugi::xml_document>()) {
    const pugi::xml_parse_result r =
        doc_->load_buffer(texto.data(), texto.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r) {
        throw ErrorRespuestaEbay("La respuesta de eBay no es un documento XML válido: " + std::string(r.description()) +
                                 " (posición " + std::to_string(r.offset) + ").");
    }
    // A parse that succeeds but finds no element, such as a lone comment, is refused here.
    if (!doc_->document_element())
        throw ErrorRespuestaEbay("La respuesta de eBay no es un documento XML válido: no tiene elemento raíz.");
}

DocumentoEbay::~DocumentoEbay() = default;

NodoEbay DocumentoEbay::raiz(std::string_view nombre) const {
    const pugi::xml_node raiz = doc_->document_element();
    const std::string_view completo = raiz.name();
    const std::string_view pre = prefijo(completo);
    // The root must declare its own namespace under its prefix: "e:AddItemResponse" is checked
    // against xmlns:e, and an unprefixed root is checked against xmlns.
    const std::string atributo = pre.empty() ? std::string("xmlns") : "xmlns:" + std::string(pre);
    if (sinPrefijo(completo) != nombre || std::string_view(raiz.attribute(atributo.c_str()).value()) != kEspacioNombresEbay)
        throw ErrorRespuestaEbay("La respuesta de eBay no es " + std::string(nombre) + ": su elemento raíz es " +
                                 std::string(completo) + ".");
    return NodoEbay(raiz.internal_object(), std::string(nombre));
}

}  // namespace sorvex::ebay
