#include "engine/connectors/common/order_pull.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/connectors/common/order_document.h"
#include "tests/support/child_run.h"
#include "tests/support/fake_ui.h"
#include "tests/support/plans.h"
#include "tests/support/rows.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"
#include "tests/support/store_rows.h"

namespace sorvex::engine::connectors::test {
namespace {

namespace seed = testkit::seed;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A store run over a list of order keys: "fetch" hands each key to the routine, whose conversion
// stages one row and writes the processed mark, unless the test scripts another ending for a key.
class OrderPullTest : public ::testing::Test {
protected:
    testkit::SchemaDatabase database;
    testkit::FakeUi ui;
    EngineContext ctx{ui};
    int storeId = 0;
    int64_t articleId = 0;

    std::vector<std::string> claves = {"K1", "K2", "K3"};
    std::map<std::string, std::function<FinOrden(OrderPull&, const std::string&)>> guion;
    std::function<void(OrderPull&)> trasOrdenes;  // runs after the orders (a failing page, ...)
    std::vector<std::string> convertidas;

    OrderPullTest() {
        ctx.connection = database.connect();
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        ctx.trTrans->start();
        db::Transaction& tr = *ctx.trTrans;
        const int64_t almacen = seed::warehouse(tr);
        storeId = testkit::storeRow(tr, "S", {{"PRECIO_EMPRESA_ID", seed::priceList(tr)}, {"ALMACEN_ID", almacen}});
        articleId = seed::article(tr, {.key = "ART-1"});
        tr.commit();
        ctx.dbdtpFechaIni = db::Timestamp{2024, 3, 1, 8, 30, 0, 0};
        ctx.dbdtpFechaFin = db::Timestamp{2024, 3, 5, 18, 0, 0, 0};
        ctx.dbdtpFechaIniMan = db::Timestamp::date(2024, 2, 1);
        ctx.dbdtpFechaFinMan = db::Timestamp::date(2024, 2, 2);
    }

    PullConfig config() {
        PullConfig c;
        c.cuenta = {.tienda = "S", .clienteId = 0, .tipoDocto = "O"};
        c.textos.plataforma = "Prueba";
        c.textos.tiempoAgotado = "Se agoto el tiempo de espera.";
        c.marcadores = {.inicio = "100", .validado = "101", .guardar = "109", .ordenTerminada = "124",
                        .finCorrida = "128", .avisos = "129"};
        c.opciones.codigoDePaso = true;
        return c;
    }

    FinOrden escribe(OrderPull& p, const std::string& clave) {
        p.paso("110");
        p.lineaProgreso(clave);
        p.stage(clave, {.articuloId = articleId, .precioUnitario = seed::dec("10.5"), .unidades = seed::dec("2"),
                        .totalPartida = seed::dec("21"), .comisionTienda = seed::dec("0.75")});
        std::string error;
        if (!p.escritor().RegistroDoctos(p.tiendaLineaId, clave, "F" + clave, "O", "Prueba", error))
            throw std::runtime_error(error);
        return FinOrden::Escrito;
    }

    ResultadoPull corre(const PullConfig& c, int lTipo = 2) {
        OrderPull pull(ctx, c);
        return pull.run(lTipo, [&](OrderPull& p) {
            for (const std::string& clave : claves) {
                p.orden(clave, [&](OrderPull& q) {
                    convertidas.push_back(clave);
                    auto it = guion.find(clave);
                    return it != guion.end() ? it->second(q, clave) : escribe(q, clave);
                });
            }
            if (trasOrdenes) trasOrdenes(p);
        });
    }

