/*
 * Pushes the ERP's variant groups of one Shopify account to the shop, either as whole products or
 * variant by variant, and a third pass only checks groups. Each public entry runs its body inside
 * corre, which turns any exception into a log line carrying the step marker marca_ plus a failure
 * mail. inicia must succeed first, because it loads the store, price list and warehouse ids that
 * every query and body uses. Each detail row is noted in the stock queue cola_ before its data is
 * read, and is marked sent only when the shop took its stock. termina then deletes this process's
 * snapshot rows, hands the transaction to the queue and logs the counts.
 */
#include "engine/connectors/shopify/shopify_variants.h"

#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/common/stock_queue.h"
#include "engine/connectors/shopify/shopify_api.h"
#include "engine/connectors/shopify/shopify_snapshot.h"
#include "engine/connectors/shopify/shopify_stock.h"
#include "engine/core/article_data.h"
#include "engine/core/listing_links.h"
#include "engine/core/settings_checks.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"

namespace sorvex::engine::shopify {

namespace {

using Json = nlohmann::ordered_json;
using connectors::JsonValue;

// Returns the trimmed text as its own std::string; most names, keys, ids and URLs read from a
// query pass through it before they are compared or sent.
std::string recorta(const std::string& s) { return std::string(text::trim(s)); }

// One changed variant group: its VARIANTE_ENC_ID and its raw, untrimmed name as the query gave it.
struct Grupo {
    int id = 0;
    std::string nombre;
};

// A detail row of a group whose article exists in the ERP.
struct Detalle {
    // VARIANTE_DET_ID; also the key that imagenes uses for the variant's own images.
    int detalleId = 0;
    int articulo = 0;
    // CLAVE_ARTICULO, trimmed later to become the SKU.
    std::string clave;
    // VALOR1..VALOR3 of the row; the first must be non-blank for the row to enter a whole-product
    // body, and the other two become option2/option3 only when non-blank.
    std::string valores[3];
    std::string atributoShopify;  // the variant's id in the shop, as stored
};

// A variant that went in a whole-product body: whose marks go once its stock went in.
struct Enviada {
    // The ARTICULO_ID whose queue mark cola_.enviado clears.
    int articulo = 0;
    std::string sku;  // as sent
    // Whole units as put in inventory_quantity, later passed to StockTomado as text.
    int64_t unidades = 0;
};

// Units sent: whole units, cut toward zero (the shop keeps no fractions).
int64_t enteras(const db::Decimal& unidades) { return unidades.toInt(db::Rounding::Truncate); }

// Holds one account's settings, the ids loaded by inicia and the run counters for every group of
// one push; each entry call builds a fresh object.
class PushVariantes {
public:
    // cuenta is 1-based: account 1 reads ctx.stores.shopify[0]. cfg_ and pausa_ are references, so
    // the settings and the caller's Pausa must outlive the object.
    PushVariantes(EngineContext& ctx, int cuenta, const Pausa& pausa)
        : ctx_(ctx), cuenta_(cuenta), codigo_(codigoShopify(cuenta)), cfg_(ctx.stores.shopify[cuenta - 1]),
          pausa_(pausa) {}

    // Whole-product push: every group changed since FechaCorte goes through grupoCompleto. If
    // inicia fails, no group is queried and termina does not run.
    void completa(const db::Timestamp& FechaCorte) {
        corre("Error al sincronizar artículos variantes: COD: ", true, [&] {
            if (!inicia()) return;
            // The group list is read in full before any request, so rows written by
            // ProcesarArticulos during the loop cannot change which groups run.
            for (const Grupo& g : gruposModificados(FechaCorte)) {
                grupoCompleto(g);
                ctx_.pump();
            }
            termina();
        });
    }

    // Variant-by-variant push over the same changed groups; it never creates a product and never
    // looks a missing title up in the shop.
    void parcial(const db::Timestamp& FechaCorte) {
        corre("Error al sincronizar artículos variantes: COD: ", true, [&] {
            if (!inicia()) return;
            for (const Grupo& g : gruposModificados(FechaCorte)) {
                grupoParcial(g);
                ctx_.pump();
            }
            termina();
        });
    }

