#pragma once
// Test fixture of the article data gatherers, listing links and article-list builder: a fresh company
// database with the schema, an engine context whose main transaction is started (rows are seeded in
// it and read back by the code under test), and one fake store over HTTPS that answers for the Shopify
// shop, the Mercado Libre API and the relay web service under their real host names.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/article_data.h"
#include "engine/core/engine_context.h"
#include "platform/db/db.h"
#include "tests/support/fake_store.h"
#include "tests/support/fake_ui.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"
#include "tests/support/store_rows.h"
#include "tests/support/test_ca.h"

namespace sorvex::engine::article_test {

namespace seed = testkit::seed;
using db::Decimal;
using Columns = std::vector<std::pair<std::string, db::Value>>;

inline const std::string kRelayHost = "relevo.sorvex.mx";

inline std::vector<std::string> storeNames() {
    std::vector<std::string> names = testkit::defaultServerNames();
    names.push_back(kRelayHost);
    return names;
}

class ArticleDbTest : public ::testing::Test {
protected:
    testkit::SchemaDatabase database;
    testkit::FakeStore store{{.tls = true, .dnsNames = storeNames()}};
    testkit::FakeUi ui;
    EngineContext ctx{ui, net::HttpClientSettings{.caFile = testkit::testCaFile(),
                                                  .timeoutMs = 5000,
                                                  .connectTo = {store.connectTo("tienda.myshopify.com"),
                                                                store.connectTo("api.mercadolibre.com"),
                                                                store.connectTo(kRelayHost)}}};

    ArticleDbTest() {
        ctx.connection = database.connect();
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        ctx.trTrans->start();
    }

    db::Transaction& tr() { return *ctx.trTrans; }

    void run(const std::string& sql) {
        db::Query q(tr(), sql);
        q.execute();
    }

    int64_t scalar(const std::string& sql, const Columns& params = {}) {
        db::Query q(tr(), sql);
        for (const auto& [name, value] : params) q.setParam(name, value);
        q.execute();
        return q.next() ? q.field(0).asInt() : -1;
    }

    // The store row of `code` (replacing an earlier one of that code) with the given columns (names
    // from the tests' own literals).
    int store_row(const std::string& code, const Columns& columns = {}) {
        return testkit::storeRow(tr(), code, columns);
    }

    void storeWarehouse(int storeId, std::optional<int64_t> warehouseId) {
        testkit::storeWarehouse(tr(), storeId, warehouseId);
    }

    struct Snapshot {
        std::string sku;
        std::string idPrincipal;
        std::string idSecundario;
        std::string esVariante = "N";
        int proceso = 1;
        std::string opcion1{}, opcion2{}, opcion3{}, opcion4{};
    };
    void snapshot(int storeId, const Snapshot& s) {
        db::Query q(tr(), "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, ID_PRINCIPAL, ID_SECUNDARIO, SKU, "
                          "TIENDA, PROCESO, ES_VARIANTE, OPCION1, OPCION2, OPCION3, OPCION4) "
                          "VALUES (-1, :P, :S, :SKU, :T, :PROC, :V, :O1, :O2, :O3, :O4)");
        q.setParam("P", s.idPrincipal);
        q.setParam("S", s.idSecundario);
        q.setParam("SKU", s.sku);
        q.setParam("T", storeId);
        q.setParam("PROC", s.proceso);
        q.setParam("V", s.esVariante);
        q.setParam("O1", s.opcion1);
        q.setParam("O2", s.opcion2);
        q.setParam("O3", s.opcion3);
        q.setParam("O4", s.opcion4);
        q.execute();
    }

    // GET_PRECIO_ART of the stand-in ignores the currency; this copy answers 100 x the currency id
    // asked, so a test sees which currency the gatherer passed.
    void priceByCurrency() {
        db::Transaction ddl(*ctx.connection);
        ddl.start();
        ddl.executeImmediate(
            "ALTER PROCEDURE GET_PRECIO_ART (ARTICULO_ID INTEGER, PRECIO_EMPRESA_ID INTEGER, MONEDA_ID INTEGER, "
            "FECHA DATE, OPCION1 INTEGER DEFAULT 0, OPCION2 INTEGER DEFAULT 0) "
            "RETURNS (PRECIO_UNITARIO NUMERIC(18,6), NOMBRE_PRECIO VARCHAR(30)) AS "
            "BEGIN PRECIO_UNITARIO = COALESCE(MONEDA_ID, -1) * 100; NOMBRE_PRECIO = 'Moneda'; SUSPEND; END");
        ddl.commit();
    }

    bool logged(const std::string& line) const {
        for (const std::string& l : ctx.mEventos.lines())
            if (l == line) return true;
        return false;
    }
    std::string logText() const { return ctx.mEventos.text(); }
};

inline Decimal dec(const char* text) { return Decimal::parse(text); }

}  // namespace sorvex::engine::article_test
