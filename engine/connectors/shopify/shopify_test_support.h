#pragma once
// Test fixture of the Shopify connector: a fresh company database with the schema and the ERP rows an
// order needs (articles SKU-1 and SKU-2, freight article, warehouses, cash register with 'O' and 'V'
// folios, cashier, payment form with its 'ShopifyID' reference, sales series, customer type
// "Shopify", shipping method), the three Shopify account rows, the settings the loader would give
// them, and the fake Shopify shop over HTTPS under "tienda.myshopify.com".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/connectors/shopify/shopify_orders.h"
#include "engine/core/engine_context.h"
#include "tests/support/fake_shopify.h"
#include "tests/support/fake_ui.h"
#include "tests/support/rows.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"
#include "tests/support/store_rows.h"
#include "tests/support/test_ca.h"

namespace sorvex::engine::shopify::test {

namespace seed = testkit::seed;
using testkit::FakeShopify;
using testkit::Reply;
using Json = nlohmann::json;

inline const std::string kBase = "https://tienda.myshopify.com/admin/api/2023-01";

class ShopifyTest : public ::testing::Test {
protected:
    testkit::SchemaDatabase database;
    FakeShopify shop;
    testkit::FakeUi ui;
    EngineContext ctx{ui, net::HttpClientSettings{.caFile = testkit::testCaFile(),
                                                  .timeoutMs = 3000,
                                                  .connectTo = {shop.connectTo("tienda.myshopify.com")}}};
    int cuenta = 1;

    int64_t almacen = 0, almacenNorte = 0, almacenCentro = 0;
    int64_t art1 = 0, art2 = 0, artFlete = 0;
    int64_t caja = 0, cajero = 0, forma = 0, tipoCliente = 0, via = 0;
    int tiendas[3] = {0, 0, 0};

    ShopifyTest() {
        ctx.connection = database.connect();
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        db::Transaction& tr = *ctx.trTrans;
        tr.start();
        almacen = seed::warehouse(tr, "Almacén general", true);
        almacenNorte = seed::warehouse(tr, "Almacén Norte");
        almacenCentro = seed::warehouse(tr, "Bodega Centro");
        const int64_t lista = seed::priceList(tr);
        art1 = seed::article(tr, {.key = "SKU-1", .name = "Playera"});
        art2 = seed::article(tr, {.key = "SKU-2", .name = "Gorra"});
        artFlete = seed::article(tr, {.key = "FLETE", .name = "Envío"});
        caja = seed::cashRegister(tr, {.name = "Caja en línea", .warehouseId = almacen, .docType = 'O', .series = "A"});
        seed::cashRegisterFolio(tr, caja, 'V', "B", 1);
        cajero = seed::cashier(tr);
        forma = seed::paymentForm(tr, "Tarjeta Shopify", 'O');
        seed::paymentReference(tr, forma, "ShopifyID");
        seed::salesSeries(tr, "PE", 'P', 1);
        tipoCliente = seed::customerType(tr, "Shopify");
        via = seed::shippingMethod(tr, "Paquetería");
        const char* codigos[3] = {"S", "S2", "S3"};
        for (int i = 0; i < 3; ++i) {
            tiendas[i] = testkit::storeRow(tr, codigos[i], {{"PRECIO_EMPRESA_ID", lista}, {"ALMACEN_ID", almacen}});
            ShopifySettings& s = ctx.stores.shopify[i];
            s.enabled = true;
            s.URL = "tienda";
            s.URLAcceso = kBase;
            s.TipoAcceso = "T";
            s.Access_token = "shpat_token";
            s.TipoDocto = "O";
            s.NueCliConsig = "N";
            s.TipoClienteID = static_cast<int>(tipoCliente);
            s.CajaID = static_cast<int>(caja);
            s.CajeroID = static_cast<int>(cajero);
            s.FormaCobro = static_cast<int>(forma);
            s.Serie = "PE";
            s.IdAlmacen = static_cast<int>(almacen);
            s.StockAlmacenSep = "N";
            s.CompUni = "N";
            s.AgregarSerieLote = "N";
        }
        tr.commit();
        ctx.stores.gConservarDirPrin = "N";
        ctx.dbdtpFechaIni = db::Timestamp{2024, 3, 1, 9, 0, 0, 0};
        ctx.dbdtpFechaFin = db::Timestamp{2024, 3, 5, 9, 0, 0, 0};
        ctx.dbdtpFechaIniMan = db::Timestamp::date(2024, 2, 1);
        ctx.dbdtpFechaFinMan = db::Timestamp::date(2024, 2, 29);
    }

