/*
 * Imports a seller's Amazon variation families through a relay into header and detail tables, and
 * links detail rows that have no article to the catalogue article whose key equals the child SKU.
 * Importacion::corre drives the import inside the list's transaction. leeCuenta reads the
 * account's token, seller and price; the account's rows are marked unseen; listaArticulos stages
 * the listed SKUs in ZELTAR_PRODUCTOS_TEMP; skus reads them back; articulo stores each one under
 * its own savepoint. A final cleanup and one commit close the run. marca_ holds the last step
 * reached and prefixes each failed listing's warning. VinculaVariantesAmazon snapshots the
 * unlinked rows into FilaVinculo values before checking and linking them one by one, while
 * Vincular and ConectaImportacionAmazon wire both runs to the list's UI.
 */
#include "configurator/variants/import_amazon.h"

#include <chrono>
#include <exception>
#include <stdexcept>
#include <vector>

#include "configurator/variants/import_support.h"
#include "platform/text/trim.h"
#include "shared/gencatid.h"
#include "shared/service_addresses.h"
#include "platform/text/characters.h"

namespace sorvex::variants {

using namespace importacion;

namespace {

// Shown by leeCuenta when the account row is missing or its PRECIO_EMPRESA_ID is null or zero; the
// run then stops before any request.
constexpr const char* kSinPrecio =
    "El precio de lista no ha sido configurado, agrégalo desde el ConfigSorvex.exe.";
// The one message for any exception that reaches corre's catch, whether it came from the relay
// reply, the network or the database.
constexpr const char* kSinConexionAmazon =
    "No fue posible conectarse a Amazon, verifique su información en el configurador Sorvex.";
// Tags the working rows this import writes, so skus() reads back only rows with this value for the
// same account.
constexpr int64_t kProceso = 2000;

// The relay's reply to one request as JSON; anything but a JSON object is a failed request.
json postRelevo(configurator::RestPrincipal& rest, const char* ruta, const std::vector<std::pair<std::string, std::string>>& forma) {
    // The route is appended to kRelayAmazon and the pairs go as one encoded form body, so a SKU
    // such as "A+B&C=1" reaches the relay whole (the tests check this).
    const json j = leeRespuesta(rest.GetGenericoPostSimple(std::string(kRelayAmazon) + ruta, net::formEncode(forma)));
    // Arrays, strings and null fail too. The status is read from rest.gRespuestaPost after the
    // call, so a 500 gives "respuesta no válida de lista_articulos.php (código 500)", while a 200
    // adds nothing.
    if (!j.is_object())
        throw std::runtime_error("respuesta no válida de " + std::string(ruta) +
                                 (rest.gRespuestaPost != 200 ? " (código " + std::to_string(rest.gRespuestaPost) + ")" : ""));
    return j;
}

// summaries[0].<campo> of a listing's data ("" when the summary lacks it). A reply without summaries
// (the relay's error object, answered with status 200) fails the listing.
std::string resumen(const json& datos, const char* campo) {
    // Only the first summary is read; an empty array fails the same way as a missing one.
    const json* resumenes = lista(datos, "summaries");
    if (resumenes == nullptr || resumenes->empty())
        throw std::runtime_error("la respuesta del artículo no tiene \"summaries\"");
    return texto((*resumenes)[0], campo);
}

// Parent SKU and relation type of a listing; both are empty strings when the listing has no
// parent.
struct Relacion {
    std::string padre, tipo;
};
// The listing's first parent relation; empty when the data has none.
Relacion relacion(const json& datos) {
    // Each at() throws when its key or index 0 is missing, and the catch turns that into an empty
    // relation, so a listing without a parent is not a failure.
    try {
        const json& r = datos.at("attributes").at("child_parent_sku_relationship").at(0);
        return {texto(r, "parent_sku"), texto(r, "child_relationship_type")};
    } catch (const std::exception&) {
        return {};
    }
}

// Whole seconds since the epoch from the UI clock; the fraction of a second is dropped.
db::Timestamp relojEstacion(ui::UiServices& ui) {
    return db::Timestamp::fromSeconds(
        std::chrono::duration_cast<std::chrono::seconds>(ui.now().time_since_epoch()).count());
}

// Starts with a space and binds :TIENDA_ID, so it can follow "WHERE" or "AND" directly; it limits
// detail rows to the headers of this account.
const std::string kDeLaCuenta =
    " VARIANTE_ENC_ID IN (SELECT VARIANTE_ENC_ID FROM ZELTAR_VARIANTES_AM_ENC WHERE TIENDA_ID = :TIENDA_ID)";

// One object per run; the run counters accumulate over every listing that succeeded.
class Importacion {
public:
    // Holds references only, so the list and the REST client must outlive the run; tr_ is the
    // list's own transaction.
    Importacion(ListaVariantes& l, configurator::RestPrincipal& rest) : l_(l), rest_(rest), ui_(rest.ui()), tr_(l.transaccion()) {}

