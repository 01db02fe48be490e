// The Mercado Libre listing download the listing imports share: checks, token, scan paging, the visit
// of each id under its savepoint, the end, and the SKU rule.
#include "configurator/listings/ml_listings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "configurator/listings/listings_test_support.h"

namespace sorvex::listings::test {
namespace {

using testing::HasSubstr;
using testing::Not;

using DescargaMLTest = CuentaMLTest;

// A non-blank SELLER_SKU wins wherever it stands. Otherwise the first MODEL, GTIN or
// ALPHANUMERIC_MODEL in array order is taken, trimmed; BRAND never counts. A numeric value_name is
// read as its digits. A value that is not an array gives an empty SKU.
TEST(SkuDeAtributosML, SellerSkuWinsThenTheFirstModelLikeValue) {
    // Builds an attributes array from (id, value_name) pairs.
    auto attr = [](std::vector<std::pair<const char*, const char*>> pares) {
        json a = json::array();
        for (const auto& [id, valor] : pares) a.push_back({{"id", id}, {"value_name", valor}});
        return a;
    };
    struct {
        json atributos;
        const char* sku;
    } casos[] = {
        {attr({{"MODEL", "A1"}, {"SELLER_SKU", "X"}}), "X"},
        {attr({{"GTIN", "7501"}, {"MODEL", "A1"}}), "7501"},
        {attr({{"MODEL", "A1"}, {"GTIN", "7501"}}), "A1"},
        {attr({{"SELLER_SKU", "  "}, {"MODEL", "A1"}}), "A1"},
        {attr({{"BRAND", "Marca"}, {"ALPHANUMERIC_MODEL", " A1 "}}), "A1"},
        {attr({{"BRAND", "Marca"}}), ""},
        {json{{"id", "SELLER_SKU"}}, ""},
        {json(), ""},
        {json::array({{{"id", "SELLER_SKU"}, {"value_name", nullptr}}, {{"id", "GTIN"}, {"value_name", 7501}}}), "7501"},
    };
    // The attributes are printed with a failing case.
    for (const auto& c : casos) EXPECT_EQ(SkuDeAtributosML(c.atributos), c.sku) << c.atributos.dump();
}

// Each case gives the number of ids the fake seller has, the optional paging total it reports, the
// scan requests expected and the visits expected. For example, 120 ids and 100 ids both take 4
// requests, and a non-numeric total still gives 2.
TEST_F(DescargaMLTest, ScanPagingFollowsTheTotal) {
    struct {
        int ids;
        std::optional<std::string> total;
        size_t solicitudes;  // the first and the further ones
        int visitados;
    } casos[] = {
        {0, std::nullopt, 2, 0},
        {120, std::nullopt, 4, 120},
        {100, std::nullopt, 4, 100},
        {3, "muchos", 2, 3},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.ids);
        // A fresh fake per case so its request log starts empty.
        FakeMercadoLibre fake;
        fake.aplicacion({.clientId = "cli", .secret = "sec", .token = kToken, .userId = "123"});
        fake.publicacionesVendedor("123", ids(c.ids), c.total);
        configurator::RestPrincipal cliente{net::HttpClient(fake.clientSettings()), ui};
        // The variant import needs no key role and writes no log, so only the scan is exercised.
        ImportaPublicacionesML imp(tr, cliente, ImportacionML::Variantes);
        imp.TiendaLineaId = tienda;
        std::set<std::string> vistos;
        // A set, so the check counts distinct ids.
        imp.visita = [&](const std::string& id) { vistos.insert(id); };
        ASSERT_TRUE(imp.corre());
        const auto scan = fake.solicitudes(FakeMercadoLibre::Ruta::Escaneo);
        EXPECT_EQ(scan.size(), c.solicitudes);
        EXPECT_EQ(imp.contadores.descargados, c.ids);
        EXPECT_EQ(imp.contadores.visitados, c.visitados);
        EXPECT_EQ(vistos.size(), static_cast<size_t>(c.ids));
        EXPECT_EQ(ui.texts().back(), "Artículos nuevos: 0\rArtículos Existentes: 0\rArtículos procesados: " +
                                         std::to_string(c.visitados));
        // No snapshot row survives the run's commit.
        EXPECT_EQ(filasVisibles(), 0);
        // The token travels percent-encoded in the query, never in a header or a message.
        for (const auto& r : scan) {
            EXPECT_THAT(r.target, HasSubstr("access_token=APP-1%2F%2Bx"));
            EXPECT_EQ(r.header("Authorization"), std::nullopt);
        }
        // The first request carries no scroll_id. The second carries the one the fake returned and
        // a page limit of 50.
        EXPECT_EQ(scan[0].path(), "/users/123/items/search");
        EXPECT_EQ(scan[0].queryParam("scroll_id"), std::nullopt);
        if (scan.size() > 1) {
            EXPECT_EQ(scan[1].queryParam("scroll_id"), "scroll-1");
            EXPECT_EQ(scan[1].queryParam("limit"), "50");
        }
    }
    // No box of any case shows the token.
    for (const std::string& t : ui.texts()) EXPECT_THAT(t, Not(HasSubstr("APP-1")));
}

// The visitor keeps its own process-1 rows in the same transaction tr. The second visit of MLM1
// finds the row the first one wrote, still uncommitted, and counts it as existing: 2 created, 1
// existing, 3 downloaded and 3 processed.
TEST_F(DescargaMLTest, AnIdReturnedTwiceIsVisitedTwiceAndTheSecondVisitSeesTheFirst) {
    ml.publicacionesVendedor("123", {"MLM1", "MLM1", "MLM2"});
    auto imp = importacion(ImportacionML::Duplicados);
    std::vector<std::string> estados;
    imp->estado = [&](const std::string& e) { estados.push_back(e); };
    imp->visita = [&](const std::string& id) {
        // Process 1 keeps these rows apart from the import's own snapshot rows.
        db::Query q(tr, "SELECT COUNT(*) FROM ZELTAR_PRODUCTOS_TEMP WHERE PROCESO = 1 AND ID_PRINCIPAL = :ID");
        q.setParam("ID", id);
        q.execute();
        q.next();
        if (q.field(0).asInt() > 0) {
            ++imp->contadores.existentes;
            return;
        }
        q.close();
        db::Query alta(tr, "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, ID_PRINCIPAL, PROCESO) VALUES (-1, :ID, 1)");
        alta.setParam("ID", id);
        alta.execute();
        ++imp->contadores.creados;
    };
    int mostrado = 0;
    imp->muestraLog = [&] { ++mostrado; };
    ASSERT_TRUE(imp->corre());
    EXPECT_EQ(imp->contadores.descargados, 3);
    EXPECT_EQ(imp->contadores.creados, 2);
    EXPECT_EQ(imp->contadores.existentes, 1);
    EXPECT_EQ(ui.texts().back(), "Artículos nuevos: 2\rArtículos Existentes: 1\rArtículos procesados: 3");
    EXPECT_EQ(logLineas, (std::vector<std::string>{"Artículos nuevos: 2", "Artículos Existentes: 1",
                                                    "Artículos procesados: 3"}));
    EXPECT_EQ(mostrado, 1);
    EXPECT_EQ(estados.front(), "Procesando...");
    // After each stored id the status shows the id and the download count so far.
    EXPECT_EQ(estados[1], "Procesando: MLM1 1");
    EXPECT_EQ(estados.back(), "");
    // Disabled at the start, enabled once at the end.
    EXPECT_EQ(boton, (std::vector<bool>{false, true}));
}

// Each case must end with exactly one box. The request count is checked after all cases: no case
// reaches Mercado Libre.
TEST_F(DescargaMLTest, MissingSettingsEndTheImportAtOnce) {
    struct {
        ImportacionML tipo;
        int64_t precio, rol;
        const char* mensaje;
    } casos[] = {
        {ImportacionML::Variantes, 0, rol, "El precio de lista no ha sido configurado, agrégalo desde el ConfigSorvex.exe."},
        {ImportacionML::Catalogos, 0, rol, "El precio de lista no ha sido configurado, agrégalo para continuar."},
        {ImportacionML::Catalogos, precio, 0, "El Rol de Clave no ha sido configurado, agrégalo para continuar."},
        {ImportacionML::Duplicados, precio, 0, "El Rol de Clave no ha sido configurado, agrégalo para continuar."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.mensaje);
        // Sets this case's price list and key role on the account row.
        cuenta(c.precio, c.rol);
        boton.clear();
        const size_t cajas = ui.boxes().size();
        EXPECT_FALSE(importacion(c.tipo)->corre());
        ASSERT_EQ(ui.boxes().size(), cajas + 1);
        EXPECT_EQ(ui.texts().back(), c.mensaje);
        EXPECT_EQ(boton, (std::vector<bool>{false, true}));
    }
    EXPECT_EQ(ml.store().requestCount(), 0u);
    // The variant import needs no key role.
    cuenta(precio, 0);
    EXPECT_TRUE(importacion(ImportacionML::Variantes)->corre());
}

TEST_F(DescargaMLTest, WithoutATokenNothingIsAskedWrittenOrShown) {
    // A wrong secret makes the fake refuse the token, so inicia ends the run quietly.
    ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET SECRET = 'otro'");
    ml.publicacionesVendedor("123", ids(3));
    EXPECT_FALSE(importacion()->corre());
    // Restored straight away because the constructor resets only price list and key role, and
    // later tests share the database.
    ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET SECRET = 'sec'");
    EXPECT_EQ(ml.solicitudes(FakeMercadoLibre::Ruta::Token).size(), 1u);
    EXPECT_EQ(ml.solicitudes(FakeMercadoLibre::Ruta::Escaneo).size(), 0u);
    EXPECT_TRUE(ui.boxes().empty());
    EXPECT_TRUE(visitados.empty());
    EXPECT_EQ(boton, (std::vector<bool>{false, true}));
}

TEST_F(DescargaMLTest, AScanReplyWithoutPagingOrScrollIdUndoesTheWholeImport) {
    ml.publicacionesVendedor("123", ids(60));
    struct {
        std::vector<testkit::Reply> guion;
    } casos[] = {
        {{testkit::Reply::json(200, R"({"results":["MLM1"],"scroll_id":"scroll-1"})")}},
        {{testkit::Reply::json(200, R"({"results":["MLM1"],"paging":{"total":60}})")}},
        {{FakeMercadoLibre::sigue(), testkit::Reply::json(200, R"({"results":["MLM51"]})")}},
    };
    // Cases: a reply with a scroll id but no paging, one with paging but no scroll id, and a
    // second page with neither. Each must fail the whole run with the warning, visit nothing, and
    // leave tr active with no snapshot row.
    for (const auto& c : casos) {
        ml.guion(FakeMercadoLibre::Ruta::Escaneo, c.guion);
        visitados.clear();
        EXPECT_FALSE(importacion()->corre());
        EXPECT_EQ(ui.texts().back(), kSinConexionML);
        EXPECT_TRUE(visitados.empty());
        // corre starts a new transaction after its rollback, so the dialog's transaction stays
        // usable.
        EXPECT_TRUE(tr.isActive());
        db::Query q(tr, "SELECT COUNT(*) FROM ZELTAR_PRODUCTOS_TEMP");
        q.execute();
        q.next();
        EXPECT_EQ(q.field(0).asInt(), 0);
    }
}

// A 500 on the first request shows its warning and yields no id, yet one further request is made.
// In the second fake, page 1 passes, page 2 answers 429 with a warning, and page 3 is dropped
// silently.
TEST_F(DescargaMLTest, AFailedScanRequestWarnsAndTheImportGoesOnWithTheIdsItHas) {
    ml.publicacionesVendedor("123", ids(60));
    // The first request answers 500: no id from it, one further request.
    ml.guion(FakeMercadoLibre::Ruta::Escaneo,
             {testkit::Reply::json(500, R"({"message":"boom"})"),
              testkit::Reply::json(200, R"({"results":[],"scroll_id":"s"})")});
    auto imp = importacion();
    ASSERT_TRUE(imp->corre());
    EXPECT_EQ(ui.boxes()[0].kind, testkit::FakeUi::Kind::Warning);
    EXPECT_EQ(ui.texts()[0], "Código: 500.\r Problema: Datos no encontrados.");
    EXPECT_EQ(imp->contadores.descargados, 0);
    EXPECT_EQ(ml.solicitudes(FakeMercadoLibre::Ruta::Escaneo).size(), 2u);

    // A later page answered 429 or dropped: the ids of the other pages are visited.
    FakeMercadoLibre fake;
    fake.aplicacion({.clientId = "cli", .secret = "sec", .token = kToken, .userId = "123"});
    fake.publicacionesVendedor("123", ids(120));
    fake.guion(FakeMercadoLibre::Ruta::Escaneo,
               {FakeMercadoLibre::sigue(), testkit::Reply::json(429, "{}"), testkit::Reply::dropped()});
    configurator::RestPrincipal cliente{net::HttpClient(fake.clientSettings()), ui};
    ImportaPublicacionesML otra(tr, cliente, ImportacionML::Catalogos);
    otra.TiendaLineaId = tienda;
    const size_t cajas = ui.boxes().size();
    ASSERT_TRUE(otra.corre());
    EXPECT_EQ(ui.texts()[cajas], "Código: 429.\r Problema: Datos no encontrados.");
    EXPECT_EQ(ui.boxes().size(), cajas + 2);  // the warning and the summary; the dropped one is silent
    EXPECT_EQ(otra.contadores.descargados, 100);  // pages 0 and 1: the scroll id stayed on page 1
}

// MLM2's visitor throws after its insert. Only that insert is rolled back, and another connection
// sees MLM1 and MLM3 committed.
TEST_F(DescargaMLTest, AListingThatFailsIsRolledBackToItsSavepointAlone) {
    ml.publicacionesVendedor("123", {"MLM1", "MLM2", "MLM3"});
    auto imp = importacion();
    std::vector<std::string> fallidas;
    imp->visita = [&](const std::string& id) {
        db::Query alta(tr, "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, ID_PRINCIPAL, PROCESO) VALUES (-1, :ID, 1)");
        alta.setParam("ID", id);
        alta.execute();
        if (id == "MLM2") throw std::runtime_error("falla");
    };
    imp->fallaPublicacion = [&](const std::string& id, const std::exception&) { fallidas.push_back(id); };
    ASSERT_TRUE(imp->corre());
    EXPECT_EQ(fallidas, std::vector<std::string>{"MLM2"});
    auto otra = database->connect();
    db::Transaction t(*otra);
    t.start();
    // Firebird LIST joins the ordered ids with commas.
    db::Query q(t, "SELECT LIST(ID_PRINCIPAL) FROM (SELECT ID_PRINCIPAL FROM ZELTAR_PRODUCTOS_TEMP WHERE PROCESO = 1 "
                   "ORDER BY ID_PRINCIPAL)");
    q.execute();
    q.next();
    EXPECT_EQ(q.field(0).asString(), "MLM1,MLM3");
}

// The body of the first element is read. A reply that is not JSON, an empty array, a dropped
// request and a 500 each give null, and only the 500 shows a box.
TEST_F(DescargaMLTest, LeePublicacionGivesTheBodyOfTheFirstElementOrNothing) {
    ml.cuerpoPublicacion("MLM1", {{"title", "Playera"}, {"catalog_listing", true}, {"attributes", json::array()}});
    auto imp = importacion();
    // Set by hand because corre, which normally fills token, is not run.
    imp->token = kToken;
    const json body = imp->LeePublicacionML("MLM1");
    EXPECT_EQ(body.value("title", ""), "Playera");
    EXPECT_EQ(body.value("catalog_listing", false), true);
    EXPECT_THAT(ml.solicitudes(FakeMercadoLibre::Ruta::Publicaciones).back().target,
                HasSubstr("ids=MLM1&access_token=APP-1%2F%2Bx"));
    ml.guion(FakeMercadoLibre::Ruta::Publicaciones,
             {testkit::Reply::json(200, "{no es json"), testkit::Reply::json(200, "[]"), testkit::Reply::dropped(),
              testkit::Reply::json(500, "{}")});
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(imp->LeePublicacionML("MLM1").is_null()) << i;
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"Código: 500.\r Problema: Datos no encontrados."});
}

}  // namespace
}  // namespace sorvex::listings::test
