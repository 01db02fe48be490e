#pragma once
// "Vincular" of the key-role dialog: the products of a Mercado Libre or Amazon account that the
// dialog's download left without an article (working rows of ZELTAR_ROLES_CLAVE_ARTS with a name and
// no article) are linked to the Ordaxis article whose key of the account's saved key role is the
// product's SKU: the article becomes a single selected article of the account and joins its article
// list, so the engine publishes it from then on. With creation on, a product whose SKU is no Ordaxis
// key of any role becomes a new article (its store name in upper case, the default tax, its store
// price less tax in the account's price list, its SKU as key of the saved role). An article of one of
// the account's Mercado Libre variants is kept out of the list instead (a 'VARIANTE' exclusion). Every
// product gets its lines in the link log.
//
// A run is one transaction, the dialog's own: restarted when the run starts, committed once at the
// end. A creation that fails is undone alone (savepoint "GUARDAR") and logged against its product;
// any other database error rolls the whole run back, created articles included, starts the
// transaction again and is shown as "N: " + its text. The transaction is active when the call
// returns, whatever the outcome.
//
// The caller keeps "Actualizar lista" and "Grabar Rol de clave" disabled for the call, shows the log
// (TfmLog) when the run completed and reopens its grid.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/db.h"
#include "platform/ui/ui_services.h"

namespace sorvex::articles {

enum class FinVinculacion {
    Rechazada,  // a check refused (its message was shown) or the user answered No: nothing done
    Completa,   // committed: the log is to be shown
    Fallida,    // rolled back: the error was shown
};

struct ResultadoVinculacion {
    FinVinculacion fin = FinVinculacion::Rechazada;
    std::vector<std::string> log;  // the link log's lines, in order
    int procesados = 0;
    int vinculados = 0;
    int conErrores = 0;
};

// Runs "Vincular" for the account `tiendaLineaId` of store code `tienda` ("M", "M2", "M3", "AM") in
// the dialog's transaction `trTrans`: the checks (store kind, synchronisation by groups, a saved key
// role), the confirmation, then the run. `creaProductos` is the check box "Crear en Ordaxis los
// productos ..."; `progreso` shows the run's state in the dialog (Label1): "Procesando..." while it
// runs, empty afterwards. Boxes and the confirmation go through `ui`; its clock stamps the rows.
ResultadoVinculacion VinculaProductos(db::Transaction& trTrans, ui::UiServices& ui, const std::string& tienda,
                                      int64_t tiendaLineaId, bool creaProductos,
                                      const std::function<void(const std::string&)>& progreso);

}  // namespace sorvex::articles
