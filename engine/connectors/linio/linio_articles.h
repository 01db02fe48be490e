#pragma once
// The Linio article push (ArticulosLinio): every article configured for the account (changed or not)
// becomes a Seller Center product. An article whose link row holds the store SKU is updated
// (ProductUpdate, that SKU, no pictures), any other is created (ProductCreate, SellerSku = the
// article's key of key role 0) and its link records the SellerSku sent, so the next run updates it.
// Every value is XML-escaped. A refused request (status, ErrorResponse or a reply that is not Seller
// Center's) leaves the article's link as it was and the push goes on; a transport or database failure
// ends the push with "Error al sincronizar artículos: " + message. At the end the run's catalogue
// snapshot rows (ctx.gProceso) are deleted, the store log is saved and the main transaction committed.
#include <string>

#include "engine/core/article_data.h"
#include "engine/core/engine_context.h"

namespace sorvex::engine::linio {

// The product XML of a creation or an update (one line, values escaped).
std::string XmlCreaProducto(const std::string& sellerSku, const std::string& nombre, const db::Decimal& precio,
                            const db::Decimal& unidades);
std::string XmlEditaProducto(const std::string& sellerSku, const std::string& nombre, const db::Decimal& precio,
                             const db::Decimal& unidades);

struct ResultadoPushLinio {
    bool ok = false;  // the push reached its end
    int procesados = 0, creados = 0, modificados = 0;
};
ResultadoPushLinio ArticulosLinio(EngineContext& ctx);

}  // namespace sorvex::engine::linio
