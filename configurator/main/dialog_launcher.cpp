/*
 * Maps each Dialogo to its class name and caption through a single switch, and implements the
 * stored-row guard. The guard restarts trAux, reads the store code's TIENDA_LINEA_ID, and gives it
 * only when it is 1 or more; otherwise it shows the not-saved message.
 */
#include "configurator/main/dialog_launcher.h"

namespace sorvex::configurator {

namespace {

struct Ficha {
    std::string_view nombre;
    std::string_view titulo;
};

// Every enumerator has a case here, and the test checks that each one gives a non-empty name and
// caption.
Ficha ficha(Dialogo d) {
    switch (d) {
        case Dialogo::TForm2: return {"TForm2", "Artículos a sincronizar"};
        case Dialogo::TfmClaveOrdaxisTienda: return {"TfmClaveOrdaxisTienda", "Claves Artículos"};
        case Dialogo::TForm7: return {"TForm7", "Artículos a sincronizar"};
        case Dialogo::TForm9: return {"TForm9", "Artículos a sincronizar"};
        case Dialogo::TForm3: return {"TForm3", "Acerca de"};
        case Dialogo::TfmAyuda: return {"TfmAyuda", "Ayuda"};
        case Dialogo::TfmMnsjClienteEv: return {"TfmMnsjClienteEv", "Información "};
        case Dialogo::TfmListVariantes: return {"TfmListVariantes", "Variantes Shopify"};
        case Dialogo::TfmListVariantesWC: return {"TfmListVariantesWC", "Variantes Woocommerce"};
        case Dialogo::TfmListVariantesPS: return {"TfmListVariantesPS", "Variantes PrestaShop"};
        case Dialogo::TfmListVariantesML: return {"TfmListVariantesML", "Variantes Mercado Libre"};
        case Dialogo::TfmListVariantesAmazon: return {"TfmListVariantesAmazon", "Variantes Amazon"};
        case Dialogo::TfmCatalogosML: return {"TfmCatalogosML", "Catálogos Mercado Libre"};
        case Dialogo::TfmDuplicadoML: return {"TfmDuplicadoML", "Duplicados Mercado Libre"};
        case Dialogo::TfmCamposPartSH: return {"TfmCamposPartSH", "Campos particulares"};
        case Dialogo::TfmVariantesB2B: return {"TfmVariantesB2B", "Variantes B2B"};
    }
    // Reached only for a value outside the enumerators, which gives two empty strings.
    return {"", ""};
}

}  // namespace

std::string_view TituloDialogo(Dialogo dialogo) { return ficha(dialogo).titulo; }
std::string_view NombreDialogo(Dialogo dialogo) { return ficha(dialogo).nombre; }

std::optional<int64_t> TiendaAlmacenada(db::Transaction& trAux, ui::UiServices& ui, const std::string& tienda) {
    // The rollback and restart make every check see commits made since the last one. Without them,
    // a row committed meanwhile could stay invisible.
    if (trAux.isActive()) trAux.rollback();
    trAux.start();
    int64_t id = 0;
    {
        db::Query q(trAux, "SELECT A.TIENDA_LINEA_ID FROM ZELTAR_TIENDAS_LINEA A WHERE A.TIENDA = :TIENDA ");
        q.setParam("TIENDA", tienda);
        q.execute();
        // A NULL id leaves 0. When several rows share the code, only the first one read counts.
        if (q.next() && !q.field(0).isNull()) id = q.field(0).asInt();
    }
    // Both 0 (no row or NULL) and negative ids are refused with the information box. trAux is left
    // active in every case.
    if (id < 1) {
        ui.information(std::string(textos::kTiendaNoAlmacenada));
        return std::nullopt;
    }
    return id;
}

}  // namespace sorvex::configurator
