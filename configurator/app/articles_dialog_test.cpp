// The article selection window, offscreen: its tabs, list columns and panels per store code.
#include "configurator/app/articles_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>

#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include "configurator/app/search_dialog.h"
#include "configurator/app/window_test_support.h"
#include "configurator/articles/articles_test_support.h"

namespace sorvex::configurator::app {
namespace {

using test::ConAplicacion;

class VentanaArticulos : public ConAplicacion, public articles::test::ArticulosDbTest {};

TEST_F(VentanaArticulos, TabsColumnsAndPanelsFollowTheStoreCode) {
    struct {
        const char* tienda;
        bool listaLineas;
        std::vector<QString> columnas;
        bool panel8;
        int altura;
    } casos[] = {
        {"M", false, {"Artículo", "Nombre", "Categoría", "..."}, false, 0},
        {"S", true, {"Artículo", "Nombre", "Tipo de producto"}, true, 138},
        {"L", false, {"Artículo", "Nombre"}, false, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tienda);
        const int t = cuenta(c.tienda, "T");
        articles::SeleccionArticulos modelo(*con, ui);
        DialogoArticulos dlg(modelo, ui);
        dlg.inicia(c.tienda, t);
        dlg.show();
        QTabWidget* tabs = dlg.pestanas();
        ASSERT_EQ(tabs->count(), 6);
        EXPECT_EQ(tabs->tabText(0), QStringLiteral("Grupos de líneas"));
        EXPECT_EQ(tabs->isTabVisible(5), c.listaLineas);
        std::vector<QString> columnas;
        for (int i = 0; i < dlg.lista()->model()->columnCount(); ++i)
            columnas.push_back(dlg.lista()->model()->headerData(i, Qt::Horizontal).toString());
        EXPECT_EQ(columnas, c.columnas);
        EXPECT_EQ(!dlg.panel8()->isHidden(), c.panel8);
        if (c.panel8) {
            EXPECT_EQ(dlg.panel8()->height(), c.altura);
        }
        dlg.reject();
    }
}

TEST_F(VentanaArticulos, SearchKeysMoveTheFocusAsTheTableSays) {
    sembrar([](db::Transaction& tr) { testkit::seed::article(tr, {.key = "TOR-1", .name = "Tornillo"}); });
    db::Transaction tr(*con);
    tr.start();
    articles::BusquedaArticulo modelo(articles::BusquedaArticulo::Por::Clave);
    modelo.prepara("TOR");
    DialogoBusqueda dlg(modelo, articles::BusquedaArticulo::Por::Clave, tr);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    dlg.buscar();
    auto* rejilla = dlg.findChild<QTableWidget*>(QStringLiteral("dbgBusc"));
    ASSERT_EQ(rejilla->rowCount(), 1);
    EXPECT_TRUE(rejilla->hasFocus());
    QTest::keyClick(rejilla, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("bttnAceptar"));
    auto* texto = dlg.findChild<QLineEdit*>(QStringLiteral("eClave"));
    texto->setFocus();
    QTest::keyClick(texto, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("bttnBuscar"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("dbgBusc"));
    QTest::keyClick(rejilla, Qt::Key_Escape);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(modelo.resultado(), "");
}

TEST(AcercaDeVentana, ShowsOurArtworkAtItsSize) {
    ConAplicacion aplicacion;
    AcercaDe dlg;
    EXPECT_EQ(dlg.size(), QSize(367, 243));
    EXPECT_EQ(dlg.objectName(), QStringLiteral("TForm3"));
}

}  // namespace
}  // namespace sorvex::configurator::app
