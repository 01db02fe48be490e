#pragma once
// The eBay Trading API requests the engine sends: the three request templates (AddItem, ReviseItem,
// GetSellerList), kept as the lines of a text control with breaks at arbitrary points, and the GetOrders
// request built from fixed text.
//
// A template is filled this way: its lines joined by CR LF are cleaned with LimpiarCadena (so split
// lines join into one text); the elements a setting leaves out are removed; every placeholder is
// replaced in one pass over the template that never looks again at an inserted value; the result is
// cleaned once more (line breaks and tabs that came in with the values go). Every value is escaped as
// XML text, so a name such as "A & B <x>" reaches eBay as that text; the template's markup is not.
//
// Numbers use "." and no thousands separator whatever the locale; times are UTC,
// "yyyy-mm-ddThh:nn:ss.zzzZ".
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/db.h"

namespace sorvex::engine::ebay {

// The template texts, lines joined by CR LF, as the controls hold them.
std::string mCrearArtEbay();
std::string mUpdateArtEbay();
std::string mListaArtsEbay();

// Replaces every placeholder of `plantilla` by its value in one left-to-right pass: text taken from a
// value is never searched again, so a value holding "[PRECIO]" stays as it is.
std::string LlenaPlantilla(std::string_view plantilla, const std::vector<std::pair<std::string, std::string>>& valores);

// [PRECIO]: "##0.00", half away from zero (12.5 gives "12.50").
std::string FormatoPrecio(const db::Decimal& precio);
// [UNIDADES]: shortest form without trailing zeros (7.50 gives "7.5"); below zero gives "0".
std::string FormatoUnidades(const db::Decimal& unidades);
// A point in time as eBay reads it: "2026-12-13T18:05:09.042Z".
std::string FechaEbay(std::chrono::system_clock::time_point t);
// A local date and time of this machine, converted to UTC, in the same form.
std::string FechaEbayLocal(const db::Timestamp& local);

// What an article's AddItem or ReviseItem carries.
struct DatosPublicacion {
    std::string articulo;     // [ARTICULO] the article's name
    std::string descripcion;  // [DESCRIPCION]
    std::string clave;        // [CLAVE_ARTICULO]
    std::string idEnTienda;   // [ID_EN_TIENDA] the listing's item id (trimmed here)
    db::Decimal precio{};
    db::Decimal unidades{};
    std::vector<std::string> imagenes;  // picture addresses, each one <PictureURL>
};

std::string SolicitudAddItem(const DatosPublicacion& d, const std::string& token);
// sinDescripcion: NoSincDesc "S" (no Description element); sinImagenes: NoSincImg "S" (no PictureDetails).
std::string SolicitudReviseItem(const DatosPublicacion& d, const std::string& token, bool sinDescripcion,
                                bool sinImagenes);
// pagina 0: the first request, without PageNumber. The window holds every active listing: listings
// that end from `ahora` up to 119 days later (eBay accepts windows of at most 120 days; a
// good-till-cancelled listing ends within 30 days and renews).
std::string SolicitudGetSellerList(const std::string& token, int pagina, std::chrono::system_clock::time_point ahora);
// The orders created in the run's period (local times), 50 a page.
std::string SolicitudGetOrders(const std::string& token, const db::Timestamp& desde, const db::Timestamp& hasta,
                               int pagina);
std::string SolicitudGetTokenStatus(const std::string& token);

}  // namespace sorvex::engine::ebay
