/*
 * The constructor prepares everything in a fixed order. It connects, opens the main transaction
 * that ctx carries, seeds the rows and commits them, and then fills the account settings and the
 * two sync periods. Tests call valida, empuja and corre, which run the account check, the article
 * push and the order pull on ctx and on the one token member. The other helpers write and read
 * committed rows on connections of their own, so they see only what has been committed. The id
 * members let tests refer to the seeded rows, and registrada and contiene inspect the event log
 * the runs fill.
 */
#pragma once
// Test fixture of the Magento connector: a fresh company database with the schema and the ERP rows
// the push and the pull need (articles SKU-1 and SKU-2 with price and stock, a freight article, three
// warehouses, cash register with 'O' and 'V' folios, cashier, payment form, sales series, shipping
// method), the Magento account row "G", the settings the loader would give it, and the fake Magento
// store over HTTPS under "tienda.example.com".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/connectors/magento/magento_api.h"
#include "engine/connectors/magento/magento_articles.h"
#include "engine/connectors/magento/magento_orders.h"
#include "engine/core/engine_context.h"
#include "tests/support/fake_magento.h"
#include "tests/support/fake_ui.h"
#include "tests/support/rows.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"
#include "tests/support/store_rows.h"
#include "shared/text_cleaning.h"
#include "shared/transacciones.h"
#include "tests/support/test_ca.h"

namespace sorvex::engine::magento::test {

namespace seed = testkit::seed;
using testkit::FakeMagento;
using testkit::Reply;
using Json = nlohmann::json;

class MagentoTest : public ::testing::Test {
protected:
    testkit::SchemaDatabase database;
    FakeMagento tienda;
    testkit::FakeUi ui;
    // Members are built in declaration order. database and tienda are declared above ctx, so both
    // exist when this initializer asks the fake for the address that "tienda.example.com" must
    // resolve to.
    EngineContext ctx{ui, net::HttpClientSettings{.caFile = testkit::testCaFile(),
                                                  .timeoutMs = 2000,
                                                  .connectTo = {tienda.connectTo("tienda.example.com")}}};
    // One token shared by the three runs. It starts empty.
    std::string token;

    // Ids of the seeded rows. They stay 0 until the constructor fills them.
    int64_t almacen = 0, almacen2 = 0, almacen3 = 0, lista = 0;
    int64_t art1 = 0, art2 = 0, artFlete = 0;
    int64_t caja = 0, cajero = 0, forma = 0, via = 0;
    int idTienda = 0;

    MagentoTest() {
        ctx.connection = database.connect();
        // tr refers to the transaction ctx keeps, so the seeding runs in the same transaction
        // object the code under test later uses.
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        db::Transaction& tr = *ctx.trTrans;
        tr.start();
        almacen = seed::warehouse(tr, "Almacén general", true);
        almacen2 = seed::warehouse(tr, "Almacén Norte");
        almacen3 = seed::warehouse(tr, "Bodega Centro");
        lista = seed::priceList(tr);
        // The account row "G" points at the seeded price list and the general warehouse. Its id is
        // the TIENDA_LINEA_ID every helper below writes.
        idTienda = testkit::storeRow(tr, "G", {{"PRECIO_EMPRESA_ID", lista}, {"ALMACEN_ID", almacen}});
        art1 = seed::article(tr, {.key = "SKU-1", .name = "Playera", .price = seed::dec("100"), .priceListId = lista,
                                  .stock = seed::dec("5"), .warehouseId = almacen, .salesNotes = "Playera de algodón"});
        art2 = seed::article(tr, {.key = "SKU-2", .name = "Gorra", .price = seed::dec("50"), .priceListId = lista,
                                  .stock = seed::dec("2"), .warehouseId = almacen});
        artFlete = seed::article(tr, {.key = "FLETE", .name = "Envío"});
        // The register issues 'O' documents in series A. The next line adds a 'V' folio in series
        // B that starts at 1.
        caja = seed::cashRegister(tr, {.name = "Caja en línea", .warehouseId = almacen, .docType = 'O', .series = "A"});
        seed::cashRegisterFolio(tr, caja, 'V', "B", 1);
        cajero = seed::cashier(tr);
        forma = seed::paymentForm(tr, "Tarjeta Magento", 'O');
        seed::salesSeries(tr, "PE", 'P', 1);
        via = seed::shippingMethod(tr, "Paquetería");
        // Committing here makes the seed visible to the separate connections that filas and
        // ejecuta open.
        tr.commit();

        MagentoSettings& g = ctx.stores.magento;
        g.enabled = true;
        g.URL = "https://tienda.example.com/";
        g.Usuario = "admin";
        g.Contrasena = "secreto";
        g.TipoDocto = "O";
        g.NueCliConsigPed = "N";
        // The settings keep ids as int, so the seeded int64 ids are cast.
        g.CajaID = static_cast<int>(caja);
        g.CajeroID = static_cast<int>(cajero);
        g.FormaCobro = static_cast<int>(forma);
        g.IdAlmacen = static_cast<int>(almacen);
        g.Serie = "PE";
        g.CompUni = "N";
        g.AgregarSerieLote = "N";
        g.AgregaNotas = "NA";
        g.NoSincImg = "S";
        g.NoSincDesc = "N";
        g.PrecioEnTienda = "N";
        g.StockTienda = "N";
        g.TipoStock = "E";
        // An automatic period of two days that starts and ends at the same hour, and a manual
        // period of whole days.
        ctx.dbdtpFechaIni = db::Timestamp{2024, 3, 1, 9, 0, 0, 0};
        ctx.dbdtpFechaFin = db::Timestamp{2024, 3, 3, 9, 0, 0, 0};
        ctx.dbdtpFechaIniMan = db::Timestamp::date(2024, 2, 1);
        ctx.dbdtpFechaFinMan = db::Timestamp::date(2024, 2, 29);
    }

