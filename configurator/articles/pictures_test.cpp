// Pictures per store kind, the copy from another account, and the marketplace keys.
#include "configurator/articles/pictures.h"

#include "configurator/articles/articles_test_support.h"

namespace sorvex::articles::test {
namespace {

// Seeds two articles, so a row of the second can be told apart from the first.
class ImagenesTest : public ArticulosDbTest {
protected:
    int64_t articulo = 0, otro = 0;
    ImagenesTest() {
        sembrar([&](db::Transaction& tr) {
            articulo = seed::article(tr, {.key = "CAM-1", .name = "Camisa"});
            otro = seed::article(tr, {.key = "PAN-1", .name = "Pantalón"});
        });
    }

    // Store code "G" turns on magento mode. A zero article means the seeded "Camisa" one. The
    // fixed clock makes FECHA_HORA_ULT_MODIF checkable as a literal.
    std::unique_ptr<ImagenesArticulo> abre(const std::string& tienda, int t, int64_t a = 0) {
        auto d = std::make_unique<ImagenesArticulo>(*con, ui, tienda == "G");
        d->Tienda = tienda;
        d->TiendaLineaId = t;
        d->ArticuloId = a ? a : articulo;
        d->Nombre = "Camisa";
        d->relojServidor = [] { return db::Timestamp{2026, 3, 1, 12, 0, 0, 0}; };
        d->muestra();
        return d;
    }
    // Inserts, fills IMAGEN and posts without committing. The result is post's, so a refusal shows
    // as false.
    static bool agrega(ImagenesArticulo& d, const std::string& imagen) {
        d.imagenes.inserta();
        d.imagenes.pon("IMAGEN", imagen);
        return d.imagenes.post();
    }
};

// For each store code, the allowed number of pictures posts first. Where a limit exists, one more
// is refused with an error box carrying the case's message. "S" and "O" have no limit and are
// checked only up to 20.
TEST_F(ImagenesTest, LimitsPerStoreKind) {
    struct {
        const char* tienda;
        int aceptadas;
        const char* mensaje;
    } casos[] = {
        {"M", 7, "Para la tienda de Mercado libre solo se soportan 7 imágenes."},
        {"M3", 7, "Para la tienda de Mercado libre solo se soportan 7 imágenes."},
        {"G", 15, "Para la tienda de Magento solo se soportan 15 imágenes."},
        {"S", 20, nullptr},
        {"O", 20, nullptr},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tienda);
        auto d = abre(c.tienda, cuenta(c.tienda));
        for (int i = 1; i <= c.aceptadas; ++i) ASSERT_TRUE(agrega(*d, "https://img/" + std::to_string(i))) << i;
        if (!c.mensaje) continue;
        EXPECT_FALSE(agrega(*d, "https://img/de-mas"));
        EXPECT_EQ(ui.boxes().back().kind, testkit::FakeUi::Kind::ErrorOkCancel);
        EXPECT_EQ(ui.texts().back(), c.mensaje);
        d->imagenes.cancela();
        // With the limit stored a change is refused too; a delete makes room.
        d->imagenes.mueveA(0);
        d->imagenes.pon("IMAGEN", std::string("https://img/cambiada"));
        EXPECT_FALSE(d->imagenes.post());
        d->imagenes.cancela();
        ASSERT_TRUE(d->imagenes.borra());
        EXPECT_TRUE(agrega(*d, "https://img/nueva"));
    }
}

TEST_F(ImagenesTest, TheSameAddressTwiceForOneArticleAndAccountIsRefused) {
    const int m = cuenta("M"), s = cuenta("S");
    auto d = abre("M", m);
    ASSERT_TRUE(agrega(*d, "https://img/1"));
    EXPECT_FALSE(agrega(*d, "https://img/1"));
    EXPECT_EQ(ui.texts().back(), "El artículo \"Camisa\" ya tiene asignada la imagen de la ruta \"https://img/1\".");
    d->imagenes.cancela();
    // Committing first lets the new dialogs' transactions see the stored row. The same address is
    // then accepted on another account and for another article, which shows the check is per
    // article and account.
    ASSERT_TRUE(d->Aceptar());
    EXPECT_TRUE(agrega(*abre("S", s), "https://img/1"));
    EXPECT_TRUE(agrega(*abre("M", m, otro), "https://img/1"));
}

// The failed post rolls back only to "Guardar", so the first row survives. It commits on the next
// Aceptar carrying the fixed clock's time.
TEST_F(ImagenesTest, AFailedSaveRollsBackToGuardarOnly) {
    auto d = abre("S", cuenta("S"));
    ASSERT_TRUE(agrega(*d, "https://img/1"));
    d->imagenes.inserta();
    d->imagenes.pon("IMAGEN", std::string(250, 'x'));  // longer than the column
    EXPECT_FALSE(d->Aceptar());
    EXPECT_EQ(ui.texts().back().rfind("Error al guardar datos.\r", 0), 0u);
    d->imagenes.cancela();
    ASSERT_TRUE(d->Aceptar());
    db::Transaction tr(*con);
    tr.start();
    EXPECT_EQ(escalar(tr, "SELECT IMAGEN FROM ZELTAR_IMAGENES_ARTICULOS"), "https://img/1");
    EXPECT_EQ(escalar(tr, "SELECT FECHA_HORA_ULT_MODIF FROM ZELTAR_IMAGENES_ARTICULOS"), "2026-03-01 12:00:00");
}

// The length error names the column by its label in rotulos. 252 is the 12-character prefix plus
// 240. The grid stays in edit mode, so the row can be corrected and saved, giving two rows.
TEST_F(ImagenesTest, AnAddressLongerThanItsColumnIsRefusedByNameAndTheOtherNewOnesStillSave) {
    const int s = cuenta("S");
    auto d = abre("S", s);
    d->imagenes.rotulos["IMAGEN"] = "URL";
    ASSERT_TRUE(agrega(*d, "https://img/1"));
    const std::string larga = "https://img/" + std::string(240, 'x');
    d->imagenes.inserta();
    d->imagenes.pon("IMAGEN", larga);
    EXPECT_FALSE(d->Aceptar());
    EXPECT_EQ(ui.texts().back(),
              "Error al guardar datos.\rEl campo \"URL\" admite hasta 200 caracteres; el texto escrito tiene 252.");
    EXPECT_TRUE(d->imagenes.editando());
    d->imagenes.pon("IMAGEN", std::string("https://img/2"));
    ASSERT_TRUE(d->Aceptar());
    db::Transaction tr(*con);
    tr.start();
    db::Query q(tr, "SELECT COUNT(*) FROM ZELTAR_IMAGENES_ARTICULOS WHERE TIENDA_LINEA_ID = " + std::to_string(s));
    q.execute();
    q.next();
    EXPECT_EQ(q.field(0).asInt(), 2);
}

// The second, cancelled file dialog keeps the first choice. The filter passed is kFiltroImagenes.
TEST_F(ImagenesTest, MagentoTakesTheChosenFileAndKeepsTheCellOnCancel) {
    auto d = abre("G", cuenta("G"));
    d->imagenes.inserta();
    ui.chooseNextFile("/fotos/camisa.jpg");
    d->examina();
    ui.chooseNextFile("");
    d->examina();
    EXPECT_EQ(d->imagenes.filaActual().texto("IMAGEN"), "/fotos/camisa.jpg");
    EXPECT_EQ(ui.filesAsked().front().choice.filter, ImagenesArticulo::kFiltroImagenes);
    ASSERT_TRUE(d->imagenes.post());
    EXPECT_EQ(escalar(d->transaccion(), "SELECT IMAGEN FROM ZELTAR_IMAGENES_ARTICULOS"), "/fotos/camisa.jpg");
}

// Copying onto the same account is refused by name. The first copy into "L" inserts both pictures
// and logs only the success line; the second logs both as present. muestraLog runs once per
// finished copy, and the wait cursor ends cleared.
TEST_F(ImagenesTest, CopyingRefusesTheSameAccountAndLogsWhatIsThereAlready) {
    const int m = cuenta("M"), l = cuenta("L");
    {
        auto d = abre("M", m);
        ASSERT_TRUE(agrega(*d, "https://img/1"));
        ASSERT_TRUE(agrega(*d, "https://img/2"));
        ASSERT_TRUE(d->Aceptar());
    }
    LogImportacion log(ui, ".");
    CopiaImagenes c(*con, ui, log);
    int mostrado = 0;
    c.muestraLog = [&] { ++mostrado; };
    c.TiendaLineaId = m;
    c.Tienda = "M";
    c.elegida = "M";
    EXPECT_FALSE(c.copia());
    EXPECT_EQ(ui.texts().back(), "La tienda seleccionada debe ser diferente a Mercado libre.");
    c.TiendaLineaId = l;
    c.Tienda = "L";
    ASSERT_TRUE(c.copia());
    EXPECT_TRUE(log.lineas == std::vector<std::string>{"El proceso de copiado finalizo correctamente."});
    ASSERT_TRUE(c.copia());
    EXPECT_EQ(log.lineas, (std::vector<std::string>{
                              "El artículo Camisa y URL https://img/1 ya está registrado en esta tienda.",
                              "El artículo Camisa y URL https://img/2 ya está registrado en esta tienda.",
                              "El proceso de copiado finalizo correctamente."}));
    EXPECT_EQ(mostrado, 2);
    EXPECT_FALSE(ui.waitCursor());
    db::Transaction tr(*con);
    tr.start();
    // Both pictures belong to one article, giving one article and two rows.
    EXPECT_EQ(articulosDe(tr, "ZELTAR_IMAGENES_ARTICULOS", l).size(), 1u);
    EXPECT_EQ(escalar(tr, "SELECT COUNT(*) FROM ZELTAR_IMAGENES_ARTICULOS WHERE TIENDA_LINEA_ID = " +
                              std::to_string(l)),
              "2");
}

// Adds a second key for the article and a price list named "Mayoreo". abreClaves shows the keys
// dialog for one account.
class ClavesTest : public ImagenesTest {
protected:
    int64_t lista = 0;
    ClavesTest() {
        sembrar([&](db::Transaction& tr) {
            seed::articleKey(tr, articulo, "CAM-1B");
            lista = seed::priceList(tr, "Mayoreo", 2);
        });
    }
    std::unique_ptr<ClavesArticulo> abreClaves(int t) {
        auto d = std::make_unique<ClavesArticulo>(*con, ui);
        d->TiendaLineaId = t;
        d->ArticuloId = articulo;
        d->Tienda = "M";
        d->muestra();
        return d;
    }
    static bool agrega(ClavesArticulo& d, const std::string& clave) {
        d.filas.inserta();
        if (!clave.empty()) d.filas.pon("CLAVE_ARTICULO", clave);
        return d.filas.post();
    }
};

// claves() lists the article's keys sorted, and an empty key gets an error box. A key repeats only
// across accounts. eligePrecio sets the price id of "CAM-1B", while "CAM-1" keeps a null price
// read back as 0.
TEST_F(ClavesTest, KeysAreCheckedPerArticleAndAccount) {
    const int m = cuenta("M"), m2 = cuenta("M2");
    auto d = abreClaves(m);
    EXPECT_EQ(d->claves(), (std::vector<std::string>{"CAM-1", "CAM-1B"}));
    EXPECT_FALSE(agrega(*d, ""));
    EXPECT_EQ(ui.boxes().back().kind, testkit::FakeUi::Kind::ErrorOkCancel);
    EXPECT_EQ(ui.texts().back(), "La clave no ha sido indicada.");
    d->filas.cancela();
    ASSERT_TRUE(agrega(*d, "CAM-1"));
    EXPECT_FALSE(agrega(*d, "CAM-1"));
    EXPECT_EQ(ui.texts().back(), "La clave \"CAM-1\" ya se encuentra registrada.");
    d->filas.cancela();
    d->filas.inserta();
    d->filas.pon("CLAVE_ARTICULO", std::string("CAM-1B"));
    d->eligePrecio("Mayoreo");
    ASSERT_TRUE(d->GuardarYSalir());
    EXPECT_TRUE(agrega(*abreClaves(m2), "CAM-1"));
    db::Transaction tr(*con);
    tr.start();
    EXPECT_EQ(escalar(tr, "SELECT COALESCE(PRECIO_EMPRESA_ID, 0) FROM ZELTAR_ARTICULOS_CLAVES_DET WHERE "
                          "CLAVE_ARTICULO = 'CAM-1'"),
              "0");
    EXPECT_EQ(escalar(tr, "SELECT PRECIO_EMPRESA_ID FROM ZELTAR_ARTICULOS_CLAVES_DET WHERE CLAVE_ARTICULO = 'CAM-1B'"),
              std::to_string(lista));
}

// The posted row was never committed, so Salir's rollback leaves the table empty.
TEST_F(ClavesTest, SalirLeavesTheKeysUnchanged) {
    auto d = abreClaves(cuenta("M"));
    ASSERT_TRUE(agrega(*d, "CAM-1"));
    d->Salir();
    db::Transaction tr(*con);
    tr.start();
    EXPECT_EQ(escalar(tr, "SELECT COUNT(*) FROM ZELTAR_ARTICULOS_CLAVES_DET"), "0");
}

}  // namespace
}  // namespace sorvex::articles::test
