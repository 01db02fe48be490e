// The workbook picker and the import log windows, offscreen: wiring only (the rules are the models').
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "configurator/app/import_log_window.h"
#include "configurator/app/import_picker_window.h"
#include "configurator/app/import_windows.h"
#include "platform/ui/qt/qt_test_app.h"
#include "tests/support/fake_ui.h"

namespace sorvex::configurator::app {
namespace {

namespace fs = std::filesystem;

// A fake UI records boxes and file requests, and the session has no connection. Each test gets its
// own temp folder, named by process id and test name, holding a one-byte workbook, so parallel
// runs and separate tests never share files.
class VentanasImportacion : public ui::QtAppTest {
protected:
    testkit::FakeUi ui;
    SesionEmpresa sesion{nullptr, ui};  // the pickers and the log need no attachment
    fs::path carpeta = fs::temp_directory_path() / ("sorvex_imp_" + std::to_string(::getpid()) + "_" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path libro = carpeta / "libro.xlsx";
    VentanasImportacion() {
        fs::create_directories(carpeta);
        std::ofstream(libro) << "x";
    }
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    ~VentanasImportacion() override {
        std::error_code ec;
        fs::remove_all(carpeta, ec);
    }
    // Finds a child by object name; when it is absent the recorded failure names the child that
    // was looked for.
    template <class W = QPushButton>
    static W* control(QWidget& dlg, const char* nombre) {
        auto* w = dlg.findChild<W*>(QString::fromLatin1(nombre));
        EXPECT_NE(w, nullptr) << nombre;
        return w;
    }
};

TEST_F(VentanasImportacion, PickerStaysOpenOnAMissingPathAndOnlyImportarAccepts) {
    articles::SelectorImportacion modelo(ui);
    VentanaSelectorImportacion dlg(modelo, ui, carpeta.string());
    dlg.show();
    // An empty path gives the first message; the second click, after typing a path that does not
    // exist, gives the second, and the dialog stays open for both.
    QTest::mouseClick(control(dlg, "Button2"), Qt::LeftButton);
    QTest::keyClicks(control<QLineEdit>(dlg, "ePath"), QString::fromStdString((carpeta / "falta.xls").string()));
    QTest::mouseClick(control(dlg, "Button2"), Qt::LeftButton);
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"Debe indicar un archivo, antes de continuar.",
                                                    "Indique un archivo existente, antes de continuar."}));
    EXPECT_TRUE(dlg.isVisible());

    // The fake answers the next file request with libro, so browsing fills the field with that
    // path.
    ui.chooseNextFile(libro.string());
    QTest::mouseClick(control(dlg, "Button1"), Qt::LeftButton);
    ASSERT_EQ(ui.filesAsked().size(), 1u);
    // The browse request must carry the model's filter, start in the folder given to the
    // constructor, and ask to open a file, not to save one.
    EXPECT_EQ(ui.filesAsked()[0].choice.filter, "Excel 97-2003|*.xls|Excel |*.xlsx");
    EXPECT_EQ(ui.filesAsked()[0].choice.folder, carpeta.string());
    EXPECT_FALSE(ui.filesAsked()[0].save);
    EXPECT_EQ(control<QLineEdit>(dlg, "ePath")->text().toStdString(), libro.string());

    // A valid path, then "Cancelar" or the close button: nothing to import.
    QTest::mouseClick(control(dlg, "btnCancelar"), Qt::LeftButton);
    // Even with a valid path in the field, "Cancelar" rejects and leaves the model unaccepted.
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_FALSE(modelo.aceptado());
    // Showing the dialog again runs showEvent, which empties the path field.
    dlg.show();
    EXPECT_EQ(control<QLineEdit>(dlg, "ePath")->text(), QString());
    QTest::keyClicks(control<QLineEdit>(dlg, "ePath"), QString::fromStdString(libro.string()));
    // close() ends in done() with a rejection, so a typed valid path is still not accepted.
    dlg.close();
    EXPECT_FALSE(modelo.aceptado());

    dlg.show();
    EXPECT_EQ(control<QLineEdit>(dlg, "ePath")->text(), QString());
    QTest::keyClicks(control<QLineEdit>(dlg, "ePath"), QString::fromStdString(libro.string()));
    // Only "Importar" with an existing path accepts, and the model keeps that path.
    QTest::mouseClick(control(dlg, "Button2"), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(modelo.aceptado());
    EXPECT_EQ(modelo.ruta, libro.string());
}

// eligeLibroImportacion blocks in exec(), so the checks run from a zero-delay single shot that
// fires inside the modal loop and finds the dialog as the active modal widget.
TEST_F(VentanasImportacion, TheCallerSetsCaptionAndLayoutNoteAndGetsThePathOrNothing) {
    struct {
        const char* titulo;
        bool conUrl;
        bool importa;
    } casos[] = {{"Importar URLs", true, true}, {"Importar artículos", false, true}, {"Importar URLs", true, false}};
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.titulo) + (c.importa ? " importa" : " cancela"));
        QString titulo;
        bool memo1 = false, memo2 = false;
        QTimer::singleShot(0, [&] {
            QWidget* dlg = QApplication::activeModalWidget();
            ASSERT_NE(dlg, nullptr);
            titulo = dlg->windowTitle();
            // isHidden reflects the setVisible call made in the constructor, independent of
            // whether the dialog itself is on screen.
            memo1 = !control<QPlainTextEdit>(*dlg, "Memo1")->isHidden();
            memo2 = !control<QPlainTextEdit>(*dlg, "Memo2")->isHidden();
            QTest::keyClicks(control<QLineEdit>(*dlg, "ePath"), QString::fromStdString(libro.string()));
            QTest::mouseClick(control(*dlg, c.importa ? "Button2" : "btnCancelar"), Qt::LeftButton);
        });
        const std::string ruta = eligeLibroImportacion(sesion, c.titulo, c.conUrl, nullptr);
        EXPECT_EQ(titulo.toStdString(), c.titulo);
        EXPECT_EQ(memo1, c.conUrl);
        EXPECT_EQ(memo2, !c.conUrl);
        EXPECT_EQ(ruta, c.importa ? libro.string() : "");
    }
}

// Saving writes a file into the log's folder, confirms with one box and leaves the window open;
// Button1 then closes it, and the two lines remain in the model.
TEST_F(VentanasImportacion, LogShowsItsLinesSavesAndStaysOpenAndKeepsThemOnClosing) {
    articles::LogImportacion modelo(ui, carpeta);
    modelo.agrega("Renglón 2: sin clave");
    modelo.agrega("La importación finalizo correctamente.");
    VentanaLogImportacion dlg(modelo);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Log de errores en la importación. "));
    EXPECT_EQ(control<QPlainTextEdit>(dlg, "Memo1")->toPlainText(),
              QStringLiteral("Renglón 2: sin clave\nLa importación finalizo correctamente."));
    QTest::mouseClick(control(dlg, "Button2"), Qt::LeftButton);
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"El archivo se genero correctamente."});
    EXPECT_TRUE(fs::exists(modelo.ultimoArchivo()));
    EXPECT_TRUE(dlg.isVisible());
    QTest::mouseClick(control(dlg, "Button1"), Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(modelo.lineas.size(), 2u);
}

TEST_F(VentanasImportacion, AnEmptyLogIsNotShown) {
    logImportacion(sesion).limpia();
    muestraLogImportacion(sesion, nullptr);  // would wait for a click if it showed
    // The fake UI records no box, so the empty log produced no window.
    EXPECT_TRUE(ui.boxes().empty());
}

}  // namespace
}  // namespace sorvex::configurator::app
