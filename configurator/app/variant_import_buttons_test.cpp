// The Amazon variant list's "Vincular" button, offscreen: off until the window has the linking run,
// and the import button off while it runs.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "configurator/app/variant_dialogs.h"
#include "configurator/app/window_test_support.h"
#include "configurator/variants/import_support.h"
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

// The WooCommerce, PrestaShop and Amazon lists while their download runs (it processes events): the
// import button and every command are off, the grid's double click opens nothing, and closing the
// window (close box, Escape) is refused, so the run keeps its transaction and ends with its summary,
// the page it wrote committed (as another attachment reads it); then the commands are on again.
TEST_F(BotonesImportacion, DuranteUnaImportacionNadaSeUsaYLaVentanaNoSeCierra) {
    for (const variants::TipoLista tipo :
         {variants::TipoLista::WooCommerce, variants::TipoLista::PrestaShop, variants::TipoLista::Amazon}) {
        SCOPED_TRACE(static_cast<int>(tipo));
        variants::ListaVariantes lista(variants::descriptorLista(tipo), con(), ui);
        lista.TiendaLineaId = cuenta();
        lista.Muestra();
        VentanaListaVariantes v(lista);
        int encendidos = -1, editores = 0;
        bool abierta = false, activa = false;
        QList<QPushButton*> botones;
        lista.muestraEditor = [&](variants::EditorVariante&) { ++editores; };
        const std::string encabezados = variants::descriptorEditor(variants::descriptorLista(tipo).editor).tablas.encabezado;
        const std::string nombre = unico("Importada");
        // One page of the store, written and committed as the imports do.
        lista.descarga = [&](variants::ListaVariantes& l) {
            variants::importacion::corridaPagina(l.transaccion(), ui, [&] {
                filaEn(l.transaccion(), encabezados,
                       {{"VARIANTE_ENC_ID", variants::test::seed::newId(l.transaccion())},
                        {"NOMBRE", nombre},
                        {"TIENDA_ID", l.TiendaLineaId}});
                encendidos = 0;
                for (QPushButton* b : botones) encendidos += b->isEnabled() ? 1 : 0;
                v.close();
                QTest::keyClick(&v, Qt::Key_Escape);
                emit v.findChild<QTableView*>(QStringLiteral("wwDBGrid2"))->doubleClicked(QModelIndex());
                abierta = v.isVisible();
                activa = l.transaccion().isActive();
                l.Contador = 1;
            });
        };
        v.alVincular = [] {};
        v.show();
        v.refresca();
        botones = v.findChildren<QPushButton*>();
        ASSERT_GE(botones.size(), 3);
        for (QPushButton* b : botones) ASSERT_TRUE(b->isEnabled()) << b->text().toStdString();
        QTest::mouseClick(v.findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
        EXPECT_EQ(encendidos, 0);
        EXPECT_TRUE(abierta);
        EXPECT_TRUE(activa);
        EXPECT_EQ(editores, 0);
        EXPECT_EQ(ui.texts().back(), "Se crearon 1 variantes. ");
        {
            auto otra = base_->connect();
            db::Transaction lee(*otra);
            lee.start();
            db::Query q(lee, "SELECT COUNT(*) FROM " + encabezados + " WHERE NOMBRE = :N");
            q.setParam("N", nombre);
            q.execute();
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.field(0).asInt(), 1);
        }
        EXPECT_TRUE(v.isVisible());
        for (QPushButton* b : botones) EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
        v.reject();
        EXPECT_FALSE(v.isVisible());
    }
}

}  // namespace
}  // namespace sorvex::configurator::app
