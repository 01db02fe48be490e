/*
 * Pushes one account's changed variant groups to WooCommerce: corre wraps recorre, which validates
 * the settings, reads the groups and calls grupo for each one. grupo creates or updates the parent
 * product, and filas then sends each of its rows through fila as a variation. The shared state is
 * ctx_ (events, log text, transaction), the account settings, the store ids that Validaciones
 * fills and the counters in r_. Every query's rows are read into a vector and its scope closed
 * before more queries or HTTP requests follow. Whether requests go directly or through the relay
 * is fixed once, in the constructor.
 */
#include "engine/connectors/woocommerce/woocommerce_variants.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/woocommerce/woocommerce_api.h"
#include "engine/core/article_data.h"
#include "engine/core/settings_checks.h"
#include "engine/core/store_log.h"
#include "engine/core/store_workers.h"
#include "platform/net/http_client.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"
#include "shared/plain_id.h"
#include "shared/text_cleaning.h"

namespace sorvex::engine::woocommerce {

namespace {

using Json = nlohmann::ordered_json;
using connectors::JsonValue;

std::string limpio(std::string valor) { return LimpiarCadena(valor); }
// Used only for the log name: Camisa "Polo" becomes Camisa \"Polo\", which the tests expect in the
// event line.
std::string escapado(const std::string& s) { return ReemplazaTodo(s, "\"", "\\\""); }
// "##0.00".
std::string dosDecimales(const db::Decimal& v) { return v.roundHalfUp(2).toString(); }

class PushVariantes {
public:
    // cuenta is 1-based; at(cuenta - 1) throws std::out_of_range for an account outside the list.
    // That happens here, outside corre's handlers, so it reaches the caller. relevo_ is true only
    // for EsOauth exactly "S".
    PushVariantes(EngineContext& ctx, int cuenta)
        : ctx_(ctx), cfg_(ctx.stores.wooCommerce.at(cuenta - 1)), codigo_(storeCode(StoreKind::WooCommerce, cuenta)),
          relevo_(cfg_.EsOauth == "S") {}

    // A cancellation passes through unchanged. Any other exception adds the no-answer line, sends
    // the failure mail and sets ok false. The counters gathered up to that point are still
    // returned, and the summary and store-log row are skipped.
    ResultadoVariantes corre(const db::Timestamp& FechaCorte) {
        try {
            r_.ok = recorre(FechaCorte);
        } catch (const CorridaCancelada&) {
            throw;
        } catch (const std::exception& e) {
            ctx_.mEventos.add("Variantes: Sin respuesta de Woocommerce. Inténtelo nuevamente más tarde.");
            ctx_.mailer.NotificaFalloCorrida(e.what());
            r_.ok = false;
        }
        return r_;
    }

private:
    db::Transaction& tr() { return transaccionPrincipal(ctx_); }
    void linea(const std::string& texto) {
        ctx_.mEventos.add(texto);
        ctx_.gLogEvento += texto + "\r";
    }

    bool recorre(const db::Timestamp& FechaCorte) {
        // Commits earlier pending work on trTrans before the push starts.
        if (ctx_.trTrans->isActive()) ctx_.trTrans->commit();
        tr();
        std::string error, error2;
        // Fills PrecioID_, IdTienda_, AlmacenId_ and OpcionAlm_, which every later query and fila
        // use, so it must run before any group. On failure the push ends with ok false and writes
        // no log row.
        if (!Validaciones(ctx_, codigo_, PrecioID_, IdTienda_, AlmacenId_, OpcionAlm_, error, error2)) return false;

        struct Grupo {
            int64_t id;
            std::string nombre, sku;
        };
        // The group query is closed before grupo runs its own queries and sends requests.
        std::vector<Grupo> grupos;
        {
            db::Query q(tr(),
                        "SELECT VARIANTE_ENC_ID, NOMBRE_VARIANTE AS NOMBRE, VARIANTES, SKU "
                        "FROM ZELTAR_VARIANTES_MODIFICADOS_WC (:TIENDA_ID, :FECHA) "
                        "ORDER BY VARIANTES ASC ");
            q.setParam("TIENDA_ID", IdTienda_);
            q.setParam("FECHA", FechaCorte);
            q.execute();
            while (q.next())
                grupos.push_back({q.field("VARIANTE_ENC_ID").asInt(), q.field("NOMBRE").asString(),
                                  q.field("SKU").asString()});
        }
        for (const Grupo& g : grupos) {
            grupo(g.id, g.nombre, g.sku);
            ctx_.pump();
        }
        // r_.grupos counts every group visited, even one later skipped for having no rows, so this
        // branch is taken only when the query returned no group.
        if (r_.grupos == 0) {
            ctx_.mEventos.add("No se encontraron artículos modificados en el período seleccionado.");
            // The empty case writes this line to gLogEvento on its own, with a space before the
            // "\r", unlike linea.
            ctx_.gLogEvento += "No se encontraron artículos modificados en el período seleccionado. \r";
        } else {
            linea("artículos procesados " + std::to_string(r_.grupos) + ".");
            linea("Se crearon " + std::to_string(r_.creados) + " artículos");
            linea("Se modificaron " + std::to_string(r_.modificados) + " artículos .");
        }
        // Reached only when no exception escaped, so a failed push leaves no store-log row.
        GuardaLog(ctx_, ctx_.gLogEvento, ctx_.gProcesoLog, IdTienda_, "A");
        if (ctx_.trTrans->isActive()) ctx_.trTrans->commit();
        return true;
    }

