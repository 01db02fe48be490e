#include "engine/connectors/woocommerce/woocommerce_articles.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/woocommerce/woocommerce_api.h"
#include "engine/connectors/woocommerce/woocommerce_catalogue.h"
#include "engine/core/article_data.h"
#include "engine/core/article_list.h"
#include "engine/core/engine.h"
#include "engine/core/settings_checks.h"
#include "engine/core/store_workers.h"
#include "platform/net/http_client.h"
#include "platform/text/trim.h"
#include "shared/plain_id.h"
#include "shared/text_cleaning.h"

namespace sorvex::engine::woocommerce {

namespace {

using Json = nlohmann::ordered_json;
using connectors::JsonValue;

// A text value as it goes into a body or field list: cleaned like a whole body would be.
std::string limpio(std::string valor) { return LimpiarCadena(valor); }

// The relay reads its fields with a backslash before every double quote.
std::string conComillasEscapadas(const std::string& s) { return ReemplazaTodo(s, "\"", "\\\""); }

// Stock sent: whole units, never below 0.
db::Decimal stockEnviado(const db::Decimal& unidades) {
    const db::Decimal u = unidades.round(0, db::Rounding::Truncate);
    return u < db::Decimal() ? db::Decimal() : u;
}

class PushCuenta {
public:
    PushCuenta(EngineContext& ctx, int cuenta)
        : ctx_(ctx), cuenta_(cuenta), cfg_(ctx.stores.wooCommerce.at(cuenta - 1)),
          codigo_(storeCode(StoreKind::WooCommerce, cuenta)), relevo_(cfg_.EsOauth == "S") {}

    ResultadoArticulos corre(const db::Timestamp& FechaCorte) {
        try {
            r_.ok = recorre(FechaCorte);
        } catch (const CorridaCancelada&) {
            throw;
        } catch (const std::exception& e) {
            const std::string texto = e.what();
            ctx_.mEventos.add(texto.find("Access") != std::string::npos
                                  ? std::string("Sin respuesta de Woocommerce. Inténtelo nuevamente más tarde.")
                                  : "Error al sincronizar artículos wc: " + texto);
            r_.ok = false;
        }
        return r_;
    }

private:
    bool recorre(const db::Timestamp& FechaCorte) {
        transaccionPrincipal(ctx_);
        std::string error, error2;
        // A check that could not finish stops the push as a missing setting does: otherwise the
        // prices of price list 0 would reach the shop.
        if (!Validaciones(ctx_, codigo_, PrecioID_, IdTienda_, AlmacenId_, OpcionAlm_, error, error2) ||
            text::trim(error) == "S") {
            ctx_.mEventos.add("No fue posible sincronizar artículos, revise su configuración.  ");
            return false;
        }
        BuscarArticulosLocales(ctx_, IdTienda_);
        if (!TemArtWooCm(ctx_, cuenta_, IdTienda_)) {
            ctx_.mEventos.add("Ocurrió un problema al consultar sus productos en Woocommerce, intentelo más tarde. ");
            return false;
        }

        std::vector<int> lista;
        {
            db::Query q(transaccionPrincipal(ctx_),
                        "SELECT ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID "
                        "FROM ZELTAR_ARTICULOS_MODIFICADOS(:TIENDA_ID, :FECHA) "
                        "GROUP BY ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID ");
            q.setParam("TIENDA_ID", IdTienda_);
            q.setParam("FECHA", FechaCorte);
            q.execute();
            while (q.next()) lista.push_back(static_cast<int>(q.field("ARTICULO_ID").asInt()));
        }
        for (int articulo : lista) {
            articuloUno(articulo);
            ++r_.procesados;
            ctx_.pump();
        }
        if (ctx_.trTrans->isActive()) ctx_.trTrans->commit();
        if (r_.procesados == 0) {
            ctx_.mEventos.add("No se encontraron artículos con cambios en el periodo indicado.");
        } else {
            ctx_.mEventos.add("artículos procesados " + std::to_string(r_.procesados) + ".");
            ctx_.mEventos.add("Se crearon " + std::to_string(r_.creados) + " artículos");
            ctx_.mEventos.add("Se modificaron " + std::to_string(r_.actualizados) + " artículos .");
        }
        return true;
    }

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
        std::string nombre;
        {
            db::Query q(transaccionPrincipal(ctx_), "SELECT NOMBRE FROM ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID");
            q.setParam("ARTICULO_ID", articulo);
            q.execute();
            if (q.next()) nombre = q.field("NOMBRE").asString();
        }
        ctx_.mEventos.add(textoInicioCorrida(ctx_.horaEstacion()) + ": Procesando artículo " + nombre);
        const bool conImagenes = cfg_.NoSincImg != "S";
        const std::vector<std::string> fotos = imagenes(articulo);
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
        if (d.TipoEnvio == "Update")
            actualiza(articulo, nombre, d, conImagenes ? fotos : std::vector<std::string>{}, conImagenes);
        else if (d.TipoEnvio == "Create")
            crea(articulo, nombre, d, conImagenes ? fotos : std::vector<std::string>{}, conImagenes);
        else
            ctx_.mEventos.add("  Opción de envío no válida, el artículo " + nombre + " no fue enviado.");
    }

