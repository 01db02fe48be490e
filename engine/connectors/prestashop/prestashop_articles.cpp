/*
 * Pushes the articles changed since a cut-off date to a PrestaShop shop. ArticulosPrestaShop
 * checks for a transaction and runs one Push; any exception escaping the run becomes an error line
 * tagged with the last step marker (paso_), and the transaction is rolled back. The run validates
 * the store settings, loads the local and shop articles, then takes each changed article from the
 * stock queue. Each article is checked for a picture and data, then either updated through the web
 * service or created through the relay's createProd script. Both paths then send the stock and the
 * picture through the relay. Only when the shop takes the stock is the article marked as sent in
 * the queue.
 */
#include "engine/connectors/prestashop/prestashop_articles.h"

#include <string>
#include <vector>

#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/common/number_text.h"
#include "engine/connectors/common/stock_queue.h"
#include "engine/connectors/prestashop/prestashop_catalogue.h"
#include "engine/connectors/prestashop/prestashop_relay.h"
#include "engine/connectors/prestashop/prestashop_webservice.h"
#include "engine/core/article_data.h"
#include "engine/core/article_list.h"
#include "engine/core/settings_checks.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"
#include "shared/text_cleaning.h"
#include "shared/transacciones.h"

namespace sorvex::engine::prestashop {

using connectors::JsonValue;
using db::Decimal;

namespace {

// Success text in the shop's and relay's answers; it is removed before an answer is parsed as
// JSON.
const char* const kActualizado = "Successfully updated.";

bool contiene(const std::string& texto, std::string_view parte) { return texto.find(parte) != std::string::npos; }

// Whole units, never below 0: 3.9 gives "3", -2 gives "0".
std::string cantidadTexto(const Decimal& unidades) {
    // Truncation goes toward zero, so -2.7 becomes -2 and the clamp below makes it "0".
    const int64_t u = unidades.toInt(db::Rounding::Truncate);
    return std::to_string(u < 0 ? 0 : u);
}

// The price as it is (99.6 stays 99.6); empty when not above 0, so the shop keeps its own.
std::string precioTexto(const Decimal& precio) {
    // Decimal() is zero, so a price of 0 sends an empty text.
    return precio > Decimal() ? connectors::textoDecimal(precio) : std::string();
}

// The id of the last element of `associations`.`stock_availables` ("" when there is none).
std::string ultimoStock(const JsonValue& producto) {
    const JsonValue* asoc = producto.find("associations");
    if (!asoc || !asoc->isObject()) return {};
    const JsonValue* stock = asoc->find("stock_availables");
    if (!stock || !stock->isArray() || stock->items().empty()) return {};
    // The last stock-available wins when there are several; its id is trimmed.
    return text::trim(stock->items().back().text("id"));
}

// The id of the first element of `associations`.`images` ("" when there is none).
std::string primeraImagen(const JsonValue& producto) {
    const JsonValue* asoc = producto.find("associations");
    if (!asoc || !asoc->isObject()) return {};
    const JsonValue* imagenes = asoc->find("images");
    if (!imagenes || !imagenes->isArray() || imagenes->items().empty()) return {};
    return text::trim(imagenes->items().front().text("id"));
}

// The reference of a product for a failure line, whatever the product holds.
std::string referencia(const JsonValue& producto) {
    // Only a JsonError from asText is caught, for example when reference is not text, and that
    // gives "". Any other exception leaves this function.
    try {
        if (const JsonValue* r = producto.find("reference")) return text::trim(r->asText());
    } catch (const connectors::JsonError&) {
    }
    return {};
}

// What the shop answered about a product sent: where its stock and first picture go.
struct ProductoEnTienda {
    std::string id;
    std::string imagen;  // id of its first picture, "" when none
    std::string stock;   // id of its stock-available, "" when none
};

// One push run over the changed articles. r_ holds the counters and the outcome. paso_ holds the
// step reached, which the caller reports when an exception escapes.
class Push {
public:
    // Dereferences ctx.trTrans, so the caller must have checked it (ArticulosPrestaShop does). The
    // web service and relay values are fixed from the settings at construction.
    explicit Push(EngineContext& ctx)
        : ctx_(ctx), tr_(*ctx.trTrans), cfg_(ctx.stores.prestaShop), ws_(servicioWeb(cfg_.URL, cfg_.Token)),
          relevo_(valoresProducto(cfg_)) {}

