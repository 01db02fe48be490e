#pragma once
// A fake store's hold that plays Ordaxis moving an article's stock while a push's request is on its
// way: the first request `coincide` accepts waits while another attachment adds `unidades` to the
// article's stock in the warehouse and commits; `hecho` (the test's, living as long as the store's
// hold) then reads true.
//
//   bool cambiado = false;
//   shop.store().setHold(testkit::cambiaStockDurante(database, cambiado, esPut, taza, almacen, seed::dec("5")));
#include <functional>

#include "platform/db/db.h"
#include "tests/support/fake_store.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"

namespace sorvex::testkit {

inline std::function<void(const RecordedRequest&)> cambiaStockDurante(
    const SchemaDatabase& database, bool& hecho, std::function<bool(const RecordedRequest&)> coincide,
    int64_t articulo, int64_t almacen, db::Decimal unidades) {
    return [&database, &hecho, coincide = std::move(coincide), articulo, almacen, unidades](const RecordedRequest& r) {
        if (hecho || !coincide(r)) return;
        hecho = true;
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        seed::stock(tr, articulo, almacen, unidades);
        tr.commit();
    };
}

}  // namespace sorvex::testkit
