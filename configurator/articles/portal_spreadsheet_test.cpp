// The portal dialogs' spreadsheet import and export.
#include <unistd.h>

#include <fstream>

#include "configurator/articles/articles_test_support.h"
#include "configurator/articles/portal_selection.h"
#include "platform/workbook/workbook.h"
#include "platform/workbook/workbook_testing.h"

namespace sorvex::articles::test {
namespace {

namespace fs = std::filesystem;

// The line each import that runs to the end adds last to the log; a log that holds only this line
// means the file was read but nothing was refused.
const char* const kFin = "La importación finalizo correctamente.";
// The warning shown when the file cannot be read as a workbook or a write fails partway. The tests
// compare the whole box text with it, so its \r separators and trailing space must match exactly.
const char* const kDanado =
    "Sucedió un error al importar los Artículos, .\rVerifique que su archivo no contenga celdas vacías en ninguna de "
    "las columnas utilizadas e inténtelo nuevamente.\rSi el problema persiste cree un nuevo archivo. ";

// Writes rows into a workbook of the path's kind: "#n:12345" is a number cell, other texts text cells.
void escribe(const fs::path& ruta, const std::vector<std::vector<std::string>>& filas) {
    // The cell format follows the path's extension, so one list of rows can be written as .xlsx,
    // .xlsm or .xls.
    workbook::testing::escribeLibro(ruta, filas);
}

// Seeds a fixed article catalogue and gives each test its own temporary folder. It builds either
// portal's dialog and drives an import through the shared selector and log. Dialogs read their
// results back through their own transaction.
class PortalExcelTest : public ArticulosDbTest {
protected:
    // The process id plus the test name keep folders apart between tests and between concurrent
    // runs; the destructor removes the folder.
    fs::path dir = fs::temp_directory_path() /
                   ("sorvex_portal_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Ids of the seeded articles, filled in by the constructor and compared with what each import
    // wrote.
    int64_t a1 = 0, a2 = 0, x1 = 0, b1 = 0, c1 = 0, p1 = 0, v1 = 0, k20 = 0, n200 = 0, numero = 0;
    // Exactly 20 characters, the key limit named in the log; clave20 + "X" gives the 21-character
    // row that is refused.
    const std::string clave20 = "ABCDEFGHIJ0123456789";
    // "Tornillo " is 9 characters, plus 191 makes exactly 200, the name limit; 201 characters is
    // refused.
    const std::string nombre200 = "Tornillo " + std::string(191, 'z');
    SelectorImportacion selector{ui};
    LogImportacion log{ui, dir};
    // Counts calls to the dialog's muestraLog hook, which abre replaces so the log is counted
    // instead of shown.
    int logsMostrados = 0;

    // MAR-9 has status "B" and VEN-1 has status "V", which tests the status rule. n200 has only a
    // name. numero's key "12345" is matched by a number cell.
    PortalExcelTest() {
        fs::create_directories(dir);
        sembrar([&](db::Transaction& tr) {
            const int64_t linea = seed::line(tr, "Martillos");
            a1 = seed::article(tr, {.key = "MAR-1", .name = "Martillo uña", .lineId = linea});
            a2 = seed::article(tr, {.key = "MAR-2", .name = "Martillo bola", .lineId = linea});
            x1 = seed::article(tr, {.key = "MAR-9", .name = "Martillo viejo", .lineId = linea, .status = "B"});
            b1 = seed::article(tr, {.key = "PIN-1", .name = "Pinza corte"});
            c1 = seed::article(tr, {.key = "SUE-1", .name = "Suelto"});
            p1 = seed::article(tr, {.key = "PAL-1", .name = "Pala"});
            v1 = seed::article(tr, {.key = "VEN-1", .name = "Vendible", .status = "V"});
            k20 = seed::article(tr, {.key = clave20, .name = "Clave larga"});
            n200 = seed::article(tr, {.name = nombre200});
            numero = seed::article(tr, {.key = "12345", .name = "Por número"});
        });
    }
    ~PortalExcelTest() override { fs::remove_all(dir); }

    // The client dialog gets a fixed client id and a name that contains a slash; the export test
    // expects the slash as an underscore in the suggested file name. The general dialog first
    // needs a DUNAPORT_PGENERALES row with a fresh id. grupo picks the group option through
    // eligeTodos(false).
    std::unique_ptr<SeleccionPortal> abre(Portal portal, bool grupo) {
        auto s = std::make_unique<SeleccionPortal>(*con, ui, portal, selector, log);
        if (portal == Portal::Cliente) {
            s->ClienteId = 701;
            s->NombreCliente = "Díaz/Hijos";
        } else {
            sembrar([&](db::Transaction& tr) {
                s->PGeneralId = static_cast<int>(seed::newId(tr));
                db::Query q(tr, "INSERT INTO DUNAPORT_PGENERALES (DUNAPORT_PGENERAL_ID, OPCION_SINCRONIZAR) VALUES (:I, 'T')");
                q.setParam("I", s->PGeneralId);
                q.execute();
            });
        }
        s->muestraLog = [this] { ++logsMostrados; };
        s->Inicializa();
        if (grupo) s->eligeTodos(false);
        return s;
    }
    // Replaces the picker with one that sets the path and calls selector.importa, as if the user
    // had chosen the file, then runs the import.
    void importa(SeleccionPortal& s, const fs::path& ruta) {
        s.muestraSelector = [this, ruta] {
            selector.ruta = ruta.string();
            selector.importa();
        };
        s.ImportaArticulos();
    }
    // sqlDeTablas fills the {DUENO} and table placeholders from the portal's table set, and the
    // query is filtered by the dialog's owner. Because it runs in the dialog's transaction, it
    // sees rows written there but not yet committed.
    static std::set<int64_t> de(SeleccionPortal& s, const char* tabla) {
        db::Query q(s.transaccion(), sqlDeTablas(s.portal() == Portal::Cliente ? kTablasPortalCliente : kTablasPortalGeneral,
                                                 std::string("SELECT ARTICULO_ID FROM ") + tabla + " WHERE {DUENO} = :D"));
        q.setParam("D", s.dueno());
        q.execute();
        std::set<int64_t> out;
        while (q.next()) out.insert(q.field(0).asInt());
        return out;
    }
    static std::set<int64_t> lista(SeleccionPortal& s) { return de(s, "{LISTA}"); }
    static std::set<int64_t> sueltos(SeleccionPortal& s) { return de(s, "{ARTICULOS}"); }
};

// The same 13 rows go through both portals and all three formats. Row numbers in the log count
// from 0. Rows 8 and 9 both name PIN-1, which yields one article. Rows 5 and 12 carry a leading
// space: they are refused in the client dialog, but the general dialog brings in a1 and a2 from
// them.
TEST_F(PortalExcelTest, ImportChecksEachRowInBothDialogsAndEveryFormat) {
    const std::vector<std::vector<std::string>> filas = {
        {clave20 + "X", "Demasiado"},
        {"", std::string(201, 'n')},
        {clave20, ""},
        {"", nombre200},
        {"NO-EXISTE", "Nada"},
        {" MAR-1", ""},
        {"VEN-1", ""},
        {"MAR-9", ""},
        {"PIN-1", ""},
        {"", "Pinza corte"},
        {"SUE-1", ""},
        {"#n:12345", ""},
        {"", " Martillo bola"},
    };
    for (Portal portal : {Portal::Cliente, Portal::General}) {
        for (const char* ext : {".xlsx", ".xlsm", ".xls"}) {
            const bool cliente = portal == Portal::Cliente;
            SCOPED_TRACE(std::string(cliente ? "TForm7 " : "TForm9 ") + ext);
            const fs::path ruta = dir / (std::string("articulos") + ext);
            escribe(ruta, filas);
            auto s = abre(portal, true);
            // An excluded article is imported all the same.
            s->rejilla(Rejilla::Excluidos).inserta();
            ASSERT_TRUE(s->dejaCeldaClave(Rejilla::Excluidos, "SUE-1"));
            // The count is per iteration, because each dialog must show its log exactly once.
            logsMostrados = 0;
            importa(*s, ruta);

            std::vector<std::string> esperado = {
                "Renglón 0: La clave \"" + clave20 + "X\" excede el tamaño máximo de 20 caracteres",
                "Renglón 1: El artículo \"\" excede el tamaño máximo de 200 caracteres",
                "Renglón 4: El artículo \"NO-EXISTE\" no existe en Ordaxis",
            };
            if (cliente) esperado.push_back("Renglón 5: El artículo \" MAR-1\" no existe en Ordaxis");
            esperado.push_back("Renglón 7: El estatus del artículo \"MAR-9\" no es valido.");
            if (cliente) esperado.push_back("Renglón 12: El artículo \"\" no existe en Ordaxis");
            esperado.push_back(kFin);
            EXPECT_EQ(log.lineas, esperado);
            EXPECT_EQ(logsMostrados, 1);
            std::set<int64_t> importados = {k20, n200, v1, b1, c1, numero};
            if (!cliente) importados.insert({a1, a2});
            EXPECT_EQ(lista(*s), importados);
            EXPECT_EQ(sueltos(*s), importados);
            // The grids hold one row per distinct article, so the duplicate PIN-1 rows add a
            // single row.
            EXPECT_EQ(s->articulos.cuantas(), importados.size());
            EXPECT_EQ(s->listaArt.cuantas(), importados.size());
            if (!cliente) {
                // Imported rows of the general portal are left with VALIDADO empty.
                EXPECT_EQ(escalar(s->transaccion(), "SELECT COUNT(*) FROM DUNAPORT_PGENERALES_ARTICULOS "
                                                    "WHERE VALIDADO IS NOT NULL"),
                          "0");
            }
            EXPECT_FALSE(ui.waitCursor());
            s->Cierra();
        }
    }
    // Across all six imports, nothing went through the UI's message texts; the log only reaches
    // the counted hook.
    EXPECT_TRUE(ui.texts().empty());
}

// With grupo false the dialog is not on the group option. An article the file names is then
// written to no single-article table, and the log still opens with only the closing line.
TEST_F(PortalExcelTest, AnArticleAlreadyListedImportsNothingAndTheLogStillOpens) {
    auto s = abre(Portal::Cliente, false);
    const fs::path ruta = dir / "uno.xlsx";
    escribe(ruta, {{"MAR-1", "Martillo uña"}});
    importa(*s, ruta);
    EXPECT_EQ(log.lineas, std::vector<std::string>{kFin});
    EXPECT_EQ(logsMostrados, 1);
    EXPECT_TRUE(sueltos(*s).empty());
}

// SUE-1 is both selected and excluded, so it is absent from the list. Importing it brings it back
// into the list without adding a second row beside the one already in the Articulos grid: three
// rows for three articles.
TEST_F(PortalExcelTest, ASelectedAndExcludedArticleComesBackWithoutASecondSingleRow) {
    for (Portal portal : {Portal::Cliente, Portal::General}) {
        auto s = abre(portal, true);
        s->rejilla(Rejilla::Articulos).inserta();
        ASSERT_TRUE(s->dejaCeldaClave(Rejilla::Articulos, "SUE-1"));
        s->rejilla(Rejilla::Excluidos).inserta();
        ASSERT_TRUE(s->dejaCeldaClave(Rejilla::Excluidos, "SUE-1"));
        ASSERT_FALSE(lista(*s).count(c1));
        const fs::path ruta = dir / "excluido.xls";
        escribe(ruta, {{"SUE-1", ""}, {"PIN-1", ""}, {"PAL-1", ""}});
        importa(*s, ruta);
        EXPECT_EQ(log.lineas, std::vector<std::string>{kFin});
        EXPECT_EQ(lista(*s), (std::set<int64_t>{c1, b1, p1}));
        EXPECT_EQ(sueltos(*s), (std::set<int64_t>{c1, b1, p1}));
        EXPECT_EQ(s->articulos.cuantas(), 3u);
        s->Cierra();
    }
    EXPECT_TRUE(ui.texts().empty());
}

// A picker that returns without calling selector.importa must leave no message. A file removed
// after it was picked gives a warning. Bytes that are not a workbook give the damaged-file warning
// under either extension.
TEST_F(PortalExcelTest, FilesThatCannotBeReadAndACancelledPicker) {
    auto s = abre(Portal::Cliente, true);
    // Cancelled: nothing at all.
    s->muestraSelector = [] {};
    s->ImportaArticulos();
    EXPECT_TRUE(ui.texts().empty());
    // Gone between the picker and the import.
    const fs::path ido = dir / "ido.xlsx";
    escribe(ido, {{"PIN-1"}});
    s->muestraSelector = [&] {
        selector.ruta = ido.string();
        selector.importa();
        fs::remove(ido);
    };
    s->ImportaArticulos();
    EXPECT_EQ(ui.boxes().back(), (testkit::FakeUi::Box{testkit::FakeUi::Kind::Warning, "",
                                                       "Verifique que el archivo exista o esté disponible."}));
    // Damaged.
    for (const char* nombre : {"roto.xlsx", "roto.xls"}) {
        std::ofstream(dir / nombre, std::ios::binary) << "no es un libro";
        importa(*s, dir / nombre);
        EXPECT_EQ(ui.boxes().back(), (testkit::FakeUi::Box{testkit::FakeUi::Kind::Warning, "", kDanado}));
    }
    EXPECT_EQ(logsMostrados, 0);
    // Three texts: the missing-file warning and one damaged-file warning per extension. No log was
    // shown for any of them.
    EXPECT_EQ(ui.texts().size(), 3u);
    EXPECT_FALSE(ui.waitCursor());
    EXPECT_TRUE(lista(*s).empty());
}

// The trigger refuses only PAL-1's insert. PIN-1 was written before it and stays in the
// transaction, and SUE-1 is never reached. The only message is the damaged-file warning, and no
// log opens.
TEST_F(PortalExcelTest, AnErrorHalfWayKeepsTheRowsBeforeItInTheTransaction) {
    disparadorQueFalla("DUNAPORT_ARTICULOS", "BEFORE INSERT", "NEW.ARTICULO_ID = " + std::to_string(p1),
                       "articulo rechazado");
    auto s = abre(Portal::Cliente, true);
    const fs::path ruta = dir / "medio.xlsx";
    escribe(ruta, {{"PIN-1"}, {"PAL-1"}, {"SUE-1"}});
    importa(*s, ruta);
    EXPECT_EQ(ui.texts(), std::vector<std::string>{kDanado});
    EXPECT_EQ(logsMostrados, 0);
    EXPECT_EQ(lista(*s), (std::set<int64_t>{b1}));
    EXPECT_EQ(sueltos(*s), (std::set<int64_t>{b1}));
    EXPECT_EQ(s->listaArt.cuantas(), 1u);
}

// The path is given without an extension, and the saved file gets .xlsx appended. The suggested
// name depends on the portal: the client's name, or a fixed name for the general portal, whose
// filter also offers .xls. Row order in the sheet is not checked, so pairs are compared as a set.
// Re-importing the same file refuses nothing and adds nothing.
TEST_F(PortalExcelTest, ExportWritesKeyAndNameAndReimportingAddsNothing) {
    for (Portal portal : {Portal::Cliente, Portal::General}) {
        const bool cliente = portal == Portal::Cliente;
        SCOPED_TRACE(cliente ? "TForm7" : "TForm9");
        auto s = abre(portal, true);
        for (const char* clave : {"MAR-1", "VEN-1"}) {
            s->rejilla(Rejilla::Articulos).inserta();
            ASSERT_TRUE(s->dejaCeldaClave(Rejilla::Articulos, clave));
        }
        const fs::path ruta = dir / (cliente ? "cliente" : "general");  // the default extension is added
        ui.chooseNextFile(ruta.string());
        s->ExportaArticulos();
        const auto& pedido = ui.filesAsked().back();
        EXPECT_TRUE(pedido.save);
        EXPECT_EQ(pedido.choice.name, cliente ? "URLs_Articulos_Díaz_Hijos.xlsx" : "URLs_Articulos_PGenerales.xlsx");
        EXPECT_EQ(pedido.choice.filter, cliente ? "Excel|*.xlsx|Todos|*.*" : "Excel|*.xlsx|Todos|*.*|Excel|*.xls");
        EXPECT_EQ(ui.texts().back(), "La información se exportó correctamente.");
        const workbook::Hoja h = workbook::leePrimeraHoja(ruta.string() + ".xlsx");
        EXPECT_EQ(h.primeraFila(), 0);
        ASSERT_EQ(h.ultimaFila(), 1);
        std::set<std::pair<std::string, std::string>> leidas = {{h.celda(0, 0), h.celda(0, 1)},
                                                                {h.celda(1, 0), h.celda(1, 1)}};
        EXPECT_EQ(leidas, (std::set<std::pair<std::string, std::string>>{{"MAR-1", "Martillo uña"},
                                                                          {"VEN-1", "Vendible"}}));
        importa(*s, ruta.string() + ".xlsx");
        EXPECT_EQ(log.lineas, std::vector<std::string>{kFin});
        EXPECT_EQ(lista(*s), (std::set<int64_t>{a1, v1}));
        s->Cierra();
    }
}

// With nothing to export, the same message appears whether the chooser returns a path or an empty
// string, and no file is created. A directory standing at the target makes the export fail with a
// message that begins with the fixed prefix, and it leaves nothing else in the folder.
TEST_F(PortalExcelTest, NothingToExportAndAFailedExport) {
    auto s = abre(Portal::Cliente, true);
    ui.chooseNextFile((dir / "vacia.xlsx").string());
    s->ExportaArticulos();
    ui.chooseNextFile("");
    s->ExportaArticulos();
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"No hay información ha exportar.", "No hay información ha exportar."}));
    EXPECT_FALSE(fs::exists(dir / "vacia.xlsx"));

    s->rejilla(Rejilla::Articulos).inserta();
    ASSERT_TRUE(s->dejaCeldaClave(Rejilla::Articulos, "MAR-1"));
    fs::create_directory(dir / "ocupado.xlsx");
    ui.chooseNextFile((dir / "ocupado.xlsx").string());
    s->ExportaArticulos();
    // rfind with position 0 returns 0 only when the text starts with the prefix.
    EXPECT_EQ(ui.texts().back().rfind("Sucedió un error al exportar URLs.\rError: ", 0), 0u) << ui.texts().back();
    EXPECT_TRUE(fs::is_directory(dir / "ocupado.xlsx"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
}

}  // namespace
}  // namespace sorvex::articles::test