    void corre() {
        l_.etiqueta = "Procesando...";
        l_.Contador = 0;
        // A transaction left active is rolled back first, so the run's single commit holds only
        // its own writes.
        if (tr_.isActive()) tr_.rollback();
        tr_.start();
        try {
            // leeCuenta has already shown its message; returning through termina clears the label.
            if (!leeCuenta()) return termina();
            marca_ = "9";
            // A blank token is trimmed to empty by leeCuenta, so the run stops silently with
            // nothing written.
            if (token_.empty()) return termina();
            // Every row of the account is unseen until its listing is read again.
            ejecuta(tr_, "UPDATE ZELTAR_VARIANTES_AM_DET SET VALIDADO = 'N' WHERE" + kDeLaCuenta,
                    {{"TIENDA_ID", l_.TiendaLineaId}});
            marca_ = "11";
            // The relay's count, not the rows staged; it is needed later to tell an empty list
            // from a full one.
            const size_t listados = listaArticulos();
            marca_ = "10";
            // Lets the UI repaint between the list request and the per-listing requests.
            ui_.processEvents();
            marca_ = "12";
            int fallidos = 0;
            // SKUs come from the staged rows, not the reply, so a SKU whose insert failed is never
            // requested.
            for (const std::string& sku : skus())
                if (!articulo(sku)) ++fallidos;
            // Only a complete run knows which listings left the store; a linked row keeps its link.
            if (listados > 0 && fallidos == 0)
                ejecuta(tr_,
                        "DELETE FROM ZELTAR_VARIANTES_AM_DET WHERE VALIDADO = 'N' "
                        "AND (ARTICULO_ID IS NULL OR ARTICULO_ID = 0) AND" + kDeLaCuenta,
                        {{"TIENDA_ID", l_.TiendaLineaId}});
            // Staged rows are cleared on every run that reaches here, so the next run never sees
            // stale SKUs.
            ejecuta(tr_, "DELETE FROM ZELTAR_PRODUCTOS_TEMP WHERE TIENDA = :TIENDA", {{"TIENDA", l_.TiendaLineaId}});
            tr_.commit();
            ui_.information("Artículos nuevos: " + std::to_string(nuevos_) + "\rArtículos Existentes: " +
                            std::to_string(existentes_) + "\rArtículos procesados: " + std::to_string(procesados_));
        } catch (const std::exception&) {
            if (tr_.isActive()) tr_.rollback();
            tr_.start();
            l_.Contador = 0;
            ui_.information(kSinConexionAmazon);
            l_.falla();
        }
        // Reached after success and after the catch; the early exits call termina themselves.
        termina();
    }

private:
    void termina() { l_.etiqueta.clear(); }

    // True only for a non-zero price id; an empty token still returns true and is checked by
    // corre.
    bool leeCuenta() {
        db::Query q(tr_,
                    "SELECT FIRST 1 HABILITAR, CLIENTE_IDENTIFICADOR, TOKEN, PRECIO_EMPRESA_ID FROM ZELTAR_TIENDAS_LINEA "
                    "WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID ");
        q.setParam("TIENDA_LINEA_ID", l_.TiendaLineaId);
        q.execute();
        int64_t precio = 0;
        if (q.next()) {
            // Null columns become empty strings and values are trimmed, so "   " counts as no
            // token.
            vendedor_ = q.field(1).isNull() ? std::string() : text::trim(q.field(1).asString());
            token_ = q.field(2).isNull() ? std::string() : text::trim(q.field(2).asString());
            precio = q.field(3).isNull() ? 0 : q.field(3).asInt();
        }
        if (precio != 0) return true;
        ui_.information(kSinPrecio);
        l_.falla();
        return false;
    }

