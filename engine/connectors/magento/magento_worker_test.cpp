// The Magento worker as the program carries it: registered once and driven by the engine's own runs
// with the real settings load.
#include "engine/connectors/magento/magento_worker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/engine_test_support.h"
#include "engine/core/settings_loader.h"
#include "tests/support/fake_magento.h"
#include "tests/support/seed.h"
#include "tests/support/smtp_sink.h"
#include "tests/support/store_rows.h"
#include "tests/support/test_ca.h"

namespace sorvex::engine::testing {
namespace {

namespace seed = testkit::seed;
using testkit::FakeMagento;
using testkit::Reply;

// The engine fixture unchanged. The test drives the engine's own document and article runs.
class MagentoWorkerTest : public EngineTest {};

// The password and the token reach no log, no log table and no mail: on a document run that writes
// an order, on an article run, and after a refused token call.
TEST_F(MagentoWorkerTest, PasswordAndTokenReachNoLogNorMail) {
    // Distinctive values, so a leak shows up as an exact substring anywhere it is searched for.
    const std::string token = "tok_magento_de_prueba_83";
    const std::string clave = "clave_magento_de_prueba_29";
    FakeMagento tienda;
    tienda.setCredentials("admin", clave, token);
    // One order in the fake store, so the document run writes a document.
    tienda.addOrder(FakeMagento::order("000000001"));
    {
        auto c = db_.connect();
        db::Transaction tr(*c);
        tr.start();
        const int64_t almacen = seed::warehouse(tr, "Almacén general", true);
        const int64_t lista = seed::priceList(tr);
        const int64_t art = seed::article(tr, {.key = "SKU-1", .name = "Playera", .price = seed::dec("100"),
                                               .priceListId = lista});
        seed::salesSeries(tr, "PE", 'P', 1);
        // The account row carries what the real settings load reads. URL is the store address,
        // SECRET holds "admin" and KEY holds the password the fake expects. Series "PE" matches
        // the seeded sales series, so the first document is "PE0000001".
        const int tiendaId = testkit::storeRow(
            tr, "G",
            {{"PRECIO_EMPRESA_ID", lista}, {"ALMACEN_ID", almacen}, {"TIPO_DOCTO", std::string("P")},
             {"SERIE_PEDIDO", std::string("PE")}, {"OPCION_CLIENTE_PED", std::string("N")},
             {"URL", std::string("https://tienda.example.com/")}, {"SECRET", std::string("admin")}, {"KEY", clave},
             {"NO_SINC_IMAGEN_ART", std::string("S")}});
        db::Query q(tr,
                    "INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID) "
                    "VALUES (GEN_ID(ID_CATALOGOS, 1), :A, :T)");
        q.setParam("A", art);
        q.setParam("T", tiendaId);
        q.execute();
        tr.commit();
    }
    // The engine starts with the real settings load.
    arranca([](EngineContext& ctx) { return ObtenerDatosTienda(ctx); });
    EngineContext& ctx = engine_->ctx();
    // The HTTP client is replaced after start-up, so the runs reach the fake store.
    ctx.http = net::HttpClient(net::HttpClientSettings{
        .caFile = testkit::testCaFile(), .timeoutMs = 5000, .connectTo = {tienda.connectTo("tienda.example.com")}});
    // Registered once, as Magento worker 1.
    engine_->workers().registrar(StoreKind::Magento, 1, std::make_unique<magento::MagentoWorker>(ctx));
    testkit::SmtpSink sink;
    testkit::pointMailAt(sink, ctx.mail);
    ctx.mail.gNOTIFICA_DOCTOS = "S";
    ctx.mailer.setTimeoutMs(10000);
    engine_->setPeriodoManual({2024, 3, 1, 0, 0, 0, 0}, {2024, 3, 5, 0, 0, 0, 0});

    engine_->btnSincDocClick();
    EXPECT_TRUE(ctx.mEventos.contains("Documento creado: PE0000001")) << ctx.mEventos.text();
    // The event text is collected after each run, so the final check covers all three runs.
    std::string eventos = ctx.mEventos.text();
    engine_->btnSincArtClick();
    EXPECT_TRUE(ctx.mEventos.contains("  El artículo Playera se creó correctamente.")) << ctx.mEventos.text();
    eventos += ctx.mEventos.text();

    // The next token call is refused with 401, which the third run must report.
    tienda.script(FakeMagento::Route::Token, {Reply::json(401, R"({"message":"Invalid login"})")});
    engine_->btnSincDocClick();
    EXPECT_TRUE(ctx.mEventos.contains("Error al sincronizar Pedidos: Código: 401.\r Problema: Invalid login"))
        << ctx.mEventos.text();
    eventos += ctx.mEventos.text();

    // Both did travel: the password in the token body, the token in its header.
    EXPECT_NE(tienda.requestsOf(FakeMagento::Route::Token).at(0).body.find(clave), std::string::npos);
    EXPECT_EQ(tienda.requestsOf(FakeMagento::Route::Orders).at(0).header("Authorization"), "Bearer " + token);

    // Every place a secret could land: the event text, the store log, both log tables and the raw
    // mail data.
    std::vector<std::string> textos = {eventos, ctx.gLogEvento};
    for (const auto& f : filas("SELECT LOG FROM ZELTAR_LOG")) textos.push_back(f);
    for (const auto& f : filas("SELECT LOG FROM ZELTAR_LOG_EVENTOS")) textos.push_back(f);
    for (const auto& m : sink.messages()) textos.push_back(m.data);
    // At least one mail must exist, so the mail part of the check has something to search.
    EXPECT_GE(sink.messages().size(), 1u);
    for (const std::string& t : textos) {
        EXPECT_EQ(t.find(token), std::string::npos) << t;
        EXPECT_EQ(t.find(clave), std::string::npos) << t;
    }
}

}  // namespace
}  // namespace sorvex::engine::testing
