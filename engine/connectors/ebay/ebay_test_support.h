#pragma once
// Test fixture of the eBay connector: a fresh company database with the schema, the eBay account's store
// row (token "ebay-token", a price list, one warehouse), an engine context whose main transaction is
// started and whose web client reaches the fake eBay Trading API, and the worker under test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/connectors/ebay/ebay_worker.h"
#include "engine/core/engine_context.h"
#include "platform/db/db.h"
#include "tests/support/fake_ebay.h"
#include "tests/support/fake_store.h"
#include "tests/support/fake_ui.h"
#include "tests/support/schema_db.h"
#include "tests/support/rows.h"
#include "tests/support/seed.h"
#include "tests/support/store_rows.h"
#include "tests/support/test_ca.h"

namespace sorvex::engine::ebay::test {

namespace seed = testkit::seed;
using db::Decimal;
using Columns = std::vector<std::pair<std::string, db::Value>>;

inline Decimal D(const char* t) { return Decimal::parse(t); }

class EbayDbTest : public ::testing::Test {
protected:
    testkit::SchemaDatabase database;
    testkit::FakeStore store{{.tls = true}};
    testkit::FakeEbay ebay{store};
    testkit::FakeUi ui;
    EngineContext ctx{ui, net::HttpClientSettings{.caFile = testkit::testCaFile(),
                                                  .timeoutMs = 3000,
                                                  .connectTo = {ebay.connectTo()}}};
    EbayWorker worker{ctx};
    int64_t almacen = 0;
    int64_t lista = 0;
    int tienda = 0;

    EbayDbTest() {
        ctx.connection = database.connect();
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        ctx.trTrans->start();
        almacen = seed::warehouse(tr(), "Almacén eBay");
        lista = seed::priceList(tr(), "Precio eBay");
        tienda = storeRow({{"PRECIO_EMPRESA_ID", lista}, {"ALMACEN_ID", almacen}, {"TOKEN", std::string("ebay-token")}});
        ctx.trTrans->commit();
        ctx.trTrans->start();
        ctx.stores.ebay.enabled = true;
        ctx.stores.ebay.Access_token = "ebay-token";
        ctx.stores.ebay.AgregaNotas = "NA";
        ctx.gProcesoLog = 4242;
        ctx.gCorridaActiva = true;
    }

    db::Transaction& tr() { return *ctx.trTrans; }

    // The eBay store row with the given columns (names from the tests' own literals).
    int storeRow(const Columns& columns) { return testkit::storeRow(tr(), "E", columns); }

    void run(const std::string& sql, const Columns& params = {}) {
        if (!tr().isActive()) tr().start();
        db::Query q(tr(), sql);
        for (const auto& [name, value] : params) q.setParam(name, value);
        q.execute();
    }

    // The committed rows of a query, columns joined by " | ".
    std::vector<std::string> rows(const std::string& sql) { return testkit::committedRows(database.params(), sql); }
    int64_t count(const std::string& table) {
        const auto r = rows("SELECT COUNT(*) FROM " + table);
        return r.empty() ? -1 : std::stoll(r[0]);
    }

    bool logged(const std::string& line) const {
        for (const std::string& l : ctx.mEventos.lines())
            if (l == line) return true;
        return false;
    }
    std::vector<std::string> lines() const { return ctx.mEventos.lines(); }
    // How many lines of the event log start with `prefix` (equal it, when `whole`).
    long times(const std::string& prefix, bool whole = true) const {
        long n = 0;
        for (const std::string& l : ctx.mEventos.lines())
            if (whole ? l == prefix : l.starts_with(prefix)) ++n;
        return n;
    }
};

}  // namespace sorvex::engine::ebay::test
