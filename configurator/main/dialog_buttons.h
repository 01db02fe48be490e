#pragma once
// The buttons of the settings pages that open a store account's dialogs, as one table, and what a
// click does: the stored-row guard with the button's store code, then the dialog through the launcher
// with the account's committed row id. Every one of them runs the guard, the variant, catalogue and
// duplicate-listing buttons included: what those dialogs store hangs on the account's row id, and an
// account that was never saved has none that the next load of its page keeps.
//
// The portal tab's buttons: the portal's general-settings row (made and committed on first use) for
// its article and variant dialogs, and the chosen customer for its per-customer article dialog.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "configurator/main/dialog_launcher.h"

namespace sorvex::configurator {

// What a button puts into its dialog.
enum class EntradaBoton {
    CodigoYFila,  // store code and store row id
    SoloCodigo,   // store code (the dialog finds the account itself)
    SoloFila,     // store row id
};

struct BotonDialogo {
    std::string_view boton;   // the button's control name
    std::string_view tienda;  // the page's store code
    Dialogo dialogo;
    EntradaBoton entrada;
    std::string_view texto;   // the button's caption
};

// Every store-page button that opens a dialog.
std::span<const BotonDialogo> BotonesDialogo();
// The button of that name; throws std::out_of_range.
const BotonDialogo& BotonDialogoDe(std::string_view boton);

// A click on the button: false (and the guard's message) when the account was never saved.
bool PulsaBotonDialogo(const BotonDialogo& boton, db::Transaction& trAux, ui::UiServices& ui,
                       LanzadorDialogos& lanzador);

// The DUNAPORT_PGENERAL_ID of the portal's general-settings row: restarts trAux, takes the first row's
// id, or inserts a row with a new GEN_CATALOGO_ID id and an empty OPCION_SINCRONIZAR; commits trAux.
int64_t IdPGeneralPortal(db::Transaction& trAux);
// "Artículos a sincronizar" (TForm9) and "Variantes a sincronizar" (TfmVariantesB2B) of the portal tab.
void AbreDialogoPortal(Dialogo dialogo, db::Transaction& trAux, LanzadorDialogos& lanzador);
// "Artículos a sincronizar por cliente" (TForm7): a customer id below 1 (none selected) shows the
// guard's message; false then.
bool AbreArticulosCliente(const std::string& nombre, int64_t clienteId, ui::UiServices& ui,
                          LanzadorDialogos& lanzador);

}  // namespace sorvex::configurator
