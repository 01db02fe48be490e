#pragma once
// Test fixture of the Linio connector: a fresh company database with the schema and the ERP rows the
// pull needs (articles SKU-1 and SKU-2, a freight article, a warehouse, a cash register with 'O'
// folios, cashier, sales series, shipping method), the account row "L", the settings the loader would
// give it, and the fake Seller Center under "sellercenter.example.com".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/connectors/linio/linio_api.h"
#include "engine/connectors/linio/linio_orders.h"
#include "engine/core/engine_context.h"
#include "tests/support/fake_linio.h"
#include "tests/support/fake_ui.h"
#include "tests/support/rows.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"
#include "tests/support/store_rows.h"
#include "tests/support/test_ca.h"

namespace sorvex::engine::linio::test {

namespace seed = testkit::seed;
using testkit::FakeLinio;
using testkit::Reply;
using Json = nlohmann::json;

class LinioTest : public ::testing::Test {
protected:
    testkit::SchemaDatabase database;
    FakeLinio linio;
    testkit::FakeUi ui;
    EngineContext ctx{ui, net::HttpClientSettings{.caFile = testkit::testCaFile(),
                                                  .timeoutMs = 2000,
                                                  .connectTo = {linio.connectTo("sellercenter.example.com")}}};

    int64_t almacen = 0, lista = 0, art1 = 0, art2 = 0, artFlete = 0, caja = 0, cajero = 0, via = 0;
    int idTienda = 0;

    LinioTest() {
        ctx.connection = database.connect();
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        db::Transaction& tr = *ctx.trTrans;
        tr.start();
        almacen = seed::warehouse(tr, "Almacén general", true);
        lista = seed::priceList(tr);
        idTienda = testkit::storeRow(tr, "L", {{"PRECIO_EMPRESA_ID", lista}, {"ALMACEN_ID", almacen}});
        art1 = seed::article(tr, {.key = "SKU-1", .name = "Playera", .price = seed::dec("100"), .priceListId = lista,
                                  .stock = seed::dec("5"), .warehouseId = almacen});
        art2 = seed::article(tr, {.key = "SKU-2", .name = "Gorra", .price = seed::dec("50"), .priceListId = lista,
                                  .stock = seed::dec("2"), .warehouseId = almacen});
        artFlete = seed::article(tr, {.key = "FLETE", .name = "Envío"});
        seed::articleKey(tr, art1, "LIN-SKU-1", 0);  // the push sends the key of key role 0
        caja = seed::cashRegister(tr, {.name = "Caja en línea", .warehouseId = almacen, .docType = 'O', .series = "A"});
        cajero = seed::cashier(tr);
        seed::salesSeries(tr, "PE", 'P', 1);
        via = seed::shippingMethod(tr, "Paquetería");
        tr.commit();

        LinioSettings& l = ctx.stores.linio;
        l.enabled = true;
        l.URL = "https://sellercenter.example.com/";
        l.CliIden = "linio@example.com";
        l.Key = "clave-linio";
        l.TipoDocto = "O";
        l.NueCliConsig = "N";
        l.CajaID = static_cast<int>(caja);
        l.CajeroID = static_cast<int>(cajero);
        l.IdAlmacen = static_cast<int>(almacen);
        l.Serie = "PE";
        l.CompUni = "N";
        l.AgregarSerieLote = "N";
        l.NoSincImg = "S";
        l.TipoStock = "E";
        ctx.dbdtpFechaIni = db::Timestamp{2024, 3, 1, 9, 0, 0, 0};
        ctx.dbdtpFechaFin = db::Timestamp{2024, 3, 3, 9, 0, 0, 0};
        ctx.dbdtpFechaIniMan = db::Timestamp::date(2024, 2, 1);
        ctx.dbdtpFechaFinMan = db::Timestamp::date(2024, 2, 29);
    }

    LinioSettings& cfg() { return ctx.stores.linio; }
    connectors::ResultadoPull corre(int lTipo = 2) { return DocumentosLinio(ctx, lTipo); }

    void ejecuta(const std::string& sql, const std::vector<std::pair<std::string, db::Value>>& params = {}) {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        db::Query q(tr, sql);
        for (const auto& [n, v] : params) q.setParam(n, v);
        q.execute();
        tr.commit();
    }
    std::vector<std::string> filas(const std::string& sql) { return testkit::committedRows(database.params(), sql); }
    std::string uno(const std::string& sql) {
        auto f = filas(sql);
        return f.empty() ? std::string("<ninguna>") : f.front();
    }
    int64_t cuantas(const std::string& tabla) { return std::stoll(uno("SELECT COUNT(*) FROM " + tabla)); }

    bool registrada(const std::string& linea) const {
        for (const auto& l : ctx.mEventos.lines())
            if (l == linea) return true;
        return false;
    }
    bool contiene(const std::string& parte) const { return ctx.mEventos.text().find(parte) != std::string::npos; }
    std::string eventos() const { return ctx.mEventos.text(); }
};

}  // namespace sorvex::engine::linio::test