    MagentoSettings& cfg() { return ctx.stores.magento; }

    // The account check on the main transaction, as the push and the pull run it.
    ResultadoValidacionMagento valida() {
        Inicializar_Transacciones(*ctx.trTrans, "S");
        return ValidacionesMagento(ctx, token);
    }
    ResultadoPush empuja() { return ArticulosMagento(ctx, token); }
    connectors::ResultadoPull corre(int lTipo = 2) { return DocumentosMagento(ctx, token, lTipo); }

    // Statements in a committed transaction of their own.
    void ejecuta(const std::string& sql, const std::vector<std::pair<std::string, db::Value>>& params = {}) {
        // A separate connection and transaction, so the statement is committed whatever state the
        // main transaction is in.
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
        // "<ninguna>" stands in for an empty result, so a comparison shows a readable value
        // instead of reading past an empty vector.
        return f.empty() ? std::string("<ninguna>") : f.front();
    }
    // The count is the first column of the single row, parsed with stoll. The table name is pasted
    // into the SQL as given.
    int64_t cuantas(const std::string& tabla) { return std::stoll(uno("SELECT COUNT(*) FROM " + tabla)); }

    // The articles of the account's list, in this order.
    void enLista(const std::vector<int64_t>& articulos) {
        // One list row per article, inserted in vector order. The ids come from the ID_CATALOGOS
        // generator.
        for (int64_t a : articulos)
            ejecuta("INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID) "
                    "VALUES (GEN_ID(ID_CATALOGOS, 1), :A, :T)",
                    {{"A", a}, {"T", idTienda}});
    }
    void enlace(int64_t articulo, const std::string& sku, const std::string& stock = "1") {
        // Records the article as already sent to the account under the given sku, with the sent
        // stock (default "1") stored as a decimal.
        ejecuta("INSERT INTO ZELTAR_ARTICULOS_ENVIADOS (ARTICULO_ENVIADO_ID, TIENDA_LINEA_ID, ARTICULO_ID, ID_TIENDA, "
                "STOCK_ENVIADO) VALUES (-1, :T, :A, :S, :N)",
                {{"T", idTienda}, {"A", articulo}, {"S", sku}, {"N", seed::dec(stock)}});
    }
    void imagen(int64_t articulo, const std::string& ruta) {
        ejecuta("INSERT INTO ZELTAR_IMAGENES_ARTICULOS (ZELTAR_IMAGEN_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID, IMAGEN) "
                "VALUES (GEN_ID(ID_CATALOGOS, 1), :A, :T, :I)",
                {{"A", articulo}, {"T", idTienda}, {"I", ruta}});
    }
    void almacenesCuenta(const std::vector<int64_t>& almacenes) {
        for (int64_t a : almacenes)
            ejecuta("INSERT INTO ZELTAR_TIENDAS_ALMACENES (TIENDA_ALMACEN_ID, TIENDA_LINEA_ID, ALMACEN_ID) "
                    "VALUES (GEN_ID(ID_CATALOGOS, 1), :T, :A)",
                    {{"T", idTienda}, {"A", a}});
    }
    void columnaCuenta(const std::string& columna, const db::Value& valor) {
        // The column name is pasted into the statement, while the value and the account id are
        // bound as parameters.
        ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET " + columna + " = :V WHERE TIENDA_LINEA_ID = :T",
                {{"V", valor}, {"T", idTienda}});
    }
    // A file under the test's folder with these bytes; its full path.
    std::string archivo(const std::string& nombre, const std::string& bytes) {
        const std::filesystem::path p = database.folder() / nombre;
        // Parent folders are created first, so nombre may contain subfolders.
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    // Bytes that open with the signature of the format each function names, followed by filler
    // text.
    static std::string jpeg() { return std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF-datos"; }
    static std::string png() { return std::string("\x89PNG\r\n\x1A\n", 8) + "datos"; }

    bool registrada(const std::string& linea) const {
        // Matches whole event lines exactly. contiene below matches any substring of the full
        // text.
        for (const auto& l : ctx.mEventos.lines())
            if (l == linea) return true;
        return false;
    }
    bool contiene(const std::string& parte) const { return ctx.mEventos.text().find(parte) != std::string::npos; }
    std::string eventos() const { return ctx.mEventos.text(); }
};

}  // namespace sorvex::engine::magento::test
