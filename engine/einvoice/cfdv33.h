#pragma once
// Typed access to a CFDI 3.3 electronic invoice held in a pugixml document.
//
// Every object here is a thin view of one element of the caller's document: it keeps no data of its
// own, and reading and writing go straight to the document, which must outlive its views. There is
// one class per element of the published schema's tree; an element name that stands under two
// parents ("Impuestos" under "Comprobante" and under "Concepto") has two classes, and the class of a
// child always comes from its parent's accessor.
//
// Names: each attribute has a read accessor named after it (`Serie()`) and a write accessor with
// "Set" in front (`SetSerie(text)`); each child element has an accessor named after it. Values are
// text as the document holds them: nothing is converted, formatted or checked.
//
// Lookups follow XML namespaces: prefixes are resolved from the xmlns declarations in scope, and a
// namespace URI is compared without regard to letter case. A child accessor returns the first child
// element of that name in the parent's namespace and, when there is none, creates it after the
// parent's existing children (with the parent's prefix). Reading an absent attribute gives empty text
// and leaves the element as it was; writing never removes an attribute. With the document option
// `autoCreate` off, a missing child or attribute is an ErrorCfdi naming it.
//
// The document is reached only through GetComprobante: it binds the root "Comprobante" of the CFDI
// 3.3 namespace, or creates that root in an empty document with the namespace as default namespace
// and no attribute. The binding never loads, saves, validates or signs a document.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace sorvex::einvoice {

// The target namespace of the published CFDI 3.3 schema.
inline constexpr const char* kCfdi33Namespace = "http://www.sat.gob.mx/cfd/3";

// A binding failure: a root that is not a CFDI 3.3 "Comprobante", a missing node with auto-creation
// off, an item index outside a list. The text names what failed; the document is left as it was.
class ErrorCfdi : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OpcionesDocumento {
    // Child elements are created on access; off, a missing child or attribute is an error.
    bool autoCreate = true;
};

// ---------------------------------------------------------------------------------------------
// Generic element view and the helpers the typed classes are made of.

class TXMLNode {
public:
    TXMLNode(pugi::xml_node node, std::shared_ptr<const OpcionesDocumento> opciones)
        : node_(node), opciones_(std::move(opciones)) {}

    // The element itself, for content of other schemas ("Complemento", "Addenda") and for tests.
    pugi::xml_node node() const { return node_; }
    // Local name of the element (without its prefix).
    std::string LocalName() const;
    // Namespace URI of the element, resolved from the declarations in scope.
    std::string NamespaceURI() const;
    // Whether the element has a child element of that name in its own namespace (never creates it).
    bool TieneHijo(std::string_view nombre) const;
    bool operator==(const TXMLNode& otro) const { return node_ == otro.node_; }

protected:
    std::string atributo(std::string_view nombre) const;
    void ponAtributo(std::string_view nombre, std::string_view valor) const;
    pugi::xml_node hijo(std::string_view nombre) const;  // found or created
    template <class T>
    T vista(pugi::xml_node n) const { return T(n, opciones_); }
    const std::shared_ptr<const OpcionesDocumento>& opciones() const { return opciones_; }

private:
    mutable pugi::xml_node node_;  // a handle: views write through const
    std::shared_ptr<const OpcionesDocumento> opciones_;
};

// The items of one name under a host element, in document order: for a collection its own children,
// for a list view its parent's children. Items are the child elements of that local name in the
// host's namespace; other children are left alone by every operation.
class ListaItems {
public:
    ListaItems(pugi::xml_node host, std::string tag, std::shared_ptr<const OpcionesDocumento> opciones)
        : host_(host), tag_(std::move(tag)), opciones_(std::move(opciones)) {}

    int Count() const;
    void Clear() const;
    // Removes the item at that item index; outside the items: ErrorCfdi, nothing changes.
    void Delete(int indice) const;
    const std::string& ItemTag() const { return tag_; }

protected:
    pugi::xml_node itemEn(int indice) const;  // ErrorCfdi outside the items
    pugi::xml_node agrega() const;            // a new empty item after the host's last child
    // A new empty item before the child node now at `indice` among all the host's child nodes; -1 or
    // an index not below their number appends it.
    pugi::xml_node inserta(int indice) const;
    int quita(pugi::xml_node item) const;  // index it had among the items, -1 when it is none
    const std::shared_ptr<const OpcionesDocumento>& opciones() const { return opciones_; }

private:
    pugi::xml_node nuevoItem() const;
    mutable pugi::xml_node host_;
    std::string tag_;
    std::shared_ptr<const OpcionesDocumento> opciones_;
};

