/*
 * Tests CreaArticuloFilas against one schema database shared by the whole suite. Each test gets
 * its own connection and transaction: SetUp starts it, and TearDown rolls back whatever is still
 * open, so uncommitted rows of one test never reach the next. `nuevo` builds a default article
 * with the default tax, price list 42, a price of 116 and a SKU. `escalar` reads counts and
 * columns back to check which rows were written and which were left out.
 */
#include "shared/crea_articulo.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/support/schema_db.h"
#include "tests/support/seed.h"

namespace sorvex {
namespace {

class CreaArticuloFilasTest : public ::testing::Test {
protected:
    // Created once in SetUpTestSuite and dropped in TearDownTestSuite; every test connects to this
    // one database.
    static inline std::unique_ptr<testkit::SchemaDatabase> db_;
    // Declared before `tr` because `tr` binds to `*conn` when it is built, and members are built
    // in declaration order.
    std::unique_ptr<db::Connection> conn = db_->connect();
    db::Transaction tr{*conn};

    static void SetUpTestSuite() { db_ = std::make_unique<testkit::SchemaDatabase>(); }
    static void TearDownTestSuite() { db_.reset(); }
    void SetUp() override { tr.start(); }
    void TearDown() override {
        if (tr.isActive()) tr.rollback();
    }

