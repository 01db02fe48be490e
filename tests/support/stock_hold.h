#pragma once
// Ordaxis moving an article's stock while a push is under way, as tests play it.
//
// cambiaStock(): the usual Ordaxis path, an UPDATE of the article's existing SALDOS_IN row in the
// warehouse (its first one), which changes the row's record version and not the row count.
//
// cambiaStockDe(), cambiaStockDurante(): a fake store's hold: a request of the push waits while another
// attachment runs cambiaStock() and commits. The client waits for the reply meanwhile, so a test that
// holds first gives its client time-outs far above any database round trip of a loaded machine
// (sinPrisa()).
//
//   testkit::sinPrisa(ctx.http);
//   bool cambiado = false;
//   shop.store().setHold(testkit::cambiaStockDurante(database, cambiado, esPut, taza, almacen, seed::dec("5")));
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/db/db.h"
#include "platform/net/http_client.h"
#include "tests/support/fake_store.h"
#include "tests/support/rows.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"

namespace sorvex::testkit {

// Adds `unidades` (entries; a negative figure is exits) to the article's first SALDOS_IN row in the
// warehouse. A missing row is a mistake of the test: std::logic_error.
inline void cambiaStock(db::Transaction& tr, int64_t articulo, int64_t almacen, db::Decimal unidades) {
    const bool salida = unidades.isNegative();
    db::Query q(tr,
                "UPDATE SALDOS_IN SET ENTRADAS_UNIDADES = ENTRADAS_UNIDADES + :E, "
                "SALIDAS_UNIDADES = SALIDAS_UNIDADES + :S "
                "WHERE SALDO_IN_ID = (SELECT MIN(SALDO_IN_ID) FROM SALDOS_IN "
                "WHERE ARTICULO_ID = :A AND ALMACEN_ID = :W)");
    q.setParam("E", salida ? db::Decimal() : unidades);
    q.setParam("S", salida ? -unidades : db::Decimal());
    q.setParam("A", articulo);
    q.setParam("W", almacen);
    q.execute();
    if (q.rowsAffected() != 1)
        throw std::logic_error("el artículo " + std::to_string(articulo) + " no tiene existencia en el almacén " +
                               std::to_string(almacen));
}

// The first request for which `articuloDe` names an article (0: none) waits while another attachment
// runs cambiaStock() for that article and commits; `cambiado` (the test's, living as long as the
// store's hold) then holds the article.
inline std::function<void(const RecordedRequest&)> cambiaStockDe(const SchemaDatabase& database, int64_t& cambiado,
                                                                 std::function<int64_t(const RecordedRequest&)> articuloDe,
                                                                 int64_t almacen, db::Decimal unidades) {
    return [&database, &cambiado, articuloDe = std::move(articuloDe), almacen, unidades](const RecordedRequest& r) {
        if (cambiado != 0) return;
        const int64_t articulo = articuloDe(r);
        if (articulo == 0) return;
        cambiado = articulo;
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        cambiaStock(tr, articulo, almacen, unidades);
        tr.commit();
    };
}

// The same for one article and the first request `coincide` accepts; `hecho` then reads true.
inline std::function<void(const RecordedRequest&)> cambiaStockDurante(
    const SchemaDatabase& database, bool& hecho, std::function<bool(const RecordedRequest&)> coincide,
    int64_t articulo, int64_t almacen, db::Decimal unidades) {
    auto cambiado = std::make_shared<int64_t>(0);
    auto cambia = cambiaStockDe(
        database, *cambiado, [coincide = std::move(coincide), articulo](const RecordedRequest& r) {
            return coincide(r) ? articulo : int64_t{0};
        },
        almacen, unidades);
    return [cambiado, cambia = std::move(cambia), &hecho](const RecordedRequest& r) {
        cambia(r);
        if (*cambiado != 0) hecho = true;
    };
}

// The article's committed stock in whole units: entries less exits over every warehouse.
inline int64_t existencia(const SchemaDatabase& database, int64_t articulo) {
    return std::stoll(committedRows(database.params(),
                                    "SELECT CAST(SUM(ENTRADAS_UNIDADES - SALIDAS_UNIDADES) AS INTEGER) FROM SALDOS_IN "
                                    "WHERE ARTICULO_ID = " + std::to_string(articulo))
                          .at(0));
}

// Time-outs for a client whose requests a hold keeps waiting on database work: ten minutes, far above
// any round trip, so only a real hang fails the test. The other settings stay.
inline void sinPrisa(net::HttpClient& http) {
    net::HttpClientSettings ajustes = http.settings();
    ajustes.timeoutMs = 600000;
    http = net::HttpClient(std::move(ajustes));
}

}  // namespace sorvex::testkit
