// The program's dialog launcher, offscreen: a registered opener gets the input and the context, a
// dialog without one shows its placeholder, and a failing opener shows its message.
#include "configurator/app/dialog_launcher_qt.h"
#include "configurator/app/test_application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>

#include "configurator/main/main_test_support.h"

namespace sorvex::configurator::app {
namespace {

// Members are built in declaration order: the application first, then the fake boxes, a Principal
// with default options over them, and the launcher over both.
class LanzadorQtTest : public ::testing::Test {
protected:
    ConAplicacion app_;  // the program's one application
    testkit::FakeUi ui_;
    Principal principal_{Principal::Opciones{}, ui_};
    LanzadorQt lanzador_{principal_, ui_};
};

TEST_F(LanzadorQtTest, UnDialogoRegistradoRecibeSusDatosYElContexto) {
    QWidget ventana;
    lanzador_.setPadre(&ventana);
    DatosDialogo recibidos;
    QWidget* padre = nullptr;
    Principal* principal = nullptr;
    // The opener only records what it receives, so the test can check the input and the context.
    lanzador_.registra(Dialogo::TForm2, [&](ContextoDialogo& c, const DatosDialogo& d) {
        recibidos = d;
        padre = c.padre;
        principal = &c.principal;
    });
    EXPECT_TRUE(lanzador_.registrado(Dialogo::TForm2));
    EXPECT_FALSE(lanzador_.registrado(Dialogo::TForm7));
    // abreTienda packs the store and the line id into the opener's input, as the next check
    // confirms.
    lanzador_.abreTienda(Dialogo::TForm2, "M2", 42);
    EXPECT_EQ(recibidos, (DatosDialogo{.tienda = "M2", .tiendaLineaId = 42}));
    EXPECT_EQ(padre, &ventana);
    EXPECT_EQ(principal, &principal_);
    // No box is shown because the opener did not throw.
    EXPECT_TRUE(ui_.boxes().empty());
}

TEST_F(LanzadorQtTest, SinRegistroMuestraUnProvisionalConElTituloDelDialogo) {
    QString titulo, nombre;
    // The zero-delay timer fires once the placeholder's modal loop is running. It reads the
    // dialog's caption and name, then accepts it so that abre can return.
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            titulo = d->windowTitle();
            nombre = d->objectName();
            d->accept();
        }
    });
    lanzador_.abre(Dialogo::TfmCatalogosML);
    EXPECT_EQ(titulo, QStringLiteral("Catálogos Mercado Libre"));
    EXPECT_EQ(nombre, QStringLiteral("TfmCatalogosML"));
}

TEST_F(LanzadorQtTest, LoQueLanzaUnDialogoSeMuestraEnUnaCajaDeInformacion) {
    lanzador_.registra(Dialogo::TForm9, [](ContextoDialogo&, const DatosDialogo&) {
        throw std::runtime_error("No se pudo abrir.");
    });
    lanzador_.abrePortal(Dialogo::TForm9, 5);
    // An error that is not a database error reaches the box with its own text unchanged.
    EXPECT_EQ(ui_.texts(), std::vector<std::string>{"No se pudo abrir."});
}

TEST_F(LanzadorQtTest, LosDialogosQueDescarganUsanElClienteWebDeLaVentanaPrincipal) {
    RestPrincipal* recibido = nullptr;
    lanzador_.registra(Dialogo::TfmListVariantesML,
                       [&](ContextoDialogo& c, const DatosDialogo&) { recibido = &RestDe(c); });
    // Without the window's client the opener stops with a message.
    lanzador_.abreTienda(Dialogo::TfmListVariantesML, "M", 7);
    EXPECT_EQ(recibido, nullptr);
    EXPECT_EQ(ui_.texts(), std::vector<std::string>{"El cliente web del configurador no está disponible."});
    // Once the client is set, the same opener receives the launcher's pointer.
    RestPrincipal rest(net::HttpClient(), ui_);
    lanzador_.setRest(&rest);
    lanzador_.abreTienda(Dialogo::TfmListVariantesML, "M", 7);
    EXPECT_EQ(recibido, &rest);
}

}  // namespace
}  // namespace sorvex::configurator::app
