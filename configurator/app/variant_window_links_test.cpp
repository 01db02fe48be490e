// What the variant windows run and open: the list's import button over the Shopify download, and the
// Shopify editor's double click opening the picture dialog of a detail row.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <nlohmann/json.hpp>

#include "configurator/app/editable_grid.h"
#include "configurator/app/variant_dialogs.h"
#include "configurator/app/window_test_support.h"
#include "configurator/variants/import_shopify.h"
#include "configurator/variants/variants_test_support.h"
#include "tests/support/fake_config_downloads.h"
#include "tests/support/test_ca.h"

namespace sorvex::configurator::app {
namespace {

// Each test gets the application the windows need from ConAplicacion, together with VariantesDb's
// database helpers used below: cuenta, ejecuta, fila, nuevoId, con and unico.
class VentanasVariantesEnlaces : public test::ConAplicacion, public variants::test::VariantesDb {};

TEST_F(VentanasVariantesEnlaces, ElBotonImportarCorreLaDescargaDeShopify) {
    testkit::ShopifyDescargas fake;
    // The REST client reaches the fake Shopify server through connectTo and trusts the test CA;
    // the 5000 ms timeout keeps a stalled request from hanging the test.
    RestPrincipal rest{net::HttpClient({.caFile = testkit::testCaFile(), .timeoutMs = 5000, .connectTo = fake.connectTo()}),
                       ui};
    const int64_t tienda = cuenta();
    // Fills in the account row's URL, token and access type, which the Shopify download runs
    // against.
    ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET URL = 'tienda', ACCESS_TOKEN = 'shpat_token', TIPO_ACCESO = 'T' "
            "WHERE TIENDA_LINEA_ID = " + std::to_string(tienda));
    // One product with one option (Talla) and one variant M, so the import should create exactly
    // one variant header, named after the title: the summary and the single grid row "Chamarra"
    // check this below.
    const nlohmann::json producto = {{"id", 7001},
                                     {"title", "Chamarra"},
                                     {"vendor", "Marca"},
                                     {"options", {{{"name", "Talla"}, {"position", 1}, {"values", {"M"}}}}},
                                     {"variants", {{{"id", 8001}, {"title", "M"}, {"option1", "M"}}}}};
    // The products route is scripted with a single 200 reply that carries the one product.
    fake.shop.script(testkit::FakeShopify::Route::Products,
                     {testkit::Reply::json(200, nlohmann::json{{"products", {producto}}}.dump())});

    variants::ListaVariantes lista(variants::descriptorLista(variants::TipoLista::Shopify), con(), ui);
    lista.TiendaLineaId = tienda;
    VentanaListaVariantes ventana(lista);
    lista.Muestra();
    ventana.refresca();
    auto* importar = test::control(ventana, "Button1");
    EXPECT_FALSE(importar->isEnabled());  // no download behind it

    // Wiring the download into the list is what turns the import button on; refresca re-reads that
    // state, so it has to run after ConectaImportacionShopify.
    variants::ConectaImportacionShopify(lista, rest);
    ventana.refresca();
    ASSERT_TRUE(importar->isEnabled());
    // The click runs the whole download before mouseClick returns, so the summary box is already
    // recorded on the next line.
    QTest::mouseClick(importar, Qt::LeftButton);
    EXPECT_EQ(ui.texts().back(), "Se crearon 1 variantes. ");
    auto* rejilla = ventana.findChild<QTableView*>(QStringLiteral("wwDBGrid2"));
    ASSERT_EQ(rejilla->model()->rowCount(), 1);
    EXPECT_EQ(rejilla->model()->index(0, 0).data().toString(), QStringLiteral("Chamarra"));
    // The button is on again once the run has ended.
    EXPECT_TRUE(importar->isEnabled());
    ventana.reject();
}

TEST_F(VentanasVariantesEnlaces, DobleClicEnElDetalleAbreSusImagenes) {
    const int64_t tienda = cuenta();
    // Ids for the header, its Talla attribute, the value M, and the one detail row that combines
    // them.
    const int64_t enc = nuevoId(), talla = nuevoId(), m = nuevoId(), det = nuevoId();
    fila("ZELTAR_VARIANTES_ENC", {{"VARIANTE_ENC_ID", enc}, {"NOMBRE", unico("Gorra")}, {"TIENDA_ID", tienda}});
    fila("ZELTAR_VARIANTES_ATRIBUTOS", {{"ATRIBUTO_ID", talla}, {"VARIANTE_ENC_ID", enc}, {"NOMBRE", std::string("Talla")}});
    fila("ZELTAR_ATRIBUTOS_VALORES", {{"VALOR_ID", m}, {"ATRIBUTO_ID", talla}, {"NOMBRE", std::string("M")}});
    // The detail row holds value M in its first slot; the other two slots hold 0.
    fila("ZELTAR_VARIANTES_DET", {{"VARIANTE_DET_ID", det}, {"VARIANTE_ENC_ID", enc}, {"VALOR_ID_1", m},
                                  {"VALOR_ID_2", int64_t{0}}, {"VALOR_ID_3", int64_t{0}}, {"VALIDADO", std::string("S")}});
    // A picture kept under the detail row's id.
    fila("ZELTAR_IMAGENES_ARTICULOS", {{"ZELTAR_IMAGEN_ARTICULO_ID", nuevoId()}, {"ARTICULO_ID", det},
                                       {"TIENDA_LINEA_ID", tienda}, {"IMAGEN", std::string("https://img.example.com/gorra.png")}});

    variants::EditorVariante ed(variants::descriptorEditor(variants::TipoEditor::Shopify), con(), ui);
    ed.TiendaLineaId = tienda;
    ed.VarianteEncId = enc;
    ed.Tienda = "S";
    SesionEmpresa sesion(&con(), ui);
    // EnlazaImagenes, given a company session, links the detail grid's double click to the picture
    // dialog that this test waits for.
    EnlazaImagenes(ed, sesion);
    VentanaEditorVariante v(ed);
    v.muestra();
    auto* rejilla = v.findChild<QTableView*>(QStringLiteral("dbgDetVariantes"));
    ASSERT_EQ(rejilla->model()->rowCount(), 1);

    std::string abierto;
    std::vector<std::string> imagenes;
    // Queued before the emit, this runs inside the dialog's own modal loop: it reads the picture
    // grid and rejects the dialog, which lets the emit return.
    test::alAbrirse([&](QWidget& d) {
        abierto = d.objectName().toStdString();
        if (auto* r = d.findChild<RejillaConjunto*>(QStringLiteral("wwDBGrid1")))
            for (int i = 0; i < r->model()->rowCount(); ++i)
                imagenes.push_back(r->model()->index(i, 0).data().toString().toStdString());
        static_cast<QDialog&>(d).reject();
    });
    emit rejilla->doubleClicked(rejilla->model()->index(0, 0));
    // TForm4 is the object name of the picture dialog; its grid lists the one picture kept under
    // the detail row's id for this account.
    EXPECT_EQ(abierto, "TForm4");
    EXPECT_EQ(imagenes, (std::vector<std::string>{"https://img.example.com/gorra.png"}));
    v.reject();
}

}  // namespace
}  // namespace sorvex::configurator::app
