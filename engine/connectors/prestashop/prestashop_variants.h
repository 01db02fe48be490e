#pragma once
// The PrestaShop variant push (VariantesPrestaShop): for every variant group of the account changed
// since the cut-off (ZELTAR_VARIANTES_MODIFICADOS_PS), each combination linked to an Ordaxis article
// gets that article's stock through the shop's webservice (PUT of its stock_available), and then the
// product gets the highest price among the combinations sent (the product read and rewritten whole,
// prestashop_webservice.h), PUT to the product id of the last combination sent. A combination whose
// stock or price cannot be read is passed over with a line naming its attributes: nothing is sent for
// it and it does not raise the group's price.
//
// At the end the run's catalogue snapshot rows (ctx.gProceso, written by the article push) are deleted
// and the main transaction committed, also when no group changed. Any other failure ends the push with
// "Error al sincronizar artículos variantes: COD: " + step marker + " - " + message, rolls the main
// transaction back and mails the failure notice (Mailer::NotificaFalloCorrida).
//
// Settings read: ctx.stores.prestaShop (TipoStock) and the "PS" account row (URL, ACCESS_TOKEN).
#include "engine/core/engine_context.h"

namespace sorvex::engine::prestashop {

struct ResultadoVariantesPS {
    bool ok = false;  // the group loop completed
    int procesadas = 0;
    int modificadas = 0;
};

ResultadoVariantesPS VariantesPrestaShop(EngineContext& ctx, const db::Timestamp& FechaCorte);

// The stock and the price with taxes of one combination's article (both with four decimals): stock
// by the account's warehouse option and stock type, price in the price list's currency for the
// article, today. False, with both left at 0, when they could not be read.
bool DatosProcesarVariantesPS(EngineContext& ctx, const std::string& OpcionAlm, const std::string& Tienda,
                              const std::string& TipoStock, int IdTienda, int AlmacenId, int ArticuloID, int PrecioID,
                              db::Decimal& UnidadesArt, db::Decimal& PrecioArt);

}  // namespace sorvex::engine::prestashop