    // Committed rows, read on a connection of their own.
    std::vector<std::string> durables(const std::string& sql) { return testkit::committedRows(database.params(), sql); }
    std::vector<std::string> marcas() {
        return durables("SELECT ID_TIENDA, FOLIO_ORDAXIS FROM ZELTAR_VENTAS_PROCESADAS ORDER BY ID_TIENDA");
    }
    bool registrada(const std::string& linea) const {
        for (const auto& l : ctx.mEventos.lines())
            if (l == linea) return true;
        return false;
    }
};

TEST_F(OrderPullTest, WritesEachNewOrderAndCommitsOnceAtTheEnd) {
    int64_t procesoVisto = 0;
    std::vector<FilaPreparada> leidas;
    guion["K2"] = [&](OrderPull& p, const std::string& clave) {
        FinOrden fin = escribe(p, clave);
        procesoVisto = p.procesoId();
        leidas = p.staged(clave);
        // Nothing is durable before the run's end.
        EXPECT_TRUE(marcas().empty());
        EXPECT_EQ(p.fechaIni(), "2024-03-01");
        EXPECT_EQ(p.fechaFin(), "2024-03-05");
        return fin;
    };
    ui.setNow(std::chrono::system_clock::from_time_t(0));
    const ResultadoPull r = corre(config());

    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.creados, 3);
    EXPECT_THAT(marcas(), ElementsAre("K1 | FK1", "K2 | FK2", "K3 | FK3"));
    ASSERT_EQ(leidas.size(), 1u);
    EXPECT_EQ(leidas[0].articuloId, articleId);
    EXPECT_EQ(leidas[0].claveArticulo, "ART-1");
    EXPECT_EQ(leidas[0].unidades, seed::dec("2"));
    EXPECT_EQ(leidas[0].totalPartida, seed::dec("21"));
    EXPECT_EQ(leidas[0].comisionTienda, seed::dec("0.75"));
    EXPECT_EQ(durables("SELECT DISTINCT PROCESO_ID FROM ZELTAR_DOCTOS_DET_TEMP"),
              std::vector<std::string>{std::to_string(procesoVisto)});
    EXPECT_TRUE(ctx.mEventos.contains("Inicia sincronización con Shopify cuenta 1."));
    EXPECT_EQ(ctx.mEventos.lines().back(), "Se crearon 3 documento(s)");

    // A second run passes over every order without a line and writes nothing.
    convertidas.clear();
    ctx.mEventos.clear();
    const ResultadoPull otra = corre(config());
    EXPECT_EQ(otra.creados, 0);
    EXPECT_TRUE(convertidas.empty());
    EXPECT_FALSE(ctx.mEventos.contains("Procesando venta"));
    EXPECT_EQ(marcas().size(), 3u);
}

TEST_F(OrderPullTest, EachOrderEndsOnItsOwnAndAFailureCarriesItsStep) {
    guion["K1"] = [&](OrderPull& p, const std::string& clave) {
        escribe(p, clave);
        p.linea("rechazada");
        return FinOrden::Rechazado;
    };
    guion["K2"] = [&](OrderPull& p, const std::string& clave) -> FinOrden {
        escribe(p, clave);
        p.paso("115");
        throw std::runtime_error("falló el renglón");
    };
    const ResultadoPull r = corre(config());

    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.creados, 1);
    EXPECT_THAT(marcas(), ElementsAre("K3 | FK3"));
    EXPECT_EQ(durables("SELECT ID_TIENDA FROM ZELTAR_DOCTOS_DET_TEMP"), std::vector<std::string>{"K3"});
    EXPECT_TRUE(registrada("rechazada"));
    EXPECT_TRUE(registrada("Error al procesar documento K2: falló el renglón  --115"));
    EXPECT_TRUE(registrada("Se crearon 1 documento(s)"));
}

