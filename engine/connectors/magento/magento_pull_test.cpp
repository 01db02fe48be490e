/*
 * Tests the Magento order pull against the FakeMagento store and a test database. Each test puts
 * orders into the fake store, runs the pull through corre(), and checks the event-log lines, the
 * written documents and consignees, and the processed marks in ZELTAR_VENTAS_PROCESADAS. The
 * fixture sets a freight article so orders that charge freight can be written. The helpers build
 * zero-padded order ids, check that point-of-sale folios run without gaps, and make a consignee
 * insert fail through a database trigger. The parametrised suite at the end checks that texts
 * holding line breaks never open a log line of their own.
 */
#include <algorithm>
#include <map>

#include "engine/connectors/common/pull_test_support.h"
#include "engine/connectors/magento/magento_test_support.h"
#include "tests/support/child_run.h"
#include "tests/support/smtp_sink.h"
#include "tests/support/writer_failures.h"

namespace sorvex::engine::magento::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

using R = FakeMagento::Route;

class MagentoPullTest : public MagentoTest {
protected:
    MagentoPullTest() {
        // Without a freight article, every order whose grand_total exceeds its subtotal would
        // fail.
        ctx.stores.gArtFleteID = static_cast<int>(artFlete);
        ctx.stores.gArtFleteCla = "FLETE";
    }
    // Orders 000000001 .. n, one line of SKU-1 each.
    void pedidos(int n) {
        for (int i = 1; i <= n; ++i) tienda.addOrder(FakeMagento::order(id(i)));
    }
    // Pads to nine digits like Magento's increment_id: 7 gives "000000007".
    static std::string id(int i) {
        std::string s = std::to_string(i);
        return std::string(9 - s.size(), '0') + s;
    }
    std::vector<std::string> marcas() {
        return filas("SELECT ID_TIENDA FROM ZELTAR_VENTAS_PROCESADAS ORDER BY ID_TIENDA");
    }
    // Folios of the point-of-sale documents, sorted: they must run without gaps.
    void foliosContiguos(int n) {
        // The expected last folio is spelled "A0000000" + n, so n is meant to be 1 to 9.
        EXPECT_EQ(uno("SELECT COUNT(*), COUNT(DISTINCT FOLIO), MIN(FOLIO), MAX(FOLIO) FROM DOCTOS_PV"),
                  std::to_string(n) + " | " + std::to_string(n) + " | A00000001 | A0000000" + std::to_string(n));
        EXPECT_EQ(uno("SELECT COUNT(*), COUNT(DISTINCT ID_TIENDA) FROM ZELTAR_VENTAS_PROCESADAS"),
                  std::to_string(n) + " | " + std::to_string(n));
    }
    // The trigger rejects any DIRS_CLIENTES insert with exactly this consignee name. Names are
    // stored upper-cased, so callers pass the upper-case form.
    void fallaConsignatario(const std::string& nombre) {
        ejecuta("CREATE EXCEPTION FX_CONSIGNATARIO 'Dirección rechazada'");
        ejecuta("CREATE TRIGGER FX_DIRS_FALLA FOR DIRS_CLIENTES BEFORE INSERT AS BEGIN "
                "IF (NEW.NOMBRE_CONSIG = '" + nombre + "') THEN EXCEPTION FX_CONSIGNATARIO; END");
    }
};

