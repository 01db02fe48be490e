/*
 * Drives ActualizaMetadatos against throwaway copies of template databases that already stand at a
 * given main version. Db wraps one copy, its connection and the metadata transaction, and reads
 * results through short transactions of its own on that connection. StepsFolder builds a scratch
 * folder that mirrors the installed step files through symlinks, with chosen steps replaced or
 * removed, so a test can inject a script that fails or leaves a mark. Tests cover a full climb
 * with an idempotent rerun, the inline steps, the error texts of each kind of failure, and retries
 * after a failure.
 */
#include "configurator/schema/ladder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/db.h"
#include "tests/support/company_db.h"
#include "tests/support/fake_ui.h"
#include "tests/support/schema_db.h"
#include "tests/support/temp_database.h"

namespace sorvex::schema {
namespace {

namespace fs = std::filesystem;
using testkit::FakeUi;

// Kept here so the expected texts are built by the test itself; they must match ladder.cpp's
// wording for the comparisons to pass.
const std::string kAdvice = ". Verifique que no haya usuarios conectados y vuelva a intentarlo.";

std::string stepMessage(const std::string& step) { return "Error al actualizar al Paso " + step + kAdvice; }

// A copy of a template database with the configurator's metadata transaction on it.
struct Db {
    // Members initialise in declaration order (file, connection, trMetadatos), and trMetadatos
    // binds to *connection, so connection must stay declared before it.
    explicit Db(const fs::path& from)
        : file(testkit::TempDatabase::Options{.copyFrom = from}),
          connection(file.connect()),
          trMetadatos(*connection) {}

    // Each run gets a fresh FakeUi, so boxes() only holds the boxes of the latest run; that is
    // what lets a second run be checked for an empty list.
    bool run(const SchemaFiles& files = testkit::installedSchemaFiles(), int lastStep = kVersionMain) {
        ui = std::make_unique<FakeUi>();
        return ActualizaMetadatos(trMetadatos, *ui, files, lastStep);
    }

    // Yields "<no row>" when the query returns nothing; count() then fails in stoll, so count is
    // only for queries that always return a row.
    std::string scalar(const std::string& sql) {
        db::Transaction tr(*connection);
        tr.start();
        db::Query q(tr, sql);
        q.execute();
        return q.next() ? q.field(0).asString() : std::string("<no row>");
    }
    int64_t count(const std::string& sql) { return std::stoll(scalar(sql)); }
    // COALESCE makes an empty ledger read as 0, the same value ledgerVersion returns for it.
    int version() { return static_cast<int>(count("SELECT COALESCE(MAX(VERSION), 0) FROM ZELTAR_VERSION")); }

    // Committed at once, so the setup is visible to the ladder's own transaction.
    void exec(const std::string& sql) {
        db::Transaction tr(*connection);
        tr.start();
        tr.executeImmediate(sql);
        tr.commit();
    }

    // An empty result means the column does not exist, which the cases below write as "".
    std::string column(const std::string& table, const std::string& name) {
        db::Transaction tr(*connection);
        tr.start();
        return testkit::describeColumn(tr, table, name);
    }

    // Empty before the first run, when ui is still null.
    std::vector<std::string> boxes() const { return ui ? ui->texts() : std::vector<std::string>{}; }