TEST_F(OrderPullTest, ARunFailureLeavesNothingAndWritesTheLineOfItsKind) {
    struct Caso {
        const char* error;
        const char* linea;
    };
    const Caso casos[] = {
        {"S", "No fue posible sincronizar documentos, revise su configuración.  "},
        {"Connection timeout: 60000 ms", "Se agoto el tiempo de espera."},
        {"La respuesta no es un JSON válido: está vacía.",
         "Error al sincronizar Pedidos: COD: 105 - I10 - La respuesta no es un JSON válido: está vacía."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.error);
        ctx.mEventos.clear();
        trasOrdenes = [&](OrderPull& p) {
            p.paso("105");
            ctx.requests.gUltimoPaso = "I10";
            throw std::runtime_error(c.error);
        };
        const ResultadoPull r = corre(config());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        EXPECT_TRUE(registrada(c.linea)) << ctx.mEventos.text();
        EXPECT_FALSE(ctx.mEventos.contains("Se crearon"));
        EXPECT_TRUE(marcas().empty());
        EXPECT_TRUE(durables("SELECT ID_TIENDA FROM ZELTAR_DOCTOS_DET_TEMP").empty());
        EXPECT_FALSE(ctx.trTrans->isActive());
    }
}

TEST_F(OrderPullTest, TheFailureMailAndTheStoreLogAreOptions) {
    PullConfig c = config();
    c.opciones = {.bitacoraTienda = true, .correoFallo = true};
    trasOrdenes = [](OrderPull&) { throw std::runtime_error("sin conexión"); };
    ctx.gLogEvento = "de otra tienda\r";
    corre(c);

    // No SMTP server: the failure mail is the no-account line.
    EXPECT_TRUE(registrada("Error al sincronizar Pedidos: sin conexión"));
    EXPECT_TRUE(registrada("No se ha configurado una cuenta para el envío de notificaciones."));
    EXPECT_THAT(ctx.gLogEvento, HasSubstr("Procesando venta K1\r"));
    EXPECT_THAT(ctx.gLogEvento, HasSubstr("Error al sincronizar Pedidos: sin conexión\r"));
    EXPECT_THAT(ctx.gLogEvento, ::testing::Not(HasSubstr("de otra tienda")));
    // The store log is saved although the run's work was rolled back.
    const auto logs = durables("SELECT TIENDA_ID, TIPO, LOG FROM ZELTAR_LOG_EVENTOS");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_THAT(logs[0], ::testing::StartsWith(std::to_string(storeId) + " | D | "));
    EXPECT_THAT(logs[0], HasSubstr("Error al sincronizar Pedidos: sin conexión"));
    EXPECT_TRUE(marcas().empty());
}

TEST_F(OrderPullTest, AFailedSettingsCheckEndsTheRunBeforeTheFetch) {
    bool recorrido = false;
    auto correSinOrdenes = [&](PullConfig c) {
        recorrido = false;
        ctx.mEventos.clear();
        OrderPull pull(ctx, std::move(c));
        return pull.run(2, [&](OrderPull&) { recorrido = true; });
    };
    // A missing setting (no price list) and a check that could not finish read the same.
    {
        db::Query q(*ctx.trTrans, "UPDATE ZELTAR_TIENDAS_LINEA SET PRECIO_EMPRESA_ID = NULL");
        ctx.trTrans->start();
        q.execute();
        ctx.trTrans->commit();
    }
    correSinOrdenes(config());
    EXPECT_FALSE(recorrido);
    EXPECT_TRUE(registrada("El precio de lista utilizar no se ha configurado."));
    EXPECT_TRUE(registrada("No fue posible sincronizar documentos, revise su configuración.  "));

    PullConfig c = config();
    c.verificar = [](OrderPull&, std::string&) { return false; };
    correSinOrdenes(c);
    EXPECT_FALSE(recorrido);
    EXPECT_TRUE(registrada("No fue posible sincronizar documentos, revise su configuración.  "));
}

