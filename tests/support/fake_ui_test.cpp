/*
 * Checks FakeUi through the ui::UiServices interface the program uses. The tests cover
 * confirmations answered in queue order, boxes recorded with kind and title, a clock that moves
 * only through advance() or setNow(), a pump that counts calls and runs the test's hook, and
 * scripted OK/Cancel, wait-cursor and file-choice answers.
 */
#include "tests/support/fake_ui.h"

#include <gtest/gtest.h>

namespace sorvex::testkit {
namespace {

using namespace std::chrono_literals;

// Used the way the engine's close handler uses the services: ask, then end the program on Yes.
bool askToClose(ui::UiServices& ui) {
    // Exit is requested only when the confirmation is answered Yes.
    if (!ui.confirm("¿Esta seguro que desea salir de la aplicación?")) return false;
    ui.requestExit();
    return true;
}

TEST(FakeUi, ConfirmationsAreAnsweredFromTheQueueInOrder) {
    FakeUi fake;
    // Answers are consumed in queue order: the first askToClose gets No, the second gets Yes.
    fake.answerNext(false);
    fake.answerNext(true);

    EXPECT_FALSE(askToClose(fake));
    EXPECT_EQ(fake.exitRequests(), 0);
    EXPECT_TRUE(askToClose(fake));
    EXPECT_EQ(fake.exitRequests(), 1);
    // Both queued answers were used, so nothing is left over for a later confirmation.
    EXPECT_EQ(fake.pendingAnswers(), 0u);
}

TEST(FakeUi, RecordsEveryBoxWithItsKindInOrder) {
    FakeUi fake;
    fake.answerNext(true);
    ui::UiServices& ui = fake;
    // The one-argument form records an empty title, as the expected list below shows.
    ui.information("Conexión exitosa.");
    ui.error("No se pudo conectar con el servidor de base de datos. Verifique su conexión. ");
    ui.confirm("¿Desea grabar el valor ingresado?");
    // The "\r" line break is stored verbatim; the fake does not reformat text.
    ui.information("Sorvex", "Artículos nuevos: 3\rArtículos Existentes: 1");

    using K = FakeUi::Kind;
    const std::vector<FakeUi::Box> expected = {
        {K::Information, "", "Conexión exitosa."},
        {K::Error, "", "No se pudo conectar con el servidor de base de datos. Verifique su conexión. "},
        {K::Confirmation, "", "¿Desea grabar el valor ingresado?"},
        {K::Information, "Sorvex", "Artículos nuevos: 3\rArtículos Existentes: 1"},
    };
    EXPECT_EQ(fake.boxes(), expected);
}

TEST(FakeUi, ClockMovesOnlyWhenTheTestMovesItAndThePumpRunsTheHook) {
    FakeUi fake;
    ui::UiServices& ui = fake;
    const ui::TimePoint start = ui.now();
    // Without advance(), repeated reads return the same instant.
    EXPECT_EQ(ui.now(), start);
    fake.advance(90s);
    EXPECT_EQ(ui.now() - start, 90s);

    int ticks = 0;
    // The hook runs once per processEvents() call, alongside the fake's own counter.
    fake.onPump = [&] { ++ticks; };
    ui.processEvents();
    ui.processEvents();
    EXPECT_EQ(fake.pumpCalls(), 2);
    EXPECT_EQ(ticks, 2);
}

TEST(FakeUi, WarningOkCancelWaitCursorAndFileChoicesAreScripted) {
    FakeUi fake;
    ui::UiServices& ui = fake;
    ui.warning("Aviso");
    fake.answerNextErrorOkCancel(false);
    EXPECT_FALSE(ui.errorOkCancel("La clave no ha sido indicada."));
    // No answer is queued for this one, so it defaults to OK.
    EXPECT_TRUE(ui.errorOkCancel("Sin respuesta en cola: OK."));
    ui.setWaitCursor(true);
    EXPECT_TRUE(fake.waitCursor());
    ui.setWaitCursor(false);
    // Only off-to-on switches are counted, so switching on and then off counts once.
    EXPECT_EQ(fake.waitCursorShown(), 1);
    fake.chooseNextFile("/tmp/libro.xlsx");
    // An empty path means the next choice is cancelled.
    fake.chooseNextFile("");
    EXPECT_EQ(ui.chooseOpenFile({"Excel |*.xlsx", "/opt"}), "/tmp/libro.xlsx");
    // The save dialog receives the queued "" and so reports a cancel.
    EXPECT_EQ(ui.chooseSaveFile({"Excel |*.xlsx", "/opt", "URLs.xlsx"}), "");
    ASSERT_EQ(fake.filesAsked().size(), 2u);
    EXPECT_TRUE(fake.filesAsked()[1].save);
    EXPECT_EQ(fake.filesAsked()[1].choice.name, "URLs.xlsx");
    using K = FakeUi::Kind;
    // setWaitCursor and file choices add no boxes, so index 0 is the warning and index 1 is the
    // first OK/Cancel box.
    EXPECT_EQ(fake.boxes()[0].kind, K::Warning);
    EXPECT_EQ(fake.boxes()[1].kind, K::ErrorOkCancel);
}

}  // namespace
}  // namespace sorvex::testkit
