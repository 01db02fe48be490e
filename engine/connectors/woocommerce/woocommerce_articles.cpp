/*
 * Sends the engine's articles to WooCommerce shops in two ways. PushCuenta serves any account:
 * after Validaciones and a snapshot of the shop's products, it takes the articles changed since
 * the cutoff from a ColaSaldos queue. It builds each article through DatosProcesarArtV2 and
 * creates or updates it with one request, sent directly or through the relay when EsOauth is "S";
 * every accepted request settles the article in the queue, which is confirmed at the end.
 * PushBloques serves account 1: it pages through ZELTAR_CATEGORIAS_ARTICULOS 25 rows at a time,
 * sends each page's create and update bodies as one batch, and matches the answer back by position
 * to record the stock sent. Both write progress and a closing summary to ctx.mEventos and return a
 * ResultadoArticulos.
 */
#include "engine/connectors/common/stock_queue.h"
#include "engine/connectors/woocommerce/woocommerce_articles.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/connectors/common/json_number.h"
#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/woocommerce/woocommerce_api.h"
#include "engine/connectors/woocommerce/woocommerce_catalogue.h"
#include "engine/core/article_data.h"
#include "engine/core/article_list.h"
#include "engine/core/engine.h"
#include "engine/core/settings_checks.h"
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
using connectors::NumeroJson;

// A text value as it goes into a body or field list: cleaned like a whole body would be.
std::string limpio(std::string valor) { return LimpiarCadena(valor); }

// The relay reads its fields with a backslash before every double quote.
std::string conComillasEscapadas(const std::string& s) { return ReemplazaTodo(s, "\"", "\\\""); }

// Stock sent: whole units, never below 0.
db::Decimal stockEnviado(const db::Decimal& unidades) {
    // The value is truncated toward zero and then floored at 0: 3.9 becomes 3, while -2.5
    // truncates to -2 and is then raised to 0.
    const db::Decimal u = unidades.round(0, db::Rounding::Truncate);
    return u < db::Decimal() ? db::Decimal() : u;
}

// The article's image addresses for the account, in the order stored.
std::vector<std::string> imagenesArticulo(EngineContext& ctx, int articulo, int IdTienda) {
    // Empty and null IMAGEN rows are filtered out in SQL, so every returned address is non-empty.
    db::Query q(transaccionPrincipal(ctx),
                "SELECT IMAGEN FROM ZELTAR_IMAGENES_ARTICULOS "
                "WHERE ARTICULO_ID = :ARTICULO_ID AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID "
                "AND (IMAGEN <> '' AND IMAGEN IS NOT NULL) ");
    q.setParam("ARTICULO_ID", articulo);
    q.setParam("TIENDA_LINEA_ID", IdTienda);
    q.execute();
    std::vector<std::string> out;
    while (q.next()) out.push_back(q.field("IMAGEN").asString());
    return out;
}

Json listaImagenes(const std::vector<std::string>& fotos) {
    Json lista = Json::array();
    // position is the 0-based index, so the first address read becomes the shop's first image.
    for (size_t i = 0; i < fotos.size(); ++i) lista.push_back({{"src", limpio(fotos[i])}, {"position", i}});
    return lista;
}

// The closing lines of an article push.
void resumen(EventLog& eventos, const ResultadoArticulos& r) {
    // When nothing was processed, only this one line is written; the created and modified counts
    // are not shown.
    if (r.procesados == 0) {
        eventos.add("No se encontraron artículos con cambios en el periodo indicado.");
        return;
    }
    eventos.add("artículos procesados " + std::to_string(r.procesados) + ".");
    eventos.add("Se crearon " + std::to_string(r.creados) + " artículos");
    eventos.add("Se modificaron " + std::to_string(r.actualizados) + " artículos .");
}

class PushCuenta {
public:
    // cfg_ refers into ctx.stores.wooCommerce, and at(cuenta - 1) throws out_of_range outside the
    // list, so cuenta is 1-based. EsOauth "S" sends every request of this push through the relay.
    PushCuenta(EngineContext& ctx, int cuenta)
        : ctx_(ctx), cuenta_(cuenta), cfg_(ctx.stores.wooCommerce.at(cuenta - 1)),
          codigo_(storeCode(StoreKind::WooCommerce, cuenta)), relevo_(cfg_.EsOauth == "S") {}

