#include "shared/crea_articulo.h"

#include <gtest/gtest.h>

#include "tests/support/schema_db.h"

namespace sorvex {
namespace {

class CreaArticuloFilasTest : public ::testing::Test {
protected:
    static inline std::unique_ptr<testkit::SchemaDatabase> db_;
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
        return q.next() ? q.field(0).asInt() : -1;
    }
    ArticuloNuevo nuevo(const std::string& sku = "SKU-1") {
        ArticuloNuevo a;
        a.nombre = "Playera";
        a.notasVentas = "Algodón";
        a.impuestoId = escalar("SELECT FIRST 1 IMPUESTO_ID FROM IMPUESTOS WHERE ES_PREDET = 'S'");
        a.precioEmpresaId = 42;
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
    a.impuestoId = -7;
    EXPECT_EQ(CreaArticuloFilas(tr, a, error), 0);
    EXPECT_NE(error.find("Fila de impuesto rechazada"), std::string::npos) << error;
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM ARTICULOS"), articulos);
    a.ignoraFallosImpuestoPrecio = true;
    const int64_t id = CreaArticuloFilas(tr, a, error);
    ASSERT_GT(id, 0) << error;
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM IMPUESTOS_ARTICULOS WHERE ARTICULO_ID = " + std::to_string(id)), 0);
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM PRECIOS_ARTICULOS WHERE ARTICULO_ID = " + std::to_string(id)), 1);
}

}  // namespace
}  // namespace sorvex