TEST_F(MagentoPullTest, OneRequestForThePeriodWithItsBlanksEncoded) {
    // The times of day are ignored: only the dates reach the URL, with the fixed 00:00:00 and
    // 23:59:59.
    ctx.dbdtpFechaIni = db::Timestamp{2024, 3, 1, 9, 30, 0, 0};
    ctx.dbdtpFechaFin = db::Timestamp{2024, 3, 3, 8, 0, 0, 0};
    pedidos(1);
    const auto r = corre();
    EXPECT_EQ(r.creados, 1);
    const auto pedidosGet = tienda.requestsOf(R::Orders);
    ASSERT_EQ(pedidosGet.size(), 1u);
    // "%20" shows that the blank before each time is percent-encoded by the transport.
    EXPECT_THAT(pedidosGet[0].target, HasSubstr("[value]=2024-03-01%2000:00:00&"));
    EXPECT_THAT(pedidosGet[0].target, HasSubstr("[value]=2024-03-03%2023:59:59"));
    EXPECT_THAT(pedidosGet[0].headerLines,
                testing::IsSupersetOf({"Content-Type:application/json;  charset=UTF-8", "Authorization: Bearer tok-magento"}));
    EXPECT_TRUE(registrada("Esperando respuesta de Magento...  "));
    EXPECT_TRUE(registrada("Documento creado: A00000001"));
    EXPECT_TRUE(registrada("Se crearon 1 documento(s)"));
    EXPECT_TRUE(contiene(": Procesando venta 000000001"));
}

// The second run finds the order marked processed and logs nothing that names it.
TEST_F(MagentoPullTest, AProcessedOrderIsPassedOverWithoutALine) {
    pedidos(1);
    corre();
    ctx.mEventos.clear();
    EXPECT_EQ(corre().creados, 0);
    EXPECT_FALSE(contiene("000000001"));
    EXPECT_EQ(cuantas("DOCTOS_PV"), 1);
}

// Three orders: a 21-character SKU, which is never looked up by key; a 20-character SKU seeded as
// a key, which is found; and an empty item list. Only the middle one is written.
TEST_F(MagentoPullTest, LinesWithoutArticleRefuseTheOrderWithTheirLines) {
    const std::string sku21 = "ABCDEFGHIJKLMNOPQRSTU", sku20 = "ABCDEFGHIJKLMNOPQRST";
    {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        seed::article(tr, {.key = sku20, .name = "Veinte"});
        tr.commit();
    }
    Json largo = FakeMagento::order("000000001");
    largo["items"] = Json::array({FakeMagento::line(sku21, "10", "1")});
    Json veinte = FakeMagento::order("000000002");
    veinte["items"] = Json::array({FakeMagento::line(sku20, "10", "1")});
    Json vacio = FakeMagento::order("000000003");
    vacio["items"] = Json::array();
    tienda.addOrder(largo);
    tienda.addOrder(veinte);
    tienda.addOrder(vacio);
    const auto antes = cuantas("DIRS_CLIENTES");
    EXPECT_EQ(corre().creados, 1);
    const std::vector<std::string>& l = ctx.mEventos.lines();
    const auto i = std::find(l.begin(), l.end(),
                             "  La clave del artículo de Magento supera los 20 caracteres permitidos en Ordaxis. ");
    ASSERT_NE(i, l.end()) << eventos();
    EXPECT_EQ(*(i + 1), "  artículo no encontrado en Ordaxis: ");
    EXPECT_EQ(*(i + 2), "    Nombre: Artículo " + sku21);
    EXPECT_EQ(*(i + 3), "    Clave:  " + sku21);
    // Two notes: one for the too-long SKU and one for the empty order.
    EXPECT_EQ(std::count(l.begin(), l.end(),
                         "*Para asociar un artículo existente en Magento con uno en Ordaxis debe asignar la misma clave "
                         "de Magento a una de las claves del artículo en Ordaxis.*"),
              2);
    EXPECT_THAT(marcas(), ElementsAre("000000002"));
    // Only the written order adds a consignee address. Only its one line was staged.
    EXPECT_EQ(cuantas("DIRS_CLIENTES"), antes + 1);
    EXPECT_EQ(cuantas("ZELTAR_DOCTOS_DET_TEMP"), 1);
}

