// The catalogue and duplicate listings of a Mercado Libre account: import, link pass and deletion.
#include "configurator/listings/listing_lists.h"

#include <gmock/gmock.h>

#include "configurator/listings/listings_test_support.h"

namespace sorvex::listings::test {
namespace {

using testing::ElementsAre;

// Fixture for the catalogue and duplicate lists: each test seeds articles and fake listing bodies,
// builds a ListaPublicacionesML with lista() and reads its rows back through filas().
class ListaMLTest : public CuentaMLTest {
protected:
    // Counts the muestraLog calls of every list built by lista(); an import that reaches its
    // summary is expected to make exactly one.
    int mostrados = 0;

    ListaMLTest() {
        // articulo() commits its keys, and the base destructor empties only the snapshot,
        // catalogue and duplicate tables, so keys left by an earlier test would otherwise link
        // listings here.
        ejecuta("DELETE FROM CLAVES_ARTICULOS WHERE CLAVE_ARTICULO STARTING WITH 'SKU-'");
    }

    // The list shares the fixture's connection and web client. The clock is pinned to a fixed
    // instant so a test can compare FECHA_HORA_ULT_MODIF with it.
    std::unique_ptr<ListaPublicacionesML> lista(TipoListaML tipo) {
        auto l = std::make_unique<ListaPublicacionesML>(*con, rest, tipo);
        l->TiendaLineaId = tienda;
        l->muestraLog = [this] { ++mostrados; };
        l->relojEstacion = [] { return db::Timestamp{2026, 5, 1, 10, 0, 0, 0}; };
        // Loads the rows already stored, so a list built after another one has committed shows
        // what the first one wrote (used after Eliminar and after a refused commit).
        l->Refresca();
        return l;
    }
    // An article whose key in the account's key role is `clave`.
    void articulo(const std::string& clave, const std::string& nombre, const std::string& estatus = "A") {
        // The article and its key are committed in their own transaction so that an import or link
        // pass started afterwards finds them. A status other than the default "A" ("B" below) is
        // expected to be reported as not active.
        db::Transaction t(*con);
        t.start();
        const int64_t a = seed::article(t, {.name = nombre, .status = estatus});
        seed::articleKey(t, a, clave, rol);
        t.commit();
    }
    // The listing body the fake serves. SELLER_SKU is the attribute SkuDeAtributosML takes first,
    // and catalog_listing decides which list a listing can go to. A non-empty variations array
    // keeps a plain listing out of the duplicate list.
    static json publicacion(const std::string& titulo, const std::string& sku, bool catalogo,
                            json variaciones = json::array()) {
        return {{"title", titulo},
                {"catalog_listing", catalogo},
                {"variations", variaciones},
                {"attributes", json::array({{{"id", "SELLER_SKU"}, {"value_name", sku}}})}};
    }
    // (ML_ID, ML_CLAVE_SKU, CLAVE_ARTICULO or "-", VALIDADO) of the list's rows, in its order.
    static std::vector<std::string> filas(const ListaPublicacionesML& l) {
        std::vector<std::string> v;
        // A null key prints as "-". NOMBRE_QDX is the last field and is empty on rows without a
        // key, hence the trailing space in expectations such as "MLM3 <sku> - X ".
        for (const auto& f : l.lista.filas())
            v.push_back(f.texto("ML_ID") + " " + f.texto("ML_CLAVE_SKU") + " " +
                        (f.esNulo("CLAVE_ARTICULO") ? std::string("-") : f.texto("CLAVE_ARTICULO")) + " " +
                        f.texto("VALIDADO") + " " + f.texto("NOMBRE_QDX"));
        return v;
    }
};

// Of five listings, MLM1 (active article) is stored 'S' with the article's name. MLM2 (inactive
// article) and MLM3 (SKU too long) are stored 'X' with no key and a reason in the log. MLM4
// (plain) and MLM5 (no catalog_listing) are not stored, giving 3 new of 5 processed.
TEST_F(ListaMLTest, CatalogueImportStoresCatalogueListingsWithTheirKeyOrTheReason) {
    articulo("SKU-A", "Playera azul");
    articulo("SKU-I", "Playera inactiva", "B");
    // 21 characters, one more than kLargoClaveOrdaxis (20).
    const std::string largo(21, 'L');
    ml.publicacionesVendedor("123", {"MLM1", "MLM2", "MLM3", "MLM4", "MLM5"});
    ml.cuerpoPublicacion("MLM1", publicacion("Playera azul ML", "SKU-A", true));
    ml.cuerpoPublicacion("MLM2", publicacion("Playera inactiva ML", "SKU-I", true));
    ml.cuerpoPublicacion("MLM3", publicacion("Larga", largo, true));
    ml.cuerpoPublicacion("MLM4", publicacion("Sencilla", "SKU-A", false));
    // A body with only a title: no flag, no attributes.
    ml.cuerpoPublicacion("MLM5", {{"title", "Sin bandera"}});
    auto l = lista(TipoListaML::Catalogos);
    l->Button1Click();
    EXPECT_EQ(ui.boxes()[0].kind, testkit::FakeUi::Kind::Warning);
    EXPECT_EQ(ui.texts()[1], "Artículos nuevos: 3\rArtículos Existentes: 0\rArtículos procesados: 5");
    EXPECT_EQ(ui.texts().back(), "Se crearon 3 catálogos. ");
    // The rows come in the list's own order, not by id.
    EXPECT_THAT(filas(*l), ElementsAre("MLM1 SKU-A SKU-A S Playera azul", "MLM3 " + largo + " - X ",
                                       "MLM2 SKU-I - X "));
    // Each 'X' row gets a "Producto:" line and an indented reason; the three summary lines written
    // by corre follow.
    EXPECT_THAT(l->mLog, ElementsAre("Producto: Playera inactiva ML ID_ML: MLM2 SKU_ML:SKU-I",
                                     "    El producto no se encuentra activo en Ordaxis. ",
                                     "Producto: Larga ID_ML: MLM3 SKU_ML:" + largo,
                                     "    El producto tiene una clave en Mercado Libre que excede los 20 caracteres: " + largo,
                                     "Artículos nuevos: 3", "Artículos Existentes: 0", "Artículos procesados: 5"));
    EXPECT_EQ(mostrados, 1);
    // Both buttons are enabled again once the run is over.
    EXPECT_TRUE(l->Button1 && l->btnVincular);
    // The run's snapshot rows of process 2000 were deleted before its commit, so another
    // connection sees none.
    EXPECT_EQ(filasVisibles(), 0);

    // Again, unchanged except that MLM1 is no catalogue listing any more: it stays 'N' with its key.
    ml.cuerpoPublicacion("MLM1", publicacion("Playera azul ML", "SKU-A", false));
    l->Button1Click();
    EXPECT_EQ(ui.texts().back(), "No se han encontrado nuevos catálogos. ");
    // The four reason lines of MLM2 and MLM3 are logged again first, so the summary starts at
    // index 4.
    EXPECT_EQ(l->mLog[4], "Artículos nuevos: 0");
    EXPECT_EQ(l->mLog[5], "Artículos Existentes: 2");
    EXPECT_THAT(filas(*l), ElementsAre("MLM1 SKU-A SKU-A N Playera azul", "MLM3 " + largo + " - X ",
                                       "MLM2 SKU-I - X "));

    // "Eliminar" removes the current row for good.
    ui.answerNext(true);
    // Eliminar asks first; answerNext(true) answers yes, and the row is removed from the table,
    // not only from this list.
    ASSERT_TRUE(l->Eliminar());
    EXPECT_EQ(ui.texts().back(), "¿Desea eliminar permanentemente de la lista el producto catálogo seleccionado?");
    // A freshly loaded list shows 2 of the 3 rows, so the deletion was committed.
    auto otra = lista(TipoListaML::Catalogos);
    EXPECT_EQ(otra->lista.cuantas(), 2u);
}

// Both listings are first stored 'X' (MLM2 listed first). After SKU-1 gets an article, the link
// pass turns MLM1 to 'S' with the article's name and lists it first. MLM2 stays 'X' and gets its
// reason in the log.
TEST_F(ListaMLTest, LinkPassMovesRowsThatNowHaveAKeyToS) {
    ml.publicacionesVendedor("123", {"MLM1", "MLM2"});
    ml.cuerpoPublicacion("MLM1", publicacion("Uno", "SKU-1", true));
    ml.cuerpoPublicacion("MLM2", publicacion("Dos", "SKU-2", true));
    auto l = lista(TipoListaML::Catalogos);
    l->Button1Click();
    ASSERT_THAT(filas(*l), ElementsAre("MLM2 SKU-2 - X ", "MLM1 SKU-1 - X "));
    articulo("SKU-1", "Artículo uno");
    // Cleared so only the link pass's lines are compared below.
    l->mLog.clear();
    l->btnVincularClick();
    EXPECT_EQ(ui.texts().back(), "Se vincularon 1 catálogos. ");
    // The summary comes just before the closing "Se vincularon" box: 1 modified of the 2 rows
    // processed.
    EXPECT_EQ(ui.texts()[ui.texts().size() - 2], "Artículos modificados: 1\rArtículos procesados: 2");
    EXPECT_THAT(filas(*l), ElementsAre("MLM1 SKU-1 SKU-1 S Artículo uno", "MLM2 SKU-2 - X "));
    // The modification time comes from relojEstacion; the first 16 characters compare it down to
    // the minute.
    EXPECT_EQ(l->lista.fila(0).texto("FECHA_HORA_ULT_MODIF").substr(0, 16), "2026-05-01 10:00");
    EXPECT_THAT(l->mLog, ElementsAre("Producto: Dos ID_ML: MLM2 SKU_ML:SKU-2",
                                     "    No se encontró una clave en Ordaxis en el Rol seleccionado. ",
                                     "Artículos modificados: 1", "Artículos procesados: 2"));
}

// A link pass whose commit the database refuses leaves every row as it was; only the duplicate list
// tells the user why (the catalogue list shows its "none linked" text alone).
TEST_F(ListaMLTest, ALinkPassWhoseCommitFailsLeavesTheRowsAsTheyWere) {
    // Per list kind: the table the trigger watches, whether the two listings are catalogue ones,
    // the expected last box, and whether the refused commit's message is shown.
    const struct {
        TipoListaML tipo;
        const char* tabla;
        bool catalogo;
        const char* ninguno;
        bool muestraError;
    } casos[] = {
        {TipoListaML::Catalogos, "ZELTAR_CATALOGOS_ML", true, "No se han vincularon catálogos. ", false},
        {TipoListaML::Duplicados, "ZELTAR_DUPLICADOS_ML", false, "No se han vinculado productos duplicados. ", true},
    };
    // Firebird exception raised by the commit trigger below; it is dropped again after both cases.
    ejecuta("CREATE EXCEPTION E_PRUEBA_LISTA 'commit refused'");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tabla);
        // Each case starts with SKU-1 unknown, so the import stores both rows unlinked.
        ejecuta("DELETE FROM CLAVES_ARTICULOS WHERE CLAVE_ARTICULO STARTING WITH 'SKU-'");
        ml.publicacionesVendedor("123", {"MLM1", "MLM2"});
        // Two listings with the same SKU: as catalogue listings both go to the catalogue list, and
        // as plain ones they make a duplicate pair.
        for (const char* id : {"MLM1", "MLM2"}) ml.cuerpoPublicacion(id, publicacion("Uno", "SKU-1", c.catalogo));
        auto l = lista(c.tipo);
        l->Button1Click();
        const std::vector<std::string> antes = filas(*l);
        ASSERT_EQ(antes.size(), 2u);
        // Added after the import so that only the link pass would give both rows a key.
        articulo("SKU-1", "Artículo uno");
        // A transaction-commit trigger that raises whenever the table holds an 'S' row, so the
        // link pass's commit fails. It is created only after articulo's commit, so that commit is
        // not affected.
        ejecuta(std::string("CREATE TRIGGER PRUEBA_COMMIT_LISTA ON TRANSACTION COMMIT AS BEGIN "
                            "IF (EXISTS (SELECT 1 FROM ") + c.tabla + " WHERE VALIDADO = 'S')) THEN "
                "EXCEPTION E_PRUEBA_LISTA; END");
        // Only boxes shown from here on belong to the link pass.
        const size_t cajas = ui.boxes().size();
        l->btnVincularClick();
        // Dropped at once so later commits, including the fixture's cleanup, are not refused.
        ejecuta("DROP TRIGGER PRUEBA_COMMIT_LISTA");