    // Check pass over every group of the store, changed or not. It calls proveedor and
    // productoEnSnapshot, discards both results and logs the image line. It never calls termina,
    // so no snapshot rows are deleted, the queue is not confirmed and no count lines appear.
    void revision() {
        // false: the error lines of this pass carry no step marker.
        corre("Error al sincronizar artículos variantes: COD: ", false, [&] {
            if (!inicia()) return;
            std::vector<Grupo> grupos;
            {
                db::Query q(transaccionActiva(ctx_),
                            "SELECT VARIANTE_ENC_ID, NOMBRE FROM ZELTAR_VARIANTES_ENC WHERE TIENDA_ID = :TIENDA_ID ");
                q.setParam("TIENDA_ID", IdTienda_);
                q.execute();
                while (q.next())
                    grupos.push_back({static_cast<int>(q.field("VARIANTE_ENC_ID").asInt()), q.field("NOMBRE").asString()});
            }
            for (const Grupo& g : grupos) {
                proveedor(g.id);
                productoEnSnapshot(recorta(g.nombre));
                if (cfg_.SincImg == "S" && imagenes(g.id).empty())
                    ctx_.mEventos.add("  Debe asignar al menos una imagen al artículo.");
                ctx_.pump();
            }
        });
    }

private:
    // Runs the push; an exception ends it with its line (with or without the step marker) and the mail.
    template <typename F>
    void corre(const std::string& prefijo, bool conMarcador, F cuerpo) {
        try {
            cuerpo();
        } catch (const CorridaCancelada&) {
            throw;
        } catch (const std::exception& e) {
            // For example, with marca_ "2006" and what() "x" the whole-product push logs "Error al
            // sincronizar artículos variantes: COD: 2006 - x".
            ctx_.mEventos.add(prefijo + (conMarcador ? marca_ + " - " : std::string()) + e.what());
            ctx_.mailer.NotificaFalloCorrida(e.what());
        }
    }

    bool inicia() {
        marca_ = "2000";
        // An active transaction is committed first, so earlier work is kept apart from this push;
        // transaccionActiva is then called before Validaciones runs.
        if (ctx_.trTrans->isActive()) ctx_.trTrans->commit();
        transaccionActiva(ctx_);
        std::string error, error2;
        // Validaciones receives PrecioID_, IdTienda_, AlmacenId_ and OpcionAlm_, which every later
        // query and DatosVarianteEntrada use. On failure both error texts are dropped and the push
        // stops.
        if (!Validaciones(ctx_, codigo_, PrecioID_, IdTienda_, AlmacenId_, OpcionAlm_, error, error2)) return false;
        marca_ = "2001";
        // The counters restart per push, so termina reports only this run.
        leidos_ = creados_ = modificados_ = 0;
        return true;
    }

    void termina() {
        {
            // Deletes this process's snapshot rows for the store; this must follow the loop
            // because productoEnSnapshot reads those rows for each group.
            db::Query q(transaccionActiva(ctx_),
                        "DELETE FROM ZELTAR_PRODUCTOS_TEMP WHERE PROCESO = :PROCESO AND TIENDA = :TIENDA ");
            q.setParam("PROCESO", ctx_.gProceso);
            q.setParam("TIENDA", IdTienda_);
            q.execute();
        }
        marca_ = "2029";
        // The queue is confirmed once after all groups, so the marks gathered by anota and enviado
        // across every group are handed over together.
        cola_.confirma(*ctx_.trTrans);
        // leidos_ counts groups, while modificados_ counts groups in the whole-product push but
        // variants in the partial one.
        if (leidos_ == 0) {
            ctx_.mEventos.add("No se encontraron variantes con cambios en el periodo indicado.");
            return;
        }
        ctx_.mEventos.add("Variantes procesadas " + std::to_string(leidos_) + ".");
        ctx_.mEventos.add("Se crearon " + std::to_string(creados_) + " variantes.");
        ctx_.mEventos.add("Se modificaron " + std::to_string(modificados_) + " variantes.");
    }

    // Groups changed since FechaCorte for the store. The GROUP BY collapses the function's several
    // rows per group into one, so each group is pushed once.
    std::vector<Grupo> gruposModificados(const db::Timestamp& FechaCorte) {
        db::Query q(transaccionActiva(ctx_),
                    "SELECT VARIANTE_ENC_ID, NOMBRE_VARIANTE NOMBRE "
                    "FROM ZELTAR_VARIANTES_MODIFICADOS(:TIENDA_ID, :FECHA) "
                    "GROUP BY  VARIANTE_ENC_ID, NOMBRE_VARIANTE ");
        q.setParam("TIENDA_ID", IdTienda_);
        q.setParam("FECHA", FechaCorte);
        q.execute();
        std::vector<Grupo> out;
        while (q.next()) out.push_back({static_cast<int>(q.field("VARIANTE_ENC_ID").asInt()), q.field("NOMBRE").asString()});
        return out;
    }

    // The group's vendor, or the shop's name.
    std::string proveedor(int grupo) {
        db::Query q(transaccionActiva(ctx_), "SELECT PARAMETRO1 FROM ZELTAR_VARIANTES_ENC WHERE VARIANTE_ENC_ID = :VARIANTE_ENC_ID ");
        q.setParam("VARIANTE_ENC_ID", grupo);
        q.execute();
        // A missing row and a blank PARAMETRO1 both end up as the cfg_.URL fallback.
        std::string vendor = q.next() ? recorta(q.field("PARAMETRO1").asString()) : std::string();
        return vendor.empty() ? cfg_.URL : vendor;
    }