    // A cancelled run is rethrown so that the caller stops. Any other exception becomes one event
    // line with ok = false, and the counts reached so far are kept.
    ResultadoArticulos corre(const db::Timestamp& FechaCorte) {
        try {
            r_.ok = recorre(FechaCorte);
        } catch (const CorridaCancelada&) {
            throw;
        } catch (const std::exception& e) {
            const std::string texto = e.what();
            // An error text mentioning "Access" is reported as the shop not answering, without the
            // exception's own text.
            ctx_.mEventos.add(texto.find("Access") != std::string::npos
                                  ? std::string("Sin respuesta de Woocommerce. Inténtelo nuevamente más tarde.")
                                  : "Error al sincronizar artículos wc: " + texto);
            r_.ok = false;
        }
        return r_;
    }

private:
    bool recorre(const db::Timestamp& FechaCorte) {
        // Makes sure the main transaction is active before the checks and look-ups that follow.
        transaccionPrincipal(ctx_);
        std::string error, error2;
        // A check that could not finish stops the push as a missing setting does: otherwise the
        // prices of price list 0 would reach the shop.
        if (!Validaciones(ctx_, codigo_, PrecioID_, IdTienda_, AlmacenId_, OpcionAlm_, error, error2) ||
            text::trim(error) == "S") {
            ctx_.mEventos.add("No fue posible sincronizar artículos, revise su configuración.  ");
            return false;
        }
        // A failed snapshot stops the push before the queue is read or any article is sent.
        BuscarArticulosLocales(ctx_, IdTienda_);
        if (!TemArtWooCm(ctx_, cuenta_, IdTienda_)) {
            ctx_.mEventos.add("Ocurrió un problema al consultar sus productos en Woocommerce, intentelo más tarde. ");
            return false;
        }

        // The changed articles come from the stock queue for this store line and cutoff, and are
        // handled one at a time in the order returned.
        const std::vector<int> lista = cola_.modificados(transaccionPrincipal(ctx_), IdTienda_, FechaCorte);
        for (int articulo : lista) {
            articuloUno(articulo);
            ++r_.procesados;
            // Gives the interface a turn after each article.
            ctx_.pump();
        }
        // Reached only after every article was handled: an exception out of the loop skips both
        // the confirmation and the summary.
        cola_.confirma(*ctx_.trTrans);
        resumen(ctx_.mEventos, r_);
        return true;
    }

    // Builds the input for DatosProcesarArtV2 from the values Validaciones returned and from the
    // account's settings.
    DatosArticuloEntrada entrada(int articulo) const {
        DatosArticuloEntrada e;
        e.OpcionAlm = OpcionAlm_;
        e.Tienda = std::string(codigo_);
        e.IdTienda = IdTienda_;
        e.AlmacenId = AlmacenId_;
        e.PrecioID = PrecioID_;
        e.ArticuloID = articulo;
        e.RolclaveID = cfg_.RolClaveID;
        e.TipoStock = cfg_.TipoStock;
        e.gProceso = ctx_.gProceso;
        e.cuenta = opcionesCuentaArticulos(ctx_.stores, e.Tienda);
        return e;
    }

    void articuloUno(int articulo) {
        // The article is noted in the queue first, before any of the early returns below.
        cola_.anota(transaccionPrincipal(ctx_), articulo, IdTienda_);
        std::string nombre;
        {
            db::Query q(transaccionPrincipal(ctx_), "SELECT NOMBRE FROM ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID");
            q.setParam("ARTICULO_ID", articulo);
            q.execute();
            // The quoted name appears only in event lines. An article with no row keeps an empty
            // name and is still processed.
            if (q.next()) nombre = text::citaRespuesta(q.field("NOMBRE").asString());  // for the lines only
        }
        ctx_.mEventos.add(textoInicioCorrida(ctx_.horaEstacion()) + ": Procesando artículo " + nombre);
        // With NoSincImg "S" images are off. Otherwise an article without any image is skipped
        // with a message.
        const bool conImagenes = cfg_.NoSincImg != "S";
        const std::vector<std::string> fotos = imagenesArticulo(ctx_, articulo, IdTienda_);
        if (conImagenes && fotos.empty()) {
            ctx_.mEventos.add("  Debe asignar al menos una imagen al artículo " + nombre);
            return;
        }
        const DatosArticuloEntrada e = entrada(articulo);
        DatosArticuloResultado d;
        if (!DatosProcesarArtV2(ctx_, e, d)) {
            ctx_.mEventos.add("  El artículo " + nombre +
                              " no cuenta con los datos requeridos para su envió, verifique su información.");
            return;
        }
        // When the relay finds an id for the SKU, DatosProcesarArtV2 is run again and its result
        // replaces d, whatever its return value.
        if (relevo_ && d.TipoEnvio == "Create") {
            // The shop may hold the SKU although the snapshot missed it: ask the relay once more.
            std::string prodTiendaId;
            TemArtWooCmIndv(ctx_, cuenta_, IdTienda_, d.ClaveArticulos, prodTiendaId);
            if (!prodTiendaId.empty()) {
                DatosArticuloResultado otra;
                DatosProcesarArtV2(ctx_, e, otra);
                d = std::move(otra);
            }
        }
        // With images off, an empty list is passed and conImagenes is false. The body then gets no
        // images member, and the relay receives an empty img value.
        if (d.TipoEnvio == "Update")
            actualiza(articulo, nombre, d, conImagenes ? fotos : std::vector<std::string>{}, conImagenes);
        else if (d.TipoEnvio == "Create")
            crea(articulo, nombre, d, conImagenes ? fotos : std::vector<std::string>{}, conImagenes);
        else
            ctx_.mEventos.add("  Opción de envío no válida, el artículo " + nombre + " no fue enviado.");
    }

    // Joins the addresses with commas for the relay's img value: {"a","b"} gives "a,b".
    static std::string imagenesPlanas(const std::vector<std::string>& fotos) {
        std::string s;
        for (const std::string& f : fotos) s += (s.empty() ? "" : ",") + f;
        return s;
    }

