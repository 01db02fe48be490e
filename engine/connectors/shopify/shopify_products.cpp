/*
 * Pushes one Shopify account's changed articles to the shop. A PushCuenta object holds the
 * account's settings, the ids ValidacionesV2 fills in, the run's counters, the stock queue and the
 * shop's locations. Its corre wraps recorre, which checks the settings, loads the local articles
 * and the shop's snapshot, then walks the queue's changed articles through articuloUno. That step
 * sends each article to actualiza (PUT) or crea (POST), and after an accepted reply stockYMarcas
 * sends the stock and clears the article's marks. The free functions after the class build JSON
 * body values and look up an article's price through GET_PRECIO_ART.
 */
#include "engine/connectors/common/stock_queue.h"
#include "engine/connectors/shopify/shopify_products.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/shopify/shopify_api.h"
#include "engine/connectors/shopify/shopify_snapshot.h"
#include "engine/connectors/shopify/shopify_stock.h"
#include "engine/core/article_data.h"
#include "engine/core/article_list.h"
#include "engine/core/settings_checks.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"
#include "shared/text_cleaning.h"

namespace sorvex::engine::shopify {

namespace {

using Json = nlohmann::ordered_json;
using connectors::JsonValue;

// Local shorthands for textoCuerpo and numeroCuerpo, so every body value and BuscarPrecioShopify
// share one cleaning rule and one number rule.
Json texto(std::string valor) { return textoCuerpo(std::move(valor)); }
Json numero(const db::Decimal& valor) { return numeroCuerpo(valor); }

// Units sent: cut toward zero to whole units, never below 0.
int64_t enteras(const db::Decimal& unidades) {
    // Truncation keeps the sign, so the clamp below is still needed: 3.9 gives 3, and -2.5 gives
    // -2, which is then sent as 0.
    const int64_t u = unidades.toInt(db::Rounding::Truncate);
    return u < 0 ? 0 : u;
}

// One push run of one account. Its counters and cached locations live only as long as the object,
// which ArticulosShopifyV2 creates anew for each call.
class PushCuenta {
public:
    // cfg_ refers into ctx.stores.shopify[cuenta - 1], so cuenta must already be 1..3;
    // ArticulosShopifyV2 checks it before constructing.
    PushCuenta(EngineContext& ctx, int cuenta, const Pausa& pausa)
        : ctx_(ctx), cuenta_(cuenta), cfg_(ctx.stores.shopify[cuenta - 1]), pausa_(pausa) {}

    // A cancellation passes through and ends the whole run. Any other exception becomes one event
    // line and a false result, and because confirma is reached only after the loop, nothing is
    // committed.
    bool corre(const db::Timestamp& FechaCorte) {
        try {
            return recorre(FechaCorte);
        } catch (const CorridaCancelada&) {
            throw;
        } catch (const std::exception& e) {
            ctx_.mEventos.add(std::string("Error general al sincronizar artículos: ") + e.what());
            return false;
        }
    }

private:
    // Only account 1 writes the fine-grained progress lines; the other accounts get just the
    // outcome lines.
    bool uno() const { return cuenta_ == 1; }
    void progreso(const std::string& linea) {
        if (uno()) ctx_.mEventos.add(linea);
    }