        const std::vector<testkit::FakeUi::Box> nuevas(ui.boxes().begin() + static_cast<long>(cajas), ui.boxes().end());
        ASSERT_FALSE(nuevas.empty());
        EXPECT_EQ(nuevas.back().text, c.ninguno);
        std::vector<testkit::FakeUi::Box> errores;
        for (const auto& b : nuevas)
            if (b.text.find("commit refused") != std::string::npos) errores.push_back(b);
        // The duplicate list shows the database's message in one Information box; the catalogue
        // list shows none of it.
        if (c.muestraError) {
            ASSERT_EQ(errores.size(), 1u);
            EXPECT_EQ(errores[0].kind, testkit::FakeUi::Kind::Information);
        } else {
            EXPECT_TRUE(errores.empty());
        }
        // Neither the list in memory nor one reloaded from the database shows any change.
        EXPECT_EQ(filas(*l), antes);
        EXPECT_EQ(filas(*lista(c.tipo)), antes);
        // Emptied so the next case's import starts from no rows.
        ejecuta(std::string("DELETE FROM ") + c.tabla);
    }
    ejecuta("DROP EXCEPTION E_PRUEBA_LISTA");
}

// MLM1–3 share SKU-D, which has an article, and MLM4–5 share SKU-E, which has none. MLM6/7, MLM8/9
// and MLM12 do not form pairs of plain, variation-less listings. MLM10/11 share a 25-character SKU
// and are not stored. So 5 rows are stored, and 5 are counted processed of the 12 ids.
TEST_F(ListaMLTest, DuplicateImportStoresThePlainListingsThatShareASku) {
    articulo("SKU-D", "Taza");
    const std::string largo(25, 'L');
    ml.publicacionesVendedor("123", {"MLM1", "MLM2", "MLM3", "MLM4", "MLM5", "MLM6", "MLM7", "MLM8", "MLM9",
                                     "MLM10", "MLM11", "MLM12"});
    for (const char* id : {"MLM1", "MLM2", "MLM3"}) ml.cuerpoPublicacion(id, publicacion("Taza", "SKU-D", false));
    for (const char* id : {"MLM4", "MLM5"}) ml.cuerpoPublicacion(id, publicacion("Vaso", "SKU-E", false));
    // A catalogue listing and a listing with variations take no part; a single plain one is no duplicate.
    ml.cuerpoPublicacion("MLM6", publicacion("Plato", "SKU-F", false));
    ml.cuerpoPublicacion("MLM7", publicacion("Plato", "SKU-F", true));
    ml.cuerpoPublicacion("MLM8", publicacion("Jarra", "SKU-G", false, json::array({{{"id", 1}}})));
    ml.cuerpoPublicacion("MLM9", publicacion("Jarra", "SKU-G", false));
    for (const char* id : {"MLM10", "MLM11"}) ml.cuerpoPublicacion(id, publicacion("Larga", largo, false));
    ml.cuerpoPublicacion("MLM12", publicacion("Cuchara", "SKU-H", false));
    // Snapshot rows of another account and another process with the SKU and the id of MLM12.
    ejecuta("INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, ID_PRINCIPAL, SKU, PROCESO, TIENDA) "
            "VALUES (-1, 'MLM12', 'SKU-H', 2000, " + std::to_string(tienda + 1) + ")");
    ejecuta("INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, ID_PRINCIPAL, SKU, PROCESO, TIENDA) "
            "VALUES (-1, 'MLM99', 'SKU-H', 0, " + std::to_string(tienda) + ")");

    auto l = lista(TipoListaML::Duplicados);
    l->Button1Click();
    EXPECT_EQ(ui.texts()[1], "Artículos nuevos: 5\rArtículos Existentes: 0\rArtículos procesados: 5");
    EXPECT_EQ(ui.texts().back(), "Se crearon 5 productos duplicados. ");
    EXPECT_THAT(filas(*l), ElementsAre("MLM1 SKU-D SKU-D S Taza", "MLM2 SKU-D SKU-D S Taza", "MLM3 SKU-D SKU-D S Taza",
                                       "MLM4 SKU-E - X ", "MLM5 SKU-E - X "));
    // The other runs' snapshot rows are as they were.
    auto otra = database->connect();
    {
        db::Transaction t(*otra);
        t.start();
        db::Query q(t, "SELECT COUNT(*) FROM ZELTAR_PRODUCTOS_TEMP WHERE SKU = 'SKU-H'");
        q.execute();
        q.next();
        EXPECT_EQ(q.field(0).asInt(), 2);
    }

    // Run again: all five rows exist, nothing new is added and the list still has 5 rows.
    l->Button1Click();
    EXPECT_EQ(ui.texts().back(), "No se han encontrado nuevos productos duplicados. ");
    EXPECT_EQ(l->mLog[l->mLog.size() - 2], "Artículos Existentes: 5");
    EXPECT_EQ(l->lista.cuantas(), 5u);
}

