#include "engine/connectors/common/stock_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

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
    int64_t almacen = 0, articulo = 0, otro = 0;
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
        otro = seed::article(tr, {.key = "ART-2", .stock = seed::dec("10"), .warehouseId = almacen});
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
    int64_t pares(int64_t de = 0) {
        return std::stoll(testkit::committedRows(
            database.params(), "SELECT COUNT(*) FROM ZELTAR_ARTMOD_SALDOS_IN WHERE ARTICULO_ID = " +
                                   std::to_string(de ? de : articulo) + " AND TIENDA_LINEA_ID = " +
                                   std::to_string(tienda))[0]);
    }
    void pendiente(int64_t de) {
        ejecuta("INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) VALUES (-1, " +
                std::to_string(de) + ", " + std::to_string(tienda) + ")");
    }
    // A later run of the account's push: what an earlier check could not queue is queued, then every
    // article with a pending pair goes to the shop, which takes it. Returns the articles sent.
    std::vector<int64_t> corridaSiguiente() {
        ColaSaldos cola(ctx);
        cola.recupera(tienda);
        std::vector<int64_t> enviados;
        for (const std::string& f : testkit::committedRows(
                 database.params(), "SELECT ARTICULO_ID FROM ZELTAR_ARTMOD_SALDOS_IN WHERE TIENDA_LINEA_ID = " +
                                        std::to_string(tienda) + " ORDER BY ARTICULO_ID"))
            enviados.push_back(std::stoll(f));
        if (!ctx.trTrans->isActive()) ctx.trTrans->start();
        for (int64_t a : enviados) cola.anota(*ctx.trTrans, static_cast<int>(a), tienda);
        for (int64_t a : enviados) cola.enviado(static_cast<int>(a), tienda);
        cola.confirma(*ctx.trTrans);
        return enviados;
    }
    std::string unidades() {
        return testkit::committedRows(database.params(),
                                      "SELECT SUM(ENTRADAS_UNIDADES - SALIDAS_UNIDADES) FROM SALDOS_IN WHERE ARTICULO_ID = " +
                                          std::to_string(articulo))[0];
    }
};