    int64_t escalar(const std::string& sql) {
        db::Query q(tr, sql);
        q.execute();
        // Gives -1 when the query returns no row, so a missing row is told apart from a count of
        // 0.
        return q.next() ? q.field(0).asInt() : -1;
    }
    ArticuloNuevo nuevo(const std::string& sku = "SKU-1") {
        ArticuloNuevo a;
        a.nombre = "Playera";
        a.notasVentas = "Algodón";
        // Takes the tax the way callers do, from the row marked ES_PREDET 'S'; when none is marked
        // this is -1.
        a.impuestoId = escalar("SELECT FIRST 1 IMPUESTO_ID FROM IMPUESTOS WHERE ES_PREDET = 'S'");
        a.precioEmpresaId = 42;
        // This is the price with tax; the first test expects 100 stored for it, so the seeded
        // default tax takes 16 off 116.
        a.precio = db::Decimal::parse("116");
        a.fecha = db::Timestamp::date(2026, 3, 10);
        a.sku = sku;
        return a;
    }
};

TEST_F(CreaArticuloFilasTest, WritesTheArticleItsTaxItsPriceWithoutTaxAndItsKey) {
    std::string error;
    const int64_t id = CreaArticuloFilas(tr, nuevo(), error);
    ASSERT_GT(id, 0) << error;
    const std::string a = std::to_string(id);
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM IMPUESTOS_ARTICULOS WHERE ARTICULO_ID = " + a), 1);
    EXPECT_EQ(escalar("SELECT CAST(PRECIO AS INTEGER) FROM PRECIOS_ARTICULOS WHERE PRECIO_EMPRESA_ID = 42 AND "
                      "ARTICULO_ID = " + a),
              100);
    EXPECT_EQ(escalar("SELECT ROL_CLAVE_ART_ID FROM CLAVES_ARTICULOS WHERE CLAVE_ARTICULO = 'SKU-1' AND ARTICULO_ID = " +
                      a),
              17);
}

TEST_F(CreaArticuloFilasTest, AFailedKeyLeavesNoRowsAndAFailedTaxRowIsPassedOverOnlyWhenAsked) {
    const int64_t articulos = escalar("SELECT COUNT(*) FROM ARTICULOS");
    const int64_t impuestos = escalar("SELECT COUNT(*) FROM IMPUESTOS_ARTICULOS");
    std::string error;
    // Forty characters overflow the key column. The counts below show that the article and tax
    // rows written before the key step are gone too.
    EXPECT_EQ(CreaArticuloFilas(tr, nuevo(std::string(40, 'X')), error), 0);  // longer than the key column
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM ARTICULOS"), articulos);
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM IMPUESTOS_ARTICULOS"), impuestos);

    // A tax row the database refuses.
    tr.commit();
    tr.start();
    tr.executeImmediate("CREATE EXCEPTION E_PRUEBA_IMPUESTO 'Fila de impuesto rechazada'");
    tr.executeImmediate("CREATE TRIGGER T_PRUEBA_IMPUESTO FOR IMPUESTOS_ARTICULOS BEFORE INSERT AS BEGIN "
                        "IF (NEW.IMPUESTO_ID = -7) THEN EXCEPTION E_PRUEBA_IMPUESTO; END");
    tr.commit();
    tr.start();
    ArticuloNuevo a = nuevo("");
    // This is the id the trigger refuses; the empty SKU means no key row is written.
    a.impuestoId = -7;
    EXPECT_EQ(CreaArticuloFilas(tr, a, error), 0);
    EXPECT_NE(error.find("Fila de impuesto rechazada"), std::string::npos) << error;
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM ARTICULOS"), articulos);
    // The same article again, now with tax failures passed over: it is created without a tax row,
    // but its price row is still written.
    a.ignoraFallosImpuestoPrecio = true;
    const int64_t id = CreaArticuloFilas(tr, a, error);
    ASSERT_GT(id, 0) << error;
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM IMPUESTOS_ARTICULOS WHERE ARTICULO_ID = " + std::to_string(id)), 0);
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM PRECIOS_ARTICULOS WHERE ARTICULO_ID = " + std::to_string(id)), 1);
}

TEST_F(CreaArticuloFilasTest, WithABoxEachFailedRowIsToldByItsStepAndNoRowIsLeft) {
    struct Caso {
        std::string caja;
        std::function<void(ArticuloNuevo&)> cambia;
    };
    // Each case breaks one step. Making ARTICULOS_BI fail breaks the article insert, 2^40
    // overflows the tax id column, making PRECIO_CON_IMPTO fail breaks the price, and forty
    // characters overflow the key.
    const std::vector<Caso> casos = {
        {"Error1: ", [&](ArticuloNuevo&) { fixture::seed::failProcedure(tr, "ARTICULOS_BI"); }},
        {"Error2: ", [](ArticuloNuevo& a) { a.impuestoId = int64_t{1} << 40; }},  // beyond the column
        {"Error3: ", [&](ArticuloNuevo&) { fixture::seed::failProcedure(tr, "PRECIO_CON_IMPTO"); }},
        {"Error4: ", [](ArticuloNuevo& a) { a.sku = std::string(40, 'X'); }},
    };
    const int64_t articulos = escalar("SELECT COUNT(*) FROM ARTICULOS");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caja);
        // Undone at the end of each case, so the failing procedure and any written rows do not
        // carry over into the next case.
        tr.savepoint("CASO");
        std::vector<std::string> cajas;
        ArticuloNuevo a = nuevo();
        a.avisaFallo = [&](const std::string& t) { cajas.push_back(t); };
        c.cambia(a);
        // Preset to a non-empty value to show the routine clears `error` when the box has told the
        // failure.
        std::string error = "previo";
        EXPECT_EQ(CreaArticuloFilas(tr, a, error), 0);
        EXPECT_EQ(error, "");
        ASSERT_EQ(cajas.size(), 1u);
        // rfind at position 0 is a prefix test: the text must start with this step's tag.
        EXPECT_EQ(cajas[0].rfind(c.caja, 0), 0u) << cajas[0];
        EXPECT_GT(cajas[0].size(), c.caja.size());  // with the database's message
        EXPECT_EQ(escalar("SELECT COUNT(*) FROM ARTICULOS"), articulos);
        tr.rollbackToSavepoint("CASO");
    }
}

TEST_F(CreaArticuloFilasTest, TheKeyTakesTheGivenRoleAndATakenNameCanBeRefused) {
    ArticuloNuevo a = nuevo("SKU-ROL");
    a.rolClaveArtId = 1;
    std::string error;
    const int64_t id = CreaArticuloFilas(tr, a, error);
    ASSERT_GT(id, 0) << error;
    EXPECT_EQ(escalar("SELECT ROL_CLAVE_ART_ID FROM CLAVES_ARTICULOS WHERE CLAVE_ARTICULO = 'SKU-ROL'"), 1);

    // The same name again: refused only when asked, with nothing written.
    a.sku = "SKU-OTRO";
    a.nombreUnico = true;
    const int64_t articulos = escalar("SELECT COUNT(*) FROM ARTICULOS");
    EXPECT_EQ(CreaArticuloFilas(tr, a, error), 0);
    EXPECT_EQ(error, "El nombre del producto ya se encuentra registrado en Ordaxis.");
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM ARTICULOS"), articulos);
    // Without nombreUnico the repeated name is accepted, and a second article is created.
    a.nombreUnico = false;
    EXPECT_GT(CreaArticuloFilas(tr, a, error), 0) << error;
}

}  // namespace
}  // namespace sorvex
