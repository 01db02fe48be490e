#pragma once
// Reading eBay Trading API replies: the binding core every reply model of both programs is built on.
//
// A reply is one XML document whose root element is the call's name plus "Response" in the namespace
// "urn:ebay:apis:eBLBaseComponents". A reply model is a read-only view over the parsed document:
//   DocumentoEbay doc(texto);                     // parse; not well-formed text raises here
//   NodoEbay raiz = doc.raiz("AddItemResponse");  // wrong root name or namespace raises here
//   raiz.hijo("Errors").texto("LongMessage");     // an absent element reads as an empty one
//
// The rules a model relies on:
//  - a child is the first element of that name among the element's children;
//  - an absent element reads as an empty one (the document is not changed), never as an error;
//  - a text read gives the element's text (empty without any node) and raises when the element holds a
//    child element or more than one node;
//  - an integer read (32-bit signed) and a "value text" read raise on an empty or absent element; an
//    integer read also raises on a text that is not a whole number in that range;
//  - collections and child walks go over the element children in document order.
// Every failure raises ErrorRespuestaEbay with a Spanish text; nothing is caught here.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_document;
class xml_node_struct;
}  // namespace pugi

namespace sorvex::ebay {

inline constexpr std::string_view kEspacioNombresEbay = "urn:ebay:apis:eBLBaseComponents";

class ErrorRespuestaEbay : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A view of one element of a parsed reply, or of an absent one (which reads as empty). Valid while its
// DocumentoEbay lives.
class NodoEbay {
public:
    NodoEbay() = default;

    bool presente() const { return nodo_ != nullptr; }
    // The element's name without a namespace prefix; the name asked for when it is absent.
    std::string nombre() const;

    // The first child element of that name (absent when there is none).
    NodoEbay hijo(std::string_view nombre) const;
    // Every child element, or every child element of that name, in document order.
    std::vector<NodoEbay> hijos() const;
    std::vector<NodoEbay> hijos(std::string_view nombre) const;

    // The element's own text (see the rules above).
    std::string texto() const;
    // The element's text as a value: raises when it is empty.
    std::string valor() const;
    // The element's text as a 32-bit signed integer.
    int32_t entero() const;
    // Shorthands for a child's text, value and integer.
    std::string texto(std::string_view hijoNombre) const { return hijo(hijoNombre).texto(); }
    std::string valor(std::string_view hijoNombre) const { return hijo(hijoNombre).valor(); }
    int32_t entero(std::string_view hijoNombre) const { return hijo(hijoNombre).entero(); }
    // An attribute's text, empty when it is absent.
    std::string atributo(std::string_view nombre) const;

private:
    friend class DocumentoEbay;
    NodoEbay(pugi::xml_node_struct* nodo, std::string nombre) : nodo_(nodo), nombre_(std::move(nombre)) {}
    pugi::xml_node_struct* nodo_ = nullptr;
    std::string nombre_;  // kept for absent elements, for the error texts
};

// One parsed reply.
class DocumentoEbay {
public:
    // Parses the text (UTF-8). Raises ErrorRespuestaEbay with the parser's message when the text is not
    // a well-formed XML document (an empty text included).
    explicit DocumentoEbay(std::string_view texto);
    ~DocumentoEbay();
    DocumentoEbay(const DocumentoEbay&) = delete;
    DocumentoEbay& operator=(const DocumentoEbay&) = delete;

    // The document element when it is `nombre` in the eBay namespace; raises otherwise.
    NodoEbay raiz(std::string_view nombre) const;

private:
    std::unique_ptr<pugi::xml_document> doc_;
};

}  // namespace sorvex::ebay
