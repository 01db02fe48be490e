#pragma once
// Listing links: the record that an Ordaxis article was published to a store account, under which id
// the store holds it and how many units were last sent (ZELTAR_ARTICULOS_ENVIADOS). The article
// pushes write one after the store accepted a create or an update; the gatherers read it back.
#include <string>
#include <string_view>

#include "platform/db/db.h"

namespace sorvex::engine {

struct EngineContext;

// Tipo 'N' inserts a link (no existing row is looked for); 'S' updates every link of the pair (a pair
// without a row stays without one); any other Tipo does nothing. Units are stored with five decimals,
// rounded half up. Runs on the main transaction: the link is kept with the store run's commit and
// undone by a rollback to the caller's savepoint. A failed statement raises to the push. The result
// carries nothing (always true).
bool ProcesarArticulos(db::Transaction& tr, std::string_view Tipo, int IdTiendaLinea, int ArtID,
                       const std::string& IdEnTienda, const db::Decimal& Unidades);
bool ProcesarArticulos(EngineContext& ctx, std::string_view Tipo, int IdTiendaLinea, int ArtID,
                       const std::string& IdEnTienda, const db::Decimal& Unidades);

}  // namespace sorvex::engine