// A push of both articles: their marks before the stock read, Ordaxis's work (or a failure) while the
// requests are away, the shop's acceptance, then the push's end. After the check, what Ordaxis left
// open ends. A push whose end fails keeps every pair it could not delete or check: they are still
// pending after the next account's commit, and the next run sends those articles once.
TEST_F(ColaSaldosTest, APairDeletedByAPushIsQueuedAgainExactlyWhenTheStockMayHaveChanged) {
    struct Caso {
        const char* nombre;
        std::function<void()> duranteElEnvio;
        std::function<void()> trasLaRevision;
        int64_t pares;           // the first article's pair, pending after the push
        const char* existencia;  // the first article's committed stock at the end
        int64_t paresOtro = 0;   // the second article's pair
        const char* falla = nullptr;  // the start of confirma()'s error, when it fails
        const char* linea = nullptr;  // the start of the event log's one line, when the check fails
        const char* causa = ": Falla de prueba: lectura de existencias.";  // that line's end
        bool enMemoria = false;  // the first article, in no queue, goes with the account's next push
    };
    auto abre = [&](const std::string& sql) {
        abierta.start();
        db::Query(abierta, sql).execute();
    };
    const std::string mismaFila = "UPDATE SALDOS_IN SET ENTRADAS_UNIDADES = ENTRADAS_UNIDADES WHERE ARTICULO_ID = " +
                                  std::to_string(articulo);
    // The failures, in this test's database only: a delete of the second article's pair, and the commit
    // of a transaction that deleted a pair, fail through the fixture's FX_FALLAS. Made on the engine's
    // attachment, which keeps the database's triggers it read when it attached.
    {
        db::Transaction tr(*ctx.connection);
        tr.start();
        tr.executeImmediate(
            "CREATE TRIGGER PRUEBA_BORRA_PAR FOR ZELTAR_ARTMOD_SALDOS_IN BEFORE DELETE AS "
            "DECLARE VARIABLE X INTEGER; BEGIN "
            "EXECUTE PROCEDURE FX_VERIFICA_FALLA('PRUEBA_BORRA_PAR', OLD.ARTICULO_ID); "
            "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'PAR_BORRADO', '1'); END");
        tr.executeImmediate(
            "CREATE TRIGGER PRUEBA_COMMIT_PARES ON TRANSACTION COMMIT AS BEGIN "
            "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'PAR_BORRADO') = '1') THEN "
            "EXECUTE PROCEDURE FX_VERIFICA_FALLA('PRUEBA_COMMIT_PARES', NULL); END");
        tr.commit();
    }
    auto falla = [&](const char* procedimiento, int64_t de) {
        ejecuta("INSERT INTO FX_FALLAS (FALLA_ID, PROCEDIMIENTO, ARTICULO_ID, MENSAJE) VALUES (-1, '" +
                std::string(procedimiento) + "', " + (de ? std::to_string(de) : std::string("NULL")) +
                ", 'Falla de prueba: " + procedimiento + ".')");
    };
    // The check's reading of the marks fails at its n-th article with an error that is no lock conflict.
    auto fallaLaLectura = [&](int n) {
        auto lecturas = std::make_shared<int>(0);
        ctx.connection->setStatementObserver([lecturas, n](const std::string& sql) {
            if (sql.find("FROM SALDOS_IN WHERE ARTICULO_ID") != std::string::npos && ++*lecturas == n)
                throw db::Error("Falla de prueba: lectura de existencias.");
        });
    };
    // Queueing a pair again fails (the check's own insert).
    auto fallaElEncolado = [&] {
        ctx.connection->setStatementObserver([](const std::string& sql) {
            if (sql.find("INSERT INTO ZELTAR_ARTMOD_SALDOS_IN") != std::string::npos)
                throw db::Error("Falla de prueba: encolado.");
        });
    };
    auto sinFallas = [&] { ctx.connection->setStatementObserver(nullptr); };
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
        // The first article's delete went through; the second one's fails.
        {"un DELETE que falla", [&] { falla("PRUEBA_BORRA_PAR", otro); }, [] {}, 1, "52.00000", 1,
         "Falla de prueba: PRUEBA_BORRA_PAR."},
        {"el commit que falla", [&] { falla("PRUEBA_COMMIT_PARES", 0); }, [] {}, 1, "52.00000", 1,
         "Falla de prueba: PRUEBA_COMMIT_PARES."},
        {"una revisión que falla en su primer artículo", [&] { fallaLaLectura(1); }, sinFallas, 1, "52.00000", 1,
         nullptr, "No se pudieron revisar los cambios de existencia ocurridos durante el envío; los artículos sin "
                  "revisar quedan pendientes de envío para la siguiente sincronización: Falla de prueba: lectura de "
                  "existencias."},
        // The first article was found unchanged: its pair stays deleted.
        {"una revisión que falla tras un artículo sin cambio", [&] { fallaLaLectura(2); }, sinFallas, 0, "52.00000",
         1, nullptr, "No se pudieron revisar los cambios de existencia ocurridos durante el envío; los artículos"},
        {"una revisión que falla tras un artículo cambiado",
         [&] {
             cambia("1");
             fallaLaLectura(2);
         },
         sinFallas, 1, "53.00000", 1, nullptr,
         "No se pudieron revisar los cambios de existencia ocurridos durante el envío; los artículos"},
        // The check read the change, but the pair cannot be queued: the line names the article, and the
        // engine keeps the pair for the account's next push.
        {"un cambio encontrado que no se puede dejar pendiente",
         [&] {
             cambia("1");
             fallaElEncolado();
         },
         sinFallas, 0, "54.00000", 0, nullptr,
         "Los artículos con cambios de existencia ocurridos durante el envío no se pudieron dejar pendientes de "
         "envío: ART-1; se enviarán en la siguiente sincronización de la cuenta",
         ": Falla de prueba: encolado.", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ejecuta("DELETE FROM FX_FALLAS");
        ejecuta("DELETE FROM ZELTAR_ARTMOD_SALDOS_IN");
        pendiente(articulo);
        pendiente(otro);
        ctx.mEventos.clear();
        ColaSaldos cola(ctx);
        ctx.trTrans->start();
        cola.anota(*ctx.trTrans, static_cast<int>(articulo), tienda);
        cola.anota(*ctx.trTrans, static_cast<int>(otro), tienda);
        c.duranteElEnvio();
        cola.enviado(static_cast<int>(articulo), tienda);
        cola.enviado(static_cast<int>(otro), tienda);
        if (c.falla) {
            try {
                cola.confirma(*ctx.trTrans);
                ADD_FAILURE() << "confirma() did not fail";
            } catch (const db::Error& e) {
                EXPECT_THAT(e.what(), ::testing::HasSubstr(c.falla));
            }
        } else {
            EXPECT_NO_THROW(cola.confirma(*ctx.trTrans));
        }
        c.trasLaRevision();
        EXPECT_EQ(pares(), c.pares);
        EXPECT_EQ(pares(otro), c.paresOtro);
        EXPECT_EQ(unidades(), c.existencia);
        if (c.linea) {
            ASSERT_EQ(ctx.mEventos.lines().size(), 1u);
            EXPECT_THAT(ctx.mEventos.lines()[0], ::testing::StartsWith(c.linea));
            EXPECT_THAT(ctx.mEventos.lines()[0], ::testing::EndsWith(c.causa));
        } else {
            EXPECT_TRUE(ctx.mEventos.lines().empty());
        }
        if (!c.falla && !c.linea) continue;

        // The cause is gone; the next account's push commits the run's transaction.
        ejecuta("DELETE FROM FX_FALLAS");
        if (!ctx.trTrans->isActive()) ctx.trTrans->start();
        ctx.trTrans->commit();
        EXPECT_EQ(pares(), c.pares);
        EXPECT_EQ(pares(otro), c.paresOtro);
        std::vector<int64_t> pendientes;
        if (c.pares || c.enMemoria) pendientes.push_back(articulo);
        if (c.paresOtro) pendientes.push_back(otro);
        EXPECT_EQ(corridaSiguiente(), pendientes);
        EXPECT_TRUE(corridaSiguiente().empty()) << "each was sent once";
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
