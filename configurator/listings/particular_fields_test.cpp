// The particular fields of Shopify shop 1: the name rows, the branch-to-warehouse checks and the save.
#include "configurator/listings/particular_fields.h"

#include "configurator/articles/articles_test_support.h"

namespace sorvex::listings::test {
namespace {

using articles::test::ArticulosDbTest;
namespace seed = testkit::seed;

// Each test sees the two seeded warehouses Centro and Norte and a dialog bound to the shop line
// returned by `cuenta("S")`.
class CamposParticularesTest : public ArticulosDbTest {
protected:
    int tienda = cuenta("S");
    // Members initialise in order, so `tienda` exists before the dialog. `TiendaLineaId` is set
    // only in the constructor body, after seeding.
    CamposParticularesSH d{*con, ui};

    CamposParticularesTest() {
        sembrar([](db::Transaction& tr) {
            seed::warehouse(tr, "Centro");
            seed::warehouse(tr, "Norte");
        });
        d.TiendaLineaId = tienda;
    }

    // A committed count, read on a connection of its own.
    int64_t confirmadas(const std::string& sql) {
        // A separate connection sees only committed data, never the dialog's open transaction.
        auto otra = database.connect();
        db::Transaction tr(*otra);
        tr.start();
        db::Query q(tr, sql);
        q.execute();
        return q.next() ? q.field(0).asInt() : 0;
    }
    int64_t nombres() {
        // Reads through the dialog's own transaction, so it also counts rows that are not yet
        // committed.
        db::Query q(d.transaccion(), "SELECT COUNT(*) FROM ZELTAR_CAMPOS_PARTICULARES_SH WHERE TIENDA_LINEA_ID = :T");
        q.setParam("T", tienda);
        q.execute();
        q.next();
        return q.field(0).asInt();
    }
    // Inserts a grid row with a warehouse name and a branch name and posts it. It returns false
    // when `revisaFila` refuses the row.
    bool agrega(const std::string& almacen, const std::string& sucursal) {
        d.almacenes.inserta();
        d.almacenes.pon("ALMACEN", almacen);
        d.almacenes.pon("VALOR_ALMACEN", sucursal);
        return d.almacenes.post();
    }
};

TEST_F(CamposParticularesTest, FirstOpeningCreatesBothNameRowsAndSalirDiscardsThem) {
    d.CargaCamposParticulares();
    EXPECT_EQ(nombres(), 2);
    EXPECT_EQ(d.eFechaEntregaDP, "");
    EXPECT_EQ(d.eNomAlmacenDP, "");
    ASSERT_EQ(d.almacenesOrdaxis.size(), 2u);
    // Centro leads the list, by the default flag or else by name.
    EXPECT_EQ(d.almacenesOrdaxis[0].second, "Centro");
    d.Salir();
    // The rollback in `Salir` removed the two name rows the load had inserted.
    EXPECT_EQ(confirmadas("SELECT COUNT(*) FROM ZELTAR_CAMPOS_PARTICULARES_SH"), 0);

    // Typed and not saved: with the rows missing again, nothing is loaded over the edits.
    d.eFechaEntregaDP = "Fecha de entrega";
    // The rows are missing again, so they are re-created and the typed edit is kept.
    d.CargaCamposParticulares();
    EXPECT_EQ(nombres(), 2);
    EXPECT_EQ(d.eFechaEntregaDP, "Fecha de entrega");
}

TEST_F(CamposParticularesTest, RowChecksRefuseWithTheirMessages) {
    d.CargaCamposParticulares();
    // The base row that the duplicate cases collide with.
    ASSERT_TRUE(agrega("Centro", "Sucursal Centro"));
    struct {
        const char* almacen;
        const char* sucursal;
        const char* mensaje;
    } casos[] = {
        {"Centro", "Otra", "El almacén Ordaxis ya se encuentra registrado. "},
        {"Norte", "Sucursal Centro", "El nombre de la sucursal Shopify ya se encuentra relacionado con otro almacén. "},
        {"Norte", "SUCURSAL centro", "El nombre de la sucursal Shopify ya se encuentra relacionado con otro almacén. "},
        {"Norte", "   ", "El nombre de la sucursal Shopify Es incorrecto. "},
        {"Sur", "Sucursal Sur", "Seleccione un Almacén valido "},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.sucursal);
        EXPECT_FALSE(agrega(c.almacen, c.sucursal));
        EXPECT_EQ(ui.boxes().back().kind, testkit::FakeUi::Kind::Information);
        EXPECT_EQ(ui.texts().back(), c.mensaje);
        // A refused row stays in editing and must be cancelled before the next insert.
        EXPECT_TRUE(d.almacenes.editando());
        d.almacenes.cancela();
    }
    // After all the refusals, a distinct warehouse and branch are still accepted.
    EXPECT_TRUE(agrega("Norte", "Sucursal Norte"));
}

TEST_F(CamposParticularesTest, SaveCommitsTrimmedNamesAndEveryRowThenReloads) {
    d.CargaCamposParticulares();
    d.eFechaEntregaDP = "  Fecha de entrega ";
    d.eNomAlmacenDP = " Sucursal";
    ASSERT_TRUE(agrega("Centro", "Centro Histórico"));
    ASSERT_TRUE(agrega("Norte", "Norte"));
    ASSERT_TRUE(d.GuardaCamposParticulares());
    EXPECT_EQ(ui.texts().back(), "La información se ha guardado correctamente.");
    EXPECT_EQ(confirmadas("SELECT COUNT(*) FROM ZELTAR_CAMPOS_PARTICULARES_SH WHERE "
                          "(CAMPO = 'FECHA ENTREGA' AND NOMBRE_WEB = 'Fecha de entrega') OR "
                          "(CAMPO = 'SUCURSAL' AND NOMBRE_WEB = 'Sucursal')"),
              2);
    // Both grid rows were committed with real warehouse ids.
    EXPECT_EQ(confirmadas("SELECT COUNT(*) FROM ZELTAR_TIENDAS_ALMACENES_DP WHERE ALMACEN_ID > 0"), 2);
    EXPECT_EQ(d.eFechaEntregaDP, "Fecha de entrega");
    EXPECT_EQ(d.almacenes.cuantas(), 2u);

    // Reopened, the stored names load; a save refused by a row commits nothing more.
    d.CargaCamposParticulares();
    EXPECT_EQ(d.eNomAlmacenDP, "Sucursal");
    d.eNomAlmacenDP = "Otra";
    d.almacenes.mueveA(1);
    // Row 1 now matches row 0's branch apart from case, so its re-post during the save is refused.
    d.almacenes.pon("VALOR_ALMACEN", std::string("centro histórico"));
    const size_t cajas = ui.boxes().size();
    EXPECT_FALSE(d.GuardaCamposParticulares());
    // Only the refusal box appears, with no success message.
    EXPECT_EQ(ui.boxes().size(), cajas + 1);
    EXPECT_EQ(confirmadas("SELECT COUNT(*) FROM ZELTAR_CAMPOS_PARTICULARES_SH WHERE NOMBRE_WEB = 'Otra'"), 0);
}

TEST_F(CamposParticularesTest, AFailedCommitShowsItsErrorAndNoSuccess) {
    {
        db::Transaction ddl(*con);
        ddl.start();
        // The exception must be committed before the trigger that raises it can be created.
        ddl.executeImmediate("CREATE EXCEPTION E_PRUEBA_COMMIT 'commit refused'");
        ddl.commit();
        ddl.start();
        // The commit fails whenever a name row holds 'Falla', so the save reaches the commit and
        // then fails there.
        ddl.executeImmediate(
            "CREATE TRIGGER PRUEBA_COMMIT ON TRANSACTION COMMIT AS BEGIN "
            "IF (EXISTS (SELECT 1 FROM ZELTAR_CAMPOS_PARTICULARES_SH WHERE NOMBRE_WEB = 'Falla')) THEN "
            "EXCEPTION E_PRUEBA_COMMIT; END");
        ddl.commit();
    }
    d.CargaCamposParticulares();
    d.eFechaEntregaDP = "Falla";
    const size_t cajas = ui.boxes().size();
    EXPECT_FALSE(d.GuardaCamposParticulares());
    ASSERT_EQ(ui.boxes().size(), cajas + 1);
    // An error box with the database's text, and no success box.
    EXPECT_EQ(ui.boxes().back().kind, testkit::FakeUi::Kind::Error);
    EXPECT_NE(ui.boxes().back().text.find("commit refused"), std::string::npos) << ui.boxes().back().text;
    d.Salir();
    // After the failed commit, `Salir` rolls everything back, so nothing is stored.
    EXPECT_EQ(confirmadas("SELECT COUNT(*) FROM ZELTAR_CAMPOS_PARTICULARES_SH"), 0);
}

}  // namespace
}  // namespace sorvex::listings::test
