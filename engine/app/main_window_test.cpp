// The main window bound to the engine: start-up on show, the controls' texts and state, timers, the
// queue grid and its delete button, the event memo, the hours fields, closing, the information window.
#include "engine/app/main_window.h"

#include <QApplication>
#include <QGroupBox>
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "engine/app/small_dialogs.h"
#include "engine/app/utilerias.h"
#include "engine/core/engine_test_support.h"

namespace sorvex::engine::testing {
namespace {

// Fixture that owns a QApplication alongside the engine built by EngineTest, and keeps the window
// under test in ventana_.
class VentanaTest : public EngineTest {
protected:
    VentanaTest() : app_(argc_, argv_) {}

    // Writes a connection file only when none exists, so a test that prepared its own keeps it.
    // Then it builds the engine, shows the window and blocks until the show-time start-up sequence
    // has finished.
    app::TForm1& abre() {
        if (!fs::exists(archivoConexion())) escribeConexion();
        crea();
        ventana_ = std::make_unique<app::TForm1>(*engine_);
        ventana_->show();
        // qWaitFor keeps processing events until the flag turns true, giving up after 5000 ms.
        // Start-up runs from showEvent, so it needs the event loop to turn.
        EXPECT_TRUE(QTest::qWaitFor([this] { return ventana_->formShowHecho(); }, 5000));
        return *ventana_;
    }

