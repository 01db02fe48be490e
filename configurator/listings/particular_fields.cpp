/*
 * Backs the particular-fields dialog of one shop line: it reads or creates the two attribute-name
 * rows, opens the branch-to-warehouse grid and the warehouse drop-down list, checks each grid row
 * before it is posted, and writes everything back. Every query runs on the one transaction `tr_`.
 * `CargaCamposParticulares` restarts it, `GuardaCamposParticulares` commits it and `Salir` rolls
 * it back, so the dialog's work shows on other connections only after a good save. `TiendaLineaId`
 * must be set before loading, since each query filters by it.
 */
#include "configurator/listings/particular_fields.h"

#include "configurator/articles/selection.h"
#include "configurator/main/principal.h"
#include "platform/text/trim.h"
#include "shared/gencatid.h"

namespace sorvex::listings {
namespace {

using articles::FilaDatos;
using articles::PostCancelado;

// The grid's query joins the warehouse name in as ALMACEN, so the drop-down can edit a name while
// the table stores ALMACEN_ID. The next arguments name the table and its key column.
articles::DefinicionConjunto definicionAlmacenes() {
    return {"SELECT A.TIENDA_ALMACEN_DP_ID, A.TIENDA_LINEA_ID, A.ALMACEN_ID, A.VALOR_ALMACEN, B.NOMBRE AS ALMACEN "
            "FROM ZELTAR_TIENDAS_ALMACENES_DP A "
            "LEFT JOIN ALMACENES B ON (A.ALMACEN_ID = B.ALMACEN_ID) "
            "WHERE A.TIENDA_LINEA_ID = :TIENDA_LINEA_ID",
            "ZELTAR_TIENDAS_ALMACENES_DP",
            "TIENDA_ALMACEN_DP_ID",
            {"TIENDA_ALMACEN_DP_ID", "TIENDA_LINEA_ID", "ALMACEN_ID", "VALOR_ALMACEN"},
            {"TIENDA_LINEA_ID", "ALMACEN_ID", "VALOR_ALMACEN"},
            true};
}

}  // namespace

CamposParticularesSH::CamposParticularesSH(db::Connection& conexion, ui::UiServices& ui)
    : ui_(ui),
      tr_(std::make_unique<db::Transaction>(conexion, configurator::opcionesTransaccion())),
      almacenes(*tr_, definicionAlmacenes()) {
    // Every post of the grid passes through `revisaFila`, which fills the ids and refuses a bad
    // row by throwing.
    almacenes.antesDePost = [this](FilaDatos& fila, const FilaDatos&, bool) { revisaFila(fila); };
}

// Loads the trimmed NOMBRE_WEB of `campo` into `edit`. When no row exists, it inserts one with a
// fresh id and leaves `edit` unchanged. That insert stays in the open transaction, so `Salir`
// undoes it and the next load creates it again.
void CamposParticularesSH::cargaNombre(const char* campo, std::string& edit) {
    db::Query q(*tr_,
                "SELECT CAMPO_PARTICULAR_ID, CAMPO, NOMBRE_WEB FROM ZELTAR_CAMPOS_PARTICULARES_SH "
                "WHERE CAMPO = :CAMPO AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID");
    q.setParam("CAMPO", campo);
    q.setParam("TIENDA_LINEA_ID", TiendaLineaId);
    q.execute();
    if (q.next()) {
        edit = text::trim(q.field("NOMBRE_WEB").asString());
        return;
    }
    // No row yet: create it and leave whatever the edit holds.
    db::Query alta(*tr_,
                   "INSERT INTO ZELTAR_CAMPOS_PARTICULARES_SH (CAMPO_PARTICULAR_ID, TIENDA_LINEA_ID, CAMPO) "
                   "VALUES (:CAMPO_PARTICULAR_ID, :TIENDA_LINEA_ID, :CAMPO)");
    alta.setParam("CAMPO_PARTICULAR_ID", GenCatId(*tr_));
    alta.setParam("TIENDA_LINEA_ID", TiendaLineaId);
    alta.setParam("CAMPO", campo);
    alta.execute();
}

void CamposParticularesSH::CargaCamposParticulares() {
    // The pending grid edit is dropped before the rollback, so no half-edited row is carried into
    // the new transaction.
    if (almacenes.editando()) almacenes.cancela();
    if (tr_->isActive()) tr_->rollback();
    tr_->start();
    cargaNombre("SUCURSAL", eNomAlmacenDP);
    cargaNombre("FECHA ENTREGA", eFechaEntregaDP);
    almacenes.abre({{"TIENDA_LINEA_ID", static_cast<int64_t>(TiendaLineaId)}});
    // The list is emptied first, so a reload does not append a second copy of every warehouse.
    almacenesOrdaxis.clear();
    // ES_PREDET DESC puts the default warehouse first, then names ascending.
    db::Query q(*tr_, "SELECT A.ALMACEN_ID, A.NOMBRE FROM ALMACENES A ORDER BY A.ES_PREDET DESC, A.NOMBRE ASC");
    q.execute();
    while (q.next()) almacenesOrdaxis.emplace_back(q.field(0).asInt(), q.field(1).asString());
}

void CamposParticularesSH::revisaFila(FilaDatos& fila) {
    // Shows the message as an information box, then throws `PostCancelado` with the column to
    // focus, which refuses the post.
    auto rechaza = [this](const std::string& mensaje, const char* foco) {
        ui_.information(mensaje);
        throw PostCancelado(mensaje, foco);
    };
    // Counts the other rows of this shop line that meet `condicion`. The row itself is excluded by
    // its own id, so re-posting an unchanged row never collides with itself.
    auto cuenta = [this](const std::string& condicion, const std::string& nombre, const db::Value& valor,
                         const FilaDatos& f) {
        db::Query q(*tr_, "SELECT COUNT(TIENDA_ALMACEN_DP_ID) CONTEO FROM ZELTAR_TIENDAS_ALMACENES_DP WHERE " +
                              condicion +
                              " AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID AND TIENDA_ALMACEN_DP_ID <> :TIENDA_ALMACEN_DP_ID");
        q.setParam(nombre, valor);
        q.setParam("TIENDA_LINEA_ID", TiendaLineaId);
        q.setParam("TIENDA_ALMACEN_DP_ID", f.entero("TIENDA_ALMACEN_DP_ID"));
        q.execute();
        return q.next() ? q.field(0).asInt() : 0;
    };

    // A new row arrives with id 0. It takes a generated id here, before the checks use it.
    if (fila.entero("TIENDA_ALMACEN_DP_ID") == 0) fila.pon("TIENDA_ALMACEN_DP_ID", GenCatId(*tr_));
    fila.pon("TIENDA_LINEA_ID", static_cast<int64_t>(TiendaLineaId));
    // The drop-down edits the name, so the id is looked up by name. An unknown name such as "Sur"
    // yields 0, which the next check refuses. An empty name keeps the ALMACEN_ID the row already
    // has.
    if (const std::string nombre = fila.texto("ALMACEN"); !nombre.empty()) {
        db::Query q(*tr_, "SELECT A.ALMACEN_ID FROM ALMACENES A WHERE A.NOMBRE = :NOMBRE");
        q.setParam("NOMBRE", nombre);
        q.execute();
        fila.pon("ALMACEN_ID", q.next() ? q.field(0).asInt() : int64_t{0});
    }
    if (fila.entero("ALMACEN_ID") == 0) rechaza("Seleccione un Almacén valido ", "ALMACEN");
    if (cuenta("ALMACEN_ID = :ALMACEN_ID", "ALMACEN_ID", fila.entero("ALMACEN_ID"), fila) > 0)
        rechaza("El almacén Ordaxis ya se encuentra registrado. ", "ALMACEN");
    // A name of spaces only counts as empty.
    if (text::trim(fila.texto("VALOR_ALMACEN")).empty())
        rechaza("El nombre de la sucursal Shopify Es incorrecto. ", "VALOR_ALMACEN");
    // The order pull matches a branch without regard to case, so two names that differ only in case
    // would both match one branch: they count as the same name here.
    if (cuenta("UPPER(VALOR_ALMACEN) = UPPER(" + articles::parametroTecleado("VALOR_ALMACEN") + ")", "VALOR_ALMACEN",
               fila.texto("VALOR_ALMACEN"), fila) > 0)
        rechaza("El nombre de la sucursal Shopify ya se encuentra relacionado con otro almacén. ", "VALOR_ALMACEN");
}

// Only updates. It relies on `cargaNombre` having created the row in this transaction; without
// that row nothing changes.
void CamposParticularesSH::guardaNombre(const char* campo, const std::string& valor) {
    db::Query q(*tr_,
                "UPDATE ZELTAR_CAMPOS_PARTICULARES_SH SET NOMBRE_WEB = :NOMBRE_WEB "
                "WHERE (CAMPO = :CAMPO) AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID");
    q.setParam("NOMBRE_WEB", text::trim(valor));
    q.setParam("CAMPO", campo);
    q.setParam("TIENDA_LINEA_ID", TiendaLineaId);
    q.execute();
}

bool CamposParticularesSH::GuardaCamposParticulares() {
    try {
        guardaNombre("FECHA ENTREGA", eFechaEntregaDP);
        guardaNombre("SUCURSAL", eNomAlmacenDP);
        // Every row passes its checks again; a refused row stays in editing after its own message.
        if (almacenes.editando() && !almacenes.post()) return false;
        // Each row is edited and posted again, so the duplicate checks run against the final state
        // of the whole grid. For example, two rows renamed to names that match apart from case are
        // refused here, even though each was posted alone.
        for (size_t i = 0; i < almacenes.cuantas(); ++i) {
            if (!almacenes.mueveA(static_cast<int>(i))) return false;
            almacenes.edita();
            if (!almacenes.post()) return false;
        }
        // Leaves the cursor on the first row after the loop has moved it to the last.
        if (!almacenes.vacio()) almacenes.mueveA(0);
        // The success is shown only once the commit has gone through.
        if (tr_->isActive()) tr_->commit();
    } catch (const std::exception& e) {
        // Nothing was committed; what was posted waits in the open transaction for another try.
        ui_.error(e.what());
        return false;
    }
    // Saved: a reload that fails now undoes nothing (the next showing reads the rows again), so it is
    // said in the same box.
    std::string aviso = "La información se ha guardado correctamente.";
    try {
        // The reload starts a fresh transaction, so the grid and the edits show what was
        // committed.
        CargaCamposParticulares();
    } catch (const std::exception& e) {
        aviso += "\r" + std::string(e.what());
    }
    ui_.information(aviso);
    return true;
}

// Dropping the edit and rolling back undoes the name rows created at load and every row posted
// since.
void CamposParticularesSH::Salir() {
    if (almacenes.editando()) almacenes.cancela();
    if (tr_->isActive()) tr_->rollback();
}

}  // namespace sorvex::listings