// Item access shared by collections and list views; `Item` is the typed class of one item.
template <class Item>
class ItemsDe : public ListaItems {
public:
    using ListaItems::ListaItems;
    Item Add() const { return Item(agrega(), opciones()); }
    Item Insert(int indice) const { return Item(inserta(indice), opciones()); }
    int Remove(const Item& item) const { return quita(item.node()); }

protected:
    Item item(int indice) const { return Item(itemEn(indice), opciones()); }
};

// A collection: an element whose content is repeated items, with attributes of its own.
template <class Item>
class TXMLNodeCollection : public TXMLNode, public ItemsDe<Item> {
public:
    TXMLNodeCollection(pugi::xml_node node, std::shared_ptr<const OpcionesDocumento> opciones, std::string tag)
        : TXMLNode(node, opciones), ItemsDe<Item>(node, std::move(tag), opciones) {}
    using TXMLNode::node;
};

// A list view: the repeated children of one name inside a parent that has other children too.
template <class Item>
class TXMLNodeList : public ItemsDe<Item> {
public:
    using ItemsDe<Item>::ItemsDe;
    Item operator[](int indice) const { return this->item(indice); }
};

#define SORVEX_CFDI_ATRIBUTO(Nombre)                                                   \
    std::string Nombre() const { return atributo(#Nombre); }                          \
    void Set##Nombre(std::string_view valor) const { ponAtributo(#Nombre, valor); }

// ---------------------------------------------------------------------------------------------
// The element classes, in the schema's order.

class TXMLCfdiRelacionado : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    SORVEX_CFDI_ATRIBUTO(UUID)
};

class TXMLCfdiRelacionados : public TXMLNodeCollection<TXMLCfdiRelacionado> {
public:
    TXMLCfdiRelacionados(pugi::xml_node n, std::shared_ptr<const OpcionesDocumento> o)
        : TXMLNodeCollection(n, std::move(o), "CfdiRelacionado") {}
    SORVEX_CFDI_ATRIBUTO(TipoRelacion)
    TXMLCfdiRelacionado CfdiRelacionado(int indice) const { return item(indice); }
};

class TXMLEmisor : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    SORVEX_CFDI_ATRIBUTO(Rfc)
    SORVEX_CFDI_ATRIBUTO(Nombre)
    SORVEX_CFDI_ATRIBUTO(RegimenFiscal)
};

class TXMLReceptor : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    SORVEX_CFDI_ATRIBUTO(Rfc)
    SORVEX_CFDI_ATRIBUTO(Nombre)
    SORVEX_CFDI_ATRIBUTO(ResidenciaFiscal)
    SORVEX_CFDI_ATRIBUTO(NumRegIdTrib)
    SORVEX_CFDI_ATRIBUTO(UsoCFDI)
};

// A concept's taxes: a transfer and a withholding carry the same attributes.
class TXMLImpuestoDeConcepto : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    SORVEX_CFDI_ATRIBUTO(Base)
    SORVEX_CFDI_ATRIBUTO(Impuesto)
    SORVEX_CFDI_ATRIBUTO(TipoFactor)
    SORVEX_CFDI_ATRIBUTO(TasaOCuota)
    SORVEX_CFDI_ATRIBUTO(Importe)
};

class TXMLTrasladoCon : public TXMLImpuestoDeConcepto {
public:
    using TXMLImpuestoDeConcepto::TXMLImpuestoDeConcepto;
};

class TXMLTrasladosCon : public TXMLNodeCollection<TXMLTrasladoCon> {
public:
    TXMLTrasladosCon(pugi::xml_node n, std::shared_ptr<const OpcionesDocumento> o)
        : TXMLNodeCollection(n, std::move(o), "Traslado") {}
    TXMLTrasladoCon Traslado(int indice) const { return item(indice); }
};

class TXMLRetencionCon : public TXMLImpuestoDeConcepto {
public:
    using TXMLImpuestoDeConcepto::TXMLImpuestoDeConcepto;
};