    const std::string& paso() const { return paso_; }

    ResultadoPushPS run(const db::Timestamp& FechaCorte) {
        paso_ = "0";
        Inicializar_Transacciones(tr_, "S");
        std::string error;
        // ValidacionesV2 fills the price, store, warehouse and warehouse-option members used for
        // every article. A false result or an error of "S" both stop the run before r_.ok is set.
        if (!ValidacionesV2(ctx_, "PS", PrecioID_, IdTienda_, AlmacenId_, OpcionAlm_, &error) || error == "S") {
            linea("No fue posible continuar con la sincronización de artículos.Uno o más datos no han sido "
                  "configurados para su tienda.Verifique su información desde el configurador e inténtelo "
                  "nuevamente.");
            return r_;
        }
        BuscarArticulosLocales(ctx_, IdTienda_);
        if (!TempArtPrestaShop(ctx_, IdTienda_)) {
            paso_ = "1";
            linea("No fue posible consultar los artículos en PrestaShop, inténtelo nuevamente más tarde.");
            return r_;
        }
        // Only the articles the queue reports as modified since FechaCorte are sent.
        const std::vector<int> articulos = cola_.modificados(tr_, IdTienda_, FechaCorte);
        paso_ = "2";
        for (int articulo : articulos) {
            uno(articulo);
            // Counted even when uno skipped the article for a missing picture, data or key, so
            // "procesados" can exceed creados plus actualizados.
            ++r_.procesados;
            ctx_.pump();
        }
        // The queue is confirmed only after the whole loop. An exception in any article skips this
        // and reaches the caller's rollback.
        cola_.confirma(tr_);
        // With zero articles only the "no changes" line is written, without counters.
        if (r_.procesados == 0) {
            linea("No se encontraron artículos con cambios en el periodo indicado.");
        } else {
            linea("artículos procesados " + std::to_string(r_.procesados) + ".");
            linea("Se crearon " + std::to_string(r_.creados) + " artículos");
            linea("Se modificaron " + std::to_string(r_.actualizados) + " artículos .");
        }
        r_.ok = true;
        return r_;
    }

private:
    void linea(const std::string& texto) { ctx_.mEventos.add(texto); }

    void uno(int articulo) {
        paso_ = "3";
        std::string nombre;
        {
            db::Query q(tr_, "SELECT NOMBRE FROM ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID");
            q.setParam("ARTICULO_ID", articulo);
            q.execute();
            // When the article row is missing the name stays empty, and the lines below quote an
            // empty name.
            if (q.next()) nombre = q.field("NOMBRE").asString();
        }
        linea(" Procesando: " + text::citaRespuesta(nombre));
        paso_ = "4";
        // The picture requirement applies only when picture sync is not turned off ("S").
        if (cfg_.NoSincImg != "S") {
            db::Query q(tr_,
                        "SELECT COUNT(*) NUM_IMAGENES FROM ZELTAR_IMAGENES_ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID "
                        "AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID AND (IMAGEN <> '' AND IMAGEN IS NOT NULL)");
            q.setParam("ARTICULO_ID", articulo);
            q.setParam("TIENDA_LINEA_ID", IdTienda_);
            q.execute();
            // No row and a count of 0 both mean no picture, and the article is skipped before it
            // is noted in the queue.
            const bool sinImagen = !q.next() || q.field(0).asInt() == 0;
            paso_ = "5";
            if (sinImagen) {
                linea("  Debe asignar al menos una imagen al artículo " + text::citaRespuesta(nombre));
                return;
            }
        }
        paso_ = "6";
        // The article is noted in the queue before its data is gathered, so it is noted even when
        // the data check below refuses it.
        cola_.anota(tr_, articulo, IdTienda_);
        DatosArticuloEntrada e;
        e.OpcionAlm = OpcionAlm_;
        e.Tienda = "PS";
        e.IdTienda = IdTienda_;
        e.AlmacenId = AlmacenId_;
        e.PrecioID = PrecioID_;
        e.ArticuloID = articulo;
        e.RolclaveID = cfg_.RolClaveID;
        e.TipoStock = cfg_.TipoStock;
        e.gProceso = ctx_.gProceso;
        e.cuenta = opcionesCuentaArticulos(ctx_.stores, "PS");
        DatosArticuloResultado d;
        if (!DatosProcesarArtV2(ctx_, e, d)) {
            linea("  El artículo " + text::citaRespuesta(nombre) +
                  " no cuenta con los datos requeridos para su envió, verifique su información.");
            return;
        }
        paso_ = "7";
        // Any TipoEnvio other than "Update", "Create" or empty leaves the article without a line.
        if (d.TipoEnvio == "Update")
            actualiza(articulo, nombre, d);
        else if (d.TipoEnvio == "Create")
            crea(articulo, nombre, d);
        else if (d.TipoEnvio.empty())
            linea("  Opción de envío no válida, el artículo " + text::citaRespuesta(nombre) + " no fue enviado.");
    }