// The pull writes neither listing links nor article keys: within a run each SKU (found or not) and
// each article's main key is looked up once, however many orders name it; the next run looks again
// and sees a link made in between.
TEST_F(MagentoPullTest, EachSkuIsLookedUpOncePerRunAndAgainByTheNextRun) {
    // Statement fragments that tell the link, key and main-key look-ups apart in the observer.
    const std::pair<const char*, const char*> consultas[] = {
        {"enlace", "FROM ZELTAR_ARTICULOS_ENVIADOS WHERE"},
        {"clave", "WHERE CLAVE_ARTICULO = :CLAVE_ARTICULO"},
        {"principal", "SELECT A.CLAVE_ARTICULO FROM CLAVES_ARTICULOS A LEFT JOIN"},
    };
    std::map<std::string, int> busquedas;
    ctx.connection->setStatementObserver([&](const std::string& sql) {
        for (const auto& [nombre, parte] : consultas)
            if (sql.find(parte) != std::string::npos) ++busquedas[nombre];
    });
    // SKU-1 is found by key and NUEVO-9 is unknown at first. So the first run writes orders 1 and
    // 3 and refuses 2 and 4, with 2 link, 2 key and 1 main-key look-ups.
    const std::vector<std::vector<std::string>> lineas = {{"SKU-1"}, {"SKU-1", "NUEVO-9"}, {"SKU-1"}, {"NUEVO-9"}};
    for (size_t i = 0; i < lineas.size(); ++i) {
        Json o = FakeMagento::order(id(static_cast<int>(i) + 1));
        o["items"] = Json::array();
        for (const std::string& sku : lineas[i]) o["items"].push_back(FakeMagento::line(sku, "10", "1"));
        tienda.addOrder(o);
    }
    EXPECT_EQ(corre().creados, 2);
    EXPECT_EQ(busquedas, (std::map<std::string, int>{{"enlace", 2}, {"clave", 2}, {"principal", 1}}));
    // The cached "not found" still logs its lines in each order that names the SKU.
    EXPECT_EQ(std::count(ctx.mEventos.lines().begin(), ctx.mEventos.lines().end(), "    Clave:  NUEVO-9"), 2);
    EXPECT_THAT(marcas(), ElementsAre(id(1), id(3)));

    // After the link, only orders 2 and 4 are processed. SKU-1 needs a link and a key look-up,
    // NUEVO-9 is found by its link, and the main keys of both articles are read.
    enlace(art2, "NUEVO-9");
    busquedas.clear();
    EXPECT_EQ(corre().creados, 2);
    ctx.connection->setStatementObserver(nullptr);
    EXPECT_EQ(busquedas, (std::map<std::string, int>{{"enlace", 2}, {"clave", 1}, {"principal", 2}}));
    EXPECT_EQ(filas("SELECT P.PERSONA, D.CLAVE_ARTICULO FROM DOCTOS_PV_DET D JOIN DOCTOS_PV P "
                    "ON P.DOCTO_PV_ID = D.DOCTO_PV_ID WHERE P.PERSONA IN ('000000002', '000000004') "
                    "ORDER BY P.PERSONA, D.CLAVE_ARTICULO"),
              (std::vector<std::string>{"000000002 | SKU-1", "000000002 | SKU-2", "000000004 | SKU-2"}));
}