class TXMLRetencionesCon : public TXMLNodeCollection<TXMLRetencionCon> {
public:
    TXMLRetencionesCon(pugi::xml_node n, std::shared_ptr<const OpcionesDocumento> o)
        : TXMLNodeCollection(n, std::move(o), "Retencion") {}
    TXMLRetencionCon Retencion(int indice) const { return item(indice); }
};

class TXMLImpuestosCon : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    TXMLTrasladosCon Traslados() const { return vista<TXMLTrasladosCon>(hijo("Traslados")); }
    TXMLRetencionesCon Retenciones() const { return vista<TXMLRetencionesCon>(hijo("Retenciones")); }
};

class TXMLInformacionAduaneraCon : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    SORVEX_CFDI_ATRIBUTO(NumeroPedimento)
};

class TXMLInformacionAduaneraConList : public TXMLNodeList<TXMLInformacionAduaneraCon> {
public:
    TXMLInformacionAduaneraConList(pugi::xml_node padre, std::shared_ptr<const OpcionesDocumento> o)
        : TXMLNodeList(padre, "InformacionAduanera", std::move(o)) {}
};

class TXMLCuentaPredial : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    SORVEX_CFDI_ATRIBUTO(Numero)
};

class TXMLComplementoConcepto : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
};

class TXMLInformacionAduanera : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    SORVEX_CFDI_ATRIBUTO(NumeroPedimento)
};

class TXMLParte : public TXMLNodeCollection<TXMLInformacionAduanera> {
public:
    TXMLParte(pugi::xml_node n, std::shared_ptr<const OpcionesDocumento> o)
        : TXMLNodeCollection(n, std::move(o), "InformacionAduanera") {}
    SORVEX_CFDI_ATRIBUTO(ClaveProdServ)
    SORVEX_CFDI_ATRIBUTO(NoIdentificacion)
    SORVEX_CFDI_ATRIBUTO(Cantidad)
    SORVEX_CFDI_ATRIBUTO(Unidad)
    SORVEX_CFDI_ATRIBUTO(Descripcion)
    SORVEX_CFDI_ATRIBUTO(ValorUnitario)
    SORVEX_CFDI_ATRIBUTO(Importe)
    TXMLInformacionAduanera InformacionAduanera(int indice) const { return item(indice); }
};

class TXMLParteList : public TXMLNodeList<TXMLParte> {
public:
    TXMLParteList(pugi::xml_node padre, std::shared_ptr<const OpcionesDocumento> o)
        : TXMLNodeList(padre, "Parte", std::move(o)) {}
};

class TXMLConcepto : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    SORVEX_CFDI_ATRIBUTO(ClaveProdServ)
    SORVEX_CFDI_ATRIBUTO(NoIdentificacion)
    SORVEX_CFDI_ATRIBUTO(Cantidad)
    SORVEX_CFDI_ATRIBUTO(ClaveUnidad)
    SORVEX_CFDI_ATRIBUTO(Unidad)
    SORVEX_CFDI_ATRIBUTO(Descripcion)
    SORVEX_CFDI_ATRIBUTO(ValorUnitario)
    SORVEX_CFDI_ATRIBUTO(Importe)
    SORVEX_CFDI_ATRIBUTO(Descuento)
    TXMLImpuestosCon Impuestos() const { return vista<TXMLImpuestosCon>(hijo("Impuestos")); }
    TXMLInformacionAduaneraConList InformacionAduanera() const { return {node(), opciones()}; }
    TXMLCuentaPredial CuentaPredial() const { return vista<TXMLCuentaPredial>(hijo("CuentaPredial")); }
    TXMLComplementoConcepto ComplementoConcepto() const {
        return vista<TXMLComplementoConcepto>(hijo("ComplementoConcepto"));
    }
    TXMLParteList Parte() const { return {node(), opciones()}; }
};

class TXMLConceptos : public TXMLNodeCollection<TXMLConcepto> {
public:
    TXMLConceptos(pugi::xml_node n, std::shared_ptr<const OpcionesDocumento> o)
        : TXMLNodeCollection(n, std::move(o), "Concepto") {}
    TXMLConcepto Concepto(int indice) const { return item(indice); }
};

// The document's tax totals.
class TXMLRetencion : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    SORVEX_CFDI_ATRIBUTO(Impuesto)
    SORVEX_CFDI_ATRIBUTO(Importe)
};