    // Builds the parent's attributes array, one entry per named attribute with all of its values
    // as options. An attribute with an empty name is skipped, and one with no values still goes,
    // with an empty options array.
    Json atributos(int64_t grupoId) {
        Json lista = Json::array();
        std::vector<std::pair<std::string, int64_t>> filas;
        {
            db::Query q(tr(),
                        "SELECT NOMBRE AS ATRIBUTO, ATRIBUTO_ID "
                        "FROM ZELTAR_VARIANTES_WC_ATRIBUTOS "
                        "WHERE VARIANTE_ENC_ID = :VARIANTE_ENC_ID ");
            q.setParam("VARIANTE_ENC_ID", grupoId);
            q.execute();
            while (q.next()) filas.emplace_back(q.field("ATRIBUTO").asString(), q.field("ATRIBUTO_ID").asInt());
        }
        for (const auto& [nombre, id] : filas) {
            if (nombre.empty()) continue;
            Json opciones = Json::array();
            db::Query q(tr(), "SELECT NOMBRE AS VALOR FROM ZELTAR_ATRIBUTOS_WC_VALORES WHERE ATRIBUTO_ID = :ATRIBUTO_ID ");
            q.setParam("ATRIBUTO_ID", id);
            q.execute();
            while (q.next()) opciones.push_back(limpio(q.field("VALOR").asString()));
            lista.push_back(
                {{"name", limpio(nombre)}, {"position", 0}, {"visible", true}, {"variation", true}, {"options", opciones}});
            ctx_.pump();
        }
        return lista;
    }

