// The picture addresses of an account's list, to and from workbooks.
#include "configurator/articles/image_urls.h"

#include <unistd.h>

#include <fstream>

#include "configurator/articles/store_list_test_support.h"
#include "platform/workbook/workbook.h"
#include "platform/workbook/workbook_testing.h"

namespace sorvex::articles::test {
namespace {

namespace fs = std::filesystem;

// The closing log line of every import that read its sheet.
const char* const kFin = "La importación finalizo correctamente.";
const char* const kSinDatos = "No hay información ha exportar.";
// Reads an account's pictures back for comparison with strings built by de().
const char* const kImagenes = "SELECT ARTICULO_ID, IMAGEN FROM ZELTAR_IMAGENES_ARTICULOS WHERE TIENDA_LINEA_ID = :T";

class UrlsImagenesTest : public ListaTiendaTest {
protected:
    static void SetUpTestSuite() {
        ListaTiendaTest::SetUpTestSuite();
        // Seeded once for the suite; viejo's status "B" is not one estatusValido accepts, and
        // numero's key is all digits.
        sembrar([](db::Transaction& tr) {
            una = seed::article(tr, {.key = "MAR-1", .name = "Martillo uña"});
            bola = seed::article(tr, {.key = "MAR-2", .name = "Martillo bola"});
            viejo = seed::article(tr, {.key = "VIE-1", .name = "Martillo viejo", .status = "B"});
            numero = seed::article(tr, {.key = "12345", .name = "Por número"});
        });
    }
    static inline int64_t una = 0, bola = 0, viejo = 0, numero = 0;

