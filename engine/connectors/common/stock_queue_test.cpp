#include "engine/connectors/common/stock_queue.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/support/fake_ui.h"
#include "tests/support/rows.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"
#include "tests/support/stock_hold.h"
#include "tests/support/store_rows.h"

namespace sorvex::engine::connectors::test {
namespace {

namespace seed = testkit::seed;

// One article with stock in one warehouse and its pair pending for one account, as Ordaxis's trigger
// leaves it; the push is played by the queue's calls alone, and Ordaxis by a second attachment.
class ColaSaldosTest : public ::testing::Test {
protected:
    testkit::SchemaDatabase database;
    testkit::FakeUi ui;
    EngineContext ctx{ui};
    int tienda = 0;
    int64_t almacen = 0, articulo = 0;
    std::unique_ptr<db::Connection> ordaxis = database.connect();
    db::Transaction abierta{*ordaxis};  // a transaction of Ordaxis the test leaves open

    ColaSaldosTest() {
        ctx.connection = database.connect();
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        db::Transaction& tr = *ctx.trTrans;
        tr.start();
        almacen = seed::warehouse(tr);
        tienda = testkit::storeRow(tr, "S", {{"ALMACEN_ID", almacen}});
        articulo = seed::article(tr, {.key = "ART-1", .stock = seed::dec("45"), .warehouseId = almacen});
        tr.commit();
        ejecuta("DELETE FROM ZELTAR_ARTMOD_SALDOS_IN");
        ejecuta("INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) VALUES (-1, " +
                std::to_string(articulo) + ", " + std::to_string(tienda) + ")");
    }

    void ejecuta(const std::string& sql) {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        db::Query(tr, sql).execute();
        tr.commit();
    }
    void cambia(const char* unidades) {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        testkit::cambiaStock(tr, articulo, almacen, seed::dec(unidades));
        tr.commit();
    }
    int64_t pares() {
        return std::stoll(testkit::committedRows(
            database.params(), "SELECT COUNT(*) FROM ZELTAR_ARTMOD_SALDOS_IN WHERE ARTICULO_ID = " +
                                   std::to_string(articulo) + " AND TIENDA_LINEA_ID = " + std::to_string(tienda))[0]);
    }
    std::string unidades() {
        return testkit::committedRows(database.params(),
                                      "SELECT SUM(ENTRADAS_UNIDADES - SALIDAS_UNIDADES) FROM SALDOS_IN WHERE ARTICULO_ID = " +
                                          std::to_string(articulo))[0];
    }
};

// A push of the article: its mark before the stock read, Ordaxis's work while the request is away,
// the shop's acceptance, then the push's end. After the check, what Ordaxis left open ends.
TEST_F(ColaSaldosTest, APairDeletedByAPushIsQueuedAgainExactlyWhenTheStockMayHaveChanged) {
    struct Caso {
        const char* nombre;
        std::function<void()> duranteElEnvio;
        std::function<void()> trasLaRevision;
        int64_t pares;
        const char* existencia;  // the committed stock at the end
    };
    auto abre = [&](const std::string& sql) {
        abierta.start();
        db::Query(abierta, sql).execute();
    };
    const std::string mismaFila = "UPDATE SALDOS_IN SET ENTRADAS_UNIDADES = ENTRADAS_UNIDADES WHERE ARTICULO_ID = " +
                                  std::to_string(articulo);
    const Caso casos[] = {
        {"sin cambio", [] {}, [] {}, 0, "45.00000"},
        {"una fila nueva", [&] { ejecuta("INSERT INTO SALDOS_IN (SALDO_IN_ID, ARTICULO_ID, ALMACEN_ID, ANO, MES, "
                                         "ULTIMO_DIA, ENTRADAS_UNIDADES, SALIDAS_UNIDADES) VALUES (GEN_ID(ID_CATALOGOS, 1), " +
                                         std::to_string(articulo) + ", " + std::to_string(almacen) + ", 2024, 3, 1, 5, 0)"); },
         [] {}, 1, "50.00000"},
        {"un UPDATE de la fila", [&] { cambia("5"); }, [] {}, 1, "55.00000"},
        {"un cambio deshecho antes de la revisión",
         [&] {
             abre("UPDATE SALDOS_IN SET ENTRADAS_UNIDADES = ENTRADAS_UNIDADES + 100 WHERE ARTICULO_ID = " +
                  std::to_string(articulo));
             abierta.rollback();
         },
         [] {}, 0, "55.00000"},
        {"un cambio aún sin commit en la revisión",
         [&] {
             abre("UPDATE SALDOS_IN SET SALIDAS_UNIDADES = SALIDAS_UNIDADES + 3 WHERE SALDO_IN_ID = (SELECT MIN(SALDO_IN_ID) "
                  "FROM SALDOS_IN WHERE ARTICULO_ID = " + std::to_string(articulo) + ")");
         },
         [&] { abierta.commit(); }, 1, "52.00000"},
        // One needless push is the price of telling an open change from none.
        {"una fila bloqueada que no cambia nada", [&] { abre(mismaFila); }, [&] { abierta.rollback(); }, 1,
         "52.00000"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ejecuta("DELETE FROM ZELTAR_ARTMOD_SALDOS_IN");
        ejecuta("INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) VALUES (-1, " +
                std::to_string(articulo) + ", " + std::to_string(tienda) + ")");
        ColaSaldos cola(ctx);
        ctx.trTrans->start();
        cola.anota(*ctx.trTrans, static_cast<int>(articulo), tienda);
        c.duranteElEnvio();
        cola.enviado(static_cast<int>(articulo), tienda);
        cola.confirma(*ctx.trTrans);
        EXPECT_FALSE(ctx.trTrans->isActive());
        c.trasLaRevision();
        EXPECT_EQ(pares(), c.pares);
        EXPECT_EQ(unidades(), c.existencia);
        EXPECT_TRUE(ctx.mEventos.lines().empty());
    }
}

// A push that never reaches its end deletes nothing, whoever commits the run's transaction later; one
// whose article the shop refused (no enviado()) keeps its pair too.
TEST_F(ColaSaldosTest, APushThatDoesNotEndDeletesNoPair) {
    {
        ColaSaldos cola(ctx);
        ctx.trTrans->start();
        cola.anota(*ctx.trTrans, static_cast<int>(articulo), tienda);
        cola.enviado(static_cast<int>(articulo), tienda);
    }
    ctx.trTrans->commit();  // the next account's push commits the run's transaction
    EXPECT_EQ(pares(), 1);

    ColaSaldos cola(ctx);
    ctx.trTrans->start();
    cola.anota(*ctx.trTrans, static_cast<int>(articulo), tienda);
    cola.confirma(*ctx.trTrans);
    EXPECT_EQ(pares(), 1);
}

}  // namespace
}  // namespace sorvex::engine::connectors::test
