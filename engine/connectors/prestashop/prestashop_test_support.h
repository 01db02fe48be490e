#pragma once
// Test fixture of the PrestaShop connector: a fresh company database with the schema and the ERP rows
// the pull needs (articles SKU-1 and SKU-2, a warehouse, a cash register with 'O' folios, cashier,
// sales series, a customer with a salesperson, shipping method), the account row "PS", the settings
// the loader would give it, and the fake relay under its real host name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/connectors/prestashop/prestashop_orders.h"
#include "engine/core/engine_context.h"
#include "tests/support/fake_prestashop.h"
#include "tests/support/fake_ui.h"
#include "tests/support/rows.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"
#include "tests/support/store_rows.h"
#include "tests/support/test_ca.h"

namespace sorvex::engine::prestashop::test {

namespace seed = testkit::seed;
using testkit::FakePrestaShopRelay;
using testkit::Reply;
using Json = nlohmann::json;

inline const std::string kClave = "K3y>>ps";  // its store value holds a "+"
inline const std::string kTiendaUrl = "tienda.example.com/";

class PrestaShopTest : public ::testing::Test {
protected:
    testkit::SchemaDatabase database;
    FakePrestaShopRelay relevo;
    testkit::FakeUi ui;
    EngineContext ctx{ui, net::HttpClientSettings{.caFile = testkit::testCaFile(),
                                                  .timeoutMs = 2000,
                                                  .connectTo = {relevo.connectTo("relevo.sorvex.mx")}}};

    int64_t almacen = 0, lista = 0, art1 = 0, art2 = 0, caja = 0, cajero = 0, via = 0;
    int idTienda = 0;

    PrestaShopTest() {
        ctx.connection = database.connect();
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        db::Transaction& tr = *ctx.trTrans;
        tr.start();
        almacen = seed::warehouse(tr, "Almacén general", true);
        lista = seed::priceList(tr);
        idTienda = testkit::storeRow(tr, "PS", {{"PRECIO_EMPRESA_ID", lista}, {"ALMACEN_ID", almacen}});
        art1 = seed::article(tr, {.key = "SKU-1", .name = "Playera", .price = seed::dec("100"), .priceListId = lista,
                                  .stock = seed::dec("5"), .warehouseId = almacen});
        art2 = seed::article(tr, {.key = "SKU-2", .name = "Gorra", .price = seed::dec("50"), .priceListId = lista,
                                  .stock = seed::dec("2"), .warehouseId = almacen});
        caja = seed::cashRegister(tr, {.name = "Caja en línea", .warehouseId = almacen, .docType = 'O', .series = "A"});
        cajero = seed::cashier(tr);
        seed::salesSeries(tr, "PE", 'P', 1);
        via = seed::shippingMethod(tr, "Paquetería");
        tr.commit();

        PrestaShopSettings& ps = ctx.stores.prestaShop;
        ps.enabled = true;
        ps.Token = kClave;
        ps.URL = kTiendaUrl;
        ps.TipoDocto = "O";
        ps.NueCliConsigPed = "N";
        ps.CajaID = static_cast<int>(caja);
        ps.CajeroID = static_cast<int>(cajero);
        ps.IdAlmacen = static_cast<int>(almacen);
        ps.Serie = "PE";
        ps.CompUni = "N";
        ps.AgregarSerieLote = "N";
        relevo.setShop("https://" + kClave + "@" + kTiendaUrl);
        ctx.dbdtpFechaIni = db::Timestamp{2024, 3, 1, 9, 0, 0, 0};
        ctx.dbdtpFechaFin = db::Timestamp{2024, 3, 3, 9, 0, 0, 0};
        ctx.dbdtpFechaIniMan = db::Timestamp::date(2024, 2, 1);
        ctx.dbdtpFechaFinMan = db::Timestamp::date(2024, 2, 29);
    }

    PrestaShopSettings& cfg() { return ctx.stores.prestaShop; }
    connectors::ResultadoPull corre(int lTipo = 2) { return DocumentosPrestaShop(ctx, lTipo); }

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

}  // namespace sorvex::engine::prestashop::test