TEST_F(MagentoPullTest, FreightBecomesARowAndWithoutAFreightArticleTheOrderFails) {
    Json conFlete = FakeMagento::order("000000002");
    conFlete["grand_total"] = 1160;
    conFlete["subtotal"] = 1000;
    // grand_total 1160 over subtotal 1000 gives a freight of 160.
    conFlete["items"] = Json::array({FakeMagento::line("SKU-1", "500", "2")});
    pedidos(1);
    tienda.addOrder(conFlete);
    EXPECT_EQ(corre().creados, 2);
    EXPECT_EQ(uno("SELECT D.UNIDADES, D.PRECIO_UNITARIO FROM DOCTOS_PV_DET D JOIN DOCTOS_PV P "
                  "ON P.DOCTO_PV_ID = D.DOCTO_PV_ID WHERE P.PERSONA = '000000002' AND D.ARTICULO_ID = " +
                  std::to_string(artFlete)),
              "1.00000 | 137.931000");  // the row keeps the price without its 16 % tax: 160 with it

    // Without a freight article: the order fails, the earlier one stays written.
    ejecuta("DELETE FROM ZELTAR_VENTAS_PROCESADAS");
    ctx.stores.gArtFleteID = 0;
    ctx.mEventos.clear();
    EXPECT_EQ(corre().creados, 1);
    EXPECT_TRUE(registrada("Error al procesar documento 000000002: Para procesar este documento es requerido asignar "
                           "un artículo flete en el configurador. \rError: "))
        << eventos();
    EXPECT_THAT(marcas(), ElementsAre("000000001"));
}

// The base order's buyer is "Juan Pérez" with "MX", a lower-case-free RFC and a shipping contact.
// The second order overrides the name and sets country "US".
TEST_F(MagentoPullTest, TheConsigneeComesFromTheBillingAddress) {
    Json o = FakeMagento::order("000000001");
    o["billing_address"]["street"] = Json::array({"Calle Uno 1", "Interior 2"});
    tienda.addOrder(o);
    Json extranjero = FakeMagento::order("000000002");
    extranjero["billing_address"]["firstname"] = "Ann";
    extranjero["billing_address"]["lastname"] = "Smith";
    extranjero["billing_address"]["country_id"] = "US";
    tienda.addOrder(extranjero);
    EXPECT_EQ(corre().creados, 2);
    // The last street line fills both street and reference, "MX" becomes México, and the contact
    // comes from the shipping assignment.
    EXPECT_EQ(uno("SELECT D.CALLE, D.REFERENCIA, P.NOMBRE, D.RFC_CURP, D.CONTACTO FROM DIRS_CLIENTES D "
                  "JOIN PAISES P ON P.PAIS_ID = D.PAIS_ID JOIN CLIENTES C ON C.CLIENTE_ID = D.CLIENTE_ID "
                  "WHERE C.NOMBRE = 'JUAN PÉREZ'"),
              "INTERIOR 2 | INTERIOR 2 | MÉXICO | PEPJ800101ABC | ANA LÓPEZ");
    EXPECT_EQ(uno("SELECT P.NOMBRE FROM DIRS_CLIENTES D JOIN PAISES P ON P.PAIS_ID = D.PAIS_ID "
                  "JOIN CLIENTES C ON C.CLIENTE_ID = D.CLIENTE_ID WHERE C.NOMBRE = 'ANN SMITH'"),
              "US");
    EXPECT_TRUE(registrada("Juan Pérez"));
}

// Under the fixture's type "O", the two buyer names resolve to two different customers.
TEST_F(MagentoPullTest, TypeOResolvesEachOrdersOwnCustomer) {
    Json otro = FakeMagento::order("000000002");
    otro["billing_address"]["firstname"] = "María";
    pedidos(1);
    tienda.addOrder(otro);
    EXPECT_EQ(corre().creados, 2);
    EXPECT_EQ(uno("SELECT COUNT(DISTINCT CLIENTE_ID) FROM DOCTOS_PV"), "2");
}