    net::HttpResponse envia(const std::string& metodo, const std::string& url, const std::string& cuerpo) {
        return enviaPush(ctx_, metodo, url, cuerpo);
    }
    // Compact dump with non-ASCII left as UTF-8. Invalid UTF-8 is replaced with U+FFFD instead of
    // throwing, so a bad database string cannot end the push.
    static std::string texto(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

    void grupo(int64_t grupoId, const std::string& nombreGrupo, const std::string& skuGrupo) {
        // Counted before any early return below.
        ++r_.grupos;
        const std::string nombre = text::trim(nombreGrupo);
        const std::string sku = text::trim(skuGrupo);
        std::string padre;
        {
            // An empty padre means the group is new and is created. The snapshot match is
            // case-insensitive on the name and SKU and restricted to this process and store.
            db::Query q(tr(),
                        "SELECT FIRST 1 ID_PRINCIPAL FROM ZELTAR_PRODUCTOS_TEMP WHERE UPPER(ENC_VARIANTE) = "
                        "UPPER(:ENC_VARIANTE) AND UPPER(SKU) = UPPER(:SKU) AND PROCESO = :PROCESO "
                        "AND TIENDA = :TIENDA AND ES_VARIANTE = 'S' ");
            q.setParam("ENC_VARIANTE", nombre);
            q.setParam("SKU", sku);
            q.setParam("PROCESO", ctx_.gProceso);
            q.setParam("TIENDA", IdTienda_);
            q.execute();
            if (q.next()) padre = text::trim(q.field("ID_PRINCIPAL").asString());
        }
        const std::string nombreLog = text::citaRespuesta(escapado(nombre));
        Json cuerpo;
        cuerpo["name"] = limpio(nombre);
        // Only a create sends the SKU, stock handling and placeholder descriptions; an update
        // sends name, type and attributes only. manage_stock is the string "true" here, while
        // variations send a boolean.
        if (padre.empty()) cuerpo["sku"] = limpio(sku);
        cuerpo["type"] = "variable";
        if (padre.empty()) {
            cuerpo["manage_stock"] = "true";
            cuerpo["description"] = "description";
            cuerpo["short_description"] = "short_description";
        }
        cuerpo["attributes"] = atributos(grupoId);

        {
            db::Query q(tr(),
                        "SELECT COUNT(*) CONTEO FROM ZELTAR_VARIANTES_WC_DET A "
                        "INNER JOIN ARTICULOS B ON (B.ARTICULO_ID = A.ARTICULO_ID) "
                        "WHERE VARIANTE_ENC_ID = :VARIANTE_ENC_ID ");
            q.setParam("VARIANTE_ENC_ID", grupoId);
            q.execute();
            // A group with no detail rows joined to an existing article sends nothing and changes
            // neither creados nor modificados.
            if (!q.next() || q.field("CONTEO").asInt() < 1) return;
        }
        // A stored id that is not plain is refused before any URL is built from it.
        if (!padre.empty() && !esIdSimple(padre)) {
            ctx_.mEventos.add("  El artículo " + nombreLog + " no se envió: el identificador de WooCommerce \"" +
                              text::citaRespuesta(padre) + "\" no es válido.");
            return;
        }

        net::HttpResponse r;
        const std::string body = texto(cuerpo);
        // Relay: a GET with the body Base64-encoded in enc, and for an update the parent id in ID.
        // Direct: a POST to products, or a PUT to products/<id>.
        if (relevo_)
            r = envia("GET",
                      padre.empty() ? urlRelevo(cfg_, "v2/crea_variante_b1.php", {{"enc", cifraBase64(body)}})
                                    : urlRelevo(cfg_, "v2/update_variante_b1.php", {{"ID", padre}, {"enc", cifraBase64(body)}}),
                      {});
        else
            r = padre.empty() ? envia("POST", urlDirecta(cfg_, "wp-json/wc/v3/products?"), body)
                              : envia("PUT", urlDirecta(cfg_, "wp-json/wc/v3/products/" + padre + "?"), body);

        // Which counter goes up depends only on the status: a create answered 200 counts as
        // modified.
        if (r.status == 200 || r.status == 201) {
            ctx_.mEventos.add("Procesando artículo: " + nombreLog + " SKU: " + text::citaRespuesta(sku));
            if (padre.empty()) {
                const std::optional<JsonValue> json = JsonValue::tryParse(r.body);
                // The exception reaches corre and ends the whole push with the failure mail.
                if (!json) throw std::runtime_error("Respuesta incorrecta.");
                padre = text::trim(json->text("id"));
            }
            (r.status == 200 ? r_.modificados : r_.creados)++;
        } else if (!padre.empty()) {
            ctx_.mEventos.add("  Error al solicitar el acceso a WooCommerce: " + std::string("  Código: ") +
                              std::to_string(r.status) + ".\r Problema: " + "  Error en el artículo " + nombreLog + "\r\r");
            // The variations still go to the parent the shop holds.
        } else {
            // Without a parent the rows would go to an empty parent id: none is sent.
            ctx_.mEventos.add("  Error al solicitar el acceso a WooCommerce: " + std::string("  Código: ") +
                              std::to_string(r.status) + ".\r Problema: " + "  Error de envio - " +
                              text::citaRespuesta(r.body) + "\r");
            return;
        }
        // An id the shop just returned is checked as well, so an odd reply id sends no rows.
        if (!esIdSimple(padre)) {
            ctx_.mEventos.add("  El artículo " + nombreLog + " no se envió: el identificador de WooCommerce \"" +
                              text::citaRespuesta(padre) + "\" no es válido.");
            return;
        }
        filas(grupoId, padre);
    }

    // All rows are read first, then each is sent, with ctx_.pump() between them.
    void filas(int64_t grupoId, const std::string& padre) {
        struct Fila {
            int articulo;
            std::string clave, valor[3], atributo[3];
        };
        std::vector<Fila> filas;
        {
            db::Query q(tr(),
                        "SELECT A.VARIANTE_DET_ID, A.VARIANTE_ENC_ID, A.ARTICULO_ID, A.CLAVE_ARTICULO, A.VALOR_ID_1, "
                        "A.VALOR_ID_2, A.VALOR_ID_3, B.NOMBRE AS ARTICULO, VAL1.NOMBRE AS VALOR1, VAL2.NOMBRE AS VALOR2, "
                        "VAL3.NOMBRE AS VALOR3, ATR1.NOMBRE AS ATRIBUTO1, ATR2.NOMBRE AS ATRIBUTO2, ATR3.NOMBRE AS ATRIBUTO3 "
                        "FROM ZELTAR_VARIANTES_WC_DET A "
                        "INNER JOIN ARTICULOS B ON (B.ARTICULO_ID = A.ARTICULO_ID) "
                        "LEFT JOIN ZELTAR_ATRIBUTOS_WC_VALORES VAL1 ON (A.VALOR_ID_1 = VAL1.VALOR_ID) "
                        "LEFT JOIN ZELTAR_ATRIBUTOS_WC_VALORES VAL2 ON (A.VALOR_ID_2 = VAL2.VALOR_ID) "
                        "LEFT JOIN ZELTAR_ATRIBUTOS_WC_VALORES VAL3 ON (A.VALOR_ID_3 = VAL3.VALOR_ID) "
                        "LEFT JOIN ZELTAR_VARIANTES_WC_ATRIBUTOS ATR1 ON (VAL1.ATRIBUTO_ID = ATR1.ATRIBUTO_ID) "
                        "LEFT JOIN ZELTAR_VARIANTES_WC_ATRIBUTOS ATR2 ON (VAL2.ATRIBUTO_ID = ATR2.ATRIBUTO_ID) "
                        "LEFT JOIN ZELTAR_VARIANTES_WC_ATRIBUTOS ATR3 ON (VAL3.ATRIBUTO_ID = ATR3.ATRIBUTO_ID) "
                        "WHERE A.VARIANTE_ENC_ID = :VARIANTE_ENC_ID ");
            q.setParam("VARIANTE_ENC_ID", grupoId);
            q.execute();
            while (q.next()) {
                // Each row carries up to three value/attribute name pairs from the left joins.
                Fila f{static_cast<int>(q.field("ARTICULO_ID").asInt()), q.field("CLAVE_ARTICULO").asString(), {}, {}};
                for (int i = 0; i < 3; ++i) {
                    f.valor[i] = q.field("VALOR" + std::to_string(i + 1)).asString();
                    f.atributo[i] = q.field("ATRIBUTO" + std::to_string(i + 1)).asString();
                }
                filas.push_back(std::move(f));
            }
        }
        for (const Fila& f : filas) {
            fila(f.articulo, text::trim(f.clave), f.valor, f.atributo, padre);
            ctx_.pump();
        }
    }

    void fila(int articulo, const std::string& clave, const std::string (&valores)[3], const std::string (&atributos)[3],
              const std::string& padre) {
        // A row without a first value is skipped completely, with no price lookup and no request.
        if (valores[0].empty()) return;
        DatosVarianteEntrada e;
        e.OpcionAlm = OpcionAlm_;
        e.Tienda = std::string(codigo_);
        e.ClaveArticulos = clave;
        e.IdTienda = IdTienda_;
        e.AlmacenId = AlmacenId_;
        e.PrecioID = PrecioID_;
        e.ArticuloID = articulo;
        e.TipoStock = cfg_.TipoStock;
        e.TipoClienteID = cfg_.TipoClienteID;
        DatosVarianteResultado d;
        // Fills d with the article's price and units for the price list, warehouse and stock
        // settings of this account.
        DatosProcesarVariante(ctx_, e, d);

        std::string variacion;
        {
            // A variation is known when the snapshot holds its SKU for this store under this
            // parent id; unlike the parent lookup, there is no process filter.
            db::Query q(tr(),
                        "SELECT FIRST 1 ID_PRINCIPAL FROM ZELTAR_PRODUCTOS_TEMP WHERE TIENDA = :TIENDA "
                        "AND UPPER(SKU) = UPPER(:SKU) AND ID_SECUNDARIO = :ID_SECUNDARIO ");
            q.setParam("TIENDA", IdTienda_);
            q.setParam("SKU", clave);
            q.setParam("ID_SECUNDARIO", padre);
            q.execute();
            if (q.next()) variacion = text::trim(q.field("ID_PRINCIPAL").asString());
        }
        // Negative stock is sent as zero: -2 becomes "0.00".
        const db::Decimal stock = d.UnidadesArt < db::Decimal() ? db::Decimal() : d.UnidadesArt;
        Json cuerpo;
        // Price and stock are sent as two-decimal strings rounded half up: 1234.5 becomes
        // "1234.50".
        cuerpo["regular_price"] = dosDecimales(d.PrecioArt);
        cuerpo["sku"] = limpio(clave);
        cuerpo["manage_stock"] = true;
        cuerpo["stock_quantity"] = dosDecimales(stock);
        Json lista = Json::array();
        // The first pair always goes, and the second and third only when their value is set. A row
        // with (CH, none, Rojo) gives Talla/CH and Color/Rojo.
        for (int i = 0; i < 3; ++i)
            if (i == 0 || !valores[i].empty())
                lista.push_back({{"name", limpio(text::trim(atributos[i]))}, {"option", limpio(text::trim(valores[i]))}});
        cuerpo["attributes"] = lista;

        if (!variacion.empty() && !esIdSimple(variacion)) {
            ctx_.mEventos.add("  La variante " + text::citaRespuesta(clave) +
                              " no se envió: el identificador de WooCommerce \"" + text::citaRespuesta(variacion) +
                              "\" no es válido.");
            return;
        }
        // A failure here costs only this row: it is logged as "Procesar variante" and the next row
        // follows.
        try {
            const std::string body = texto(cuerpo);
            net::HttpResponse r;
            if (relevo_)
                r = envia("GET",
                          variacion.empty()
                              ? urlRelevo(cfg_, "v2/crea_variante_b2.php", {{"ID", padre}, {"enc", cifraBase64(body)}})
                              : urlRelevo(cfg_, "v2/update_variante_b2.php",
                                          {{"ID", padre}, {"IDVAR", variacion}, {"enc", cifraBase64(body)}}),
                          {});
            else
                r = variacion.empty()
                        ? envia("POST", urlDirecta(cfg_, "wp-json/wc/v3/products/" + padre + "/variations?"), body)
                        : envia("PUT",
                                urlDirecta(cfg_, "wp-json/wc/v3/products/" + padre + "/variations/" + variacion + "?"),
                                body);
            // Variation results are logged but never counted in r_.
            if (r.status == 200 || r.status == 201) {
                ctx_.mEventos.add("  Procesando variante: " + text::citaRespuesta(clave));
                return;
            }
            std::string mensaje;
            const std::optional<JsonValue> json = JsonValue::tryParse(r.body);
            // Uses the shop's "message" when the reply is a JSON object that has one; otherwise
            // "Error 1001" with the quoted raw body.
            const JsonValue* m = json && json->isObject() ? json->find("message") : nullptr;
            mensaje = m ? text::citaRespuesta(m->asText()) : "  Error 1001 - " + text::citaRespuesta(r.body);
            ctx_.mEventos.add("  Error al solicitar el acceso a WooCommerce: " + std::string("  Código: ") +
                              std::to_string(r.status) + ".\r Problema: " + mensaje + "\r");
        } catch (const CorridaCancelada&) {
            throw;
        } catch (const std::exception&) {
            ctx_.mEventos.add("  Procesar variante: " + text::citaRespuesta(clave));
        }
    }

    EngineContext& ctx_;
    const WooCommerceSettings& cfg_;
    std::string_view codigo_;
    bool relevo_;
    // Zero until Validaciones fills them.
    int PrecioID_ = 0, IdTienda_ = 0, AlmacenId_ = 0;
    std::string OpcionAlm_;
    ResultadoVariantes r_;
};

}  // namespace

// A fresh PushVariantes per call, so the counters start at zero each time.
ResultadoVariantes VariantesWooCommerce(EngineContext& ctx, int cuenta, const db::Timestamp& FechaCorte) {
    return PushVariantes(ctx, cuenta).corre(FechaCorte);
}

}  // namespace sorvex::engine::woocommerce
