// The plans of the statements the document writer runs once per order (the buyer's customer and
// address, then the header, rows, totals, payments and processed mark of each document type), read
// on a database at 107 whose look-up indexes the configurator keeps: a customer's addresses are read
// through the ERP's own index, and no statement reads a table that grows with the orders from end to
// end but the ERP's customer table, which the look-up by name reads whole for want of an ERP index.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/document_writer_test_support.h"
#include "tests/support/plans.h"

namespace sorvex::engine::prueba {
namespace {

class WriterPlans : public EscritorTest {
protected:
    // Every statement of the writer run once on this test's connection, then rolled back.
    std::map<std::string, std::string> plansOfEveryOrderStatement() {
        const int64_t almacen = seed::warehouse(tr, "Bodega", false, seed::kHeadOffice);
        const int64_t caja = seed::cashRegister(tr, {.warehouseId = almacen, .docType = 'O', .series = "A", .next = 1});
        seed::cashRegisterFolio(tr, caja, 'V', "B", 1);
        const int64_t cajero = seed::cashier(tr);
        const int64_t formaCobro = seed::paymentForm(tr, "Mercado Pago");
        seed::paymentReference(tr, formaCobro, "MercadoLibreID");
        seed::paymentReference(tr, formaCobro, "MercadoPagoID");
        seed::salesSeries(tr, "PE", 'P', 1);
        seed::salesSeries(tr, "RE", 'R', 1);
        const seed::Customer deLaTienda = seed::customer(tr, {.name = "Cuenta de la tienda"});
        const int64_t articulo = seed::article(tr, {.key = "ART-1"});
        seed::stock(tr, articulo, almacen, D("10"));

        struct Caso {
            const char* tipo;
            const char* opcionCliente;  // 'N': the buyer is a customer of its own; 'C': an address of the account's
            const char* comprador;
        };
        // The second buyer is the first in other letters: found, not created.
        const Caso casos[] = {
            {"O", "N", "Ana Pérez"}, {"V", "N", "ANA PÉREZ"}, {"P", "C", "Luis Gómez"}, {"R", "C", "Luis Gómez"}};
        int n = 0;
        std::vector<int64_t> clientes;
        for (const Caso& c : casos) {
            OrdenDocumento o;
            o.tiendaLineaId = 7;
            o.tienda = "M";
            o.plataforma = "Mercado Libre";
            o.tipoDocto = c.tipo;
            o.idTienda = "#" + std::to_string(++n);
            o.clienteId = std::string(c.opcionCliente) == "C" ? deLaTienda.id : 0;
            o.consignatario = DatosConsignatario{.Tipo = c.opcionCliente, .NombreConsig = c.comprador, .Pais = "México",
                                                 .Estado = "Jalisco", .Ciudad = "Guadalajara"};
            o.almacenId = almacen;
            o.cajaId = caja;
            o.cajeroId = cajero;
            o.formaCobroId = formaCobro;
            o.etiquetaCobro = "M";
            o.referencia = o.idTienda;
            o.referencia2 = "PAGO-" + o.idTienda;
            o.serie = c.tipo == std::string("P") ? "PE" : "RE";
            o.comprometerUnidades = "S";
            o.renglones.push_back({articulo, "ART-1", D("1"), D("116"), D("0"), D("116")});
            const ResultadoOrden r = escritor->EscribeOrden(o);
            EXPECT_TRUE(r.ok()) << c.tipo << ": " << r.error;
            clientes.push_back(r.clienteId);
        }
        EXPECT_EQ(clientes[1], clientes[0]);  // Ana Pérez found again by her name
        tr.rollback();
        return testkit::preparedPlans(*conn);
    }
};

// The buyer's customer is found by its name among the company's customers, and with the buyers kept
// as addresses of the account's customer ('C') the buyer's address by its name among that customer's.
// The system adds no index to the ERP's tables: each uses the ERP's own where one serves.
TEST_F(WriterPlans, TheBuyerIsFoundByItsNameThroughTheErpsOwnIndexes) {
    const std::map<std::string, std::string> plans = plansOfEveryOrderStatement();
    struct Case {
        const char* statement;  // a piece of the statement's text
        const char* read;       // a piece of its plan
    };
    const Case cases[] = {
        // No ERP index serves the upper-cased name: the customers are read whole, each one's addresses by the ERP's index.
        {"UPPER(A.NOMBRE) = UPPER(", "JOIN (A NATURAL, B INDEX (DIRS_CLIENTES_CLIENTE))"},
        // The ERP's index of a customer's addresses.
        {"FROM DIRS_CLIENTES WHERE NOMBRE_CONSIG = ", "INDEX (DIRS_CLIENTES_CLIENTE)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        const std::map<std::string, std::string> found = testkit::plansWith(plans, c.statement);
        EXPECT_EQ(found.size(), 1u);
        for (const auto& [sql, plan] : found) EXPECT_NE(plan.find(c.read), std::string::npos) << sql << "\n" << plan;
    }
}

TEST_F(WriterPlans, NoStatementReadsATableThatGrowsWithTheOrdersWhole) {
    const std::map<std::string, std::string> plans = plansOfEveryOrderStatement();
    // What may be read from end to end: nothing here grows with the orders.
    std::set<std::string> small = {
        "MONEDAS",                   // the default currency and payment term of a new customer (FIRST 1)
        "CONDICIONES_PAGO",
        "PAISES",                    // the places of the buyers' addresses: bounded by geography, and read
        "ESTADOS",                   // only when an address is created
        "CIUDADES",
        "SUCURSALES_CATALOGOS",      // the branches' catalogue entries, a few per branch
        "SUCURSALES_CATALOGOS_DET",
        "FORMAS_COBRO_REFER",        // the references of the payment forms
        "RDB$DATABASE",              // one row: the server's clock
        "CALC_TOTALES_DOCTO_PV",     // the ERP's procedures, not tables
        "GET_TIPO_CAMBIO_S",
    };
    small.insert("CLIENTES");  // the ERP's customers by upper-cased name: no ERP index serves it, nor do we add one
    ASSERT_GE(plans.size(), 20u);
    for (const std::string& read : testkit::wholeReadsOutside(plans, small)) ADD_FAILURE() << read;
}

}  // namespace
}  // namespace sorvex::engine::prueba
