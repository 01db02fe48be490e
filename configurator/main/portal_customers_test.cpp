// The B2B tab's customer list and its filter, on a company database with the schema installed.
#include "configurator/main/portal_customers.h"

#include <gtest/gtest.h>

#include "configurator/main/main_test_support.h"
#include "tests/support/seed.h"

namespace sorvex::configurator::test {
namespace {

TEST(ClientesPortal, ListaSoloLosActivosConSuClavePrincipalYElFiltroLosAcota) {
    testkit::SchemaDatabase base;
    auto con = base.connect();
    int64_t conClave = 0, sinClave = 0, inactivo = 0, otraClave = 0;
    {
        db::Transaction tr(*con);
        tr.start();
        conClave = testkit::seed::customer(tr, {.name = "Ferretería López", .key = "FL-01"}).id;
        sinClave = testkit::seed::customer(tr, {.name = "Papelería Núñez"}).id;
        inactivo = testkit::seed::customer(tr, {.name = "Baja Temporal", .key = "BT-9"}).id;
        otraClave = testkit::seed::customer(tr, {.name = "Ópticas del Centro", .key = "OC-77"}).id;
        // A key of a role that is not the principal one is not shown.
        db::Query rol(tr, "INSERT INTO ROLES_CLAVES_CLIENTES (ROL_CLAVE_CLI_ID, NOMBRE, ES_PPAL) VALUES (77, 'Alterna', 'N')");
        rol.execute();
        testkit::seed::customerKey(tr, sinClave, "ALT-1", 77);
        db::Query baja(tr, "UPDATE CLIENTES SET ESTATUS = 'I' WHERE CLIENTE_ID = :ID");
        baja.setParam("ID", inactivo);
        baja.execute();
        tr.commit();
    }
    testkit::FakeUi ui;
    Principal principal{opcionesEn(carpetaPrograma(base.path())), ui};
    ClientesPortal clientes{principal};
    principal.Arranca();
    ASSERT_TRUE(ui.boxes().empty()) << ui.texts().front();
    ASSERT_TRUE(clientes.abierta());

    auto ids = [&] {
        std::map<int64_t, std::string> m;
        for (const auto& c : clientes.filas()) m[c.clienteId] = c.claveCliente + "|" + c.nombre;
        return m;
    };
    const auto todos = ids();
    EXPECT_EQ(todos.count(inactivo), 0u);
    EXPECT_EQ(todos.at(conClave), "FL-01|Ferretería López");
    EXPECT_EQ(todos.at(sinClave), "|Papelería Núñez");
    EXPECT_EQ(todos.at(otraClave), "OC-77|Ópticas del Centro");

    struct Caso {
        FiltroClientes filtro;
        std::vector<int64_t> esperados;
    };
    const Caso casos[] = {
        {{.claveCliente = "", .nombre = "lópez"}, {conClave}},
        {{.claveCliente = "", .nombre = "ÓPTICAS"}, {otraClave}},
        {{.claveCliente = "c-7", .nombre = ""}, {otraClave}},
        {{.claveCliente = "fl", .nombre = "ería"}, {conClave}},
        {{.claveCliente = "ALT", .nombre = ""}, {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.filtro.claveCliente + "/" + c.filtro.nombre);
        clientes.filtra(c.filtro);
        std::vector<int64_t> vistos;
        for (const auto& f : clientes.filas()) vistos.push_back(f.clienteId);
        EXPECT_EQ(vistos, c.esperados);
        EXPECT_EQ(clientes.seleccionado().clienteId, c.esperados.empty() ? 0 : c.esperados[0]);
    }
    clientes.filtra({});
    EXPECT_EQ(ids(), todos);
}

}  // namespace
}  // namespace sorvex::configurator::test
