#pragma once
// The PrestaShop catalogue snapshot (TempArtPrestaShop): the shop's products, read through the
// relay's datosArt.php, become this run's rows of ZELTAR_PRODUCTOS_TEMP (PROCESO = a new ctx.gProceso),
// from which the article gatherer decides whether the shop already has an article.
//
// The relay is asked page after page, each page from the number of products read so far, until it
// answers "[]"; a page that brings no product id not seen before also ends the download (a relay that
// ignores the offset would otherwise be read forever). A reference longer than 20 characters cannot be
// an Ordaxis key: the product is passed over with a line. Each page read logs "Página: " + page +
// " de " + page count, the count being the relay's product count (conteoArticulos.php, asked once)
// divided by the first page's products, rounded up, and never below the page; without a readable
// count the line is "Página: " + page.
#include "engine/core/engine_context.h"

namespace sorvex::engine::prestashop {

// True when the download ran to its end (also with an empty catalogue); False after a transport
// failure or a status other than 200 (with its line). A reply that is not the relay's JSON raises.
bool TempArtPrestaShop(EngineContext& ctx, int TiendaID);

}  // namespace sorvex::engine::prestashop