    testkit::TempDatabase file;
    std::unique_ptr<db::Connection> connection;
    db::Transaction trMetadatos;
    std::unique_ptr<FakeUi> ui;
};

// A template database already at that main version; the tests check this through db.version().
fs::path mainAt(int version) { return testkit::schemaTemplate(version, 0); }

// A store account row with its required columns filled as the configurator fills them.
void addStore(Db& db, int id, const std::string& code, const std::string& habilitar) {
    // Fills the columns the insert needs with the values the configurator uses, so only TIENDA and
    // HABILITAR vary between tests.
    db.exec("INSERT INTO ZELTAR_TIENDAS_LINEA (TIENDA_LINEA_ID, HABILITAR, TIENDA, CALCULAR_EXISTENCIA, "
            "OPCION_ALMACEN, INDICAR_DESCRIPCION, VENDER_SIN_EXISTENCIA) VALUES (" +
            std::to_string(id) + ", '" + habilitar + "', '" + code + "', 'N', 'P', 'NA', 'N')");
}

// The installed step files with some of them replaced (content) or left out (empty content).
class StepsFolder {
public:
    // mkdtemp gives a unique folder. fs::remove on a symlink deletes the link, not the installed
    // file, and empty content leaves the step with no file at all. Replacing 76 also changes what
    // 77 runs, since both map to one file. The blob file stays the installed one.
    explicit StepsFolder(const std::map<int, std::string>& changes) {
        std::string pattern = (fs::temp_directory_path() / "sorvex-steps-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        root_ = pattern;
        const SchemaFiles installed = testkit::installedSchemaFiles();
        files_ = {root_ / "main", installed.blobFile};
        fs::create_directories(files_.mainSteps);
        for (const auto& entry : fs::directory_iterator(installed.mainSteps)) {
            fs::create_symlink(entry.path(), files_.mainSteps / entry.path().filename());
        }
        for (const auto& [step, content] : changes) {
            const fs::path file = mainStepFile(files_, step);
            fs::remove(file);
            if (!content.empty()) std::ofstream(file) << content;
        }
    }
    // Uses the error_code overload so cleanup never throws from a destructor.
    ~StepsFolder() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const SchemaFiles& files() const { return files_; }
    fs::path root() const { return root_; }

private:
    fs::path root_;
    SchemaFiles files_;
};

// Catalogue facts that any step would change: table formats, procedures, triggers, indexes.
std::string metadataFingerprint(Db& db) {
    // Every ALTER raises a table's RDB$FORMAT, so a rerun that touched any table, procedure,
    // trigger, index or the category rows would change this string.
    return db.scalar("SELECT LIST(RDB$RELATION_NAME || ':' || RDB$FORMAT, ',') FROM "
                     "(SELECT RDB$RELATION_NAME, RDB$FORMAT FROM RDB$RELATIONS "
                     " WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1)") +
           "|" + db.scalar("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0") +
           "|" + db.scalar("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0") +
           "|" + db.scalar("SELECT COUNT(*) FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0") +
           "|" + db.scalar("SELECT COUNT(*) FROM ZELTAR_MERCLIBRE_CATEGORIAS");
}

// A second run over a finished ledger must show no box and change neither the ledger nor the
// fingerprint.
TEST(MainLadder, FreshCompanyDatabaseReachesTheLastVersionAndASecondRunChangesNothing) {
    Db db(testkit::companyTemplate());

    ASSERT_TRUE(db.run()) << ::testing::PrintToString(db.boxes());
    EXPECT_TRUE(db.boxes().empty());
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM ZELTAR_VERSION"), 107);
    // Each version from 1 to 107 recorded exactly once.
    EXPECT_EQ(db.count("SELECT COUNT(DISTINCT VERSION) FROM ZELTAR_VERSION WHERE VERSION BETWEEN 1 AND 107"), 107);
    // No row may keep the -1 that recordStep inserts; the ledger's trigger must have replaced it.
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM ZELTAR_VERSION WHERE VERSION_ID = -1"), 0);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM ZELTAR_MERCLIBRE_CATEGORIAS"), 7605);