    // The seller's SKUs into the working rows; returns how many the relay listed.
    size_t listaArticulos() {
        // A bad reply throws here and fails the whole run through corre's catch.
        const json respuesta = postRelevo(rest_, "lista_articulos.php", {{"TK", token_}});
        const json* resultados = lista(respuesta, "results");
        // The tests show that a "results" value that is not a list (a string, for example) ends
        // here too.
        if (resultados == nullptr) throw std::runtime_error("la lista de artículos no tiene \"results\"");
        for (const json& r : *resultados) {
            try {
                // texto(r) takes each element as the SKU; every row gets the same PRODUCTO_TEMP_ID
                // of -1.
                ejecuta(tr_,
                        "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, ID_PRINCIPAL, PROCESO, TIENDA) "
                        "VALUES (:PRODUCTO_TEMP_ID, :ID_PRINCIPAL, :PROCESO, :TIENDA) ",
                        {{"PRODUCTO_TEMP_ID", int64_t{-1}}, {"ID_PRINCIPAL", texto(r)}, {"PROCESO", kProceso},
                         {"TIENDA", l_.TiendaLineaId}});
            } catch (const std::exception&) {
                // A SKU that cannot be kept is passed over.
            }
        }
        // Includes SKUs whose insert was skipped, so a skipped SKU does not count as a failed
        // listing for the final delete.
        return resultados->size();
    }

    // Trimmed SKUs, with empty ones dropped; duplicates are not removed, and the order is whatever
    // the query returns.
    std::vector<std::string> skus() {
        std::vector<std::string> v;
        db::Query q(tr_, "SELECT ID_PRINCIPAL FROM ZELTAR_PRODUCTOS_TEMP WHERE PROCESO = :PROCESO AND TIENDA = :TIENDA");
        q.setParam("PROCESO", kProceso);
        q.setParam("TIENDA", l_.TiendaLineaId);
        q.execute();
        while (q.next()) {
            const std::string sku = q.field(0).isNull() ? std::string() : text::trim(q.field(0).asString());
            if (!sku.empty()) v.push_back(sku);
        }
        return v;
    }

    // One request per SKU, carrying the token and the seller with it.
    json datos(const std::string& sku) {
        return postRelevo(rest_, "datos_articulo.php", {{"TK", token_}, {"SKU", sku}, {"SELLER", vendedor_}});
    }