    bool recorre(const db::Timestamp& FechaCorte) {
        transaccionActiva(ctx_);
        std::string error;
        // ValidacionesV2 fills PrecioID_, IdTienda_, AlmacenId_ and OpcionAlm_. A false return, or
        // "S" in error, stops the push before any request is sent.
        if (!ValidacionesV2(ctx_, codigoShopify(cuenta_), PrecioID_, IdTienda_, AlmacenId_, OpcionAlm_, &error) ||
            error == "S") {
            ctx_.mEventos.add(
                "No fue posible continuar con la sincronización de artículos.Uno o más datos no han sido "
                "configurados para su tienda.Verifique su información desde el configurador e inténtelo nuevamente.");
            return false;
        }
        BuscarArticulosLocales(ctx_, IdTienda_);

        const bool articulos = TempArtShopify(ctx_, IdTienda_, cfg_.URLAcceso, cfg_.Access_token);
        if (!articulos)
            ctx_.mEventos.add("No fue posible consultar los artículos en Shopify, inténtelo nuevamente más tarde.");
        // The locations are read also after a failed catalogue download, so each failure gets its line.
        bool almacenes = true;
        // Account 1 always reads the locations; accounts 2 and 3 read them only when stock per
        // warehouse (StockAlmacenSep "S") is on.
        if (uno() || cfg_.StockAlmacenSep == "S") {
            almacenes = TempAlmacenesShopify(ctx_, IdTienda_, cfg_.URLAcceso, cfg_.Access_token);
            if (!almacenes)
                ctx_.mEventos.add("No fue posible consultar los almacenes en Shopify, inténtelo nuevamente más tarde.");
        }
        if (!articulos || !almacenes) return false;

        // The ids of the articles of this store changed since FechaCorte, each handled once in
        // list order.
        const std::vector<int> lista = cola_.modificados(transaccionActiva(ctx_), IdTienda_, FechaCorte);
        for (int articulo : lista) {
            articuloUno(articulo);
            ctx_.pump();
            ++listados_;
        }
        // The queue's changes are confirmed once, on the run's transaction, only after every
        // article was handled.
        cola_.confirma(*ctx_.trTrans);
        // listados_ counts every listed article, including those skipped or refused, while
        // creados_ and modificados_ count only accepted ones, so the three totals need not add up.
        if (listados_ == 0) {
            ctx_.mEventos.add("No se encontraron artículos con cambios en el periodo indicado.");
        } else {
            // Account 2 capitalises this line; the other accounts use lower case.
            ctx_.mEventos.add((cuenta_ == 2 ? "Artículos procesados " : "artículos procesados ") +
                              std::to_string(listados_) + ".");
            ctx_.mEventos.add("Se crearon " + std::to_string(creados_) + " artículos");
            ctx_.mEventos.add("Se modificaron " + std::to_string(modificados_) + " artículos .");
        }
        return true;
    }

    void articuloUno(int articulo) {
        cola_.anota(transaccionActiva(ctx_), articulo, IdTienda_);
        // ritmo_ grows only after an update request, accepted or not. After three updates the next
        // article first waits 1000 ms and restarts the count; creations never add to it.
        if (ritmo_ == 3) {
            pausa_(1000);
            ritmo_ = 0;
        }
        db::Transaction& tr = transaccionActiva(ctx_);
        std::string nombre;
        {
            db::Query q(tr, "SELECT NOMBRE FROM ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID");
            q.setParam("ARTICULO_ID", articulo);
            q.execute();
            // The name is quoted only for the event lines and stays empty when no ARTICULOS row
            // matches.
            if (q.next()) nombre = text::citaRespuesta(q.field("NOMBRE").asString());  // for the lines only
        }
        ctx_.mEventos.add(" Procesando: " + nombre);
        const bool conImagenes = cfg_.SincImg == "S";
        // With image sync on, an article without images is skipped with a line and no request is
        // sent.
        if (conImagenes && imagenes(articulo).empty()) {
            ctx_.mEventos.add("  Debe asignar al menos una imagen al artículo " + nombre);
            return;
        }

        DatosArticuloEntrada e;
        e.OpcionAlm = OpcionAlm_;
        e.Tienda = codigoShopify(cuenta_);
        e.IdTienda = IdTienda_;
        e.AlmacenId = AlmacenId_;
        e.PrecioID = PrecioID_;
        e.ArticuloID = articulo;
        e.RolclaveID = cfg_.RolClaveID;
        e.TipoStock = cfg_.TipoStock;
        e.gProceso = ctx_.gProceso;
        e.cuenta = opcionesCuentaArticulos(ctx_.stores, e.Tienda);
        DatosArticuloResultado d;
        // DatosProcesarArtV2 fills d from the entry e; on false the article is skipped and its
        // marks stay.
        if (!DatosProcesarArtV2(ctx_, e, d)) {
            ctx_.mEventos.add("  El artículo " + nombre +
                              " no cuenta con los datos requeridos para su envió, verifique su información.");
            return;
        }
        // "Update" always sends, "Create" sends only when CrearArtEnTienda is "S" (silently
        // skipped otherwise), "X" is skipped silently, and any other value gets a line.
        if (d.TipoEnvio == "Update")
            actualiza(articulo, nombre, d, conImagenes);
        else if (d.TipoEnvio == "Create") {
            if (cfg_.CrearArtEnTienda == "S") crea(articulo, nombre, d, conImagenes);
        } else if (d.TipoEnvio != "X")
            ctx_.mEventos.add("  Opción de envío no válida, el artículo " + nombre + " no fue enviado.");
    }

