// Every database button of the configurator's windows, offscreen, with the window's attachment removed
// under it from another one: the click shows an error box naming the lost connection, no exception
// leaves it, and the window stays.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>

#include "configurator/app/articles_dialog.h"
#include "configurator/app/listings_dialogs.h"
#include "configurator/app/ml_variants_dialog.h"
#include "configurator/app/variant_dialogs.h"
#include "configurator/app/window_test_support.h"
#include "configurator/articles/articles_test_support.h"
#include "configurator/articles/import_picker.h"
#include "configurator/listings/ml_variants.h"
#include "configurator/rest/rest_helpers.h"

namespace sorvex::configurator::app {
namespace {

namespace seed = testkit::seed;

class VentanasSinConexion : public test::ConAplicacion, public articles::test::ArticulosDbTest {
protected:
    RestPrincipal rest{net::HttpClient(), ui};
    int ml = 0, shopify = 0;
    int64_t grupoShopify = 0;

    void SetUp() override {
        ml = cuenta("M", "T");
        shopify = cuenta("S");
        sembrar([&](db::Transaction& tr) {
            grupoShopify = seed::newId(tr);
            db::ejecuta(tr, "INSERT INTO ZELTAR_VARIANTES_ENC (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID) VALUES (:E, 'Playera', :T)",
                        {{"E", grupoShopify}, {"T", static_cast<int64_t>(shopify)}});
            db::ejecuta(tr, "INSERT INTO ZELTAR_VARIANTES_ML_ENC (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID) VALUES (:E, 'Gorra', :T)",
                        {{"E", seed::newId(tr)}, {"T", static_cast<int64_t>(ml)}});
            db::ejecuta(tr, "INSERT INTO ZELTAR_CATALOGOS_ML (CATALOGO_ID, NOMBRE, TIENDA_ID, ML_ID) "
                            "VALUES (:C, 'Taza', :T, 'MLM1')",
                        {{"C", seed::newId(tr)}, {"T", static_cast<int64_t>(ml)}});
        });
    }

    // Shows `ventana`, removes the attachment of `c` and clicks `boton` as the mouse does; `pregunta`:
    // the click asks a confirmation first (answered Yes).
    void clicSinConexion(db::Connection& c, QWidget& ventana, QAbstractButton* boton, bool pregunta) {
        ASSERT_NE(boton, nullptr);
        ventana.show();
        pierde(c);
        if (pregunta) ui.answerNext(true);
        const size_t antes = ui.boxes().size();
        EXPECT_NO_THROW(QTest::mouseClick(boton, Qt::LeftButton));
        std::vector<std::string> errores;
        for (size_t i = antes; i < ui.boxes().size(); ++i)
            if (ui.boxes()[i].kind == testkit::FakeUi::Kind::Error) errores.push_back(ui.boxes()[i].text);
        ASSERT_FALSE(errores.empty()) << "no error box";
        EXPECT_NE(errores.front().find("Connection lost to database"), std::string::npos) << errores.front();
        EXPECT_TRUE(ventana.isVisible());
        EXPECT_EQ(ui.pendingAnswers(), 0u);
    }

    static QPushButton* porTexto(QWidget& ventana, const QString& texto) {
        for (auto* b : ventana.findChildren<QPushButton*>())
            if (b->text() == texto) return b;
        return nullptr;
    }

    // The listing window of Mercado Libre's catalogues, its row current, and a click on `boton`.
    void listaML(const char* boton, bool pregunta) {
        auto c = database.connect();
        listings::ListaPublicacionesML modelo(*c, rest, listings::TipoListaML::Catalogos);
        DialogoListaML dlg(modelo, listings::TipoListaML::Catalogos);
        dlg.inicia(ml);
        ASSERT_EQ(dlg.rejilla()->model()->rowCount(), 1);
        dlg.rejilla()->setCurrentIndex(dlg.rejilla()->model()->index(0, 0));
        clicSinConexion(*c, dlg, test::control(dlg, boton), pregunta);
        // The run's buttons are back for another try.
        EXPECT_TRUE(dlg.importar()->isEnabled());
        EXPECT_TRUE(dlg.vincular()->isEnabled());
    }

