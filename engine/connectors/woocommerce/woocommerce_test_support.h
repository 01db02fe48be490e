/*
 * Gives each test a schema database and an engine context whose HTTP client sends the shop and
 * relay hostnames to in-process fakes. The constructor seeds the ERP rows in one committed
 * transaction on the context's own connection and configures every account. It also fixes the
 * document period. Helpers run the direct or relay pull for a 1-based account, write or read
 * committed SQL through fresh connections, and search the context's event log by whole line or by
 * substring.
 */
#pragma once
// Test fixture of the WooCommerce connector: a fresh company database with the ERP rows the pulls
// need (articles SKU-1 and SKU-2, a freight article, a warehouse, a cash register with 'O' folios, a
// cashier, a sales series, a shipping method, the customer type "Woocommerce", a configured customer),
// the account rows "O" .. "O4" with the settings the loader would give them, the fake shop under
// "tienda.example.com" and the fake relay under "relevo.sorvex.mx".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/connectors/woocommerce/woocommerce_orders.h"
#include "engine/connectors/woocommerce/woocommerce_text.h"
#include "engine/core/engine_context.h"
#include "tests/support/fake_ui.h"
#include "tests/support/fake_woocommerce.h"
#include "tests/support/rows.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"
#include "tests/support/store_rows.h"
#include "tests/support/test_ca.h"

namespace sorvex::engine::woocommerce::test {

namespace seed = testkit::seed;
using testkit::FakeRelevoWooCommerce;
using testkit::FakeWooCommerce;
using testkit::Reply;
using testkit::WooCommerceOrders;
using Json = nlohmann::json;

// The ERP rows and account rows the pulls need, and the account settings that go with them.
struct ErpWooCommerce {
    // Ids returned by seeding: they stay zero until siembra runs and are read by configura and
    // enlace.
    int64_t almacen = 0, lista = 0, art1 = 0, art2 = 0, artFlete = 0;
    int64_t caja = 0, cajero = 0, via = 0, tipoCliente = 0, cliente = 0;
    // Indexed by account minus one: account 1 is store row "O" and account 4 is "O4".
    int idTienda[4] = {};

    void siembra(db::Transaction& tr) {
        almacen = seed::warehouse(tr, "Almacén general", true);
        lista = seed::priceList(tr);
        const char* codigos[4] = {"O", "O2", "O3", "O4"};
        for (int i = 0; i < 4; ++i)
            idTienda[i] = testkit::storeRow(tr, codigos[i], {{"PRECIO_EMPRESA_ID", lista}, {"ALMACEN_ID", almacen}});
        art1 = seed::article(tr, {.key = "SKU-1", .name = "Playera", .price = seed::dec("100"), .priceListId = lista,
                                  .stock = seed::dec("50"), .warehouseId = almacen});
        art2 = seed::article(tr, {.key = "SKU-2", .name = "Gorra", .price = seed::dec("50"), .priceListId = lista,
                                  .stock = seed::dec("50"), .warehouseId = almacen});
        artFlete = seed::article(tr, {.key = "FLETE", .name = "Envío"});
        caja = seed::cashRegister(tr, {.name = "Caja en línea", .warehouseId = almacen, .docType = 'O', .series = "A"});
        cajero = seed::cashier(tr);
        seed::salesSeries(tr, "PE", 'P', 1);
        via = seed::shippingMethod(tr, "Paquetería");
        tipoCliente = seed::customerType(tr, "Woocommerce");
        cliente = seed::customer(tr, {.name = "Ventas WooCommerce", .typeId = tipoCliente}).id;
    }

    // Reads the ids stored by siembra, so it must run after siembra; each 64-bit id is narrowed to
    // the int the settings hold.
    void configura(WooCommerceSettings& w) const {
        w.enabled = true;
        w.URL = "https://tienda.example.com/";
        w.Key = "ck_clave";
        w.Secret = "cs_secreto";
        w.TipoDocto = "O";
        w.NueCliConsig = "C";
        w.ClienteID = static_cast<int>(cliente);
        w.TipoClienteID = static_cast<int>(tipoCliente);
        w.CajaID = static_cast<int>(caja);
        w.CajeroID = static_cast<int>(cajero);
        w.IdAlmacen = static_cast<int>(almacen);
        w.Serie = "PE";
        w.CompUni = "N";
        w.AgregarSerieLote = "N";
        w.RolClaveID = static_cast<int>(seed::kPrincipalKeyRole);
    }
};

// The member order matters: database, the two fakes and ui are constructed before ctx, whose
// initializer calls connectTo on both fakes.
class WooCommerceTest : public ::testing::Test, protected ErpWooCommerce {
protected:
    testkit::SchemaDatabase database;
    FakeWooCommerce tienda;
    FakeRelevoWooCommerce relevo;
    testkit::FakeUi ui;
    // timeoutMs caps each request at 2000 ms; the timeout test relies on this.
    EngineContext ctx{ui, net::HttpClientSettings{.caFile = testkit::testCaFile(),
                                                  .timeoutMs = 2000,
                                                  .connectTo = {tienda.connectTo("tienda.example.com"),
                                                                relevo.connectTo("relevo.sorvex.mx")}}};

