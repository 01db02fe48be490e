// What a crash, a failing order or a failing page leaves behind, and that a rerun writes every order
// exactly once.
#include "engine/connectors/mercadolibre/mercadolibre_worker.h"
#include "engine/connectors/mercadolibre/mercadolibre_lookups.h"

#include <gmock/gmock.h>

#include <map>
#include <set>

#include "engine/connectors/mercadolibre/mercadolibre_test_support.h"
#include "tests/support/child_run.h"
#include "tests/support/rows.h"
#include "tests/support/stock_hold.h"

namespace sorvex::engine::mercadolibre::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Fixture for the crash, failure and rerun checks: on top of PullTest's seeded company it adds
// five standard orders, a way to make the notices' commit fail, and reads of what was actually
// committed.
class ReliabilityTest : public PullTest {
protected:
    // Five orders; the third one's article is `articuloTercero`, the others article A.
    void cincoPedidos(int64_t articuloTercero = 0) {
        // The ids run from "1000001" to "1000005", and 'A' + i names the buyers "Comprador B" to
        // "Comprador F". Each order therefore has its own buyer, which the customer count in the
        // failing-order test relies on.
        for (int i = 1; i <= 5; ++i) {
            // Passing articuloB makes the third order's line B-2. Any other value, including the
            // default, keeps every order on A-1.
            const std::string sku = i == 3 && articuloTercero == articuloB ? "B-2" : "A-1";
            pedido({.id = "100000" + std::to_string(i), .lineas = {{.sku = sku, .bruto = 100}}}, 1,
                   "Comprador " + std::string(1, static_cast<char>('A' + i)));
        }
    }

    // In this test's database only: deleting the mailed notices marks the transaction, whose commit
    // then fails.
    void fallaElCommitDeLosAvisos() {
        // The context variable lives in USER_TRANSACTION scope, so it marks only the transaction
        // that deleted a notice and vanishes with it.
        tr().executeImmediate(
            "CREATE TRIGGER PRUEBA_AVISOS_BORRADOS FOR ZELTAR_DOCTOS_X_NOTIFICAR AFTER DELETE AS "
            "DECLARE VARIABLE X INTEGER; BEGIN X = RDB$SET_CONTEXT('USER_TRANSACTION', 'AVISOS', '1'); END");
        // A database trigger on TRANSACTION COMMIT that raises an exception makes the commit
        // itself fail, after everything else in the transaction has run.
        tr().executeImmediate(
            "CREATE TRIGGER PRUEBA_COMMIT_AVISOS ON TRANSACTION COMMIT AS BEGIN "
            "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'AVISOS') = '1') THEN "
            "EXCEPTION FX_FALLA_FORZADA 'Falla de prueba: avisos.'; END");
        // This commit does not trip the new trigger, because no notice was deleted in it and
        // AVISOS is unset.
        confirma();
    }

    // Reads through database.params() instead of tr(), so the checks see what the pull committed
    // rather than what the fixture's own open transaction holds.
    std::vector<std::string> durables(const std::string& sql) { return testkit::committedRows(database.params(), sql); }
    std::vector<std::string> marcasYFolios() {
        // One row per processed-order mark: store order id, folio, and how many DOCTOS_PV rows
        // carry that folio. A correct mark reads like "1000001 | M00000001 | 1".
        return durables("SELECT M.ID_TIENDA, M.FOLIO_ORDAXIS, (SELECT COUNT(*) FROM DOCTOS_PV D WHERE "
                        "D.FOLIO = M.FOLIO_ORDAXIS) FROM ZELTAR_VENTAS_PROCESADAS M ORDER BY M.ID_TIENDA");
    }
};

