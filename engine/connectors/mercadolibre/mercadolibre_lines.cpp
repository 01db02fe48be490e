/*
 * Turns the items of one Mercado Libre order into prepared document rows. Each item is matched to
 * an article by SKU key, then, when creation is allowed, by exact title, and otherwise created
 * through the document writer. Each found item is then handed to the stage callback. Helpers
 * compute the shipping cost, the store commission from the order's payments, and a line's total,
 * rounding amounts to four decimals half-even. Items with no article are counted and logged
 * instead of staged.
 */
#include "engine/connectors/mercadolibre/mercadolibre_lines.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "engine/connectors/mercadolibre/mercadolibre_account.h"
#include "engine/connectors/mercadolibre/mercadolibre_lookups.h"
#include "engine/core/customer.h"
#include "platform/net/http_client.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"
#include "shared/plain_id.h"
#include "platform/text/characters.h"

namespace sorvex::engine::mercadolibre {

using connectors::JsonValue;
using db::Decimal;

namespace {

// Zero at scale 4, the scale every returned amount is rounded to.
const Decimal kCero(0, 4);

// Half-even at four decimals: 1.23445 becomes 1.2344 and 1.23455 becomes 1.2346.
Decimal importe(const Decimal& valor) { return valor.roundHalfEven(4); }

// A member read as an amount, 0 when it is missing or no number.
Decimal importeOCero(const JsonValue& v, std::string_view nombre) {
    const JsonValue* m = v.find(nombre);
    if (!m || m->isNull() || m->isObject() || m->isArray()) return kCero;
    // Text that is no number falls back to zero before rounding, so "abc" gives 0.0000.
    return importe(connectors::decimalDeTexto(m->asText()).value_or(kCero));
}

// A text member, trimmed; "" when missing or null.
std::string textoOpcional(const JsonValue& v, std::string_view nombre) {
    const JsonValue* m = v.find(nombre);
    return m ? text::trim(m->asText()) : std::string();
}

std::string minusculas(std::string texto) {
    // The cast to unsigned char keeps bytes above 127 out of std::tolower's undefined range. Only
    // ASCII letters change.
    std::transform(texto.begin(), texto.end(), texto.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return texto;
}


int64_t articuloPorClave(db::Transaction& tr, const std::string& clave) {
    // The join keeps a key whose article row is gone from matching. FIRST 1 picks one when a key
    // repeats.
    db::Query q(tr,
                "SELECT FIRST 1 C.ARTICULO_ID FROM CLAVES_ARTICULOS C "
                "JOIN ARTICULOS A ON A.ARTICULO_ID = C.ARTICULO_ID WHERE C.CLAVE_ARTICULO = :CLAVE");
    q.setParam("CLAVE", clave);
    q.execute();
    const int64_t id = q.next() ? q.field(0).asInt() : 0;
    return id > 0 ? id : 0;
}

int64_t articuloPorNombre(db::Transaction& tr, const std::string& nombre) {
    // An exact comparison, unlike the item look-up's UPPER match.
    db::Query q(tr, "SELECT FIRST 1 ARTICULO_ID FROM ARTICULOS WHERE NOMBRE = :NOMBRE");
    q.setParam("NOMBRE", nombre);
    q.execute();
    const int64_t id = q.next() ? q.field(0).asInt() : 0;
    return id > 0 ? id : 0;
}

}  // namespace

Decimal CostoEnvioML(const JsonValue& envio) {
    const JsonValue& opcion = envio.object("shipping_option");
    // A missing processing_time counts as present ("N"). Only a present but empty one gives zero
    // shipping.
    const std::string tiempo = opcion.has("processing_time") ? opcion.text("processing_time") : std::string("N");
    if (tiempo.empty()) return kCero;
    try {
        return importe(opcion.decimal("list_cost"));
    } catch (const connectors::JsonError&) {
        return kCero;
    }
}

Decimal ComisionML(EngineContext& ctx, int cuenta, const std::string& pagos, const Decimal& costoEnvio) {
    const MercadoLibreSettings* s = cuentaML(ctx, cuenta);
    // Without the account, seller and token are sent empty.
    const std::string consulta = "?seller=" + net::percentEncode(s ? s->UserID : "") +
                                 "&access_token=" + net::percentEncode(s ? s->Access_token : "");
    Decimal comision = kCero;
    size_t inicio = 0;
    // The <= also handles the last piece. For "11, 22" the pieces are "11" and "22"; after "22",
    // coma equals size and inicio passes it, ending the loop. An empty string gives one empty
    // piece, which is skipped.
    while (inicio <= pagos.size()) {
        const size_t coma = std::min(pagos.find(',', inicio), pagos.size());
        const std::string pago = text::trim(std::string_view(pagos).substr(inicio, coma - inicio));
        inicio = coma + 1;
        // A payment id that is not plain is a failed look-up: it adds nothing.
        if (pago.empty() || !esIdSimple(pago)) continue;
        const auto reply =
            JsonValue::tryParse(ConsultaOrdenML(ctx, urlMP("v1/payments/" + pago + consulta), "el pago " + pago));
        // A payment whose reply is not a JSON object adds nothing.
        if (!reply || !reply->isObject()) continue;
        for (const JsonValue& cargo : reply->array("charges_details").items()) {
            if (const JsonValue* tipo = cargo.find("type")) {
                // Lower-cased first, so "Coupon" and "CASHBACK" are skipped too.
                const std::string t = minusculas(tipo->asText());
                if (t == "cashback" || t == "coupon") continue;
            }
            const JsonValue& cuentas = cargo.object("accounts");
            const JsonValue* de = cuentas.find("from");
            const JsonValue* para = cuentas.find("to");
            // The collector-to-me charge is skipped only while a shipping cost is given. That cost
            // is added once at the end, so a zero shipping cost keeps the charge in the sum.
            if (de && para && de->asText() == "collector" && para->asText() == "me" && costoEnvio > kCero) continue;
            comision += importe(cargo.object("amounts").decimal("original"));
        }
    }
    return comision + costoEnvio;
}

// A positive gross_price is the total as given. Otherwise it is (unit_price + discount) ×
// quantity; for example, 100, 5 and 2 give 210.
Decimal TotalPartidaML(EngineContext& ctx, int cuenta, const std::string& orderId, const JsonValue& linea) {
    const Decimal precio = importeOCero(linea, "unit_price");
    const Decimal cantidad = importeOCero(linea, "quantity");
    const Decimal bruto = importe(linea.decimal("gross_price"));
    if (bruto > kCero) return bruto;
    Decimal descuento = kCero;
    const std::string elemento = linea.trimmed("element_id");
    if (!elemento.empty()) {
        std::string error;
        descuento = ObtenerDescuentoItemOrdenML(ctx, orderId, elemento, cuenta, error);
        // A failed discount look-up throws, so the line gets no total built from a missing
        // discount.
        if (!error.empty()) throw std::runtime_error("Error al consultar el gross_price: " + error);
    }
    return importe((precio + descuento) * cantidad);
}

LineasML PreparaLineasML(EngineContext& ctx, EscritorDocumentos& escritor, int cuenta, bool creaArticulos,
                         const std::string& orderId, const JsonValue& orden,
                         const std::function<void(const connectors::FilaPreparada&)>& stage) {
    LineasML lineas;
    const MercadoLibreSettings* s = cuentaML(ctx, cuenta);
    for (const JsonValue& linea : orden.array("order_items").items()) {
        const JsonValue& item = linea.object("item");
        const std::string itemId = textoOpcional(item, "id");
        const std::string titulo = textoOpcional(item, "title");
        std::string sku = textoOpcional(item, "seller_sku");
        // Without a seller_sku on the item, the SKU is looked up by the item's id.
        if (sku.empty()) sku = BuscaSKUMercadoLibre(ctx, itemId);
        const bool skuLargo = text::CuentaCaracteres(sku) > 20;
        if (skuLargo) ctx.mEventos.add(std::string(textos::kSkuExcede));

        // The key is searched with CortaTexto(sku, 20), so an over-long SKU is still tried against
        // keys.
        int64_t articulo = sku.empty() ? 0 : articuloPorClave(*ctx.trTrans, CortaTexto(sku, 20));
        // The name look-up and creation happen only when creaArticulos is set; otherwise an
        // unmatched SKU leaves the line missing.
        if (articulo == 0 && creaArticulos) {
            articulo = articuloPorNombre(*ctx.trTrans, CortaTexto(titulo, 200));
            if (articulo == 0) {
                if (skuLargo) {
                    // A long SKU is never used to create an article. Its warning is logged a
                    // second time here, instead of creating one.
                    ctx.mEventos.add(std::string(textos::kSkuExcede));
                } else {
                    const int64_t creado = escritor.CreaArticulo(titulo, sku, itemId, s ? s->Access_token : "",
                                                                 importeOCero(linea, "unit_price"));
                    // A non-positive result from CreaArticulo leaves the line as missing.
                    articulo = creado > 0 ? creado : 0;
                }
            }
        }

        if (articulo > 0) {
            ++lineas.encontradas;
            connectors::FilaPreparada fila;
            fila.articuloId = articulo;
            // Only the total is rounded by TotalPartidaML. Price, units and fee are passed as
            // read.
            fila.totalPartida = TotalPartidaML(ctx, cuenta, orderId, linea);
            fila.precioUnitario = linea.decimal("unit_price");
            fila.unidades = linea.decimal("quantity");
            fila.comisionTienda = linea.decimal("sale_fee");
            stage(fila);
            // Pumped after each staged row.
            ctx.pump();
        } else {
            ++lineas.faltantes;
            // Missing lines log title and SKU when a SKU exists, otherwise the no-SKU message and
            // the title.
            if (!sku.empty()) {
                registraML(ctx, textos::kNoEncontrado);
                registraML(ctx, std::string(textos::kNombre) + text::citaRespuesta(titulo));
                registraML(ctx, std::string(textos::kClave) + text::citaRespuesta(sku));
            } else {
                registraML(ctx, textos::kSinSku);
                registraML(ctx, std::string(textos::kNombre) + text::citaRespuesta(titulo));
            }
        }
    }
    // The caller receives how many items were staged and how many had no article.
    return lineas;
}

}  // namespace sorvex::engine::mercadolibre
