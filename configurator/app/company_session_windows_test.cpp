// The windows whose models the company session keeps, as the program opens them: after "Guardar y
// Conectar" made a new attachment where the freed one lay in memory, each window opens over the new
// attachment and reads what it holds.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTableView>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configurator/app/articles_dialog.h"
#include "configurator/app/key_roles_dialog.h"
#include "configurator/app/listings_dialogs.h"
#include "configurator/app/picture_dialogs.h"
#include "configurator/app/portal_dialog.h"
#include "configurator/app/window_test_support.h"
#include "configurator/articles/articles_test_support.h"

namespace sorvex::configurator::app {
namespace {

namespace seed = testkit::seed;

class VentanasDeLaSesion : public test::ConAplicacion, public articles::test::ArticulosDbTest {};

TEST_F(VentanasDeLaSesion, ANewAttachmentWhereTheFreedOneLayOpensEveryWindowOnItself) {
    int64_t taza = 0;
    sembrar([&](db::Transaction& tr) { taza = seed::article(tr, {.key = "T1", .name = "Taza"}); });
    const int ml = cuenta("M", "T"), magento = cuenta("G"), shopify = cuenta("S");

    // Each attachment after the first is allocated again and again until it lands where the one just
    // freed lay (the extra ones stay attached until the test ends).
    const void* liberada = nullptr;
    bool aterrizo = false;
    std::vector<std::unique_ptr<db::Connection>> sobrantes;
    auto principal = test::principalConectado(ui, [&](const db::ConnectionSpec&) {
        auto c = database.connect();
        for (int i = 0; liberada && c.get() != liberada && i < 200; ++i) {
            sobrantes.push_back(std::move(c));
            c = database.connect();
        }
        aterrizo = liberada && c.get() == liberada;
        return c;
    });
    RestPrincipal rest(net::HttpClient(), ui);
    ContextoDialogo c{*principal, ui, nullptr, &rest};

    // The rows of the window's first grid, when it has one.
    const auto filas = [](QWidget& w) {
        auto* vista = w.findChild<QTableView*>();
        return vista ? vista->model()->rowCount() : -1;
    };
    const struct {
        const char* ventana;
        std::function<void()> abre;
    } ventanas[] = {
        {"TForm2", [&] { AbreTForm2(c, {.tienda = "M", .tiendaLineaId = ml}); }},
        {"TForm4", [&] { abreImagenes(principal->sesion(), {"M", ml, taza, "Taza"}, nullptr); }},
        {"TfmImgMagento", [&] { abreImagenes(principal->sesion(), {"G", magento, taza, "Taza"}, nullptr); }},
        {"TForm5", [&] { abreCopiaImagenes(principal->sesion(), "M", ml, nullptr); }},
        {"TfmClavesArt", [&] { abreClaves(principal->sesion(), {"M", ml, taza, "Taza"}, nullptr); }},
        {"TfmClaveOrdaxisTienda", [&] { AbreTfmClaveOrdaxisTienda(c, {.tienda = "S", .tiendaLineaId = shopify}); }},
        {"TForm7", [&] { AbreTForm7(c, {.cliente = "Cliente", .clienteId = 1}); }},
        {"TForm9", [&] { AbreTForm9(c, {.pgeneralId = 1}); }},
        {"TfmCatalogosML", [&] { AbreTfmCatalogosML(c, {.tienda = "M", .tiendaLineaId = ml}); }},
        {"TfmDuplicadoML", [&] { AbreTfmDuplicadoML(c, {.tienda = "M", .tiendaLineaId = ml}); }},
        {"TfmCamposPartSH", [&] { AbreTfmCamposPartSH(c, {.tienda = "S", .tiendaLineaId = shopify}); }},
    };
    // Opens each window and notes its grid's rows; no box on the way.
    const auto abreTodas = [&] {
        std::vector<int> vistas;
        for (const auto& v : ventanas) {
            SCOPED_TRACE(v.ventana);
            const size_t cajas = ui.boxes().size();
            int n = -2;
            auto vigia = test::cuandoAbra(v.ventana, [&](QWidget& w) {
                n = filas(w);
                static_cast<QDialog&>(w).reject();
            });
            v.abre();
            EXPECT_NE(n, -2) << "not opened";
            EXPECT_EQ(ui.boxes().size(), cajas) << ui.texts().back();
            vistas.push_back(n);
        }
        return vistas;
    };
    const std::vector<int> antes = abreTodas();

    liberada = principal->conexion();
    principal->ConectaEmpresa();
    ASSERT_TRUE(principal->conectado());
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer keeps freed memory out of use for long
    ASSERT_TRUE(aterrizo) << "no attachment landed where the freed one lay";
#endif
    RecordProperty("aterrizo", aterrizo ? "si" : "no");
    // A picture committed now shows in the pictures window of the new attachment.
    sembrar([&](db::Transaction& tr) {
        db::ejecuta(tr, "INSERT INTO ZELTAR_IMAGENES_ARTICULOS (ZELTAR_IMAGEN_ARTICULO_ID, ARTICULO_ID, "
                        "TIENDA_LINEA_ID, IMAGEN) VALUES (:ID, :A, :T, 'https://img.example.com/taza.jpg')",
                    {{"ID", seed::newId(tr)}, {"A", taza}, {"T", static_cast<int64_t>(ml)}});
    });
    std::vector<int> esperado = antes;
    esperado[1] += 1;
    EXPECT_EQ(abreTodas(), esperado);
}

}  // namespace
}  // namespace sorvex::configurator::app
