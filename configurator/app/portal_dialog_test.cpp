// The portal's article selection window, offscreen: its tabs, the option's effect on the grids, the
// read-only list with its buttons, and the group drop-down.
#include "configurator/app/portal_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <set>

#include "configurator/app/window_test_support.h"
#include "configurator/articles/articles_test_support.h"

namespace sorvex::configurator::app {
namespace {

class VentanaPortal : public test::ConAplicacion, public articles::test::ArticulosDbTest {
protected:
    // The portal window of customer `cliente` (TForm7) or of general list `general` (TForm9), shown.
    struct Ventana {
        articles::SelectorImportacion selector;
        articles::LogImportacion log;
        articles::SeleccionPortal modelo;
        DialogoPortal dlg;
        Ventana(db::Connection& con, testkit::FakeUi& ui, articles::Portal portal, int cliente, int general = 0)
            : selector(ui),
              log(ui, std::filesystem::temp_directory_path()),
              modelo(con, ui, portal, selector, log),
              dlg(modelo, ui) {
            modelo.ClienteId = cliente;
            modelo.PGeneralId = general;
            dlg.inicia();
            dlg.show();
        }
    };
};

TEST_F(VentanaPortal, TabsOptionAndGroupDropDownOfTheCustomerWindow) {
    int64_t a1 = 0;
    sembrar([&](db::Transaction& tr) {
        const int64_t g = testkit::seed::lineGroup(tr, "Ferretería");
        a1 = testkit::seed::article(tr, {.key = "MAR-1", .name = "Martillo", .lineId = testkit::seed::line(tr, "Martillos", g)});
        testkit::seed::article(tr, {.key = "PIN-1", .name = "Pinza"});
    });
    Ventana v(*con, ui, articles::Portal::Cliente, 801);
    articles::SeleccionPortal& modelo = v.modelo;
    DialogoPortal& dlg = v.dlg;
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
    auto* combo = test::abreEditor<QComboBox>(*grupos, 0, 0);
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

// The article cells of both portal windows are typed in: a key or a name that names no article gives
// its F4 message and the focus back on that cell; a known key posts the row and lists the article.
TEST_F(VentanaPortal, ATypedKeyOrNameIsResolvedWhenItsCellIsLeft) {
    int64_t pinza = 0;
    sembrar([&](db::Transaction& tr) {
        pinza = testkit::seed::article(tr, {.key = "PIN-1", .name = "Pinza"});
        tr.executeImmediate("INSERT INTO DUNAPORT_CLIENTES (DUNAPORT_CLIENTE_ID, CLIENTE_ID, OPCION_SINCRONIZAR) "
                            "VALUES (" + std::to_string(testkit::seed::newId(tr)) + ", 802, 'G')");
        tr.executeImmediate("INSERT INTO DUNAPORT_PGENERALES (DUNAPORT_PGENERAL_ID, OPCION_SINCRONIZAR) VALUES (803, 'G')");
    });
    for (const articles::Portal portal : {articles::Portal::Cliente, articles::Portal::General}) {
        SCOPED_TRACE(portal == articles::Portal::Cliente ? "TForm7" : "TForm9");
        Ventana v(*con, ui, portal, 802, 803);
        articles::SeleccionPortal& modelo = v.modelo;
        DialogoPortal& dlg = v.dlg;
        QApplication::setActiveWindow(&dlg);
        ASSERT_FALSE(modelo.todos());
        dlg.pestanas()->setCurrentIndex(2);
        QTableView* articulos = dlg.vista(2);
        modelo.articulos.inserta();
        static_cast<ModeloConjunto*>(articulos->model())->recarga();
        auto escribe = [&](int columna, const QString& texto) {
            // What the last cell's refusal queued (the focus back, the grids read again) runs first, as
            // it does before a user types again.
            QCoreApplication::processEvents();
            auto* editor = test::abreEditor(*articulos, modelo.articulos.actual(), columna);
            ASSERT_NE(editor, nullptr);
            editor->setText(texto);
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents();
        };
        const struct {
            int columna;
            const char* texto;
            const char* mensaje;
        } casos[] = {
            {0, "NO-EXISTE", "Para buscar la refacción por medio de la clave oprima la tecla F4."},
            {1, "No existe", "Para buscar la refacción por medio del nombre oprima la tecla F4."},
        };
        for (const auto& c : casos) {
            escribe(c.columna, QString::fromUtf8(c.texto));
            EXPECT_EQ(ui.texts().back(), c.mensaje);
            EXPECT_EQ(articulos->currentIndex().column(), c.columna);
            EXPECT_TRUE(articulos->hasFocus());
        }
        escribe(0, QStringLiteral("PIN-1"));
        EXPECT_FALSE(modelo.articulos.editando());
        const std::string listado =
            portal == articles::Portal::Cliente
                ? "SELECT LIST(ARTICULO_ID) FROM DUNAPORT_CLIENTES_ARTICULOS WHERE CLIENTE_ID = 802"
                : "SELECT LIST(ARTICULO_ID) FROM DUNAPORT_PGENERALES_ARTICULOS WHERE DUNAPORT_PGENERAL_ID = 803";
        EXPECT_EQ(escalar(modelo.transaccion(), listado), std::to_string(pinza));
        dlg.reject();
    }
}

// The customer window on option "Un grupo" with a stored group row (Jardín); another attachment holds
// an uncommitted row of Ferretería. R1, a new row picking Ferretería, is refused as a duplicate: a
// name picked then in the stored row's drop-down is dropped, R1 stays current in editing with its own
// name. Deleting the stored group row, or choosing another article with F4 in the stored article row,
// while the other attachment holds that row shows the lock conflict; the window stays open with its
// transaction and nothing is committed.
TEST_F(VentanaPortal, ARefusedRowKeepsTheUserAndADatabaseErrorIsShown) {
    int64_t ferreteria = 0, jardin = 0, fila = 0, otraFila = 0, pinza = 0, taza = 0;
    sembrar([&](db::Transaction& tr) {
        ferreteria = testkit::seed::lineGroup(tr, "Ferretería");
        jardin = testkit::seed::lineGroup(tr, "Jardín");
        pinza = testkit::seed::article(tr, {.key = "PIN-1", .name = "Pinza"});
        taza = testkit::seed::article(tr, {.key = "TAZ-1", .name = "Taza"});
        testkit::seed::article(tr, {.key = "TAZ-2", .name = "Tazón"});
        tr.executeImmediate("INSERT INTO DUNAPORT_ARTICULOS (DUNAPORT_ARTICULO_ID, ARTICULO_ID, CLIENTE_ID) VALUES (" +
                            std::to_string(testkit::seed::newId(tr)) + ", " + std::to_string(taza) + ", 801)");
        tr.executeImmediate("INSERT INTO DUNAPORT_CLIENTES (DUNAPORT_CLIENTE_ID, CLIENTE_ID, OPCION_SINCRONIZAR) "
                            "VALUES (" + std::to_string(testkit::seed::newId(tr)) + ", 801, 'G')");
        otraFila = testkit::seed::newId(tr);
        fila = testkit::seed::newId(tr);
        tr.executeImmediate("INSERT INTO DUNAPORT_GRUPOS_LINEAS (DUNAPORT_GRUPO_LINEA_ID, GRUPO_LINEA_ID, CLIENTE_ID) "
                            "VALUES (" + std::to_string(fila) + ", " + std::to_string(jardin) + ", 801)");
    });
    auto otra = database.connect();
    db::Transaction tr2(*otra, db::TxOptions{db::Isolation::ReadCommitted, false, 0});
    tr2.start();
    tr2.executeImmediate("INSERT INTO DUNAPORT_GRUPOS_LINEAS (DUNAPORT_GRUPO_LINEA_ID, GRUPO_LINEA_ID, CLIENTE_ID) "
                         "VALUES (" + std::to_string(otraFila) + ", " + std::to_string(ferreteria) + ", 801)");
    tr2.executeImmediate("UPDATE DUNAPORT_GRUPOS_LINEAS SET USUARIO_ULT_MODIF = 'OTRO' WHERE DUNAPORT_GRUPO_LINEA_ID = " +
                         std::to_string(fila));
    tr2.executeImmediate("INSERT INTO DUNAPORT_ARTICULOS (DUNAPORT_ARTICULO_ID, ARTICULO_ID, CLIENTE_ID) VALUES (" +
                         std::to_string(otraFila + 1000000) + ", " + std::to_string(pinza) + ", 801)");
    tr2.executeImmediate("UPDATE DUNAPORT_ARTICULOS SET ARTICULO_ID = ARTICULO_ID WHERE ARTICULO_ID = " +
                         std::to_string(taza));

    Ventana v(*con, ui, articles::Portal::Cliente, 801);
    articles::SeleccionPortal& modelo = v.modelo;
    DialogoPortal& dlg = v.dlg;
    ASSERT_FALSE(modelo.todos());
    QTableView* grupos = dlg.vista(0);
    ASSERT_EQ(modelo.gruposLineas.cuantas(), 1u);
    auto elige = [&](int row, const QString& nombre) {
        auto* combo = test::abreEditor<QComboBox>(*grupos, row, 0);
        ASSERT_NE(combo, nullptr);
        combo->setCurrentText(nombre);
        grupos->itemDelegateForColumn(0)->setModelData(combo, grupos->model(), grupos->model()->index(row, 0));
    };
    modelo.gruposLineas.inserta();
    static_cast<ModeloConjunto*>(grupos->model())->recarga();
    const int r1 = modelo.gruposLineas.actual();
    elige(r1, QStringLiteral("Ferretería"));
    ASSERT_TRUE(modelo.gruposLineas.editando());
    EXPECT_EQ(ui.texts().back(), "El grupo ya se encuentra registrado.");

    const int r2 = r1 == 0 ? 1 : 0;
    elige(r2, QStringLiteral("Ferretería"));
    EXPECT_EQ(modelo.gruposLineas.actual(), r1);
    EXPECT_TRUE(modelo.gruposLineas.editando());
    EXPECT_EQ(modelo.gruposLineas.filaActual().texto("NOMBRE"), "Ferretería");
    EXPECT_EQ(modelo.gruposLineas.fila(static_cast<size_t>(r2)).texto("NOMBRE"), "Jardín");
    EXPECT_EQ(grupos->currentIndex().row(), r1);

    // The same in the article grid: R1 (Pinza, held by the other attachment) refused, moving to R2 is
    // refused too and leaves R1 current, in the grid as in the model.
    modelo.gruposLineas.cancela();
    dlg.pestanas()->setCurrentIndex(2);
    QTableView* articulos = dlg.vista(2);
    modelo.articulos.inserta();
    const int a1 = modelo.articulos.actual();
    EXPECT_TRUE(modelo.dejaCeldaClave(articles::Rejilla::Articulos, "PIN-1"));
    ASSERT_TRUE(modelo.articulos.editando());
    static_cast<ModeloConjunto*>(articulos->model())->recarga();
    articulos->setCurrentIndex(articulos->model()->index(a1 == 0 ? 1 : 0, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(articulos->currentIndex().row(), a1);
    EXPECT_EQ(modelo.articulos.actual(), a1);
    EXPECT_TRUE(modelo.articulos.editando());
    EXPECT_EQ(modelo.articulos.filaActual().entero("ARTICULO_ID"), pinza);
    modelo.articulos.cancela();
    dlg.pestanas()->setCurrentIndex(0);

    // Escape, then Delete on the row the other attachment holds.
    static_cast<ModeloConjunto*>(grupos->model())->recarga();
    grupos->setCurrentIndex(grupos->model()->index(0, 0));
    const size_t cajas = ui.texts().size();
    ui.answerNext(true);
    QTest::keyClick(grupos, Qt::Key_Delete);
    ASSERT_EQ(ui.texts().size(), cajas + 2);  // the confirmation, then the error
    EXPECT_NE(ui.texts().back().find("update conflicts with concurrent update"), std::string::npos)
        << ui.texts().back();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(modelo.transaccion().isActive());
    EXPECT_EQ(modelo.gruposLineas.cuantas(), 1u);

    // F4 in the stored article row (Taza), choosing Tazón.
    dlg.pestanas()->setCurrentIndex(2);
    static_cast<ModeloConjunto*>(articulos->model())->recarga();
    ASSERT_EQ(modelo.articulos.cuantas(), 1u);
    articulos->setCurrentIndex(articulos->model()->index(0, 0));
    test::alAbrirse([&](QWidget& busqueda) {
        test::control<QLineEdit>(busqueda, "eClave")->setText(QStringLiteral("TAZ-2"));
        QTest::mouseClick(test::control(busqueda, "bttnBuscar"), Qt::LeftButton);
        QTest::mouseClick(test::control(busqueda, "bttnAceptar"), Qt::LeftButton);
    });
    const size_t antesF4 = ui.boxes().size();
    QTest::keyClick(articulos, Qt::Key_F4);
    QCoreApplication::processEvents();
    ASSERT_EQ(ui.boxes().size(), antesF4 + 1);
    EXPECT_EQ(ui.boxes().back().kind, testkit::FakeUi::Kind::Error);
    EXPECT_NE(ui.boxes().back().text.find("update conflicts with concurrent update"), std::string::npos)
        << ui.boxes().back().text;
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(modelo.transaccion().isActive());
    tr2.rollback();
    {
        // Nothing of the window is committed: the stored rows are those of the seed.
        db::Transaction lee(*otra);
        lee.start();
        EXPECT_EQ(escalar(lee, "SELECT LIST(ARTICULO_ID) FROM DUNAPORT_ARTICULOS WHERE CLIENTE_ID = 801"),
                  std::to_string(taza));
        EXPECT_EQ(escalar(lee, "SELECT LIST(GRUPO_LINEA_ID) FROM DUNAPORT_GRUPOS_LINEAS WHERE CLIENTE_ID = 801"),
                  std::to_string(jardin));
    }
    dlg.reject();
    EXPECT_FALSE(modelo.transaccion().isActive());
}

// TForm7's stored group row changed to a group another row holds: the write is refused as a duplicate,
// and the list maintenance done for it first (the old group's articles taken out) goes with it. The
// list stays as it was right after the refusal, and after Escape (the edit dropped) and "Aceptar" the
// committed list holds both groups' articles.
TEST_F(VentanaPortal, ARefusedChangeOfAGroupRowKeepsTheList) {
    int64_t ferreteria = 0, jardin = 0, martillo = 0, pala = 0;
    sembrar([&](db::Transaction& tr) {
        ferreteria = testkit::seed::lineGroup(tr, "Ferretería");
        jardin = testkit::seed::lineGroup(tr, "Jardín");
        martillo = testkit::seed::article(
            tr, {.key = "MAR-1", .name = "Martillo", .lineId = testkit::seed::line(tr, "Martillos", ferreteria)});
        pala = testkit::seed::article(tr, {.key = "PAL-1", .name = "Pala", .lineId = testkit::seed::line(tr, "Palas", jardin)});
        tr.executeImmediate("INSERT INTO DUNAPORT_CLIENTES (DUNAPORT_CLIENTE_ID, CLIENTE_ID, OPCION_SINCRONIZAR) "
                            "VALUES (" + std::to_string(testkit::seed::newId(tr)) + ", 805, 'G')");
    });
    const auto ids = [&](db::Transaction& tr, const std::string& sql) {
        std::set<int64_t> out;
        db::Query q(tr, sql);
        q.execute();
        while (q.next()) out.insert(q.field(0).asInt());
        return out;
    };
    const std::string lista = "SELECT ARTICULO_ID FROM DUNAPORT_CLIENTES_ARTICULOS WHERE CLIENTE_ID = 805";
    const std::string grupos = "SELECT GRUPO_LINEA_ID FROM DUNAPORT_GRUPOS_LINEAS WHERE CLIENTE_ID = 805";
    Ventana v(*con, ui, articles::Portal::Cliente, 805);
    articles::SeleccionPortal& modelo = v.modelo;
    DialogoPortal& dlg = v.dlg;
    ASSERT_FALSE(modelo.todos());
    QTableView* rejilla = dlg.vista(0);
    auto elige = [&](int row, const char* nombre) {
        static_cast<ModeloConjunto*>(rejilla->model())->recarga();
        auto* combo = test::abreEditor<QComboBox>(*rejilla, row, 0);
        ASSERT_NE(combo, nullptr);
        combo->setCurrentText(QString::fromUtf8(nombre));
        rejilla->itemDelegateForColumn(0)->setModelData(combo, rejilla->model(), rejilla->model()->index(row, 0));
    };
    for (const char* nombre : {"Jardín", "Ferretería"}) {
        modelo.gruposLineas.inserta();
        elige(modelo.gruposLineas.actual(), nombre);
        ASSERT_FALSE(modelo.gruposLineas.editando()) << nombre;
    }
    test::control(dlg, "Button8")->click();
    const std::set<int64_t> ambos{martillo, pala};
    ASSERT_EQ(ids(modelo.transaccion(), lista), ambos);

    int filaJardin = -1;
    for (size_t i = 0; i < modelo.gruposLineas.cuantas(); ++i)
        if (modelo.gruposLineas.fila(i).entero("GRUPO_LINEA_ID") == jardin) filaJardin = static_cast<int>(i);
    ASSERT_GE(filaJardin, 0);
    elige(filaJardin, "Ferretería");
    EXPECT_EQ(ui.texts().back(), "El grupo ya se encuentra registrado.");
    EXPECT_TRUE(modelo.gruposLineas.editando());
    EXPECT_EQ(ids(modelo.transaccion(), lista), ambos);

    modelo.gruposLineas.cancela();  // Escape
    test::control(dlg, "Button8")->click();
    EXPECT_TRUE(dlg.isVisible());
    auto otra = database.connect();
    db::Transaction lee(*otra);
    lee.start();
    EXPECT_EQ(ids(lee, lista), ambos);
    EXPECT_EQ(ids(lee, grupos), (std::set<int64_t>{ferreteria, jardin}));
    lee.commit();
    dlg.reject();
}

}  // namespace
}  // namespace sorvex::configurator::app
