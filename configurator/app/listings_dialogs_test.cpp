// The listing windows, offscreen: the buttons of an import while it runs and after it, also after a
// failure.
#include "configurator/app/listings_dialogs.h"
#include "configurator/app/test_application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "configurator/app/window_test_support.h"
#include "configurator/listings/listings_test_support.h"

namespace sorvex::configurator::app {
namespace {

class VentanaListaMLTest : public listings::test::CuentaMLTest {
protected:
    ConAplicacion app_;  // the program's one application
};

// While the import runs (it processes events between listings) "Eliminar", the import and the link are
// off and a close request (close box, Escape) is refused, so the run keeps its transaction; afterwards
// the run's rows are committed and every command works again.
TEST_F(VentanaListaMLTest, DuringAnImportItsCommandsAreOffAndTheWindowStaysThenTheyWorkAndItsRowsAreCommitted) {
    ml.publicacionesVendedor("123", {"MLM1"});
    ml.cuerpoPublicacion("MLM1", {{"title", "Uno"},
                                  {"catalog_listing", true},
                                  {"attributes", listings::test::json::array({{{"id", "SELLER_SKU"}, {"value_name", "SKU-1"}}})}});
    listings::ListaPublicacionesML modelo(*con, rest, listings::TipoListaML::Catalogos);
    DialogoListaML dlg(modelo, listings::TipoListaML::Catalogos);
    dlg.inicia(tienda);
    dlg.show();
    ASSERT_TRUE(dlg.importar()->isEnabled());
    ASSERT_TRUE(dlg.eliminar()->isEnabled());
    struct Estado {
        bool importar, vincular, eliminar, abierta;
        bool operator==(const Estado&) const = default;
    };
    std::vector<Estado> durante;
    modelo.preparaImportacion = [&](listings::ImportaPublicacionesML& imp) {
        imp.visita = [&, registra = imp.visita](const std::string& id) {
            dlg.muestraEstado();
            dlg.close();
            QTest::keyClick(&dlg, Qt::Key_Escape);
            durante.push_back({dlg.importar()->isEnabled(), dlg.vincular()->isEnabled(), dlg.eliminar()->isEnabled(),
                               dlg.isVisible()});
            registra(id);
        };
    };
    int logs = 0;
    modelo.muestraLog = [&] { ++logs; };
    dlg.importar()->click();
    EXPECT_EQ(durante, (std::vector<Estado>{{false, false, false, true}}));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.importar()->isEnabled());
    EXPECT_TRUE(dlg.vincular()->isEnabled());
    EXPECT_TRUE(dlg.eliminar()->isEnabled());
    EXPECT_EQ(logs, 1);
    const auto confirmadas = [&] {
        return visible("SELECT LIST(ML_ID) FROM ZELTAR_CATALOGOS_ML WHERE TIENDA_ID = " + std::to_string(tienda));
    };
    EXPECT_EQ(confirmadas(), "MLM1");
    ASSERT_EQ(dlg.rejilla()->model()->rowCount(), 1);

    // "Eliminar" works again: the row goes, committed.
    dlg.rejilla()->setCurrentIndex(dlg.rejilla()->model()->index(0, 0));
    ui.answerNext(true);
    dlg.eliminar()->click();
    EXPECT_EQ(confirmadas(), "");
    EXPECT_EQ(dlg.rejilla()->model()->rowCount(), 0);

    // A failed import (a first scan reply without paging) leaves them usable too.
    ml.guion(testkit::FakeMercadoLibre::Ruta::Escaneo, {testkit::Reply::json(200, R"({"results":[]})")});
    dlg.importar()->click();
    EXPECT_EQ(ui.texts().back(), listings::kSinConexionML);  // the run's last box
    EXPECT_TRUE(dlg.importar()->isEnabled());
    EXPECT_TRUE(dlg.vincular()->isEnabled());
}

}  // namespace
}  // namespace sorvex::configurator::app
