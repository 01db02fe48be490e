/*
 * Tests the data module against a company test database, a fake UI and fake HTTP servers. Each
 * test seeds committed rows, builds a module on the fixture's context and opens datasets. The
 * sales datasets run in the module's `trTrans`, and the receivables ones in the engine's main
 * transaction. The tests also check how many rows each dataset returns, the rounding of amounts,
 * redirect handling of the module's client against the engine's own client, and the registered
 * factory together with the instance count.
 */
#include "engine/einvoice/datos_factura.h"

#include <gtest/gtest.h>

#include "engine/core/engine_context.h"
#include "engine/einvoice/registro_soap.h"
#include "fixtures/ordaxis/seed_factura.h"
#include "tests/support/company_db.h"
#include "tests/support/fake_store.h"
#include "tests/support/fake_ui.h"
#include "tests/support/seed.h"
#include "tests/support/test_ca.h"

namespace sorvex::einvoice::test {
namespace {

namespace seed = testkit::seed;
using testkit::FakeStore;
using testkit::Reply;

class DatosFacturaTest : public ::testing::Test {
protected:
    // The main transaction is created here but not started; each test starts the transaction its
    // datasets run in.
    DatosFacturaTest() {
        ctx_.connection = db_.connect();
        ctx_.trTrans = std::make_unique<db::Transaction>(*ctx_.connection);
    }

    // Rows committed, so the module's own transactions see them.
    template <class F>
    auto siembra(F f) {
        db::Transaction tr(*ctx_.connection);
        tr.start();
        // Whatever the seed lambda returns, such as a seeded invoice's ids, is passed back after
        // the commit.
        auto resultado = f(tr);
        tr.commit();
        return resultado;
    }

    // Runs a dataset and returns whether it gave a row (the dataset stays on it).
    static bool abre(db::Query& ds) {
        ds.execute();
        // Leaves the dataset on its first row, or returns false when it is empty.
        return ds.next();
    }

    static std::string texto(const db::Query& ds, const char* columna) { return ds.field(columna).asString(); }
    static std::string importe(const db::Query& ds, const char* columna) {
        return TfrmDataModule::importe(ds, columna).toString();
    }
    // The sums of a receivables credit: IMPORTE, IMPUESTO, IVA_RETENIDO, BASE_IMPTO, IMPORTE_IMPTO.
    static std::string sumasCredito(const db::Query& ds) {
        std::string out;
        for (const char* c : {"IMPORTE", "IMPUESTO", "IVA_RETENIDO", "BASE_IMPTO", "IMPORTE_IMPTO"})
            out += (out.empty() ? "" : " | ") + importe(ds, c);
        return out;
    }