    const std::string before = metadataFingerprint(db);
    ASSERT_TRUE(db.run());
    EXPECT_TRUE(db.boxes().empty());
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM ZELTAR_VERSION"), 107);
    EXPECT_EQ(metadataFingerprint(db), before);
}

// Each template must hold the column as it was before the next step alters or drops it ("" =
// absent), so that later steps run on the shape they expect.
TEST(MainLadder, StepsBeforeEachVersionLeaveTheColumnsLaterStepsChange) {
    struct Case {
        int version;
        const char* table;
        const char* column;
        const char* type;  // "" = no such column
    };
    const Case cases[] = {
        {4, "ZELTAR_TIENDAS_LINEA", "SECRET", "VARCHAR(40)"},
        {4, "ZELTAR_CATEGORIAS_ARTICULOS", "CATEGORIA", "VARCHAR(20)"},
        {5, "ZELTAR_TIENDAS_LINEA", "SECRET", "VARCHAR(100)"},
        {5, "ZELTAR_CATEGORIAS_ARTICULOS", "CATEGORIA", ""},
        {5, "ZELTAR_TIENDAS_LINEA", "KEY", "VARCHAR(100)"},
        {9, "ZELTAR_TIENDAS_LINEA", "INDICAR_DESCRIPCION", "CHAR(1) NOT NULL"},
        {10, "ZELTAR_TIENDAS_LINEA", "INDICAR_DESCRIPCION", "CHAR(2) NOT NULL"},
        {35, "ZELTAR_TIENDAS_LINEA", "TIENDA", "CHAR(1) NOT NULL"},
        {36, "ZELTAR_TIENDAS_LINEA", "TIENDA", "CHAR(3) NOT NULL"},
        {106, "ZELTAR_TIENDAS_LINEA", "TIPO_ACCESO", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + " " + c.table + "." + c.column);
        Db db(mainAt(c.version));
        EXPECT_EQ(db.version(), c.version);
        EXPECT_EQ(db.column(c.table, c.column), c.type);
    }
}

TEST(MainLadder, StepSeventySevenRunsTheScriptOfStepSeventySixAgain) {
    // Both steps resolve to the same path.
    EXPECT_EQ(mainStepFile(testkit::installedSchemaFiles(), 77), mainStepFile(testkit::installedSchemaFiles(), 76));

    // The script of step 76 replaced by one that leaves a mark: the mark shows that step 77 ran it.
    StepsFolder steps({{76, "INSERT INTO ZELTAR_CONFIG (ELEM_ID, NOMBRE, VALOR) "
                            "VALUES (GEN_ID(ID_CATALOGOS, 1), 'MARCA_PASO', '76');"}});
    Db db(mainAt(76));

    ASSERT_TRUE(db.run(steps.files())) << ::testing::PrintToString(db.boxes());
    EXPECT_EQ(db.version(), 107);
    // 107 − 76 = 31 rows, versions 77 through 107.
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM ZELTAR_VERSION WHERE VERSION > 76"), 31);
    // The template already holds version 76, so the replaced script runs only as step 77; one mark
    // proves it ran exactly once.
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM ZELTAR_CONFIG WHERE NOMBRE = 'MARCA_PASO'"), 1);
}

// Only rows with TIENDA = 'S' are read and updated; a key that trims to empty, or is NULL, leaves
// every token as it was.
TEST(MainLadder, StepSeventyEightCopiesTheTrimmedShopifyKeyIntoTheAccessToken) {
    struct Row {
        const char* code;
        const char* key;    // nullptr = NULL
        const char* token;  // nullptr = NULL
    };
    struct Case {
        const char* name;
        std::vector<Row> rows;
        const char* code;       // row whose token is checked
        const char* expected;   // nullptr = NULL
    };
    const Case cases[] = {
        {"blanks and control characters around the key", {{"S", "  \tshpat_abc123 \r\n", "viejo"}, {"S2", "otra", nullptr}},
         "S", "shpat_abc123"},
        {"other Shopify accounts keep theirs", {{"S", "clave1", nullptr}, {"S2", "clave2", nullptr}}, "S2", nullptr},
        {"a key of blanks changes nothing", {{"S", "   ", "viejo"}}, "S", "viejo"},
        {"a NULL key changes nothing", {{"S", nullptr, "viejo"}}, "S", "viejo"},
        {"no first Shopify account", {{"S3", "clave3", nullptr}}, "S3", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at 77 with lastStep 78 runs step 78 alone.
        Db db(mainAt(77));
        int id = 1;
        for (const Row& row : c.rows) {
            addStore(db, id, row.code, "S");
            // Builds a quoted literal or NULL from the case's pointer.
            auto value = [](const char* text) { return text ? "'" + std::string(text) + "'" : std::string("NULL"); };
            db.exec("UPDATE ZELTAR_TIENDAS_LINEA SET \"KEY\" = " + value(row.key) + ", ACCESS_TOKEN = " +
                    value(row.token) + " WHERE TIENDA_LINEA_ID = " + std::to_string(id));
            ++id;
        }

        ASSERT_TRUE(db.run(testkit::installedSchemaFiles(), 78)) << ::testing::PrintToString(db.boxes());
        EXPECT_EQ(db.version(), 78);
        EXPECT_EQ(db.scalar("SELECT COALESCE(ACCESS_TOKEN, '<NULL>') FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = '" +
                            std::string(c.code) + "'"),
                  c.expected ? c.expected : "<NULL>");
    }
}

// Starting at 79 runs 80 and 97, which set their flags on every row whatever its HABILITAR, and
// the later steps, after which the test expects TIPO_ACCESO 'T' on all three rows.
TEST(MainLadder, FlagStepsSetEveryExistingAccountAndTheAccessTypeDefaultsToToken) {
    Db db(mainAt(79));
    addStore(db, 1, "S", "N");
    addStore(db, 2, "M2", "S");
    addStore(db, 3, "AM", "N");

    ASSERT_TRUE(db.run()) << ::testing::PrintToString(db.boxes());
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM ZELTAR_TIENDAS_LINEA WHERE REGISTRAR_SERIE_LOTE_PEDIDO = 'S' "
                       "AND CREAR_PRODUCTOS_TIENDA = 'S' AND TIPO_ACCESO = 'T'"),
              3);
}