    // The shop's product of that title in the current snapshot.
    std::string productoEnSnapshot(const std::string& nombre) {
        // Matches the title case-insensitively within this process and store and takes the first
        // hit; an empty string means the snapshot lacks that title.
        db::Query q(transaccionActiva(ctx_),
                    "SELECT FIRST 1 ID_PRINCIPAL FROM ZELTAR_PRODUCTOS_TEMP WHERE UPPER(ENC_VARIANTE) = "
                    "UPPER(:ENC_VARIANTE) AND PROCESO = :PROCESO AND TIENDA = :TIENDA ");
        q.setParam("ENC_VARIANTE", nombre);
        q.setParam("PROCESO", ctx_.gProceso);
        q.setParam("TIENDA", IdTienda_);
        q.execute();
        return q.next() ? recorta(q.field("ID_PRINCIPAL").asString()) : std::string();
    }

    // The image URLs of a group (its VARIANTE_ENC_ID) or of one variant (its VARIANTE_DET_ID), trimmed.
    std::vector<std::string> imagenes(int articulo) {
        std::vector<std::string> out = imagenesTienda(ctx_, articulo, IdTienda_);
        // Trimming does not drop entries, so a whitespace-only URL stays in the list as an empty
        // src.
        for (std::string& url : out) url = recorta(url);
        return out;
    }

    int conteoDetalle(int grupo) {
        // Counts only detail rows whose ARTICULO_ID exists in ARTICULOS, with the same join and
        // filter as detalle, so it equals the number of rows detalle would return; 0 when no row
        // comes back.
        db::Query q(transaccionActiva(ctx_),
                    "SELECT COUNT(*) CONTEO FROM ZELTAR_VARIANTES_DET A "
                    "INNER JOIN ARTICULOS B ON (B.ARTICULO_ID = A.ARTICULO_ID) "
                    "WHERE VARIANTE_ENC_ID = :VARIANTE_ENC_ID ");
        q.setParam("VARIANTE_ENC_ID", grupo);
        q.execute();
        return q.next() ? static_cast<int>(q.field("CONTEO").asInt()) : 0;
    }

    std::vector<Detalle> detalle(int grupo) {
        // The VARIANTE_DET_ID order fixes the order of variants in a body and of variant images
        // after the group's own.
        db::Query q(transaccionActiva(ctx_),
                    "SELECT A.VARIANTE_DET_ID, A.ARTICULO_ID, A.CLAVE_ARTICULO, VAL1.NOMBRE AS VALOR1, "
                    "VAL2.NOMBRE AS VALOR2, VAL3.NOMBRE AS VALOR3, A.ATRIBUTO_SHOPIFY_ID "
                    "FROM ZELTAR_VARIANTES_DET A "
                    "INNER JOIN ARTICULOS B ON (B.ARTICULO_ID = A.ARTICULO_ID) "
                    "LEFT JOIN ZELTAR_ATRIBUTOS_VALORES VAL1 ON (A.VALOR_ID_1 = VAL1.VALOR_ID) "
                    "LEFT JOIN ZELTAR_ATRIBUTOS_VALORES VAL2 ON (A.VALOR_ID_2 = VAL2.VALOR_ID) "
                    "LEFT JOIN ZELTAR_ATRIBUTOS_VALORES VAL3 ON (A.VALOR_ID_3 = VAL3.VALOR_ID) "
                    "WHERE VARIANTE_ENC_ID = :VARIANTE_ENC_ID "
                    "ORDER BY A.VARIANTE_DET_ID ");
        q.setParam("VARIANTE_ENC_ID", grupo);
        q.execute();
        std::vector<Detalle> out;
        while (q.next()) {
            Detalle d;
            d.detalleId = static_cast<int>(q.field("VARIANTE_DET_ID").asInt());
            d.articulo = static_cast<int>(q.field("ARTICULO_ID").asInt());
            d.clave = q.field("CLAVE_ARTICULO").asString();
            d.valores[0] = q.field("VALOR1").asString();
            d.valores[1] = q.field("VALOR2").asString();
            d.valores[2] = q.field("VALOR3").asString();
            d.atributoShopify = q.field("ATRIBUTO_SHOPIFY_ID").asString();
            out.push_back(std::move(d));
        }
        return out;
    }

    // Gets the row's stock, prices and ids through DatosProcesarVariante; the shop variant id goes
    // in as NomVar and the trimmed key as ClaveArticulos.
    DatosVarianteResultado datos(const Detalle& f, const std::string& sku, const std::string& variante) {
        DatosVarianteEntrada e;
        e.OpcionAlm = OpcionAlm_;
        e.Tienda = codigo_;
        e.ClaveArticulos = sku;
        e.NomVar = variante;
        e.IdTienda = IdTienda_;
        e.AlmacenId = AlmacenId_;
        e.PrecioID = PrecioID_;
        e.ArticuloID = f.articulo;
        e.TipoStock = cfg_.TipoStock;
        e.TipoClienteID = cfg_.TipoClienteID;
        e.StockAlmacenSep = cfg_.StockAlmacenSep;
        DatosVarianteResultado r;
        DatosProcesarVariante(ctx_, e, r);
        return r;
    }