    // The members after the name and type, in the shop's order.
    void precios(Json& cuerpo, const DatosArticuloResultado& d) const {
        // A sale exists only when the undiscounted price is higher. PrecioSinDescto 120 with
        // PrecioArt 100 gives price 100, regular_price 120 and sale_price 100; equal prices give
        // only regular_price 100.
        const bool oferta = d.PrecioSinDescto > d.PrecioArt;
        if (oferta) cuerpo["price"] = NumeroJson(d.PrecioArt);
        cuerpo["regular_price"] = NumeroJson(oferta ? d.PrecioSinDescto : d.PrecioArt);
        if (oferta) cuerpo["sale_price"] = NumeroJson(d.PrecioArt);
        cuerpo["manage_stock"] = true;
    }
    void resto(Json& cuerpo, const DatosArticuloResultado& d, bool conDescripcion, const std::vector<std::string>& fotos,
               bool conImagenes) const {
        if (conDescripcion) {
            cuerpo["description"] = limpio(d.NotasArt);
            cuerpo["short_description"] = limpio(d.NotasArt);
        }
        if (conImagenes) cuerpo["images"] = listaImagenes(fotos);
        cuerpo["weight"] = NumeroJson(d.PesoArt);
        cuerpo["stock_quantity"] = NumeroJson(stockEnviado(d.UnidadesArt));
    }

    // Joins the relay field list with "_lsepl_": {"a","","b"} gives "a_lsepl__lsepl_b".
    static std::string campos(const std::vector<std::string>& valores) {
        std::string s;
        for (size_t i = 0; i < valores.size(); ++i) s += (i ? "_lsepl_" : "") + valores[i];
        return s;
    }

    net::HttpResponse envia(const std::string& metodo, const std::string& url, const std::string& cuerpo) {
        return enviaPush(ctx_, metodo, url, cuerpo);
    }

    // An id that goes into a request path must be a plain id: anything else could address another
    // resource of the shop.
    bool idValido(const std::string& id, const std::string& nombre) {
        // A refused id is quoted in the event line and the caller sends nothing.
        if (esIdSimple(id)) return true;
        ctx_.mEventos.add("  El artículo " + nombre + " no se envió: el identificador de WooCommerce \"" +
                          text::citaRespuesta(id) + "\" no es válido.");
        return false;
    }

    // Marks the article as sent in the stock queue. It is called only after the shop accepted the
    // request.
    void saldado(int articulo) { cola_.enviado(articulo, IdTienda_); }

    void actualiza(int articulo, const std::string& nombre, const DatosArticuloResultado& d,
                   const std::vector<std::string>& fotos, bool conImagenes) {
        // Both ids are trimmed first. A parent of "" or "0" means a plain product; any other
        // parent means a variation of that product.
        const std::string id = text::trim(d.IDProdEnTienda);
        const std::string padre = text::trim(d.gParent_id);
        const bool variacion = !padre.empty() && padre != "0";
        // SincTitulo "NO" and AgregaNotas "NO" keep the shop's own title and description. The body
        // then omits them, and the relay gets NO_ENVIAR_T or an empty field.
        const bool sinTitulo = cfg_.SincTitulo == "NO";
        const bool sinDescripcion = cfg_.AgregaNotas == "NO";

        // Json is ordered_json, so the members appear in the body in the order they are set.
        Json cuerpo;
        if (!sinTitulo) cuerpo["name"] = limpio(d.NombreArt);
        cuerpo["type"] = "simple";
        precios(cuerpo, d);
        resto(cuerpo, d, !sinDescripcion, fotos, conImagenes);

        const bool oferta = d.PrecioSinDescto > d.PrecioArt;
        // The relay's field list has no names, so position is each field's only key. The order is
        // title, an empty field, price, notes, weight, stock and regular price, and it must stay
        // that way.
        const std::vector<std::string> valores = {
            sinTitulo ? std::string("NO_ENVIAR_T") : conComillasEscapadas(limpio(d.NombreArt)),
            "",
            NumeroJson(d.PrecioArt),
            sinDescripcion ? std::string() : conComillasEscapadas(limpio(d.NotasArt)),
            NumeroJson(d.PesoArt),
            NumeroJson(stockEnviado(d.UnidadesArt)),
            NumeroJson(oferta ? d.PrecioSinDescto : d.PrecioArt)};

        net::HttpResponse r;
        if (relevo_) {
            std::vector<std::pair<std::string, std::string>> q;
            // A variation is addressed by its parent ID and IDVAR, a plain product by ID alone;
            // only a plain product also sends Descrip.
            if (variacion)
                q = {{"ID", padre}, {"IDVAR", id}};
            else
                q = {{"ID", id}};
            q.emplace_back("enc", cifraBase64(campos(valores)));
            q.emplace_back("img", cifraBase64(conImagenes ? imagenesPlanas(fotos) : std::string()));
            if (!variacion) q.emplace_back("Descrip", cfg_.AgregaNotas);
            // Relay updates are GET requests with everything in the query; only the direct form
            // sends the JSON body.
            r = envia("GET", urlRelevo(cfg_, variacion ? "v2/update_var_2.php" : "v2/update_5.php", q), {});
        } else {
            // Ids are checked only for the direct form, where they become path segments; the relay
            // receives them as encoded query values.
            if (!idValido(id, nombre) || (variacion && !idValido(padre, nombre))) return;
            const std::string ruta = variacion ? "wp-json/wc/v3/products/" + padre + "/variations/" + id + "?"
                                               : "wp-json/wc/v3/products/" + id + "?";
            // error_handler_t::replace writes invalid UTF-8 as U+FFFD instead of throwing.
            r = envia("PUT", urlDirecta(cfg_, ruta), cuerpo.dump(-1, ' ', false, Json::error_handler_t::replace));
        }
        // Only status 200 counts as an update and settles the article; any other status leaves it
        // unsettled.
        if (r.status == 200) {
            saldado(articulo);
            ctx_.mEventos.add("  El artículo " + nombre + " se actualizo correctamente.");
            ++r_.actualizados;
            return;
        }
        std::string problema = "Respuesta incorrecta.";
        if (const std::optional<JsonValue> json = JsonValue::tryParse(r.body)) {
            // JSON that is not an object ends the push (the reader raises); an object without
            // "message" gives the plain problem text.
            if (const JsonValue* m = json->find("message")) problema = text::citaRespuesta(m->asText());
        }
        // This line quotes the product name from the processed data, not the stored article name
        // used in the other lines.
        problema = "  Error en el artículo " + text::citaRespuesta(d.NombreArt) + "\r" + problema;
        ctx_.mEventos.add("  Error al solicitar el acceso a WooCommerce: " + std::string("  Código: ") +
                          std::to_string(r.status) + ".\r Problema: " + problema + "\r");
    }