// Type "P" with a configured customer. The first order's consignee insert is rejected by the
// trigger, so that order is refused. The second order is still written under the configured
// customer.
TEST_F(MagentoPullTest, EveryOrderStartsFromTheConfiguredCustomer) {
    const int64_t configurado = [&] {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        const int64_t id = seed::customer(tr, {.name = "Ventas Magento"}).id;
        tr.commit();
        return id;
    }();
    cfg().TipoDocto = "P";
    cfg().NueCliConsigPed = "C";
    cfg().ClienteID = static_cast<int>(configurado);
    fallaConsignatario("FALLA UNO");
    Json uno_ = FakeMagento::order("000000001");
    uno_["billing_address"]["firstname"] = "Falla";
    uno_["billing_address"]["lastname"] = "Uno";
    tienda.addOrder(uno_);
    tienda.addOrder(FakeMagento::order("000000002"));
    EXPECT_EQ(corre().creados, 1);
    EXPECT_TRUE(contiene("Error al validar el cliente del documento: Falla Uno, error: Error al asignar el cliente: "))
        << eventos();
    EXPECT_TRUE(contiene("No existe el consignatario: Falla Uno, error: Error al asignar el cliente: "));
    EXPECT_EQ(uno("SELECT CLIENTE_ID, TIPO_DOCTO FROM DOCTOS_VE"), std::to_string(configurado) + " | P");
    EXPECT_THAT(marcas(), ElementsAre("000000002"));
}

// "R" and an empty type refuse every order: no row in any listed table and no error line.
TEST_F(MagentoPullTest, OtherDocumentTypesLeaveNoTrace) {
    pedidos(1);
    const char* tablas[] = {"CLIENTES", "DIRS_CLIENTES", "DOCTOS_PV", "DOCTOS_VE", "ZELTAR_VENTAS_PROCESADAS",
                            "ZELTAR_DOCTOS_DET_TEMP"};
    std::map<std::string, int64_t> antes;
    for (const char* t : tablas) antes[t] = cuantas(t);
    for (const char* tipo : {"R", ""}) {
        SCOPED_TRACE(tipo);
        cfg().TipoDocto = tipo;
        ctx.mEventos.clear();
        EXPECT_EQ(corre().creados, 0);
        for (const char* t : tablas) EXPECT_EQ(cuantas(t), antes[t]) << t;
        EXPECT_FALSE(contiene("Error al procesar documento"));
    }
}

// The child line repeats the parent's SKU with price 0 and is skipped. The one row keeps 2 units,
// and 215.5172 × 1.16 ≈ 250.
TEST_F(MagentoPullTest, AConfigurableSaleIsOneRowWithItsParentsPrice) {
    Json o = FakeMagento::order("000000001");
    Json padre = FakeMagento::line("SKU-1", "250", "2");
    padre["item_id"] = 10;
    Json hijo = FakeMagento::line("SKU-1", "0", "2");
    hijo["parent_item_id"] = 10;
    o["items"] = Json::array({padre, hijo});
    tienda.addOrder(o);
    EXPECT_EQ(corre().creados, 1);
    EXPECT_EQ(filas("SELECT UNIDADES, PRECIO_UNITARIO FROM DOCTOS_PV_DET"),
              std::vector<std::string>{"2.00000 | 215.517200"});  // 250 with tax
}

// A bad order is followed by a good one each time. The good one is still written, and no detail
// row with zero or negative units appears.
TEST_F(MagentoPullTest, ALineWithoutUnitsFailsItsOrderOnly) {
    struct Caso {
        const char* unidades;
        const char* mala;
        const char* buena;
        std::string texto;
    };
    const Caso casos[] = {
        {"0", "000000002", "000000003",
         "Error al procesar documento 000000002: La partida del artículo SKU-1 tiene 0 unidades; no es posible calcular "
         "su precio unitario."},
        {"-5", "000000004", "000000005",
         "Error al procesar documento 000000004: La partida del artículo SKU-1 tiene -5 unidades; no se escribió el "
         "pedido."},
    };
    pedidos(1);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.unidades);
        ctx.mEventos.clear();
        Json o = FakeMagento::order(c.mala);
        o["items"] = Json::array({FakeMagento::line("SKU-1", "10", c.unidades)});
        tienda.addOrder(o);
        tienda.addOrder(FakeMagento::order(c.buena));
        corre();
        EXPECT_TRUE(contiene(c.texto)) << eventos();
        EXPECT_EQ(cuantas("DOCTOS_PV_DET WHERE UNIDADES <= 0"), 0);
    }
    EXPECT_THAT(marcas(), ElementsAre("000000001", "000000003", "000000005"));
}