    struct Precio {
        // Both members are JSON so that the compare price can be null.
        Json precio;
        Json comparacion;
    };
    // The ERP's prices, or the shop's own when the shop keeps them (the price list fills an empty
    // shop price; its failure lands in errorPrecio).
    Precio precios(const DatosVarianteResultado& d, int articulo, std::string& errorPrecio) {
        // ERP prices: compare_at_price is set only above the price. For example, PrecioArt 100
        // with PrecioDesctoArt 120 sends 120, while 90 or 100 sends null.
        if (cfg_.PrecioEnTienda != "S")
            return {formatoPrecio(d.PrecioArt),
                    d.PrecioDesctoArt > d.PrecioArt ? Json(formatoPrecio(d.PrecioDesctoArt)) : Json(nullptr)};
        std::string precio = d.gPrecioEspShopify;
        // Only a blank shop price calls BuscarPrecioShopify. A non-empty error overwrites
        // errorPrecio, and an empty one leaves an earlier row's error in place.
        if (precio.empty()) {
            std::string error;
            precio = BuscarPrecioShopify(ctx_, articulo, IdTienda_, error);
            if (!error.empty()) errorPrecio = error;
        }
        return {textoCuerpo(precio),
                d.gPrecioDescEspShopify.empty() ? Json(nullptr) : textoCuerpo(d.gPrecioDescEspShopify)};
    }

    DestinoStock destino() {
        // ubicaciones_ goes by pointer, so every StockTomado call in one push shares the same
        // object.
        return {OpcionAlm_, cfg_.URLAcceso, cfg_.Access_token, cfg_.TipoStock, cfg_.StockAlmacenSep, IdTienda_,
                AlmacenId_, &ubicaciones_};
    }

    void rechazo(const std::string& detalle) {
        // Logs a refused request with the last status; for example, 422 gives "  Código: 422.\r
        // Problema: ...\r". Status 429 is not logged at all.
        const long estado = ctx_.requests.gRespuestaPost;
        const std::string error = "  Código: " + std::to_string(estado) + ".\r Problema: " + detalle + "\r";
        if (estado != 429) ctx_.mEventos.add("  Error al solicitar el acceso a Shopify: " + error);
    }

    // ---- whole products ----