// TIPO_ACCESO is added before step 107 runs; the row with 'C' must keep it, while the row left
// NULL is expected to read 'T'.
TEST(MainLadder, StepOneHundredSevenKeepsAnAccessTypeColumnThatIsAlreadyThere) {
    Db db(mainAt(106));
    db.exec("ALTER TABLE ZELTAR_TIENDAS_LINEA ADD TIPO_ACCESO CHAR(1)");
    addStore(db, 1, "S", "S");
    addStore(db, 2, "S2", "S");
    db.exec("UPDATE ZELTAR_TIENDAS_LINEA SET TIPO_ACCESO = 'C' WHERE TIENDA = 'S2'");

    ASSERT_TRUE(db.run()) << ::testing::PrintToString(db.boxes());
    EXPECT_EQ(db.version(), 107);
    EXPECT_EQ(db.scalar("SELECT LIST(TRIM(TIENDA) || '=' || TIPO_ACCESO, ',') FROM "
                        "(SELECT TIENDA, TIPO_ACCESO FROM ZELTAR_TIENDAS_LINEA ORDER BY TIENDA)"),
              "S=T,S2=C");
}

// The pre-existing column makes step 50's script fail; the ledger stays at 49, and once the column
// is dropped the next run resumes at 50.
TEST(MainLadder, AFailedStepIsShownOnceStopsTheLadderAndIsRetriedByTheNextRun) {
    Db db(mainAt(49));
    // Another program got there first: step 50's column exists already.
    db.exec("ALTER TABLE ZELTAR_CATEGORIAS_ARTICULOS ADD VALIDADO CHAR(1)");

    EXPECT_FALSE(db.run());
    // One error box with the plain step text, no server detail.
    EXPECT_EQ(db.ui->boxes(), (std::vector<FakeUi::Box>{{FakeUi::Kind::Error, "", stepMessage("50")}}));
    EXPECT_EQ(db.version(), 49);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM ZELTAR_VERSION"), 49);

    db.exec("ALTER TABLE ZELTAR_CATEGORIAS_ARTICULOS DROP VALIDADO");
    ASSERT_TRUE(db.run()) << ::testing::PrintToString(db.boxes());
    EXPECT_TRUE(db.boxes().empty());
    EXPECT_EQ(db.version(), 107);
}

// A table already there with another shape makes step 104 fail after its ledger check passed, so
// the box starts with the "104.1" text and then carries the server's message, which names the
// table.
TEST(MainLadder, AFailedStepOneHundredFourNamesItselfWithTheServerTextAndFailsTheLadder) {
    Db db(mainAt(103));
    db.exec("CREATE TABLE ZELTAR_CAMPOS_PARTICULARES_SH (OTRA INTEGER)");

    EXPECT_FALSE(db.run());
    ASSERT_EQ(db.boxes().size(), 1u);
    const std::string text = db.boxes().front();
    const std::string head = stepMessage("104.1");
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("ZELTAR_CAMPOS_PARTICULARES_SH", head.size()), std::string::npos) << text;
    EXPECT_EQ(db.version(), 103);
    // Rolled back: the table is as it was.
    EXPECT_EQ(db.column("ZELTAR_CAMPOS_PARTICULARES_SH", "CAMPO_PARTICULAR_ID"), "");

    db.exec("DROP TABLE ZELTAR_CAMPOS_PARTICULARES_SH");
    ASSERT_TRUE(db.run()) << ::testing::PrintToString(db.boxes());
    EXPECT_EQ(db.version(), 107);
}

// A rejected script (other than at 104) shows only the step text; the rerun with the installed
// files succeeds from 50.
TEST(MainLadder, AStepRejectedByTheServerShowsTheStepMessage) {
    StepsFolder steps({{50, "ALTER TABLE ZELTAR_NO_EXISTE ADD VALIDADO CHAR(1);"}});
    Db db(mainAt(49));

    EXPECT_FALSE(db.run(steps.files()));
    EXPECT_EQ(db.boxes(), std::vector<std::string>{stepMessage("50")});
    EXPECT_EQ(db.version(), 49);

    ASSERT_TRUE(db.run());
    EXPECT_EQ(db.version(), 107);
}

