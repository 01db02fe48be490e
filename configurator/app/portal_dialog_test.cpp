// The portal's article selection window, offscreen: its tabs, the option's effect on the grids, the
// read-only list with its buttons, and the group drop-down.
#include "configurator/app/portal_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>

#include "configurator/articles/articles_test_support.h"

namespace sorvex::configurator::app {
namespace {

struct ConAplicacionPortal {
    int argc_ = 1;
    char nombre_[8] = "prueba";
    char* argv_[2] = {nombre_, nullptr};
    QApplication app_{argc_, argv_};
};

class VentanaPortal : public ConAplicacionPortal, public articles::test::ArticulosDbTest {};

TEST_F(VentanaPortal, TabsOptionAndGroupDropDownOfTheCustomerWindow) {
    int64_t a1 = 0;
    sembrar([&](db::Transaction& tr) {
        const int64_t g = testkit::seed::lineGroup(tr, "Ferretería");
        a1 = testkit::seed::article(tr, {.key = "MAR-1", .name = "Martillo", .lineId = testkit::seed::line(tr, "Martillos", g)});
        testkit::seed::article(tr, {.key = "PIN-1", .name = "Pinza"});
    });
    articles::SelectorImportacion selector(ui);
    articles::LogImportacion log(ui, std::filesystem::temp_directory_path());
    articles::SeleccionPortal modelo(*con, ui, articles::Portal::Cliente, selector, log);
    modelo.ClienteId = 801;
    DialogoPortal dlg(modelo, ui);
    dlg.inicia();
    dlg.show();
    EXPECT_EQ(dlg.objectName(), QStringLiteral("TForm7"));
    QTabWidget* tabs = dlg.pestanas();
    ASSERT_EQ(tabs->count(), 5);
    EXPECT_EQ(tabs->tabText(4), QStringLiteral("Lista de artículos"));
    EXPECT_EQ(dlg.vista(4)->model()->rowCount(), 2);
    EXPECT_EQ(dlg.vista(4)->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(dlg.vista(0)->isEnabled());
    QStringList botones;
    for (auto* b : dlg.findChildren<QPushButton*>()) botones << b->text();
    EXPECT_TRUE(botones.contains(QStringLiteral("Exportar a Excel ")));
    EXPECT_TRUE(botones.contains(QStringLiteral("Importar de Excel")));

    dlg.findChild<QRadioButton*>(QStringLiteral("RadioButton2"))->click();
    EXPECT_TRUE(dlg.vista(0)->isEnabled());
    EXPECT_EQ(dlg.vista(4)->model()->rowCount(), 0);

    // A new group row takes its name from the drop-down and is posted at once.
    modelo.gruposLineas.inserta();
    static_cast<ModeloConjunto*>(dlg.vista(0)->model())->recarga();
    QTableView* grupos = dlg.vista(0);
    grupos->setCurrentIndex(grupos->model()->index(0, 0));
    grupos->edit(grupos->currentIndex());
    auto* combo = grupos->findChild<QComboBox*>(QStringLiteral("dblkpcGruposLineas"));
    ASSERT_NE(combo, nullptr);
    combo->setCurrentText(QStringLiteral("Ferretería"));
    grupos->itemDelegateForColumn(0)->setModelData(combo, grupos->model(), grupos->currentIndex());
    EXPECT_FALSE(modelo.gruposLineas.editando());
    tabs->setCurrentIndex(4);
    EXPECT_EQ(dlg.vista(4)->model()->rowCount(), 1);
    EXPECT_EQ(modelo.listaArt.fila(0).entero("ARTICULO_ID"), a1);
    dlg.reject();
    EXPECT_FALSE(modelo.transaccion().isActive());
}

}  // namespace
}  // namespace sorvex::configurator::app