    void grupoCompleto(const Grupo& g) {
        std::string error;
        // The group is counted as read before any check, so a group stopped for images or errors
        // still counts in leidos_.
        ++leidos_;
        const std::string nombre = recorta(g.nombre);
        const std::string nombreLinea = text::citaRespuesta(nombre);  // the name as a line shows it
        const std::string vendor = proveedor(g.id);
        // A title missing from the snapshot is looked up in the shop by TempArtShopifyInd below,
        // and an id found there turns the create into an update.
        std::string producto = productoEnSnapshot(nombre);
        marca_ = "2002";
        // Without group images (when images are synced) the group stops here, before any of its
        // rows is noted in the queue.
        if (cfg_.SincImg == "S" && imagenes(g.id).empty()) {
            ctx_.mEventos.add("  Debe asignar al menos una imagen al artículo.");
            return;
        }
        marca_ = "2003";
        if (producto.empty())
            TempArtShopifyInd(ctx_, IdTienda_, nombre, cfg_.URLAcceso, cfg_.Access_token, producto, error);
        const bool actualiza = !producto.empty();
        // conCuerpo is false when the shop lacks the product and creation is off; rows are still
        // noted and checked, but nothing is sent.
        const bool conCuerpo = actualiza || cfg_.CrearArtEnTienda == "S";
        marca_ = "2004";

        // Group images come first as bare src entries; variant images are appended later with alt
        // set to their SKU.
        Json listaImagenes = Json::array();
        for (const std::string& src : imagenes(g.id)) listaImagenes.push_back({{"src", textoCuerpo(src)}});
        marca_ = "2005";

        const int conteo = conteoDetalle(g.id);
        // With more than 100 rows none is read and the variant list stays empty, which yields the
        // over-100 error below; for example, conteo 101 sends nothing.
        const std::vector<Detalle> filas = conteo <= 100 ? detalle(g.id) : std::vector<Detalle>();
        Json variantes = Json::array();
        std::vector<Enviada> enviadas;
        std::string errorPrecio, ultimoId;
        db::Decimal ultimasUnidades;
        for (const Detalle& f : filas) {
            // Rows without a first value are skipped entirely: they are not noted, not sent and
            // not counted as variants, so a group whose rows all lack one reports no configured
            // articles.
            if (recorta(f.valores[0]).empty()) continue;
            const std::string sku = recorta(f.clave);
            marca_ = "2006";
            // Noted before its data is read, so the row's queue entry exists even when the group
            // later fails a check and sends nothing.
            cola_.anota(transaccionActiva(ctx_), f.articulo, IdTienda_);
            const DatosVarianteResultado d = datos(f, sku, recorta(f.atributoShopify));
            marca_ = "2007";
            const int64_t unidades = enteras(d.UnidadesArt);
            Json v;
            v["option1"] = textoCuerpo(recorta(f.valores[0]));
            // Values 2 and 3 map to option2 and option3 by slot; for example, "Rojo", "", "XL"
            // sends option1 Rojo and option3 XL with no option2.
            for (int i = 1; i < 3; ++i)
                if (!recorta(f.valores[i]).empty())
                    v["option" + std::to_string(i + 1)] = textoCuerpo(recorta(f.valores[i]));
            // errorPrecio is shared by all rows, so one failed price lookup blocks the whole
            // group.
            Precio p = precios(d, f.articulo, errorPrecio);
            v["price"] = std::move(p.precio);
            v["compare_at_price"] = std::move(p.comparacion);
            v["sku"] = textoCuerpo(sku);
            v["inventory_management"] = "shopify";
            v["inventory_quantity"] = unidades;
            // The SKU is kept in its sent, textoCuerpo form, because variantesDevueltas matches
            // the shop's returned SKU against this text.
            enviadas.push_back({f.articulo, v["sku"].get<std::string>(), unidades});
            variantes.push_back(std::move(v));
            for (const std::string& src : imagenes(f.detalleId))
                listaImagenes.push_back({{"src", textoCuerpo(src)}, {"alt", textoCuerpo(sku)}});
            marca_ = "2008";
            // Only the last row's ID_SECUNDARIO and units survive the loop; they go to the final
            // ProcesarArticulos call.
            ultimoId = d.ID_SECUNDARIO;
            ultimasUnidades = d.UnidadesArt;
        }
        marca_ = "2009";
        // error is overwritten by each later check, so only the last failing one is logged. The
        // price error wins over attribute errors, which win over an empty list or
        // TempArtShopifyInd's error.
        if (variantes.empty())
            error = conteo > 100 ? "La variante " + nombreLinea +
                                       " cuenta con más de 100 artículos asignados, verifique su información en el "
                                       "configurador."
                                 : "La variante " + nombreLinea + " no cuenta con artículos configurados.";

        Json opciones = Json::array();
        if (!variantes.empty()) {
            marca_ = "2010";
            // An attribute with no values still enters options with an empty list, but its error
            // stops the group.
            for (const auto& [atributo, nombreAtributo] : atributos(g.id)) {
                Json valores = Json::array();
                for (const std::string& valor : valoresDe(atributo)) valores.push_back(textoCuerpo(valor));
                if (valores.empty())
                    error = "El atributo " + text::citaRespuesta(nombreAtributo) + " de la variante " + nombreLinea +
                            " no cuenta con valores. ";
                opciones.push_back({{"name", textoCuerpo(nombreAtributo)}, {"values", std::move(valores)}});
            }
            marca_ = "2011";
            if (opciones.empty()) error = "La variante " + nombreLinea + " no cuenta con atributos.";
            marca_ = "2012";
        }
        if (!errorPrecio.empty())
            error = "La variante " + nombreLinea + " tiene atributos con el precio en ceros. " + errorPrecio;
        if (!error.empty()) {
            ctx_.mEventos.add(error);
            return;
        }
        // The shop lacks the product and may not create it, so the group ends without a line.
        if (!conCuerpo) return;
        // stoll below needs an all-digit id; a non-numeric one ends the group with a line instead.
        if (actualiza && !esIdNumerico(producto)) {
            ctx_.mEventos.add("  La variante " + nombreLinea + " no se envió: su identificador en Shopify \"" +
                              text::citaRespuesta(producto) + "\" no es válido.");
            return;
        }

        Json cuerpo;
        if (actualiza) cuerpo["id"] = std::stoll(producto);
        cuerpo["title"] = textoCuerpo(nombre);
        if (!listaImagenes.empty()) cuerpo["images"] = std::move(listaImagenes);
        cuerpo["vendor"] = textoCuerpo(vendor);
        cuerpo["variants"] = std::move(variantes);
        cuerpo["options"] = std::move(opciones);
        // The body is {"product": {...}} and carries an id only on update, so a POST never
        // includes one.
        const std::string texto = Json{{"product", cuerpo}}.dump();

        marca_ = "2013";
        // Only account 1 calls pausa_(3000) before the product request.
        if (cuenta_ == 1) pausa_(3000);
        if (actualiza)
            ConsumoAPIShopify(ctx_, cfg_.URLAcceso + "/products/" + producto + ".json", texto, "PUT", cfg_.Access_token);
        else
            ConsumoAPIShopify(ctx_, cfg_.URLAcceso + "/products.json", texto, "POST", cfg_.Access_token);
        marca_ = "2014";
        const long estado = ctx_.requests.gRespuestaPost;
        marca_ = "2015";
        // A create needs 201 and an update needs 200. Any other status is logged through rechazo
        // and leaves the marks, creados_, modificados_ and ProcesarArticulos untouched.
        if (!actualiza && estado != 201) {
            rechazo("  Error 1001 - " + text::citaRespuesta(ctx_.requests.gRespuesta));
            marca_ = "2015-1-1";
            return;
        }
        if (actualiza && estado != 200) {
            rechazo("  Error en el artículo " + nombreLinea + "\r" + "  No enviado - " +
                    text::citaRespuesta(ctx_.requests.gRespuesta) + "   -  " + texto);
            return;
        }

        marca_ = "2022";
        const std::optional<JsonValue> respuesta = JsonValue::tryParse(ctx_.requests.gRespuesta);
        // A success reply that is not a JSON object is logged and ends the group before any stock
        // or marks are handled.
        if (!respuesta || !respuesta->isObject()) {
            ctx_.mEventos.add("La variante " + nombreLinea + " recibió una respuesta incorrecta.");
            return;
        }
        const JsonValue& productoTienda = respuesta->object("product");
        // A created product records its new id through ProcesarArticulos with "N" and zero units
        // before its variants are handled.
        if (!actualiza) {
            marca_ = "2016";
            const std::string nuevo = productoTienda.trimmed("id");
            marca_ = "2017";
            ProcesarArticulos(ctx_, "N", IdTienda_, g.id, nuevo, db::Decimal());
            marca_ = "2018";
            ++creados_;
        }
        variantesDevueltas(nombreLinea, productoTienda, enviadas);

        marca_ = "2027";
        // Runs whatever the stock outcome was, and modificados_ also rises for a just-created
        // group, so a create counts in both creados_ and modificados_.
        ProcesarArticulos(ctx_, "S", IdTienda_, g.id, ultimoId, ultimasUnidades);
        ctx_.mEventos.add("La variante " + nombreLinea + " se actualizo correctamente.");
        ++modificados_;
        marca_ = "2028";
    }