    std::vector<std::string> imagenes(int articulo) {
        db::Query q(transaccionPrincipal(ctx_),
                    "SELECT IMAGEN FROM ZELTAR_IMAGENES_ARTICULOS "
                    "WHERE ARTICULO_ID = :ARTICULO_ID AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID "
                    "AND (IMAGEN <> '' AND IMAGEN IS NOT NULL) ");
        q.setParam("ARTICULO_ID", articulo);
        q.setParam("TIENDA_LINEA_ID", IdTienda_);
        q.execute();
        std::vector<std::string> out;
        while (q.next()) out.push_back(q.field("IMAGEN").asString());
        return out;
    }

    static Json listaImagenes(const std::vector<std::string>& fotos) {
        Json lista = Json::array();
        for (size_t i = 0; i < fotos.size(); ++i) lista.push_back({{"src", limpio(fotos[i])}, {"position", i}});
        return lista;
    }
    static std::string imagenesPlanas(const std::vector<std::string>& fotos) {
        std::string s;
        for (const std::string& f : fotos) s += (s.empty() ? "" : ",") + f;
        return s;
    }

    // The members after the name and type, in the shop's order.
    void precios(Json& cuerpo, const DatosArticuloResultado& d) const {
        const bool oferta = d.PrecioSinDescto > d.PrecioArt;
        if (oferta) cuerpo["price"] = numeroGeneral(d.PrecioArt);
        cuerpo["regular_price"] = numeroGeneral(oferta ? d.PrecioSinDescto : d.PrecioArt);
        if (oferta) cuerpo["sale_price"] = numeroGeneral(d.PrecioArt);
        cuerpo["manage_stock"] = true;
    }
    void resto(Json& cuerpo, const DatosArticuloResultado& d, bool conDescripcion, const std::vector<std::string>& fotos,
               bool conImagenes) const {
        if (conDescripcion) {
            cuerpo["description"] = limpio(d.NotasArt);
            cuerpo["short_description"] = limpio(d.NotasArt);
        }
        if (conImagenes) cuerpo["images"] = listaImagenes(fotos);
        cuerpo["weight"] = numeroGeneral(d.PesoArt);
        cuerpo["stock_quantity"] = numeroGeneral(stockEnviado(d.UnidadesArt));
    }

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
        if (esIdSimple(id)) return true;
        ctx_.mEventos.add("  El artículo " + nombre + " no se envió: el identificador de WooCommerce \"" + id +
                          "\" no es válido.");
        return false;
    }

    void saldado(int articulo) {
        db::Query q(transaccionPrincipal(ctx_),
                    "DELETE FROM ZELTAR_ARTMOD_SALDOS_IN "
                    "WHERE ARTICULO_ID = :ARTICULO_ID "
                    "AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID ");
        q.setParam("ARTICULO_ID", articulo);
        q.setParam("TIENDA_LINEA_ID", IdTienda_);
        q.execute();
    }