    ShopifySettings& cfg() { return ctx.stores.shopify[cuenta - 1]; }

    // What the push tests start from, in every account: the principal key role, no images, creation
    // on, current units, the ERP's prices, the name as title and description; one shop location
    // named like the general warehouse. Returns the accounts' price list.
    int64_t ajustesDePush() {
        for (ShopifySettings& s : ctx.stores.shopify) {
            s.RolClaveID = static_cast<int>(seed::kPrincipalKeyRole);
            s.SincImg = "N";
            s.CrearArtEnTienda = "S";
            s.SincTitulo = "NA";
            s.AgregaNotas = "NA";
            s.TipoStock = "A";
            s.PrecioEnTienda = "N";
        }
        shop.addLocation(9001, "Almacén general");
        return std::stoll(uno("SELECT PRECIO_EMPRESA_ID FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = 'S'"));
    }
    int tienda() const { return tiendas[cuenta - 1]; }

    connectors::ResultadoPull corre(int lTipo = 2) { return DocumentosShopify(ctx, cuenta, lTipo); }

    // Statements in a committed transaction of their own.
    void ejecuta(const std::string& sql, const std::vector<std::pair<std::string, db::Value>>& params = {}) {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        db::Query q(tr, sql);
        for (const auto& [n, v] : params) q.setParam(n, v);
        q.execute();
        tr.commit();
    }
    // Committed rows as "a | b | c", read on a connection of their own.
    std::vector<std::string> filas(const std::string& sql) { return testkit::committedRows(database.params(), sql); }
    std::string uno(const std::string& sql) {
        auto f = filas(sql);
        return f.empty() ? std::string("<ninguna>") : f.front();
    }
    int64_t cuantas(const std::string& tabla) { return std::stoll(uno("SELECT COUNT(*) FROM " + tabla)); }

    // What an order leaves behind, to show that a refused or failed order left nothing.
    std::map<std::string, int64_t> conteos() {
        std::map<std::string, int64_t> c;
        for (const char* t : {"CLIENTES", "DIRS_CLIENTES", "DOCTOS_PV", "DOCTOS_PV_DET", "DOCTOS_VE", "DOCTOS_VE_DET",
                              "ZELTAR_VENTAS_PROCESADAS", "ZELTAR_DOCTOS_DET_TEMP"})
            c[t] = cuantas(t);
        return c;
    }

    bool registrada(const std::string& linea) const {
        for (const auto& l : ctx.mEventos.lines())
            if (l == linea) return true;
        return false;
    }
    std::string eventos() const { return ctx.mEventos.text(); }

    // A row of ZELTAR_TIENDAS_ALMACENES_DP for account 1's pick-up branches.
    void sucursal(const std::string& valor, int64_t almacenId) {
        ejecuta("INSERT INTO ZELTAR_TIENDAS_ALMACENES_DP (TIENDA_ALMACEN_DP_ID, TIENDA_LINEA_ID, ALMACEN_ID, VALOR_ALMACEN) "
                "VALUES (GEN_ID(ID_CATALOGOS, 1), :T, :A, :V)",
                {{"T", tiendas[0]}, {"A", almacenId}, {"V", valor}});
    }
};

}  // namespace sorvex::engine::shopify::test
