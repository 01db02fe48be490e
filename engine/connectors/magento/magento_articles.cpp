/*
 * Pushes the account's articles to a Magento 2 store. ArticulosMagento checks the account and gets
 * the administrator token. A Push then reads the articles linked to the account and, for each one,
 * builds the product body. It sends a POST to create a product without a stored link, or a PUT to
 * update one that has a link. It then sets the stock in the store's default source and uploads the
 * pictures the product's gallery lacks. Every step writes its lines to ctx.mEventos. A refused
 * request ends only its own step or article, but an exception ends the whole push. All database
 * work goes through ctx.trTrans, which is committed after the last article.
 */
#include "engine/connectors/magento/magento_articles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/magento/magento_api.h"
#include "engine/core/article_data.h"
#include "engine/core/engine.h"
#include "engine/core/listing_links.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"
#include "shared/text_cleaning.h"
#include "shared/transacciones.h"

namespace sorvex::engine::magento {

using connectors::JsonValue;
using db::Decimal;

namespace {

// Carriage return that separates the parts of one message inside a single log line.
const char* const kCR = "\r";

// A request's answer.
struct Respuesta {
    // Only 200 counts as accepted. Every other status, including the other 2xx codes, goes down
    // the refusal paths.
    long status = 0;
    std::string cuerpo;
    bool ok() const { return status == 200; }
};

// A request without an answer raises net::TransportError, which ends the push: with the store down,
// going on would make every further article wait out the time-out.
Respuesta envia(EngineContext& ctx, const std::string& metodo, const std::string& url, const std::string& cuerpo,
                const std::string& token) {
    // The headers are built from the token on every call. GET requests pass an empty body.
    net::HttpRequest peticion{.method = metodo, .url = url, .headers = cabeceras(token), .body = cuerpo};
    net::HttpResponse h = ctx.http.send(peticion);
    return Respuesta{.status = h.status, .cuerpo = std::move(h.body)};
}

// The store's message of a refused request.
std::string mensaje(const Respuesta& r) { return MensajeMagento(r.cuerpo); }

// For status 400 with message "X" this gives "  Código: 400.\r Problema: X\r".
std::string codigo(const Respuesta& r, const std::string& mensajeTienda) {
    return "  Código: " + std::to_string(r.status) + "." + kCR + " Problema: " + mensajeTienda + kCR;
}

// Whether the gallery's stored files hold the picture `nombre`. The store renames an upload: each run
// of characters other than letters, digits, "_", "-" and "." becomes "_"; a base name without an ASCII
// letter or digit becomes "file"; and a name it already holds gets "_" + a number before the
// extension. An entry matches by the last segment of its "file", letter case ignored.
bool enGaleria(const std::string& nombre, const std::vector<std::string>& archivos) {
    // ASCII only, whatever the process's locale: the store's rule is on bytes.
    const auto minuscula = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // This runs on the already-lowered character, so uppercase ASCII letters count as letters too.
    const auto alfanumerico = [](char m) { return (m >= 'a' && m <= 'z') || (m >= '0' && m <= '9'); };
    std::string guardado;
    bool enCorrida = false;
    // Each byte is handled separately, so a multibyte UTF-8 character is one run. For example,
    // "Foto Nueva (1).JPG" becomes "foto_nueva_1_.jpg": the blank and "(" form one run, and ")"
    // forms another.
    for (const char c : nombre) {
        const char m = minuscula(c);
        if (alfanumerico(m) || c == '_' || c == '-' || c == '.') {
            guardado += m;
            enCorrida = false;
        } else if (!enCorrida) {
            guardado += '_';
            enCorrida = true;
        }
    }
    // Without a dot the extension is empty and the whole name is the base, because substr(0, npos)
    // takes everything.
    const size_t punto = guardado.rfind('.');
    const std::string extension = punto == std::string::npos ? std::string() : guardado.substr(punto);
    std::vector<std::string> bases = {guardado.substr(0, punto)};
    // For "( ).png" the stored name is "_.png", whose base has no letter or digit. The store calls
    // it "file", so both "_" and "file" are tried.
    if (std::none_of(bases[0].begin(), bases[0].end(), alfanumerico)) bases.push_back("file");

    for (std::string archivo : archivos) {
        // A copy per entry: only the part after the last "/" is compared, in lowercase.
        archivo = archivo.substr(archivo.rfind('/') == std::string::npos ? 0 : archivo.rfind('/') + 1);
        for (char& c : archivo) c = minuscula(c);
        // With an empty extension every entry passes this test.
        if (!archivo.ends_with(extension)) continue;
        const std::string_view base = std::string_view(archivo).substr(0, archivo.size() - extension.size());
        for (const std::string& b : bases) {
            if (base == b) return true;
            // The renaming of a repeated name: b + "_" + digits.
            if (base.size() <= b.size() + 1 || !base.starts_with(b) || base[b.size()] != '_') continue;
            const std::string_view numero = base.substr(b.size() + 1);
            if (std::all_of(numero.begin(), numero.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
        }
    }
    return false;
}

// The article being pushed.
struct Articulo {
    int id = 0;
    std::string nombre;
    std::string descripcion;
    std::string clave;      // main key: the product's SKU
    int enlaceId = 0;       // ARTICULO_ENVIADO_ID, 0 without a link
    std::string skuTienda;  // the link's ID_TIENDA
    // The price with tax, from PRECIO_CON_IMPTO.
    Decimal precio;
    Decimal stock;          // as sent: never negative
};

// Pushes one account's articles. run() loops over articulo(), which reads the article, then
// chooses crea() or actualiza(); both use cuerpoProducto, poneStock and imagenes. The r_ counters
// build the summary lines.
class Push {
public:
    // Keeps references to the context, the token and the account result, so they must outlive the
    // Push. It dereferences ctx.trTrans, which ArticulosMagento checks before building the Push.
    Push(EngineContext& ctx, std::string& token, const ResultadoValidacionMagento& cuenta)
        : ctx_(ctx), tr_(*ctx.trTrans), cfg_(ctx.stores.magento), token_(token), cuenta_(cuenta) {}

    // First reads every article id linked to the account, then handles them one by one. It commits
    // once and writes the summary lines.
    ResultadoPush run() {
        std::vector<int> articulos;
        {
            db::Query q(tr_,
                        "SELECT ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID "
                        "FROM ZELTAR_CATEGORIAS_ARTICULOS A WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID ");
            q.setParam("TIENDA_LINEA_ID", cuenta_.IdMagento);
            q.execute();
            while (q.next()) articulos.push_back(static_cast<int>(q.field("ARTICULO_ID").asInt()));
        }
        for (int id : articulos) {
            // An article skipped for a missing key or picture also returns true and is counted.
            if (articulo(id)) ++r_.procesados;
            ctx_.pump();
        }
        // Commits the whole push, then starts the transaction again so the caller still has an
        // active one.
        if (tr_.isActive()) tr_.commit();
        tr_.start();
        if (r_.procesados < 1) {
            linea("No se encontraron artículos con cambios en el periodo indicado.");
        } else {
            linea("artículos procesados " + std::to_string(r_.procesados) + ".");
            linea("Se crearon " + std::to_string(r_.creados) + " artículos");
            linea("Se modificaron " + std::to_string(r_.actualizados) + " artículos .");
        }
        // Set even when single articles were refused, because those refusals are only logged.
        r_.ok = true;
        return r_;
    }

private:
    void linea(const std::string& texto) { ctx_.mEventos.add(texto); }

    // The route is appended to the account's URL as it stands.
    std::string url(const std::string& ruta) const { return cfg_.URL + ruta; }

    // A refused product or stock request: its lines; the article ends.
    void falla(const std::string& entrada, const Articulo& a, const Respuesta& r) {
        // Writes three lines: the status and the store's message, the quoted reply body, and a
        // blank line.
        const std::string texto = entrada + text::citaRespuesta(a.nombre) + kCR + mensaje(r);
        linea("  Error al solicitar el acceso a Magento: " + codigo(r, texto));
        linea(text::citaRespuesta(r.cuerpo));
        linea("");
    }

    // One article; true when it counts as processed.
    bool articulo(int id) {
        Articulo a;
        a.id = id;
        std::string errorPaso;
        {
            db::Query q(tr_, "SELECT NOMBRE, NOTAS_VENTAS AS NOTA FROM ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID ");
            q.setParam("ARTICULO_ID", id);
            q.execute();
            // Without an ARTICULOS row, the name and description stay empty.
            if (q.next()) {
                a.nombre = q.field("NOMBRE").asString();
                // With AgregaNotas "NV" the sales notes become the description; otherwise the name
                // is used.
                a.descripcion = cfg_.AgregaNotas == "NV" ? q.field("NOTA").asString() : a.nombre;
            }
        }
        linea(textoInicioCorrida(ctx_.horaEstacion()) + ": Procesando artículo " + text::citaRespuesta(a.nombre));
        {
            db::Query q(tr_,
                        "SELECT C.CLAVE_ARTICULO FROM ARTICULOS A "
                        "INNER JOIN CLAVES_ARTICULOS C ON (A.ARTICULO_ID = C.ARTICULO_ID) "
                        "INNER JOIN ROLES_CLAVES_ARTICULOS D ON (C.ROL_CLAVE_ART_ID = D.ROL_CLAVE_ART_ID) "
                        "WHERE A.ARTICULO_ID = :ARTICULO_ID AND D.ES_PPAL = 'S' ");
            q.setParam("ARTICULO_ID", id);
            q.execute();
            // Only the first row with ES_PPAL = 'S' is used.
            if (q.next()) a.clave = q.field(0).asString();
        }
        // The picture check still runs after a missing key, so both lines can appear for one
        // article.
        if (a.clave.empty()) {
            errorPaso = "  El artículo no cuenta con una clave principal.";
            linea(errorPaso);
        }
        if (cfg_.NoSincImg != "S") {
            db::Query q(tr_,
                        "SELECT COUNT(*) NUM_IMAGENES FROM ZELTAR_IMAGENES_ARTICULOS "
                        "WHERE ARTICULO_ID = :ARTICULO_ID AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID "
                        "AND (IMAGEN <> '' AND IMAGEN IS NOT NULL) ");
            q.setParam("ARTICULO_ID", id);
            q.setParam("TIENDA_LINEA_ID", cuenta_.IdMagento);
            q.execute();
            if (!q.next() || q.field(0).asInt() == 0) {
                errorPaso = "  Debe asignar al menos una imagen al artículo.";
                linea(errorPaso);
            }
        }
        // A failed check counts the article as processed without sending anything.
        if (!errorPaso.empty()) return true;

        enlaceYValores(a);
        // A missing or blank store id means no link exists yet, so the product is created.
        return text::trimView(a.skuTienda).empty() ? crea(a) : actualiza(a);
    }

    void enlaceYValores(Articulo& a) {
        {
            db::Query q(tr_,
                        "SELECT ARTICULO_ENVIADO_ID, ID_TIENDA, STOCK_ENVIADO FROM ZELTAR_ARTICULOS_ENVIADOS "
                        "WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID AND ARTICULO_ID = :ARTICULO_ID ");
            q.setParam("TIENDA_LINEA_ID", cuenta_.IdMagento);
            q.setParam("ARTICULO_ID", a.id);
            q.execute();
            // Without a link row, enlaceId stays 0 and skuTienda stays empty.
            if (q.next()) {
                a.enlaceId = static_cast<int>(q.field("ARTICULO_ENVIADO_ID").asInt());
                a.skuTienda = q.field("ID_TIENDA").asString();
            }
        }
        Decimal lista;
        {
            // The list price comes from the account's price list, on the date of
            // ctx_.horaEstacion().
            db::Query q(tr_, "SELECT PRECIO_UNITARIO FROM GET_PRECIO_ART (:ARTICULO_ID, :PRECIO_EMPRESA, 1, :FECHA, 0, 0) ");
            q.setParam("ARTICULO_ID", a.id);
            q.setParam("PRECIO_EMPRESA", cuenta_.PrecioID);
            q.setParam("FECHA", ctx_.horaEstacion().dateOnly());
            q.execute();
            if (q.next()) lista = q.field(0).asDecimal();
        }
        {
            // The list price is passed through PRECIO_CON_IMPTO, and its PRECIO output is the
            // price that is sent.
            db::Query q(tr_, "EXECUTE PROCEDURE PRECIO_CON_IMPTO(:ARTICULO_ID, :PRECIO, 'S', 'P', 'N')");
            q.setParam("ARTICULO_ID", a.id);
            q.setParam("PRECIO", lista);
            q.execute();
            if (q.next()) a.precio = q.field("PRECIO").asDecimal();
        }
        // One procedure query is set up and executed again for each warehouse.
        db::Query stock(tr_, "EXECUTE PROCEDURE CALC_DISP_ARTALM(:ARTICULO_ID, :ALMACEN_ID, :SUCURSAL_ID)");
        // With TipoStock "D" the available quantity is read; otherwise the current quantity.
        const char* columna = cfg_.TipoStock == "D" ? "EXIS_DISP" : "EXIS_ACTUAL";
        auto enAlmacen = [&](int64_t almacen) {
            stock.setParam("ARTICULO_ID", a.id);
            stock.setParam("ALMACEN_ID", almacen);
            stock.setParam("SUCURSAL_ID", 0);
            stock.execute();
            return stock.next() ? stock.field(columna).asDecimal() : Decimal();
        };
        Decimal total;
        // Option "L" sums every warehouse listed for the account; any other option reads only
        // AlmacenId.
        if (cuenta_.OpcionAlm == "L") {
            for (int64_t almacen : almacenesListados(tr_, cuenta_.IdMagento)) total += enAlmacen(almacen);
        } else {
            total = enAlmacen(cuenta_.AlmacenId);
        }
        // The sum is clamped, so warehouses holding 5 and -8 give -3, which is sent as an empty
        // Decimal.
        a.stock = total.isNegative() ? Decimal() : total;
    }

    // The product body: members the settings leave out are removed from the template first, then
    // every placeholder is filled in one pass.
    std::string cuerpoProducto(const Articulo& a, bool creacion) const {
        std::string plantilla = mArticuloMagento();
        const bool sinTextos = cfg_.NoSincDesc == "S";
        // On an update with NoSincDesc "S", the name member is dropped so the store keeps its own
        // name. A creation always sends the name.
        if (!creacion && sinTextos) plantilla = ReemplazaTodo(plantilla, kMiembroNombre, "");
        // PrecioEnTienda "S" keeps the store's price, but only on updates; a creation always sends
        // a price.
        if (!creacion && cfg_.PrecioEnTienda == "S") plantilla = ReemplazaTodo(plantilla, kMiembroPrecio, "");
        // Descriptions are dropped on creation as well as on update whenever NoSincDesc is "S".
        if (sinTextos) {
            plantilla = ReemplazaTodo(plantilla, kMiembroDescripcion, "");
            plantilla = ReemplazaTodo(plantilla, kMiembroDescripcionCorta, "");
        }
        plantilla = ReemplazaTodo(plantilla, kMiembroGaleria, "");
        // The same escaped text fills both the description and the short description.
        const std::string descripcion = TextoJson(a.descripcion);
        std::string cuerpo = Rellena(plantilla, {{"[ARTICULO_CLAVE]", TextoJson(a.clave)},
                                                 {"[ARTICULO]", TextoJson(a.nombre)},
                                                 {"[PRECIO]", NumeroJson(a.precio)},
                                                 {"[DESCRIPCION_CORTA]", descripcion},
                                                 {"[DESCRIPCION]", descripcion}});
        if (creacion) {
            // On creation, "#9" and tab characters are removed from the filled body.
            cuerpo = ReemplazaTodo(cuerpo, "#9", "");
            cuerpo = ReemplazaTodo(cuerpo, "\t", "");
        }
        return cuerpo;
    }

    std::string cuerpoStock(const Articulo& a, bool conCantidad) const {
        // The body without a quantity is used for the delete request and names the item by its key
        // and the "default" source. The body with a quantity also sets status 1.
        if (!conCantidad)
            return Rellena("{\"sourceItems\": [{\"sku\": \"[SKU]\",\"source_code\": \"default\"}]}",
                           {{"[SKU]", TextoJson(a.clave)}});
        return Rellena(
            "{\"sourceItems\": [{\"sku\": \"[SKU]\",\"source_code\": \"default\",\"quantity\": [STOCK],\"status\": 1}]}",
            {{"[SKU]", TextoJson(a.clave)}, {"[STOCK]", NumeroJson(a.stock)}});
    }

    // The article's stock into the store's default source; false (with its lines) when refused.
    bool poneStock(const Articulo& a) {
        const Respuesta pone = envia(ctx_, "POST", url("rest/V1/inventory/source-items"), cuerpoStock(a, true), token_);
        if (!pone.ok()) falla("  Error en el stock del artículo ", a, pone);
        return pone.ok();
    }

    bool actualiza(Articulo& a) {
        const Respuesta producto =
            envia(ctx_, "PUT", url("rest/all/V1/products/" + segmento(a.clave)), cuerpoProducto(a, false), token_);
        if (!producto.ok()) {
            falla("  Error en el artículo ", a, producto);
            // A refused product counts as processed, but the counters, the stock and the pictures
            // are skipped.
            return true;
        }
        linea("  El artículo " + text::citaRespuesta(a.nombre) + " se actualizo correctamente.");
        ++r_.actualizados;

        // StockTienda "S" leaves the stock to the store.
        if (cfg_.StockTienda != "S") {
            // The source item is deleted, then set again. If either call is refused, the article
            // returns false and STOCK_ENVIADO keeps its old value.
            const Respuesta quita =
                envia(ctx_, "POST", url("rest/V1/inventory/source-items-delete"), cuerpoStock(a, false), token_);
            if (!quita.ok()) {
                falla("  Error al eliminar el stock del artículo ", a, quita);
                return false;
            }
            if (!poneStock(a)) return false;
            // The sent stock is recorded on the link row only after the store has accepted it.
            db::Query q(tr_,
                        "UPDATE ZELTAR_ARTICULOS_ENVIADOS SET STOCK_ENVIADO = :STOCK_ENVIADO "
                        "WHERE ARTICULO_ENVIADO_ID = :ARTICULO_ENVIADO_ID ");
            q.setParam("STOCK_ENVIADO", a.stock);
            q.setParam("ARTICULO_ENVIADO_ID", a.enlaceId);
            q.execute();
        }
        // A picture failure is only logged and does not change the result.
        if (cfg_.NoSincImg != "S") imagenes(a, "Error al actualizar la imagen en Magento, ruta: ");
        return true;
    }

    bool crea(Articulo& a) {
        const std::string cuerpo = cuerpoProducto(a, true);
        const Respuesta producto = envia(ctx_, "POST", url("rest/V1/products"), cuerpo, token_);
        if (!producto.ok()) {
            falla("  Error en el artículo ", a, producto);
            // A refused creation also logs the body that was sent, which holds no token.
            linea(cuerpo);
            linea("");
            return true;
        }
        // The product was created under the key sent; the reply's "sku" is the store's spelling of it.
        a.skuTienda = a.clave;
        if (const auto json = JsonValue::tryParse(producto.cuerpo); json && json->isObject()) {
            const JsonValue* sku = json->find("sku");
            if (sku && sku->isString() && !sku->asText().empty()) a.skuTienda = sku->asText();
        }
        linea("  El artículo " + text::citaRespuesta(a.nombre) + " se creó correctamente.");
        ++r_.creados;

        // The link is written through ProcesarArticulos only after the stock is accepted. A
        // refusal makes the article uncounted and leaves no link.
        if (!poneStock(a)) return false;
        ProcesarArticulos(tr_, "N", cuenta_.IdMagento, a.id, a.skuTienda, a.stock);
        if (cfg_.NoSincImg != "S") imagenes(a, "Error al agregar la imagen en Magento, ruta: ");
        return true;
    }

    // The pictures of the article the product's gallery lacks, each at its place in the article's
    // list: an upload that stopped half-way is completed by a later run.
    void imagenes(const Articulo& a, const std::string& entradaFallo) {
        const std::string rutaMedios = url("rest/V1/products/" + segmento(a.clave) + "/media");
        const Respuesta galeria = envia(ctx_, "GET", rutaMedios, "", token_);
        // A refused gallery read uploads nothing for this article.
        if (!galeria.ok()) {
            falla("  Error al consultar las imágenes del artículo ", a, galeria);
            return;
        }
        const std::optional<JsonValue> entradas = JsonValue::tryParse(galeria.cuerpo);
        // A reply that is not an array ends this step without any line in the log.
        if (!entradas || !entradas->isArray()) return;
        std::vector<std::string> enTienda;
        for (const JsonValue& e : entradas->items()) {
            const JsonValue* archivo = e.isObject() ? e.find("file") : nullptr;
            if (archivo && archivo->isString()) enTienda.push_back(archivo->asText());
        }

        std::vector<std::string> rutas;
        {
            db::Query q(tr_,
                        "SELECT IMAGEN FROM ZELTAR_IMAGENES_ARTICULOS "
                        "WHERE ARTICULO_ID = :ARTICULO_ID AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID "
                        "AND (IMAGEN <> '' AND IMAGEN IS NOT NULL) ");
            q.setParam("ARTICULO_ID", a.id);
            q.setParam("TIENDA_LINEA_ID", cuenta_.IdMagento);
            q.execute();
            while (q.next()) rutas.push_back(q.field(0).asString());
        }
        int posicion = 0;
        std::string errorPaso;
        std::string ultimaRespuesta;
        std::string rutaFallida;
        // posicion counts every stored path, including the ones already in the gallery. With paths
        // A, B, C and A already stored, B goes at 2 and C at 3.
        for (const std::string& ruta : rutas) {
            ++posicion;
            const NombreImagen n = nombreImagen(ruta);
            if (enGaleria(n.nombre, enTienda)) continue;
            errorPaso.clear();
            ultimaRespuesta.clear();
            std::string contenido;
            std::error_code ec;
            // The error_code overload reports a failed check as a missing file instead of
            // throwing.
            if (!std::filesystem::exists(ruta, ec)) {
                errorPaso = "La imagen no existe.";
            } else {
                try {
                    // Any exception from reading or encoding becomes this picture's error text.
                    contenido = base64Encode(leeImagen(ruta));
                } catch (const std::exception& e) {
                    errorPaso = std::string("No fue posible convertir la imagen: ") + e.what();
                }
            }
            if (!errorPaso.empty()) {
                rutaFallida = ruta;
                // The first failing picture stops the loop, and the later pictures wait for
                // another run.
                break;
            }
            // Only position 1 also becomes the small image and the thumbnail.
            const std::string tipos =
                posicion == 1 ? "\"image\", \"small_image\", \"thumbnail\"" : std::string("\"image\"");
            // The base64 text needs no JSON escaping, so it goes in as it is.
            const std::string cuerpo = Rellena(mImgArtMagento(), {{"[POSICION]", std::to_string(posicion)},
                                                                  {"[TIPOS]", tipos},
                                                                  {"[IMAGEN]", contenido},
                                                                  {"[TIPO]", TextoJson(n.tipo)},
                                                                  {"[NOMBRE]", TextoJson(n.nombre)}});
            const Respuesta r = envia(ctx_, "POST", rutaMedios, cuerpo, token_);
            ultimaRespuesta = r.cuerpo;
            if (!r.ok()) {
                const std::string texto =
                    "  Error en la imagen del artículo " + text::citaRespuesta(a.nombre) + kCR + mensaje(r);
                errorPaso = codigo(r, texto);
                rutaFallida = ruta;
                break;
            }
        }
        if (!errorPaso.empty()) {
            // For a file that is missing or unreadable, ultimaRespuesta is empty because it was
            // cleared for that path.
            linea(entradaFallo + text::citaRespuesta(rutaFallida) + ", error:" + errorPaso);
            linea(text::citaRespuesta(ultimaRespuesta));
            linea("");
        }
    }

    EngineContext& ctx_;
    db::Transaction& tr_;
    const MagentoSettings& cfg_;
    const std::string& token_;
    const ResultadoValidacionMagento& cuenta_;
    ResultadoPush r_;
};

// The last segment that holds more than blanks.
std::string ultimoSegmento(const std::vector<std::string>& partes) {
    std::string ultimo;
    for (const std::string& p : partes)
        if (!text::trimView(p).empty()) ultimo = p;
    return ultimo;
}

// Checks whether datos holds firma starting at byte desde. A text too short to hold it gives
// false.
bool empieza(const std::string& datos, std::string_view firma, size_t desde = 0) {
    return datos.size() >= desde + firma.size() && std::string_view(datos).substr(desde, firma.size()) == firma;
}

}  // namespace

// "C:\fotos\a.b.jpg" gives the name "a.b.jpg" and the type "jpeg". A name without a dot, such as
// "foto", gives the whole name as its type.
NombreImagen nombreImagen(const std::string& ruta) {
    // Stored paths may come from either platform: "/" separates like "\".
    const std::string unificada = ReemplazaTodo(ruta, "/", "\\");
    NombreImagen n;
    n.nombre = ultimoSegmento(SplitCadena(unificada, "\\"));
    n.tipo = ultimoSegmento(SplitCadena(n.nombre, "."));
    if (n.tipo == "jpg") n.tipo = "jpeg";
    return n;
}

// Reads the whole file as binary. Failures are raised as std::runtime_error, which imagenes turns
// into the picture's error text.
std::string leeImagen(const std::string& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    if (!f) throw std::runtime_error(std::strerror(errno));
    std::string datos((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) throw std::runtime_error("no se pudo leer el archivo.");
    // The opening bytes must match one of the signatures tested here. For WebP, a second mark is
    // also checked at byte 8.
    const bool imagen = empieza(datos, "\xFF\xD8\xFF") || empieza(datos, "\x89PNG\r\n\x1A\n") ||
                        empieza(datos, "GIF87a") || empieza(datos, "GIF89a") || empieza(datos, "BM") ||
                        (empieza(datos, "RIFF") && empieza(datos, "WEBP", 8));
    if (!imagen) throw std::runtime_error("el archivo no es una imagen JPEG, PNG, GIF, BMP o WebP.");
    return datos;
}

// The entry point of the article push. It never lets an exception out; every failure ends up as a
// line in ctx.mEventos.
ResultadoPush ArticulosMagento(EngineContext& ctx, std::string& token) {
    ResultadoPush resultado;
    try {
        // Raised here so that the catch below writes it as the push's error line.
        if (!ctx.trTrans) throw db::Error("No hay conexión con la base de datos.");
        Inicializar_Transacciones(*ctx.trTrans, "S");
        const ResultadoValidacionMagento cuenta = ValidacionesMagento(ctx, token);
        // When the token could not be obtained, the function returns the result as
        // default-constructed, without reading any article.
        if (text::trimView(token).empty()) return resultado;
        Push push(ctx, token, cuenta);
        return push.run();
    } catch (const std::exception& e) {
        ctx.mEventos.add(std::string("Error al sincronizar artículos: ") + e.what());
        // What the store accepted before the failure stays recorded (the links of products created),
        // so the next run does not create them again; a failed commit leaves the push as ended.
        try {
            if (ctx.trTrans && ctx.trTrans->isActive()) ctx.trTrans->commit();
        } catch (const std::exception&) {
        }
    }
    return resultado;
}

}  // namespace sorvex::engine::magento
