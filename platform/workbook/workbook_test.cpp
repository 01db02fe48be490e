/*
 * Checks the workbook readers and writer against files made in a folder unique to each test:
 * escribeXlsx output read back, a hand-built .xlsm with an unusual layout, a .xls written by
 * python3-xlwt, numbers under a comma-decimal locale, damaged files, and failed writes. archivos()
 * lists the folder, so a test can show that no temporary file stays behind.
 */
#include "platform/workbook/workbook.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/workbook/workbook_testing.h"
#include "tests/support/comma_locale.h"

namespace sorvex::workbook::test {
namespace {

namespace fs = std::filesystem;

class WorkbookTest : public ::testing::Test {
protected:
    // The process id and the test's name keep parallel runs and different tests from sharing a
    // folder.
    fs::path dir = fs::temp_directory_path() /
                   ("sorvex_workbook_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    static std::string contenido(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> archivos() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        return out;
    }
};

TEST_F(WorkbookTest, WrittenTextReadsBackAsWritten) {
    // The empty third row still counts between the first and last used rows, so ultimaFila() is 3;
    // the markup characters make the writer escape them.
    const std::vector<std::vector<std::string>> filas = {
        {"ÁRBOL-01", "Cañón ñandú «ü»"},
        {"&\"<>", "", "tercera"},
        {},
        {"12345", "12.5"},
    };
    const fs::path ruta = dir / "libro.xlsx";
    escribeXlsx(ruta, filas);
    const Hoja h = leePrimeraHoja(ruta);
    EXPECT_EQ(h.primeraFila(), 0);
    EXPECT_EQ(h.ultimaFila(), 3);
    for (size_t f = 0; f < filas.size(); ++f)
        for (size_t c = 0; c < 3; ++c) {
            SCOPED_TRACE(std::to_string(f) + "," + std::to_string(c));
            // Columns past a row's end, and the empty text written at row 1, read back as "".
            EXPECT_EQ(h.celda(static_cast<int>(f), static_cast<int>(c)), c < filas[f].size() ? filas[f][c] : "");
        }
    // Only the target is left: the temporary file was renamed over it.
    EXPECT_EQ(archivos(), std::vector<std::string>{"libro.xlsx"});
}

TEST_F(WorkbookTest, HandMadeXlsxReadsInlineRichTextNumbersAndBooleans) {
    const fs::path ruta = dir / "a_mano.xlsm";
    // The first sheet listed, "Datos", has sheetId 7, its relationship target is an absolute path,
    // and its XML uses an x: prefix, while "Otra" lives in sheet1.xml; reading "Llave" rather than
    // "otra" shows the reader followed the listed order. The shared strings sit at textos.xml and
    // are found only through the relationship.
    testing::escribeXlsxAMano(
        ruta,
        "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> Llave  </t></is></c>"
        "<c r=\"B3\" t=\"s\"><v>1</v></c><c r=\"D3\" t=\"b\"><v>1</v></c></row>"
        "<row r=\"5\"><c r=\"A5\"><v>12345</v></c><c r=\"B5\" t=\"n\"><v>12.5</v></c>"
        "<c r=\"C5\"><v>0.30000000000000004</v></c><c r=\"D5\" t=\"s\"><v>0</v></c><c r=\"E5\" s=\"1\"/></row>",
        "<si><t>plano</t></si>"
        "<si><r><rPr><b/></rPr><t>Tornillo </t></r><r><t>cabeza «hex»</t></r><rPh><t>ふり</t></rPh></si>");
    const Hoja h = leePrimeraHoja(ruta);
    // Row r="3" is row 2 counted from 0.
    EXPECT_EQ(h.primeraFila(), 2);
    EXPECT_EQ(h.ultimaFila(), 4);
    EXPECT_EQ(h.celda(2, 0), " Llave  ");
    // The rich-text runs are joined and the phonetic rPh text is left out.
    EXPECT_EQ(h.celda(2, 1), "Tornillo cabeza «hex»");
    EXPECT_EQ(h.celda(2, 3), "TRUE");
    // Row 4 has no <row> element, so it reads empty while still inside the used rows.
    EXPECT_EQ(h.celda(3, 0), "");
    EXPECT_EQ(h.celda(4, 0), "12345");
    EXPECT_EQ(h.celda(4, 1), "12.5");
    // The 17-digit value cut to 15 significant digits reads "0.3".
    EXPECT_EQ(h.celda(4, 2), "0.3");
    EXPECT_EQ(h.celda(4, 3), "plano");
    // E5 has only a style and no value, so nothing is stored.
    EXPECT_EQ(h.celda(4, 4), "");
}

TEST_F(WorkbookTest, XlsWrittenByXlwtReadsWithItsAccentsAndNumbers) {
    const fs::path ruta = dir / "viejo.xls";
    // A "#n:" prefix makes the cell a number, so "12345" and "12.5" test freexl's numbers rather
    // than text.
    testing::escribeXls(ruta, {{"CLAVE-Ñ", "Martillo de bola «acero»"}, {"#n:12345", "#n:12.5"}, {"", "sólo B"}});
    const Hoja h = leePrimeraHoja(ruta);
    EXPECT_EQ(h.primeraFila(), 0);
    EXPECT_EQ(h.ultimaFila(), 2);
    EXPECT_EQ(h.celda(0, 0), "CLAVE-Ñ");
    EXPECT_EQ(h.celda(0, 1), "Martillo de bola «acero»");
    EXPECT_EQ(h.celda(1, 0), "12345");
    EXPECT_EQ(h.celda(1, 1), "12.5");
    EXPECT_EQ(h.celda(2, 0), "");
    EXPECT_EQ(h.celda(2, 1), "sólo B");
}

TEST_F(WorkbookTest, NumbersKeepTheirPointUnderACommaDecimalLocale) {
    const fs::path xlsx = dir / "coma.xlsx";
    const fs::path xls = dir / "coma.xls";
    // Both files are written before the locale object exists; only the reading and numeroComoTexto
    // run under it.
    testing::escribeXlsxAMano(xlsx, "<row r=\"1\"><c r=\"A1\"><v>12.5</v></c></row>", "");
    testing::escribeXls(xls, {{"#n:12.5"}});
    const sorvex::test::LocaleComaDecimal coma;
    ASSERT_TRUE(coma.activo()) << "no comma-decimal locale on this machine (scripts/install-deps makes one)";
    EXPECT_EQ(numeroComoTexto(116.5), "116.5");
    EXPECT_EQ(numeroComoTexto(-0.0), "0");
    EXPECT_EQ(numeroComoTexto(0.30000000000000004), "0.3");
    EXPECT_EQ(leePrimeraHoja(xlsx).celda(0, 0), "12.5");
    EXPECT_EQ(leePrimeraHoja(xls).celda(0, 0), "12.5");
}

TEST_F(WorkbookTest, DamagedFilesGiveASpanishMessageNamingTheFile) {
    // The same non-workbook bytes under three names: .xlsx and .zip go to the zip reader, .xls to
    // freexl, and each message must quote the file's name.
    for (const char* nombre : {"roto.xlsx", "roto.xls", "roto.zip"}) {
        SCOPED_TRACE(nombre);
        const fs::path ruta = dir / nombre;
        std::ofstream(ruta, std::ios::binary) << "esto no es un libro de Excel";
        try {
            leePrimeraHoja(ruta);
            ADD_FAILURE() << "se leyó";
        } catch (const ErrorLibro& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("El archivo \"") + nombre + "\""), std::string::npos)
                << e.what();
        }
    }
    // A zip that is not a workbook.
    testing::escribeZip(dir / "otro.xlsx", {{"leeme.txt", "hola"}});
    // A valid zip without the workbook's parts must fail as well, with ErrorLibro.
    EXPECT_THROW(leePrimeraHoja(dir / "otro.xlsx"), ErrorLibro);
}