TEST_F(OrderPullTest, ALostConnectionStartsTheWholeRunAgainAFewTimes) {
    PullConfig c = config();
    c.opciones.intentos = 3;
    std::vector<int64_t> procesos;
    int fallos = 2;
    trasOrdenes = [&](OrderPull& p) {
        procesos.push_back(p.procesoId());
        if (fallos-- > 0) throw std::runtime_error("Connection lost due to reset by peer");
    };
    const ResultadoPull r = corre(c);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.intentos, 3);
    EXPECT_EQ(r.creados, 3);
    ASSERT_EQ(procesos.size(), 3u);
    EXPECT_NE(procesos[0], procesos[2]);
    EXPECT_EQ(marcas().size(), 3u);

    // At the bound the failure is the run's.
    fallos = 10;
    claves = {"K4"};
    ctx.mEventos.clear();
    const ResultadoPull otra = corre(c);
    EXPECT_FALSE(otra.ok);
    EXPECT_EQ(otra.intentos, 3);
    EXPECT_TRUE(registrada("Error al sincronizar Pedidos: COD: 124 -  - Connection lost due to reset by peer"));
    EXPECT_EQ(marcas().size(), 3u);
}

TEST_F(OrderPullTest, TheSalespersonIsTheAccountCustomersOrEachOrdersOwn) {
    db::Transaction& tr = *ctx.trTrans;
    tr.start();
    const int64_t vConfigurado = seed::seller(tr, "Vendedor de la cuenta");
    const int64_t vComprador = seed::seller(tr, "Vendedor del comprador");
    const int64_t configurado = seed::customer(tr, {.name = "Cuenta", .sellerId = vConfigurado}).id;
    const int64_t comprador = seed::customer(tr, {.name = "Comprador", .sellerId = vComprador}).id;
    const int64_t via = seed::shippingMethod(tr, "Paquetería");
    tr.commit();

    PullConfig c = config();
    std::vector<int64_t> vistos;
    c.cuenta.clienteId = configurado;
    {
        OrderPull pull(ctx, c);
        pull.run(1, [&](OrderPull& p) {
            vistos = {p.vendedorId(), p.vendedorPara(comprador), p.viaEmbarqueId()};
            EXPECT_EQ(p.fechaIni(), "2024-02-01");
        });
    }
    EXPECT_THAT(vistos, ElementsAre(vConfigurado, vConfigurado, via));
    c.cuenta.clienteId = 0;
    {
        OrderPull pull(ctx, c);
        pull.run(2, [&](OrderPull& p) { vistos = {p.vendedorId(), p.vendedorPara(comprador), p.vendedorPara(0)}; });
    }
    EXPECT_THAT(vistos, ElementsAre(0, vComprador, 0));
}

// The processed mark is looked up once per order, whether the conversion writes the document through
// the writer's whole order or through its steps; a second document of the same order is checked again.
TEST_F(OrderPullTest, EachOrderIsCheckedForItsProcessedMarkOnce) {
    int consultas = 0;
    ctx.connection->setStatementObserver([&consultas](const std::string& sql) {
        if (sql.rfind("SELECT", 0) == 0 && sql.find("ZELTAR_VENTAS_PROCESADAS") != std::string::npos) ++consultas;
    });
    auto ordenSinDireccion = [](OrderPull& p, const std::string& clave) {
        OrdenDocumento o;  // no customer address: the writer stops right after its check
        o.tiendaLineaId = p.tiendaLineaId;
        o.idTienda = clave;
        o.tipoDocto = "O";
        return o;
    };
    guion["K1"] = [&](OrderPull& p, const std::string& clave) {
        EXPECT_EQ(p.escritor().EscribeOrden(ordenSinDireccion(p, clave)).paso, PasoOrden::Cliente);
        return FinOrden::Rechazado;
    };
    guion["K2"] = [&](OrderPull& p, const std::string& clave) {
        const FinOrden fin = escribe(p, clave);
        EXPECT_EQ(p.escritor().EscribeOrden(ordenSinDireccion(p, clave)).estado, ResultadoOrden::Estado::YaProcesada);
        return fin;
    };
    const ResultadoPull r = corre(config());
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.creados, 2);
    EXPECT_EQ(consultas, 3 + 1);  // one per order, and K2's second document

    consultas = 0;
    EXPECT_EQ(corre(config()).creados, 0);
    EXPECT_EQ(consultas, 3);  // K1 again, whose document the writer refused; K2 and K3 passed over
}