    void crea(int articulo, const std::string& nombre, const DatosArticuloResultado& d,
              const std::vector<std::string>& fotos, bool conImagenes) {
        // An empty shop title falls back to NomArtOrdaxis.
        const std::string titulo = d.NombreArt.empty() ? d.NomArtOrdaxis : d.NombreArt;
        // Creation reads NoSincDesc for the description, while updates read AgregaNotas.
        const bool conDescripcion = cfg_.NoSincDesc != "S";
        const bool oferta = d.PrecioSinDescto > d.PrecioArt;

        Json cuerpo;
        cuerpo["name"] = limpio(titulo);
        cuerpo["type"] = "simple";
        cuerpo["sku"] = limpio(d.ClaveArticulos);
        precios(cuerpo, d);
        resto(cuerpo, d, conDescripcion, fotos, conImagenes);

        // A blank SKU is checked only after the body is built, and nothing is sent for it.
        if (text::trim(d.ClaveArticulos).empty()) {
            ctx_.mEventos.add("  El artículo " + nombre + " " + "Producto no válido. ");
            return;
        }
        net::HttpResponse r;
        // A direct creation succeeds with 201, a relay creation with 200.
        long esperado = 201;
        if (relevo_) {
            std::string lista = campos({conComillasEscapadas(limpio(titulo)), d.ClaveArticulos, NumeroJson(d.PrecioArt),
                                        conDescripcion ? conComillasEscapadas(limpio(d.NotasArt)) : std::string(),
                                        NumeroJson(oferta ? d.PrecioSinDescto : d.PrecioArt),
                                        NumeroJson(d.PesoArt), NumeroJson(stockEnviado(d.UnidadesArt))});
            // The joined list is cleaned once more as a whole, after each part was already
            // cleaned.
            LimpiarCadena(lista);
            r = envia("GET",
                      urlRelevo(cfg_, "v2/crea_productoV2.php",
                                {{"enc", cifraBase64(lista)},
                                 {"img", cifraBase64(conImagenes ? imagenesPlanas(fotos) : std::string())}}),
                      {});
            esperado = 200;
        } else {
            r = envia("POST", urlDirecta(cfg_, "wp-json/wc/v3/products?"),
                      cuerpo.dump(-1, ' ', false, Json::error_handler_t::replace));
        }
        // An answer with the expected status that speaks of an error is a refusal, for every account:
        // taking it as a creation would drop the article's pending stock change.
        if (r.status != esperado || r.body.find("Error") != std::string::npos) {
            // The reply body is quoted into the event line, so a refusal shows the shop's own
            // text.
            const std::string problema =
                "  Error en el artículo " + nombre + "\r" + "  Error envio - " + text::citaRespuesta(r.body);
            ctx_.mEventos.add("  Error al solicitar el acceso a WooCommerce - N: " + std::string("  Código: ") +
                              std::to_string(r.status) + ".\r Problema: " + problema + "\r");
            return;
        }
        saldado(articulo);
        ctx_.mEventos.add("  El artículo " + nombre + " se creó correctamente.");
        ++r_.creados;
    }

    EngineContext& ctx_;
    int cuenta_;
    const WooCommerceSettings& cfg_;
    std::string_view codigo_;
    bool relevo_;
    int PrecioID_ = 0, IdTienda_ = 0, AlmacenId_ = 0;
    std::string OpcionAlm_;
    ResultadoArticulos r_;
    connectors::ColaSaldos cola_{ctx_};
};