TEST_F(ReliabilityTest, AKilledPullLeavesNothingAndTheRerunsWriteEachOrderOnce) {
    cincoPedidos();
    // The same test rerun as a child process. Its constructor seeded its own database, and the
    // pull then runs against the parent's.
    if (testkit::isChild()) {
        // The parent's database, not this process's copy (the seeds made the same ids in both).
        ASSERT_EQ(std::to_string(caja), testkit::childValue("CAJA"));
        // The old transaction is dropped before its connection is replaced.
        ctx.trTrans.reset();
        ctx.connection = testkit::attachParentDatabase(database.params());
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        ctx.trTrans->start();
        // Echoes the event lines to the child's output, which is where runChild watches for its
        // trigger line.
        testkit::echo(ctx.mEventos);
        DocumentosMercadoLibre(ctx, 1, 2);
        return;
    }
    // The child is killed when it prints the start of order 1000004, that is, after three orders
    // were written but before the run ends.
    const testkit::ChildRunResult hijo = testkit::runChild(
        "Procesando venta 1000004", {{"DB", database.path().string()}, {"CAJA", std::to_string(caja)}});
    ASSERT_TRUE(hijo.killed) << ::testing::PrintToString(hijo.lines);
    EXPECT_TRUE(std::any_of(hijo.lines.begin(), hijo.lines.end(),
                            [](const std::string& l) { return l == "Documento creado: M00000003"; }))
        << "three orders were written before the kill";
    // Nothing of the killed run survives, so all of a run's writes sit in one uncommitted
    // transaction until the end.
    EXPECT_TRUE(marcasYFolios().empty());
    EXPECT_EQ(durables("SELECT COUNT(*) FROM DOCTOS_PV"), std::vector<std::string>{"0"});

    // The rerun starts the folios again at M00000001, so the killed run did not advance the series
    // durably.
    EXPECT_EQ(corre().creados, 5);
    EXPECT_THAT(marcasYFolios(),
                ElementsAre("1000001 | M00000001 | 1", "1000002 | M00000002 | 1", "1000003 | M00000003 | 1",
                            "1000004 | M00000004 | 1", "1000005 | M00000005 | 1"));
    // A third run finds every order marked and writes nothing.
    EXPECT_EQ(corre().creados, 0);
    EXPECT_EQ(durables("SELECT COUNT(*) FROM DOCTOS_PV"), std::vector<std::string>{"5"});
}

TEST_F(ReliabilityTest, AFailingOrderLeavesNothingAndTheRerunWritesOnlyIt) {
    seed::failProcedure(tr(), "PRECIO_CON_IMPTO", articuloB);
    // Committed because the pull starts by rolling back.
    confirma();
    cincoPedidos(articuloB);
    const int64_t clientes = cuenta("CLIENTES");

    EXPECT_EQ(corre().creados, 4);

    // The failed order took no folio: 1000004 gets M00000003.
    EXPECT_THAT(marcasYFolios(),
                ElementsAre("1000001 | M00000001 | 1", "1000002 | M00000002 | 1", "1000004 | M00000003 | 1",
                            "1000005 | M00000004 | 1"));
    EXPECT_EQ(cuenta("CLIENTES"), clientes + 4) << "the third buyer's customer went with its order";
    EXPECT_TRUE(std::any_of(ctx.mEventos.lines().begin(), ctx.mEventos.lines().end(), [](const std::string& l) {
        return l.starts_with("Error al procesar documento 1000003: ");
    }));

    tr().executeImmediate("DELETE FROM FX_FALLAS");
    confirma();
    EXPECT_EQ(corre().creados, 1);
    // Index 2 because the rows are ordered by store id. The retried order takes the next free
    // folio, M00000005.
    EXPECT_EQ(marcasYFolios().at(2), "1000003 | M00000005 | 1");
    EXPECT_EQ(cuenta("DOCTOS_PV"), 5);
}

TEST_F(ReliabilityTest, ATimeOutOnTheSecondPageRollsTheWholeRunBack) {
    cincoPedidos();
    // Claims 60 orders for the seller, so the pull asks for a second page.
    ml.totalOrdenes(aplicacionDe(1).userId, 60);
    const Reply sigue = FakeMercadoLibre::sigue();
    // The third search request is answered too late.
    ml.guion(Ruta::Busqueda, {sigue, sigue, FakeMercadoLibre::tardia(testkit::kLateReply)});

    const auto r = corre();

    EXPECT_FALSE(r.ok);
    // The run's last event line is the time-out text.
    EXPECT_EQ(ctx.mEventos.lines().back(), std::string(textos::kTiempoAgotado));
    EXPECT_TRUE(marcasYFolios().empty());
    EXPECT_EQ(cuenta("DOCTOS_PV"), 0);
    // The store log row is the one write that outlives the rollback, and it already holds the last
    // order's line.
    const auto log = durables("SELECT \"LOG\" FROM ZELTAR_LOG_EVENTOS");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_THAT(log[0], HasSubstr("Procesando venta 1000005"));

    ml.ordenes(aplicacionDe(1).userId, ordenesDe[aplicacionDe(1).userId]);  // the count is right again
    EXPECT_EQ(corre().creados, 5);
    EXPECT_EQ(marcasYFolios().size(), 5u);
}