TEST_F(WorkbookTest, AFailedWriteLeavesThePreviousFileAndNoTemporary) {
    const fs::path ruta = dir / "lista.xlsx";
    escribeXlsx(ruta, {{"ANTES", "previo"}});
    const std::string previo = contenido(ruta);

    // A cell longer than a sheet takes fails half-way through the rows.
    EXPECT_THROW(escribeXlsx(ruta, {{"NUEVA", "fila"}, {std::string(40000, 'x')}}), ErrorLibro);
    // The earlier workbook is unchanged byte for byte, even though the new first row had already
    // been written.
    EXPECT_EQ(contenido(ruta), previo);
    EXPECT_EQ(archivos(), std::vector<std::string>{"lista.xlsx"});

    // A target that cannot be replaced (a folder of that name).
    fs::create_directory(dir / "carpeta.xlsx");
    // Renaming over a folder fails, so the write throws and the folder stays; two entries remain,
    // lista.xlsx and carpeta.xlsx, with no temporary file.
    EXPECT_THROW(escribeXlsx(dir / "carpeta.xlsx", {{"A"}}), ErrorLibro);
    EXPECT_TRUE(fs::is_directory(dir / "carpeta.xlsx"));
    EXPECT_EQ(archivos().size(), 2u);
}

}  // namespace
}  // namespace sorvex::workbook::test