// The accented vowels of a text value of the block push, without their accents.
std::string sinAcentos(std::string s) {
    static const std::pair<const char*, const char*> vocales[] = {{"á", "a"}, {"é", "e"}, {"í", "i"}, {"ó", "o"},
                                                                   {"ú", "u"}, {"Á", "A"}, {"É", "E"}, {"Í", "I"},
                                                                   {"Ó", "O"}, {"Ú", "U"}};
    for (const auto& [con, sin] : vocales) s = ReemplazaTodo(s, con, sin);
    return s;
}

// The problem text of a refused request of the block push.
std::string problemaBloque(const std::string& respuesta, bool enBloque) {
    std::string mensaje;
    try {
        if (const std::optional<JsonValue> json = JsonValue::tryParse(respuesta))
            if (json->isObject())
                if (const JsonValue* m = json->find("message")) mensaje = m->asText();
    } catch (const std::exception&) {
        return "  Error 1001 - " + text::citaRespuesta(respuesta);
    }
    if (mensaje == "invalid_token") return "  No se obtuvo comunicación con WooCommerce.";
    if (mensaje == "body.invalid_field_types" || mensaje == "Validation error")
        return std::string("Uno o mas campos enviados no son válidos.") + (enBloque ? " " : "") + "\r" +
               "  Categoría, tipo de propiedad alfanumérica valor enviado: " + "\r";
    if (mensaje == "item.price.invalid") return "  El precio de artículo es incorrecto, ingrese un valor mayor a 0.";
    return text::citaRespuesta(mensaje);
}

// The block push of account 1: the whole article list in blocks of 25, one batch request per block.
// A product of the batch answer belongs to the article at the same place of the block's list: the
// shop answers in the order sent.
class PushBloques {
public:
    // Always account 1: at(0) throws out_of_range when no WooCommerce account is configured.
    explicit PushBloques(EngineContext& ctx)
        : ctx_(ctx), cfg_(ctx.stores.wooCommerce.at(0)), codigo_(storeCode(StoreKind::WooCommerce, 1)) {}

    // A cancelled run is rethrown; any other exception becomes one event line.
    ResultadoArticulos corre() {
        try {
            recorre();
        } catch (const CorridaCancelada&) {
            throw;
        } catch (const std::exception& e) {
            ctx_.mEventos.add(std::string("Error al sincronizar Artículos: ") + e.what());
        }
        r_.ok = false;
        return r_;
    }

private:
    struct Enviado {
        int articulo = 0;
        int enlace = 0;  // ARTICULO_ENVIADO_ID of the article's link row
        db::Decimal stock;
        std::string titulo;
    };

    void recorre() {
        transaccionPrincipal(ctx_);
        std::string error, error2;
        // Unlike PushCuenta, any non-blank error text stops the push, not only "S".
        if (!Validaciones(ctx_, codigo_, PrecioID_, IdTienda_, AlmacenId_, OpcionAlm_, error, error2) ||
            !text::trim(error).empty()) {
            ctx_.mEventos.add("No fue posible sincronizar artículos, revise su configuración.  ");
            return;
        }
        TemArtWooCm(ctx_, 1, IdTienda_);

        int cuenta = 0;
        {
            db::Query q(transaccionPrincipal(ctx_),
                        "SELECT COUNT(*) ARTICULOS_WCM "
                        "FROM ZELTAR_CATEGORIAS_ARTICULOS A "
                        "WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID ");
            q.setParam("TIENDA_LINEA_ID", IdTienda_);
            q.execute();
            if (q.next()) cuenta = static_cast<int>(q.field("ARTICULOS_WCM").asInt());
        }
        // Up to 25 rows give one block; above that the count is cuenta / 25 + 1, so 60 rows give 3
        // blocks of 25, 25 and 10.
        const int bloques = cuenta <= 25 ? 1 : cuenta / 25 + 1;
        // Keyset paging: each block reads the next 25 rows whose id is above the last one handled,
        // in ascending id order.
        int64_t ultimo = 0;
        for (int bloque = 1; bloque <= bloques; ++bloque) {
            // Each block starts with empty create and update lists and no last title.
            crear_.clear();
            actualizar_.clear();
            ultimoTitulo_.clear();
            std::vector<std::pair<int64_t, int>> filas;
            {
                db::Query q(transaccionPrincipal(ctx_),
                            "SELECT FIRST 25 ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID "
                            "FROM ZELTAR_CATEGORIAS_ARTICULOS A "
                            "WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID "
                            "AND ZELTAR_CATEGORIA_ARTICULO_ID > :ZELTAR_CATEGORIA_ARTICULO_ID "
                            "ORDER BY ZELTAR_CATEGORIA_ARTICULO_ID ASC ");
                q.setParam("TIENDA_LINEA_ID", IdTienda_);
                q.setParam("ZELTAR_CATEGORIA_ARTICULO_ID", ultimo);
                q.execute();
                while (q.next())
                    filas.emplace_back(q.field("ZELTAR_CATEGORIA_ARTICULO_ID").asInt(),
                                       static_cast<int>(q.field("ARTICULO_ID").asInt()));
            }
            for (const auto& [fila, articulo] : filas) {
                // ultimo advances even for rows that articuloUno skips, so the next page never
                // repeats them.
                ultimo = fila;
                articuloUno(articulo);
                ++r_.procesados;
                ctx_.pump();
            }
            // The block is sent even when every row was skipped, with empty create and update
            // arrays.
            enviaBloque(bloque, bloques);
            ctx_.pump();
        }
        // The inserts and updates made for all blocks' answers are committed together here.
        if (ctx_.trTrans->isActive()) ctx_.trTrans->commit();
        resumen(ctx_.mEventos, r_);
    }