    // The process id and the test name make the folder unique per run and per test; the destructor
    // removes it.
    fs::path dir = fs::temp_directory_path() /
                   ("sorvex_urls_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    SelectorImportacion selector{ui};
    LogImportacion log{ui, dir};
    int logsMostrados = 0;

    UrlsImagenesTest() { fs::create_directories(dir); }
    ~UrlsImagenesTest() override { fs::remove_all(dir); }

    // The model over the dialog; the picker takes `ruta` (run `luego` after it was accepted).
    UrlsImagenes urls(SeleccionArticulos& s, const fs::path& ruta = {}, std::function<void()> luego = {}) {
        UrlsImagenes u(s, ui, selector, log);
        // Plays the user's part in the picker: it sets `ruta` and accepts, and `luego` runs only
        // after an accepted pick, which lets a test delete the file before ImportaURLs checks it.
        u.muestraSelector = [this, ruta, luego] {
            selector.ruta = ruta.string();
            if (!selector.importa()) return;
            if (luego) luego();
        };
        // Counts how often the import shows its log.
        u.muestraLog = [this] { ++logsMostrados; };
        return u;
    }
    // Writes a picture straight into the table, outside the dialog's transaction.
    static void imagen(int tienda, int64_t articulo, const std::string& url) {
        sembrar([&](db::Transaction& tr) {
            db::Query q(tr, "INSERT INTO ZELTAR_IMAGENES_ARTICULOS (ZELTAR_IMAGEN_ARTICULO_ID, ARTICULO_ID, "
                            "TIENDA_LINEA_ID, IMAGEN) VALUES (:ID, :A, :T, :I)");
            q.setParam("ID", seed::newId(tr));
            q.setParam("A", articulo);
            q.setParam("T", tienda);
            q.setParam("I", url);
            q.execute();
        });
    }
    // One expected picture as "article id|address".
    static std::string de(int64_t articulo, const std::string& url) { return std::to_string(articulo) + "|" + url; }
    static std::multiset<std::string> ids(std::initializer_list<int64_t> articulos) {
        std::multiset<std::string> out;
        for (int64_t a : articulos) out.insert(std::to_string(a));
        return out;
    }
};

// The "Clave" title row is data, so its row 0 is reported unknown as "Renglón 1" by the second
// pass. The repeat of MAR-1 at row 2 is refused as "Renglón 3" by the same pass. The 201-character
// name at row 3 is also "Renglón 3", from the first pass.
TEST_F(UrlsImagenesTest, ImportChecksEveryRowTwiceAndCommitsWhatItAddsEvenWhenTheDialogIsCancelled) {
    const std::string nombre201(201, 'n');
    const std::vector<std::vector<std::string>> libro = {
        {"Clave", "Nombre", "URL"},
        {"MAR-1", "", "https://img.example.com/1.jpg"},
        {"MAR-1", "", "https://img.example.com/1.jpg"},
        {"MAR-2", nombre201, "https://img.example.com/2.jpg"},
        {"VIE-1", "", "https://img.example.com/v.jpg"},
        {"#n:12345", "", "https://img.example.com/n.jpg"},
        {"MAR-2", "", ""},
        {"", "Martillo bola", "https://img.example.com/3.jpg"},
        {"ABCDEFGHIJKLMNOPQRSTU", "", "https://img.example.com/x.jpg"},
    };
    // The 21-character key is reported in full by the first pass at row 8 and, cut to 20, as
    // unknown by the second at "Renglón 9".
    const std::vector<std::string> esperado = {
        "Renglón 1: El artículo \"Clave\" no existe en Ordaxis",
        "Renglón 3: El artículo \"MAR-1\" ya tiene registrada la imagen que se quiere importar. ",
        "Renglón 3: El artículo \"MAR-2\" excede el tamaño máximo de 200 caracteres",
        "Renglón 5: El estatus del artículo \"VIE-1\" no es valido.",
        "Renglón 7: El artículo \"MAR-2\" no tiene una URL correcta.",
        "Renglón 8: La clave \"ABCDEFGHIJKLMNOPQRSTU\" excede el tamaño máximo de 20 caracteres",
        "Renglón 9: El artículo \"ABCDEFGHIJKLMNOPQRST\" no existe en Ordaxis",
        kFin,
    };
    // Each format on an account of its own.
    for (const auto& [formato, tienda] : {std::pair{".xlsx", "S"}, std::pair{".xls", "G"}}) {
        // A separate account per format keeps the second import from finding the first one's
        // pictures as duplicates.
        SCOPED_TRACE(formato);
        const fs::path ruta = dir / (std::string("urls") + formato);
        workbook::testing::escribeLibro(ruta, libro);
        const int t = cuenta(tienda);
        {
            auto s = abre(tienda, t);
            // ImportaURLs commits before Cierra, so cancelling the dialog afterwards keeps what it
            // added.
            urls(*s, ruta).ImportaURLs();
            EXPECT_EQ(selector.titulo, "Importar URLs");
            EXPECT_TRUE(selector.conUrl);
            s->Cierra();  // "Cancelar"
        }
        EXPECT_EQ(log.lineas, esperado);
        // MAR-1 gets its picture once. MAR-2 gets two: its long name does not block the address,
        // and the keyless row finds it by name. The numeric key adds one more. VIE-1, the empty
        // address and the unknown keys add none.
        EXPECT_EQ(filas(kImagenes, t),
                  (std::multiset<std::string>{de(una, "https://img.example.com/1.jpg"), de(bola, "https://img.example.com/2.jpg"),
                                              de(numero, "https://img.example.com/n.jpg"),
                                              de(bola, "https://img.example.com/3.jpg")}));
        // Every article the file names joins the single articles and the list, the inactive one too.
        const auto todos = ids({una, bola, viejo, numero});
        EXPECT_EQ(filas("SELECT ARTICULO_ID FROM ZELTAR_ARTICULOS WHERE TIENDA_LINEA_ID = :T", t), todos);
        EXPECT_EQ(filas("SELECT ARTICULO_ID FROM ZELTAR_CATEGORIAS_ARTICULOS WHERE TIENDA_LINEA_ID = :T", t), todos);
        // Every single-article row records the user d_.usuario() gives on the test connection.
        EXPECT_EQ(filas("SELECT DISTINCT USUARIO_CREADOR FROM ZELTAR_ARTICULOS WHERE TIENDA_LINEA_ID = :T", t),
                  std::multiset<std::string>{"SYSDBA"});
        // All four list rows carry a timestamp and no VALIDADO.
        EXPECT_EQ(filas("SELECT COUNT(*) FROM ZELTAR_CATEGORIAS_ARTICULOS WHERE TIENDA_LINEA_ID = :T "
                        "AND FECHA_HORA_ULT_MODIF IS NOT NULL AND VALIDADO IS NULL",
                        t),
                  std::multiset<std::string>{"4"});
    }
    // One log shown per import, one import per format.
    EXPECT_EQ(logsMostrados, 2);
    EXPECT_FALSE(ui.waitCursor());
}

TEST_F(UrlsImagenesTest, ExportWritesOneRowPerPictureAndReimportingItKeepsEveryPicture) {
    const int t = cuenta("M2");
    // MAR-1 gets two pictures and MAR-2 none, so the export should hold three rows.
    lista(t, una);
    lista(t, bola);
    imagen(t, una, "https://img.example.com/a.jpg");
    imagen(t, una, "https://img.example.com/b.jpg");
    const auto antes = filas(kImagenes, t);
    const fs::path ruta = dir / "exportado.xlsx";
    auto s = abre("M2", t);
    // The chosen path lacks an extension, so the file lands at `ruta`.
    ui.chooseNextFile((dir / "exportado").string());  // the default extension is added
    urls(*s).ExportaURLs();
    ASSERT_EQ(ui.filesAsked().size(), 1u);
    EXPECT_EQ(ui.filesAsked()[0].choice.name, "URLs_Articulos_Mercado libre cuenta 2.xlsx");
    EXPECT_EQ(ui.filesAsked()[0].choice.filter, "Libro de Excel|*.xlsx");
    EXPECT_EQ(ui.texts().back(), "La información se exportó correctamente.");

    const workbook::Hoja hoja = workbook::leePrimeraHoja(ruta);
    // No title row is written: the first data row is row 0.
    EXPECT_EQ(hoja.primeraFila(), 0);
    std::multiset<std::string> escritas;
    for (int r = hoja.primeraFila(); r <= hoja.ultimaFila(); ++r)
        escritas.insert(hoja.celda(r, 0) + "|" + hoja.celda(r, 1) + "|" + hoja.celda(r, 2));
    EXPECT_EQ(escritas, (std::multiset<std::string>{"MAR-1|Martillo uña|https://img.example.com/a.jpg",
                                                    "MAR-1|Martillo uña|https://img.example.com/b.jpg",
                                                    "MAR-2|Martillo bola|"}));

    // Both MAR-1 rows already exist and MAR-2's empty address is refused, so reimporting changes
    // nothing.
    urls(*s, ruta).ImportaURLs();
    EXPECT_EQ(filas(kImagenes, t), antes);
    EXPECT_EQ(log.lineas.size(), 4u);  // two pictures already there, one row without an address, the end
    EXPECT_EQ(log.lineas.back(), kFin);
}

TEST_F(UrlsImagenesTest, ExportWithoutRowsOrWithoutAFileWritesNothing) {
    // Neither code has a store name, so both proposals end up as "URLs_Articulos_.xlsx"; one
    // account's list is empty, the other holds one article.
    const int vacia = cuenta("O2");
    const int llena = cuenta("PS");
    lista(llena, una);
    struct Caso {
        const char* nombre;
        int tienda;
        std::string tiendaCodigo;
        std::string elegido;
    };
    const Caso casos[] = {
        {"list without rows", vacia, "O2", (dir / "vacia.xlsx").string()},
        {"save dialog cancelled", llena, "PS", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto s = abre(c.tiendaCodigo, c.tienda);
        // An empty choice is what a cancelled save dialog returns.
        ui.chooseNextFile(c.elegido);
        urls(*s).ExportaURLs();
        EXPECT_EQ(ui.filesAsked().back().choice.name, "URLs_Articulos_.xlsx");
        EXPECT_EQ(ui.texts().back(), kSinDatos);
        // Neither case writes a file into the test folder.
        EXPECT_TRUE(fs::is_empty(dir));
    }
}

TEST_F(UrlsImagenesTest, AFileThatCannotBeReadOrParsedStopsTheImportWithNothingCommitted) {
    const int t = cuenta("S3");
    const fs::path ruta = dir / "urls.xlsx";
    {
        SCOPED_TRACE("the file went away after it was picked");
        workbook::testing::escribeLibro(ruta, {{"MAR-1", "", "https://img.example.com/1.jpg"}});
        auto s = abre("S3", t);
        // The file is deleted after the pick is accepted, so the existence check fails.
        urls(*s, ruta, [&] { fs::remove(ruta); }).ImportaURLs();
        EXPECT_EQ(ui.boxes().back(),
                  (testkit::FakeUi::Box{testkit::FakeUi::Kind::Warning, "", "Verifique que el archivo exista o esté disponible."}));
    }
    {
        SCOPED_TRACE("a damaged workbook");
        { std::ofstream(ruta) << "esto no es un libro"; }
        auto s = abre("S3", t);
        urls(*s, ruta).ImportaURLs();
        // rfind at position 0 checks that the message starts with the error prefix.
        EXPECT_EQ(ui.texts().back().rfind("Sucedió un error al importar URLs.\rError: ", 0), 0u) << ui.texts().back();
    }
    // Neither failure shows the log or commits anything.
    EXPECT_EQ(logsMostrados, 0);
    EXPECT_FALSE(ui.waitCursor());
    EXPECT_TRUE(filas(kImagenes, t).empty());
    EXPECT_TRUE(filas("SELECT ARTICULO_ID FROM ZELTAR_CATEGORIAS_ARTICULOS WHERE TIENDA_LINEA_ID = :T", t).empty());
}

TEST_F(UrlsImagenesTest, ARowTheDialogHoldsUnacceptedFailsAtOnceInsteadOfWaiting) {
    const int t = cuenta("O");
    const fs::path ruta = dir / "urls.xlsx";
    workbook::testing::escribeLibro(ruta, {{"MAR-1", "", "https://img.example.com/1.jpg"},
                                           {"MAR-2", "", "https://img.example.com/2.jpg"}});
    auto s = abre("O", t);
    // The user chose MAR-1 singly and has not pressed "Aceptar" yet.
    s->articulos.inserta();
    s->articulos.pon("ARTICULO_ID", una);
    s->articulos.pon("NOMBRE", std::string("Martillo uña"));
    ASSERT_TRUE(s->articulos.post());
    urls(*s, ruta).ImportaURLs();
    EXPECT_EQ(log.lineas,
              (std::vector<std::string>{
                  "Renglón 1: El artículo \"MAR-1\" no se encuentra dentro de la lista de artículos configurados. ", kFin}));
    EXPECT_EQ(filas(kImagenes, t), std::multiset<std::string>{de(bola, "https://img.example.com/2.jpg")});
    // Closed without accepting, which discards the dialog's pending row.
    s->Cierra();
}

}  // namespace
}  // namespace sorvex::articles::test