    WooCommerceTest() {
        ctx.connection = database.connect();
        // Seeding commits on the context's own transaction, so later queries on new connections
        // see the rows.
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        db::Transaction& tr = *ctx.trTrans;
        tr.start();
        siembra(tr);
        tr.commit();
        for (WooCommerceSettings& w : ctx.stores.wooCommerce) configura(w);
        // The period uses 09:00 times; the relay's count query is expected to widen them to whole
        // days.
        ctx.dbdtpFechaIni = db::Timestamp{2024, 3, 1, 9, 0, 0, 0};
        ctx.dbdtpFechaFin = db::Timestamp{2024, 3, 5, 9, 0, 0, 0};
        ctx.dbdtpFechaIniMan = db::Timestamp::date(2024, 2, 1);
        ctx.dbdtpFechaFinMan = db::Timestamp::date(2024, 2, 29);
    }

    // Accounts are 1-based; cuenta 0 or a value beyond the configured accounts indexes out of
    // range.
    WooCommerceSettings& cfg(int cuenta = 1) { return ctx.stores.wooCommerce[cuenta - 1]; }
    // Only tests that call this get a freight article id and key in the stores.
    void flete() {
        ctx.stores.gArtFleteID = static_cast<int>(artFlete);
        ctx.stores.gArtFleteCla = "FLETE";
    }

    // Both pulls pass lTipo through unchanged and default to 2.
    connectors::ResultadoPull directa(int cuenta = 1, int lTipo = 2) {
        return DocumentosWooCommerce(ctx, cuenta, lTipo);
    }
    connectors::ResultadoPull porRelevo(int cuenta = 1, int lTipo = 2) {
        return DocumentosWooCommerceOAuth(ctx, cuenta, lTipo);
    }
    // The same orders in both fakes, each in its shape.
    void pedidos(const std::vector<std::string>& ids) {
        for (const std::string& id : ids) {
            tienda.addOrder(WooCommerceOrders::order(id));
            relevo.addOrder(WooCommerceOrders::order(id, true));
        }
    }

    // Uses its own connection and commits, so the write is visible to the pull and to filas;
    // parameters are bound by name.
    void ejecuta(const std::string& sql, const std::vector<std::pair<std::string, db::Value>>& params = {}) {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        db::Query q(tr, sql);
        for (const auto& [n, v] : params) q.setParam(n, v);
        q.execute();
        tr.commit();
    }
    void ddl(const std::string& sql) {
        auto c = database.connect();
        db::Transaction t(*c);
        t.start();
        t.executeImmediate(sql);
        t.commit();
    }
    // Reads only committed data through a new connection, with each row rendered as one string
    // such as "25 | 25".
    std::vector<std::string> filas(const std::string& sql) { return testkit::committedRows(database.params(), sql); }
    std::string uno(const std::string& sql) {
        auto f = filas(sql);
        // A query with no rows yields "<ninguna>", so a comparison fails with readable output
        // instead of throwing.
        return f.empty() ? std::string("<ninguna>") : f.front();
    }
    // The table name is concatenated into the SQL, and the count string is parsed back to an
    // integer.
    int64_t cuantas(const std::string& tabla) { return std::stoll(uno("SELECT COUNT(*) FROM " + tabla)); }
    std::vector<std::string> marcas() {
        return filas("SELECT ID_TIENDA FROM ZELTAR_VENTAS_PROCESADAS ORDER BY ID_TIENDA");
    }
    // Links an article to a SKU on the account's store row, as if it had already been sent, with
    // stock sent 0.
    void enlace(int64_t articulo, const std::string& sku, int cuenta = 1) {
        ejecuta("INSERT INTO ZELTAR_ARTICULOS_ENVIADOS (ARTICULO_ENVIADO_ID, TIENDA_LINEA_ID, ARTICULO_ID, ID_TIENDA, "
                "STOCK_ENVIADO) VALUES (-1, :T, :A, :S, 0)",
                {{"T", idTienda[cuenta - 1]}, {"A", articulo}, {"S", sku}});
    }

    // Matches a whole event line exactly, so trailing spaces in the expected text count; contiene
    // matches any substring of the full log.
    bool registrada(const std::string& linea) const {
        for (const auto& l : ctx.mEventos.lines())
            if (l == linea) return true;
        return false;
    }
    bool contiene(const std::string& parte) const { return ctx.mEventos.text().find(parte) != std::string::npos; }
    std::string eventos() const { return ctx.mEventos.text(); }
};

}  // namespace sorvex::engine::woocommerce::test