// The look-ups an order makes (its processed mark, its staged rows and their keys, the buyer's
// address among the account customer's) read through an index on a database whose look-up indexes
// the configurator keeps: their cost does not grow with the orders pulled before, whose marks and
// staged rows are never deleted. The address is found among that customer's through the ERP's own
// index, the system adding none to the ERP's tables.
TEST_F(OrderPullTest, TheOrderLookUpsReadThroughAnIndex) {
    guion["K1"] = [&](OrderPull& p, const std::string& clave) {
        const FinOrden fin = escribe(p, clave);
        EXPECT_EQ(p.staged(clave).size(), 1u);
        EXPECT_EQ(connectors::direccionPorNombre(p.tr(), 1, "Luis Gómez"), 0);
        return fin;
    };
    ASSERT_TRUE(corre(config()).ok);
    const std::map<std::string, std::string> plans = testkit::preparedPlans(*ctx.connection);
    const std::map<std::string, std::string> direcciones = testkit::plansWith(plans, "UPPER(NOMBRE_CONSIG) = UPPER(");
    EXPECT_EQ(direcciones.size(), 1u);
    for (const auto& [sql, plan] : direcciones) EXPECT_THAT(plan, ::testing::HasSubstr("INDEX (DIRS_CLIENTES_CLIENTE)")) << sql;  // the ERP's index
    for (const char* table : {"ZELTAR_VENTAS_PROCESADAS", "ZELTAR_DOCTOS_DET_TEMP"}) {
        int lecturas = 0;
        for (const auto& [sql, plan] : plans)
            if (sql.rfind("SELECT", 0) == 0 && sql.find(table) != std::string::npos) ++lecturas;
        EXPECT_GE(lecturas, 1) << table;
    }
    // What may be read from end to end: nothing here grows with the orders.
    const std::set<std::string> small = {
        "VIAS_EMBARQUE",  // the first shipping method (FIRST 1)
        "RDB$DATABASE",   // one row: the server's clock
    };
    for (const std::string& read : testkit::wholeReadsOutside(plans, small)) ADD_FAILURE() << read;
}

// The pull is killed in the middle of the second order: nothing of it is durable, and the next run
// writes every order exactly once.
TEST_F(OrderPullTest, AKilledPullLeavesNothingAndTheRerunWritesEachOrderOnce) {
    claves = {"K1", "K2", "K3", "K4"};
    if (testkit::isChild()) {
        // The parent's database, not this process's own copy.
        ctx.trTrans.reset();
        ctx.connection = testkit::attachParentDatabase(database.params());
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        articleId = std::stoll(testkit::childValue("ART"));
        testkit::echo(ctx.mEventos);
        corre(config());
        return;
    }
    const testkit::ChildRunResult hijo =
        testkit::runChild("Procesando venta K2", {{"DB", database.path().string()}, {"ART", std::to_string(articleId)}});
    ASSERT_TRUE(hijo.killed) << ::testing::PrintToString(hijo.lines);
    EXPECT_THAT(hijo.lines.back(), HasSubstr("Procesando venta K2"));
    EXPECT_TRUE(marcas().empty());
    EXPECT_TRUE(durables("SELECT ID_TIENDA FROM ZELTAR_DOCTOS_DET_TEMP").empty());

    EXPECT_EQ(corre(config()).creados, 4);
    EXPECT_EQ(corre(config()).creados, 0);
    EXPECT_THAT(marcas(), ElementsAre("K1 | FK1", "K2 | FK2", "K3 | FK3", "K4 | FK4"));
    EXPECT_EQ(durables("SELECT ID_TIENDA FROM ZELTAR_DOCTOS_DET_TEMP ORDER BY ID_TIENDA"),
              (std::vector<std::string>{"K1", "K2", "K3", "K4"}));
}

}  // namespace
}  // namespace sorvex::engine::connectors::test