TEST_F(ReliabilityTest, BuyerMessagesGoOutOnceAfterTheCommit) {
    MercadoLibreSettings& s = ctx.stores.mercadoLibre[0];
    // NotPushML "S" turns on the buyer message after each written order.
    s.NotPushML = "S";
    s.MensajePushML = "Gracias por tu compra";
    const std::string vendedor = aplicacionDe(1).userId;
    auto dosPedidos = [&] {
        // Clears the list so each scenario's fake holds only these two orders.
        ordenesDe.clear();
        // The first order belongs to pack 5100001. The second has no pack, and its message goes to
        // its own order id, as ordenDe maps it.
        pedido({.id = "1100001", .packId = "5100001", .lineas = {{.sku = "A-1", .bruto = 100}}});
        pedido({.id = "1100002", .lineas = {{.sku = "A-1", .bruto = 100}}});
        ml.totalOrdenes(vendedor, 60);  // a second page, empty
    };
    // What a second connection sees of the message's order when the message arrives.
    const std::map<std::string, std::string> ordenDe = {{"5100001", "1100001"}, {"1100002", "1100002"}};
    std::vector<std::string> vistas;
    // While the engine waits for each message's reply, a committed read checks whether that
    // order's mark is already durable. "1" means the order was committed before its message went
    // out.
    ml.alRecibir(Ruta::Mensaje, [&](const RecordedRequest& r) {
        // The last path segment is the pack id.
        const std::string pack = r.path().substr(r.path().rfind('/') + 1);
        const auto marca = durables("SELECT COUNT(*) FROM ZELTAR_VENTAS_PROCESADAS WHERE ID_TIENDA = '" +
                                    ordenDe.at(pack) + "'");
        vistas.push_back(pack + ": " + marca.at(0));
    });
    size_t desde = 0;  // the messages of earlier scenarios
    auto paquetes = [&] {
        std::vector<std::string> out;
        const auto todas = ml.solicitudes(Ruta::Mensaje);
        for (size_t i = desde; i < todas.size(); ++i) out.push_back(todas[i].path());
        return out;
    };
    const Reply sigue = FakeMercadoLibre::sigue();
    // The message handler reads the database while the engine waits for its reply: no time-out may
    // cut that wait short.
    {
        SCOPED_TRACE("a lost connection on page 2 once");
        testkit::sinPrisa(ctx.http);
        dosPedidos();
        // The second page's connection drops once, and the run retries: two attempts in all, yet
        // one message per order, because the lost attempt sent none.
        ml.guion(Ruta::Busqueda, {sigue, sigue, Reply::dropped()});

        const auto r = corre();

        EXPECT_EQ(r.intentos, 2);
        EXPECT_EQ(r.creados, 2) << ::testing::PrintToString(ctx.mEventos.lines());
        EXPECT_THAT(paquetes(),
                    ElementsAre("/marketplace/messages/packs/5100001", "/marketplace/messages/packs/1100002"));
        EXPECT_THAT(vistas, ElementsAre("5100001: 1", "1100002: 1"));
        EXPECT_EQ(std::count(ctx.mEventos.lines().begin(), ctx.mEventos.lines().end(),
                             std::string(textos::kNotificacionEnviada)),
                  2);
    }
    // Removes the marks so the same two orders are written again in the next scenario.
    tr().executeImmediate("DELETE FROM ZELTAR_VENTAS_PROCESADAS");
    confirma();
    // Skips the messages of the first scenario, and forgets its views.
    desde = ml.solicitudes(Ruta::Mensaje).size();
    vistas.clear();
    {
        SCOPED_TRACE("a time-out on page 2");
        dosPedidos();
        ml.guion(Ruta::Busqueda, {sigue, sigue, FakeMercadoLibre::tardia(testkit::kLateReply)});
        ctx.http = net::HttpClient(ml.clientSettings(3000));  // the late page must time out

        EXPECT_FALSE(corre().ok);
        // A run that times out sends no messages at all.
        EXPECT_TRUE(paquetes().empty());

        // Removes the time-out again, so the rerun's message handler can read the database
        // unhurried.
        testkit::sinPrisa(ctx.http);
        EXPECT_EQ(corre().creados, 2);
        EXPECT_THAT(paquetes(),
                    ElementsAre("/marketplace/messages/packs/5100001", "/marketplace/messages/packs/1100002"));
        EXPECT_THAT(vistas, ElementsAre("5100001: 1", "1100002: 1"));
    }
}