    // Stock and image link of every variant the shop returned; then the marks of the variants whose
    // stock went in. `nombre` comes quoted for a line.
    void variantesDevueltas(const std::string& nombre, const JsonValue& producto, const std::vector<Enviada>& enviadas) {
        // For each SKU, whether every StockTomado call for it succeeded.
        std::map<std::string, bool> tomado;
        const JsonValue* listaImagenes = producto.find("images");
        for (const JsonValue& v : producto.array("variants").items()) {
            const std::string id = v.trimmed("id");
            const std::string inventario = v.trimmed("inventory_item_id");
            // A null sku reads as empty, and an empty SKU never links images.
            const std::string sku = v.member("sku").isNull() ? std::string() : v.trimmed("sku");
            marca_ = "2024";
            const Enviada* enviada = nullptr;
            // When the body held duplicate SKUs, the last sent row wins and its units are the ones
            // sent.
            for (const Enviada& e : enviadas)
                if (e.sku == sku) enviada = &e;
            if (!enviada) {
                ctx_.mEventos.add("  La variante " + nombre + " devolvió el SKU \"" + text::citaRespuesta(sku) +
                                  "\", que no está en su detalle: no se envió su stock.");
            } else {
                // The last argument is true unless StockAlmacenSep is "S".
                const bool ok = StockTomado(ctx_, destino(), inventario, sku, std::to_string(enviada->unidades),
                                            cfg_.StockAlmacenSep != "S");
                auto [it, nuevo] = tomado.emplace(sku, ok);
                // A SKU returned twice keeps true only if both stock calls succeeded; for example,
                // true then false leaves false.
                if (!nuevo) it->second = it->second && ok;
            }
            marca_ = "2025";
            // Every returned image whose trimmed alt equals this SKU is linked to this variant;
            // the link's outcome affects no mark.
            if (listaImagenes && listaImagenes->isArray() && !sku.empty())
                for (const JsonValue& imagen : listaImagenes->items()) {
                    const JsonValue& alt = imagen.member("alt");
                    if (!alt.isNull() && recorta(alt.asText()) == sku) vincula(sku, id, imagen.trimmed("id"));
                }
            marca_ = "2026";
        }
        // A sent row is marked only if its SKU came back and all its stock calls succeeded; rows
        // missing from the reply keep their marks.
        for (const Enviada& e : enviadas) {
            auto it = tomado.find(e.sku);
            if (it != tomado.end() && it->second) cola_.enviado(e.articulo, IdTienda_);
        }
    }

