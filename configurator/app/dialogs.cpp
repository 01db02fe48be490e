// Every dialog of the program, registered with the launcher: one line per dialog (see
// dialog_launcher_qt.h). A dialog not listed here opens as a placeholder with its caption.
#include "configurator/app/articles_dialog.h"
#include "configurator/app/dialog_launcher_qt.h"
#include "configurator/app/key_roles_dialog.h"
#include "configurator/app/listings_dialogs.h"
#include "configurator/app/ml_variants_dialog.h"
#include "configurator/app/portal_dialog.h"
#include "configurator/app/variant_dialogs.h"

namespace sorvex::configurator::app {

// Each call pairs one Dialogo value with the function the launcher runs to open that dialog; the
// opener receives the dialog's context and its data.
void RegistraDialogos([[maybe_unused]] LanzadorQt& lanzador) {
    lanzador.registra(Dialogo::TForm2, AbreTForm2);
    lanzador.registra(Dialogo::TForm3, AbreTForm3);
    lanzador.registra(Dialogo::TForm7, AbreTForm7);
    lanzador.registra(Dialogo::TForm9, AbreTForm9);
    lanzador.registra(Dialogo::TfmAyuda, AbreTfmAyuda);
    lanzador.registra(Dialogo::TfmMnsjClienteEv, AbreTfmMnsjClienteEv);
    using variants::TipoLista;
    // The five variant-list dialogs share a single opener, AbreListaVariantes, and differ only in
    // the list type. Each lambda captures its own TipoLista by value, so TfmListVariantesWC, for
    // example, always opens the list as WooCommerce.
    for (auto [dialogo, tipo] : {std::pair{Dialogo::TfmListVariantes, TipoLista::Shopify},
                                 {Dialogo::TfmVariantesB2B, TipoLista::Portal},
                                 {Dialogo::TfmListVariantesWC, TipoLista::WooCommerce},
                                 {Dialogo::TfmListVariantesPS, TipoLista::PrestaShop},
                                 {Dialogo::TfmListVariantesAmazon, TipoLista::Amazon}})
        lanzador.registra(dialogo, [tipo](ContextoDialogo& c, const DatosDialogo& d) { AbreListaVariantes(tipo, c, d); });
    lanzador.registra(Dialogo::TfmCamposPartSH, AbreTfmCamposPartSH);
    lanzador.registra(Dialogo::TfmCatalogosML, AbreTfmCatalogosML);
    lanzador.registra(Dialogo::TfmDuplicadoML, AbreTfmDuplicadoML);
    // The Mercado Libre and store-key dialogs have their own openers, as the first six do.
    lanzador.registra(Dialogo::TfmListVariantesML, AbreTfmListVariantesML);
    lanzador.registra(Dialogo::TfmClaveOrdaxisTienda, AbreTfmClaveOrdaxisTienda);
}

}  // namespace sorvex::configurator::app
