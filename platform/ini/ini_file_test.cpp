/*
 * Checks the INI code with table-driven cases and with real files. The IniDocument tests feed
 * on-disk bytes to parse and compare find results, or the text after write, against exact expected
 * bytes, and tag each failure with its case name. The IniFileTest fixture gives each test its own
 * empty temporary folder. There, readString and writeString run against real files to check file
 * creation, permission modes, writing through a symbolic link, error messages, and that a failed
 * write leaves no file behind.
 */
#include "platform/ini/ini_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace sorvex::ini {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& file) {
    // Reads in binary mode so CRLF line ends reach the comparison unchanged.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const fs::path& file, std::string_view bytes) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // test goes on.
    std::ofstream(file, std::ios::binary) << bytes;
}

mode_t modeOf(const fs::path& file) {
    struct stat st{};
    // EXPECT is used because ASSERT cannot appear in a function that returns a value; a failed
    // stat is reported and the zeroed mode is returned.
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    // Masking drops the file-type bits so the result compares with plain modes such as 0640.
    return st.st_mode & 07777;
}

class IniFileTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The pid, suite name and test name keep concurrent runs and tests apart, and the
        // remove_all clears anything an earlier aborted run left behind.
        dir_ = fs::temp_directory_path() /
               ("sorvex-ini-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

struct ReadCase {
    const char* name;
    const char* text;  // as on disk
    const char* section;
    const char* key;
    // nullopt means find must report the key as missing.
    std::optional<std::string> expected;
};

TEST(IniDocument, ReadsTheWayTheWindowsProfileFunctionsDo) {
    const ReadCase cases[] = {
        {"key in another case", "[CONEXION]\r\nUsuario=SYSDBA\r\n", "conexion", "USUARIO", "SYSDBA"},
        {"LF file", "[A]\nk=1\nj=2\n", "A", "j", "2"},
        {"last line without line end", "[A]\r\nk=1", "A", "k", "1"},
        {"blanks around name and value", "  [ A ]  \r\n  k  =  v w  \r\n", "A", "K", "v w"},
        {"quotes taken off", "[A]\r\nk=\" v \"\r\nj='x'\r\n", "A", "k", " v "},
        {"single quotes taken off", "[A]\r\nj='x'\r\n", "A", "j", "x"},
        {"unmatched quote kept", "[A]\r\nk=\"x\r\n", "A", "k", "\"x"},
        {"'=' inside the value", "[A]\r\nk=a=b\r\n", "A", "k", "a=b"},
        {"empty value", "[A]\r\nk=\r\n", "A", "k", ""},
        {"first of two keys", "[A]\r\nk=1\r\nK=2\r\n", "A", "k", "1"},
        {"key of another section", "[A]\r\nk=1\r\n[B]\r\nj=2\r\n", "A", "j", std::nullopt},
        {"key before any section", "k=1\r\n[A]\r\n", "A", "k", std::nullopt},
        {"commented-out key", "[A]\r\n;k=1\r\n", "A", "k", std::nullopt},
        {"missing section", "[A]\r\nk=1\r\n", "B", "k", std::nullopt},
        {"second section of the same name", "[A]\r\nk=1\r\n[B]\r\n[a]\r\nj=2\r\n", "A", "j", "2"},
        {"Latin-1 value", "[A]\r\nk=Pe\xF1" "a\r\n", "A", "k", "Peña"},
        {"Latin-1 key name in another case", "[A]\r\nA\xD1O=1\r\n", "A", "año", "1"},
    };
    // Each case parses its own text, and streaming c.name shows which case failed.
    for (const auto& c : cases) {
        const auto doc = IniDocument::parse(c.text);
        EXPECT_EQ(doc.find(c.section, c.key), c.expected) << c.name;
    }
}

TEST(IniDocument, ReadGivesTheDefaultForAMissingKey) {
    const auto doc = IniDocument::parse("[A]\r\nk=1\r\n");
    // A missing key gives the default, while a present key ignores it.
    EXPECT_EQ(doc.read("A", "x", "72"), "72");
    EXPECT_EQ(doc.read("A", "k", "72"), "1");
}

struct WriteCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

TEST(IniDocument, WritingOneKeyKeepsEveryOtherLine) {
    // The first case checks that the key keeps its file spelling "Datos" although it is written as
    // "DATOS". The second checks that a new key goes before the blank line that separates the next
    // section.
    const WriteCase cases[] = {
        {"replaces the value, keeps the key's spelling and the other lines",
         "; hecho a mano\r\n[Conexion]\r\nUsuario=ana\r\n  Datos = C:\\D\\\r\nLR=L\r\n",
         "CONEXION", "DATOS", "D:\\X\\",
         "; hecho a mano\r\n[Conexion]\r\nUsuario=ana\r\nDatos=D:\\X\\\r\nLR=L\r\n"},
        {"missing key goes after the section's last line, before the blank and the next section",
         "[A]\r\nk=1\r\n\r\n[B]\r\nj=2\r\n", "a", "n", "3",
         "[A]\r\nk=1\r\nn=3\r\n\r\n[B]\r\nj=2\r\n"},
        {"missing key in the last section", "[A]\r\nk=1\r\n[B]\r\nj=2\r\n", "B", "n", "3",
         "[A]\r\nk=1\r\n[B]\r\nj=2\r\nn=3\r\n"},
        {"missing key in an empty section", "[A]\r\n[B]\r\n", "A", "n", "3", "[A]\r\nn=3\r\n[B]\r\n"},
        {"missing section appended", "[A]\r\nk=1\r\n", "B", "j", "2", "[A]\r\nk=1\r\n[B]\r\nj=2\r\n"},
        {"empty file", "", "CONEXION", "LR", "R", "[CONEXION]\r\nLR=R\r\n"},
        {"LF file written with CRLF", "[A]\nk=1\nj=2", "A", "k", "9", "[A]\r\nk=9\r\nj=2\r\n"},
        {"same key in another section untouched", "[B]\r\nk=1\r\n[A]\r\nk=2\r\n", "A", "k", "3",
         "[B]\r\nk=1\r\n[A]\r\nk=3\r\n"},
        {"commented-out key untouched", "[A]\r\n;k=1\r\n", "A", "k", "2", "[A]\r\n;k=1\r\nk=2\r\n"},
        {"line breaks in a value dropped", "[A]\r\n", "A", "k", "uno\r\nLR=R\ndos", "[A]\r\nk=unoLR=Rdos\r\n"},
        {"blanks at the ends kept inside quotes", "[A]\r\n", "A", "k", " clave ", "[A]\r\nk=\" clave \"\r\n"},
        {"quoted value kept inside quotes", "[A]\r\n", "A", "k", "'x'", "[A]\r\nk=\"'x'\"\r\n"},
        {"Latin-1 on disk", "", "A", "k", "Peña €", "[A]\r\nk=Pe\xF1" "a ?\r\n"},
        {"Latin-1 lines of other keys kept byte for byte", "[A]\r\nj=A\xF1o\r\nk=1\r\n", "A", "k", "2",
         "[A]\r\nj=A\xF1o\r\nk=2\r\n"},
    };
    for (const auto& c : cases) {
        auto doc = IniDocument::parse(c.before);
        doc.write(c.section, c.key, c.value);
        // write is checked through text(), which also turns LF line ends into CRLF.
        EXPECT_EQ(doc.text(), c.after) << c.name;
    }
}

TEST(IniDocument, ValuesReadBackAsWritten) {
    // The values are chosen to need quoting or to look like a comment, header or key line; each
    // must survive write, text and parse unchanged.
    const char* values[] = {"", " a ", "\"q\"", "'q'", "\"", "a\"b", "=x=", "; no es comentario", "[x]", "Año Peña"};
    for (const char* v : values) {
        auto doc = IniDocument::parse("");
        doc.write("A", "k", v);
        // Streaming the text shows the written line when a value fails to come back.
        EXPECT_EQ(IniDocument::parse(doc.text()).find("A", "k"), v) << doc.text();
    }
}

TEST(IniDocument, NamesThatCouldNotBeReadBackAreRefused) {
    IniDocument doc;
    // Each bad name throws before the document changes, so its text stays empty.
    EXPECT_THROW(doc.write("A", "", "1"), std::invalid_argument);
    EXPECT_THROW(doc.write("A", "a=b", "1"), std::invalid_argument);
    EXPECT_THROW(doc.write("A", "a\nb", "1"), std::invalid_argument);
    EXPECT_THROW(doc.write("A", ";a", "1"), std::invalid_argument);
    EXPECT_THROW(doc.write("A]", "k", "1"), std::invalid_argument);
    EXPECT_THROW(doc.write("", "k", "1"), std::invalid_argument);
    EXPECT_EQ(doc.text(), "");
}

TEST_F(IniFileTest, CreatesAMissingFileWithTheDefaultMode) {
    const auto file = dir_ / "Conexion.ini";
    // Reading a missing file gives the default without creating the file, so the write below is
    // what creates it.
    EXPECT_EQ(readString(file, "CONEXION", "LR", "L"), "L");
    writeString(file, "CONEXION", "Empresa", "Peña.fdb");
    EXPECT_EQ(slurp(file), "[CONEXION]\r\nEmpresa=Pe\xF1" "a.fdb\r\n");
    EXPECT_EQ(readString(file, "conexion", "EMPRESA"), "Peña.fdb");
    // umask cannot be read without setting it, so it is set to 0 to learn the old value and then
    // restored at once.
    const auto mask = ::umask(0);
    ::umask(mask);
    // With Keep and no existing file, the mode is 0666 less the umask, for example 0644 under
    // umask 022.
    EXPECT_EQ(modeOf(file), 0666 & ~mask);
}

TEST_F(IniFileTest, OwnerOnlyTightensAnExistingFileAndKeepLeavesItsMode) {
    const auto file = dir_ / "x.ini";
    put(file, "[A]\nk=1\n");
    ::chmod(file.c_str(), 0640);
    writeString(file, "A", "j", "2");
    // With Keep, fchmod gives the new file the old mode, 0640.
    EXPECT_EQ(modeOf(file), 0640u);
    writeString(file, "A", "p", "secreto", FileAccess::OwnerOnly);
    // OwnerOnly tightens the existing file to 0600.
    EXPECT_EQ(modeOf(file), 0600u);
    // The LF file comes back with CRLF, with each new key added after the section's last line.
    EXPECT_EQ(slurp(file), "[A]\r\nk=1\r\nj=2\r\np=secreto\r\n");
}

TEST_F(IniFileTest, WritesThroughALinkToTheFileItPointsTo) {
    const auto real = dir_ / "real.ini";
    const auto link = dir_ / "link.ini";
    put(real, "[A]\r\nk=1\r\n");
    fs::create_symlink(real, link);
    writeString(link, "A", "k", "2");
    // The link must still be a link, and the file it points to must hold the change.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(real), "[A]\r\nk=2\r\n");
}

TEST_F(IniFileTest, FailuresSayWhichFile) {
    // The folder is never created, so opening the temporary file fails.
    const auto inMissingFolder = dir_ / "no-existe" / "x.ini";
    try {
        writeString(inMissingFolder, "A", "k", "1");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The message must name the file that could not be written.
        EXPECT_NE(std::string(e.what()).find("No se pudo escribir el archivo " + inMissingFolder.string()),
                  std::string::npos)
            << e.what();
    }
    // load throws because the path exists but cannot be read as a file.
    EXPECT_THROW(readString(dir_, "A", "k"), std::runtime_error);  // a folder is not a file
    // nothing left behind by the failed write
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 0);
}

}  // namespace
}  // namespace sorvex::ini