    void vincula(const std::string& sku, const std::string& variante, const std::string& imagen) {
        // Both ids must be all digits before stoll. The PUT sets the variant's image_id, and a
        // non-200 reply is logged through rechazo.
        if (!esIdNumerico(variante) || !esIdNumerico(imagen)) {
            ctx_.mEventos.add("  No se asignó la imagen de la variante " + text::citaRespuesta(sku) +
                              ": su identificador no es válido.");
            return;
        }
        Json cuerpo;
        cuerpo["variant"]["id"] = std::stoll(variante);
        cuerpo["variant"]["image_id"] = std::stoll(imagen);
        ConsumoAPIShopify(ctx_, cfg_.URLAcceso + "/variants/" + variante + ".json", cuerpo.dump(), "PUT",
                          cfg_.Access_token);
        if (ctx_.requests.gRespuestaPost != 200) rechazo(text::citaRespuesta(ctx_.requests.gRespuesta));
    }

    // At most three options of the group, by position, with their trimmed names.
    std::vector<std::pair<int, std::string>> atributos(int grupo) {
        // FIRST 3 caps the options at three, the same as the option1..option3 slots a row can
        // fill.
        db::Query q(transaccionActiva(ctx_),
                    "SELECT FIRST 3 ATRIBUTO_ID, NOMBRE FROM ZELTAR_VARIANTES_ATRIBUTOS "
                    "WHERE VARIANTE_ENC_ID = :VARIANTE_ENC_ID ORDER BY POSICION, ATRIBUTO_ID ");
        q.setParam("VARIANTE_ENC_ID", grupo);
        q.execute();
        std::vector<std::pair<int, std::string>> out;
        while (q.next()) out.emplace_back(static_cast<int>(q.field("ATRIBUTO_ID").asInt()), recorta(q.field("NOMBRE").asString()));
        return out;
    }

    std::vector<std::string> valoresDe(int atributo) {
        // Returns every value of the attribute in VALOR_ID order, whether or not a row of the
        // group uses it.
        db::Query q(transaccionActiva(ctx_),
                    "SELECT NOMBRE FROM ZELTAR_ATRIBUTOS_VALORES WHERE ATRIBUTO_ID = :ATRIBUTO_ID ORDER BY VALOR_ID ");
        q.setParam("ATRIBUTO_ID", atributo);
        q.execute();
        std::vector<std::string> out;
        while (q.next()) out.push_back(recorta(q.field("NOMBRE").asString()));
        return out;
    }

    // ---- variant by variant ----