    testkit::CompanyDatabase db_;
    testkit::FakeUi ui_;
    // Declared after `ui_`, which it holds by reference, so `ui_` is built first. The test CA file
    // lets the client verify the TLS fake servers.
    engine::EngineContext ctx_{ui_, net::HttpClientSettings{.caFile = testkit::testCaFile()}};
};

TEST_F(DatosFacturaTest, SalesQueriesReadTheInvoiceItsRowsAndItsPaymentForms) {
    const auto factura = siembra([](db::Transaction& tr) { return seed::invoicedSale(tr); });
    const auto sinClave = siembra([](db::Transaction& tr) {
        seed::InvoiceSpec datos;
        datos.currencyId = seed::kDollar;
        datos.currencyKey = "";
        datos.withWarehouse = false;
        datos.folio = 16;
        datos.articleKey = "TOR-2";
        const seed::Invoice f = seed::invoicedSale(tr, datos);
        // A kit component row stays out of the invoice's rows.
        seed::salesRow(tr, f.doctoVeId, f.articleIds[0], seed::dec("1"), seed::dec("9"), 'C');
        return f;
    });
    const auto cobro = siembra([](db::Transaction& tr) { return seed::paidReceivable(tr); });

    TfrmDataModule m(ctx_);
    // Only the module's own transaction is started; the sales datasets read through it.
    m.trTrans.start();

    // The seeded company has no `DATOS_EMPRESA` row.
    EXPECT_FALSE(abre(m.dsEmpresa));

    m.dsDoctoVe.setParam("DOCTO_VE_ID", factura.doctoVeId);
    ASSERT_TRUE(abre(m.dsDoctoVe));
    EXPECT_EQ(texto(m.dsDoctoVe, "SERIE"), "FA");
    // `FOLIO` is the fiscal-folio use number, while `FOLIO_FAC` is the document's own folio under
    // its alias.
    EXPECT_EQ(m.dsDoctoVe.field("FOLIO").asInt(), 15);
    EXPECT_EQ(texto(m.dsDoctoVe, "FOLIO_FAC"), "FA0000015");
    EXPECT_EQ(texto(m.dsDoctoVe, "USO_CFDI"), "G03");
    EXPECT_EQ(texto(m.dsDoctoVe, "CLIENTE"), "Ferretería La Tuerca");
    EXPECT_EQ(texto(m.dsDoctoVe, "CLIENTE_FAC"), "Ferretería La Tuerca S.A. de C.V.");
    EXPECT_EQ(texto(m.dsDoctoVe, "RFC_CURP"), "FTU010101AB1");
    EXPECT_EQ(texto(m.dsDoctoVe, "CIUDAD") + "/" + texto(m.dsDoctoVe, "ESTADO") + "/" + texto(m.dsDoctoVe, "PAIS"),
              "Guadalajara/Jalisco/México");
    EXPECT_EQ(texto(m.dsDoctoVe, "CLAVE_MONEDA"), "MXN");
    EXPECT_EQ(texto(m.dsDoctoVe, "ES_SUCURSAL"), "S");
    EXPECT_EQ(texto(m.dsDoctoVe, "ALM_CALLE") + " " + texto(m.dsDoctoVe, "ALM_CIUDAD"), "Av. Vallarta Guadalajara");
    EXPECT_EQ(importe(m.dsDoctoVe, "TOTAL_IMPUESTOS"), "3.76");
    // One document gives exactly one row.
    EXPECT_FALSE(m.dsDoctoVe.next());

    m.dsDoctoVe.setParam("DOCTO_VE_ID", sinClave.doctoVeId);
    ASSERT_TRUE(abre(m.dsDoctoVe));
    EXPECT_EQ(texto(m.dsDoctoVe, "MONEDA"), "Dolar");
    // The secondary-key and warehouse left joins find nothing for this sale, so those columns come
    // back NULL and the document row is kept.
    EXPECT_TRUE(m.dsDoctoVe.field("CLAVE_MONEDA").isNull());
    EXPECT_EQ(texto(m.dsDoctoVe, "CLAVE_MONEDA"), "");
    EXPECT_TRUE(m.dsDoctoVe.field("ALM_CALLE").isNull());

    m.dsDoctoVeDet.setParam("DOCTO_VE_ID", sinClave.doctoVeId);
    // Rows come in `POSICION` order, so the screw row is read before the nut row.
    ASSERT_TRUE(abre(m.dsDoctoVeDet));
    EXPECT_EQ(texto(m.dsDoctoVeDet, "ARTICULO"), "Tornillo");
    EXPECT_EQ(texto(m.dsDoctoVeDet, "CLAVE_ARTICULO"), "TOR-2");
    EXPECT_EQ(texto(m.dsDoctoVeDet, "CLAVE_ART_SAT"), "31161500");
    EXPECT_EQ(texto(m.dsDoctoVeDet, "CLAVE_MEDIDA_SAT"), "H87");
    EXPECT_EQ(importe(m.dsDoctoVeDet, "PRECIO_TOTAL_NETO"), "15.00");
    ASSERT_TRUE(m.dsDoctoVeDet.next());
    EXPECT_EQ(texto(m.dsDoctoVeDet, "ARTICULO"), "Tuerca");
    // `GET_CLAVE_ART` gives nothing for this article, so the key column is NULL.
    EXPECT_TRUE(m.dsDoctoVeDet.field("CLAVE_ARTICULO").isNull());
    EXPECT_EQ(importe(m.dsDoctoVeDet, "DSCTO_ART"), "0.50");
    EXPECT_EQ(importe(m.dsDoctoVeDet, "PRECIO_TOTAL_NETO"), "8.50");
    // The 'C' row added at seeding is the one left out.
    EXPECT_FALSE(m.dsDoctoVeDet.next()) << "the 'C' row is left out";

    m.dsFormasCobroCC.setParam("DOCTO_ID", cobro.creditId);
    ASSERT_TRUE(abre(m.dsFormasCobroCC));
    EXPECT_EQ(texto(m.dsFormasCobroCC, "FORMA_COBRO"), "Transferencia");
    EXPECT_EQ(texto(m.dsFormasCobroCC, "CLAVE_FISCAL"), "03");
    EXPECT_EQ(importe(m.dsFormasCobroCC, "IMPORTE"), "116.00");

    // Customs data of an inventory row the invoice produced.
    const int64_t renglonIn = siembra([&](db::Transaction& tr) {
        // The ids chain together: customs office 901, pedimento 902, layer 903, inventory row 904
        // in inventory document 905, the layer use 906, and the link 907 from the sale to document
        // 905.
        tr.executeImmediate("INSERT INTO ADUANAS (ADUANA_ID, NOMBRE) VALUES (901, 'Manzanillo')");
        tr.executeImmediate("INSERT INTO PEDIMENTOS (PEDIMENTO_ID, CLAVE, FECHA, ADUANA_ID) "
                            "VALUES (902, '21 47 3807 8003832', '2025-12-01', 901)");
        tr.executeImmediate("INSERT INTO CAPAS_PEDIMENTOS (CAPA_PEDIMENTO_ID, PEDIMENTO_ID) VALUES (903, 902)");
        tr.executeImmediate("INSERT INTO DOCTOS_IN_DET (DOCTO_IN_DET_ID, DOCTO_IN_ID) VALUES (904, 905)");
        tr.executeImmediate("INSERT INTO USOS_CAPAS_PEDIMENTOS (USO_CAPA_PEDIMENTO_ID, DOCTO_IN_DET_ID, "
                            "CAPA_PEDIMENTO_ID) VALUES (906, 904, 903)");
        db::Query q(tr, "INSERT INTO DOCTOS_ENTRE_SIS (DOCTO_ENTRE_SIS_ID, CLAVE_SIS_FTE, DOCTO_FTE_ID, "
                        "CLAVE_SIS_DEST, DOCTO_DEST_ID) VALUES (907, 'VE', :DOCTO, 'IN', 905)");
        q.setParam("DOCTO", factura.doctoVeId);
        q.execute();
        return int64_t{904};
    });
    m.dsPedimentosPv.setParam("DOCTO_VE_ID", factura.doctoVeId);
    m.dsPedimentosPv.setParam("DOCTO_IN_DET_ID", renglonIn);
    ASSERT_TRUE(abre(m.dsPedimentosPv));
    EXPECT_EQ(texto(m.dsPedimentosPv, "ADUANA_CLAVE"), "21 47 3807 8003832");
    EXPECT_EQ(texto(m.dsPedimentosPv, "NOMBRE_ADUANA"), "Manzanillo");
    EXPECT_EQ(m.dsPedimentosPv.field("ADUANA_FECHA").asTimestamp(), db::Timestamp::date(2025, 12, 1));
    m.dsPedimentosPv.setParam("DOCTO_VE_ID", sinClave.doctoVeId);
    // The other sale has no link row, so the same inventory row gives nothing for it.
    EXPECT_FALSE(abre(m.dsPedimentosPv));

    // The module's stored-procedure calls.
    const int64_t id = m.GenDoctoId();
    // Two calls in one transaction give increasing ids.
    EXPECT_GT(m.GenDoctoId(), id);
    // Only checks that the read-only totals call runs without error.
    m.CalcTotalesVe(factura.doctoVeId, true);
}

TEST_F(DatosFacturaTest, ReceivablesQueriesRunInTheEnginesMainTransaction) {
    const auto cobro = siembra([](db::Transaction& tr) { return seed::paidReceivable(tr); });
    const auto factura = siembra([](db::Transaction& tr) { return seed::invoicedSale(tr); });
    TfrmDataModule m(ctx_);
    // The module's `trTrans` is never started in this test; the receivables datasets need only the
    // main transaction.
    ctx_.trTrans->start();

    m.dsDoctoCcCredito.setParam("DOCTO_CC_ID", cobro.creditId);
    ASSERT_TRUE(abre(m.dsDoctoCcCredito));
    EXPECT_EQ(texto(m.dsDoctoCcCredito, "CONCEPTO"), "Cobro");
    EXPECT_EQ(texto(m.dsDoctoCcCredito, "FOLIO"), "P00000001");
    EXPECT_EQ(texto(m.dsDoctoCcCredito, "CLIENTE"), "Abarrotes Don Pepe");
    EXPECT_EQ(texto(m.dsDoctoCcCredito, "COND_PAGO"), "Contado");
    EXPECT_EQ(texto(m.dsDoctoCcCredito, "CIUDAD"), "Monterrey");
    EXPECT_EQ(texto(m.dsDoctoCcCredito, "RFC_CURP"), "ADP020202CD2");
    EXPECT_EQ(sumasCredito(m.dsDoctoCcCredito), "100.00 | 16.00 | 0.00 | 100.00 | 16.00");
    EXPECT_FALSE(m.dsDoctoCcCredito.next());

    m.dsCliente.setParam("CLIENTE_ID", factura.customerId);
    m.dsCliente.setParam("DIR_CLI_ID", factura.addressId);
    ASSERT_TRUE(abre(m.dsCliente));
    EXPECT_EQ(texto(m.dsCliente, "CLIENTE"), "Ferretería La Tuerca");
    EXPECT_EQ(texto(m.dsCliente, "NUM_INTERIOR") + "|" + texto(m.dsCliente, "REFERENCIA"), "B|Frente a la plaza");

    m.dsDetalles.setParam("DOCTO_CC_ID", cobro.creditId);
    ASSERT_TRUE(abre(m.dsDetalles));
    // Concept name, trimmed folio and date of the credited document, each joined by a space.
    EXPECT_EQ(texto(m.dsDetalles, "DESCRIPCION"), "Venta A00000007 2026-01-10");
    EXPECT_EQ(importe(m.dsDetalles, "IMPORTE"), "100.00");
    EXPECT_EQ(importe(m.dsDetalles, "IMPUESTO"), "16.00");

    m.dsCredito33.setParam("DOCTO_ID", cobro.creditId);
    ASSERT_TRUE(abre(m.dsCredito33));
    EXPECT_EQ(m.dsCredito33.field("FECHA").asTimestamp(), db::Timestamp::date(2026, 1, 20));
    EXPECT_EQ(m.dsCredito33.field("HORA").asTimestamp().timeString(), "12:15:30");
    EXPECT_EQ(texto(m.dsCredito33, "CLAVE_FISCAL"), "03");
    // 100 of amount plus 16 of tax, with nothing withheld.
    EXPECT_EQ(importe(m.dsCredito33, "IMPORTE_COBRO"), "116.00");
    EXPECT_EQ(texto(m.dsCredito33, "REFERENCIA"), "REF-001");
    EXPECT_EQ(texto(m.dsCredito33, "CLAVE_FISCAL_MONEDA"), "MXN");

    m.dsCargosR.setParam("DOCTO_CC_ID", cobro.creditId);
    ASSERT_TRUE(abre(m.dsCargosR));
    EXPECT_EQ(texto(m.dsCargosR, "SISTEMA_ORIGEN"), "CC");
    EXPECT_EQ(m.dsCargosR.field("CFDI_ID").asInt(), cobro.chargeId);
    // Serie "A" and folio "7" of the one credited charge.
    EXPECT_EQ(texto(m.dsCargosR, "SERIE") + texto(m.dsCargosR, "FOLIO"), "A7");
    EXPECT_FALSE(m.dsCargosR.next());
}

// An amount with two tax rows counts once; an amount without any still counts.
TEST_F(DatosFacturaTest, TheCreditSumsEachAmountOnceAndItsTaxRowsApart) {
    // Starting from one amount of 100 with one tax row of 100/16, the statements set its tax to
    // 24, add a second tax row of 100/8 and add an amount of 50 with no tax rows. Expected sums:
    // 100+50=150, 24+0=24, bases 100+100=200, taxes 16+8=24. Joining the tax rows directly would
    // have counted the 100 twice, giving 250.
    const auto cobro = siembra([](db::Transaction& tr) {
        const auto c = seed::paidReceivable(tr);
        for (const char* sql :
             {"UPDATE IMPORTES_DOCTOS_CC SET IMPUESTO = 24 WHERE IMPTE_DOCTO_CC_ID = :IMPTE",
              "INSERT INTO IMPORTES_DOCTOS_CC_IMPTOS (IMPTE_DOCTO_CC_IMPTO_ID, IMPTE_DOCTO_CC_ID, IMPORTE, IMPUESTO) "
              "VALUES (GEN_ID(ID_CATALOGOS, 1), :IMPTE, 100, 8)",
              "INSERT INTO IMPORTES_DOCTOS_CC (IMPTE_DOCTO_CC_ID, DOCTO_CC_ID, IMPORTE, IMPUESTO, IVA_RETENIDO) "
              "SELECT GEN_ID(ID_CATALOGOS, 1), DOCTO_CC_ID, 50, 0, 0 FROM IMPORTES_DOCTOS_CC "
              "WHERE IMPTE_DOCTO_CC_ID = :IMPTE"}) {
            db::Query q(tr, sql);
            // All three statements take the same `:IMPTE` parameter, the seeded amount row.
            q.setParam("IMPTE", c.amountId);
            q.execute();
        }
        return c;
    });
    TfrmDataModule m(ctx_);
    ctx_.trTrans->start();
    m.dsDoctoCcCredito.setParam("DOCTO_CC_ID", cobro.creditId);
    ASSERT_TRUE(abre(m.dsDoctoCcCredito));
    EXPECT_EQ(sumasCredito(m.dsDoctoCcCredito), "150.00 | 24.00 | 0.00 | 200.00 | 24.00");
    EXPECT_FALSE(m.dsDoctoCcCredito.next());
}

TEST_F(DatosFacturaTest, TheModulesClientFollowsRedirectionsToHttpsOnly) {
    FakeStore destino({.tls = true});
    destino.on("*", "/final", Reply{200, "timbre", {}});
    FakeStore plano;
    plano.on("*", "/final", Reply{200, "sin cifrar", {}});
    FakeStore servicio({.tls = true});
    // Both endpoints answer 302: one points to the TLS destination, the other to a plain-HTTP
    // server.
    servicio.on("POST", "/timbrar", Reply{302, "", {{"Location", destino.baseUrl() + "/final"}}});
    servicio.on("POST", "/plano", Reply{302, "", {{"Location", plano.baseUrl() + "/final"}}});

    TfrmDataModule m(ctx_);
    EXPECT_EQ(m.HTTPSClient.settings().timeoutMs, 120000);
    const net::HttpResponse r = m.enviaTexto({"POST", servicio.baseUrl() + "/timbrar", {}, "<xml/>"});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "timbre");
    // The request named no content type, so `enviaTexto` added "text/plain".
    EXPECT_EQ(servicio.lastRequest().header("Content-Type"), "text/plain");
    EXPECT_EQ(destino.requestCount(), 1u);
    // The shared text may hold earlier responses, so only its end is checked.
    EXPECT_TRUE(TfrmDataModule::respuesta().ends_with("timbre"));