    std::vector<std::string> imagenes(int articulo) { return imagenesTienda(ctx_, articulo, IdTienda_); }

    // The members of "product" every body shares, after the title.
    void comunes(Json& producto, const DatosArticuloResultado& d, int articulo, bool conImagenes) {
        // Vendor and product type go only when they are not blank after trimming. body_html goes
        // even when empty unless AgregaNotas is "NO". With image sync on, every image src the
        // store has for the article is listed.
        if (!text::trim(d.Proveedor).empty()) producto["vendor"] = texto(d.Proveedor);
        if (!text::trim(d.TipoProd).empty()) producto["product_type"] = texto(d.TipoProd);
        if (cfg_.AgregaNotas != "NO") producto["body_html"] = texto(d.NotasArt);
        if (conImagenes) {
            Json lista = Json::array();
            for (const std::string& src : imagenes(articulo)) lista.push_back({{"src", texto(src)}});
            producto["images"] = lista;
        }
    }

    Json comparacion(const DatosArticuloResultado& d) const {
        // compare_at_price is set only when the undiscounted price is higher, for example 120
        // against 100 gives "120.00"; otherwise it is a JSON null.
        if (d.PrecioSinDescto > d.PrecioArt) return formatoPrecio(d.PrecioSinDescto);
        return nullptr;
    }