    void grupoParcial(const Grupo& g) {
        // No shop lookup runs here, so when the title is missing from the snapshot every row is
        // skipped silently.
        ++leidos_;
        const std::string nombre = recorta(g.nombre);
        const std::string nombreLinea = text::citaRespuesta(nombre);  // the name as a line shows it
        const std::string producto = productoEnSnapshot(nombre);
        marca_ = "2005";
        const int conteo = conteoDetalle(g.id);
        const std::vector<Detalle> filas = conteo <= 100 ? detalle(g.id) : std::vector<Detalle>();
        for (const Detalle& f : filas) {
            // Declared per row, so one row's price error does not carry over to the next, unlike
            // in grupoCompleto.
            std::string errorPrecio;
            const std::string variante = recorta(f.atributoShopify);
            const std::string sku = recorta(f.clave);
            marca_ = "2006";
            // Every row is noted before the checks below, including rows that are skipped later.
            cola_.anota(transaccionActiva(ctx_), f.articulo, IdTienda_);
            const DatosVarianteResultado d = datos(f, sku, variante);
            marca_ = "2007";
            const int64_t unidades = enteras(d.UnidadesArt);
            // A row with no shop id logs three lines and is skipped, after its data was already
            // read above.
            if (variante.empty()) {
                ctx_.mEventos.add("  Detalle en la variante: " + nombreLinea);
                ctx_.mEventos.add("  La variante no se ha sincronizado correctamente con el configurador.");
                ctx_.mEventos.add("  Por favor, descarga nuevamente las variantes en el configurador para solucionar el problema.");
                continue;
            }
            if (!esIdNumerico(variante)) {
                ctx_.mEventos.add("  La variante " + nombreLinea + " no se envió: el identificador en Shopify \"" +
                                  text::citaRespuesta(variante) + "\" de " + text::citaRespuesta(sku) +
                                  " no es válido.");
                continue;
            }
            if (producto.empty()) continue;  // the shop does not hold the group: nothing to update

            Precio p = precios(d, f.articulo, errorPrecio);
            Json v;
            v["id"] = std::stoll(variante);
            v["sku"] = textoCuerpo(sku);
            v["compare_at_price"] = std::move(p.comparacion);
            v["price"] = std::move(p.precio);
            // The body carries only id, sku and both prices; option values, stock and images are
            // not sent here.
            const std::string texto = Json{{"variant", v}}.dump();

            marca_ = "2013";
            // Every account waits here, once per sent variant.
            pausa_(3000);
            ConsumoAPIShopify(ctx_, cfg_.URLAcceso + "/variants/" + variante + ".json", texto, "PUT", cfg_.Access_token);
            marca_ = "2015";
            const long estado = ctx_.requests.gRespuestaPost;
            if (estado != 200) {
                const std::string noEnviado = "  No enviado - " + text::citaRespuesta(ctx_.requests.gRespuesta);
                // With a price error the refusal is logged in its own wording, again skipping 429;
                // the request was still sent with whatever price precios returned.
                if (!errorPrecio.empty()) {
                    const std::string detalleTexto = "  Error en el artículo " + nombreLinea +
                                                     "\r El precio no puede ir vacío. " + errorPrecio + "\r" +
                                                     noEnviado + "   -  " + texto;
                    if (estado != 429)
                        ctx_.mEventos.add("  Error al solicitar el acceso a Shopify:   Error al generar el cuerpo de la "
                                          "petición.\r Problema: " +
                                          detalleTexto + "\r");
                } else {
                    rechazo("  Error en el artículo " + nombreLinea + "\r" + noEnviado + "   -  " + texto);
                }
                marca_ = "2008";
                continue;
            }
            marca_ = "2022";
            const std::optional<JsonValue> respuesta = JsonValue::tryParse(ctx_.requests.gRespuesta);
            if (!respuesta || !respuesta->isObject()) {
                ctx_.mEventos.add("La variante " + nombreLinea + " recibió una respuesta incorrecta.");
                marca_ = "2008";
                continue;
            }
            const JsonValue& devuelta = respuesta->object("variant");
            (void)devuelta.trimmed("product_id");
            (void)devuelta.trimmed("id");
            // Only inventory_item_id is used, for the stock call below.
            const std::string inventario = devuelta.trimmed("inventory_item_id");
            marca_ = "2024";
            // The last argument is false here whatever StockAlmacenSep holds; the row is marked
            // only if the stock was taken.
            if (StockTomado(ctx_, destino(), inventario, sku, std::to_string(unidades), false))
                cola_.enviado(f.articulo, IdTienda_);
            std::string nombreVariante;
            {
                // The name for the line comes from the snapshot by the untrimmed shop id, with no
                // process or store filter; when no row matches, the line shows an empty name.
                db::Query q(transaccionActiva(ctx_),
                            "SELECT NOMBRE_VARIANTE FROM ZELTAR_PRODUCTOS_TEMP WHERE ID_SECUNDARIO = :ID_SECUNDARIO ");
                q.setParam("ID_SECUNDARIO", f.atributoShopify);
                q.execute();
                if (q.next()) nombreVariante = q.field("NOMBRE_VARIANTE").asString();
            }
            // Runs, and the variant is counted, even when the stock call failed.
            ProcesarArticulos(ctx_, "S", IdTienda_, g.id, d.ID_SECUNDARIO, d.UnidadesArt);
            ctx_.mEventos.add("La variante " + text::citaRespuesta(nombreVariante) + " se actualizo correctamente.");
            ++modificados_;
            marca_ = "2028";
            marca_ = "2008";
        }
        marca_ = "2009";
        // After the loop only over 100 rows or zero rows get a group line; rows skipped for other
        // reasons have logged on their own.
        if (conteo > 100)
            ctx_.mEventos.add(
                "La variante " + nombreLinea +
                " cuenta con más de 100 artículos asignados, verifique su información en el configurador.");
        else if (conteo == 0)
            ctx_.mEventos.add("La variante " + nombreLinea + " no cuenta con artículos configurados.");
    }

    EngineContext& ctx_;
    int cuenta_;
    std::string codigo_;
    const ShopifySettings& cfg_;
    const Pausa& pausa_;
    // Filled through Validaciones in inicia; zero until then.
    int PrecioID_ = 0, IdTienda_ = 0, AlmacenId_ = 0;
    std::string OpcionAlm_;
    int leidos_ = 0, creados_ = 0, modificados_ = 0;
    // The step marker that corre prints in error lines; set before each stage.
    std::string marca_ = "2000";
    // Built from ctx_, which is declared earlier and so is already bound when cola_ is
    // initialised.
    connectors::ColaSaldos cola_{ctx_};
    UbicacionesShopify ubicaciones_;  // read once per run
};

}  // namespace

// Runs the whole-product push for account cuenta and returns false in every case.
bool VariantesShopify(EngineContext& ctx, int cuenta, const db::Timestamp& FechaCorte, const Pausa& pausa) {
    PushVariantes(ctx, cuenta, pausa).completa(FechaCorte);
    return false;
}

// Runs the variant-by-variant push for account cuenta and returns false in every case.
bool VariantesShopifyParciales(EngineContext& ctx, int cuenta, const db::Timestamp& FechaCorte, const Pausa& pausa) {
    PushVariantes(ctx, cuenta, pausa).parcial(FechaCorte);
    return false;
}

bool VariantesShopifyV2(EngineContext& ctx) {
    // sinPausa outlives the temporary object that holds a reference to it, since both end with
    // this call.
    const Pausa sinPausa = [](int) {};
    PushVariantes(ctx, 1, sinPausa).revision();
    return false;
}

}  // namespace sorvex::engine::shopify
