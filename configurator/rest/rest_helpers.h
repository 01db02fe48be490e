#pragma once
// The configurator's web requests, as the main window serves them to its dialogs (variant lists,
// catalogue and duplicate listings, key roles) and to the marketplace token flows: request primitives
// that give a body back as text, and three paged product downloads (Shopify, WooCommerce, PrestaShop)
// that hand every page they fetch to the calling dialog.
//
// One object, one HTTPS client, one response buffer: `gRespuesta` (the body of the last request) and
// `gRespuestaPost` (its status, 0 when none was answered); every primitive empties both first. Everything
// runs on the window thread and returns when the request or the whole download has finished.
//
// Boxes go through UiServices. No box, error text or log shows an address or a header: the WooCommerce
// key and secret travel in the query of the shop's own https API (and of the relay's), the PrestaShop
// key only in an "Authorization: Basic" line and, Base64-encoded, in the relay's `Tienda`; every value
// put into a query is percent-encoded.
//
//   RestPrincipal rest(client, ui);
//   rest.DescargaProductosShopify(tr, tiendaLineaId, "S", [&](const std::string& pagina, int64_t& sinceId) {
//       dialogo.PaginaJSON = pagina;
//       dialogo.ImportaVariantesShopify(sinceId);   // raises sinceId to the largest product id read
//   });
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/db/db.h"
#include "platform/net/http_client.h"
#include "platform/ui/ui_services.h"

namespace sorvex::configurator {

namespace textos {
inline constexpr std::string_view kDatosNoEncontrados = "Datos no encontrados.";
inline constexpr std::string_view kErrorGeneral = "Error general. ";
inline constexpr std::string_view kSinCredencialesShopify =
    "Error resvisa tus credenciales de acceso: Error - No se pudo realizar la peticion para obtener el access token ";
inline constexpr std::string_view kSinConexionShopify =
    "No fue posible conectarse con Shopify.\r Verifique que la información capturada en el configurador sea la "
    "correcta e intente nuevamente.";
inline constexpr std::string_view kErrorAcceso = "Error al solicitar el acceso: \r";
inline constexpr std::string_view kErrorAccesoSinSalto = "Error al solicitar el acceso: ";
inline constexpr std::string_view kCredencialesNoValidas = "Client_id o Secret no válidos.";
inline constexpr std::string_view kBuscandoVariantes = "Buscando variantes...";
inline constexpr std::string_view kContandoArticulos = "Contando artículos...";
inline constexpr std::string_view kErrorAccesoPrestaShop = "Error al solicitar el acceso a PrestaShop: ";
inline constexpr std::string_view kSinConexionPrestaShop =
    "No fue posible conectarse a PrestaShop, verifique su información en el configurador Sorvex.";
}  // namespace textos

// The Shopify API version of the product downloads.
inline constexpr std::string_view kShopifyApiVersion = "2023-01";

// One page handed to the calling dialog: the dialog puts it into its page text and runs its import.
using ImportaPagina = std::function<void(const std::string& pagina)>;
// The same for the Shopify and portal downloads: the import raises `sinceId` to the largest product id
// it read, and the next page starts after it.
using ImportaPaginaShopify = std::function<void(const std::string& pagina, int64_t& sinceId)>;
// The calling dialog's status label.
using EtiquetaEstado = std::function<void(const std::string& texto)>;

class RestPrincipal {
public:
    RestPrincipal(net::HttpClient client, ui::UiServices& ui);

    std::string gRespuesta;    // body of the last request
    long gRespuestaPost = 0;   // its HTTP status; 0 when no answer came
    int64_t gSinceIdShopify = 0;

    const net::HttpClient& cliente() const { return client_; }
    ui::UiServices& ui() { return ui_; }