    std::string primeraImagenLocal(int articulo) {
        // FIRST 1 without ORDER BY takes whichever non-empty picture row the database returns
        // first.
        db::Query q(tr_,
                    "SELECT FIRST 1 IMAGEN FROM ZELTAR_IMAGENES_ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID AND "
                    "TIENDA_LINEA_ID = :TIENDA_LINEA_ID AND (IMAGEN <> '' AND IMAGEN IS NOT NULL)");
        q.setParam("ARTICULO_ID", articulo);
        q.setParam("TIENDA_LINEA_ID", IdTienda_);
        q.execute();
        return q.next() ? q.field(0).asString() : std::string();
    }

    std::string descripcion(const DatosArticuloResultado& d) const {
        // AgregaNotas of "NO" sends no description; any other value sends the trimmed notes.
        return cfg_.AgregaNotas == "NO" ? std::string() : text::trim(d.NotasArt);
    }

    void actualiza(int articulo, const std::string& nombre, const DatosArticuloResultado& d) {
        paso_ = "7_1";
        const std::string imagen = primeraImagenLocal(articulo);
        paso_ = "8";
        // The product XML escapes the text itself: a quote goes as it is.
        const std::string notas = descripcion(d);
        const std::string cantidad = cantidadTexto(d.UnidadesArt);
        paso_ = "9";
        // An empty price text leaves the shop's price as it is; the variant argument is empty
        // here.
        const std::string xml = ActualizaPrecioVariantePS(ctx_, ws_, d.IDProdEnTienda, precioTexto(d.PrecioArt), notas, "");
        paso_ = "10";
        const net::HttpResponse r = enviaPS(ctx_, ws_, urlProductoPS(ws_, d.IDProdEnTienda), xml);
        paso_ = "2015_2";
        // A failed update sends no stock or picture and is not counted. A 429 answer is dropped
        // without a line.
        if (r.status != 200) {
            if (r.status != 429)
                linea("  Error al solicitar el acceso a PrestaShop:   Código: " + std::to_string(r.status) + ".\r" +
                      " Problema: " + text::citaRespuesta(r.body) + "\r");
            return;
        }
        paso_ = "12";
        ProductoEnTienda p;
        std::string ref;
        try {
            paso_ = "13";
            // Parsing or reading failures are caught below, so the article still goes on to the
            // stock step and is counted as updated. With no stock id read, stockEImagen sends
            // nothing.
            const JsonValue respuesta = JsonValue::parse(ReemplazaTodo(r.body, kActualizado, ""));
            paso_ = "14";
            const JsonValue& producto = respuesta.object("product");
            // The reference is read first so that the catch line can name it.
            ref = referencia(producto);
            paso_ = "15";
            p.id = text::trim(producto.text("id"));
            p.imagen = primeraImagen(producto);
            p.stock = ultimoStock(producto);
        } catch (const std::exception& ex) {
            linea("Error: " + text::citaRespuesta(ref) + "-" + ex.what());
        }
        if (stockEImagen(p, cantidad, imagen)) borraPendientes(articulo);
        linea("  El artículo " + text::citaRespuesta(nombre) + " se actualizo correctamente.");
        ++r_.actualizados;
    }