// One message per pack: however many of its orders one run writes, and never again for a pack one of
// whose orders an earlier run wrote (and messaged); a failed notices step keeps them.
TEST_F(ReliabilityTest, EachPackGetsOneBuyerMessage) {
    MercadoLibreSettings& s = ctx.stores.mercadoLibre[0];
    s.NotPushML = "S";
    s.MensajePushML = "Gracias por tu compra";
    size_t desde = 0;  // the messages of earlier scenarios
    // Each call returns only the messages since the previous call, because it moves desde forward.
    auto paquetes = [&] {
        std::vector<std::string> out;
        const auto todas = ml.solicitudes(Ruta::Mensaje);
        for (size_t i = desde; i < todas.size(); ++i)
            out.push_back(todas[i].path().substr(todas[i].path().rfind('/') + 1));
        desde = todas.size();
        return out;
    };
    // Each buyer is named after its order id.
    auto pedidoDe = [&](const std::string& id, const std::string& pack, const std::string& sku = "A-1") {
        pedido({.id = id, .packId = pack, .lineas = {{.sku = sku, .bruto = 100}}}, 1, "Comprador " + id);
    };
    {
        SCOPED_TRACE("a pack of two orders on one page");
        pedidoDe("1200001", "5200001");
        pedidoDe("1200002", "5200001");
        EXPECT_EQ(corre().creados, 2) << ::testing::PrintToString(ctx.mEventos.lines());
        EXPECT_THAT(paquetes(), ElementsAre("5200001"));
    }
    {
        SCOPED_TRACE("the same pack written over two runs");
        ordenesDe.clear();
        seed::failProcedure(tr(), "PRECIO_CON_IMPTO", articuloB);
        confirma();
        pedidoDe("1300001", "5300001");
        pedidoDe("1300002", "5300001", "B-2");  // fails in the first run
        // Only 1300001 is written, and its pack gets the message.
        EXPECT_EQ(corre().creados, 1);
        EXPECT_THAT(paquetes(), ElementsAre("5300001"));
        tr().executeImmediate("DELETE FROM FX_FALLAS");
        confirma();
        EXPECT_EQ(corre().creados, 1);
        EXPECT_THAT(paquetes(), IsEmpty()) << "its first order, marked, was seen on the page";
    }
    {
        SCOPED_TRACE("two packs");
        ordenesDe.clear();
        pedidoDe("1400001", "5400001");
        pedidoDe("1400002", "5400002");
        // A third order of the first pack: one message per pack, in first-appearance order.
        pedidoDe("1400003", "5400001");
        EXPECT_EQ(corre().creados, 3);
        EXPECT_THAT(paquetes(), ElementsAre("5400001", "5400002"));
    }
    {
        SCOPED_TRACE("the notices' commit fails");
        fallaElCommitDeLosAvisos();
        ctx.mail.gNOTIFICA_DOCTOS = "S";
        ordenesDe.clear();
        pedidoDe("1500001", "5500001");
        pedidoDe("1500002", "5500001");
        // Cleared so that registrado sees only this run's lines.
        ctx.mEventos.clear();

        const auto r = corre();

        EXPECT_FALSE(r.ok);
        EXPECT_THAT(r.error, HasSubstr("Falla de prueba: avisos."));
        // The message went out before the notices' commit failed, and only once for the pack.
        EXPECT_THAT(paquetes(), ElementsAre("5500001"));
        // STARTING WITH '15' selects only this scenario's orders.
        EXPECT_EQ(durables("SELECT COUNT(*) FROM ZELTAR_VENTAS_PROCESADAS WHERE ID_TIENDA STARTING WITH '15'"),
                  std::vector<std::string>{"2"});
        // The notices' delete was undone, so both notices are still pending.
        EXPECT_EQ(cuenta("ZELTAR_DOCTOS_X_NOTIFICAR"), 2) << "the notices wait";
        EXPECT_FALSE(registrado(std::string(connectors::kIntentoNoGuardado))) << "its documents were kept";

        // Both orders are already marked, so the rerun writes and messages nothing.
        EXPECT_EQ(corre().creados, 0);
        EXPECT_THAT(paquetes(), IsEmpty());
    }
}

