// The plans of the statements an article push runs once per article (the data gatherers and the
// listing links), read on a database at 107 whose look-up indexes the configurator has created: the
// link and snapshot look-ups use their indexes, and no statement reads a table that grows with the
// catalogue from end to end. The same holds for the statements of the changed-articles procedure.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/article_data.h"
#include "engine/core/engine_context.h"
#include "engine/core/listing_links.h"
#include "platform/db/db.h"
#include "tests/support/fake_ui.h"
#include "tests/support/plans.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"

namespace sorvex::engine::article_test {
namespace {

namespace seed = testkit::seed;

struct Seeded {
    int article = 0;
    int priceList = 0;
    int customerType = 0;
    int warehouse = 0;
    std::map<std::string, int> stores;  // store code -> TIENDA_LINEA_ID
};

// One article with its key, price, stock and line; a store account of each kind whose gatherer path
// needs no store request; the article in each account's snapshot of run 1, with a listing link and,
// for Shopify, in the account's list with its line's product type.
Seeded seedCatalogue(db::Connection& connection) {
    db::Transaction tr(connection);
    tr.start();
    Seeded s;
    s.priceList = static_cast<int>(seed::priceList(tr));
    s.warehouse = static_cast<int>(seed::warehouse(tr));
    s.customerType = static_cast<int>(seed::customerType(tr, "Tiendas"));
    seed::customer(tr, {.typeId = s.customerType});
    const int64_t line = seed::line(tr, "Línea");
    s.article = static_cast<int>(seed::article(tr, {.key = "ART-1", .price = seed::dec("100"),
                                                    .priceListId = s.priceList, .stock = seed::dec("3"),
                                                    .warehouseId = s.warehouse, .lineId = line}));
    for (const std::string code : {"O", "S", "PS", "E", "M"}) {
        const int id = static_cast<int>(seed::newId(tr));
        s.stores[code] = id;
        db::Query store(tr, "INSERT INTO ZELTAR_TIENDAS_LINEA (TIENDA_LINEA_ID, HABILITAR, TIENDA, CALCULAR_EXISTENCIA, "
                            "OPCION_ALMACEN, INDICAR_DESCRIPCION, VENDER_SIN_EXISTENCIA, MONEDA_ID) "
                            "VALUES (:ID, 'S', :TIENDA, 'N', 'L', 'NV', 'N', 1)");
        store.setParam("ID", id);
        store.setParam("TIENDA", code);
        store.execute();
        db::Query warehouse(tr, "INSERT INTO ZELTAR_TIENDAS_ALMACENES (TIENDA_ALMACEN_ID, TIENDA_LINEA_ID, ALMACEN_ID) "
                                "VALUES (:ID, :T, :A)");
        warehouse.setParam("ID", seed::newId(tr));
        warehouse.setParam("T", id);
        warehouse.setParam("A", s.warehouse);
        warehouse.execute();
        db::Query snapshot(tr, "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, ID_PRINCIPAL, ID_SECUNDARIO, SKU, "
                               "TIENDA, PROCESO, ES_VARIANTE) VALUES (-1, '100', '200', 'ART-1', :T, 1, 'N')");
        snapshot.setParam("T", id);
        snapshot.execute();
        db::Query link(tr, "INSERT INTO ZELTAR_ARTICULOS_ENVIADOS (ARTICULO_ENVIADO_ID, TIENDA_LINEA_ID, ARTICULO_ID, "
                           "ID_TIENDA, STOCK_ENVIADO) VALUES (-1, :T, :A, '100', 1)");
        link.setParam("T", id);
        link.setParam("A", s.article);
        link.execute();
    }
    db::Query list(tr, "INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, "
                       "TIENDA_LINEA_ID) VALUES (:ID, :A, :T)");
    list.setParam("ID", seed::newId(tr));
    list.setParam("A", s.article);
    list.setParam("T", s.stores["S"]);
    list.execute();
    db::Query lineType(tr, "INSERT INTO ZELTAR_CATEGORIAS_LINEAS (ZELTAR_CATEGORIA_LINEA_ID, LINEA_ARTICULO_ID, "
                           "INFO_ADICIONAL_1, TIENDA_LINEA_ID) VALUES (:ID, :L, 'Ropa', :T)");
    lineType.setParam("ID", seed::newId(tr));
    lineType.setParam("L", line);
    lineType.setParam("T", s.stores["S"]);
    lineType.execute();
    tr.commit();
    return s;
}

// Every statement of the gatherers and the listing links, run once on the engine's own connection.
void runEveryPerArticleStatement(EngineContext& ctx, const Seeded& s) {
    for (const auto& [code, id] : s.stores) {
        if (code == "E") continue;  // the older gatherer's store
        DatosArticuloEntrada e;
        e.OpcionAlm = "L";
        e.Tienda = code;
        e.IdTienda = id;
        e.PrecioID = s.priceList;
        e.ArticuloID = s.article;
        e.RolclaveID = static_cast<int>(seed::kPrincipalKeyRole);
        e.TipoStock = "D";
        e.gProceso = 1;
        e.EsCatalogo = "S";  // Mercado Libre: a catalogue listing without id, so nothing is asked of the store
        e.cuenta.AgregaNotas = "NV";
        e.cuenta.SincTitulo = "NA";
        e.cuenta.TipoClienteID = s.customerType;
        e.cuenta.PrecioEnTienda = code == "M" ? "S" : "N";
        DatosArticuloResultado r;
        DatosProcesarArtV2(ctx, e, r);
        EXPECT_EQ(r.TipoEnvio, code == "M" ? "Create" : "Update") << code << "\n" << ctx.mEventos.text();
    }
    {
        DatosArtEntrada e{.OpcionAlm = "T", .Tienda = "E", .IdTienda = s.stores.at("E"), .AlmacenId = s.warehouse,
                          .PrecioID = s.priceList, .ArticuloID = s.article,
                          .RolClaveID = static_cast<int>(seed::kPrincipalKeyRole), .TipoStock = "A", .gProceso = 1};
        DatosArtResultado r;
        DatosProcesarArt(ctx, e, r);
        EXPECT_EQ(r.IDProdEnTienda, "100");
    }
    {
        DatosVarianteEntrada e{.OpcionAlm = "L", .Tienda = "S", .NomVar = "200", .IdTienda = s.stores.at("S"),
                               .PrecioID = s.priceList, .ArticuloID = s.article, .TipoStock = "D",
                               .TipoClienteID = s.customerType};
        DatosVarianteResultado r;
        DatosProcesarVariante(ctx, e, r);
        EXPECT_EQ(r.ID_PRINCIPAL, "100");
    }
    ProcesarArticulos(ctx, "N", s.stores.at("O"), s.article, "101", seed::dec("2"));
    ProcesarArticulos(ctx, "S", s.stores.at("O"), s.article, "101", seed::dec("2"));
}

// Statement -> plan, for every statement the gatherers and the listing links ran.
class ArticlePlans : public ::testing::Test {
protected:
    ArticlePlans() {
        ctx.connection = database.connect();
        const Seeded s = seedCatalogue(*database.connect());
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        ctx.trTrans->start();
        runEveryPerArticleStatement(ctx, s);
        ctx.trTrans->rollback();
        plans = testkit::preparedPlans(*ctx.connection);
    }