    void actualiza(int articulo, const std::string& nombre, const DatosArticuloResultado& d, bool conImagenes) {
        // Both the product id and the variant id must be present and all digits before std::stoll
        // turns them into body ids.
        if (d.ParamAdicional.empty()) {
            ctx_.mEventos.add("  El artículo " + nombre +
                              " no se actualizó: falta el identificador de su variante en Shopify.");
            return;
        }
        if (!esIdNumerico(d.IDProdEnTienda) || !esIdNumerico(d.ParamAdicional)) {
            ctx_.mEventos.add("  El artículo " + nombre + " no se actualizó: su identificador en Shopify no es válido.");
            return;
        }
        const int64_t unidades = enteras(d.UnidadesArt);
        // Accounts 2 and 3 without stock per warehouse carry the quantity in the variant body;
        // account 1 never does.
        const bool stockEnCuerpo = !uno() && cfg_.StockAlmacenSep != "S";

        Json producto;
        producto["id"] = std::stoll(d.IDProdEnTienda);
        if (cfg_.SincTitulo != "NO") producto["title"] = texto(d.NombreArt);
        comunes(producto, d, articulo, conImagenes);
        Json variante;
        variante["id"] = std::stoll(d.ParamAdicional);
        if (!d.CategoriaArt.empty()) variante["inventory_policy"] = texto(d.CategoriaArt);
        // With PrecioEnTienda "S", the prices come as ready texts, and an empty discount text
        // becomes a null compare_at_price.
        if (cfg_.PrecioEnTienda == "S") {
            variante["price"] = texto(d.gPrecioEspShopify);
            variante["weight"] = numero(d.PesoArt);
            variante["compare_at_price"] =
                d.gPrecioDescEspShopify.empty() ? Json(nullptr) : texto(d.gPrecioDescEspShopify);
        } else {
            variante["price"] = formatoPrecio(d.PrecioArt);
            variante["weight"] = numero(d.PesoArt);
            variante["compare_at_price"] = comparacion(d);
        }
        if (stockEnCuerpo) variante["inventory_quantity"] = unidades;
        variante["sku"] = texto(d.ClaveArticulos);
        producto["variants"] = Json::array({variante});
        const std::string cuerpo = Json{{"product", producto}}.dump();
        progreso(" preparado para envio");

        ConsumoAPIShopify(ctx_, cfg_.URLAcceso + "/products/" + d.IDProdEnTienda + ".json", cuerpo, "PUT",
                          cfg_.Access_token);
        progreso(" Enviado");
        ++ritmo_;
        // ConsumoAPIShopify leaves the status in gRespuestaPost and the body in gRespuesta; an
        // update counts only on 200.
        const long estado = ctx_.requests.gRespuestaPost;
        if (estado != 200) {
            progreso(" NOT+ " + std::to_string(estado));
            rechazo(estado,
                    "  Error en el artículo " + text::citaRespuesta(d.NombreArt) + "\r" +
                        "  verifique que el producto cuente con precio para el envío.\r",
                    true);
            return;
        }
        try {
            progreso(" 200");
            progreso(" Respuesta recibiba: ");
            // The inventory item of the reply's last variant, or empty when the reply lists none.
            const std::string inventario = ultimaVariante(JsonValue::parse(ctx_.requests.gRespuesta), "inventory_item_id");
            progreso(" Respuesta procesada: ");
            const bool stock = stockYMarcas(articulo, inventario, d.ClaveArticulos, unidades, stockEnCuerpo);
            progreso(" Stock enviado ");
            (void)stock;
            ctx_.mEventos.add("  El artículo " + nombre + " se actualizo correctamente.");
            ++modificados_;
        } catch (const CorridaCancelada&) {
            throw;
        } catch (const std::exception&) {
            // A failed parse or stock step rethrows in accounts 2 and 3, which ends the push
            // through corre. Account 1 logs a line and goes on to the next article.
            if (!uno()) throw;
            ctx_.mEventos.add("  El artículo " + nombre + " se actualizo en bloque 1.");
        }
    }

    void crea(int articulo, const std::string& nombre, const DatosArticuloResultado& d, bool conImagenes) {
        std::string clave;
        {
            // Reads the article's key under the account's role. Only the first row is used,
            // trimmed, and an empty key skips the article.
            db::Query q(transaccionActiva(ctx_),
                        "SELECT CLAVE_ARTICULO FROM CLAVES_ARTICULOS A "
                        "INNER JOIN ROLES_CLAVES_ARTICULOS B ON (A.ROL_CLAVE_ART_ID = B.ROL_CLAVE_ART_ID) "
                        "WHERE  ARTICULO_ID = :ARTICULO_ID AND B.ROL_CLAVE_ART_ID = :ROL_CLAVE_ART_ID ");
            q.setParam("ARTICULO_ID", articulo);
            q.setParam("ROL_CLAVE_ART_ID", cfg_.RolClaveID);
            q.execute();
            if (q.next()) clave = std::string(text::trim(q.field("CLAVE_ARTICULO").asString()));
        }
        if (clave.empty()) {
            ctx_.mEventos.add("  El artículo " + nombre + " no cuenta con una clave principal.");
            return;
        }
        // A blank shop name falls back to the article's local name.
        const std::string titulo = text::trim(d.NombreArt).empty() ? d.NomArtOrdaxis : d.NombreArt;
        const int64_t unidades = enteras(d.UnidadesArt);

        Json producto;
        producto["title"] = texto(titulo);
        comunes(producto, d, articulo, conImagenes);
        Json variante;
        variante["price"] = formatoPrecio(d.PrecioArt);
        variante["compare_at_price"] = comparacion(d);
        variante["weight"] = numero(d.PesoArt);
        variante["sku"] = texto(clave);
        // A creation always tracks inventory and carries the quantity in the body, so stockYMarcas
        // below is told the stock went with the product.
        variante["inventory_management"] = "shopify";
        variante["inventory_quantity"] = unidades;
        producto["variants"] = Json::array({variante});

        ConsumoAPIShopify(ctx_, cfg_.URLAcceso + "/products.json", Json{{"product", producto}}.dump(), "POST",
                          cfg_.Access_token);
        const long estado = ctx_.requests.gRespuestaPost;
        // A creation counts only on 201. No try surrounds the parse, so a bad reply ends the push
        // through corre.
        if (estado != 201) {
            rechazo(estado, "  Error en el artículo " + text::citaRespuesta(titulo) + "\r\r", false);
            return;
        }
        const std::string inventario = ultimaVariante(JsonValue::parse(ctx_.requests.gRespuesta), "inventory_item_id");
        stockYMarcas(articulo, inventario, clave, unidades, true);
        ctx_.mEventos.add("  El artículo " + text::citaRespuesta(titulo) + " se creó correctamente.");
        ++creados_;
    }

