/*
 * Tests the connection file helpers: how both programs build the database name and role, the exact
 * bytes and permissions a save leaves, that each program's keys survive the other's writes,
 * case-insensitive key matching and the parsing of the hours values. File tests run in a fresh
 * temporary folder per test.
 */
#include "shared/conexion_ini.h"

#include "platform/ini/ini_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace sorvex {
namespace {

namespace fs = std::filesystem;

// Reads raw bytes so line endings and non-ASCII bytes are compared exactly.
std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes the bytes as given, so a test can start from any content, including LF endings or keys in
// another case.
void put(const fs::path& file, std::string_view bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Keeps only the permission bits (07777) so the file type does not affect the comparison with
// 0600.
mode_t modeOf(const fs::path& file) {
    struct stat st{};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return st.st_mode & 07777;
}

ConexionValues sample() {
    ConexionValues v;
    // A non-ASCII password checks that such a value goes to the file and back unchanged.
    v.passwd = "contraseña";
    v.usuario = "ANA";
    v.servidor = "servidor1";
    v.datos = "C:\\ORDAXIS DATOS\\";
    v.tipoConexion = "TCP";
    v.empresa = "AD2000.fdb";
    v.lr = "R";
    v.mlDuplicado = "N";
    return v;
}

class ConexionIniTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The folder name holds the process id, suite and test name so concurrent runs and tests
        // never share a file; it is emptied first in case an earlier run left it.
        dir_ = fs::temp_directory_path() /
               ("sorvex-conexion-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = dir_ / "Conexion.ini";
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    fs::path file_;
};

struct NameCase {
    const char* what;
    const char* lr;
    const char* servidor;
    const char* datos;
    const char* empresa;
    const char* database;  // the same for both programs
};

TEST(ConexionSpec, DatabaseNameFromTheFile) {
    // Both programs must build the same name; Datos is joined as stored, so a missing trailing
    // separator runs folder and file name together.
    const NameCase cases[] = {
        {"remote", "R", "servidor1", "C:\\ORDAXIS DATOS\\", "AD2000.fdb", "servidor1:C:\\ORDAXIS DATOS\\AD2000.fdb"},
        {"local ignores Servidor", "L", "servidor1", "/srv/ordaxis/", "AD2000.fdb", "/srv/ordaxis/AD2000.fdb"},
        {"missing LR is local", "", "servidor1", "/srv/ordaxis/", "AD2000.fdb", "/srv/ordaxis/AD2000.fdb"},
        {"only an upper-case R is remote", "r", "servidor1", "/srv/ordaxis/", "AD2000.fdb",
         "/srv/ordaxis/AD2000.fdb"},
        {"Datos without a trailing separator is joined without one", "R", "servidor1", "C:\\ORDAXIS DATOS",
         "AD2000.fdb", "servidor1:C:\\ORDAXIS DATOSAD2000.fdb"},
        {"local, Datos without a trailing separator", "L", "", "/srv/ordaxis", "AD2000.fdb",
         "/srv/ordaxisAD2000.fdb"},
    };
    for (const auto& c : cases) {
        auto v = sample();
        v.lr = c.lr;
        v.servidor = c.servidor;
        v.datos = c.datos;
        v.empresa = c.empresa;
        EXPECT_EQ(engineConnectionSpec(v).database, c.database) << "engine: " << c.what;
        EXPECT_EQ(configuratorConnectionSpec(v).database, c.database) << "configurator: " << c.what;
    }
}

TEST(ConexionSpec, EngineLeavesTheRoleOutForSysdbaInAnyCaseConfiguratorAlwaysAddsIt) {
    const struct {
        const char* user;
        bool engineRole;
    } cases[] = {{"SYSDBA", false}, {"sysdba", false}, {"SysDba", false}, {"ANA", true}, {"SYSDBA2", true}};
    for (const auto& c : cases) {
        auto v = sample();
        v.usuario = c.user;
        const auto engine = engineConnectionSpec(v);
        const auto configurator = configuratorConnectionSpec(v);
        EXPECT_EQ(engine.role.has_value(), c.engineRole) << c.user;
        if (engine.role) {
            EXPECT_EQ(*engine.role, "USUARIO_ORDAXIS");
        }
        EXPECT_EQ(configurator.role, std::optional<std::string>("USUARIO_ORDAXIS")) << c.user;
        for (const auto* params : {&engine, &configurator}) {
            EXPECT_EQ(params->user, c.user);
            EXPECT_EQ(params->password, "contraseña");
            EXPECT_EQ(params->charset, "ISO8859_1");
        }
    }
}

TEST_F(ConexionIniTest, SaveWritesTheEightKeysInOrderOwnerOnly) {
    GuardaConexion(file_, sample());
    // Checks the key order and CRLF endings of a file the save creates, then that the load returns
    // every value.
    EXPECT_EQ(slurp(file_),
              "[CONEXION]\r\n"
              "PASSWD=contrase\xF1" "a\r\n"  // Latin-1 on disk
              "Usuario=ANA\r\n"
              "Servidor=servidor1\r\n"
              "Datos=C:\\ORDAXIS DATOS\\\r\n"
              "TipoConexion=TCP\r\n"
              "Empresa=AD2000.fdb\r\n"
              "LR=R\r\n"
              "ML_DUPLICADO=N\r\n");
    EXPECT_EQ(modeOf(file_), 0600u);

    const auto back = LeeConexion(file_);
    const auto v = sample();
    EXPECT_EQ(back.passwd, v.passwd);
    EXPECT_EQ(back.usuario, v.usuario);
    EXPECT_EQ(back.servidor, v.servidor);
    EXPECT_EQ(back.datos, v.datos);
    EXPECT_EQ(back.tipoConexion, v.tipoConexion);
    EXPECT_EQ(back.empresa, v.empresa);
    EXPECT_EQ(back.lr, "R");
    EXPECT_EQ(back.mlDuplicado, "N");
}

TEST_F(ConexionIniTest, SaveTightensAnExistingFileAndSoDoesTheEnginesWrite) {
    // The file starts readable by group and others (0644); the save must narrow it to 0600.
    put(file_, "[CONEXION]\r\nHORAS_SINC_AUTO=24\r\n");
    ::chmod(file_.c_str(), 0644);
    GuardaConexion(file_, sample());
    EXPECT_EQ(modeOf(file_), 0600u);

    const auto other = dir_ / "otro.ini";
    // GrabaIni creating a new file must also give it 0600.
    GrabaIni(other, "1", "48");
    EXPECT_EQ(modeOf(other), 0600u);
}

TEST_F(ConexionIniTest, LrIsTheFirstCharacterOfTheChoiceAndLWhenEmpty) {
    const struct {
        const char* given;
        const char* written;
    } cases[] = {{"R", "R"}, {"L", "L"}, {"", "L"}, {"R (REMOTA)", "R"}};
    for (const auto& c : cases) {
        auto v = sample();
        v.lr = c.given;
        GuardaConexion(file_, v);
        EXPECT_EQ(LeeConexion(file_).lr, c.written) << c.given;
    }
}

TEST_F(ConexionIniTest, MlDuplicadoIsCarriedOverAndWrittenNOtherwise) {
    const struct {
        const char* file;
        const char* written;
    } cases[] = {
        {"[CONEXION]\r\nML_DUPLICADO=S\r\n", "S"},
        {"[CONEXION]\r\nUsuario=ANA\r\n", "N"},  // missing
        {"[CONEXION]\r\nML_DUPLICADO=s\r\n", "N"},
        {"[CONEXION]\r\nML_DUPLICADO=\r\n", "N"},
    };
    for (const auto& c : cases) {
        put(file_, c.file);
        for (int save = 0; save < 2; ++save) {  // every "Guardar y Conectar" reads, then saves
            auto v = LeeConexion(file_);
            v.lr = "L";
            GuardaConexion(file_, v);
        }
        // Checked after two save cycles, so the value stays the same across repeated saves.
        EXPECT_EQ(ini::readString(file_, "CONEXION", "ML_DUPLICADO"), c.written) << c.file;
    }
}

TEST_F(ConexionIniTest, EachProgramsKeysSurviveTheOthersWrites) {
    // Starts from LF endings with the engine's keys and an unrelated TIMER key.
    put(file_,
        "[CONEXION]\n"
        "HORAS_SINC_AUTO=24\n"
        "TIMER=300\n"
        "HORAS_SINC_MANUAL=12\n");
    GuardaConexion(file_, sample());
    EXPECT_EQ(OptieneIni(file_, "1"), "24");
    EXPECT_EQ(OptieneIni(file_, "2"), "12");
    EXPECT_EQ(ini::readString(file_, "CONEXION", "TIMER"), "300");

    GrabaIni(file_, "1", "96");
    GrabaIni(file_, "2", "6");
    // Existing keys keep their place and take the new values; the configurator's keys are appended
    // after them, and every line is rewritten with CRLF.
    EXPECT_EQ(slurp(file_),
              "[CONEXION]\r\n"
              "HORAS_SINC_AUTO=96\r\n"
              "TIMER=300\r\n"
              "HORAS_SINC_MANUAL=6\r\n"
              "PASSWD=contrase\xF1" "a\r\n"
              "Usuario=ANA\r\n"
              "Servidor=servidor1\r\n"
              "Datos=C:\\ORDAXIS DATOS\\\r\n"
              "TipoConexion=TCP\r\n"
              "Empresa=AD2000.fdb\r\n"
              "LR=R\r\n"
              "ML_DUPLICADO=N\r\n");
}

TEST_F(ConexionIniTest, KeysInAnotherCaseAreFoundAndReplacedInPlace) {
    // Section and key names in other cases must be matched without regard to case.
    put(file_,
        "[conexion]\r\n"
        "passwd=x\r\n"
        "USUARIO=SYSDBA\r\n"
        "SERVIDOR=srv\r\n"
        "DATOS=/srv/\r\n"
        "EMPRESA=E.fdb\r\n"
        "lr=R\r\n"
        "horas_sinc_manual= 8 \r\n");
    const auto v = LeeConexion(file_);
    EXPECT_EQ(v.passwd, "x");
    EXPECT_EQ(v.usuario, "SYSDBA");
    EXPECT_EQ(v.lr, "R");
    EXPECT_EQ(engineConnectionSpec(v).database, "srv:/srv/E.fdb");
    // The value " 8 " is found under a lower-case key and read trimmed.
    EXPECT_EQ(OptieneIni(file_, "2"), "8");

    GuardaConexion(file_, v);
    // Matched keys keep their original spelling and position; TipoConexion (loaded empty) and
    // ML_DUPLICADO (loaded empty, so written "N"), which the file lacked, are appended.
    EXPECT_EQ(slurp(file_),
              "[conexion]\r\n"
              "passwd=x\r\n"
              "USUARIO=SYSDBA\r\n"
              "SERVIDOR=srv\r\n"
              "DATOS=/srv/\r\n"
              "EMPRESA=E.fdb\r\n"
              "lr=R\r\n"
              "horas_sinc_manual= 8 \r\n"
              "TipoConexion=\r\n"
              "ML_DUPLICADO=N\r\n");
}

TEST_F(ConexionIniTest, HoursReadTrimmedOr72) {
    const struct {
        const char* stored;  // nullptr: key missing
        const char* read;
    } cases[] = {
        {" 48 ", "48"}, {"48", "48"}, {"0", "0"}, {"x", "72"}, {"", "72"}, {nullptr, "72"},
        {"4.5", "72"},  {"48h", "72"}, {"99999999999", "72"},
    };
    const struct {
        const char* kind;
        const char* key;
    } kinds[] = {{"1", "HORAS_SINC_AUTO"}, {"2", "HORAS_SINC_MANUAL"}};
    for (const auto& k : kinds) {
        for (const auto& c : cases) {
            // A null stored value writes the section without the key, to test a missing key.
            put(file_, c.stored ? std::string("[CONEXION]\r\n") + k.key + "=" + c.stored + "\r\n" : "[CONEXION]\r\n");
            EXPECT_EQ(OptieneIni(file_, k.kind), c.read) << k.key << " \"" << (c.stored ? c.stored : "(none)") << '"';
        }
    }
    fs::remove(file_);
    EXPECT_EQ(OptieneIni(file_, "1"), "72");  // no file at all
    // Reading a missing file must not create it.
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(ConexionIniTest, HoursKindsUseTheirOwnKeys) {
    GrabaIni(file_, "1", "10");
    GrabaIni(file_, "2", "20");
    EXPECT_EQ(ini::readString(file_, "CONEXION", "HORAS_SINC_AUTO"), "10");
    EXPECT_EQ(ini::readString(file_, "CONEXION", "HORAS_SINC_MANUAL"), "20");
    // Unknown kinds throw on read and on write; the key is chosen before GrabaIni reaches the
    // file, so "" throws without writing.
    EXPECT_THROW(OptieneIni(file_, "3"), std::invalid_argument);
    EXPECT_THROW(GrabaIni(file_, "", "1"), std::invalid_argument);
}

// Every field of a missing file loads as empty, and the load leaves no file behind.
TEST_F(ConexionIniTest, MissingFileReadsEmpty) {
    const auto v = LeeConexion(file_);
    EXPECT_EQ(v.usuario, "");
    EXPECT_EQ(v.lr, "");
    EXPECT_EQ(v.mlDuplicado, "");
    EXPECT_FALSE(fs::exists(file_));
}

}  // namespace
}  // namespace sorvex
