#pragma once
// Two read-only look-ups on one Mercado Libre listing, used where an Ordaxis article is made from a
// listing (the order pull's article creation, the utilities window that imports listings). Neither
// raises: a refused read leaves the outputs empty (and GetGenerico's line in the store log), any other
// failure empties them as described.
#include <string>

#include "engine/core/document_writer.h"
#include "engine/core/engine_context.h"

namespace sorvex::engine::mercadolibre {

// Reads the listing (no token). Out: NombreProd its title; EsVariante 'S' when it has variations,
// else 'N'; for a listing without variations whose title no Ordaxis article carries (by name, letter
// case ignored): ImporteText its price and SKU_Tienda a SKU from its attributes (the first
// "SELLER_SKU" with a value, else the first "SELLER_SKU", "ALPHANUMERIC_MODEL", "GTIN" or "MODEL"
// with a value, trimmed). SKU_Tienda and ImporteText are emptied at entry; a reply that is not JSON
// leaves NombreProd and EsVariante as the caller set them; any other failure (the transport, a
// member of the wrong kind, an id that is not plain) empties SKU_Tienda and NombreProd. The result
// carries nothing.
bool DatosArtMercadoLibre(EngineContext& ctx, const std::string& IDProdTienda, std::string& SKU_Tienda,
                          std::string& NombreProd, std::string& ImporteText, std::string& EsVariante);

// The listing's plain-text description read with the seller's token; empty on any failure. The
// result carries nothing.
bool DescriptArtMercadoLibre(EngineContext& ctx, const std::string& IDProdTienda, const std::string& Access,
                             std::string& Descripcion);

// The document writer's description look-up (article creation of the order pull).
class DescripcionesML : public DescripcionArticuloML {
public:
    explicit DescripcionesML(EngineContext& ctx) : ctx_(ctx) {}
    std::string DescriptArtMercadoLibre(const std::string& IDProdTienda, const std::string& Token) override;

private:
    EngineContext& ctx_;
};

}  // namespace sorvex::engine::mercadolibre
