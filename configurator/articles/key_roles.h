#pragma once
// The key-role dialog ("Claves Artículos") as a model: per store account, the Ordaxis key role whose
// keys stand for the store's SKUs, and a working list that sets the store's products beside the
// articles whose key of that role equals their SKU.
//
// The working rows live in ZELTAR_ROLES_CLAVE_ARTS, scratch space of this dialog alone: every showing
// empties the table (every store's rows) and commits, so the list is always the result of this
// showing's "Actualizar lista". A run of "Actualizar lista" (ActualizaLista) works in the dialog's
// transaction trTrans on the company connection: it deletes the account's snapshot rows of process 0
// (ZELTAR_PRODUCTOS_TEMP) and its working rows, writes one row per product downloaded (one download
// per kind of store: Shopify, WooCommerce directly or through the relay, PrestaShop through the relay,
// Mercado Libre, Amazon through the relay), adds the list articles that no product matched, and
// commits once; an error that no download handles rolls the whole run back. The role save works in a
// second transaction of its own.
//
// Requests go through the configurator's one web client (RestPrincipal). Keys, secrets and tokens
// travel only percent-encoded in queries and form bodies; no address, key or token reaches a box.
//
//   ClaveOrdaxisTienda m(conexion, ui, net::HttpClient{});
//   m.Tienda = "S2";
//   m.FormShow();                 // empty list, the saved role chosen
//   m.ActualizaLista();           // downloads and matches
//   for (const auto& f : m.lista) ...
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "configurator/rest/rest_helpers.h"
#include "platform/db/db.h"
#include "platform/net/http_client.h"
#include "platform/ui/ui_services.h"

namespace sorvex::articles {

namespace textos_claves {
inline constexpr std::string_view kSeleccioneRol = "Seleccione un Rol de clave para continuar. ";
inline constexpr std::string_view kCambiosGuardados = "Los cambios se guardaron correctamente.";
inline constexpr std::string_view kNadaQueExportar = "No hay información ha exportar.";
inline constexpr std::string_view kExportado = "La información se exportó correctamente.";
inline constexpr std::string_view kSinCredencialesShopify =
    "Revisa tus credenciales de acceso: Error - No se pudo realizar la petición para obtener el access token ";
inline constexpr std::string_view kSinConexionShopify =
    "No fue posible conectarse con Shopify, verifique que la informacióncapturada en el configurador sea la "
    "correcta e intente nuevamente.";
inline constexpr std::string_view kSinConexionPrestaShop = configurator::textos::kSinConexionPrestaShop;
inline constexpr std::string_view kSinConexionML =
    "No fue posible conectarse a Mercado libre, verifique su información en el configurador Sorvex.";
inline constexpr std::string_view kSinConexionAmazon =
    "No fue posible conectarse a Amazon, verifique su información en el configurador Sorvex.";
inline constexpr std::string_view kErrorGeneral = configurator::textos::kErrorGeneral;
}  // namespace textos_claves

// The stores of the dialog's list: shown text and store code, in the list's order.
struct TiendaClaves {
    std::string_view nombre;
    std::string_view codigo;
};
const std::vector<TiendaClaves>& TiendasClaves();
// The shown text of a store code; empty for a code the list does not hold.
std::string NombreTiendaClaves(std::string_view codigo);

// One row of the grid: the store's SKU and name, the matched key and the article's name (empty
// texts for nulls).
struct FilaClaves {
    std::string skuWeb, nombreWeb, claveOrdaxis, articulo;
    bool operator==(const FilaClaves&) const = default;
};

struct RolClave {
    int64_t id;
    std::string nombre;
};

class ClaveOrdaxisTienda {
public:
    ClaveOrdaxisTienda(db::Connection& conexion, ui::UiServices& ui, net::HttpClient cliente);
    ~ClaveOrdaxisTienda();

    // Set by the caller before each showing: the store code of the account.
    std::string Tienda;

    // ---- what the window shows ----
    std::string TiendaElegida;  // the code chosen in the store list
    int64_t TiendaLineaId = 0;  // its store row id (0: no account row)
    int64_t RolClaveId = 0;     // the chosen key role (0: the role field is empty)
    std::vector<RolClave> roles;
    std::vector<FilaClaves> lista;
    std::string lEvento;  // progress of "Actualizar lista"
    std::string Label1;   // progress of "Vincular"
    // Enabled states of "Actualizar lista", "Grabar Rol de clave" and "Vincular".
    bool Button1 = true, Button2 = true, Button3 = true;

    // ---- actions ----
    // The showing: empties the working table and commits, restarts trTrans, reads the account of
    // `Tienda` and its saved role (a role below 1 leaves the role field empty), an empty list.
    void FormShow();
    // The store list changed: the store row id becomes that of the first account row of the code.
    void CambiaTienda(const std::string& codigo);
    void CambiaRol(int64_t rolId);
    // "Actualizar lista".
    void ActualizaLista();
    // "Grabar Rol de clave".
    void GrabaRol();
    // "Exportar a Excel ".
    void Exporta();
    // "Vincular": runs `vincula` with the buttons disabled, then reloads the list. Does nothing while
    // `vincula` is unset.
    void Vincular(bool creaProductos);
    // The link run of the Mercado Libre and Amazon rows, which works in trTrans() on the account
    // TiendaElegida / TiendaLineaId and reports through Label1 and the boxes.
    std::function<void(bool creaProductos)> vincula;

    // Rereads the grid for the current store row id (in trTrans).
    void RecargaLista();

    db::Transaction& trTrans() { return *trTrans_; }
    ui::UiServices& ui() { return ui_; }
    configurator::RestPrincipal& rest() { return rest_; }

private:
    struct Cuenta;
    Cuenta leeCuenta(const std::string& codigo);
    void reiniciaTrTrans();
    void borraFilasTrabajo(int64_t tiendaId);
    // The SKU match: the article whose key of the chosen role is the SKU and which the account's list
    // holds, or (marketplaces) whose marketplace key of the account is the SKU; 0 when none.
    int64_t buscaArticulo(const std::string& sku, bool conClavesMarketplace);
    // One working row of a product (the SKU trimmed; an empty SKU writes nothing).
    void escribeFila(const std::string& sku, const std::string& nombre, bool conClavesMarketplace,
                     const std::string* valorAdicional = nullptr);
    void estado(const std::string& texto);

    void DescargaShopify();
    void DescargaWooCommerce();
    void DescargaPrestaShop();
    void DescargaMercadoLibre();
    void DescargaAmazon();
    void agregaArticulosSinProducto();
    void guardaSnapshot(const std::string& id);
    // The listing ids (seller SKUs) of this run's snapshot rows, in the order stored.
    std::vector<std::string> idsSnapshot();
    // One marketplace listing read: shown in the status label, and written unless it is a variation.
    struct Publicacion {
        std::string nombre, sku, precio;
        bool variante = false;
    };
    void registraPublicacion(int n, const std::string& id, const char* etiquetaId, const Publicacion& p);

    db::Connection& conexion_;
    ui::UiServices& ui_;
    configurator::RestPrincipal rest_;
    std::unique_ptr<db::Transaction> trTrans_;
    std::unique_ptr<db::Transaction> trTrans2_;
    int64_t idCuenta_ = 0;  // the account of the running download
};

}  // namespace sorvex::articles
