// The portal ladder on real company databases (ERP stand-in + main ladder at 107).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "configurator/schema/portal_test_db.h"
#include "platform/db/script.h"

namespace sorvex::schema {
namespace {

using portaltest::CompanyDb;
using portaltest::portalStepsFolder;
using portaltest::templateDatabase;
namespace fs = std::filesystem;

// Every box a failed step shows ends with this text, and the tests compare whole box texts, so an
// expected message is "Error al actualizar al Paso n B2B" followed by this suffix.
const char* const kAdvice = ". Verifique que no haya usuarios conectados y vuelva a intentarlo.";

// Returns "count/max" of the ledger, for example "21/21" after a full run or "8/8" when step 9
// failed; COALESCE turns the NULL MAX of an empty ledger into "0/0".
std::string ledgerRows(CompanyDb& db) {
    return db.scalar("SELECT COUNT(*) || '/' || COALESCE(MAX(VERSION), 0) FROM DUNAPORT_VERSION");
}

// Every column of the settings rows, in order, as one text (NULL shown as <null>).
std::string settingsRows(CompanyDb& db) {
    // Reads in a transaction of its own on the test connection, apart from trMetadatos, so it
    // shows what the ladder committed rather than what it still holds.
    db::Transaction tr(*db.connection);
    tr.start();
    db::Query q(tr, "SELECT * FROM DUNAPORT_CONFIG ORDER BY CONFIG_ID");
    q.execute();
    std::string out;
    while (q.next()) {
        for (int i = 0; i < q.fieldCount(); ++i) {
            // Values are quoted so that an empty text (SERIE='') stays distinct from a NULL column
            // (COLOR_BARRA=<null>).
            out += q.fieldName(i) + "=" + (q.field(i).isNull() ? "<null>" : "'" + q.field(i).asString() + "'") + ";";
        }
        out += "\n";
    }
    return out;
}

// A database at the main version gets all 21 steps and the default row without any box; the second
// run must find no step due and a non-empty settings table, so it adds neither ledger rows nor a
// second settings row.
TEST(PortalLadder, FreshDatabaseReaches21WithTheDefaultSettingsRowAndASecondRunChangesNothing) {
    CompanyDb db(templateDatabase(kVersionMain));
    testkit::FakeUi ui;

    ASSERT_TRUE(ActualizaMetadatosB2B(db.trMetadatos, ui, portalStepsFolder()));
    EXPECT_TRUE(ui.boxes().empty());
    EXPECT_EQ(ledgerRows(db), "21/21");
    // "21/21" alone would also match gaps or repeated versions; 21 distinct versions within 1..21
    // show there is exactly one ledger row per step.
    EXPECT_EQ(db.count("SELECT COUNT(DISTINCT VERSION) FROM DUNAPORT_VERSION WHERE VERSION BETWEEN 1 AND 21"), 21);
    // The default row the settings block writes: warehouse 19, stock shown ('S'), DIRTIMBRE equal
    // to kDefaultStampingAddress, and empty texts rather than NULLs for the mail and stamping
    // credentials.
    const std::string expected =
        "CONFIG_ID='1';COLOR_BARRA=<null>;COLOR_TITULOS=<null>;COLOR_LETRA=<null>;COLOR_FONDO=<null>;"
        "ALMACEN_ID='19';SERIE='';SMTP_MAIL='';MAIL='';PASS_MAIL='';SERIE_COT='';EXISTENCIAS='S';"
        "CAJA_ID='0';VENDEDOR_ID='0';CAJERO_ID='0';"
        "DIRTIMBRE='https://timbrado.invalid/timbre/timbrarV5.aspx';USUARIOTIMBRE='';PASSTIMBRE='';"
        "PATHCERT='';PATHLLAVE='';PASSLLAVE='';FACTOR_VENTAS=<null>;RFC_CLIENTES_OBLIGATORIO=<null>;\n";
    EXPECT_EQ(settingsRows(db), expected);

    // A new FakeUi, so the check below sees only boxes from the second run.
    testkit::FakeUi again;
    EXPECT_TRUE(ActualizaMetadatosB2B(db.trMetadatos, again, portalStepsFolder()));
    EXPECT_TRUE(again.boxes().empty());
    EXPECT_EQ(ledgerRows(db), "21/21");
    EXPECT_EQ(settingsRows(db), expected);
}

// Step 1 runs here outside the ladder, so the table exists but the ledger is empty; the ladder
// still starts at version 0, step 1 must succeed over the existing table, and the row inserted
// below keeps the settings block from adding its default row.
TEST(PortalLadder, ExistingSettingsTableIsKeptAndStepOneIsStillRecorded) {
    CompanyDb db(templateDatabase(kVersionMain));
    {
        // An older portal installation made the table and its row, but no ledger.
        db::Transaction tr(*db.connection);
        tr.start();
        ASSERT_TRUE(db::runScript(tr, portaltest::readAll(portalStepFile(portalStepsFolder(), 1))).ok);
        tr.commit();
    }
    db.exec("INSERT INTO DUNAPORT_CONFIG (CONFIG_ID, ALMACEN_ID, SERIE) VALUES (7, 3, 'W')");
    testkit::FakeUi ui;

    ASSERT_TRUE(ActualizaMetadatosB2B(db.trMetadatos, ui, portalStepsFolder()));
    EXPECT_TRUE(ui.boxes().empty());
    EXPECT_EQ(ledgerRows(db), "21/21");
    // Grouping by every checked column means a single result "1:7:3:W" can only come from one row,
    // the one inserted above; TRIM strips any padding of SERIE.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) || ':' || CONFIG_ID || ':' || ALMACEN_ID || ':' || TRIM(SERIE) "
                        "FROM DUNAPORT_CONFIG GROUP BY CONFIG_ID, ALMACEN_ID, SERIE"),
              "1:7:3:W");
}