// Records the button states during a visit, then checks both buttons are enabled after a run that
// succeeds and after one that fails.
TEST_F(ListaMLTest, ButtonsAreDisabledDuringAnImportAndEnabledAfterItAlsoAfterAFailure) {
    ml.publicacionesVendedor("123", {"MLM1"});
    ml.cuerpoPublicacion("MLM1", publicacion("Uno", "SKU-1", true));
    auto l = lista(TipoListaML::Catalogos);
    std::vector<std::pair<bool, bool>> durante;
    // preparaImportacion gets the import before it runs. Here its visita is wrapped to record both
    // button states and then call the original.
    l->preparaImportacion = [&](ImportaPublicacionesML& imp) {
        // The original visitor is captured by value so the wrapper can still call it after
        // replacing it.
        imp.visita = [&, v = imp.visita](const std::string& id) {
            durante.emplace_back(l->Button1, l->btnVincular);
            v(id);
        };
    };
    l->Button1Click();
    // One listing gives one visit, with both buttons disabled.
    EXPECT_THAT(durante, ElementsAre(std::make_pair(false, false)));
    EXPECT_TRUE(l->Button1 && l->btnVincular);

    // A scan reply with neither paging nor scroll_id, which makes the whole import fail.
    ml.guion(FakeMercadoLibre::Ruta::Escaneo, {testkit::Reply::json(200, R"({"results":[]})")});
    l->Button1Click();
    EXPECT_EQ(ui.texts().back(), kSinConexionML);  // the run's last box: a failure is no "nothing found"
    EXPECT_TRUE(l->Button1 && l->btnVincular);
}

}  // namespace
}  // namespace sorvex::listings::test
