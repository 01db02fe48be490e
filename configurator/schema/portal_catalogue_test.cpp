// The Mercado Libre category catalogue that the build writes for upgrade step 7, and the step itself
// on real company databases.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <regex>
#include <set>

#include "configurator/schema/portal_test_db.h"

namespace sorvex::schema {
namespace {

using portaltest::CompanyDb;
using portaltest::templateDatabase;
namespace fs = std::filesystem;

// Rows that step 7's script inserts: their ids run from 1 to kRows, the same range its opening
// DELETE clears, so a loaded table reads "7604/7604/1/7604".
constexpr int kRows = 7604;
// Size of the blob file. Each row's description is a slice of it, and the slices laid end to end
// must reach exactly this size.
constexpr uint64_t kBlobBytes = 507539;

// Splits on '\n' without keeping it. A trailing '\n' adds no empty last element, because the loop
// stops once start reaches the size: "a\nb\n" gives {"a","b"}, while "a\n\nb" gives {"a","","b"}.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::string::size_type start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        // On the last line end is npos, so end - start wraps to a huge count and substr clamps it
        // to the rest of the text.
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

TEST(CategoryCatalogue, ScriptAndBlobFileHaveTheCatalogueShape) {
    const auto script = lines(portaltest::readAll(portaltest::mainStepsFolder() / "step_007.sql"));
    ASSERT_EQ(fs::file_size(portaltest::blobFile()), kBlobBytes);

    // Captures the row id, the category key, and the two 8-digit hex numbers of the parameter
    // name: the slice's offset in the blob and its length. :h00000000_0000004C is offset 0 and
    // 0x4C = 76 bytes.
    const std::regex values(R"(VALUES \((\d+), '([A-Z0-9]+)', :h([0-9A-F]{8})_([0-9A-F]{8})\);)");
    std::vector<std::string> valueLines;
    std::set<std::string> keys;
    std::vector<int> commitsAfterRow;
    uint64_t nextOffset = 0;
    int row = 0;
    ASSERT_FALSE(script.empty());
    EXPECT_EQ(script.front(), "DELETE FROM ZELTAR_MERCLIBRE_CATEGORIAS WHERE CATEGORIA_ID BETWEEN 1 AND 7604;");
    // Each pass reads either a COMMIT line or an INSERT line. For an INSERT, i is advanced inside
    // the loop to consume the VALUES line that follows it.
    for (size_t i = 1; i < script.size(); ++i) {
        const std::string& line = script[i];
        if (line == "COMMIT WORK;") {
            commitsAfterRow.push_back(row);
            continue;
        }
        ASSERT_EQ(line, "INSERT INTO ZELTAR_MERCLIBRE_CATEGORIAS (CATEGORIA_ID, CLAVE_CATEGORIA, DESCRIPCION)")
            << "line " << i + 1;
        // An INSERT on the last line would have no VALUES line after it.
        ASSERT_LT(++i, script.size());
        std::smatch m;
        ASSERT_TRUE(std::regex_match(script[i], m, values)) << script[i];
        ++row;
        EXPECT_EQ(std::stoi(m[1]), row);
        const std::string key = m[2];
        EXPECT_EQ(key.rfind("MLM", 0), 0u) << key;
        // This key must not appear in step 7. StepSixtyNineAddsTheLastCategory expects it once, as
        // id 7605.
        EXPECT_NE(key, "MLM445795");
        EXPECT_TRUE(keys.insert(key).second) << "repeated key " << key;
        // Each slice must start where the previous one ended, so the file has neither gap nor
        // overlap.
        EXPECT_EQ(std::stoull(m[3], nullptr, 16), nextOffset) << "row " << row;
        nextOffset += std::stoull(m[4], nullptr, 16);
        valueLines.push_back(script[i]);
    }
    ASSERT_EQ(row, kRows);
    EXPECT_EQ(nextOffset, kBlobBytes);
    EXPECT_EQ(valueLines.front(), "VALUES (1, 'MLM189045', :h00000000_0000004C);");
    EXPECT_EQ(valueLines.back(), "VALUES (7604, 'MLM189473', :h0007BE65_0000002E);");
    std::vector<int> expectedCommits;
    // Expects a COMMIT after every 500 rows and one after the last: 500, 1000, …, 7500, then 7604.
    for (int r = 500; r < kRows; r += 500) expectedCommits.push_back(r);
    expectedCommits.push_back(kRows);
    EXPECT_EQ(commitsAfterRow, expectedCommits);
    EXPECT_EQ(script.back(), "COMMIT WORK;");
}

// A copy of 1.lob, whole or cut short, in a folder of its own.
struct BlobCopy {
    // keep is the number of bytes kept from the file's start. mkdtemp fills in the XXXXXX in
    // place, so the folder's name is read back from pattern.
    explicit BlobCopy(uint64_t keep = kBlobBytes) {
        std::string pattern = (fs::temp_directory_path() / "sorvex-lob-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        folder = pattern;
        const std::string bytes = portaltest::readAll(portaltest::blobFile()).substr(0, keep);
        std::ofstream(path(), std::ios::binary) << bytes;
    }
    // Errors are discarded, so the destructor never throws.
    ~BlobCopy() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    fs::path path() const { return folder / "1.lob"; }
    fs::path folder;
};

int mainVersionOf(CompanyDb& db) {
    // COALESCE makes a ledger with no rows read as version 0.
    return static_cast<int>(db.count("SELECT COALESCE(MAX(VERSION), 0) FROM ZELTAR_VERSION"));
}

std::string categories(CompanyDb& db) {
    // count/distinct ids/min/max in one string. When count equals distinct and max - min + 1, each
    // id appears once in a contiguous range; "0/0/0/0" is an empty table.
    return db.scalar("SELECT COUNT(*) || '/' || COUNT(DISTINCT CATEGORIA_ID) || '/' || "
                     "COALESCE(MIN(CATEGORIA_ID), 0) || '/' || COALESCE(MAX(CATEGORIA_ID), 0) "
                     "FROM ZELTAR_MERCLIBRE_CATEGORIAS");
}

TEST(CategoryStep, ShortBlobFileFailsStepSevenClearlyAndTheRightFileThenLoadsIt) {
    CompanyDb db(templateDatabase(6));
    // The last slice is 0x2E = 46 bytes at 0x7BE65, and 0x7BE65 + 46 = 507539, so exactly the last
    // row's description is cut off.
    BlobCopy shortFile(kBlobBytes - 46);
    testkit::FakeUi ui;

    // Starts from a template at version 6, and the last argument stops the ladder at step 7.
    EXPECT_FALSE(ActualizaMetadatos(db.trMetadatos, ui, SchemaFiles{portaltest::mainStepsFolder(), shortFile.path()}, 7));
    ASSERT_EQ(ui.texts().size(), 1u);
    EXPECT_EQ(ui.texts().front().rfind("Error al actualizar al Paso 7. ", 0), 0u) << ui.texts().front();
    EXPECT_NE(ui.texts().front().find(shortFile.path().string()), std::string::npos) << ui.texts().front();
    // The failed step leaves both the version and the table as they were.
    EXPECT_EQ(mainVersionOf(db), 6);
    EXPECT_EQ(categories(db), "0/0/0/0");

    BlobCopy whole;
    testkit::FakeUi again;
    EXPECT_TRUE(ActualizaMetadatos(db.trMetadatos, again, SchemaFiles{portaltest::mainStepsFolder(), whole.path()}, 7));
    EXPECT_TRUE(again.texts().empty());
    EXPECT_EQ(categories(db), "7604/7604/1/7604");
}

TEST(CategoryStep, RetryAfterAPartialLoadReplacesTheRowsInsteadOfDoublingThem) {
    // The step's opening DELETE clears ids 1 to 7604. These 1000 rows are therefore replaced
    // rather than duplicated, and id 1 ends up holding the blob's text.
    CompanyDb db(templateDatabase(6));
    // What an interrupted load leaves: its first two batches, committed.
    db.exec("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 1000) DO BEGIN "
            "INSERT INTO ZELTAR_MERCLIBRE_CATEGORIAS (CATEGORIA_ID, CLAVE_CATEGORIA, DESCRIPCION) "
            "VALUES (:I, 'MLM' || :I, 'a medias'); I = I + 1; END END");
    testkit::FakeUi ui;

    EXPECT_TRUE(ActualizaMetadatos(db.trMetadatos, ui, SchemaFiles{portaltest::mainStepsFolder(), portaltest::blobFile()}, 7));
    EXPECT_TRUE(ui.texts().empty());
    EXPECT_EQ(categories(db), "7604/7604/1/7604");
    const std::string blob = portaltest::readAll(portaltest::blobFile());
    EXPECT_EQ(db.scalar("SELECT CLAVE_CATEGORIA || '|' || DESCRIPCION FROM ZELTAR_MERCLIBRE_CATEGORIAS "
                        "WHERE CATEGORIA_ID = 1"),
              "MLM189045|" + blob.substr(0, 0x4C));
    EXPECT_EQ(db.scalar("SELECT CLAVE_CATEGORIA || '|' || DESCRIPCION FROM ZELTAR_MERCLIBRE_CATEGORIAS "
                        "WHERE CATEGORIA_ID = 7604"),
              "MLM189473|" + blob.substr(0x7BE65));
}

TEST(CategoryStep, StepSixtyNineAddsTheLastCategory) {
    // At kVersionMain the table already holds step 69's row, after step 7's 7604.
    CompanyDb db(templateDatabase(kVersionMain));
    EXPECT_EQ(categories(db), "7605/7605/1/7605");
    EXPECT_EQ(db.scalar("SELECT CLAVE_CATEGORIA || '|' || DESCRIPCION FROM ZELTAR_MERCLIBRE_CATEGORIAS "
                        "WHERE CATEGORIA_ID = 7605"),
              "MLM445795|Cursos");
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM ZELTAR_MERCLIBRE_CATEGORIAS WHERE CLAVE_CATEGORIA = 'MLM445795'"), 1);
}

}  // namespace
}  // namespace sorvex::schema
