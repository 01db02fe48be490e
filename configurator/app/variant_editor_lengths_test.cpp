// The variant editor's header boxes, offscreen, in the editor's own modal loop: a title or vendor
// longer than its column is cut to the column by the box itself, so leaving the box (which posts
// Shopify's header) or "Guardar" never meets the database's truncation error.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "configurator/app/variant_dialogs.h"
#include "configurator/app/window_test_support.h"
#include "configurator/variants/variants_test_support.h"

namespace sorvex::configurator::app {
namespace {

class LargosEditorVariante : public test::ConAplicacion, public variants::test::VariantesDb {};

TEST_F(LargosEditorVariante, ATextLongerThanItsColumnIsCutByTheBoxAndTheEditorStaysOpen) {
    using variants::TipoEditor;
    const struct {
        const char* caso;
        TipoEditor tipo;
        const char* caja;
        const char* columna;
        int largo;      // the column's
        bool guardar;   // "Guardar" after Tab
    } casos[] = {
        {"Shopify Nombre y Tab", TipoEditor::Shopify, "dbeNomVariante", "NOMBRE", 200, false},
        {"Shopify Proveedor y Tab", TipoEditor::Shopify, "dbeProveedor", "PARAMETRO1", 100, false},
        {"B2B Nombre y Guardar", TipoEditor::Portal, "dbeNomVariante", "NOMBRE", 200, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        variants::EditorVariante ed(variants::descriptorEditor(c.tipo), con(), ui);
        (c.tipo == TipoEditor::Portal ? ed.PGeneralId : ed.TiendaLineaId) = cuenta();
        VentanaEditorVariante ve(ed);
        ve.muestra();
        // Shopify's vendor box is left with a title already there.
        if (std::string(c.columna) != "NOMBRE") ve.findChild<QLineEdit*>(QStringLiteral("dbeNomVariante"))->setText(
            QString::fromStdString(unico("Playera")));
        const std::string texto = unico("Variante") + std::string(250, 'x');
        const size_t cajas = ui.boxes().size();
        int largo = -1;
        bool abierta = false, posteado = false;
        test::alAbrirse([&](QWidget& w) {
            // The focus moves as on a display: the window active, the box left with Tab.
            w.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
            auto* caja = test::control<QLineEdit>(w, c.caja);
            caja->setFocus();
            QTest::keyClicks(caja, QString::fromStdString(texto));
            QTest::keyClick(caja, Qt::Key_Tab);
            if (c.guardar) QTest::mouseClick(test::control(w, "Button1"), Qt::LeftButton);
            largo = static_cast<int>(caja->text().size());
            posteado = !ed.encabezado.editando();
            abierta = w.isVisible();
            static_cast<QDialog&>(w).reject();
        });
        ve.exec();
        EXPECT_EQ(largo, c.largo);
        EXPECT_TRUE(posteado);
        EXPECT_TRUE(abierta);
        std::vector<std::string> textos;
        for (size_t i = cajas; i < ui.boxes().size(); ++i) textos.push_back(ui.boxes()[i].text);
        EXPECT_EQ(textos, c.guardar ? std::vector<std::string>{"La información se ha guardado correctamente."}
                                    : std::vector<std::string>{});
        if (c.guardar) {
            db::Transaction tr(con());
            tr.start();
            db::Query q(tr, "SELECT " + std::string(c.columna) + " FROM " + ed.descriptor().tablas.encabezado +
                                " WHERE VARIANTE_ENC_ID = :E");
            q.setParam("E", ed.VarianteEncId);
            q.execute();
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.field(0).asString(), texto.substr(0, static_cast<size_t>(c.largo)));
        }
    }
}

}  // namespace
}  // namespace sorvex::configurator::app