    void actualiza(int articulo, const std::string& nombre, const DatosArticuloResultado& d,
                   const std::vector<std::string>& fotos, bool conImagenes) {
        const std::string id = text::trim(d.IDProdEnTienda);
        const std::string padre = text::trim(d.gParent_id);
        const bool variacion = !padre.empty() && padre != "0";
        const bool sinTitulo = cfg_.SincTitulo == "NO";
        const bool sinDescripcion = cfg_.AgregaNotas == "NO";

        Json cuerpo;
        if (!sinTitulo) cuerpo["name"] = limpio(d.NombreArt);
        cuerpo["type"] = "simple";
        precios(cuerpo, d);
        resto(cuerpo, d, !sinDescripcion, fotos, conImagenes);

        const bool oferta = d.PrecioSinDescto > d.PrecioArt;
        const std::vector<std::string> valores = {
            sinTitulo ? std::string("NO_ENVIAR_T") : conComillasEscapadas(limpio(d.NombreArt)),
            "",
            numeroGeneral(d.PrecioArt),
            sinDescripcion ? std::string() : conComillasEscapadas(limpio(d.NotasArt)),
            numeroGeneral(d.PesoArt),
            numeroGeneral(stockEnviado(d.UnidadesArt)),
            numeroGeneral(oferta ? d.PrecioSinDescto : d.PrecioArt)};

        net::HttpResponse r;
        if (relevo_) {
            std::vector<std::pair<std::string, std::string>> q;
            if (variacion)
                q = {{"ID", padre}, {"IDVAR", id}};
            else
                q = {{"ID", id}};
            q.emplace_back("enc", cifraBase64(campos(valores)));
            q.emplace_back("img", cifraBase64(conImagenes ? imagenesPlanas(fotos) : std::string()));
            if (!variacion) q.emplace_back("Descrip", cfg_.AgregaNotas);
            r = envia("GET", urlRelevo(cfg_, variacion ? "v2/update_var_2.php" : "v2/update_5.php", q), {});
        } else {
            if (!idValido(id, nombre) || (variacion && !idValido(padre, nombre))) return;
            const std::string ruta = variacion ? "wp-json/wc/v3/products/" + padre + "/variations/" + id + "?"
                                               : "wp-json/wc/v3/products/" + id + "?";
            r = envia("PUT", urlDirecta(cfg_, ruta), cuerpo.dump(-1, ' ', false, Json::error_handler_t::replace));
        }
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
            if (const JsonValue* m = json->find("message")) problema = m->asText();
        }
        problema = "  Error en el artículo " + d.NombreArt + "\r" + problema;
        ctx_.mEventos.add("  Error al solicitar el acceso a WooCommerce: " + std::string("  Código: ") +
                          std::to_string(r.status) + ".\r Problema: " + problema + "\r");
    }

    void crea(int articulo, const std::string& nombre, const DatosArticuloResultado& d,
              const std::vector<std::string>& fotos, bool conImagenes) {
        const std::string titulo = d.NombreArt.empty() ? d.NomArtOrdaxis : d.NombreArt;
        const bool conDescripcion = cfg_.NoSincDesc != "S";
        const bool oferta = d.PrecioSinDescto > d.PrecioArt;

        Json cuerpo;
        cuerpo["name"] = limpio(titulo);
        cuerpo["type"] = "simple";
        cuerpo["sku"] = limpio(d.ClaveArticulos);
        precios(cuerpo, d);
        resto(cuerpo, d, conDescripcion, fotos, conImagenes);

        if (text::trim(d.ClaveArticulos).empty()) {
            ctx_.mEventos.add("  El artículo " + nombre + " " + "Producto no válido. ");
            return;
        }
        net::HttpResponse r;
        long esperado = 201;
        if (relevo_) {
            std::string lista = campos({conComillasEscapadas(limpio(titulo)), d.ClaveArticulos, numeroGeneral(d.PrecioArt),
                                        conDescripcion ? conComillasEscapadas(limpio(d.NotasArt)) : std::string(),
                                        numeroGeneral(oferta ? d.PrecioSinDescto : d.PrecioArt),
                                        numeroGeneral(d.PesoArt), numeroGeneral(stockEnviado(d.UnidadesArt))});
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
            const std::string problema = "  Error en el artículo " + nombre + "\r" + "  Error envio - " + r.body;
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
};

}  // namespace

std::string numeroGeneral(const db::Decimal& valor) {
    db::Decimal v = valor;
    const std::string entero = v.abs().round(0, db::Rounding::Truncate).toString();
    const int enteros = entero == "0" ? 0 : static_cast<int>(entero.size());
    if (enteros + v.scale() > 15 && v.scale() > 0) v = v.roundHalfEven(enteros >= 15 ? 0 : 15 - enteros);
    std::string texto = v.toString();
    if (texto.find('.') != std::string::npos) {
        while (texto.back() == '0') texto.pop_back();
        if (texto.back() == '.') texto.pop_back();
    }
    if (texto == "-0") texto = "0";
    return texto;
}

ResultadoArticulos ArticulosWooCommerce(EngineContext& ctx, int cuenta, const db::Timestamp& FechaCorte) {
    return PushCuenta(ctx, cuenta).corre(FechaCorte);
}

}  // namespace sorvex::engine::woocommerce