    // Mercado Libre's variant window, its group current, and a click on `boton` (each asks first).
    void variantesML(const char* boton) {
        auto c = database.connect();
        listings::ListaVariantesML modelo(*c, rest);
        modelo.lista.TiendaLineaId = ml;
        VentanaVariantesML ventana(modelo);
        ventana.inicia();
        ASSERT_EQ(modelo.lista.lista.cuantas(), 1u);
        clicSinConexion(*c, ventana, test::control(ventana, boton), true);
        EXPECT_TRUE(ventana.importar()->isEnabled());
        EXPECT_TRUE(ventana.vincular()->isEnabled());
    }

    // Shopify's variant list window, its group current, and a click on the button captioned `boton`.
    void listaVariantes(const QString& boton, bool pregunta) {
        auto c = database.connect();
        variants::ListaVariantes lista(variants::descriptorLista(variants::TipoLista::Shopify), *c, ui);
        variants::EditorVariante editor(variants::descriptorEditor(variants::TipoEditor::Shopify), *c, ui);
        lista.TiendaLineaId = shopify;
        lista.editor = &editor;
        lista.descarga = [](variants::ListaVariantes&) {};
        VentanaListaVariantes ventana(lista);
        lista.muestraEditor = [&](variants::EditorVariante& e) {
            VentanaEditorVariante ve(e, &ventana);
            ve.muestra();
            test::alAbrirse([](QWidget& w) { static_cast<QDialog&>(w).reject(); });
            ve.exec();
        };
        lista.Muestra();
        ventana.refresca();
        ASSERT_EQ(lista.lista.cuantas(), 1u);
        clicSinConexion(*c, ventana, boton == "Importar" ? test::control(ventana, "Button1") : porTexto(ventana, boton),
                        pregunta);
    }
};

TEST_F(VentanasSinConexion, EachDatabaseButtonShowsTheLostConnectionAndTheWindowStays) {
    const struct {
        const char* boton;
        std::function<void()> clic;
    } casos[] = {
        {"listado ML Eliminar", [&] { listaML("bgDerechoItems0", true); }},
        {"listado ML Importar", [&] { listaML("Button1", false); }},
        {"listado ML Vincular", [&] { listaML("btnVincular", false); }},
        {"variantes ML Eliminar", [&] { variantesML("bgDerechoItems1"); }},
        {"variantes ML Vincular", [&] { variantesML("Button2"); }},
        {"lista de variantes Nuevo", [&] { listaVariantes(QStringLiteral("Nuevo"), false); }},
        {"lista de variantes Abrir", [&] { listaVariantes(QStringLiteral("Abrir"), false); }},
        {"lista de variantes Eliminar", [&] { listaVariantes(QStringLiteral("Eliminar"), true); }},
        {"lista de variantes Importar", [&] { listaVariantes(QStringLiteral("Importar"), false); }},
        {"TForm2 Importar de Excel",
         [&] {
             auto c = database.connect();
             articles::SeleccionArticulos modelo(*c, ui);
             articles::SelectorImportacion selector(ui);
             articles::LogImportacion log(ui, std::filesystem::temp_directory_path());
             articles::UrlsImagenes urls(modelo, ui, selector, log);
             DialogoArticulos dlg(modelo, ui);
             dlg.usaModelos(&urls, nullptr);
             dlg.inicia("M", ml);
             dlg.pestanas()->setCurrentIndex(4);
             clicSinConexion(*c, dlg, test::control(dlg, "bgDerechoItems2"), false);
         }},
        {"Campos particulares Guardar y Salir",
         [&] {
             auto c = database.connect();
             listings::CamposParticularesSH modelo(*c, ui);
             DialogoCamposParticulares dlg(modelo, ui);
             dlg.inicia(shopify);
             clicSinConexion(*c, dlg, test::control(dlg, "bgDerechoItems0"), false);
         }},
        {"editor de variantes Guardar",
         [&] {
             auto c = database.connect();
             variants::EditorVariante ed(variants::descriptorEditor(variants::TipoEditor::Shopify), *c, ui);
             ed.TiendaLineaId = shopify;
             ed.VarianteEncId = grupoShopify;
             VentanaEditorVariante v(ed);
             v.muestra();
             clicSinConexion(*c, v, test::control(v, "Button1"), false);
         }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.boton);
        c.clic();
    }
}

}  // namespace
}  // namespace sorvex::configurator::app
