// The utilities window: its layout and texts, "Iniciar" against the fake Mercado Libre, and closing.
#include "engine/app/utilerias.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "tests/support/fake_mercadolibre.h"
#include "tests/support/fake_ui.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"
#include "tests/support/store_rows.h"

namespace sorvex::engine::app {
namespace {

namespace seed = testkit::seed;

// Each test gets its own Qt application, schema database, test Mercado Libre and UI, and builds
// the engine context from the last two.
class UtileriasTest : public ::testing::Test {
protected:
    UtileriasTest() : app_(argc_, argv_) {
        // These credentials match the store row "M" seeded below, so account 1 of the window signs
        // in against ml.
        ml.aplicacion({.clientId = "cliente1", .secret = "secreto-1", .token = "APP_USR-1", .userId = "770001"});
        ctx.connection = database.connect();
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        ctx.trTrans->start();
        const int64_t lista = seed::priceList(*ctx.trTrans);
        testkit::storeRow(*ctx.trTrans, "M",
                          {{"CLIENTE_IDENTIFICADOR", std::string("cliente1")},
                           {"SECRET", std::string("secreto-1")},
                           {"PRECIO_EMPRESA_ID", lista}});
        // Committing makes the seeded rows visible to other transactions, and starting again
        // leaves an open transaction for the window.
        ctx.trTrans->commit();
        ctx.trTrans->start();
    }

    // Counting in a separate transaction shows what the window committed or rolled back, not what
    // ctx's open transaction holds.
    int64_t articulos(const std::string& nombre) {
        db::Transaction lectura(*ctx.connection);
        lectura.start();
        db::Query q(lectura, "SELECT COUNT(*) FROM ARTICULOS WHERE NOMBRE = :N");
        q.setParam("N", nombre);
        q.execute();
        q.next();
        return q.field(0).asInt();
    }

    // argc_ and argv_ are declared before app_ so they exist first; QApplication keeps referring
    // to them for its lifetime.
    int argc_ = 1;
    char nombre_[8] = "sorvex";
    char* argv_[2] = {nombre_, nullptr};
    QApplication app_;
    testkit::SchemaDatabase database;
    testkit::FakeMercadoLibre ml;
    testkit::FakeUi ui;
    // Declared after ui and ml because it is built from both.
    EngineContext ctx{ui, ml.clientSettings(3000)};
};

TEST_F(UtileriasTest, ShowsItsToolWithItsCaptionsAndNotes) {
    TfmUtilerias w(ctx);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Utilerias"));
    EXPECT_EQ(w.ToolButton2->toolTip(), QStringLiteral("Eliminar"));
    ASSERT_EQ(w.pcUtilerias->count(), 1);
    EXPECT_EQ(w.pcUtilerias->tabText(0), QStringLiteral("Marketplace"));
    EXPECT_EQ(w.pcMarketplace->tabText(0), QStringLiteral("Mercado libre cuenta 1"));
    EXPECT_EQ(w.gbImpArtML->title(), QStringLiteral("Importar artículos de Mercado libre a Ordaxis"));
    EXPECT_EQ(w.btnImpArtMLOrdaxis->text(), QStringLiteral("Iniciar"));
    EXPECT_EQ(w.pbImpArtML->value(), 0);
    QStringList notas;
    for (const QLabel* l : w.gbImpArtML->findChildren<QLabel*>()) notas << l->text();
    EXPECT_TRUE(notas.contains(QStringLiteral("Nota: Solo se crearán los artículos si el SKU de mercado libre no es "
                                              "encontrado en alguna clave de artículo dentro de Ordaxis.")));
    EXPECT_TRUE(notas.contains(QStringLiteral("Nota:Los artículos de tipo variante deben ser importados desde el "
                                              "configurador. ")));
    // Opening the window shows no message.
    EXPECT_TRUE(ui.texts().empty());
}

TEST_F(UtileriasTest, IniciarImportsTheListingsAndShowsTheSummary) {
    ml.listado({.id = "MLM1", .titulo = "Taza", .precio = 116});
    // A listing with variations counts as a variant and is not created, so only "Taza" is new.
    ml.listado({.id = "MLM2", .titulo = "Playera", .variaciones = 2});
    ml.publicacionesVendedor("770001", {"MLM1", "MLM2"});
    TfmUtilerias w(ctx);
    w.show();
    QTest::mouseClick(w.btnImpArtMLOrdaxis, Qt::LeftButton);
    // The summary is one message, with "\r" between its four counts.
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"Artículos nuevos: 1\rArtículos Existentes: 0\rArtículos "
                                                   "Variantes: 1\rArtículos procesados: 2"});
    // The progress bar's maximum is the number of listings the seller has.
    EXPECT_EQ(w.pbImpArtML->maximum(), 2);
    EXPECT_EQ(w.pbImpArtML->value(), 2);
    EXPECT_TRUE(w.btnImpArtMLOrdaxis->isEnabled());
    EXPECT_EQ(articulos("Taza"), 1);
}

TEST_F(UtileriasTest, ClosingRollsBackWhatWasNotCommitted) {
    TfmUtilerias w(ctx);
    w.show();
    // The window's import owns the transaction that closing must undo.
    ASSERT_NE(w.importacion(), nullptr);
    db::Transaction& tr = w.importacion()->transaccion();
    ASSERT_TRUE(tr.isActive());
    seed::article(tr, {.name = "Sin confirmar"});
    // ToolButton2, the "Eliminar" button, closes the window.
    QTest::mouseClick(w.ToolButton2, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(tr.isActive());
    EXPECT_EQ(articulos("Sin confirmar"), 0);
    // Shown again: a fresh transaction.
    w.show();
    // The same Transaction object is started again.
    EXPECT_TRUE(tr.isActive());
}

}  // namespace
}  // namespace sorvex::engine::app