    // One listing under its savepoint; false when it failed and was undone.
    bool articulo(const std::string& sku) {
        std::string nombrePadre;
        int nuevos = 0, existentes = 0, procesados = 0;
        // For example, "12_2" means the child's own request failed, and "13" means its data
        // arrived but a summary or the parent step failed.
        marca_ = "12_1";
        // The same savepoint name is reused for each listing; rolling back to it undoes only the
        // current listing's writes.
        tr_.savepoint("RegistrarDatosG");
        try {
            marca_ = "12_2";
            const json hijo = datos(sku);
            marca_ = "13";
            // The name is read before the relation, so a reply without summaries fails the listing
            // at step "13".
            const std::string nombre = resumen(hijo, "itemName");
            int64_t enc = 0;
            const Relacion r = relacion(hijo);
            // Listings without a parent and other relation types (such as "package") write nothing
            // and still succeed.
            if (r.tipo == "variation") {
                // The parent header is matched case-insensitively within the account, so a child
                // naming "padre-1" lands under a header for "PADRE-1".
                enc = primerEntero(tr_,
                                   "SELECT VARIANTE_ENC_ID FROM ZELTAR_VARIANTES_AM_ENC WHERE UPPER(AM_ID) = UPPER(:AM_ID) "
                                   "AND TIENDA_ID = :TIENDA_ID ",
                                   {{"AM_ID", r.padre}, {"TIENDA_ID", l_.TiendaLineaId}});
                // A header created earlier in the same run counts as existing; for example, HIJO-2
                // after HIJO-1 created PADRE-1's header.
                if (enc != 0) {
                    ++existentes;
                } else {
                    // Parent data is requested only for a new header; a failure here undoes this
                    // child as well.
                    const json padre = datos(r.padre);
                    nombrePadre = resumen(padre, "itemName");
                    // The header's LOGISTIC_TYPE is filled from the parent's productType summary.
                    enc = GenCatId(tr_);
                    ejecuta(tr_,
                            "INSERT INTO ZELTAR_VARIANTES_AM_ENC (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID, AM_ID, LOGISTIC_TYPE) "
                            "VALUES (:VARIANTE_ENC_ID, :NOMBRE, :TIENDA_ID, :AM_ID, :LOGISTIC_TYPE)",
                            {{"VARIANTE_ENC_ID", enc}, {"NOMBRE", nombrePadre}, {"TIENDA_ID", l_.TiendaLineaId},
                             {"AM_ID", r.padre}, {"LOGISTIC_TYPE", resumen(padre, "productType")}});
                    ++nuevos;
                }
                // Counts every variation child that got this far, whether its header was new or
                // existing.
                ++procesados;
                marca_ = "15";
            }
            // A child with no name still creates its parent's header but gets no detail row, as
            // with SOMBRERO-1 in the tests.
            if (enc != 0 && !nombre.empty()) {
                marca_ = "18";
                // The child SKU match is exact here, unlike the case-insensitive header lookup.
                const int64_t det = primerEntero(tr_,
                                                 "SELECT VARIANTE_DET_ID FROM ZELTAR_VARIANTES_AM_DET "
                                                 "WHERE VARIANTE_ENC_ID = :VARIANTE_ENC_ID AND AM_ID = :AM_ID ",
                                                 {{"VARIANTE_ENC_ID", enc}, {"AM_ID", sku}});
                // An existing row keeps its id and ARTICULO_ID and is marked seen; the text is cut
                // to 500 characters, so a 600-character name is stored as 500.
                if (det != 0)
                    ejecuta(tr_,
                            "UPDATE ZELTAR_VARIANTES_AM_DET SET VALIDADO = 'S', ATRIBUTOS = :ATRIBUTOS "
                            "WHERE VARIANTE_DET_ID = :VARIANTE_DET_ID",
                            {{"ATRIBUTOS", text::CortaTexto(nombre, 500)}, {"VARIANTE_DET_ID", det}});
                else
                    ejecuta(tr_,
                            "INSERT INTO ZELTAR_VARIANTES_AM_DET (VARIANTE_DET_ID, VARIANTE_ENC_ID, AM_ID, VALIDADO, ATRIBUTOS) "
                            "VALUES (:VARIANTE_DET_ID, :VARIANTE_ENC_ID, :AM_ID, 'S', :ATRIBUTOS)",
                            {{"VARIANTE_DET_ID", GenCatId(tr_)}, {"VARIANTE_ENC_ID", enc}, {"AM_ID", sku},
                             {"ATRIBUTOS", text::CortaTexto(nombre, 500)}});
                marca_ = "19";
            }
            marca_ = "24";
        } catch (const std::exception&) {
            // Counted only once it is stored: an undone header is neither new nor processed.
            if (tr_.isActive()) tr_.rollbackToSavepoint("RegistrarDatosG");
            ui_.warning(marca_ + ": No fue posible importar el artìculo " + nombrePadre + ": " + sku);
            marca_ = "25";
            // false makes corre count a failure, which stops the final delete of unseen rows.
            ui_.processEvents();
            return false;
        }
        nuevos_ += nuevos;
        existentes_ += existentes;
        procesados_ += procesados;
        // Contador grows only with new headers, not with child rows.
        l_.Contador += nuevos;
        ui_.processEvents();
        return true;
    }