    testkit::SchemaDatabase database;
    testkit::FakeUi ui;
    EngineContext ctx{ui};
    std::map<std::string, std::string> plans;
};

TEST_F(ArticlePlans, TheLinkAndSnapshotLookUpsUseTheirIndexes) {
    struct Case {
        const char* statement;  // a piece of the statement's text
        const char* index;
        int statements;         // how many statements have that piece
    };
    const Case cases[] = {
        {"FROM ZELTAR_ARTICULOS_ENVIADOS WHERE TIENDA_LINEA_ID", "ZELTAR_ARTICULOS_ENVIADOS_IDX1", 1},
        {"UPDATE ZELTAR_ARTICULOS_ENVIADOS", "ZELTAR_ARTICULOS_ENVIADOS_IDX1", 1},
        {"WHERE UPPER(SKU) = UPPER(", "ZELTAR_PRODUCTOS_TEMP_IDX1", 2},  // the gatherer and the eBay gatherer
        {"AND UPPER(ID_SECUNDARIO) = UPPER(", "ZELTAR_PRODUCTOS_TEMP_IDX2", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        const std::map<std::string, std::string> found = testkit::plansWith(plans, c.statement);
        EXPECT_EQ(found.size(), static_cast<size_t>(c.statements));
        // Alone: an index ANDed beside it would be read over its whole range (the account's run).
        for (const auto& [sql, plan] : found)
            EXPECT_NE(plan.find(std::string("INDEX (") + c.index + ")"), std::string::npos) << sql << "\n" << plan;
    }
}

TEST_F(ArticlePlans, NoStatementReadsATableThatGrowsWithTheCatalogueWhole) {
    // What may be read from end to end: nothing here grows with the number of articles.
    const std::set<std::string> small = {
        "MONEDAS",                   // the currencies
        "CLIENTES",                  // first customer of a type (FIRST 1); the ERP's table
        "ZELTAR_CATEGORIAS_LINEAS",  // a row per line and store
        "GET_PRECIO_ART",            // the ERP's price procedure, not a table
    };
    ASSERT_GE(plans.size(), 20u);
    for (const std::string& read : testkit::wholeReadsOutside(plans, small)) ADD_FAILURE() << read;
}

// The statements of the changed-articles procedure as its stored source has them: every SELECT up to
// its INTO, the procedure's variables left as named parameters. The optimiser plans a selectable
// procedure as one NATURAL read, so its statements are planned one by one.
std::vector<std::string> changedArticlesStatements(db::Connection& connection) {
    db::Transaction tr(connection);
    tr.start();
    db::Query q(tr, "SELECT RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES "
                    "WHERE RDB$PROCEDURE_NAME = 'ZELTAR_ARTICULOS_MODIFICADOS'");
    q.execute();
    EXPECT_TRUE(q.next());
    const std::string source = q.field(0).asString();
    std::vector<std::string> statements;
    for (size_t at = source.find("SELECT "); at != std::string::npos; at = source.find("SELECT ", at + 1)) {
        const size_t into = source.find(" INTO ", at);
        if (into == std::string::npos) break;
        statements.push_back(source.substr(at, into - at));
        at = into;  // a sub-select belongs to the statement just taken
    }
    return statements;
}

TEST(ChangedArticlesPlans, NoStatementReadsATableOfTheSystemThatGrowsWithTheCatalogueWhole) {
    testkit::SchemaDatabase database;
    const std::unique_ptr<db::Connection> connection = database.connect();
    const std::vector<std::string> statements = changedArticlesStatements(*connection);
    ASSERT_EQ(statements.size(), 10u);
    std::map<std::string, std::string> plans;
    {
        db::Transaction tr(*connection);
        tr.start();
        for (const std::string& sql : statements) plans[sql] = db::Query(tr, sql).plan();
    }
    // What may be read from end to end, once per call.
    const std::set<std::string> small = {
        "CLIENTES",                    // first customer of a type (FIRST 1)
        "ZELTAR_ARTMOD_SALDOS_IN",     // the stock changes waiting to be sent, deleted once sent
        "ARTICULOS",                   // the ERP's tables, whose modification dates the ERP does not index:
        "PRECIOS_ARTICULOS",           // read once per call, each row then finds its list row by index
        "POLITICAS_DSCTOS_PROMOCION",  // the discount policies, a few per company
        "POLITICAS_PRECIOS_CLIENTES",
        "GET_POLS_DSCTO_PROMO",  // the ERP's procedures, not tables
        "GET_POLS_DSCTO_ARTCLI",
    };
    for (const std::string& read : testkit::wholeReadsOutside(plans, small)) ADD_FAILURE() << read;
}

}  // namespace
}  // namespace sorvex::engine::article_test