// Each case scripts one answer for one route, runs the pull, and checks that a line starts with
// the expected text. It also checks whether the run reached its count line and that no order was
// marked. The script is reset after each case.
TEST_F(MagentoPullTest, RunFailuresAndRefusedRequests) {
    pedidos(1);
    Reply lenta = Reply::json(200, R"({"items":[]})");
    lenta.delay = testkit::kLateReply;
    struct Caso {
        const char* nombre;
        R ruta;
        Reply respuesta;
        const char* linea;
        bool cuenta;  // the run ends with its count line
    };
    // A refused token call or a dropped connection ends the run before its count line. A refused
    // orders call logs its line and still counts. A late reply gives the time-out text instead.
    const Caso casos[] = {
        {"token 401", R::Token, Reply::json(401, R"({"message":"Bad login"})"),
         "Error al sincronizar Pedidos: Código: 401.\r Problema: Bad login", false},
        {"pedidos 429", R::Orders, Reply::json(429, R"({"message":"Too many"})"),
         "Error al solicitar el acceso a Magento: Código: 429.\r Problema: Too many", true},
        {"pedidos 500 sin JSON", R::Orders, Reply::json(500, "<html/>"),
         "Error al solicitar el acceso a Magento: Código: 500.\r Problema: Error 1001 - <html/>", true},
        {"tiempo agotado", R::Orders, lenta,
         "Se agoto el tiempo de espera con Magento, utilice un periodo de búsqueda de documentos mas corto.", false},
        {"conexión caída", R::Orders, Reply::dropped(), "Error al sincronizar Pedidos: ", false},
        {"respuesta no JSON", R::Orders, Reply::json(200, "no es json"), "Se crearon 0 documento(s)", true},
        {"sin pedidos", R::Orders, Reply::json(200, R"({"items":[]})"), "Se crearon 0 documento(s)", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ctx.mEventos.clear();
        tienda.script(c.ruta, {c.respuesta});
        const auto r = corre();
        EXPECT_EQ(r.creados, 0);
        EXPECT_TRUE(std::any_of(ctx.mEventos.lines().begin(), ctx.mEventos.lines().end(),
                                [&](const std::string& l) { return l.starts_with(c.linea); }))
            << eventos();
        EXPECT_EQ(contiene("Se crearon "), c.cuenta);
        EXPECT_EQ(cuantas("ZELTAR_VENTAS_PROCESADAS"), 0);
        tienda.script(c.ruta, {});
    }
    // A missing setting: no request at all.
    tienda.store().clearRequests();
    // An account without a price list fails the check before any request is sent.
    columnaCuenta("PRECIO_EMPRESA_ID", int64_t{0});
    ctx.mEventos.clear();
    corre();
    EXPECT_TRUE(registrada("No fue posible sincronizar documentos, revise su configuración.  "));
    EXPECT_TRUE(tienda.store().requests().empty());
}

// The first run has no orders and sends no mail. Two created documents give two messages and leave
// no pending notice row. Neither the mails nor the log may carry the password "secreto" or the
// token.
TEST_F(MagentoPullTest, NoticesGoOutAfterTheLoopOnlyWhenDocumentsWereCreated) {
    testkit::SmtpSink sink;
    testkit::pointMailAt(sink, ctx.mail);
    ctx.mail.gNOTIFICA_DOCTOS = "S";
    ctx.mailer.setTimeoutMs(10000);
    corre();
    EXPECT_TRUE(sink.messages().empty());
    pedidos(2);
    EXPECT_EQ(corre().creados, 2);
    EXPECT_EQ(sink.messages().size(), 2u);
    EXPECT_EQ(cuantas("ZELTAR_DOCTOS_X_NOTIFICAR"), 0);
    for (const auto& m : sink.messages()) {
        EXPECT_THAT(m.data, Not(HasSubstr("secreto")));
        EXPECT_THAT(m.data, Not(HasSubstr("tok-magento")));
    }
    EXPECT_THAT(eventos(), Not(HasSubstr("tok-magento")));
}

// A writer step that fails fails its order with the step's text; nothing of the order is written or
// marked, and once the cause is gone the next run writes it.
TEST_F(MagentoPullTest, AFailingWriterStepFailsTheOrderWithItsLine) {
    // The shared helper makes each writer step fail in turn and expects, per step, the line built
    // below. The routine's prefix comes first, then the step's text from textoFallo.
    testkit::compruebaFallosEscritor(
        database, ctx, cfg(),
        {.agregaPedido =
             [this](int n) {
                 tienda.addOrder(FakeMagento::order(id(n)));
                 return id(n);
             },
         .corre = [this] { return corre().creados; },
         .linea = [](const testkit::FalloEscritor& f, const std::string& id) -> testkit::LineaDeFallo {
             const std::string inicio = "Error al procesar documento " + id + ": ";
             switch (f.paso) {
             case testkit::PasoEscritor::Encabezado: return {inicio + "Inicio del documento: "};
             case testkit::PasoEscritor::Renglon: return {inicio + "Ocurrió al agregar el detalle del pedido \rError: "};
             case testkit::PasoEscritor::Folio: return {inicio + "Ocurrió un error al actualizar el folio. \rError: "};
             case testkit::PasoEscritor::Aplicacion:
                 return {inicio + "Ocurrió un error al aplicar el documento. \rError: "};
             }
             return {};
         }});
}

// Order 3's article makes the writer fail: the others are written, and once the cause is gone the
// next run writes order 3 alone.
TEST_F(MagentoPullTest, AWriterFailureLeavesTheOrderForTheNextRun) {
    // Only order 3 uses SKU-2, whose price-with-tax procedure is made to fail, so only that
    // order's writer step fails.
    for (int i = 1; i <= 6; ++i) {
        Json o = FakeMagento::order(id(i));
        if (i == 3) o["items"] = Json::array({FakeMagento::line("SKU-2", "50", "1")});
        tienda.addOrder(o);
    }
    {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        seed::failProcedure(tr, "PRECIO_CON_IMPTO", art2);
        tr.commit();
    }
    EXPECT_EQ(corre().creados, 5);
    EXPECT_TRUE(contiene("Error al procesar documento 000000003: "));
    EXPECT_EQ(cuantas("ZELTAR_VENTAS_PROCESADAS"), 5);
    ejecuta("DELETE FROM FX_FALLAS");
    EXPECT_EQ(corre().creados, 1);
    EXPECT_EQ(corre().creados, 0);
    EXPECT_THAT(marcas(), ElementsAre(id(1), id(2), id(3), id(4), id(5), id(6)));
    EXPECT_EQ(uno("SELECT COUNT(DISTINCT PERSONA) FROM DOCTOS_PV"), "6");
    // Contiguous folios A00000001..A00000006 show the failed order left no gap in the numbering.
    foliosContiguos(6);
}

// The pull is killed at the progress line of order 4: nothing of the run is durable, and a rerun in
// a fresh process state writes each order exactly once.
TEST_F(MagentoPullTest, AKilledPullLeavesNothingAndTheRerunWritesEachOrderOnce) {
    // The child process joins the parent's database and fake store through the values passed to
    // it. It echoes its log lines so the parent can stop it at a chosen line, then runs the pull.
    if (testkit::isChild()) {
        ctx.trTrans.reset();
        ctx.connection = testkit::attachParentDatabase(database.params());
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        ctx.http = net::HttpClient(net::HttpClientSettings{
            .caFile = testkit::childValue("CA"), .timeoutMs = 3000,
            .connectTo = {"tienda.example.com:443:127.0.0.1:" + testkit::childValue("PUERTO")}});
        cfg().CajaID = std::stoi(testkit::childValue("CAJA"));
        cfg().CajeroID = std::stoi(testkit::childValue("CAJERO"));
        cfg().FormaCobro = std::stoi(testkit::childValue("FORMA"));
        cfg().IdAlmacen = std::stoi(testkit::childValue("ALMACEN"));
        ctx.stores.gArtFleteID = std::stoi(testkit::childValue("FLETE"));
        testkit::echo(ctx.mEventos);
        corre();
        return;
    }
    pedidos(6);
    // The child is killed when it prints the progress line of order 4, after writing documents 1
    // to 3 in its open transaction.
    const auto hijo = testkit::runChild("Procesando venta 000000004",
                                        {{"DB", database.path().string()},
                                         {"CA", testkit::testCaFile()},
                                         {"PUERTO", std::to_string(tienda.store().port())},
                                         {"CAJA", std::to_string(caja)},
                                         {"CAJERO", std::to_string(cajero)},
                                         {"FORMA", std::to_string(forma)},
                                         {"ALMACEN", std::to_string(almacen)},
                                         {"FLETE", std::to_string(artFlete)}});
    ASSERT_TRUE(hijo.killed) << ::testing::PrintToString(hijo.lines);
    EXPECT_TRUE(std::count(hijo.lines.begin(), hijo.lines.end(), "Documento creado: A00000003") == 1);
    EXPECT_EQ(cuantas("ZELTAR_VENTAS_PROCESADAS"), 0);
    EXPECT_EQ(cuantas("DOCTOS_PV"), 0);

    // The rerun writes all six, a further run writes none, and the folios start again at A00000001
    // without gaps.
    EXPECT_EQ(corre().creados, 6);
    EXPECT_EQ(corre().creados, 0);
    foliosContiguos(6);
}

using connectors::test::Salto;

// Runs once for each kind of line break or tab in connectors::test::kSaltos.
class MagentoStoreTexts : public MagentoPullTest, public ::testing::WithParamInterface<Salto> {};

// An order key, a buyer name, an item title and the shop's error message holding a line break or a
// tab: each stands in its line with the break as spaces and none starts a line of its own; the message
// of an article Ordaxis lacks keeps its lines.
TEST_P(MagentoStoreTexts, StartNoLineOfTheirOwn) {
    using namespace connectors::test;
    const Salto& s = GetParam();
    // The break goes into the order key, the buyer's first name, a missing item's title and the
    // store's 500 message. Each must appear flattened inside its own line.
    nlohmann::json escrito = FakeMagento::order(conSalto("000000001", s));
    escrito["billing_address"]["firstname"] = conSalto("Eva", s);
    nlohmann::json faltante = FakeMagento::order("000000002");
    faltante["items"] = {FakeMagento::line("NOEXISTE", "100", "1")};
    faltante["items"][0]["name"] = conSalto("Taza", s);
    tienda.addOrder(escrito);
    tienda.addOrder(faltante);
    corre();
    compruebaArticuloFaltante(ctx.mEventos.lines(), "  artículo no encontrado en Ordaxis: ", aplanado("Taza", s),
                              "NOEXISTE");
    // A second run whose orders GET answers 500 logs the store message that holds the break.
    tienda.script(R::Orders, {Reply::json(500, nlohmann::json{{"message", conSalto("Fallo", s)}}.dump())});
    corre();
    compruebaSinLineasAjenas({ctx.mEventos.text(), ctx.gLogEvento},
                             {aplanado("000000001", s), aplanado("Eva", s), aplanado("Taza", s), aplanado("Fallo", s)}, s);
}

// nombreSalto names each instance after its kind of break.
INSTANTIATE_TEST_SUITE_P(Saltos, MagentoStoreTexts, ::testing::ValuesIn(connectors::test::kSaltos),
                         connectors::test::nombreSalto);

}  // namespace
}  // namespace sorvex::engine::magento::test
