// The Amazon variant list's "Vincular" button, offscreen: off until the window has the linking run,
// and the import button off while it runs.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "configurator/app/variant_dialogs.h"
#include "configurator/app/window_test_support.h"
#include "configurator/variants/variants_test_support.h"

namespace sorvex::configurator::app {
namespace {

class BotonesImportacion : public test::ConAplicacion, public variants::test::VariantesDb {};

TEST_F(BotonesImportacion, VincularCorreConLaImportacionApagada) {
    variants::ListaVariantes lista(variants::descriptorLista(variants::TipoLista::Amazon), con(), ui);
    lista.TiendaLineaId = cuenta();
    lista.descarga = [](variants::ListaVariantes&) {};
    lista.Muestra();
    VentanaListaVariantes v(lista);
    v.refresca();
    auto* vincular = v.findChild<QPushButton*>(QStringLiteral("Button2"));
    auto* importar = v.findChild<QPushButton*>(QStringLiteral("Button1"));
    ASSERT_NE(vincular, nullptr);
    EXPECT_EQ(vincular->text().toStdString(), "Vincular");
    EXPECT_FALSE(vincular->isEnabled());
    int corridas = 0;
    bool importacionApagada = false;
    v.alVincular = [&] {
        ++corridas;
        importacionApagada = !importar->isEnabled();
    };
    v.refresca();
    ASSERT_TRUE(vincular->isEnabled());
    QTest::mouseClick(vincular, Qt::LeftButton);
    EXPECT_EQ(corridas, 1);
    EXPECT_TRUE(importacionApagada);
    EXPECT_TRUE(importar->isEnabled());
    v.reject();
}

}  // namespace
}  // namespace sorvex::configurator::app
