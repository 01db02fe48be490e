#pragma once
// The Shopify product push of one account (ArticulosShopifyV2, ...Cta2, ...Cta3): refreshes the
// catalogue snapshot, then creates (POST products.json) or updates (PUT products/{id}.json) a simple
// product for every article of the account changed since the cut-off, sets its stock at the shop's
// locations and removes the article's pending stock-change marks (ZELTAR_ARTMOD_SALDOS_IN) once the
// shop took both the product and its stock. A refused article keeps its marks and comes up again in
// the next run. The push commits once after its loop, with the marks' removal (stock_queue.h); one
// ended by an exception commits nothing and removes no mark: the articles it had sent go again.
//
// Bodies are written by a JSON writer in the shop's member order, every text cleaned with
// LimpiarCadena and escaped by the writer. Ids that go into a path or body must be all digits.
//
// A missing price list or warehouse stops the push (False, nothing sent): otherwise prices of price
// list 0 and the stock of warehouse 0 would reach the shop.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/engine_context.h"
#include "platform/db/db.h"

namespace sorvex::engine::shopify {

// Waits that many milliseconds (the pacing against the shop's request limits). Tests record them.
using Pausa = std::function<void(int ms)>;
void pausaReal(int ms);

// True: the article list was walked (the driver then runs the variant push). False: settings
// missing, snapshot unavailable, or an exception ended the push.
bool ArticulosShopifyV2(EngineContext& ctx, int cuenta, const db::Timestamp& FechaCorte, const Pausa& pausa);

// The article's price in the account's price list as text ("." separator), or empty with the reason
// in ErrorPrecio.
std::string BuscarPrecioShopify(EngineContext& ctx, int ARTICULO_ID, int TIENDA_LINEA_ID, std::string& ErrorPrecio);

// A text value as it goes into a body: cleaned by LimpiarCadena, as a whole body would be.
nlohmann::ordered_json textoCuerpo(std::string valor);
// The shortest decimal of an exact value, as a bare JSON number.
nlohmann::ordered_json numeroCuerpo(const db::Decimal& valor);

// "##0.00": at least one integer digit, two decimals, "." separator.
std::string formatoPrecio(const db::Decimal& valor);

}  // namespace sorvex::engine::shopify
