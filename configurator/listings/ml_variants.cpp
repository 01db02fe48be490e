/*
 * Keeps one seller account's Mercado Libre variation data in step with the database and links each
 * variation row to an article by its SKU. ListaVariantesML wires a generic variant list and editor
 * to two flows that share the list's transaction. The import button runs lista.Importa with a
 * download callback that drives ImportaPublicacionesML; for each listing it visits,
 * importaPublicacion finds or makes the group, marks its rows stale, rewrites each variation
 * through variacion, and then drops the rows still stale. The link pass reads every unlinked row
 * of the account and calls vincula for each, committing or undoing the whole pass. marca_ and
 * titulo_ carry the step and title a failing listing reached into its warning.
 */
#include "configurator/listings/ml_variants.h"

#include <chrono>
#include <thread>
#include <vector>

#include "platform/text/trim.h"
#include "shared/gencatid.h"
#include "shared/plain_id.h"
#include "shared/service_addresses.h"
#include "platform/text/characters.h"

namespace sorvex::listings {
namespace {

using json = nlohmann::json;

// The attribute text of a variation fits its column.
constexpr size_t kLargoAtributos = 500;

// The list of the account's groups; no "Nuevo": a group comes only from a listing.
const variants::DescriptorLista& descriptorListaML() {
    // A function-local static: it is built on the first call, and every later call returns the
    // same object.
    static const variants::DescriptorLista d{.tipo = variants::TipoLista::MercadoLibre,
                                             .titulo = "Variantes Mercado Libre",
                                             .editor = variants::TipoEditor::MercadoLibre,
                                             .columnasExtra = "",
                                             .ordenado = true,
                                             .columnas = {{"NOMBRE", 60, "Nombre"}},
                                             .nuevo = false,
                                             .vincular = true,
                                             .botonImportar = "Importar artículos variantes de Mercado Libre",
                                             .avisoInicio = true,
                                             .fallaAtrapada = false,
                                             .porTiendaLinea = true};
    return d;
}


// The values of a variation's attribute_combinations joined by "->"; empty without any.
std::string textoAtributos(const json& variacion) {
    // A missing or non-array attribute_combinations gives "", so a variation without combinations
    // is never stored as a row.
    const auto combinaciones = variacion.find("attribute_combinations");
    if (combinaciones == variacion.end() || !combinaciones->is_array()) return {};
    std::string texto;
    bool primero = true;
    for (const json& c : *combinaciones) {
        // A combination without value_name still adds its separator, so values Rojo, (none) and
        // Azul give "Rojo->->Azul".
        const std::string valor =
            c.is_object() && c.contains("value_name") ? text::trim(TextoJsonML(c["value_name"])) : std::string{};
        // Each value is trimmed before joining, so "Rojo" and " M " give "Rojo->M".
        texto += (primero ? "" : "->") + valor;
        primero = false;
    }
    // The final trim only strips blanks at the ends; a trailing empty value leaves the final "->"
    // in place.
    return text::trim(texto);
}

}  // namespace

// rest_ and ui_ are declared before lista and editor, so they are already bound when those two are
// built.
ListaVariantesML::ListaVariantesML(db::Connection& conexion, configurator::RestPrincipal& rest)
    : rest_(rest),
      ui_(rest.ui()),
      lista(descriptorListaML(), conexion, rest.ui()),
      editor(variants::descriptorEditor(variants::TipoEditor::MercadoLibre), conexion, rest.ui()) {
    // The list reaches its editor through this pointer to a member of the same object, so the
    // pointer is valid for as long as this object lives.
    lista.editor = &editor;
    // These are the defaults; tests replace pausa and relojEstacion so that they neither sleep nor
    // depend on the wall clock.
    pausa = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    // Truncates the UI clock to whole seconds, so the exclusion rows and the link time carry no
    // fraction.
    relojEstacion = [this] {
        return db::Timestamp::fromSeconds(
            std::chrono::duration_cast<std::chrono::seconds>(ui_.now().time_since_epoch()).count());
    };
}

void ListaVariantesML::Muestra() { lista.Muestra(); }

void ListaVariantesML::Button1Click() {
    // The callback is installed again on every click. A false result marks the list's run as
    // failed without a second message.
    lista.descarga = [this](variants::ListaVariantes& l) {
        if (!ImportaVariantesML()) l.falla();  // its box said why
    };
    // The link button stays off while the import runs, and it is switched back on both when an
    // exception passes through and on a normal return.
    Button2 = false;
    try {
        lista.Importa();
    } catch (...) {
        Button2 = true;
        throw;
    }
    Button2 = true;
}

void ListaVariantesML::Button2Click() {
    // This advice is shown before the question, so it appears even when the user then answers No.
    ui_.information(
        "Antes de ejecutar este proceso se recomienda Importar las variantes para tener la información actualizada de "
        "los productos en Mercado Libre.  ");
    // The import button stays off during the pass. It is restored on both paths, but the label is
    // cleared only on a normal return.
    Button1 = false;
    try {
        if (ui_.confirm("Se está iniciando la vinculación de variantes,\reste proceso puede tardar varios minutos "
                        "¿Desea continuar? ")) {
            // The pass catches its own std::exception failures and reports them, so the list is
            // refreshed whether the pass committed or not.
            VinculaVariantesML();
            lista.RefrescaLista();
        }
    } catch (...) {
        Button1 = true;
        throw;
    }
    lista.etiqueta.clear();
    Button1 = true;
}

std::string ListaVariantesML::SkuVariacionML(const std::string& publicacion, const std::string& variacion,
                                             const std::string& token) {
    // Ids taken from a reply go into the path only when they are plain ids.
    if (!esIdSimple(publicacion) || !esIdSimple(variacion)) return {};
    // Makes one HTTP read per variation, with the token percent-encoded in the query string.
    const std::string texto = rest_.GetGenericoAviso(std::string(kMercadoLibreApiBase) + "items/" + publicacion +
                                                     "/variations/" + variacion +
                                                     "?access_token=" + net::percentEncode(token));
    // Parsing without exceptions turns malformed text into a discarded value, which fails the
    // is_object test and gives an empty SKU.
    const json respuesta = json::parse(texto, nullptr, /*allow_exceptions=*/false);
    // A reply that is an object but lacks a non-blank id, such as an error body, is treated as a
    // failed read.
    if (!respuesta.is_object() || !respuesta.contains("id") || text::trim(TextoJsonML(respuesta["id"])).empty())
        return {};
    // When "attributes" is missing, a null json is passed on; picking the SKU out of the
    // attributes is left to SkuDeAtributosML.
    return SkuDeAtributosML(respuesta.value("attributes", json()));
}

int64_t ListaVariantesML::grupo(const std::string& id, const std::string& titulo, bool& nuevo) {
    db::Transaction& tr = lista.transaccion();
    {
        // The listing id is matched without regard to case, and only among this account's groups,
        // so two accounts can each have a group for the same listing.
        db::Query q(tr, "SELECT VARIANTE_ENC_ID FROM ZELTAR_VARIANTES_ML_ENC WHERE UPPER(ML_ID) = UPPER(:ML_ID) "
                        "AND TIENDA_ID = :TIENDA_ID");
        q.setParam("ML_ID", id);
        q.setParam("TIENDA_ID", lista.TiendaLineaId);
        q.execute();
        if (q.next()) {
            nuevo = false;
            return q.field(0).asInt();
        }
    }
    // The title is stored only when the group is made; a later import that sees a new title leaves
    // NOMBRE as it was.
    const int64_t enc = GenCatId(tr);
    ejecuta(tr,
            "INSERT INTO ZELTAR_VARIANTES_ML_ENC (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID, ML_ID) "
            "VALUES (:VARIANTE_ENC_ID, :NOMBRE, :TIENDA_ID, :ML_ID)",
            {{"VARIANTE_ENC_ID", enc}, {"NOMBRE", titulo}, {"TIENDA_ID", lista.TiendaLineaId}, {"ML_ID", id}});
    nuevo = true;
    return enc;
}

void ListaVariantesML::variacion(int64_t enc, const std::string& publicacion, const json& v, const std::string& token) {
    db::Transaction& tr = lista.transaccion();
    // Each marca_ step names how far this variation got, and the import's failure warning shows
    // the last one reached.
    marca_ = "15_1";
    // TextoJsonML lets a numeric id such as 11 and a string id give the same text, "11".
    const std::string id = v.is_object() && v.contains("id") ? text::trim(TextoJsonML(v["id"])) : std::string{};
    marca_ = "15_2";
    const std::string atributos = v.is_object() ? textoAtributos(v) : std::string{};
    marca_ = "17";
    // No attribute text means no SKU read and no insert. When the id is empty too, nothing is
    // marked, so the earlier pass that staled the row leads to its deletion.
    if (atributos.empty()) {
        // Not stored, but the listing still has it: a row it already has keeps its link.
        if (!id.empty())
            ejecuta(tr, "UPDATE ZELTAR_VARIANTES_ML_DET SET VALIDADO = 'S' WHERE VARIANTE_ENC_ID = :E AND ML_ID = :ML_ID",
                    {{"E", enc}, {"ML_ID", id}});
        return;
    }
    marca_ = "18";
    // The SKU is read before the lookup, and whatever it returns, even empty, replaces the stored
    // key of an existing row.
    const std::string sku = SkuVariacionML(publicacion, id, token);
    // A result of 0 is taken as "no row for this variation in this group".
    const int64_t det = primerEntero(tr, "SELECT VARIANTE_DET_ID FROM ZELTAR_VARIANTES_ML_DET WHERE VARIANTE_ENC_ID = :E "
                                   "AND ML_ID = :ML_ID",
                               {{"E", enc}, {"ML_ID", id}});
    if (det != 0)
        // An import never unlinks a variation: the article and its key stay.
        ejecuta(tr,
                "UPDATE ZELTAR_VARIANTES_ML_DET SET VALIDADO = 'S', ATRIBUTOS = :ATRIBUTOS, ML_CLAVE_SKU = :ML_CLAVE_SKU "
                "WHERE (VARIANTE_DET_ID = :VARIANTE_DET_ID)",
                {{"ATRIBUTOS", text::CortaTexto(atributos, kLargoAtributos)}, {"ML_CLAVE_SKU", sku}, {"VARIANTE_DET_ID", det}});
    else
        ejecuta(tr,
                "INSERT INTO ZELTAR_VARIANTES_ML_DET (VARIANTE_DET_ID, VARIANTE_ENC_ID, ML_ID, VALIDADO, ATRIBUTOS, "
                "ML_CLAVE_SKU) VALUES (:VARIANTE_DET_ID, :VARIANTE_ENC_ID, :ML_ID, 'S', :ATRIBUTOS, :ML_CLAVE_SKU)",
                {{"VARIANTE_DET_ID", GenCatId(tr)},
                 {"VARIANTE_ENC_ID", enc},
                 {"ML_ID", id},
                 {"ATRIBUTOS", text::CortaTexto(atributos, kLargoAtributos)},
                 {"ML_CLAVE_SKU", sku}});
    marca_ = "19";
}

void ListaVariantesML::importaPublicacion(ImportaPublicacionesML& imp, const std::string& id) {
    marca_ = "12_1";
    // Cleared first, so a listing that fails before its title is read never shows the previous
    // listing's title in its warning.
    titulo_.clear();
    // The label reads "visited of downloaded Procesando: id"; processEvents lets it repaint during
    // the long run.
    lista.etiqueta = std::to_string(imp.contadores.visitados) + " de " + std::to_string(imp.contadores.descargados) +
                     " Procesando: " + id;
    ui_.processEvents();
    marca_ = "12_2";
    // One pause per listing read, before the read, so three listings give three pauses of 1000 ms.
    pausa(1000);
    marca_ = "12_3";
    const json body = imp.LeePublicacionML(id);
    marca_ = "13";
    // A read that failed or gave nothing changes nothing of the listing's group.
    if (!body.is_object()) return;
    if (const auto t = body.find("title"); t != body.end() && t->is_string()) titulo_ = t->get<std::string>();
    const auto variaciones = body.find("variations");
    // A listing with no variations gets no group and is not counted as created or existing.
    if (variaciones == body.end() || !variaciones->is_array() || variaciones->empty()) return;
    marca_ = "14";
    bool nuevo = false;
    // From here on, an exception leaves through the import's per-listing failure handling with the
    // current marca_, for example 14 when the group insert is refused.
    const int64_t enc = grupo(id, titulo_, nuevo);
    marca_ = "15";
    db::Transaction& tr = lista.transaccion();
    // Every row of the group is stale until the listing shows its variation again; what stays stale
    // is a variation Mercado Libre no longer has, and goes with its link.
    ejecuta(tr, "UPDATE ZELTAR_VARIANTES_ML_DET SET VALIDADO = 'N' WHERE VARIANTE_ENC_ID = :E", {{"E", enc}});
    // The listing's own id is passed on because the SKU read needs both the listing id and the
    // variation id.
    for (const json& v : *variaciones) variacion(enc, id, v, imp.token);
    marca_ = "888-1";
    try {
        // Only rows not revalidated by the loop above are removed; rows that are still present
        // keep their article link.
        ejecuta(tr, "DELETE FROM ZELTAR_VARIANTES_ML_DET WHERE VARIANTE_ENC_ID = :E AND VALIDADO <> 'S'", {{"E", enc}});
    } catch (const db::Error&) {
        // The stale rows stay until the next import; the listing's new rows are kept.
    }
    // Counted once its variations are written: a listing rolled back on a failure counts only as visited.
    ++(nuevo ? imp.contadores.creados : imp.contadores.existentes);
    marca_ = "24";
}

bool ListaVariantesML::ImportaVariantesML() {
    // The import works in the list's transaction, so the groups and rows it writes become visible
    // through the list only when that transaction commits.
    ImportaPublicacionesML imp(lista.transaccion(), rest_, ImportacionML::Variantes);
    imp.TiendaLineaId = static_cast<int>(lista.TiendaLineaId);
    // The importer reports its progress through the list's status label and switches the import
    // button through Button1.
    imp.estado = [this](const std::string& t) { lista.etiqueta = t; };
    imp.botonImportar = [this](bool b) { Button1 = b; };
    // imp is captured by reference; this is sound because corre runs, and finishes, inside this
    // call.
    imp.visita = [this, &imp](const std::string& id) { importaPublicacion(imp, id); };
    // The warning is built from marca_ and titulo_ as importaPublicacion left them when the
    // listing failed.
    imp.fallaPublicacion = [this](const std::string& id, const std::exception&) {
        ui_.warning(marca_ + ": No fue posible importar el artìculo " + titulo_ + ": " + id);
    };
    if (preparaImportacion) preparaImportacion(imp);
    const bool ok = imp.corre();
    // On failure the count is set to 0 rather than to the number of groups created before it.
    lista.Contador = ok ? imp.contadores.creados : 0;
    return ok;
}

void ListaVariantesML::vincula(int64_t enc, int64_t det, const std::string& sku, std::string& error,
                               std::string& vinculo) {
    db::Transaction& tr = lista.transaccion();
    const int64_t tienda = lista.TiendaLineaId;
    // Errors build up as text, each ending in " | ". An empty SKU has zero characters, so it can
    // never also trip the length rule.
    if (sku.empty()) error += "El atributo no cuencta con un SKU en Mercado Libre | ";
    // The length is counted in characters: a 20-character key passes, and a 21-character key is
    // refused.
    if (text::CuentaCaracteres(sku) > kLargoClaveOrdaxis)
        error += "El SKU " + sku + " del atributo excede los 20 caracteres permitidos por Ordaxis. | ";
    if (!error.empty()) return;
    // The key of any key role.
    const int64_t articulo =
        primerEntero(tr, "SELECT ARTICULO_ID FROM CLAVES_ARTICULOS WHERE CLAVE_ARTICULO = :CLAVE_ARTICULO", {{"CLAVE_ARTICULO", sku}});
    if (articulo == 0) {
        error += "El SKU " + sku + " del atributo no existe en Ordaxis. | ";
        return;
    }
    // The row's own id is left out, so a row that is linked again does not clash with itself.
    // Another row of the same group already linked in this pass does clash, because it shares the
    // transaction.
    if (primerEntero(tr,
               "SELECT COUNT(ARTICULO_ID) CONTEO FROM ZELTAR_VARIANTES_ML_DET WHERE ARTICULO_ID = :ARTICULO_ID "
               "AND VARIANTE_ENC_ID = :VARIANTE_ENC_ID AND VARIANTE_DET_ID <> :VARIANTE_DET_ID",
               {{"ARTICULO_ID", articulo}, {"VARIANTE_ENC_ID", enc}, {"VARIANTE_DET_ID", det}}) > 0)
        error += "El artículo ya se encuentra registrado para esta variante. | ";
    // Scoped to this account's other groups; groups of other accounts may use the same article.
    if (primerEntero(tr,
               "SELECT COUNT(ARTICULO_ID) CONTEO FROM ZELTAR_VARIANTES_ML_DET A INNER JOIN ZELTAR_VARIANTES_ML_ENC B "
               "ON (A.VARIANTE_ENC_ID = B.VARIANTE_ENC_ID) WHERE A.ARTICULO_ID = :ARTICULO_ID "
               "AND B.VARIANTE_ENC_ID <> :VARIANTE_ENC_ID AND B.TIENDA_ID = :TIENDA_ID",
               {{"ARTICULO_ID", articulo}, {"VARIANTE_ENC_ID", enc}, {"TIENDA_ID", tienda}}) > 0)
        error += "El artículo ya fue registrado en otra variante. | ";
    // Both conflict errors may be set together, and either one stops the link before any write.
    if (!error.empty()) return;
    // Read once, so the exclusion's creation and modification times and the row's modification
    // time are equal.
    const db::Timestamp ahora = relojEstacion();
    // The article is pushed only as this variation: out of the account's plain list, and kept out.
    if (primerEntero(tr,
               "SELECT A.ARTICULO_ID FROM ZELTAR_ARTICULOS_EXCLUIDOS A WHERE A.TIENDA_LINEA_ID = :TIENDA_LINEA_ID "
               "AND ARTICULO_ID = :ARTICULO_ID",
               {{"TIENDA_LINEA_ID", tienda}, {"ARTICULO_ID", articulo}}) == 0)
        ejecuta(tr,
                "INSERT INTO ZELTAR_ARTICULOS_EXCLUIDOS (ZELTAR_ARTICULO_EXC_ID, ARTICULO_ID, TIENDA_LINEA_ID, "
                "USUARIO_CREADOR, FECHA_HORA_CREACION, USUARIO_ULT_MODIF, FECHA_HORA_ULT_MODIF) VALUES (:ID, "
                ":ARTICULO_ID, :TIENDA_LINEA_ID, 'VARIANTE', :CREACION, 'VARIANTE', :MODIFICACION)",
                {{"ID", GenCatId(tr)},
                 {"ARTICULO_ID", articulo},
                 {"TIENDA_LINEA_ID", tienda},
                 {"CREACION", ahora},
                 {"MODIFICACION", ahora}});
    // The article's category rows in this account are removed, so it stops being pushed as a plain
    // article there.
    ejecuta(tr,
            "DELETE FROM ZELTAR_CATEGORIAS_ARTICULOS A WHERE A.ARTICULO_ID = :ARTICULO_ID "
            "AND A.TIENDA_LINEA_ID = :TIENDA_LINEA_ID",
            {{"ARTICULO_ID", articulo}, {"TIENDA_LINEA_ID", tienda}});
    ejecuta(tr,
            "UPDATE ZELTAR_VARIANTES_ML_DET SET ARTICULO_ID = :ARTICULO_ID, CLAVE_ARTICULO = :CLAVE_ARTICULO, "
            "FECHA_HORA_ULT_MODIF = :FECHA_HORA_ULT_MODIF WHERE (VARIANTE_DET_ID = :VARIANTE_DET_ID)",
            {{"ARTICULO_ID", articulo}, {"CLAVE_ARTICULO", sku}, {"FECHA_HORA_ULT_MODIF", ahora}, {"VARIANTE_DET_ID", det}});
    // Set only after every write has succeeded, so a row reaching here always counts as linked.
    vinculo = "El producto Ordaxis se vinculo por el SKU: " + sku;
}

bool ListaVariantesML::VinculaVariantesML() {
    db::Transaction& tr = lista.transaccion();
    lista.etiqueta = "Procesando...";
    try {
        // Any work still open on the shared transaction is undone, so the commit below carries
        // only this pass.
        if (tr.isActive()) tr.rollback();
        tr.start();
        log.limpia();
        struct Fila {
            int64_t enc, det;
            std::string nombre, mlId, sku, atributos;
        };
        std::vector<Fila> filas;
        {
            // All rows are read, and the query is closed, before the first write to the same
            // table.
            db::Query q(tr,
                        "SELECT A.VARIANTE_ENC_ID, A.NOMBRE, A.ML_ID, B.VARIANTE_DET_ID, B.ML_CLAVE_SKU, B.ATRIBUTOS "
                        "FROM ZELTAR_VARIANTES_ML_ENC A INNER JOIN ZELTAR_VARIANTES_ML_DET B "
                        "ON (A.VARIANTE_ENC_ID = B.VARIANTE_ENC_ID) WHERE TIENDA_ID = :TIENDA_ID "
                        "AND ((ARTICULO_ID IS NULL) OR (ARTICULO_ID = 0))");
            q.setParam("TIENDA_ID", lista.TiendaLineaId);
            q.execute();
            while (q.next())
                filas.push_back({q.field(0).asInt(), q.field(3).asInt(), text::trim(q.field(1).asString()),
                                 text::trim(q.field(2).asString()), text::trim(q.field(4).asString()),
                                 text::trim(q.field(5).asString())});
        }
        int procesados = 0, vinculados = 0, conErrores = 0;
        for (const Fila& f : filas) {
            std::string error, vinculo;
            vincula(f.enc, f.det, f.sku, error, vinculo);
            log.agrega("Producto: " + f.nombre + " ID_ML: " + f.mlId);
            log.agrega("--Atributo: " + f.atributos + " ");
            // vincula sets exactly one of error or vinculo, so each row is counted as either
            // linked or in error.
            if (!error.empty()) {
                log.agrega("--*Error : " + error);
                ++conErrores;
            } else if (!vinculo.empty()) {
                log.agrega("---Vinculado : " + vinculo);
                ++vinculados;
            }
            ++procesados;
        }
        log.agrega("Atributos procesados: " + std::to_string(procesados));
        log.agrega("Atributos vinculados: " + std::to_string(vinculados));
        log.agrega("Atributos con errores: " + std::to_string(conErrores));
        // A single commit for the whole pass: either every link of the pass stays or none does.
        tr.commit();
    } catch (const std::exception& e) {
        // Nothing of the pass stays.
        try {
            // A new transaction is started so the list has one to work with afterwards; a failure
            // while restarting is swallowed so that the original error is still shown.
            if (tr.isActive()) tr.rollback();
            tr.start();
        } catch (const std::exception&) {
        }
        ui_.information(e.what());
        return false;
    }
    // Reached only after a commit, so the log is never shown for a pass that was undone.
    if (muestraLog) muestraLog(log);
    return true;
}

}  // namespace sorvex::listings
