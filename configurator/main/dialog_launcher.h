#pragma once
// The dialogs the main window opens, and the one way it opens them.
//
// A button of the main window never builds a dialog: it asks the launcher for one by name, with the
// input that dialog takes, and the launcher shows it modally and returns when it is closed (its result
// is not used; the main window reloads nothing afterwards). Four kinds of input exist:
//   - a store account: the store code (TIENDA) and its store row id (TIENDA_LINEA_ID);
//   - the portal's general-settings row (DUNAPORT_PGENERAL_ID);
//   - a portal customer: its name and CLIENTE_ID;
//   - none.
// The program's launcher (configurator/app/dialog_launcher_qt.h) holds one opener per dialog; a dialog
// that has no opener yet shows a small placeholder with its caption. Tests use LanzadorGrabador
// (dialog_launcher_test_support.h), which records each request.
//
// Before any dialog that stores rows hanging on a store account, the caller runs TiendaAlmacenada():
// an account that was never saved has no committed row, and what such a dialog stored would hang on an
// id that the next load of the page replaces.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/db.h"
#include "platform/ui/ui_services.h"

namespace sorvex::configurator {

// Named after the dialog classes; the comment gives the input each takes.
enum class Dialogo {
    TForm2,                  // "Artículos a sincronizar" of a store: tienda + tiendaLineaId
    TfmClaveOrdaxisTienda,   // "Claves Artículos": tienda only
    TForm7,                  // "Artículos a sincronizar" of a portal customer: cliente + clienteId
    TForm9,                  // "Artículos a sincronizar" of the portal's general list: pgeneralId
    TForm3,                  // the about box: no input
    TfmAyuda,                // help: no input
    TfmMnsjClienteEv,        // "Información " (occasional customer notice): no input
    TfmListVariantes,        // "Variantes Shopify": tienda + tiendaLineaId
    TfmListVariantesWC,      // "Variantes Woocommerce": tienda + tiendaLineaId
    TfmListVariantesPS,      // "Variantes PrestaShop": tienda + tiendaLineaId
    TfmListVariantesML,      // "Variantes Mercado Libre": tienda + tiendaLineaId
    TfmListVariantesAmazon,  // "Variantes Amazon": tienda + tiendaLineaId
    TfmCatalogosML,          // "Catálogos Mercado Libre": tienda + tiendaLineaId
    TfmDuplicadoML,          // "Duplicados Mercado Libre": tienda + tiendaLineaId
    TfmCamposPartSH,         // "Campos particulares": tiendaLineaId of Shopify account 1
    TfmVariantesB2B,         // "Variantes B2B": pgeneralId
};

// The dialog's caption.
std::string_view TituloDialogo(Dialogo dialogo);
// The class name ("TForm2"), for messages and the placeholder.
std::string_view NombreDialogo(Dialogo dialogo);

// What the caller puts into a dialog before showing it; the fields the dialog does not take stay empty.
struct DatosDialogo {
    std::string tienda{};       // store code (TIENDA)
    int64_t tiendaLineaId = 0;  // store row id (TIENDA_LINEA_ID)
    int64_t pgeneralId = 0;     // DUNAPORT_PGENERAL_ID
    std::string cliente{};      // the portal customer's NOMBRE
    int64_t clienteId = 0;      // and its CLIENTE_ID
    bool operator==(const DatosDialogo&) const = default;
};

class LanzadorDialogos {
public:
    virtual ~LanzadorDialogos() = default;

    // Shows the dialog modally with that input; returns when it is closed.
    virtual void abre(Dialogo dialogo, const DatosDialogo& datos) = 0;

    void abre(Dialogo dialogo) { abre(dialogo, DatosDialogo{}); }
    void abreTienda(Dialogo dialogo, std::string tienda, int64_t tiendaLineaId) {
        abre(dialogo, DatosDialogo{.tienda = std::move(tienda), .tiendaLineaId = tiendaLineaId});
    }
    void abrePortal(Dialogo dialogo, int64_t pgeneralId) { abre(dialogo, DatosDialogo{.pgeneralId = pgeneralId}); }
    void abreCliente(Dialogo dialogo, std::string nombre, int64_t clienteId) {
        abre(dialogo, DatosDialogo{.cliente = std::move(nombre), .clienteId = clienteId});
    }
};

namespace textos {
inline constexpr std::string_view kTiendaNoAlmacenada =
    "Los datos de la tienda no han sido almacenados, guarde la información antes de configurar sus artículos.";
}  // namespace textos

// The stored-row guard: restarts trAux (rolled back when active, started), reads the committed
// TIENDA_LINEA_ID of the store code and gives it; with none (or one below 1) it shows
// textos::kTiendaNoAlmacenada in an information box and gives nullopt. trAux sees only committed rows
// of other transactions, so an account loaded but never saved is refused.
std::optional<int64_t> TiendaAlmacenada(db::Transaction& trAux, ui::UiServices& ui, const std::string& tienda);

}  // namespace sorvex::configurator