    void crea(int articulo, const std::string& nombreOrdaxis, const DatosArticuloResultado& d) {
        paso_ = "21";
        std::string sku;
        {
            db::Query q(tr_,
                        "SELECT CLAVE_ARTICULO FROM CLAVES_ARTICULOS A INNER JOIN ROLES_CLAVES_ARTICULOS B ON "
                        "(A.ROL_CLAVE_ART_ID = B.ROL_CLAVE_ART_ID) WHERE  ARTICULO_ID = :ARTICULO_ID AND "
                        "B.ROL_CLAVE_ART_ID = :ROL_CLAVE_ART_ID");
            q.setParam("ARTICULO_ID", articulo);
            q.setParam("ROL_CLAVE_ART_ID", cfg_.RolClaveID);
            q.execute();
            // Only the first key of the configured key role is used.
            if (q.next()) sku = text::trim(q.field(0).asString());
        }
        paso_ = "22";
        // Without that key no request is made and the article is not counted.
        if (sku.empty()) {
            paso_ = "21_1";
            linea("  El artículo " + text::citaRespuesta(nombreOrdaxis) + " no cuenta con una clave principal.");
            return;
        }
        paso_ = "23";
        const std::string imagen = primeraImagenLocal(articulo);
        paso_ = "24";
        std::string nombre = text::trim(d.NombreArt);
        // Falls back to the local article name when the article data has no name.
        if (nombre.empty()) nombre = text::trim(nombreOrdaxis);
        const std::string cantidad = cantidadTexto(d.UnidadesArt);
        // Each quote in the notes becomes two backslashes and a quote before it goes into the
        // relay query.
        const std::string notas = ReemplazaTodo(descripcion(d), "\"", "\\\\\"");
        paso_ = "26";
        const Consulta consulta = {{"Tienda", relevo_.Tienda},
                                   {"LF", relevo_.LF},
                                   {"id", d.IDProdEnTienda},
                                   {"price", precioTexto(d.PrecioArt)},
                                   {"description", notas},
                                   {"description_short", notas},
                                   {"SKU", sku},
                                   {"name", ReemplazaTodo(nombre, "\"", "\\\"")}};
        const std::string ruta = "pscomposer/examples/createProd.php";
        // The step marker carries urlRelayOculta's form of the URL, while the request itself uses
        // urlRelay.
        const std::string oculta = urlRelayOculta(ruta, consulta);
        paso_ = "27 - " + oculta;
        const std::string respuesta = ctx_.requests.GetGenerico(urlRelay(ruta, consulta));
        paso_ = "28 - " + oculta;
        // An answer without the success text is only logged; the article is not counted and no
        // stock is sent.
        if (!contiene(respuesta, kActualizado)) {
            linea("  Ocurrió un problema al crear el producto: " + text::citaRespuesta(nombre) + " Error: ");
            return;
        }
        paso_ = "29 - " + oculta;
        std::string limpia = ReemplazaTodo(respuesta, kActualizado, "");
        limpia = ReemplazaTodo(limpia, "\xEF\xBB\xBF", "");
        // This parse is outside any try block, so malformed JSON ends the whole push in
        // ArticulosPrestaShop with a rollback.
        const JsonValue json = JsonValue::parse(limpia);
        paso_ = "30 - " + oculta;
        ProductoEnTienda p;
        // Each product of the answer overwrites p, so the last one's id and stock are the ones
        // used. A product whose fields fail keeps whatever was read before the failure.
        for (const JsonValue& producto : json.array("products").items()) {
            paso_ = "31";
            try {
                paso_ = "32";
                p.id = text::trim(producto.text("id"));
                p.stock = ultimoStock(producto);
                paso_ = "33";
            } catch (const std::exception& ex) {
                linea("Error: " + text::citaRespuesta(referencia(producto)) + "-" + ex.what());
            }
        }
        if (stockEImagen(p, cantidad, imagen)) borraPendientes(articulo);
        linea("  El artículo " + text::citaRespuesta(nombre) + " se creó correctamente.");
        ++r_.creados;
    }