// The portal is already at 21, so no step is due, yet the settings block still runs and refills
// the emptied table with the default row, giving "1:1:19".
TEST(PortalLadder, EmptiedSettingsTableGetsTheDefaultRowAgain) {
    CompanyDb db(templateDatabase(kVersionMain, kVersionPortal));
    db.exec("DELETE FROM DUNAPORT_CONFIG");
    testkit::FakeUi ui;

    ASSERT_TRUE(ActualizaMetadatosB2B(db.trMetadatos, ui, portalStepsFolder()));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) || ':' || MAX(CONFIG_ID) || ':' || MAX(ALMACEN_ID) FROM DUNAPORT_CONFIG"),
              "1:1:19");
}

// A copy of the installed portal steps with one of them broken.
struct BrokenSteps {
    // The member folder is built before this body runs, so fs::copy can create its "portal"
    // subfolder; the chosen step file is then replaced by an unfinished CREATE TABLE so that its
    // script fails.
    explicit BrokenSteps(int step, const std::string& text = "CREATE TABLE DUNAPORT_ROTO (") {
        fs::copy(portalStepsFolder(), folder.path() / "portal");
        // The temporary stream truncates the copied step file, writes the text and closes it at
        // the end of this statement, before the ladder reads it.
        std::ofstream(portalStepFile(folder.path() / "portal", step), std::ios::trunc) << text;
    }
    fs::path path() const { return folder.path() / "portal"; }
    struct TempFolder {
        TempFolder() {
            // mkdtemp replaces the XXXXXX in place and creates the folder, so each BrokenSteps
            // gets a folder of its own; a failure throws and ends the test.
            std::string pattern = (fs::temp_directory_path() / "sorvex-portal-XXXXXX").string();
            if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
            path_ = pattern;
        }
        ~TempFolder() {
            // The error_code overload keeps the destructor from throwing when the folder cannot be
            // removed.
            std::error_code ec;
            fs::remove_all(path_, ec);
        }
        const fs::path& path() const { return path_; }
        fs::path path_;
    } folder;
};

// step is the step file that gets broken; after the failed run the ledger must hold steps
// 1..step-1.
struct FailureCase {
    int step;
    const char* shownAs;  // the settings block between 9 and 10 shifts the later steps' numbers
    // The settings block still runs after a failed step; without the settings table (step 1 failed) it
    // fails too, as "Paso 10".
    bool settingsFailsToo = false;
};

class PortalLadderFailure : public ::testing::TestWithParam<FailureCase> {};

// One failed run must return false with exactly the expected boxes, record no ledger row for the
// broken step and leave no trace of it; a run with intact files then resumes at that step, reaches
// 21 and ends with one settings row.
TEST_P(PortalLadderFailure, ShowsOneMessageKeepsTheLedgerAndTheNextRunResumes) {
    const FailureCase c = GetParam();
    CompanyDb db(templateDatabase(kVersionMain));
    BrokenSteps broken(c.step);
    testkit::FakeUi ui;

    EXPECT_FALSE(ActualizaMetadatosB2B(db.trMetadatos, ui, broken.path()));
    std::vector<std::string> expected{std::string("Error al actualizar al Paso ") + c.shownAs + kAdvice};
    if (c.settingsFailsToo) expected.push_back(std::string("Error al actualizar al Paso 10") + kAdvice);
    EXPECT_EQ(ui.texts(), expected);
    EXPECT_EQ(ledgerRows(db), std::to_string(c.step - 1) + "/" + std::to_string(c.step - 1));
    // DUNAPORT_ROTO is the table the broken text begins to create; its absence from the system
    // relations shows the failed step was rolled back.
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'DUNAPORT_ROTO'"), 0);

    testkit::FakeUi next;
    EXPECT_TRUE(ActualizaMetadatosB2B(db.trMetadatos, next, portalStepsFolder()));
    EXPECT_TRUE(next.boxes().empty());
    EXPECT_EQ(ledgerRows(db), "21/21");
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM DUNAPORT_CONFIG"), 1);
}

