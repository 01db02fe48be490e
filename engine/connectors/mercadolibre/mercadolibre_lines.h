#pragma once
// The per-order work of the Mercado Libre order pull that the document depends on: every line of an
// order mapped to an Ordaxis article and its amounts computed, and the marketplace commission
// (payments' charges plus shipping cost) that the account can grant as an extra discount.
//
// Amounts are exact decimals with four decimals; numbers are read from the reply's own text. A member
// the computation needs that is missing or not a number fails the order: the functions throw, and the
// pull's per-order guard writes the line and rolls the order back.
#include <functional>
#include <string>
#include <string_view>

#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/common/order_pull.h"
#include "engine/core/document_writer.h"
#include "engine/core/engine_context.h"

namespace sorvex::engine::mercadolibre {

namespace textos {
inline constexpr std::string_view kSkuExcede = "  El SKU excede el tamaño máximo de 20 caracteres ";
inline constexpr std::string_view kNoEncontrado = "  artículo no encontrado en Ordaxis: ";
inline constexpr std::string_view kNombre = "    Nombre: ";
inline constexpr std::string_view kClave = "    Clave:  ";
inline constexpr std::string_view kSinSku = "  El artículo no cuenta con SKU en Mercado Libre: ";
}  // namespace textos

// The shipping cost of a shipment: its shipping option's list_cost when processing_time is absent or
// a non-empty text, else 0 (a list_cost that is no number gives 0). No shipping_option: throws.
db::Decimal CostoEnvioML(const connectors::JsonValue& envio);

// The commission of an order: for each plain payment id of the comma-separated list (each requested
// once from Mercado Pago with account `cuenta`'s token), the `amounts.original` of every charge that is
// not a cashback or coupon, and not the collector-to-me charge when there is a shipping cost; then the
// shipping cost. A payment refused for good (404, another 4xx) adds nothing; one answered 429 or 5xx
// (ConsultaPendiente), a transport failure, a payment without charges_details, or a charge without
// accounts or amounts or whose original is no number, throws.
db::Decimal ComisionML(EngineContext& ctx, int cuenta, const std::string& pagos, const db::Decimal& costoEnvio);

// The total of one order line: gross_price when above 0, otherwise (unit_price + the line's discount)
// x quantity, the discount asked from Mercado Libre when the line has an element id.
db::Decimal TotalPartidaML(EngineContext& ctx, int cuenta, const std::string& orderId,
                           const connectors::JsonValue& linea);

struct LineasML {
    int encontradas = 0;  // lines with an article (staged)
    int faltantes = 0;    // lines without one (reported)
};

// Maps every element of the order's order_items, in order: the SKU (seller_sku, or the listing's
// attributes), the article by its first 20 characters among the article keys, and with creation on
// ('S') by the title among the article names, or created. Found lines are handed to `stage`; missing
// ones are reported in both logs.
LineasML PreparaLineasML(EngineContext& ctx, EscritorDocumentos& escritor, int cuenta, bool creaArticulos,
                         const std::string& orderId, const connectors::JsonValue& orden,
                         const std::function<void(const connectors::FilaPreparada&)>& stage);

}  // namespace sorvex::engine::mercadolibre