    ListaVariantes& l_;
    configurator::RestPrincipal& rest_;
    ui::UiServices& ui_;
    db::Transaction& tr_;
    // marca_ is the step marker shown in each listing's warning.
    std::string token_, vendedor_, marca_;
    int nuevos_ = 0, existentes_ = 0, procesados_ = 0;
};

// A snapshot of one unlinked row: sku is the child's AM_ID, skuEncabezado the header's AM_ID and
// atributos the child's text.
struct FilaVinculo {
    int64_t enc, det;
    std::string nombre, skuEncabezado, sku, atributos;
};

}  // namespace

// A fresh Importacion per call, so counters and the step marker start from zero.
void ImportaVariantesAmazon(ListaVariantes& l, configurator::RestPrincipal& rest) { Importacion(l, rest).corre(); }

bool VinculaVariantesAmazon(ListaVariantes& l, ui::UiServices& ui, LogVinculacion& log) {
    db::Transaction& tr = l.transaccion();
    l.etiqueta = "Procesando...";
    // The same reset as the import: anything left uncommitted in the list's transaction is
    // discarded.
    if (tr.isActive()) tr.rollback();
    tr.start();
    // Cleared before the try, so after a failure the log keeps the lines written before it.
    log.limpia();
    try {
        std::vector<FilaVinculo> filas;
        {
            // All rows are read before any write, and the block ends the query's scope before the
            // loop's updates.
            db::Query q(tr,
                        "SELECT A.VARIANTE_ENC_ID, A.NOMBRE, A.AM_ID, B.VARIANTE_DET_ID, B.AM_ID AS AM_CLAVE_SKU, "
                        "B.ATRIBUTOS FROM ZELTAR_VARIANTES_AM_ENC A "
                        "INNER JOIN ZELTAR_VARIANTES_AM_DET B ON (A.VARIANTE_ENC_ID = B.VARIANTE_ENC_ID) "
                        "WHERE A.TIENDA_ID = :TIENDA_ID AND ((B.ARTICULO_ID IS NULL) OR (B.ARTICULO_ID = 0)) "
                        "ORDER BY A.NOMBRE, B.AM_ID");
            q.setParam("TIENDA_ID", l.TiendaLineaId);
            q.execute();
            // Null text columns become empty strings; non-null values are trimmed.
            auto t = [&](int i) { return q.field(i).isNull() ? std::string() : text::trim(q.field(i).asString()); };
            while (q.next()) filas.push_back({q.field(0).asInt(), q.field(3).asInt(), t(1), t(2), t(4), t(5)});
        }
        int procesados = 0, vinculados = 0, errores = 0;
        // Checks add their messages to error and never stop the pass; one row can collect several
        // messages.
        for (const FilaVinculo& f : filas) {
            std::string error, resultado;
            int64_t articulo = 0;
            if (f.sku.empty()) error += "El atributo no cuencta con un SKU en Amazon | ";
            // An Ordaxis article key holds 20 characters.
            if (text::CortaTexto(f.sku, 20) != f.sku) error += "El SKU del atributo excede los 20 caracteres permitidos por Ordaxis. | ";
            if (error.empty()) {
                // Looked up only when the SKU passed both checks, by exact key.
                articulo = primerEntero(tr, "SELECT ARTICULO_ID FROM CLAVES_ARTICULOS WHERE CLAVE_ARTICULO = :CLAVE_ARTICULO",
                                        {{"CLAVE_ARTICULO", f.sku}});
                if (articulo == 0) error += "El SKU " + f.sku + " del atributo no existe en Ordaxis. | ";
            }
            if (articulo != 0) {
                // The same article already sits in another row of this header.
                if (primerEntero(tr,
                                 "SELECT COUNT(ARTICULO_ID) FROM ZELTAR_VARIANTES_AM_DET WHERE ARTICULO_ID = :ARTICULO_ID "
                                 "AND VARIANTE_ENC_ID = :VARIANTE_ENC_ID AND VARIANTE_DET_ID <> :VARIANTE_DET_ID",
                                 {{"ARTICULO_ID", articulo}, {"VARIANTE_ENC_ID", f.enc}, {"VARIANTE_DET_ID", f.det}}) > 0)
                    error += "El artículo ya se encuentra registrado para esta variante. | ";
                // The same article already sits in a row under another header of this account.
                if (primerEntero(tr,
                                 "SELECT COUNT(A.ARTICULO_ID) FROM ZELTAR_VARIANTES_AM_DET A "
                                 "INNER JOIN ZELTAR_VARIANTES_AM_ENC B ON (A.VARIANTE_ENC_ID = B.VARIANTE_ENC_ID) "
                                 "WHERE A.ARTICULO_ID = :ARTICULO_ID AND B.VARIANTE_ENC_ID <> :VARIANTE_ENC_ID "
                                 "AND B.TIENDA_ID = :TIENDA_ID",
                                 {{"ARTICULO_ID", articulo}, {"VARIANTE_ENC_ID", f.enc}, {"TIENDA_ID", l.TiendaLineaId}}) > 0)
                    error += "El artículo ya fue registrado en otra variante. | ";
            }
            if (error.empty()) {
                // One timestamp is shared by the exclusion insert and the row update.
                const db::Timestamp ahora = relojEstacion(ui);
                // The exclusion is added only when the account does not already exclude the
                // article, so an existing one keeps its creator.
                if (primerEntero(tr,
                                 "SELECT A.ARTICULO_ID FROM ZELTAR_ARTICULOS_EXCLUIDOS A "
                                 "WHERE A.TIENDA_LINEA_ID = :TIENDA_LINEA_ID AND ARTICULO_ID = :ARTICULO_ID",
                                 {{"TIENDA_LINEA_ID", l.TiendaLineaId}, {"ARTICULO_ID", articulo}}) == 0)
                    ejecuta(tr,
                            "INSERT INTO ZELTAR_ARTICULOS_EXCLUIDOS (ZELTAR_ARTICULO_EXC_ID, ARTICULO_ID, TIENDA_LINEA_ID, "
                            "USUARIO_CREADOR, FECHA_HORA_CREACION, USUARIO_ULT_MODIF, FECHA_HORA_ULT_MODIF) "
                            "VALUES (:ID, :ARTICULO_ID, :TIENDA_LINEA_ID, 'VARIANTE', :AHORA, 'VARIANTE', :AHORA)",
                            {{"ID", GenCatId(tr)}, {"ARTICULO_ID", articulo}, {"TIENDA_LINEA_ID", l.TiendaLineaId},
                             {"AHORA", ahora}});
                // The article's category rows for this account are removed along with the
                // exclusion.
                ejecuta(tr,
                        "DELETE FROM ZELTAR_CATEGORIAS_ARTICULOS A WHERE A.ARTICULO_ID = :ARTICULO_ID "
                        "AND A.TIENDA_LINEA_ID = :TIENDA_LINEA_ID",
                        {{"ARTICULO_ID", articulo}, {"TIENDA_LINEA_ID", l.TiendaLineaId}});
                ejecuta(tr,
                        "UPDATE ZELTAR_VARIANTES_AM_DET SET ARTICULO_ID = :ARTICULO_ID, CLAVE_ARTICULO = :CLAVE_ARTICULO, "
                        "FECHA_HORA_ULT_MODIF = :AHORA WHERE VARIANTE_DET_ID = :VARIANTE_DET_ID",
                        {{"ARTICULO_ID", articulo}, {"CLAVE_ARTICULO", f.sku}, {"AHORA", ahora}, {"VARIANTE_DET_ID", f.det}});
                resultado = "El producto Ordaxis se vinculó  por el SKU: " + f.sku;
            }
            // Each row logs two lines, then one error line or one link line.
            log.agrega("Producto: " + f.nombre + " SKU-Amazon: " + f.skuEncabezado);
            log.agrega("--Atributo: " + f.atributos + " ");
            if (!error.empty()) {
                log.agrega("--*Error : " + error);
                ++errores;
            } else {
                log.agrega("---Vinculado : " + resultado);
                ++vinculados;
            }
            ++procesados;
        }
        // procesados always equals vinculados plus errores.
        log.agrega("Atributos procesados: " + std::to_string(procesados));
        log.agrega("Atributos vinculados: " + std::to_string(vinculados));
        log.agrega("Atributos con errores: " + std::to_string(errores));
        tr.commit();
        return true;
    } catch (const std::exception& e) {
        if (tr.isActive()) tr.rollback();
        tr.start();
        ui.information(std::string("N: ") + e.what());
        return false;
    }
}

void Vincular(ListaVariantes& l, ui::UiServices& ui, LogVinculacion& log, const std::function<void()>& muestraLog) {
    // Nothing is shown or done while the list reports a run in progress.
    if (l.enCurso()) return;
    ui.information(
        "Antes de ejecutar este proceso se recomienda Importar las variantes para tener la información actualizada de "
        "los productos en Amazon.  ");
    // Declining leaves the log and the rows untouched.
    if (!ui.confirm("Se está iniciando la vinculación de variantes,\reste proceso puede tardar varios minutos ¿Desea "
                    "continuar? "))
        return;
    // The log is shown only after a successful pass, but the list is reloaded either way.
    if (VinculaVariantesAmazon(l, ui, log) && muestraLog) muestraLog();
    l.RefrescaLista();
}

// rest is captured by reference, so it must outlive the list's descarga callback.
void ConectaImportacionAmazon(ListaVariantes& lista, configurator::RestPrincipal& rest) {
    lista.descarga = [&rest](ListaVariantes& l) { ImportaVariantesAmazon(l, rest); };
}

}  // namespace sorvex::variants
