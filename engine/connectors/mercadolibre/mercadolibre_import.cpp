/*
 * Creates Ordaxis articles from a Mercado Libre seller's listings. Importa starts a fresh
 * transaction and reads the default tax and the first 'M' store row. It gets a token, then escanea
 * pages through the seller's scan results and stages each id through etapaPagina and etapa. The
 * staged ids are read back and each goes through procesa under its own savepoint; then the staged
 * rows are deleted and everything is committed. The transaction, contadores_ and maximo_ are
 * shared by all the steps. The progress callback always receives maximo_, so the scan and
 * processing phases each set their own maximum.
 */
#include "engine/connectors/mercadolibre/mercadolibre_import.h"

#include <charconv>
#include <exception>
#include <stdexcept>
#include <vector>

#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/common/order_document.h"
#include "engine/connectors/mercadolibre/mercadolibre_account.h"
#include "engine/connectors/mercadolibre/mercadolibre_items.h"
#include "platform/net/http_client.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"
#include "shared/crea_articulo.h"
#include "shared/mercadolibre_token.h"
#include "shared/plain_id.h"
#include "platform/text/characters.h"

namespace sorvex::engine::mercadolibre {

using connectors::JsonValue;
namespace t = textosImportacion;

namespace {

// One savepoint name serves every listing: it is set at the start of procesa, and either released
// or rolled back to before the next listing.
constexpr const char* kSavepoint = "RegistrarDatosG";
// Both limits are counted in characters of the trimmed text, not bytes.
constexpr size_t kMaxNombre = 200;
constexpr size_t kMaxSku = 20;

// paging.total: an integer, also when sent as text; 1 for anything else.
int totalDe(const JsonValue& pagina) {
    const JsonValue* paging = pagina.find("paging");
    if (!paging || !paging->isObject()) return 1;
    const JsonValue* total = paging->find("total");
    if (!total || !(total->isNumber() || total->isString())) return 1;
    // The whole trimmed text must parse as an int: " 120 " gives 120, while "12a", "" or a value
    // out of int range give 1.
    const std::string texto = text::trim(total->asText());
    int valor = 0;
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    return error == std::errc() && fin == texto.data() + texto.size() && !texto.empty() ? valor : 1;
}

// A listing id of the scan's results: a text or a number; anything else is no id.
bool idDe(const JsonValue& elemento, std::string& id) {
    // Objects, arrays, booleans and null yield no id; etapaPagina still counts them in listados.
    if (!elemento.isString() && !elemento.isNumber()) return false;
    id = elemento.asText();
    return true;
}

}  // namespace

// Filled from the store row. precioEmpresaId stays 0 when the row or its price list is missing,
// and Importa stops on 0.
struct ImportacionArticulosML::Cuenta {
    std::string clienteId;
    std::string secret;
    int64_t precioEmpresaId = 0;
    int tiendaId = 0;
};

// Only creates the transaction object; Inicio and Importa start it.
ImportacionArticulosML::ImportacionArticulosML(EngineContext& ctx) : ctx_(ctx) {
    if (!ctx_.connection) throw db::Error("No hay conexión con la base de datos.");
    tr_ = std::make_unique<db::Transaction>(*ctx_.connection);
}

// Exceptions from the rollback are swallowed so destruction cannot throw.
ImportacionArticulosML::~ImportacionArticulosML() {
    try {
        Cierra();
    } catch (const std::exception&) {
        // The transaction's own destructor rolls back as well.
    }
}

// maximo_ is kept so later calls can move the position while passing the same maximum.
void ImportacionArticulosML::mueve(int maximo, int posicion) {
    maximo_ = maximo;
    if (progreso) progreso(maximo, posicion);
}

// Any earlier uncommitted work is discarded before a fresh start.
void ImportacionArticulosML::Inicio() {
    if (tr_->isActive()) tr_->rollback();
    tr_->start();
    mueve(maximo_, 0);
}

void ImportacionArticulosML::Cierra() {
    if (tr_->isActive()) tr_->rollback();
}

void ImportacionArticulosML::etapa(const std::string& id, int tienda) {
    // Every staged row is inserted with PRODUCTO_TEMP_ID -1, and rows are tagged by process and
    // store so several imports' rows can be told apart.
    db::Query q(*tr_,
                "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, ID_PRINCIPAL, PROCESO, TIENDA) "
                "VALUES (-1, :ID_PRINCIPAL, :PROCESO, :TIENDA)");
    q.setParam("ID_PRINCIPAL", id);
    q.setParam("PROCESO", int64_t{kProceso});
    q.setParam("TIENDA", int64_t{tienda});
    q.execute();
}

// The ids of one scan page, each counted as listed. A failing insert leaves nothing behind (the
// statement is undone on its own); on the first page it is passed over in silence, on the later ones
// it is logged and the bar follows the ids listed.
void ImportacionArticulosML::etapaPagina(const JsonValue& resultados, int tienda, bool posterior) {
    // Each element is counted before its id is checked, so non-id elements and failed inserts
    // still advance listados.
    for (const JsonValue& elemento : resultados.items()) {
        ++contadores_.listados;
        std::string id;
        if (idDe(elemento, id)) {
            try {
                etapa(id, tienda);
            } catch (const db::Error& e) {
                if (posterior) ctx_.mEventos.add(std::string(t::kNoImportado) + ": " + e.what());
            }
        }
        // The bar moves only on later pages, because its maximum is set only after the first page
        // has been staged.
        if (posterior) mueve(maximo_, contadores_.listados);
        ctx_.ui.processEvents();
    }
}

// The seller's listings, staged. False when the first page cannot be read (the caller rolls back).
bool ImportacionArticulosML::escanea(const Cuenta& cuenta, const std::string& token, const std::string& usuario) {
    // The user id goes into the URL path, so anything other than a plain id aborts the scan.
    if (!esIdSimple(usuario)) return false;
    const std::string busqueda = urlML("users/" + usuario + "/items/search?search_type=scan");
    // The token is percent-encoded and added to every request, after the other parameters.
    const std::string acceso = "&access_token=" + net::percentEncode(token);

    const auto primera = JsonValue::tryParse(ctx_.requests.GetGenerico(busqueda + acceso));
    if (!primera || !primera->isObject()) return false;
    const JsonValue* resultados = primera->find("results");
    if (!resultados || !resultados->isArray()) return false;
    const int total = totalDe(*primera);
    const JsonValue* scrollId = primera->find("scroll_id");
    // With no usable scroll_id the later requests carry an empty scroll_id.
    const std::string scroll = scrollId && (scrollId->isString() || scrollId->isNumber()) ? scrollId->asText() : "";
    etapaPagina(*resultados, cuenta.tiendaId, false);

    // The maximum is total + 1000; for example, total 120 gives 1120.
    mueve(total + 1000, 0);
    // Extra requests = total / 50 + 3; for total 120 that is 2 + 3 = 5 requests of limit 100. The
    // count is fixed: empty or unreadable pages do not end the loop early.
    const int masPaginas = total / 50 + 3;
    ctx_.mEventos.add(std::string(t::kIniciando));
    for (int i = 0; i < masPaginas; ++i) {
        const auto pagina = JsonValue::tryParse(ctx_.requests.GetGenerico(
            busqueda + "&scroll_id=" + net::percentEncode(scroll) + acceso + "&limit=100"));
        // An unreadable later page is skipped; only the first page can fail the scan.
        if (!pagina || !pagina->isObject()) continue;
        const JsonValue* ids = pagina->find("results");
        if (!ids || !ids->isArray()) continue;
        ctx_.mEventos.add(std::string(t::kDescargando));
        etapaPagina(*ids, cuenta.tiendaId, true);
    }
    return true;
}

void ImportacionArticulosML::procesa(const Cuenta& cuenta, const std::string& token, int64_t impuestoId,
                                     const std::string& id) {
    tr_->savepoint(kSavepoint);
    ++contadores_.procesados;
    mueve(maximo_, contadores_.procesados);
    std::string sku, nombre, importe, variante = "N";
    try {
        // Throwing here lands in the catch below, which logs the listing and undoes its savepoint.
        if (!esIdSimple(text::trim(id))) throw std::runtime_error(std::string(t::kIdNoValido));
        // Fills sku, nombre, importe and variante from the listing; variante stays "N" unless it
        // reports "S".
        DatosArtMercadoLibre(ctx_, id, sku, nombre, importe, variante);
        const std::string numero = std::to_string(contadores_.procesados);
        if (variante == "S") {
            ctx_.mEventos.add(numero + " - Variante: " + text::citaRespuesta(nombre) +
                              " ID_ML: " + text::citaRespuesta(id));
            ++contadores_.variantes;
        } else {
            ctx_.mEventos.add(numero + " - Nombre: " + text::citaRespuesta(nombre) +
                              " SKU: " + text::citaRespuesta(sku) + " ID_ML: " + text::citaRespuesta(id));
        }
        const std::string nombreRecortado = text::trim(nombre);
        const std::string skuRecortado = text::trim(sku);
        // The length checks come after the log line, so an overlong listing is still listed and
        // then reported as not imported.
        if (text::CuentaCaracteres(nombreRecortado) > kMaxNombre) throw std::runtime_error(std::string(t::kNombreLargo));
        if (text::CuentaCaracteres(skuRecortado) > kMaxSku) throw std::runtime_error(std::string(t::kSkuLargo));

        // Variants and listings with an empty trimmed name create nothing; only variants are
        // counted.
        if (variante != "S" && !nombreRecortado.empty()) {
            // Names are compared case-insensitively; a match counts the listing as existing and
            // creates nothing.
            if (connectors::primerId(*tr_, "SELECT ARTICULO_ID FROM ARTICULOS WHERE UPPER(NOMBRE) = UPPER(:NOMBRE)",
                                     {{"NOMBRE", nombreRecortado}}) != 0) {
                ctx_.mEventos.add("Ya existe un artículo con el nombre " + text::citaRespuesta(nombre) +
                                  " en Ordaxis. ");
                ++contadores_.existentes;
            } else if (skuRecortado.empty() ||
                       connectors::primerId(*tr_,
                                            "SELECT ARTICULO_ID FROM CLAVES_ARTICULOS "
                                            "WHERE UPPER(CLAVE_ARTICULO) = UPPER(:CLAVE_ARTICULO)",
                                            {{"CLAVE_ARTICULO", skuRecortado}}) == 0) {
                std::string descripcion;
                DescriptArtMercadoLibre(ctx_, id, token, descripcion);
                ArticuloNuevo nuevo;
                nuevo.nombre = nombre;
                nuevo.notasVentas = text::trim(descripcion);
                nuevo.impuestoId = impuestoId;
                nuevo.precioEmpresaId = cuenta.precioEmpresaId;
                // An amount that does not parse as a decimal becomes a default Decimal instead of
                // failing the listing.
                nuevo.precio = connectors::decimalDeTexto(importe).value_or(db::Decimal{});
                nuevo.fecha = ctx_.horaEstacion();
                nuevo.sku = skuRecortado;
                nuevo.ignoraFallosImpuestoPrecio = true;
                std::string error;
                // An article whose rows could not all be written is no article: its item fails whole.
                if (CreaArticuloFilas(*tr_, nuevo, error) == 0) throw std::runtime_error(error);
                ++contadores_.nuevos;
            }
        }
        tr_->releaseSavepoint(kSavepoint);
    } catch (const std::exception& e) {
        // The rollback runs only while the transaction is active. The log quotes nombre, which is
        // empty when the failure came before DatosArtMercadoLibre filled it.
        if (tr_->isActive()) tr_->rollbackToSavepoint(kSavepoint);
        ctx_.mEventos.add(std::string(t::kNoImportado) + text::citaRespuesta(nombre) + ": " + e.what());
    }
    ctx_.ui.processEvents();
}

void ImportacionArticulosML::Importa() {
    // Counters start at zero on each run, so a second run on the same object does not add to the
    // first.
    contadores_ = {};
    mueve(maximo_, 0);
    try {
        // Earlier uncommitted work (for example from a run that returned early) is discarded
        // first.
        if (tr_->isActive()) tr_->rollback();
        tr_->start();

        const int64_t impuestoId = ImpuestoPredeterminado(*tr_);
        // On this and the other early returns the transaction is left active and uncommitted;
        // Cierra, Inicio or the next run rolls it back.
        if (impuestoId < 1) {
            ctx_.ui.information(std::string(t::kSinImpuesto));
            return;
        }
        // Account 1, whether enabled or not.
        Cuenta cuenta;
        {
            db::Query q(*tr_,
                        "SELECT FIRST 1 HABILITAR, CLIENTE_IDENTIFICADOR, SECRET, PRECIO_EMPRESA_ID, TIENDA_LINEA_ID "
                        "FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = 'M'");
            q.execute();
            // With no 'M' row the account stays default, so the price check below stops the
            // import.
            if (q.next()) {
                cuenta.clienteId = q.field("CLIENTE_IDENTIFICADOR").isNull() ? "" : q.field("CLIENTE_IDENTIFICADOR").asString();
                cuenta.secret = q.field("SECRET").isNull() ? "" : q.field("SECRET").asString();
                cuenta.precioEmpresaId = q.field("PRECIO_EMPRESA_ID").isNull() ? 0 : q.field("PRECIO_EMPRESA_ID").asInt();
                cuenta.tiendaId = static_cast<int>(q.field("TIENDA_LINEA_ID").asInt());
            }
        }
        if (cuenta.precioEmpresaId == 0) {
            ctx_.ui.information(std::string(t::kSinPrecio));
            return;
        }

        // A refused token ends the import quietly; a token request that cannot connect is a connection
        // failure like any other (the box below).
        const TokenML acceso = GeneraTokenML(ctx_.http, cuenta.clienteId, cuenta.secret);
        // An empty token ends the run with no box, before anything is staged.
        if (acceso.token.empty()) return;

        if (!escanea(cuenta, acceso.token, acceso.userId)) throw std::runtime_error("Listado no legible.");
        // The processing phase uses the listed count as maximum: 120 listed ids move the bar from
        // 1 to 120 in procesa.
        mueve(contadores_.listados, 0);

        // The listing look-up reads Ordaxis's names in the engine's main transaction.
        if (ctx_.trTrans && !ctx_.trTrans->isActive()) ctx_.trTrans->start();
        std::vector<std::string> ids;
        {
            // All ids are read before processing, since procesa then runs its own statements and
            // savepoints in the same transaction.
            db::Query q(*tr_,
                        "SELECT ID_PRINCIPAL FROM ZELTAR_PRODUCTOS_TEMP WHERE PROCESO = :PROCESO AND TIENDA = :TIENDA "
                        "ORDER BY PRODUCTO_TEMP_ID");
            q.setParam("PROCESO", int64_t{kProceso});
            q.setParam("TIENDA", int64_t{cuenta.tiendaId});
            q.execute();
            while (q.next()) ids.push_back(q.field(0).isNull() ? std::string() : q.field(0).asString());
        }
        for (const std::string& id : ids) procesa(cuenta, acceso.token, impuestoId, id);

        {
            // Only this store's rows for this process are deleted, in the same transaction as the
            // new articles.
            db::Query q(*tr_, "DELETE FROM ZELTAR_PRODUCTOS_TEMP WHERE TIENDA = :TIENDA AND PROCESO = :PROCESO");
            q.setParam("TIENDA", int64_t{cuenta.tiendaId});
            q.setParam("PROCESO", int64_t{kProceso});
            q.execute();
        }
        // One commit makes the articles and the staging cleanup visible together.
        tr_->commit();
    } catch (const std::exception&) {
        try {
            // The transaction is restarted after the rollback so the object stays usable; if the
            // restart fails, the next run starts it.
            if (tr_->isActive()) tr_->rollback();
            tr_->start();
        } catch (const std::exception&) {
            // The next import starts it again.
        }
        ctx_.ui.information(std::string(t::kSinConexion));
        return;
    }
    // The "processed" line shows listados (ids listed by the scan), not contadores_.procesados.
    ctx_.ui.information("Artículos nuevos: " + std::to_string(contadores_.nuevos) + "\r" +
                        "Artículos Existentes: " + std::to_string(contadores_.existentes) + "\r" +
                        "Artículos Variantes: " + std::to_string(contadores_.variantes) + "\r" +
                        "Artículos procesados: " + std::to_string(contadores_.listados));
}

}  // namespace sorvex::engine::mercadolibre
