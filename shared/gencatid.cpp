/*
 * Runs GEN_CATALOGO_ID in the caller's transaction and returns its CATALOGO_ID field.
 */
#include "shared/gencatid.h"

namespace sorvex {

int64_t GenCatId(db::Transaction& tr) {
    db::Query q(tr, "EXECUTE PROCEDURE GEN_CATALOGO_ID");
    q.execute();
    return q.field("CATALOGO_ID").asInt();
}

}  // namespace sorvex