// Steps 1 and 2 are committed before step 3 finds no file, so the ledger stops at 2 and the box
// names the missing path.
TEST(MainLadder, AMissingStepFileFailsThatStepNamingTheFile) {
    StepsFolder steps({{3, ""}});
    Db db(testkit::companyTemplate());

    EXPECT_FALSE(db.run(steps.files()));
    EXPECT_EQ(db.boxes(), std::vector<std::string>{"Error al actualizar al Paso 3. No se encontró el archivo " +
                                                   mainStepFile(steps.files(), 3).string() + "."});
    EXPECT_EQ(db.version(), 2);
}

TEST(MainLadder, AMissingOrShortCategoryFileFailsStepSevenBeforeLoadingAndARetryLoadsIt) {
    const fs::path real = testkit::installedSchemaFiles().blobFile;
    // The installed file must have the exact size ladder.cpp checks for.
    ASSERT_EQ(fs::file_size(real), 507539u);

    StepsFolder scratch({});
    const fs::path shortFile = scratch.root() / "corto.lob";
    fs::copy_file(real, shortFile);
    fs::resize_file(shortFile, 1000);
    const fs::path missing = scratch.root() / "no-existe.lob";

    const std::pair<fs::path, std::string> cases[] = {
        {missing, "No se encontró el archivo de categorías " + missing.string() + "."},
        {shortFile, "El archivo de categorías " + shortFile.string() + " tiene 1000 bytes; se esperaban 507539."},
    };
    for (const auto& [blob, detail] : cases) {
        SCOPED_TRACE(blob.string());
        Db db(mainAt(6));
        SchemaFiles files = testkit::installedSchemaFiles();
        files.blobFile = blob;

        // The size check runs before the script, so nothing is loaded and the version stays at 6;
        // the retry with the real file then loads the categories.
        EXPECT_FALSE(db.run(files, 7));
        EXPECT_EQ(db.boxes(), std::vector<std::string>{"Error al actualizar al Paso 7. " + detail});
        EXPECT_EQ(db.version(), 6);
        EXPECT_EQ(db.count("SELECT COUNT(*) FROM ZELTAR_MERCLIBRE_CATEGORIAS"), 0);

        ASSERT_TRUE(db.run(testkit::installedSchemaFiles(), 7)) << ::testing::PrintToString(db.boxes());
        EXPECT_EQ(db.version(), 7);
        EXPECT_EQ(db.count("SELECT COUNT(*) FROM ZELTAR_MERCLIBRE_CATEGORIAS"), 7604);
    }
}

// quoted() doubles the apostrophe in the folder name, so the SET BLOBFILE literal carries the
// whole path and the load succeeds.
TEST(MainLadder, ABlobFilePathWithAQuoteIsPassedWhole) {
    StepsFolder scratch({});
    const fs::path quoted = scratch.root() / "O'Brien" / "1.lob";
    fs::create_directories(quoted.parent_path());
    fs::copy_file(testkit::installedSchemaFiles().blobFile, quoted);
    SchemaFiles files = testkit::installedSchemaFiles();
    files.blobFile = quoted;
    Db db(mainAt(6));

    ASSERT_TRUE(db.run(files, 7)) << ::testing::PrintToString(db.boxes());
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM ZELTAR_MERCLIBRE_CATEGORIAS"), 7604);
}

// In a bare database creating the ledger fails, which shows its own box, yet the opening still
// returns true; step 1 then cannot read the ledger, giving a second box.
TEST(MainLadder, ALedgerThatCannotBeCreatedIsReportedAndTheFirstStepFails) {
    // No ERP objects: the ledger's key trigger needs the generator ID_CATALOGOS.
    testkit::TempDatabase empty;
    auto connection = empty.connect();
    db::Transaction trMetadatos(*connection);
    FakeUi ui;

    EXPECT_FALSE(ActualizaMetadatos(trMetadatos, ui, testkit::installedSchemaFiles()));
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"Error al crear tabla de versiones" + kAdvice, stepMessage("1")}));
}

// openLadder catches the failure of the dead connection and returns false, so nothing escapes.
TEST(MainLadder, ALostConnectionEndsTheLadderWithFalseInsteadOfAnException) {
    Db db(testkit::companyTemplate());
    db.connection->disconnect();

    bool result = true;
    EXPECT_NO_THROW(result = db.run());
    EXPECT_FALSE(result);
}

}  // namespace
}  // namespace sorvex::schema