    // The title or description of a source code, from the article's own columns.
    static std::string porCodigo(const std::string& codigo, const std::string& nombre, const std::string& notas,
                                 const std::string& notasCompras) {
        // NA selects the name, NV the sales notes and CO the purchase notes. Any other code, such
        // as "NO", gives empty text.
        if (codigo == "NA") return nombre;
        if (codigo == "NV") return notas;
        if (codigo == "CO") return notasCompras;
        return {};
    }

    // Every text of the block push is cleaned and stripped of its accented vowels.
    static std::string texto(const std::string& s) { return sinAcentos(limpio(s)); }

    void articuloUno(int articulo) {
        std::string nombre, notas, notasCompras, clave;
        {
            db::Query q(transaccionPrincipal(ctx_),
                        "SELECT NOMBRE, NOTAS_VENTAS AS NOTA, NOTAS_COMPRAS "
                        "FROM ARTICULOS "
                        "WHERE ARTICULO_ID = :ARTICULO_ID ");
            q.setParam("ARTICULO_ID", articulo);
            q.execute();
            if (q.next()) {
                nombre = q.field("NOMBRE").asString();
                notas = q.field("NOTA").asString();
                notasCompras = q.field("NOTAS_COMPRAS").asString();
            }
        }
        // SincTitulo and AgregaNotas choose which article column becomes the title and which the
        // description.
        std::string titulo = porCodigo(cfg_.SincTitulo, nombre, notas, notasCompras);
        const std::string descripcion = porCodigo(cfg_.AgregaNotas, nombre, notas, notasCompras);
        ctx_.mEventos.add(textoInicioCorrida(ctx_.horaEstacion()) + ": Procesando artículo " +
                          text::citaRespuesta(nombre));
        bool valido = true;
        {
            // Only a key whose role has ES_PPAL 'S' counts; if several match, the first row read
            // is used.
            db::Query q(transaccionPrincipal(ctx_),
                        "SELECT C.CLAVE_ARTICULO "
                        "FROM ARTICULOS A "
                        "INNER JOIN CLAVES_ARTICULOS C ON (A.ARTICULO_ID = C.ARTICULO_ID) "
                        "INNER JOIN ROLES_CLAVES_ARTICULOS D ON (C.ROL_CLAVE_ART_ID = D.ROL_CLAVE_ART_ID) "
                        "WHERE A.ARTICULO_ID = :ARTICULO_ID "
                        "AND D.ES_PPAL = 'S' ");
            q.setParam("ARTICULO_ID", articulo);
            q.execute();
            if (q.next()) clave = q.field("CLAVE_ARTICULO").asString();
        }
        // Both checks run before returning, so each missing item gets its own line.
        if (clave.empty()) {
            ctx_.mEventos.add("  El artículo no cuenta con una clave principal.");
            valido = false;
        }
        const bool conImagenes = cfg_.NoSincImg != "S";
        const std::vector<std::string> fotos = conImagenes ? imagenesArticulo(ctx_, articulo, IdTienda_)
                                                           : std::vector<std::string>{};
        if (conImagenes && fotos.empty()) {
            ctx_.mEventos.add("  Debe asignar al menos una imagen al artículo.");
            valido = false;
        }
        if (!valido) return;

        DatosArtEntrada e;
        e.OpcionAlm = OpcionAlm_;
        e.Tienda = std::string(codigo_);
        e.IdTienda = IdTienda_;
        e.AlmacenId = AlmacenId_;
        e.PrecioID = PrecioID_;
        e.ArticuloID = articulo;
        e.RolClaveID = cfg_.RolClaveID;
        e.TipoStock = cfg_.TipoStock;
        e.gProceso = ctx_.gProceso;
        DatosArtResultado d;
        // DatosProcesarArt fills d, including the shop id, the parent id and the
        // ARTICULO_ENVIADO_ID used below.
        DatosProcesarArt(ctx_, e, d);

        Json resto;
        resto["regular_price"] = NumeroJson(d.PrecioArt);
        resto["manage_stock"] = true;
        // Taken before the update branch falls back to the name, so the create branch uses the
        // porCodigo title unchanged.
        const Enviado enviado{articulo, d.ARTICULO_ENVIADO_ID, stockEnviado(d.UnidadesArt), titulo};

        std::string id = text::trim(d.IDProdEnTienda);
        if (!id.empty()) {
            if (titulo.empty()) titulo = nombre;
            Json cuerpo;
            // Only an all-digit plain id goes into the body as a number: "123" becomes 123, while
            // "12a" leaves the id out.
            const bool conNumero = esIdSimple(id) && id.find_first_not_of("0123456789") == std::string::npos;
            if (conNumero) cuerpo["id"] = std::stoll(id);
            if (cfg_.SincTitulo != "NO") cuerpo["name"] = texto(titulo);
            cuerpo["type"] = "simple";
            // update appends regular_price and manage_stock after name and type, keeping the
            // insertion order.
            cuerpo.update(resto);
            if (cfg_.AgregaNotas != "NO") {
                cuerpo["description"] = texto(descripcion);
                cuerpo["short_description"] = texto(descripcion);
            }
            if (conImagenes) cuerpo["images"] = listaImagenes(fotos);
            cuerpo["weight"] = NumeroJson(d.PesoArt);
            cuerpo["stock_quantity"] = NumeroJson(enviado.stock);
            const std::string padre = text::trim(d.gParent_id);
            // A plain product joins the block's update list. A variation is sent at once, with its
            // own PUT to the variations path.
            if (padre.empty() || padre == "0") {
                // A product goes to the shop by its id: without a plain one it cannot be addressed.
                if (!conNumero) {
                    ctx_.mEventos.add("  El artículo " + text::citaRespuesta(nombre) +
                                      " no se envió: el identificador de WooCommerce \"" + text::citaRespuesta(id) +
                                      "\" no es válido.");
                    return;
                }
                actualizar_.emplace_back(std::move(cuerpo), Enviado{enviado.articulo, enviado.enlace, enviado.stock,
                                                                    titulo});
                ultimoTitulo_ = titulo;
                ctx_.mEventos.add("  Actualizando... ");
            } else {
                ctx_.mEventos.add("  Actualizando... ");
                if (!esIdSimple(padre) || !esIdSimple(id)) {
                    ctx_.mEventos.add("  El artículo " + text::citaRespuesta(nombre) +
                                      " no se envió: el identificador de WooCommerce \"" +
                                      text::citaRespuesta(padre + "/" + id) + "\" no es válido.");
                    return;
                }
                const net::HttpResponse r =
                    enviaPush(ctx_, "PUT",
                              urlDirecta(cfg_, "wp-json/wc/v3/products/" + padre + "/variations/" + id + "?"),
                              cuerpo.dump(-1, ' ', false, Json::error_handler_t::replace));
                ctx_.mEventos.add("  Actualizando variante... ");
                if (r.status == 200) {
                    ctx_.mEventos.add("  El artículo " + text::citaRespuesta(titulo) + " se actualizo correctamente.");
                    ++r_.actualizados;
                } else {
                    const std::string problema = problemaBloque(r.body, false);
                    // A refusal whose problem text holds this marker clears id, so the article
                    // falls through to the create branch below.
                    if (problema.find("[status:closed, has_bids:false]") != std::string::npos) {
                        id.clear();
                    } else {
                        ctx_.mEventos.add("  Error al solicitar el acceso a WooCommerce: " + std::string("  Código: ") +
                                          std::to_string(r.status) + ".\r Problema: " + "  Error en el artículo " +
                                          text::citaRespuesta(titulo) + "\r" + problema + "\r");
                        ctx_.mEventos.add(text::citaRespuesta(r.body));
                        ctx_.mEventos.add("");
                    }
                }
            }
        }
        // Reached for an article with no shop id, or for a variation cleared above; creations
        // always go through the batch.
        if (id.empty()) {
            Json cuerpo;
            cuerpo["name"] = texto(enviado.titulo);
            cuerpo["type"] = "simple";
            cuerpo["sku"] = texto(clave);
            cuerpo.update(resto);
            if (cfg_.NoSincDesc != "S") {
                cuerpo["description"] = texto(descripcion);
                cuerpo["short_description"] = texto(descripcion);
            }
            if (conImagenes) cuerpo["images"] = listaImagenes(fotos);
            cuerpo["weight"] = NumeroJson(d.PesoArt);
            cuerpo["stock_quantity"] = NumeroJson(enviado.stock);
            // The stock and the link id travel with the body, so the answer can be matched back to
            // them by position.
            crear_.emplace_back(std::move(cuerpo), enviado);
            ultimoTitulo_ = enviado.titulo;
            ctx_.mEventos.add("  Creando ... ");
        }
    }

