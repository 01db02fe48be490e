/*
 * SetUpTestSuite creates the database and commits a price list, a key role and one account row.
 * The constructor registers the fake application with matching client and secret. Each test then
 * gets its own connection, a transaction tr that imports run in, the fake UI, and a web client
 * aimed at the fake. ejecuta and visible work outside tr: the first commits on the test's
 * connection, the second reads through a new connection, so tests can check what a run committed.
 * The destructor rolls tr back and empties the tables imports write to.
 */
#pragma once
// One company database per test program with a Mercado Libre account (client "cli", secret "sec",
// a price list and a key role), the fake Mercado Libre with that application, and the UI services.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "configurator/listings/ml_listings.h"
#include "tests/support/fake_mercadolibre.h"
#include "tests/support/fake_ui.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"

namespace sorvex::listings::test {

using json = nlohmann::json;
using testkit::FakeMercadoLibre;
namespace seed = testkit::seed;

inline constexpr const char* kToken = "APP-1/+x";  // needs percent-encoding in a query

class CuentaMLTest : public ::testing::Test {
protected:
    // Set once in SetUpTestSuite and read by every test of the suite.
    static inline std::unique_ptr<testkit::SchemaDatabase> database;
    static inline int tienda = 0;
    static inline int64_t precio = 0, rol = 0;

    static void SetUpTestSuite() {
        database = std::make_unique<testkit::SchemaDatabase>();
        auto con = database->connect();
        db::Transaction tr(*con);
        tr.start();
        precio = seed::priceList(tr);
        rol = seed::keyRole(tr, "Clave Mercado Libre");
        // Narrowed to int because TiendaLineaId is an int.
        tienda = static_cast<int>(seed::newId(tr));
        // CLIENTE_IDENTIFICADOR and SECRET must match the fake application registered in the
        // constructor for the token call to succeed. The no-token test changes SECRET to make it
        // fail.
        db::Query q(tr,
                    "INSERT INTO ZELTAR_TIENDAS_LINEA (TIENDA_LINEA_ID, HABILITAR, TIENDA, CALCULAR_EXISTENCIA, "
                    "OPCION_ALMACEN, INDICAR_DESCRIPCION, VENDER_SIN_EXISTENCIA, CLIENTE_IDENTIFICADOR, SECRET) "
                    "VALUES (:ID, 'N', 'M', 'N', 'P', 'NA', 'N', 'cli', 'sec')");
        q.setParam("ID", tienda);
        q.execute();
        tr.commit();
    }
    static void TearDownTestSuite() { database.reset(); }

    // Members are initialised in declaration order: tr needs con, and rest needs ml's settings and
    // ui, so this order must stay.
    std::unique_ptr<db::Connection> con = database->connect();
    db::Transaction tr{*con};
    testkit::FakeUi ui;
    FakeMercadoLibre ml;
    configurator::RestPrincipal rest{net::HttpClient(ml.clientSettings()), ui};
    std::vector<bool> boton;
    std::vector<std::string> visitados, logLineas;

    // Price list and key role are reset for each test, because some tests change them and the
    // database outlives a test.
    CuentaMLTest() {
        ml.aplicacion({.clientId = "cli", .secret = "sec", .token = kToken, .userId = "123"});
        cuenta(precio, rol);
    }
    ~CuentaMLTest() override {
        // The test's open work in tr is dropped first; each delete then runs committed through
        // ejecuta.
        if (tr.isActive()) tr.rollback();
        ejecuta("DELETE FROM ZELTAR_PRODUCTOS_TEMP");
        ejecuta("DELETE FROM ZELTAR_CATALOGOS_ML");
        ejecuta("DELETE FROM ZELTAR_DUPLICADOS_ML");
    }

    // Commits on its own transaction, apart from tr, so the change is seen by imports started
    // later and by other connections.
    void ejecuta(const std::string& sql) {
        db::Transaction t(*con);
        t.start();
        t.executeImmediate(sql);
        t.commit();
    }
    // The update has no WHERE clause, so it changes every account row; only one is seeded.
    void cuenta(int64_t p, int64_t r) {
        ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET PRECIO_EMPRESA_ID = " + std::to_string(p) +
                ", ROL_CLAVE_ART_ID = " + std::to_string(r));
    }
    // ids(3) gives MLM1, MLM2, MLM3; ids(2, 5) gives MLM5, MLM6.
    static std::vector<std::string> ids(int n, int desde = 1) {
        std::vector<std::string> v;
        for (int i = 0; i < n; ++i) v.push_back("MLM" + std::to_string(desde + i));
        return v;
    }

    // The import runs in the fixture's tr and records button states, log lines and visited ids in
    // the fixture's vectors.
    std::unique_ptr<ImportaPublicacionesML> importacion(ImportacionML tipo = ImportacionML::Catalogos) {
        auto imp = std::make_unique<ImportaPublicacionesML>(tr, rest, tipo);
        imp->TiendaLineaId = tienda;
        imp->botonImportar = [this](bool b) { boton.push_back(b); };
        imp->log = [this](const std::string& l) { logLineas.push_back(l); };
        imp->visita = [this](const std::string& id) { visitados.push_back(id); };
        return imp;
    }

    // The first column of the first row of `sql` as another connection sees it ("" for none or null).
    std::string visible(const std::string& sql) {
        auto otra = database->connect();
        db::Transaction t(*otra);
        t.start();
        db::Query q(t, sql);
        q.execute();
        return q.next() && !q.field(0).isNull() ? q.field(0).asString() : std::string();
    }
    // Rows of the import's process, as another connection sees them.
    int64_t filasVisibles() {
        // Counts committed rows of process 2000 only.
        return std::stoll(visible("SELECT COUNT(*) FROM ZELTAR_PRODUCTOS_TEMP WHERE PROCESO = 2000"));
    }
};

}  // namespace sorvex::listings::test
