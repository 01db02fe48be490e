// The look-up indexes the configurator keeps after the main ladder's steps: created where missing, an
// index already there under its name left alone, a failure shown once without changing the ladder's
// result, and the retired ones (those an earlier configurator kept on the ERP's customer tables among
// them) dropped without waiting for another user.
#include "configurator/schema/lookup_indexes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "configurator/schema/ladder.h"
#include "fixtures/ordaxis/make_demo.h"
#include "platform/db/db.h"
#include "tests/support/company_db.h"
#include "tests/support/fake_ui.h"
#include "tests/support/schema_db.h"
#include "tests/support/temp_database.h"

namespace sorvex::schema {
namespace {

using testkit::FakeUi;

// A company database at 107 whose look-up indexes are gone, as in one upgraded by an earlier
// configurator, with the configurator's metadata transaction on it (a short lock timeout, so that a
// table another user is writing fails fast).
struct Db {
    Db() : Db(testkit::schemaTemplate(kVersionMain, 0), db::TxOptions{.lockTimeoutSeconds = 1}) {
        for (const LookupIndex& index : kLookupIndexes) exec(std::string("DROP INDEX ") + index.name);
    }

    // A copy of `from` as it is, with the metadata transaction made with `metadatos`.
    Db(const std::filesystem::path& from, db::TxOptions metadatos)
        : file(testkit::TempDatabase::Options{.copyFrom = from}),
          connection(file.connect()),
          trMetadatos(*connection, metadatos) {}

    bool ladder() {
        ui = std::make_unique<FakeUi>();
        return ActualizaMetadatos(trMetadatos, *ui, testkit::installedSchemaFiles());
    }

    void exec(const std::string& sql) {
        db::Transaction tr(*connection);
        tr.start();
        tr.executeImmediate(sql);
        tr.commit();
    }

    // Name -> RDB$INDEX_ID of the look-up indexes present.
    std::map<std::string, int64_t> present() {
        db::Transaction tr(*connection);
        tr.start();
        std::map<std::string, int64_t> out;
        for (const LookupIndex& index : kLookupIndexes) {
            db::Query q(tr, "SELECT RDB$INDEX_ID FROM RDB$INDICES WHERE RDB$INDEX_NAME = :NOMBRE");
            q.setParam("NOMBRE", index.name);
            q.execute();
            if (q.next()) out[index.name] = q.field(0).asInt();
        }
        return out;
    }

    int version() {
        db::Transaction tr(*connection);
        tr.start();
        db::Query q(tr, "SELECT MAX(VERSION) FROM ZELTAR_VERSION");
        q.execute();
        q.next();
        return static_cast<int>(q.field(0).asInt());
    }

    std::vector<std::string> boxes() const { return ui->texts(); }

    // The names of the indexes on the ERP's customer tables.
    std::set<std::string> onCustomerTables() { return indexesOnCustomerTables(*connection); }

    static std::set<std::string> indexesOnCustomerTables(db::Connection& connection) {
        db::Transaction tr(connection);
        tr.start();
        db::Query q(tr, "SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES "
                        "WHERE RDB$RELATION_NAME IN ('CLIENTES', 'DIRS_CLIENTES')");
        q.execute();
        std::set<std::string> names;
        while (q.next()) names.insert(q.field(0).asString());
        return names;
    }

