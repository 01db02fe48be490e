// The workbook picker and the import log.
#include "configurator/articles/import_picker.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/fake_ui.h"

namespace sorvex::articles {
namespace {

namespace fs = std::filesystem;

class ImportTest : public ::testing::Test {
protected:
    testkit::FakeUi ui;
    // Each test gets its own folder, named after the process id and the test name, so parallel
    // runs and earlier leftovers don't collide.
    fs::path carpeta = fs::temp_directory_path() / ("sorvex_log_" + std::to_string(::getpid()) + "_" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ImportTest() { fs::create_directories(carpeta); }
    ~ImportTest() override {
        std::error_code ec;
        // Owner permissions are restored before removal, so a folder a test has made unreadable
        // can still be deleted.
        fs::permissions(carpeta, fs::perms::owner_all, ec);
        fs::remove_all(carpeta, ec);
    }
    // Builds a local wall-clock time through mktime, with tm_isdst -1 so that daylight saving is
    // settled by the library; nombreArchivo must then read the same fields back.
    static ui::TimePoint local(int y, int mo, int d, int h, int mi, int s = 0) {
        std::tm t{};
        t.tm_year = y - 1900;
        t.tm_mon = mo - 1;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = s;
        t.tm_isdst = -1;
        return std::chrono::system_clock::from_time_t(std::mktime(&t));
    }
    static std::string lee(const fs::path& p) {
        // Binary mode, so the CRLF endings and Latin-1 bytes are compared exactly as written.
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(ImportTest, ThePickerAcceptsOnlyAnExistingPathAndForgetsItOnTheNextShowing) {
    SelectorImportacion s(ui);
    s.muestra();
    EXPECT_FALSE(s.importa());
    s.ruta = (carpeta / "no_existe.xlsx").string();
    EXPECT_FALSE(s.importa());
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"Debe indicar un archivo, antes de continuar.",
                                                    "Indique un archivo existente, antes de continuar."}));
    const fs::path libro = carpeta / "libro.xlsx";
    // A real file, so that examina's regular-file check and importa's exists check both pass for
    // it.
    std::ofstream(libro) << "x";
    s.examina((carpeta / "otro.xlsx").string());  // a browse to a missing file keeps the text
    EXPECT_EQ(s.ruta, (carpeta / "no_existe.xlsx").string());
    s.examina(libro.string());
    EXPECT_EQ(s.ruta, libro.string());
    s.cancela();
    EXPECT_FALSE(s.aceptado());
    // A new showing drops the path chosen earlier, even one that examina accepted.
    s.muestra();
    EXPECT_EQ(s.ruta, "");
    s.ruta = libro.string();
    EXPECT_TRUE(s.importa());
    EXPECT_TRUE(s.aceptado());
}

TEST_F(ImportTest, TheLogIsSavedByMinuteWithCrLfInLatin1) {
    EXPECT_EQ(LogImportacion::nombreArchivo(local(2025, 3, 3, 16, 5)), "Log_Fecha_03_03_25_Hora_16_05.txt");
    LogImportacion log(ui, carpeta);
    // Ten seconds past 16:05; the second save, at fifty seconds, falls in the same minute and so
    // targets the same name.
    ui.setNow(local(2025, 3, 3, 16, 5, 10));
    log.agrega("Renglón 2: primero");
    log.agrega("segundo");
    ASSERT_TRUE(log.guarda());
    // The ó becomes a single Latin-1 byte, and each line, the last included, ends in CRLF.
    EXPECT_EQ(lee(carpeta / "Log_Fecha_03_03_25_Hora_16_05.txt"), "Rengl\xf3n 2: primero\r\nsegundo\r\n");
    ui.setNow(local(2025, 3, 3, 16, 5, 50));
    log.limpia();
    ASSERT_TRUE(log.guarda());  // the same minute replaces it; an empty log gives an empty file
    EXPECT_EQ(lee(carpeta / "Log_Fecha_03_03_25_Hora_16_05.txt"), "");
    EXPECT_EQ(ui.texts().back(), "El archivo se genero correctamente.");
}

TEST_F(ImportTest, AnUnwritableFolderGivesTheFolderMessageAndKeepsTheLines) {
    // guarda creates no folders, so a missing nested folder makes the stream fail and shows the
    // folder message.
    LogImportacion log(ui, carpeta / "no" / "hay");
    log.agrega("uno");
    EXPECT_FALSE(log.guarda());
    EXPECT_EQ(ui.texts().back(),
              "Error al generar archivos.\r Verifique que la carpeta tenga permisos de lectura y escritura.");
    EXPECT_EQ(log.lineas.size(), 1u);
}

}  // namespace
}  // namespace sorvex::articles