class TXMLRetenciones : public TXMLNodeCollection<TXMLRetencion> {
public:
    TXMLRetenciones(pugi::xml_node n, std::shared_ptr<const OpcionesDocumento> o)
        : TXMLNodeCollection(n, std::move(o), "Retencion") {}
    TXMLRetencion Retencion(int indice) const { return item(indice); }
};

class TXMLTraslado : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    SORVEX_CFDI_ATRIBUTO(Impuesto)
    SORVEX_CFDI_ATRIBUTO(TipoFactor)
    SORVEX_CFDI_ATRIBUTO(TasaOCuota)
    SORVEX_CFDI_ATRIBUTO(Importe)
};

class TXMLTraslados : public TXMLNodeCollection<TXMLTraslado> {
public:
    TXMLTraslados(pugi::xml_node n, std::shared_ptr<const OpcionesDocumento> o)
        : TXMLNodeCollection(n, std::move(o), "Traslado") {}
    TXMLTraslado Traslado(int indice) const { return item(indice); }
};

class TXMLImpuestos : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    SORVEX_CFDI_ATRIBUTO(TotalImpuestosRetenidos)
    SORVEX_CFDI_ATRIBUTO(TotalImpuestosTrasladados)
    TXMLRetenciones Retenciones() const { return vista<TXMLRetenciones>(hijo("Retenciones")); }
    TXMLTraslados Traslados() const { return vista<TXMLTraslados>(hijo("Traslados")); }
};

class TXMLComplemento : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
};

class TXMLComplementoList : public TXMLNodeList<TXMLComplemento> {
public:
    TXMLComplementoList(pugi::xml_node padre, std::shared_ptr<const OpcionesDocumento> o)
        : TXMLNodeList(padre, "Complemento", std::move(o)) {}
};

class TXMLAddenda : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
};

class TXMLComprobante : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    SORVEX_CFDI_ATRIBUTO(Version)
    SORVEX_CFDI_ATRIBUTO(Serie)
    SORVEX_CFDI_ATRIBUTO(Folio)
    SORVEX_CFDI_ATRIBUTO(Fecha)
    SORVEX_CFDI_ATRIBUTO(Sello)
    SORVEX_CFDI_ATRIBUTO(FormaPago)
    SORVEX_CFDI_ATRIBUTO(NoCertificado)
    SORVEX_CFDI_ATRIBUTO(Certificado)
    SORVEX_CFDI_ATRIBUTO(CondicionesDePago)
    SORVEX_CFDI_ATRIBUTO(SubTotal)
    SORVEX_CFDI_ATRIBUTO(Descuento)
    SORVEX_CFDI_ATRIBUTO(Moneda)
    SORVEX_CFDI_ATRIBUTO(TipoCambio)
    SORVEX_CFDI_ATRIBUTO(Total)
    SORVEX_CFDI_ATRIBUTO(TipoDeComprobante)
    SORVEX_CFDI_ATRIBUTO(MetodoPago)
    SORVEX_CFDI_ATRIBUTO(LugarExpedicion)
    SORVEX_CFDI_ATRIBUTO(Confirmacion)
    TXMLCfdiRelacionados CfdiRelacionados() const {
        return vista<TXMLCfdiRelacionados>(hijo("CfdiRelacionados"));
    }
    TXMLEmisor Emisor() const { return vista<TXMLEmisor>(hijo("Emisor")); }
    TXMLReceptor Receptor() const { return vista<TXMLReceptor>(hijo("Receptor")); }
    TXMLConceptos Conceptos() const { return vista<TXMLConceptos>(hijo("Conceptos")); }
    TXMLImpuestos Impuestos() const { return vista<TXMLImpuestos>(hijo("Impuestos")); }
    TXMLComplementoList Complemento() const { return {node(), opciones()}; }
    TXMLAddenda Addenda() const { return vista<TXMLAddenda>(hijo("Addenda")); }
};

#undef SORVEX_CFDI_ATRIBUTO

// Binds the document's root as the invoice: a root "Comprobante" in the CFDI 3.3 namespace (by any
// prefix, or as default namespace, the URI in any letter case). An empty document gets that root,
// with the namespace as its default namespace and no attribute. Any other root: ErrorCfdi, and the
// document keeps its content.
TXMLComprobante GetComprobante(pugi::xml_document& documento, OpcionesDocumento opciones = {});

}  // namespace sorvex::einvoice
