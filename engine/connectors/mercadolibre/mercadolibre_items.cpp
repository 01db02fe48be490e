/*
 * Reads one Mercado Libre listing by id and pulls out what article creation needs: its title,
 * whether it has variations, and, for a new title, its price and a SKU from its attributes. A
 * second look-up reads the listing's plain-text description with the seller's token.
 * DescripcionesML wraps that second look-up behind the document writer's interface. Both free
 * functions catch every std::exception, leave their outputs in a known state and return true, so
 * callers never see an error.
 */
#include "engine/connectors/mercadolibre/mercadolibre_items.h"

#include <exception>

#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/common/order_document.h"
#include "engine/connectors/mercadolibre/mercadolibre_account.h"
#include "engine/connectors/mercadolibre/mercadolibre_listing.h"
#include "platform/text/trim.h"
#include "shared/plain_id.h"
#include "platform/text/characters.h"

namespace sorvex::engine::mercadolibre {

using connectors::JsonValue;

namespace {

// Titles with more characters than this skip the name look-up. A 201-character title therefore
// finds no article and is treated as new, getting a price and SKU.
constexpr size_t kLargoNombreArticulo = 200;  // ARTICULOS.NOMBRE

// A null member reads as an empty text, so a listing with "title": null yields an empty name.
std::string textoDe(const JsonValue& v) { return v.isNull() ? std::string() : v.asText(); }

// A missing member also reads as empty, so callers never have to test for absence.
std::string miembro(const JsonValue& objeto, std::string_view nombre) {
    const JsonValue* m = objeto.find(nombre);
    return m ? textoDe(*m) : std::string();
}

// The SKU among the listing's attributes.
std::string skuDeAtributos(const JsonValue& item) {
    // With no attributes, or a null attributes member, there is no SKU, and the caller gets an
    // empty SKU_Tienda.
    const JsonValue* atributos = item.find("attributes");
    if (!atributos || atributos->isNull()) return {};
    // The pairs are collected and trimmed once, so both passes below compare the same trimmed ids
    // and values.
    std::vector<std::pair<std::string, std::string>> pares;
    for (const JsonValue& a : atributos->items())
        pares.emplace_back(text::trim(miembro(a, "id")), text::trim(miembro(a, "value_name")));
    // The first pass looks only at the first SELLER_SKU. If it has a value, that wins. If it is
    // empty, the loop breaks and the fallback pass runs.
    for (const auto& [id, valor] : pares)
        if (id == "SELLER_SKU") {
            if (!valor.empty()) return valor;
            break;
        }
    // The fallback pass follows the attributes' order, not a priority among the four ids. MODEL
    // "M-7", SELLER_SKU "", GTIN "750" gives "M-7", because MODEL comes first with a value.
    for (const auto& [id, valor] : pares)
        if ((id == "SELLER_SKU" || id == "ALPHANUMERIC_MODEL" || id == "GTIN" || id == "MODEL") && !valor.empty())
            return valor;
    return {};
}

}  // namespace

bool DatosArtMercadoLibre(EngineContext& ctx, const std::string& IDProdTienda, std::string& SKU_Tienda,
                          std::string& NombreProd, std::string& ImporteText, std::string& EsVariante) {
    SKU_Tienda.clear();
    ImporteText.clear();
    ctx.requests.gRespuesta.clear();
    try {
        const std::string id = text::trim(IDProdTienda);
        // The exception is caught below, so an id that is not plain empties SKU_Tienda and
        // NombreProd without any request being sent.
        if (!esIdSimple(id)) throw std::runtime_error("Identificador de publicación no válido.");
        const auto item = JsonValue::tryParse(ctx.requests.GetGenerico(urlML("items/" + id)));
        // A reply that is not JSON returns here, with SKU and price already emptied and NombreProd
        // and EsVariante still as the caller set them.
        if (!item) return true;
        NombreProd = miembro(*item, "title");
        const JsonValue* variaciones = item->find("variations");
        // An empty variations array, or a member that is not an array, gives 'N'.
        EsVariante = variaciones && variaciones->isArray() && !variaciones->items().empty() ? "S" : "N";
        if (EsVariante == "N") {
            // A title longer than the article name's column belongs to no article (and cannot be bound
            // to a parameter of that column's size).
            const std::string nombre = text::trim(NombreProd);
            int64_t existente = 0;
            // An over-long title keeps existente at 0, so the listing counts as having no matching
            // article.
            if (text::CuentaCaracteres(nombre) <= kLargoNombreArticulo) {
                // UPPER on both sides makes the match ignore letter case: "GORRA roja" finds
                // "Gorra Roja".
                db::Query q(*ctx.trTrans, "SELECT ARTICULO_ID FROM ARTICULOS WHERE UPPER(NOMBRE) = UPPER(:NOMBRE) ");
                q.setParam("NOMBRE", nombre);
                q.execute();
                existente = q.next() ? q.field("ARTICULO_ID").asInt() : 0;
            }
            // Price and SKU are filled only when no article has the title. For an existing name
            // they stay empty, as emptied at entry.
            if (existente == 0) {
                ImporteText = miembro(*item, "price");
                SKU_Tienda = skuDeAtributos(*item);
            }
        }
    } catch (const std::exception&) {
        SKU_Tienda.clear();
        NombreProd.clear();
    }
    return true;
}

bool DescriptArtMercadoLibre(EngineContext& ctx, const std::string& IDProdTienda, const std::string& Access,
                             std::string& Descripcion) {
    Descripcion.clear();
    try {
        const std::string id = text::trim(IDProdTienda);
        // A non-plain id returns an empty description without any request.
        if (!esIdSimple(id)) return true;
        const auto r = JsonValue::tryParse(
            ctx.requests.GetGenerico(urlML("items/" + id + "/description" + consultaToken(Access))));
        if (r) Descripcion = miembro(*r, "plain_text");
    } catch (const std::exception&) {
        Descripcion.clear();
    }
    return true;
}

// The wrapper holds ctx_ by reference, so the context must outlive this object. It returns only
// the description text.
std::string DescripcionesML::DescriptArtMercadoLibre(const std::string& IDProdTienda, const std::string& Token) {
    std::string descripcion;
    mercadolibre::DescriptArtMercadoLibre(ctx_, IDProdTienda, Token, descripcion);
    return descripcion;
}

}  // namespace sorvex::engine::mercadolibre
