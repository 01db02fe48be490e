/*
 * Keeps the seller account's rows in one of two tables, chosen by `TipoListaML`, and runs the
 * dialog's buttons over one transaction that the model owns and that `Refresca` restarts.
 * `Importa` sets the callbacks of an `ImportaPublicacionesML` run: catalogue listings go straight
 * into the table through `registra`, while plain listings first write their SKU into this run's
 * `ZELTAR_PRODUCTOS_TEMP` rows and only those sharing a SKU are stored by `pasoDuplicados`. Rows
 * stored without a usable key get VALIDADO 'X', and `Vincula` later retries exactly those. `corre`
 * wraps both buttons with the warning, the refresh and the closing count.
 */
#include "configurator/listings/listing_lists.h"

#include "configurator/main/principal.h"
#include "platform/text/trim.h"
#include "shared/gencatid.h"
#include "platform/text/characters.h"

namespace sorvex::listings {
namespace {

using json = nlohmann::json;

// Trimmed title of the listing; empty when "title" is missing or is not a string.
std::string titulo(const json& body) {
    const auto it = body.find("title");
    return it != body.end() && it->is_string() ? text::trim(it->get<std::string>()) : std::string{};
}

// The listing's catalog_listing flag; a reply without it fails the listing.
bool esCatalogo(const json& body) {
    // Throws for a non-object body or a missing flag, so a caller that visits under a savepoint
    // loses only that listing; a flag that is present but not a boolean counts as not a catalogue
    // listing.
    if (!body.is_object()) throw std::runtime_error("publicación ilegible");
    const auto it = body.find("catalog_listing");
    if (it == body.end()) throw std::runtime_error("publicación sin catalog_listing");
    return it->is_boolean() && it->get<bool>();
}

// A plain listing: no catalogue listing and a present, empty list of variations.
bool esSencilla(const json& body) {
    // Goes through `esCatalogo`, so it throws in the same cases; a missing or non-array
    // "variations" makes the listing not plain.
    if (esCatalogo(body)) return false;
    const auto it = body.find("variations");
    return it != body.end() && it->is_array() && it->empty();
}

db::Timestamp aTimestamp(ui::TimePoint t) {
    // Whole seconds only: the sub-second part of the clock is dropped by the cast.
    return db::Timestamp::fromSeconds(std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
}

// Catalogue rows list unvalidated ones before validated ones, by name; link errors outside a row
// are not shown.
const DatosListaML kCatalogos{
    ImportacionML::Catalogos,
    "ZELTAR_CATALOGOS_ML",
    "CATALOGO_ID",
    "A.VALIDADO ASC, A.NOMBRE ASC",
    "Se está iniciando la descarga de productos catálogo,\r este proceso puede tardar varios minutos, por favor espere. ",
    "No se han encontrado nuevos catálogos. ",
    " catálogos. ",
    "No se han vincularon catálogos. ",
    " catálogos. ",
    "¿Desea eliminar permanentemente de la lista el producto catálogo seleccionado?",
    false,
};

// Duplicate rows are ordered by SKU first, so the listings sharing a SKU stand together in the
// list; link errors are shown with their message.
const DatosListaML kDuplicados{
    ImportacionML::Duplicados,
    "ZELTAR_DUPLICADOS_ML",
    "DUPLICADO_ID",
    "A.ML_CLAVE_SKU, A.VALIDADO ASC, A.NOMBRE ASC",
    "Se está iniciando la descarga de productos duplicados,\r este proceso puede tardar varios minutos, por favor espere. ",
    "No se han encontrado nuevos productos duplicados. ",
    " productos duplicados. ",
    "No se han vinculado productos duplicados. ",
    " productos duplicados. ",
    "¿Desea eliminar permanentemente de la lista el producto duplicado seleccionado?",
    true,
};

articles::DefinicionConjunto definicionLista(const DatosListaML& d) {
    articles::DefinicionConjunto def;
    // Both joins are LEFT, so every row of the account appears; CLAVE_QDX and NOMBRE_QDX are null
    // when the row's key is not one of the given key role.
    def.select = std::string("SELECT A.*, B.CLAVE_ARTICULO CLAVE_QDX, C.NOMBRE NOMBRE_QDX FROM ") + d.tabla +
                 " A LEFT JOIN CLAVES_ARTICULOS B ON (A.CLAVE_ARTICULO = B.CLAVE_ARTICULO AND "
                 "B.ROL_CLAVE_ART_ID = :ROL_CLAVE_ART_ID) "
                 "LEFT JOIN ARTICULOS C ON (B.ARTICULO_ID = C.ARTICULO_ID) "
                 "WHERE A.TIENDA_ID = :TIENDA_ID ORDER BY " + d.orden;
    def.id = d.id;
    def.borra = false;
    return def;
}

}  // namespace

// Any type other than `Catalogos` gets the duplicate data.
const DatosListaML& datosLista(TipoListaML tipo) { return tipo == TipoListaML::Catalogos ? kCatalogos : kDuplicados; }

// `lista` is built from `*tr_`, which works because `tr_` is declared before `lista` and so is
// constructed first; the transaction is not started here, `Refresca` starts it.
ListaPublicacionesML::ListaPublicacionesML(db::Connection& conexion, configurator::RestPrincipal& rest, TipoListaML tipo)
    : rest_(rest),
      ui_(rest.ui()),
      datos_(datosLista(tipo)),
      tr_(std::make_unique<db::Transaction>(conexion, configurator::opcionesTransaccion())),
      lista(*tr_, definicionLista(datos_)) {
    // Default clock for the link pass's change time; it can be replaced before `Vincula` runs.
    relojEstacion = [this] { return aTimestamp(ui_.now()); };
}

// Reads the first account row; with none, both the role and the price come back as 0, which
// `Vincula` treats as not configured.
int64_t ListaPublicacionesML::rolCuenta(int64_t* precio) {
    db::Query q(*tr_,
                "SELECT FIRST 1 HABILITAR, CLIENTE_IDENTIFICADOR, SECRET, PRECIO_EMPRESA_ID, ROL_CLAVE_ART_ID "
                "FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID");
    q.setParam("TIENDA_LINEA_ID", TiendaLineaId);
    q.execute();
    if (!q.next()) {
        if (precio) *precio = 0;
        return 0;
    }
    if (precio) *precio = q.field("PRECIO_EMPRESA_ID").asInt();
    return q.field("ROL_CLAVE_ART_ID").asInt();
}

// Any uncommitted work in the transaction is discarded before the list is reopened, and the role
// is read again so the key columns follow the account's current role.
void ListaPublicacionesML::Refresca() {
    if (tr_->isActive()) tr_->rollback();
    tr_->start();
    const int64_t rol = rolCuenta();
    Label1.clear();
    lista.abre({{"TIENDA_ID", static_cast<int64_t>(TiendaLineaId)}, {"ROL_CLAVE_ART_ID", rol}});
}

void ListaPublicacionesML::lineaLog(const std::string& nombre, const std::string& id, const std::string& sku,
                                    const std::string& razon) {
    // Each rejected listing takes two log lines: its identity, then the reason.
    mLog.push_back("Producto: " + nombre + " ID_ML: " + id + " SKU_ML:" + sku);
    mLog.push_back(razon);
}

// The length limit counts characters, not bytes. A key is usable only if it exists in the given
// role and its article's status trims to "A"; each of the three failures returns an empty key with
// its own reason.
ListaPublicacionesML::Clave ListaPublicacionesML::buscaClave(const std::string& sku, int64_t rol) {
    if (text::CuentaCaracteres(sku) > kLargoClaveOrdaxis)
        return {{}, "    El producto tiene una clave en Mercado Libre que excede los 20 caracteres: " + sku};
    db::Query q(*tr_,
                "SELECT A.CLAVE_ARTICULO, B.ESTATUS FROM CLAVES_ARTICULOS A "
                "INNER JOIN ARTICULOS B ON (A.ARTICULO_ID = B.ARTICULO_ID) "
                "WHERE A.CLAVE_ARTICULO = :CLAVE_ARTICULO AND A.ROL_CLAVE_ART_ID = :ROL_CLAVE_ART_ID");
    q.setParam("CLAVE_ARTICULO", sku);
    q.setParam("ROL_CLAVE_ART_ID", rol);
    q.execute();
    if (!q.next()) return {{}, "    No se encontró una clave en Ordaxis en el Rol seleccionado. "};
    if (text::trim(q.field("ESTATUS").asString()) != "A") return {{}, "    El producto no se encuentra activo en Ordaxis. "};
    return {text::trim(q.field("CLAVE_ARTICULO").asString()), {}};
}

void ListaPublicacionesML::registra(const std::string& id, const std::string& nombre, const std::string& sku,
                                    int64_t rol, ContadoresML& c) {
    // A listing without a SKU is only logged: no row is written and no counter moves.
    if (sku.empty()) {
        lineaLog(nombre, id, sku, "    No cuenta con un SKU en Mercado Libre");
        return;
    }
    int64_t existente = 0;
    {
        // The match on ML_ID ignores case and is limited to this account.
        db::Query q(*tr_, std::string("SELECT ") + datos_.id + " FROM " + datos_.tabla +
                              " WHERE UPPER(ML_ID) = UPPER(:ML_ID) AND TIENDA_ID = :TIENDA_ID");
        q.setParam("ML_ID", id);
        q.setParam("TIENDA_ID", TiendaLineaId);
        q.execute();
        if (q.next()) existente = q.field(0).asInt();
    }
    const Clave clave = buscaClave(sku, rol);
    if (clave.clave.empty()) lineaLog(nombre, id, sku, clave.razon);
    // Null rather than an empty string, so the list's join finds no key for the row.
    const db::Value valorClave = clave.clave.empty() ? db::Value{} : db::Value{clave.clave};
    if (existente) {
        db::Query q(*tr_, std::string("UPDATE ") + datos_.tabla +
                              " SET NOMBRE = :NOMBRE, ML_CLAVE_SKU = :ML_CLAVE_SKU, CLAVE_ARTICULO = :CLAVE_ARTICULO, "
                              "VALIDADO = :VALIDADO WHERE " + datos_.id + " = :ID AND TIENDA_ID = :TIENDA_ID");
        q.setParam("NOMBRE", nombre);
        q.setParam("ML_CLAVE_SKU", sku);
        q.setParam("CLAVE_ARTICULO", valorClave);
        // 'X' marks the row for the link pass; rows the run never reaches keep the 'N' set before
        // the visit.
        q.setParam("VALIDADO", clave.clave.empty() ? "X" : "S");
        q.setParam("ID", existente);
        q.setParam("TIENDA_ID", TiendaLineaId);
        q.execute();
        ++c.existentes;
        return;
    }
    db::Query q(*tr_, std::string("INSERT INTO ") + datos_.tabla + " (" + datos_.id +
                          ", NOMBRE, TIENDA_ID, ML_ID, ML_CLAVE_SKU, CLAVE_ARTICULO, VALIDADO) "
                          "VALUES (:ID, :NOMBRE, :TIENDA_ID, :ML_ID, :ML_CLAVE_SKU, :CLAVE_ARTICULO, :VALIDADO)");
    q.setParam("ID", GenCatId(*tr_));
    q.setParam("NOMBRE", nombre);
    q.setParam("TIENDA_ID", TiendaLineaId);
    q.setParam("ML_ID", id);
    q.setParam("ML_CLAVE_SKU", sku);
    q.setParam("CLAVE_ARTICULO", valorClave);
    q.setParam("VALIDADO", clave.clave.empty() ? "X" : "S");
    q.execute();
    ++c.creados;
}

void ListaPublicacionesML::registraPublicacion(ImportaPublicacionesML& imp, const std::string& id, bool catalogo) {
    const json body = imp.LeePublicacionML(id);
    const std::string nombre = body.is_object() ? titulo(body) : std::string{};
    // Status label as visited count, downloaded count and title, e.g. 3 of 10 for "Mesa" gives "3
    // de 10: Mesa"; `processEvents` lets the label show during a long run.
    Label1 = std::to_string(imp.contadores.visitados) + " de " + std::to_string(imp.contadores.descargados) + ": " +
             nombre;
    ui_.processEvents();
    // Catalogue runs keep only catalogue listings and duplicate runs only plain ones; a body that
    // fails the check throws here, before anything is written.
    if (!(catalogo ? esCatalogo(body) : esSencilla(body))) return;
    registra(id, nombre, SkuDeAtributosML(body.value("attributes", json())), imp.rolClave, imp.contadores);
}

void ListaPublicacionesML::pasoDuplicados(ImportaPublicacionesML& imp) {
    {
        // Every row of the account starts unvalidated, so only listings stored by this pass end as
        // 'S' or 'X'.
        db::Query q(*tr_, std::string("UPDATE ") + datos_.tabla + " SET VALIDADO = 'N' WHERE TIENDA_ID = :TIENDA_ID");
        q.setParam("TIENDA_ID", TiendaLineaId);
        q.execute();
    }
    // `descargados` is kept, since the label still shows it as the total.
    imp.contadores.visitados = imp.contadores.creados = imp.contadores.existentes = 0;
    // Only this run's snapshot rows are grouped, and a listing the scan gave twice is still one listing.
    std::vector<std::string> skus;
    {
        db::Query q(*tr_,
                    "SELECT SKU FROM ZELTAR_PRODUCTOS_TEMP WHERE PROCESO = :PROCESO AND TIENDA = :TIENDA "
                    "AND SKU IS NOT NULL GROUP BY SKU HAVING COUNT(DISTINCT ID_PRINCIPAL) > 1");
        q.setParam("PROCESO", imp.parametros.proceso);
        q.setParam("TIENDA", TiendaLineaId);
        q.execute();
        while (q.next()) skus.push_back(q.field(0).asString());
    }
    for (const std::string& sku : skus) {
        std::vector<std::string> ids;
        {
            // No DISTINCT here: an id the scan gave twice is visited twice, and on the second
            // visit `registra` finds the row the first made and counts it as existing, not
            // created.
            db::Query q(*tr_, "SELECT ID_PRINCIPAL FROM ZELTAR_PRODUCTOS_TEMP WHERE PROCESO = :PROCESO "
                              "AND TIENDA = :TIENDA AND SKU = :SKU");
            q.setParam("PROCESO", imp.parametros.proceso);
            q.setParam("TIENDA", TiendaLineaId);
            q.setParam("SKU", sku);
            q.execute();
            while (q.next()) ids.push_back(text::trim(q.field(0).asString()));
        }
        for (const std::string& id : ids) {
            // One savepoint name is reused for each listing; an exception undoes only that
            // listing's writes and the loop goes on.
            tr_->savepoint("RegistrarDatosG");
            ++imp.contadores.visitados;
            try {
                registraPublicacion(imp, id, false);
            } catch (const std::exception&) {
                tr_->rollbackToSavepoint("RegistrarDatosG");
            }
        }
    }
}

void ListaPublicacionesML::Importa() {
    // The callbacks capture `imp` by reference and `this`; they are only valid while `imp.corre()`
    // runs, since `imp` is local.
    ImportaPublicacionesML imp(*tr_, rest_, datos_.importacion);
    imp.TiendaLineaId = TiendaLineaId;
    imp.estado = [this](const std::string& t) { Label1 = t; };
    imp.botonImportar = [this](bool b) { Button1 = b; };
    imp.limpiaLog = [this] { mLog.clear(); };
    imp.log = [this](const std::string& l) { mLog.push_back(l); };
    imp.muestraLog = [this] {
        if (muestraLog) muestraLog();
    };
    if (datos_.importacion == ImportacionML::Catalogos) {
        imp.antesDeVisitar = [this] {
            // Before the visit, every catalogue row of the account is set back to 'N'.
            db::Query q(*tr_, "UPDATE ZELTAR_CATALOGOS_ML SET VALIDADO = 'N' WHERE TIENDA_ID = :TIENDA_ID");
            q.setParam("TIENDA_ID", TiendaLineaId);
            q.execute();
        };
        imp.visita = [this, &imp](const std::string& id) { registraPublicacion(imp, id, true); };
    } else {
        // First pass: the SKU of every plain listing into its snapshot rows; then the listings of
        // each SKU that more than one listing holds.
        imp.savepointVisita = "RegistrarSKU";
        imp.visita = [this, &imp](const std::string& id) {
            const json body = imp.LeePublicacionML(id);
            Label1 = std::to_string(imp.contadores.visitados) + " de " + std::to_string(imp.contadores.descargados) +
                     ": " + (body.is_object() ? titulo(body) : std::string{});
            ui_.processEvents();
            if (!esSencilla(body)) return;
            const std::string sku = SkuDeAtributosML(body.value("attributes", json()));
            // A longer SKU fits no snapshot row, and no Ordaxis key is that long: the listing is left out.
            if (sku.empty() || text::CuentaCaracteres(sku) > kLargoClaveOrdaxis) return;
            // Only the snapshot row of this listing in this run and account is touched; the
            // grouping in `pasoDuplicados` then reads these SKUs.
            db::Query q(*tr_, "UPDATE ZELTAR_PRODUCTOS_TEMP SET SKU = :SKU WHERE ID_PRINCIPAL = :ID_PRINCIPAL "
                              "AND PROCESO = :PROCESO AND TIENDA = :TIENDA");
            q.setParam("SKU", sku);
            q.setParam("ID_PRINCIPAL", id);
            q.setParam("PROCESO", imp.parametros.proceso);
            q.setParam("TIENDA", TiendaLineaId);
            q.execute();
        };
        imp.despuesDeVisitar = [this, &imp] { pasoDuplicados(imp); };
    }
    // The hook sees the import with every callback already set, just before it runs.
    if (preparaImportacion) preparaImportacion(imp);
    const bool ok = imp.corre();
    // A failed run reports no created rows, and `fallida_` keeps `corre` from calling it a run
    // that found nothing.
    Contador = ok ? imp.contadores.creados : 0;
    fallida_ = !ok;
}

void ListaPublicacionesML::Vincula() {
    Contador = 0;
    try {
        // The pass starts on a fresh transaction, so nothing left over from the import or the list
        // goes into its commit.
        if (tr_->isActive()) tr_->rollback();
        tr_->start();
        int64_t precio = 0;
        const int64_t rol = rolCuenta(&precio);
        // The price is checked before the role, so with neither configured only the price message
        // appears.
        if (precio == 0) {
            ui_.information("El precio de lista no ha sido configurado, agrégalo para continuar.");
            return;
        }
        if (rol == 0) {
            ui_.information("El Rol de Clave no ha sido configurado, agrégalo para continuar.");
            return;
        }
        struct Fila {
            int64_t id;
            std::string nombre, mlId, sku;
        };
        std::vector<Fila> filas;
        {
            // The rows the last import left without a usable key.
            db::Query q(*tr_, std::string("SELECT ") + datos_.id + ", NOMBRE, ML_ID, ML_CLAVE_SKU FROM " + datos_.tabla +
                                  " WHERE VALIDADO = 'X' AND TIENDA_ID = :TIENDA");
            q.setParam("TIENDA", TiendaLineaId);
            q.execute();
            while (q.next())
                filas.push_back({q.field(0).asInt(), text::trim(q.field(1).asString()), text::trim(q.field(2).asString()),
                                 text::trim(q.field(3).asString())});
        }
        int modificados = 0, procesados = 0;
        for (const Fila& f : filas) {
            // Per-row savepoint: a database error undoes that row only, and the row stays 'X'; any
            // other exception leaves the loop for the outer handler.
            tr_->savepoint("RegistrarDatosG");
            try {
                if (f.sku.empty()) {
                    lineaLog(f.nombre, f.mlId, f.sku, "    No cuenta con un SKU en Mercado Libre");
                } else if (const Clave clave = buscaClave(f.sku, rol); clave.clave.empty()) {
                    lineaLog(f.nombre, f.mlId, f.sku, clave.razon);
                } else {
                    db::Query q(*tr_, std::string("UPDATE ") + datos_.tabla +
                                          " SET NOMBRE = :NOMBRE, ML_CLAVE_SKU = :ML_CLAVE_SKU, CLAVE_ARTICULO = "
                                          ":CLAVE_ARTICULO, VALIDADO = :VALIDADO, FECHA_HORA_ULT_MODIF = "
                                          ":FECHA_HORA_ULT_MODIF WHERE " + datos_.id + " = :ID AND TIENDA_ID = :TIENDA_ID");
                    q.setParam("NOMBRE", f.nombre);
                    q.setParam("ML_CLAVE_SKU", f.sku);
                    q.setParam("CLAVE_ARTICULO", clave.clave);
                    q.setParam("VALIDADO", "S");
                    q.setParam("FECHA_HORA_ULT_MODIF", relojEstacion());
                    q.setParam("ID", f.id);
                    q.setParam("TIENDA_ID", TiendaLineaId);
                    q.execute();
                    ++modificados;
                    ++Contador;
                }
            } catch (const db::Error&) {
                tr_->rollbackToSavepoint("RegistrarDatosG");
            }
            // Counts every row read, including those skipped or rolled back; e.g. 5 rows with 2
            // linked give "Artículos modificados: 2" and "Artículos procesados: 5".
            ++procesados;
            ui_.processEvents();
        }
        // The commit comes only after all rows; an exception before it leaves the whole pass
        // uncommitted for the following refresh to roll back.
        tr_->commit();
        const std::string m = "Artículos modificados: " + std::to_string(modificados);
        const std::string p = "Artículos procesados: " + std::to_string(procesados);
        ui_.information(m + "\r" + p);
        mLog.push_back(m);
        mLog.push_back(p);
        if (muestraLog) muestraLog();
    } catch (const std::exception& e) {
        // Nothing of the pass stays (the refresh that follows rolls it back).
        Contador = 0;
        if (datos_.muestraErrorVinculo) ui_.information(e.what());
    }
}

void ListaPublicacionesML::corre(void (ListaPublicacionesML::*operacion)(), const char* ninguno, const char* prefijo,
                                 const char* sufijo) {
    // The warning comes before the button is disabled and before any work starts.
    ui_.warning(datos_.aviso);
    // The link button comes back also when the run or the refresh after it fails.
    struct Vuelve {
        bool& boton;
        // Runs on every exit, so the link button is enabled again even when the operation or the
        // refresh throws.
        ~Vuelve() { boton = true; }
    } vuelve{btnVincular};
    btnVincular = false;
    Contador = 0;
    fallida_ = false;
    (this->*operacion)();
    Refresca();
    // With a count the message is prefix, count and suffix, e.g. "Se crearon 4 catálogos. "; with
    // none it is the "nothing" message unless the operation failed, in which case nothing more is
    // said.
    if (Contador >= 1)
        ui_.information(prefijo + std::to_string(Contador) + sufijo);
    else if (!fallida_)
        ui_.information(ninguno);
}

void ListaPublicacionesML::Button1Click() {
    corre(&ListaPublicacionesML::Importa, datos_.sinNuevos, "Se crearon ", datos_.creados);
}

void ListaPublicacionesML::btnVincularClick() {
    corre(&ListaPublicacionesML::Vincula, datos_.sinVinculados, "Se vincularon ", datos_.vinculados);
}

bool ListaPublicacionesML::Eliminar() {
    // Nothing is asked or deleted when the list is empty or has no current row.
    if (lista.vacio() || lista.actual() < 0) return false;
    if (!ui_.confirm(datos_.preguntaBorrar)) return false;
    const int64_t id = lista.filaActual().entero(datos_.id);
    // The delete matches the id alone; the commit also keeps anything else pending in the
    // transaction, and `Refresca` then starts a new one and reopens the list.
    if (!tr_->isActive()) tr_->start();
    db::Query q(*tr_, std::string("DELETE FROM ") + datos_.tabla + " WHERE " + datos_.id + " = :ID");
    q.setParam("ID", id);
    q.execute();
    q.close();
    if (tr_->isActive()) tr_->commit();
    Refresca();
    return true;
}

}  // namespace sorvex::listings