// A run whose notices fail after its commit keeps one store-log row: the lines saved with the commit,
// then the failure line, each once.
TEST_F(ReliabilityTest, ARunWhoseNoticesFailAfterItsCommitStoresEachStoreLogLineOnce) {
    fallaElCommitDeLosAvisos();
    ctx.mail.gNOTIFICA_DOCTOS = "S";
    cincoPedidos();

    const auto r = corre();

    ASSERT_FALSE(r.ok);
    ASSERT_THAT(r.error, HasSubstr("Falla de prueba: avisos."));
    // The documents were committed before the notices failed.
    EXPECT_EQ(durables("SELECT COUNT(*) FROM ZELTAR_VENTAS_PROCESADAS"), std::vector<std::string>{"5"});
    const auto logs = durables("SELECT LOG FROM ZELTAR_LOG_EVENTOS WHERE PROCESO_ID = " +
                               std::to_string(ctx.gProcesoLog) + " AND TIENDA_ID = " + std::to_string(tiendaId));
    ASSERT_EQ(logs.size(), 1u);
    std::vector<std::string> lineas;
    // Splits the log on CR, and drops empty pieces from doubled or trailing separators.
    for (size_t desde = 0, hasta; desde < logs[0].size(); desde = hasta + 1) {
        hasta = logs[0].find('\r', desde);
        if (hasta == std::string::npos) hasta = logs[0].size();
        if (hasta > desde) lineas.push_back(logs[0].substr(desde, hasta - desde));
    }
    ASSERT_GE(lineas.size(), 7u) << logs[0];
    const std::set<std::string> distintas(lineas.begin(), lineas.end());
    // No line may appear twice.
    EXPECT_EQ(distintas.size(), lineas.size()) << logs[0];
    EXPECT_EQ(std::count(lineas.begin(), lineas.end(), "Se crearon 5 documento(s)"), 1) << logs[0];
    EXPECT_THAT(lineas.back(), HasSubstr("Falla de prueba: avisos.")) << logs[0];
    EXPECT_EQ(std::count_if(lineas.begin(), lineas.end(),
                            [](const std::string& l) { return l.find("Falla de prueba") != std::string::npos; }),
              1);
}

// An attempt rolled back after it wrote documents says so once, after their lines: a time-out on page 2
// (the run fails) and a lost connection on page 2 once (the second attempt commits).
TEST_F(ReliabilityTest, AnAttemptNotKeptSaysItsDocumentsWereNotSaved) {
    struct Caso {
        const char* nombre;
        // The reply given to the third search request.
        Reply fallo;
        int creadosTrasLaNota;  // "Documento creado" lines after the note: the next attempt's
    };
    const Caso casos[] = {
        {"time-out", FakeMercadoLibre::tardia(testkit::kLateReply), 0},
        {"lost connection once", Reply::dropped(), 5},
    };
    const std::string nota(connectors::kIntentoNoGuardado);
    cincoPedidos();
    const Reply sigue = FakeMercadoLibre::sigue();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Removes the marks so every case writes all five orders again.
        tr().executeImmediate("DELETE FROM ZELTAR_VENTAS_PROCESADAS");
        confirma();
        ml.totalOrdenes(aplicacionDe(1).userId, 60);  // two pages
        ml.guion(Ruta::Busqueda, {sigue, sigue, c.fallo});
        // Cleared so each case counts only its own lines.
        ctx.mEventos.clear();

        corre();

        const auto& l = ctx.mEventos.lines();
        ASSERT_EQ(std::count(l.begin(), l.end(), nota), 1) << ::testing::PrintToString(l);
        const auto enNota = std::find(l.begin(), l.end(), nota);
        const auto creado = [](const std::string& x) { return x.starts_with("Documento creado: "); };
        // The failed attempt had written all five before the note.
        EXPECT_EQ(std::count_if(l.begin(), enNota, creado), 5);
        EXPECT_EQ(std::count_if(enNota, l.end(), creado), c.creadosTrasLaNota);
        // The note follows an empty line, which closes the attempt's last document.
        EXPECT_EQ(*(enNota - 1), "") << "right after the attempt's last document";
        if (c.creadosTrasLaNota == 0) {
            ASSERT_NE(enNota + 1, l.end());
            EXPECT_EQ(*(enNota + 1), std::string(textos::kTiempoAgotado)) << "before the run's failure line";
        }
    }
    // A run that commits has none.
    tr().executeImmediate("DELETE FROM ZELTAR_VENTAS_PROCESADAS");
    confirma();
    ctx.mEventos.clear();
    // A committing run logs no note.
    EXPECT_EQ(corre().creados, 5);
    EXPECT_FALSE(registrado(nota));
}

}  // namespace
}  // namespace sorvex::engine::mercadolibre::test