    static std::string ultimaVariante(const JsonValue& respuesta, std::string_view miembro) {
        const JsonValue& variantes = respuesta.object("product").array("variants");
        if (variantes.size() == 0) return {};
        return variantes.items().back().trimmed(miembro);
    }

    // The line of a refused request; a 429 is dropped without one (the article comes up again in a
    // later run). Only an update's reply stands for a lost connection ("Bad Request") or, in account 1,
    // a missing write scope: a creation always tells its status.
    void rechazo(long estado, const std::string& problema, bool actualizacion) {
        // The default line joins status and problem with carriage returns. The two replacements
        // below apply only to updates.
        std::string error = "  Código: " + std::to_string(estado) + ".\r" + " Problema: " + problema;
        if (actualizacion && ctx_.requests.gRespuesta == "Bad Request")
            error = "Conexión perdida, se enviará nuevamente el artículo en la siguiente sincronización ";
        else if (actualizacion && uno() &&
                 ctx_.requests.gRespuesta.find("This action requires merchant approval for write_products scope") !=
                     std::string::npos)
            error = "La API de Shopify no cuenta con todos los permisos de lectura y escritura.";
        // A 429 is dropped without a line; the article keeps its marks.
        if (estado != 429) ctx_.mEventos.add("  Error al solicitar el acceso a Shopify: " + error);
    }

    // The stock after an accepted product; the pending marks go only when the stock went in
    // (or went in the product body). True when they went.
    bool stockYMarcas(int articulo, const std::string& inventario, const std::string& clave, int64_t unidades,
                      bool stockEnCuerpo) {
        // The location cache is passed by pointer, so locations read once serve every article of
        // the run.
        const DestinoStock destino{OpcionAlm_,     cfg_.URLAcceso, cfg_.Access_token, cfg_.TipoStock,
                                   cfg_.StockAlmacenSep, IdTienda_, AlmacenId_, &ubicaciones_};
        // When StockTomado fails, the marks stay and the article comes up again in the next run;
        // cola_.enviado runs only after it succeeds.
        if (!StockTomado(ctx_, destino, inventario, clave, std::to_string(unidades), stockEnCuerpo)) return false;
        cola_.enviado(articulo, IdTienda_);
        return true;
    }