    EXPECT_THROW(m.enviaTexto({"POST", servicio.baseUrl() + "/plano", {}, "<xml/>"}), net::TransportError);
    // The redirection to plain HTTP is refused before any request reaches that server.
    EXPECT_EQ(plano.requestCount(), 0u);

    // Every other client of the engine follows none.
    const net::HttpResponse sinSeguir = ctx_.http.post(servicio.baseUrl() + "/timbrar", "<xml/>");
    // The engine's own client returns the 302 as it is, and the destination sees no second
    // request.
    EXPECT_EQ(sinSeguir.status, 302);
    EXPECT_EQ(destino.requestCount(), 1u);
}

TEST_F(DatosFacturaTest, TheFactoryIsTheRegisteredWayToAModuleOnTheEnginesConnection) {
    RegistroSoap registro;
    registraDataModule(registro);
    const FabricaModulo* fabrica = registro.claseInvocable(kClaseDataModule);
    ASSERT_NE(fabrica, nullptr);
    ASSERT_NE(registro.interfaz(kInterfazDataModule), nullptr);
    // The interface is registered with no namespace.
    EXPECT_TRUE(registro.interfaz(kInterfazDataModule)->espacioNombres.empty());

    // The count is program-wide, so the test checks changes relative to this value.
    const int antes = TfrmDataModule::instancias();
    {
        std::unique_ptr<TfrmDataModule> m = (*fabrica)(ctx_);
        EXPECT_EQ(TfrmDataModule::instancias(), antes + 1);
        EXPECT_EQ(m->gCadenaOriginal, "");
        EXPECT_EQ(m->gFolioFiscalesId, 0);
        // A fresh module starts with empty strings, zero ids and no comprobante.
        EXPECT_FALSE(m->CFDI.has_value());
        m->trTrans.start();
        EXPECT_GT(m->GenDoctoId(), 0);
    }
    // Leaving the scope destroys the module and lowers the count.
    EXPECT_EQ(TfrmDataModule::instancias(), antes);

    engine::EngineContext sinConexion(ui_);
    // The factory's constructor throws in its first initializer, so the count is unchanged.
    EXPECT_THROW((*fabrica)(sinConexion), db::Error);
    EXPECT_EQ(TfrmDataModule::instancias(), antes);
}

}  // namespace
}  // namespace sorvex::einvoice::test
