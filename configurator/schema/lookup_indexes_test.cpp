// The look-up indexes the configurator keeps after the main ladder's steps: created where missing, an
// index already there under its name left alone, and a failure shown once without changing the
// ladder's result.
#include "configurator/schema/lookup_indexes.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "configurator/schema/ladder.h"
#include "platform/db/db.h"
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
    Db()
        : file(testkit::TempDatabase::Options{.copyFrom = testkit::schemaTemplate(kVersionMain, 0)}),
          connection(file.connect()),
          trMetadatos(*connection, db::TxOptions{.lockTimeoutSeconds = 1}) {
        for (const LookupIndex& index : kLookupIndexes) exec(std::string("DROP INDEX ") + index.name);
    }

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

}  // namespace
}  // namespace sorvex::schema