    void enviaBloque(int bloque, int bloques) {
        // The batch body is {"create":[...],"update":[...]}, each array in the order its rows were
        // handled.
        Json crear = Json::array(), actualizar = Json::array();
        for (const auto& [cuerpo, a] : crear_) crear.push_back(cuerpo);
        for (const auto& [cuerpo, a] : actualizar_) actualizar.push_back(cuerpo);
        Json todo;
        todo["create"] = std::move(crear);
        todo["update"] = std::move(actualizar);
        const std::string cuerpo = todo.dump(-1, ' ', false, Json::error_handler_t::replace);
        ctx_.mEventos.add("Enviando bloque " + std::to_string(bloque) + " de " + std::to_string(bloques));
        const net::HttpResponse r =
            enviaPush(ctx_, "POST", urlDirecta(cfg_, "wp-json/wc/v3/products/batch?"), cuerpo);
        // A refused batch logs the last row's title, the shop's reply and the whole body sent, and
        // records nothing for the block.
        if (r.status != 200) {
            ctx_.mEventos.add("  Error al solicitar el acceso a WooCommerce: " + std::string("  Código: ") +
                              std::to_string(r.status) + ".\r Problema: " + "  Error en el artículo " +
                              text::citaRespuesta(ultimoTitulo_) + "\r" + problemaBloque(r.body, true) + "\r");
            ctx_.mEventos.add(text::citaRespuesta(r.body));
            ctx_.mEventos.add("");
            ctx_.mEventos.add(cuerpo);
            ctx_.mEventos.add("");
            return;
        }
        // parse raises on a body that is not JSON. corre turns that into an event line, the
        // remaining blocks are not sent and the closing commit is skipped.
        const JsonValue respuesta = JsonValue::parse(r.body);
        leeRespuesta(respuesta.find("create"), crear_, true);
        leeRespuesta(respuesta.find("update"), actualizar_, false);
    }