    testkit::TempDatabase file;
    std::unique_ptr<db::Connection> connection;
    db::Transaction trMetadatos;
    std::unique_ptr<FakeUi> ui;
};

TEST(LookupIndexes, MissingOnesAreCreatedAtTheNextStartAndASecondStartDoesNothing) {
    Db db;
    // One of them was already created by hand under its name: it stays as it is.
    db.exec(createStatement(kLookupIndexes[0]));
    const int64_t byHand = db.present().at(kLookupIndexes[0].name);
    // An earlier configurator kept the snapshot's index led by the run: it goes.
    db.exec("CREATE INDEX ZELTAR_PRODUCTOS_TEMP_IDX3 ON ZELTAR_PRODUCTOS_TEMP (PROCESO, TIENDA, SKU)");
    auto retirados = [&db] {
        db::Transaction tr(*db.connection);
        tr.start();
        db::Query q(tr, "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'ZELTAR_PRODUCTOS_TEMP_IDX3'");
        q.execute();
        q.next();
        return q.field(0).asInt();
    };
    ASSERT_EQ(retirados(), 1);

    ASSERT_TRUE(db.ladder());
    EXPECT_TRUE(db.boxes().empty()) << ::testing::PrintToString(db.boxes());
    const auto first = db.present();
    ASSERT_EQ(first.size(), std::size(kLookupIndexes));
    EXPECT_EQ(first.at(kLookupIndexes[0].name), byHand);
    EXPECT_EQ(retirados(), 0);

    ASSERT_TRUE(db.ladder());
    EXPECT_TRUE(db.boxes().empty()) << ::testing::PrintToString(db.boxes());
    EXPECT_EQ(db.present(), first);
    EXPECT_EQ(db.version(), kVersionMain);
}

// An index created on an empty table keeps the selectivity of an empty table until it is measured
// again: the list's by-article index would look no better than its by-store one.
TEST(LookupIndexes, TheSelectivityOfTheSystemsOwnIndexesIsMeasuredAgain) {
    Db db;
    {
        db::Transaction tr(*db.connection);
        tr.start();
        for (int articulo = 1; articulo <= 100; ++articulo) {
            db::Query q(tr, "INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, "
                            "TIENDA_LINEA_ID) VALUES (:ID, :ARTICULO, 1)");
            q.setParam("ID", articulo);
            q.setParam("ARTICULO", articulo);
            q.execute();
        }
        tr.commit();
    }
    auto selectividad = [&db](const char* index) {
        db::Transaction tr(*db.connection);
        tr.start();
        db::Query q(tr, "SELECT RDB$STATISTICS FROM RDB$INDICES WHERE RDB$INDEX_NAME = :NOMBRE");
        q.setParam("NOMBRE", index);
        q.execute();
        return q.next() ? q.field(0).asDouble() : -1.0;
    };
    EXPECT_EQ(selectividad("ZELTAR_CATEGORIAS_ARTICULO_IDX2"), 0.0);

    ASSERT_TRUE(db.ladder());
    EXPECT_TRUE(db.boxes().empty()) << ::testing::PrintToString(db.boxes());
    EXPECT_NEAR(selectividad("ZELTAR_CATEGORIAS_ARTICULO_IDX2"), 0.01, 1e-6);  // one row per article
    EXPECT_NEAR(selectividad("ZELTAR_CATEGORIAS_ARTICULO_IDX1"), 1.0, 1e-6);  // one store
}

TEST(LookupIndexes, ATableInUseIsNamedInOneBoxTheLadderSucceedsAndTheNextStartCreatesTheRest) {
    Db db;
    {
        // Another user of the company database is writing the catalogue snapshot.
        auto other = db.file.connect();
        db::Transaction tr(*other);
        tr.start();
        db::Query q(tr, "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, SKU, TIENDA, PROCESO) VALUES (-1, 'A', 1, 1)");
        q.execute();

        EXPECT_TRUE(db.ladder());
        EXPECT_EQ(db.boxes(), std::vector<std::string>{
                                  "No fue posible crear los índices de consulta ZELTAR_PRODUCTOS_TEMP_IDX1, "
                                  "ZELTAR_PRODUCTOS_TEMP_IDX2, ZELTAR_PRODUCTOS_TEMP_IDX4, "
                                  "ZELTAR_PRODUCTOS_TEMP_IDX5. La sincronización funciona sin ellos, pero más lenta. "
                                  "Verifique que no haya usuarios conectados y vuelva a intentarlo."});
        EXPECT_EQ(db.present().size(), std::size(kLookupIndexes) - 4);  // the other tables' ones
        EXPECT_EQ(db.version(), kVersionMain);
    }

    EXPECT_TRUE(db.ladder());
    EXPECT_TRUE(db.boxes().empty()) << ::testing::PrintToString(db.boxes());
    EXPECT_EQ(db.present().size(), std::size(kLookupIndexes));
}

// The indexes an earlier configurator kept on the ERP's customer tables, as it created them.
const char* const kOnCustomerTables[] = {
    "CREATE INDEX ZELTAR_CLIENTES_IDX1 ON CLIENTES COMPUTED BY (UPPER(NOMBRE))",
    "CREATE INDEX ZELTAR_DIRS_CLIENTES_IDX1 ON DIRS_CLIENTES COMPUTED BY (UPPER(NOMBRE_CONSIG))",
    "CREATE INDEX ZELTAR_DIRS_CLIENTES_IDX2 ON DIRS_CLIENTES (CLIENTE_ID, NOMBRE_CONSIG)",
};

// The ERP's own indexes on its customer tables: those of its company database before any schema.
std::set<std::string> erpsOwnOnCustomerTables() {
    testkit::CompanyDatabase company;
    auto connection = company.connect();
    return Db::indexesOnCustomerTables(*connection);
}

// After a start, a new demo database and one where an earlier configurator left its indexes on the
// ERP's customer tables both have there the ERP's own indexes only, and every look-up index of the
// system's own tables.
TEST(LookupIndexes, AStartLeavesTheErpsCustomerTablesWithTheErpsOwnIndexesOnly) {
    testkit::TempDatabase carpeta;
    const std::filesystem::path demo = carpeta.folder() / "DEMO.FDB";
    ASSERT_TRUE(fixture::makeDemo(demo));
    const std::set<std::string> erp = erpsOwnOnCustomerTables();
    ASSERT_TRUE(erp.count("DIRS_CLIENTES_CLIENTE"));

    struct Case {
        const char* name;
        std::function<std::unique_ptr<Db>()> make;
    };
    const Case cases[] = {
        {"a new demo database",
         [&demo] { return std::make_unique<Db>(demo, db::TxOptions{.lockTimeoutSeconds = 1}); }},
        {"a database with the three indexes an earlier configurator kept",
         [] {
             auto db = std::make_unique<Db>();
             for (const char* create : kOnCustomerTables) db->exec(create);
             EXPECT_EQ(db->onCustomerTables().size(), std::size(kOnCustomerTables) + 3);
             return db;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Db> db = c.make();
        ASSERT_TRUE(db->ladder());
        EXPECT_TRUE(db->boxes().empty()) << ::testing::PrintToString(db->boxes());
        EXPECT_EQ(db->onCustomerTables(), erp);
        EXPECT_EQ(db->present().size(), std::size(kLookupIndexes));
        EXPECT_EQ(db->version(), kVersionMain);
    }
}

// Another connection is in the middle of its work on the customers when ConfigSorvex starts: the start
// never waits for it (the metadata transaction here would wait without limit, so a wait would never
// end) and shows no box. Firebird drops an index under another user's uncommitted write at once; an
// index a statement of another connection reads through (the engine keeps its look-up of a customer by
// name prepared) cannot be dropped until that statement goes, so it stays until a later start.
TEST(LookupIndexes, AnOldIndexOnACustomerTableInUseIsDroppedWithoutWaiting) {
    struct Case {
        const char* name;
        std::function<void(db::Transaction&)> work;  // on the other connection, left open
        bool keptAtFirst;
    };
    const Case cases[] = {
        {"an uncommitted write",
         [](db::Transaction& tr) {
             db::Query(tr, "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE) VALUES (-77, 'CLIENTE EN CAPTURA')").execute();
         },
         false},
        {"an uncommitted write and a prepared look-up by name that reads through the index",
         [](db::Transaction& tr) {
             db::Query(tr, "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE) VALUES (-77, 'CLIENTE EN CAPTURA')").execute();
             db::Query q(tr, "SELECT CLIENTE_ID FROM CLIENTES WHERE UPPER(NOMBRE) = UPPER(:NOMBRE)");
             q.setParam("NOMBRE", "Cliente en captura");
             q.execute();
             EXPECT_TRUE(q.next());
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Db db(testkit::schemaTemplate(kVersionMain, 0), db::TxOptions{.lockTimeoutSeconds = -1});
        db.exec(kOnCustomerTables[0]);
        {
            auto otra = db.file.connect();
            db::Transaction tr(*otra);
            tr.start();
            c.work(tr);

            EXPECT_TRUE(db.ladder());
            EXPECT_TRUE(db.boxes().empty()) << ::testing::PrintToString(db.boxes());
            EXPECT_EQ(db.onCustomerTables().count("ZELTAR_CLIENTES_IDX1"), c.keptAtFirst ? 1u : 0u);
            EXPECT_EQ(db.present().size(), std::size(kLookupIndexes));
            tr.commit();
        }
        EXPECT_TRUE(db.ladder());
        EXPECT_TRUE(db.boxes().empty()) << ::testing::PrintToString(db.boxes());
        EXPECT_EQ(db.onCustomerTables(), erpsOwnOnCustomerTables());
    }
}

}  // namespace
}  // namespace sorvex::schema
