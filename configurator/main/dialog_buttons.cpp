/*
 * Holds one table of every store-page button that opens a dialog, finds a row by control name, and
 * turns a click on a row into a guarded launcher call. PulsaBotonDialogo passes the row's store
 * code to TiendaAlmacenada, stops when that gives nullopt, and otherwise fills DatosDialogo as the
 * row's entrada says before calling the launcher's virtual abre. The portal tab's two list dialogs
 * share one general-settings row: IdPGeneralPortal reads it or creates it, committing trAux either
 * way, and AbreDialogoPortal passes its id. AbreArticulosCliente checks only the customer id and
 * touches no database.
 */
#include "configurator/main/dialog_buttons.h"

#include <stdexcept>

#include "shared/gencatid.h"

namespace sorvex::configurator {

namespace {

using D = Dialogo;
using E = EntradaBoton;

// Shared captions: each value is the texto of every row in its group.
constexpr std::string_view kArticulos = "Artículos a sincronizar";
constexpr std::string_view kRol = "Rol y claves artículos";
constexpr std::string_view kVariantes = "Variantes a sincronizar";
constexpr std::string_view kCatalogos = "Catálogos a sincronizar";
constexpr std::string_view kDuplicados = "Artículos duplicados";
constexpr std::string_view kCampos = "Campos particulares";

// 48 rows, each control name appearing once. The table test lists the same number of cases and
// asserts the sizes match, so a row added here needs a case there.
constexpr BotonDialogo kBotones[] = {
    // Article selection.
    {"Button10", "E", D::TForm2, E::CodigoYFila, kArticulos},
    {"Button22", "E", D::TForm2, E::CodigoYFila, kArticulos},
    {"btnArtML", "M", D::TForm2, E::CodigoYFila, kArticulos},
    {"Button25", "M2", D::TForm2, E::CodigoYFila, kArticulos},
    {"Button28", "M3", D::TForm2, E::CodigoYFila, kArticulos},
    {"Button1", "L", D::TForm2, E::CodigoYFila, kArticulos},
    {"Button7", "C", D::TForm2, E::CodigoYFila, kArticulos},
    {"btnArtSincronizarAM", "AM", D::TForm2, E::CodigoYFila, kArticulos},
    {"Button19", "G", D::TForm2, E::CodigoYFila, kArticulos},
    {"btnArtSincPS", "PS", D::TForm2, E::CodigoYFila, kArticulos},
    {"btnArtSincSH", "S", D::TForm2, E::CodigoYFila, kArticulos},
    {"btnArtSincSHCta2", "S2", D::TForm2, E::CodigoYFila, kArticulos},
    {"btnArtSincSHCta3", "S3", D::TForm2, E::CodigoYFila, kArticulos},
    {"Button6", "O", D::TForm2, E::CodigoYFila, kArticulos},
    {"btnArtSincWOCta2", "O2", D::TForm2, E::CodigoYFila, kArticulos},
    {"btnArtSincWOCta3", "O3", D::TForm2, E::CodigoYFila, kArticulos},
    {"btnArtSincWOCta4", "O4", D::TForm2, E::CodigoYFila, kArticulos},
    // Key role and article keys.
    {"Button29", "O", D::TfmClaveOrdaxisTienda, E::SoloCodigo, kRol},
    {"btnRolClavesWOCta2", "O2", D::TfmClaveOrdaxisTienda, E::SoloCodigo, kRol},
    {"btnRolClavesWOCta3", "O3", D::TfmClaveOrdaxisTienda, E::SoloCodigo, kRol},
    {"btnRolClavesWOCta4", "O4", D::TfmClaveOrdaxisTienda, E::SoloCodigo, kRol},
    {"btnRolArtSH", "S", D::TfmClaveOrdaxisTienda, E::SoloCodigo, kRol},
    {"btnRolArtSHCta2", "S2", D::TfmClaveOrdaxisTienda, E::SoloCodigo, kRol},
    {"btnRolArtSHCta3", "S3", D::TfmClaveOrdaxisTienda, E::SoloCodigo, kRol},
    {"btnRolArtPS", "PS", D::TfmClaveOrdaxisTienda, E::SoloCodigo, kRol},
    {"btnRolArtML", "M", D::TfmClaveOrdaxisTienda, E::SoloCodigo, kRol},
    {"btnRolArtML_Cta2", "M2", D::TfmClaveOrdaxisTienda, E::SoloCodigo, kRol},
    {"btnRolArtML_Cta3", "M3", D::TfmClaveOrdaxisTienda, E::SoloCodigo, kRol},
    {"btnRolesClavesAM", "AM", D::TfmClaveOrdaxisTienda, E::SoloCodigo, kRol},
    // Variant lists.
    {"Button24", "S", D::TfmListVariantes, E::CodigoYFila, kVariantes},
    {"Button33", "S2", D::TfmListVariantes, E::CodigoYFila, kVariantes},
    {"Button34", "S3", D::TfmListVariantes, E::CodigoYFila, kVariantes},
    {"btnVairantesWO", "O", D::TfmListVariantesWC, E::CodigoYFila, kVariantes},
    {"btnVairantesWOCta2", "O2", D::TfmListVariantesWC, E::CodigoYFila, kVariantes},
    {"btnVairantesWOCta3", "O3", D::TfmListVariantesWC, E::CodigoYFila, kVariantes},
    {"btnVairantesWOCta4", "O4", D::TfmListVariantesWC, E::CodigoYFila, kVariantes},
    {"btnVariantesPS", "PS", D::TfmListVariantesPS, E::CodigoYFila, kVariantes},
    {"btnVarsML", "M", D::TfmListVariantesML, E::CodigoYFila, kVariantes},
    {"btnVarsML_Cta2", "M2", D::TfmListVariantesML, E::CodigoYFila, kVariantes},
    {"btnVarsML_Cta3", "M3", D::TfmListVariantesML, E::CodigoYFila, kVariantes},
    {"btnVariantesAM", "AM", D::TfmListVariantesAmazon, E::CodigoYFila, kVariantes},
    // Mercado Libre listings.
    {"btnCatalogosML", "M", D::TfmCatalogosML, E::CodigoYFila, kCatalogos},
    {"btnCatalogosML2", "M2", D::TfmCatalogosML, E::CodigoYFila, kCatalogos},
    {"btnCatalogosML3", "M3", D::TfmCatalogosML, E::CodigoYFila, kCatalogos},
    {"btnArtsDupML", "M", D::TfmDuplicadoML, E::CodigoYFila, kDuplicados},
    {"btnArtsDupML2", "M2", D::TfmDuplicadoML, E::CodigoYFila, kDuplicados},
    {"btnArtsDupML3", "M3", D::TfmDuplicadoML, E::CodigoYFila, kDuplicados},
    // Shopify's particular fields.
    {"Button36", "S", D::TfmCamposPartSH, E::SoloFila, kCampos},
};

}  // namespace

// The span views the static array, so it stays valid for the whole program.
std::span<const BotonDialogo> BotonesDialogo() { return kBotones; }

// Linear scan over the table that returns the first row whose control name matches exactly.
const BotonDialogo& BotonDialogoDe(std::string_view boton) {
    for (const auto& b : kBotones)
        if (b.boton == boton) return b;
    // An unknown name throws std::out_of_range carrying that name.
    throw std::out_of_range("Botón desconocido: " + std::string(boton));
}

// The guard runs for every row, SoloCodigo rows included, even though those pass no row id. On a
// refusal the guard has already shown its message, and the launcher is never called.
bool PulsaBotonDialogo(const BotonDialogo& boton, db::Transaction& trAux, ui::UiServices& ui,
                       LanzadorDialogos& lanzador) {
    // Copied to std::string because TiendaAlmacenada takes a const std::string&.
    const std::string tienda(boton.tienda);
    const auto id = TiendaAlmacenada(trAux, ui, tienda);
    if (!id) return false;
    DatosDialogo datos;
    // Only SoloFila leaves the code empty. Button36 with "S" gives tienda "" and the row id, a
    // SoloCodigo row gives the code and row id 0, and CodigoYFila gives both.
    if (boton.entrada != EntradaBoton::SoloFila) datos.tienda = tienda;
    if (boton.entrada != EntradaBoton::SoloCodigo) datos.tiendaLineaId = *id;
    lanzador.abre(boton.dialogo, datos);
    return true;
}

// Any pending work on trAux is rolled back first, so the read sees only committed rows.
int64_t IdPGeneralPortal(db::Transaction& trAux) {
    if (trAux.isActive()) trAux.rollback();
    trAux.start();
    int64_t id = 0;
    {
        // FIRST 1 with no ORDER BY takes whichever row the query yields first. The scope closes
        // this query before the insert.
        db::Query q(trAux, "SELECT FIRST 1 DUNAPORT_PGENERAL_ID FROM DUNAPORT_PGENERALES");
        q.execute();
        if (q.next()) id = q.field(0).asInt();
    }
    // An id of 0 means no row was read, and a new row is made with a GenCatId id.
    if (id == 0) {
        id = GenCatId(trAux);
        db::Query q(trAux, "INSERT INTO DUNAPORT_PGENERALES (DUNAPORT_PGENERAL_ID, OPCION_SINCRONIZAR) VALUES (:ID, '')");
        q.setParam("ID", id);
        q.execute();
    }
    // The commit covers both paths, so a created row is committed before any dialog opens, and
    // trAux is left inactive. The portal test opens three dialogs and finds exactly one row.
    trAux.commit();
    return id;
}

void AbreDialogoPortal(Dialogo dialogo, db::Transaction& trAux, LanzadorDialogos& lanzador) {
    // The id is fetched, and the row created if needed, before the dialog opens. The dialog
    // receives only pgeneralId.
    lanzador.abrePortal(dialogo, IdPGeneralPortal(trAux));
}

bool AbreArticulosCliente(const std::string& nombre, int64_t clienteId, ui::UiServices& ui,
                          LanzadorDialogos& lanzador) {
    // Below 1 covers 0 (no customer selected) and negative ids. The message is the same one the
    // store guard shows.
    if (clienteId < 1) {
        ui.information(std::string(textos::kTiendaNoAlmacenada));
        return false;
    }
    lanzador.abreCliente(Dialogo::TForm7, nombre, clienteId);
    return true;
}

}  // namespace sorvex::configurator