    // Answer item i belongs to enviados[i]. Items beyond the list sent can still produce error or
    // generic lines but are never recorded.
    void leeRespuesta(const JsonValue* lista, const std::vector<std::pair<Json, Enviado>>& enviados, bool creados) {
        if (!lista) return;
        const std::vector<JsonValue> elementos = lista->items();
        for (size_t i = 0; i < elementos.size(); ++i) {
            const JsonValue& el = elementos[i];
            // An item with a non-null error is only reported; its article gets no link row and no
            // stock update.
            if (const JsonValue* err = el.find("error"); err && !err->isNull()) {
                const JsonValue* m = err->isObject() ? err->find("message") : nullptr;
                ctx_.mEventos.add("  Error al solicitar el acceso a WooCommerce: " + std::string("  Código: ") +
                                  "200.\r Problema: " + "  Error en el artículo " +
                                  text::citaRespuesta(i < enviados.size() ? enviados[i].second.titulo : std::string()) +
                                  "\r" +
                                  text::citaRespuesta(m                 ? m->asText()
                                                      : err->isObject() ? std::string()
                                                                        : err->asText()) +
                                  "\r");
                continue;
            }
            const JsonValue* n = el.find("name");
            const std::string nombre = n ? text::citaRespuesta(text::trim(n->asText())) : std::string();
            // An item without a name gets a generic success line and no database change.
            if (nombre.empty()) {
                ctx_.mEventos.add("  - El artículo  se creó correctamente. ");
                continue;
            }
            if (i >= enviados.size()) continue;
            const Enviado& a = enviados[i].second;
            if (creados) {
                const JsonValue* id = el.find("id");
                db::Query q(transaccionPrincipal(ctx_),
                            "INSERT INTO ZELTAR_ARTICULOS_ENVIADOS (ARTICULO_ENVIADO_ID, TIENDA_LINEA_ID, ARTICULO_ID, "
                            "ID_TIENDA, STOCK_ENVIADO) "
                            "VALUES (:ARTICULO_ENVIADO_ID, :TIENDA_LINEA_ID, :ARTICULO_ID, :ID_TIENDA, :STOCK_ENVIADO); ");
                q.setParam("ARTICULO_ENVIADO_ID", -1);
                q.setParam("TIENDA_LINEA_ID", IdTienda_);
                q.setParam("ARTICULO_ID", a.articulo);
                // The shop's id from the answer becomes ID_TIENDA; a missing id stores empty text.
                q.setParam("ID_TIENDA", id ? id->asText() : std::string());
                q.setParam("STOCK_ENVIADO", a.stock);
                q.execute();
                ctx_.mEventos.add("  El artículo " + nombre + " se creó correctamente.");
                ++r_.creados;
            } else {
                // An update changes only STOCK_ENVIADO of the link row found through
                // ARTICULO_ENVIADO_ID.
                db::Query q(transaccionPrincipal(ctx_),
                            "UPDATE ZELTAR_ARTICULOS_ENVIADOS "
                            "SET STOCK_ENVIADO = :STOCK_ENVIADO "
                            "WHERE ARTICULO_ENVIADO_ID = :ARTICULO_ENVIADO_ID ");
                q.setParam("STOCK_ENVIADO", a.stock);
                q.setParam("ARTICULO_ENVIADO_ID", a.enlace);
                q.execute();
                ctx_.mEventos.add("  El artículo " + nombre + " se actualizo correctamente.");
                ++r_.actualizados;
            }
        }
    }

    EngineContext& ctx_;
    const WooCommerceSettings& cfg_;
    std::string_view codigo_;
    int PrecioID_ = 0, IdTienda_ = 0, AlmacenId_ = 0;
    std::string OpcionAlm_;
    std::vector<std::pair<Json, Enviado>> crear_, actualizar_;
    std::string ultimoTitulo_;  // of the block's last row, whichever list it went to
    ResultadoArticulos r_;
};

}  // namespace

// One push for the 1-based account cuenta; FechaCorte selects the changed articles.
ResultadoArticulos ArticulosWooCommerce(EngineContext& ctx, int cuenta, const db::Timestamp& FechaCorte) {
    return PushCuenta(ctx, cuenta).corre(FechaCorte);
}

// The batch push, always for account 1.
ResultadoArticulos ArticulosWooCommerceV2(EngineContext& ctx) { return PushBloques(ctx).corre(); }

}  // namespace sorvex::engine::woocommerce
