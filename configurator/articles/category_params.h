#pragma once
// The two assignments under the list grid of the store article selection dialog, which fill
// per-article data of an account's article list (ZELTAR_CATEGORIAS_ARTICULOS) that the engine's pushes
// read:
// - Mercado Libre accounts: the category key (CLAVE_CATEGORIA) predicted by Mercado Libre's public
//   category predictor from the article's name;
// - Shopify accounts: the product type (CLASIFICADOR) and vendor (PARAMETRO1) of the shop's product
//   whose variant SKU is one of the article's keys, from a download of the shop's catalogue.
//
// The list rows are edited through the dialog's list row set, in its transaction (trTrans): "Aceptar"
// commits them, closing the dialog rolls them back. So does the catalogue snapshot: the download
// replaces the account's snapshot rows (ZELTAR_PRODUCTOS_TEMP, PROCESO 0, TIENDA = the account's row
// id) in that transaction, and the look-up reads only those rows, never the engine's snapshot rows of
// the same account (whose option columns hold other values).
//
// Requests go through the configurator's web client. The Shopify token travels only in its header;
// no box shows an address, a key or a token.
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "configurator/articles/selection.h"
#include "configurator/rest/rest_helpers.h"
#include "platform/ui/ui_services.h"

namespace sorvex::articles {

// The category predictor's address for an article name: the name with the accented vowels and the
// eñe in plain letters and the quotes and apostrophes taken out, percent-encoded into the query.
std::string direccionCategoriaML(const std::string& nombre);

class AsignacionParametros {
public:
    AsignacionParametros(SeleccionArticulos& dialogo, ui::UiServices& ui, configurator::RestPrincipal& rest)
        : d_(dialogo), ui_(ui), rest_(rest) {}

    // The panels' radio buttons: every row (true) or the current row of the list. They carry over
    // between uses.
    bool categoriaATodos = true;   // "Asignar categoría a todos los artículos sin categorizar"
    bool parametrosATodos = true;  // "Asignar parametros a todos los artículos"

    // The panel's progress bar (ProgressBar1 or ProgressBar2): position and maximum.
    std::function<void(int posicion, int maximo)> progreso;

    // "Procesar" of the category panel (Mercado Libre accounts).
    void AsignaCategoriasML();
    // The predicted category key at `direccion`, empty when there is none or the request failed.
    std::string BuscaCategoriaML(const std::string& direccion);

    // "Procesar" of the parameter panel (Shopify accounts).
    void AsignaParametrosShopify();
    // Replaces the account's catalogue snapshot with the shop's products: 1 when every request
    // succeeded, 0 after a failure (each failure already shown).
    int DescargaCatalogoShopify(int64_t tiendaLineaId);
    // The body on status 200, otherwise empty. A failed request raises.
    std::string ConsultaShopify(const std::string& direccion, const std::string& token);

private:
    void avanza(int posicion, int maximo);
    // The type and vendor of the account's snapshot row whose SKU is one of the article's keys.
    struct Parametros {
        bool hallado = false;
        std::string clasificador, parametro1;
    };
    Parametros buscaParametros(int64_t articuloId);
    // The page's variants into the snapshot; raises `ultimo` to the highest product id seen.
    void guardaPagina(const nlohmann::json& pagina, int64_t tiendaLineaId, int64_t& ultimo);

    SeleccionArticulos& d_;
    ui::UiServices& ui_;
    configurator::RestPrincipal& rest_;
};

}  // namespace sorvex::articles