    // argc_ and argv_ are declared before app_, so they are initialized before QApplication's
    // constructor reads them. QApplication keeps a reference to argc, so argc_ must outlive it.
    int argc_ = 1;
    char nombre_[8] = "sorvex";
    char* argv_[2] = {nombre_, nullptr};
    QApplication app_;
    // Declared after app_, so it is destroyed first: the window never outlives the QApplication.
    std::unique_ptr<app::TForm1> ventana_;
};

// Titles come in findChildren order, which the comparison below relies on.
QStringList titulosDeGrupos(QWidget& w) {
    QStringList t;
    for (auto* g : w.findChildren<QGroupBox*>()) t << g->title();
    return t;
}

TEST_F(VentanaTest, AlMostrarseArrancaYMuestraElDiseno) {
    app::TForm1& w = abre();
    // Start-up raises no message box; if one appears, its texts are printed.
    EXPECT_TRUE(ui_.boxes().empty()) << ::testing::PrintToString(ui_.texts());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Sorvex V3.01.01"));
    EXPECT_EQ(w.Label1->text(), QStringLiteral("La sincronización automática está detenida. "));
    EXPECT_EQ(titulosDeGrupos(w), (QStringList{"Estatus del servicio", "Artículos", "Documentos", "Periodo de búsqueda",
                                               "Eventos de sincronización:", "Cola de ejecución:"}));
    EXPECT_EQ(w.btnSincArt->text(), QStringLiteral("Sincronizar carga inicial"));
    EXPECT_EQ(w.btnSincArtPerio->text(), QStringLiteral("Sincronizar carga por actualización "));
    EXPECT_EQ(w.btnSincDoc->text(), QStringLiteral("Sincronizar ahora"));
    EXPECT_EQ(w.Button3->text(), QStringLiteral("Eliminar el select."));
    EXPECT_TRUE(w.btnIniciar->isVisible());
    EXPECT_FALSE(w.btnDetener->isVisible());
    EXPECT_FALSE(w.lSinc->isVisible());
    EXPECT_EQ(w.lbHoraUltSinArt->text(), QStringLiteral("..."));
    EXPECT_EQ(w.eDiasArticulosT->text(), QStringLiteral("72"));
    EXPECT_EQ(w.eDiasArticulosM->text(), QStringLiteral("72"));
    EXPECT_EQ(w.panelEmpresa->text(), QString::fromStdString(db_.path().filename().string()));
    EXPECT_EQ(w.panelUsuario->text(), QStringLiteral("SYSDBA"));
    EXPECT_TRUE(w.tGrabaEjecuciones->isActive());
    EXPECT_EQ(w.tGrabaEjecuciones->interval(), 30000);
    EXPECT_FALSE(w.tEjecutaEvento->isActive());
    EXPECT_EQ(w.tEjecutaEvento->interval(), 2000);
    EXPECT_TRUE(w.mnuUtilerias->isVisible());
    EXPECT_FALSE(w.mnuHerramientas->menuAction()->isVisible());
    // The automatic search period runs from 12 to 15 January 2026, both at 10:00, a span of three
    // days.
    EXPECT_EQ(w.dbdtpFechaFin->dateTime(), QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
    EXPECT_EQ(w.dbdtpFechaIni->dateTime(), QDateTime(QDate(2026, 1, 12), QTime(10, 0)));
    // The manual range shows seconds, while the automatic range shows the date only.
    EXPECT_EQ(w.dbdtpFechaIniMan->displayFormat(), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    EXPECT_EQ(w.dbdtpFechaIni->displayFormat(), QStringLiteral("dd/MM/yyyy"));
}

// abre() is skipped, so no connection file is written before start-up.
TEST_F(VentanaTest, SinConexionIniTerminaSinMostrarMasQueElAviso) {
    crea();
    ventana_ = std::make_unique<app::TForm1>(*engine_);
    ventana_->show();
    EXPECT_TRUE(QTest::qWaitFor([this] { return ventana_->formShowHecho(); }, 5000));
    // The only box is the version-failure notice. It asks for exit once and leaves the save timer
    // stopped.
    EXPECT_EQ(ui_.texts(), std::vector<std::string>{std::string(textos::kVersionOrdaxisFalla)});
    EXPECT_EQ(ui_.exitRequests(), 1);
    EXPECT_FALSE(ventana_->tGrabaEjecuciones->isActive());
}

TEST_F(VentanaTest, IniciarYDetenerCambianLaVentanaYElConsumidor) {
    app::TForm1& w = abre();
    // Starting hides Iniciar, shows Detener and starts the 2000 ms event timer. It also locks the
    // manual document sync, the manual hours and the Utilerias menu.
    QTest::mouseClick(w.btnIniciar, Qt::LeftButton);
    EXPECT_EQ(w.Label1->text(), QStringLiteral("La sincronización automática está activada. "));
    EXPECT_TRUE(w.btnDetener->isVisible());
    EXPECT_FALSE(w.btnIniciar->isVisible());
    EXPECT_TRUE(w.tEjecutaEvento->isActive());
    EXPECT_FALSE(w.mnuUtilerias->isVisible());
    EXPECT_FALSE(w.btnSincDoc->isEnabled());
    EXPECT_FALSE(w.eDiasArticulosM->isEnabled());
    QTest::mouseClick(w.btnDetener, Qt::LeftButton);
    EXPECT_TRUE(w.btnIniciar->isVisible());
    EXPECT_FALSE(w.tEjecutaEvento->isActive());
    EXPECT_TRUE(w.btnSincDoc->isEnabled());
    EXPECT_EQ(cargas_, 1);
}

TEST_F(VentanaTest, LaColaMuestraLasFilasPendientesYEliminarElSelectBorraLaElegida) {
    app::TForm1& w = abre();
    // Two queue rows, at 10:30 (ART) and 11:00 (DOC), appear in the grid in that order with
    // dd/MM/yyyy HH:mm:ss times.
    engine_->GrabaEjecuciones("ART", {2026, 1, 15, 10, 30, 0, 0});
    engine_->GrabaEjecuciones("DOC", {2026, 1, 15, 11, 0, 0, 0});
    ASSERT_EQ(w.dbgRegistros->rowCount(), 2);
    EXPECT_EQ(w.dbgRegistros->item(0, 0)->text(), QStringLiteral("15/01/2026 10:30:00"));
    EXPECT_EQ(w.dbgRegistros->item(0, 1)->text(), QStringLiteral("ART"));
    EXPECT_EQ(w.dbgRegistros->horizontalHeaderItem(0)->text(), QStringLiteral("Hora"));
    EXPECT_EQ(w.dbgRegistros->horizontalHeaderItem(1)->text(), QStringLiteral("Proceso"));
    // Row 1 is DOC. Button3 removes it from both the grid and the stored queue, leaving ART still
    // pending (N).
    w.dbgRegistros->selectRow(1);
    QTest::mouseClick(w.Button3, Qt::LeftButton);
    ASSERT_EQ(w.dbgRegistros->rowCount(), 1);
    EXPECT_EQ(w.dbgRegistros->item(0, 1)->text(), QStringLiteral("ART"));
    EXPECT_EQ(cola(), std::vector<std::string>{"ART | N | 2026-01-15 10:30:00"});
}

TEST_F(VentanaTest, ElMemoSigueAlRegistroDeEventosYSeVaciaConCadaCorrida) {
    app::TForm1& w = abre();
    // A '\r' in a log line is shown as a line break in the memo, which follows the log as it
    // grows.
    engine_->ctx().mEventos.add("Pedido 7.\rFolio B-7");
    EXPECT_TRUE(w.mEventos->toPlainText().endsWith(QStringLiteral("Pedido 7.\nFolio B-7")));
    EXPECT_TRUE(w.mEventos->isReadOnly());
    registraTodos();
    activas_ = {"AM"};
    // The manual document sync starts a run. The run empties the memo first, so the earlier
    // "Pedido 7." line is gone afterwards.
    QTest::mouseClick(w.btnSincDoc, Qt::LeftButton);
    const QString texto = w.mEventos->toPlainText();
    EXPECT_FALSE(texto.contains(QStringLiteral("Pedido 7.")));
    EXPECT_TRUE(texto.contains(QStringLiteral(": Proceso de sincronización de documentos...")));
    EXPECT_NE(w.lUltTiempoDoc->text(), QStringLiteral("..."));
    EXPECT_EQ(llamadas_, std::vector<std::string>{"Amazon 1 Documentos 2"});
}

// The memo shows each line up to 4,000 characters, whatever its source, cut with the size of the whole
// line: a line of a megabyte took minutes to lay out. The event log keeps the line as the memo shows it.
TEST_F(VentanaTest, ElMemoMuestraCadaLineaHastaCuatroMilCaracteres) {
    app::TForm1& w = abre();
    // Exactly 4000 characters is not cut.
    const std::string exacta(4000, 'a');
    // 6 + 1,048,576 + 7 = 1,048,589 bytes. The memo keeps the first 4000 of them and appends " ...
    // (1048589 bytes)".
    const std::string larga = "<html>" + std::string(1 << 20, 'x') + "</html>";
    // Lines are split on '\r'. "\r\n" shows as a single break, and the trailing "Fin" is kept.
    engine_->ctx().mEventos.add("Respuesta:\r\n" + exacta + "\r" + larga + "\rFin");
    const QString esperado = QStringLiteral("Respuesta:\n") + QString::fromStdString(exacta) + "\n" +
                             QString::fromStdString(larga.substr(0, 4000)) +
                             QString::fromUtf8(" ... (") + QString::number(larga.size()) + " bytes)\nFin";
    EXPECT_TRUE(w.mEventos->toPlainText().endsWith(esperado));
    // The stored log line keeps its '\r' separators but holds the same shortened text the memo
    // shows.
    EXPECT_EQ(engine_->ctx().mEventos.lines().back(),
              "Respuesta:\r\n" + exacta + "\r" + larga.substr(0, 4000) + " ... (" + std::to_string(larga.size()) +
                  " bytes)\rFin");
}

TEST_F(VentanaTest, SalirDeLasHorasManualesPreguntaYGraba) {
    app::TForm1& w = abre();
    w.activateWindow();
    // selectAll makes the typed "48" replace the shown 72.
    w.eDiasArticulosM->setFocus();
    w.eDiasArticulosM->selectAll();
    QTest::keyClicks(w.eDiasArticulosM, "48");
    // Answers yes to the question that leaving the field raises.
    ui_.answerNext(true);
    // Focus moving away is what triggers the check and the save. Typing alone saves nothing.
    w.btnSincDoc->setFocus(Qt::TabFocusReason);  // leaves the field
    EXPECT_EQ(ui_.texts(), std::vector<std::string>{std::string(textos::kGrabarHoras)});
    EXPECT_EQ(OptieneIni(archivoConexion(), "2"), "48");

    w.eDiasArticulosM->setFocus();
    w.eDiasArticulosM->selectAll();
    // Non-numeric text is rejected on leaving: the field goes back to 72, a notice reports wrong
    // hours, and the saved 48 stays. No question is asked, so only two boxes appear in the whole
    // test.
    QTest::keyClicks(w.eDiasArticulosM, "abc");
    w.btnSincDoc->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(w.eDiasArticulosM->text(), QStringLiteral("72"));
    EXPECT_EQ(ui_.texts().back(), std::string(textos::kHorasIncorrectas));
    EXPECT_EQ(OptieneIni(archivoConexion(), "2"), "48");
    EXPECT_EQ(ui_.boxes().size(), 2u);
}

TEST_F(VentanaTest, CerrarConNoSeQuedaYConSiTermina) {
    app::TForm1& w = abre();
    // Answering no keeps the window open and the connection up, with no exit request.
    ui_.answerNext(false);
    w.close();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(engine_->ctx().connected());
    EXPECT_EQ(ui_.exitRequests(), 0);
    ui_.answerNext(true);
    // The Salir menu goes through the same question. Yes hides the window, disconnects, requests
    // exit once and stops the save timer.
    w.mnuSalir->trigger();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(engine_->ctx().connected());
    EXPECT_EQ(ui_.exitRequests(), 1);
    EXPECT_FALSE(w.tGrabaEjecuciones->isActive());
}

TEST_F(VentanaTest, CerrarDuranteUnaCorridaEsperaAQueSeDetengaYLuegoTermina) {
    app::TForm1& w = abre();
    registraTodos();
    activas_ = {"AM", "M"};
    bool cerrada = true;
    // The hook fires once only, so the close happens a single time during the first pump of the
    // run.
    bool hecho = false;  // once only (the hook must not replace itself while it runs)
    ui_.onPump = [&] {
        if (hecho) return;
        hecho = true;
        ui_.answerNext(true);
        // close() returns whether the window accepted closing; it is expected to refuse while a
        // run is in progress.
        cerrada = w.close();  // the window's close button, while the run pumps
    };
    // The AM worker pumps events while it works, so the close arrives in the middle of the run.
    workers_["AM"]->alTrabajar = [this] { engine_->ctx().pump(); };
    QTest::mouseClick(w.btnSincDoc, Qt::LeftButton);
    EXPECT_FALSE(cerrada);
    // Only one call is recorded although two entries are active. The run stops after the close
    // instead of going on to M, and the exit request, disconnect and timer stop follow.
    EXPECT_EQ(llamadas_, std::vector<std::string>{"Amazon 1 Documentos 2"});
    EXPECT_EQ(ui_.exitRequests(), 1);
    EXPECT_FALSE(engine_->ctx().connected());
    EXPECT_FALSE(w.tGrabaEjecuciones->isActive());
}

TEST_F(VentanaTest, LaVentanaDeInformacionSeAbreDesdeElMenuYSeCierraConUnClic) {
    app::TForm1& w = abre();
    app::TForm2 info(&w);
    bool abierta = false;
    // The window only calls the hook; whoever builds it decides what opens.
    w.abrirInformacion = [&] {
        info.show();
        abierta = info.isVisible();
    };
    w.mnuInformacion->trigger();
    EXPECT_TRUE(abierta);
    // The information window has no frame and shows a picture; a click on the picture hides it.
    EXPECT_TRUE(info.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(info.imagen()->pixmap().isNull());
    QTest::mouseClick(info.imagen(), Qt::LeftButton);
    EXPECT_FALSE(info.isVisible());
}

TEST_F(VentanaTest, LaVentanaDeUtileriasSeAbreDesdeElMenuEnSuPropiaTransaccion) {
    app::TForm1& w = abre();
    app::TfmUtilerias utilerias(engine_->ctx(), &w);
    w.abrirUtilerias = [&] { utilerias.show(); };
    w.mnuUtilerias->trigger();
    EXPECT_TRUE(utilerias.isVisible());
    ASSERT_NE(utilerias.importacion(), nullptr);
    // The utilities import works in a transaction of its own, not the engine's trTrans. It is
    // active while the window is open and ends when ToolButton2 closes it.
    db::Transaction& propia = utilerias.importacion()->transaccion();
    EXPECT_TRUE(propia.isActive());
    EXPECT_NE(&propia, engine_->ctx().trTrans.get());
    QTest::mouseClick(utilerias.ToolButton2, Qt::LeftButton);
    EXPECT_FALSE(utilerias.isVisible());
    EXPECT_FALSE(propia.isActive());
    EXPECT_TRUE(ui_.boxes().empty()) << ::testing::PrintToString(ui_.texts());
}

// Not run by default: writes a picture of the main window to /tmp/engine/tform1.png. Run under a
// display (xvfb-run ... --gtest_also_run_disabled_tests --gtest_filter='*Captura*').
TEST_F(VentanaTest, DISABLED_CapturaDeLaVentanaPrincipal) {
    app::TForm1& w = abre();
    engine_->GrabaEjecuciones("DOC", {2026, 1, 15, 11, 0, 0, 0});
    engine_->GrabaEjecuciones("ART", {2026, 1, 15, 12, 30, 0, 0});
    engine_->ctx().mEventos.add("");
    engine_->ctx().mEventos.add("15/01/26 10:00:00: Proceso de sincronización de artículos... ");
    engine_->ctx().mEventos.add("Tiendas activas: ");
    engine_->ctx().mEventos.add("Tienda: SHOPIFY activada.");
    // Gives the grid and memo time to repaint before the capture.
    QTest::qWait(300);
    fs::create_directories("/tmp/engine");
    QPixmap imagen = w.screen()->grabWindow(w.winId());
    // Without a usable screen grab, as on displays that cannot capture, the widget renders itself
    // instead.
    if (imagen.isNull() || imagen.width() < 10) imagen = w.grab();
    ASSERT_TRUE(imagen.save(QStringLiteral("/tmp/engine/tform1.png")));
}

}  // namespace
}  // namespace sorvex::engine::testing