    // ---- primitives: the body on status 200, otherwise empty ----
    // GET with "Content-Type:application/json". Another status shows the warning "Código: " + status +
    // "." + CR + " Problema: Datos no encontrados."; a failed request is swallowed with no box.
    std::string GetGenericoAviso(const std::string& url);
    // POST of a form body with "Content-Type: application/x-www-form-urlencoded". A failed request
    // raises (net::TransportError).
    std::string GetGenericoPostSimple(const std::string& url, const std::string& cuerpo);
    // GET with "Content-Type:application/json" and "X-Shopify-Access-Token:" + token. Raises.
    std::string GetGenericoShopifyToken(const std::string& url, const std::string& token);
    // GET with "Content-Type:application/json"; the headers X-WP-TotalPages and X-WP-Total (any letter
    // case) whatever the status, empty when absent. Raises. With `conAviso` (the key-role dialog's
    // form) another status also shows "Error al solicitar el acceso: Código: " + status + "." + CR +
    // " Problema: " + the reply's "message" (the client-credential messages as
    // kCredencialesNoValidas), or "Error 1001 - " + the body when it is not JSON.
    struct PaginasWooCommerce {
        std::string cuerpo, totalPaginas, total;
    };
    PaginasWooCommerce GetPaginasWooCommerce(const std::string& url, bool conAviso = false);
    // GET with "Content-Type:application/json" and no box. Raises.
    std::string GetGenerico(const std::string& url);
    // GET with no header of ours. A failed request shows "Error general. " + its message.
    std::string GetGenericoRelay(const std::string& url);

    // Names of PrestaShop attribute values from the shop's webservice, `url` without any key (the key
    // goes in the "Authorization: Basic" line). Mode "Atributo": a product_option_values reply, the
    // value's name. Mode "NombresAtributos": a combinations reply, the names of its option values read
    // from ZELTAR_ATRIBUTOS_PS_VALORES of the store row in `tr` (the caller's transaction, so it sees
    // what its own import inserted), joined by " - " (a missing row gives an empty part). Another mode,
    // another status: empty. A failure shows "Error general. " + its message and gives empty.
    std::string ObtenerAtributosPS(db::Transaction& tr, const std::string& url, const std::string& clave,
                                   std::string_view modo, int64_t tiendaId);

    // ---- downloads ----
    // The products of a Shopify shop, 100 a page after `gSinceIdShopify`, Trunc(count / 100) + 2 pages.
    // Mode "B2B" takes the first Shopify account (the portal's), any other the row `tiendaLineaId`.
    // Access type 'T' uses the stored token, 'C' asks the shop for one with the client id and secret.
    // Missing credentials: one box and false. A failed page: one box, and the next page still runs.
    // True when every page was handed over. A count request that fails or is refused raises.
    bool DescargaProductosShopify(db::Transaction& tr, int64_t tiendaLineaId, std::string_view modo,
                                  const ImportaPaginaShopify& importa);
    // The products of a WooCommerce shop, 100 a page, from its REST API or (ES_OAUTH 'S') through the
    // relay. A failed page: one box and the next page runs; a failed request raises. True when every
    // page was handed over.
    bool DescargaVariantesWC(db::Transaction& tr, int64_t tiendaLineaId, const ImportaPagina& importa,
                             const EtiquetaEstado& etiqueta);
    // The product data of the PrestaShop account through the relay, from offset 0, growing by the
    // products each reply holds, Trunc(count / 50) + 1 requests at most; a "[]" reply or a status other
    // than 200 (one box) ends it. A failed request: one box. Nothing raises; false after such a box.
    bool DescargaVariantesPS(db::Transaction& tr, const ImportaPagina& importa, const EtiquetaEstado& etiqueta);

private:
    // One request with the buffer emptied first and filled after; raises on a transport failure.
    net::HttpResponse envia(net::HttpRequest request);
    // A GET of the Shopify Admin API with the account's token.
    net::HttpResponse getShopify(const std::string& url, const std::string& token);
    // The problem text of a refused page: the reply's "message" (the client-credential messages
    // as kCredencialesNoValidas), else its "Host-Header".
    std::string problema(const net::HttpResponse& r, bool conError1001) const;
    static std::string textoRechazo(long estado, const std::string& problema);
    void muestraRechazo(long estado, const std::string& problema);

    net::HttpClient client_;
    ui::UiServices& ui_;
    net::HttpResponse ultima_;
};

}  // namespace sorvex::configurator