// Steps 1 and 21 are the ends, 9 is the last before the settings block and 10 the first after it,
// shown as "11 B2B".
INSTANTIATE_TEST_SUITE_P(Steps, PortalLadderFailure,
                         ::testing::Values(FailureCase{1, "1 B2B", true}, FailureCase{2, "2 B2B"},
                                           FailureCase{9, "9 B2B"},
                                           FailureCase{10, "11 B2B"}, FailureCase{21, "22 B2B"}));

// A table already named like the one step 2 creates makes the real step 2 fail; step 1 has made
// the settings table, so the default row is written in the same run and the ledger stays at "1/1".
TEST(PortalLadder, TheSettingsRowIsWrittenAlsoAfterAFailedStep) {
    CompanyDb db(templateDatabase(kVersionMain));
    // An object in the way of step 2, which creates the portal's order table.
    db.exec("CREATE TABLE DUNAPORT_DOCTOS (OTRA INTEGER)");
    testkit::FakeUi ui;

    EXPECT_FALSE(ActualizaMetadatosB2B(db.trMetadatos, ui, portalStepsFolder()));
    EXPECT_EQ(ui.texts(), std::vector<std::string>{std::string("Error al actualizar al Paso 2 B2B") + kAdvice});
    EXPECT_EQ(ledgerRows(db), "1/1");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) || ':' || MAX(CONFIG_ID) || ':' || MAX(ALMACEN_ID) || ':' || MAX(EXISTENCIAS) "
                        "FROM DUNAPORT_CONFIG"),
              "1:1:19:S");

    // Once the conflicting table is gone, the next run resumes at step 2.
    db.exec("DROP TABLE DUNAPORT_DOCTOS");
    testkit::FakeUi next;
    EXPECT_TRUE(ActualizaMetadatosB2B(db.trMetadatos, next, portalStepsFolder()));
    EXPECT_TRUE(next.boxes().empty());
    EXPECT_EQ(ledgerRows(db), "21/21");
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM DUNAPORT_CONFIG"), 1);
}

// At portal 21 no step runs, so the only failure is the settings block's, shown as "Paso 10", and
// the ledger keeps its 21 rows.
TEST(PortalLadder, MissingSettingsTableFailsTheSettingsBlockAsPaso10) {
    CompanyDb db(templateDatabase(kVersionMain, kVersionPortal));
    db.exec("DROP TABLE DUNAPORT_CONFIG");
    testkit::FakeUi ui;

    EXPECT_FALSE(ActualizaMetadatosB2B(db.trMetadatos, ui, portalStepsFolder()));
    EXPECT_EQ(ui.texts(), std::vector<std::string>{std::string("Error al actualizar al Paso 10") + kAdvice});
    EXPECT_EQ(ledgerRows(db), "21/21");
}

// A missing step file gives a box naming the file's full path, without the advice suffix; steps 1
// and 2 still ran and stay recorded.
TEST(PortalLadder, MissingStepFileNamesTheFile) {
    CompanyDb db(templateDatabase(kVersionMain));
    BrokenSteps steps(3);
    fs::remove(portalStepFile(steps.path(), 3));
    testkit::FakeUi ui;

    EXPECT_FALSE(ActualizaMetadatosB2B(db.trMetadatos, ui, steps.path()));
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"Error al actualizar al Paso 3 B2B. No se encontró el archivo " +
                                                   portalStepFile(steps.path(), 3).string() + "."});
    EXPECT_EQ(ledgerRows(db), "2/2");
}

// The main ladder's tables exist in this database, so the row below is inserted but not committed
// in trMetadatos before the call.
TEST(PortalLadder, DiscardsWhatTheTransactionHeldBeforeIt) {
    CompanyDb db(templateDatabase(kVersionMain));
    // What a failed main step could leave behind, uncommitted.
    db.trMetadatos.start();
    db.trMetadatos.executeImmediate("INSERT INTO ZELTAR_MERCLIBRE_CATEGORIAS (CATEGORIA_ID, CLAVE_CATEGORIA) "
                                    "VALUES (9999, 'RESTO')");
    testkit::FakeUi ui;

    ASSERT_TRUE(ActualizaMetadatosB2B(db.trMetadatos, ui, portalStepsFolder()));
    // Zero rows show the ladder's opening rollback discarded the insert instead of committing it
    // together with step 1.
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM ZELTAR_MERCLIBRE_CATEGORIAS WHERE CATEGORIA_ID = 9999"), 0);
    EXPECT_EQ(ledgerRows(db), "21/21");
}

}  // namespace
}  // namespace sorvex::schema