    EngineContext& ctx_;
    int cuenta_;
    const ShopifySettings& cfg_;
    const Pausa& pausa_;
    int PrecioID_ = 0, IdTienda_ = 0, AlmacenId_ = 0;
    std::string OpcionAlm_;
    int listados_ = 0, creados_ = 0, modificados_ = 0, ritmo_ = 0;
    // cola_ is built from ctx_, which works because ctx_ is declared, and so initialized, before
    // it.
    connectors::ColaSaldos cola_{ctx_};
    UbicacionesShopify ubicaciones_;  // read once per run
};

}  // namespace

void pausaReal(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Every text value goes through LimpiarCadena before the JSON writer escapes it.
nlohmann::ordered_json textoCuerpo(std::string valor) { return nlohmann::ordered_json(LimpiarCadena(valor)); }

// Trailing zeros are stripped first: "12.500" becomes 12.5 as a double, "3.00" becomes the integer
// 3, and "0.000" becomes the integer 0.
nlohmann::ordered_json numeroCuerpo(const db::Decimal& valor) {
    std::string t = valor.toString();
    if (t.find('.') != std::string::npos) {
        while (t.back() == '0') t.pop_back();
        if (t.back() == '.') t.pop_back();
    }
    if (t.find('.') == std::string::npos) return nlohmann::ordered_json(std::stoll(t));
    return nlohmann::ordered_json(valor.toDouble());  // units over a power of ten: no locale, exact to the last digit
}

// Rounds half up to two decimals: 12.345 gives "12.35".
std::string formatoPrecio(const db::Decimal& valor) { return valor.roundHalfUp(2).toString(); }

bool ArticulosShopifyV2(EngineContext& ctx, int cuenta, const db::Timestamp& FechaCorte, const Pausa& pausa) {
    codigoShopify(cuenta);  // throws for an account other than 1..3
    // A temporary object per call, so counters, pacing and cached locations start fresh in each
    // run.
    return PushCuenta(ctx, cuenta, pausa).corre(FechaCorte);
}

std::string BuscarPrecioShopify(EngineContext& ctx, int ARTICULO_ID, int TIENDA_LINEA_ID, std::string& ErrorPrecio) {
    ErrorPrecio.clear();
    // paso names the step in progress, so an exception's text says which query failed.
    std::string paso = "Consultar PRECIO_EMPRESA_ID de la tienda";
    try {
        db::Transaction& tr = transaccionActiva(ctx);
        int64_t lista = 0;
        {
            db::Query q(tr, "SELECT PRECIO_EMPRESA_ID FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID ");
            q.setParam("TIENDA_LINEA_ID", TIENDA_LINEA_ID);
            q.execute();
            if (!q.next()) {
                ErrorPrecio = "No se encontró configuración de precio para la tienda.";
                return {};
            }
            if (q.field("PRECIO_EMPRESA_ID").isNull()) {
                ErrorPrecio = "La configuración de precio de la tienda viene vacía.";
                return {};
            }
            // The same list id later serves as both PRECIO_EMPRESA_ID and PRECIO_LISTA_ID.
            lista = q.field("PRECIO_EMPRESA_ID").asInt();
        }
        paso = "Consultar GET_PRECIO_ART";
        const db::Timestamp hoy = ctx.horaEstacion();
        db::Query q(tr,
                    "SELECT FIRST 1 PRECIO_UNITARIO "
                    "FROM GET_PRECIO_ART(:ARTICULO_ID, :PRECIO_EMPRESA_ID, :MONEDA_ID, :FECHA, :PRECIO_LISTA_ID, "
                    ":SUCURSAL_ID) ");
        q.setParam("ARTICULO_ID", ARTICULO_ID);
        q.setParam("PRECIO_EMPRESA_ID", lista);
        q.setParam("MONEDA_ID", 0);
        // Only the calendar date of the station's time is passed; currency and branch are 0.
        q.setParam("FECHA", db::Timestamp::date(hoy.year, hoy.month, hoy.day));
        q.setParam("PRECIO_LISTA_ID", lista);
        q.setParam("SUCURSAL_ID", 0);
        q.execute();
        if (!q.next()) {
            ErrorPrecio = "GET_PRECIO_ART no devolvió precio.";
            return {};
        }
        if (q.field("PRECIO_UNITARIO").isNull()) {
            ErrorPrecio = "GET_PRECIO_ART devolvió PRECIO_UNITARIO vacío.";
            return {};
        }
        // The price goes through numeroCuerpo, so "150.00" comes out as "150" and "99.90" as
        // "99.9".
        Json n = numero(q.field("PRECIO_UNITARIO").asDecimal());
        std::string precio = n.dump();
        if (precio.empty()) ErrorPrecio = "El precio quedó vacío al convertirlo a texto.";
        return precio;
    } catch (const CorridaCancelada&) {
        throw;
    } catch (const std::exception& e) {
        ErrorPrecio = paso + ": " + e.what();
        return {};
    }
}

}  // namespace sorvex::engine::shopify