    // The stock and then the first picture of the product, when the shop named its stock-available id.
    // True when the shop took the stock.
    bool stockEImagen(const ProductoEnTienda& p, const std::string& cantidad, const std::string& imagen) {
        // Without a stock-available id nothing is sent and the queue entry stays.
        if (p.stock.empty()) return false;
        const std::string stock = ctx_.requests.GetGenerico(urlRelay(
            "pscomposer/examples/updateStock.php",
            {{"Tienda", relevo_.Tienda}, {"LF", relevo_.LF}, {"id", p.stock}, {"quantity", cantidad}}));
        const bool tomado = contiene(stock, kActualizado);
        if (tomado) linea("  Se actualizo el stock correctamente.");
        if (cfg_.NoSincImg != "S" && !imagen.empty()) {
            Consulta consulta = {{"Tienda", relevo_.Tienda}, {"LF", relevo_.LF}, {"id", p.id}};
            // A known shop picture id goes to updateImagesn with imagen_id; without one the
            // picture goes to updateImages.
            if (!p.imagen.empty()) consulta.emplace_back("imagen_id", p.imagen);
            // The local picture value is sent base64-encoded as url_imagen.
            consulta.emplace_back("url_imagen", cifraBase64(imagen));
            const std::string ruta =
                p.imagen.empty() ? "pscomposer/examples/updateImages.php" : "pscomposer/examples/updateImagesn.php";
            if (contiene(ctx_.requests.GetGenerico(urlRelay(ruta, consulta)), "Ok"))
                linea("  Se actualizo la imagen del producto.");
        }
        // Only the stock answer decides the result; a failed picture upload does not keep the
        // article pending.
        return tomado;
    }

    // Marks the article as sent for this store in the queue.
    void borraPendientes(int articulo) { cola_.enviado(articulo, IdTienda_); }

    EngineContext& ctx_;
    db::Transaction& tr_;
    const PrestaShopSettings& cfg_;
    const ServicioWebPS ws_;
    const ValoresProducto relevo_;
    std::string paso_ = "0";
    // Filled by ValidacionesV2 in run and read by every article after it.
    int PrecioID_ = 0, IdTienda_ = 0, AlmacenId_ = 0;
    std::string OpcionAlm_;
    ResultadoPushPS r_;
    // Declared after ctx_, so ctx_ is already bound when the queue is built from it.
    connectors::ColaSaldos cola_{ctx_};
};

}  // namespace

ResultadoPushPS ArticulosPrestaShop(EngineContext& ctx, const db::Timestamp& FechaCorte) {
    // Without a transaction, the error line uses step 0 and an empty result is returned.
    if (!ctx.trTrans) {
        ctx.mEventos.add("Error: No hay conexión con la base de datos. Paso:0");
        return {};
    }
    Push push(ctx);
    try {
        return push.run(FechaCorte);
    } catch (const std::exception& e) {
        ctx.mEventos.add(std::string("Error: ") + e.what() + " Paso:" + push.paso());
        try {
            // Rollback is tried only on an active transaction, and its own failure is swallowed.
            if (ctx.trTrans->isActive()) ctx.trTrans->rollback();
        } catch (const std::exception&) {
            // The connection may be gone: nothing of the push can stay either way.
        }
    }
    // Every run that ends in an exception returns an empty result, whatever the counters had
    // reached.
    return {};
}

}  // namespace sorvex::engine::prestashop
