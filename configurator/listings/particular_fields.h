#pragma once
// The particular fields of Shopify shop 1: the names of the order note attributes that carry a
// delivery date and a pick-up branch (ZELTAR_CAMPOS_PARTICULARES_SH), and the branch-to-warehouse
// table the order pull reads (ZELTAR_TIENDAS_ALMACENES_DP). Everything stays in the dialog's own
// transaction until "Guardar y Salir" commits it; showing the dialog again drops what was not saved.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "configurator/articles/row_set.h"
#include "platform/db/db.h"
#include "platform/ui/ui_services.h"

namespace sorvex::listings {

class CamposParticularesSH {
    ui::UiServices& ui_;
    std::unique_ptr<db::Transaction> tr_;

public:
    CamposParticularesSH(db::Connection& conexion, ui::UiServices& ui);

    int TiendaLineaId = 0;  // Shopify shop 1's store row id
    // The two edits: the delivery date's attribute name and the branch's attribute name.
    std::string eFechaEntregaDP;
    std::string eNomAlmacenDP;

    // Restarts the transaction, creates a missing name row (leaving its edit as it is), loads the
    // names that exist and reopens the grid and the warehouse list.
    void CargaCamposParticulares();
    // Stores both names trimmed, posts every grid row again through its checks, commits and reloads.
    // False when nothing was committed: after the refusing row's own message, or after an error box
    // with what the database said (the edits and the posted rows wait in the open transaction). An
    // error of the reload after a good commit reaches the caller.
    bool GuardaCamposParticulares();
    // "Salir": drops the pending edit and everything not saved.
    void Salir();

    // The grid: TIENDA_ALMACEN_DP_ID, TIENDA_LINEA_ID, ALMACEN_ID, VALOR_ALMACEN and the warehouse's
    // name ALMACEN, which is what the drop-down edits.
    articles::ConjuntoFilas almacenes;
    // The drop-down's warehouses (id, name): the default one first, then by name.
    std::vector<std::pair<int64_t, std::string>> almacenesOrdaxis;

    db::Transaction& transaccion() { return *tr_; }

private:
    void cargaNombre(const char* campo, std::string& edit);
    void guardaNombre(const char* campo, const std::string& valor);
    void revisaFila(articles::FilaDatos& fila);
};

}  // namespace sorvex::listings
