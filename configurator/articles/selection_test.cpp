// The store article selection: the option and its switch, the selection events of the four grids,
// "Aceptar", and the list they keep in step.
#include "configurator/articles/selection.h"

#include "configurator/articles/articles_test_support.h"

namespace sorvex::articles::test {
namespace {

// The question asked before the option moves to "Un grupo de artículos". Tests queue the answer
// with ui.answerNext before the call that asks it. The first test checks that this is the only box
// shown when an account without an option is opened.
const std::string kPregunta =
    "Cambio la configuración se eliminaran las imágenes registradas con anterioridad. ¿Desea continuar?";

// Fixture shared by the selection tests. Line Martillos (l1) belongs to the group Ferretería, and
// line Pinzas (l2) belongs to no group. l1 holds two active articles and l2 holds one. An article
// with status "B" in l1 never appears in any list these tests expect, under either option.
class SeleccionTest : public ArticulosDbTest {
protected:
    // Ids of the seeded rows, kept so each test can select them and compare them with the listed
    // article ids.
    int64_t grupo = 0, l1 = 0, l2 = 0, a1 = 0, a2 = 0, b1 = 0, inactivo = 0;

    // Seeds and commits the catalogue once per test, before any dialog is opened, so every new
    // transaction sees it.
    SeleccionTest() {
        sembrar([&](db::Transaction& tr) {
            grupo = seed::lineGroup(tr, "Ferretería");
            l1 = seed::line(tr, "Martillos", grupo);
            l2 = seed::line(tr, "Pinzas");
            a1 = seed::article(tr, {.key = "MAR-1", .name = "Martillo uña", .lineId = l1});
            a2 = seed::article(tr, {.key = "MAR-2", .name = "Martillo bola", .lineId = l1});
            b1 = seed::article(tr, {.key = "PIN-1", .name = "Pinza corte", .lineId = l2});
            // Listing a1 and a2 but never this article, under "T" and under the group, shows that
            // only active articles are listed.
            inactivo = seed::article(tr, {.key = "MAR-9", .name = "Martillo viejo", .lineId = l1, .status = "B"});
        });
    }

    // Each call builds a fresh model on the same connection. Tienda and TiendaLineaId must be set
    // before Inicializa, because the showing reads the account row and runs the rebuild for that
    // account.
    std::unique_ptr<SeleccionArticulos> abre(const std::string& tienda, int id) {
        auto s = std::make_unique<SeleccionArticulos>(*con, ui);
        s->Tienda = tienda;
        s->TiendaLineaId = id;
        // Fixes the workstation clock only. relojServidor is left as the model set it, except in
        // the test that sets it after opening.
        s->relojEstacion = [] { return db::Timestamp{2026, 1, 15, 10, 0, 0, 0}; };
        // Starts the dialog's own transaction, so rows this dialog writes stay invisible to other
        // transactions until Aceptar commits them.
        s->Inicializa();
        return s;
    }

    // Adds a row to a grid with that key (and name) and posts it.
    static bool agrega(SeleccionArticulos& s, Rejilla r, const char* clave, int64_t valor, const std::string& nombre) {
        ConjuntoFilas& c = s.rejilla(r);
        c.inserta();
        c.pon(clave, valor);
        // NOMBRE is what a duplicate refusal quotes, for example "El grupo \"Ferretería\" ya se
        // encuentra registrado.".
        c.pon("NOMBRE", nombre);
        return c.post();
    }

    // The account opened with line `linea` selected and a trigger refusing inserts into `tabla` when
    // `condicion` holds, with the text "Insercion rechazada".
    std::unique_ptr<SeleccionArticulos> abreConLineaYRechazo(const std::string& tienda, int t, int64_t linea,
                                                             const std::string& tabla, const std::string& condicion) {
        // The line choice is committed before the trigger exists. This makes the opening rebuild
        // the first list step to run with the trigger present.
        sembrar([&](db::Transaction& tr) {
            elige(tr, "ZELTAR_LINEAS_ARTICULOS", "ZELTAR_LINEA_ARTICULO_ID", "LINEA_ARTICULO_ID", t, linea);
        });
        // The trigger is created after the seeding, so only the dialog's later inserts into
        // `tabla` can meet it.
        disparadorQueFalla(tabla, "BEFORE INSERT", condicion, "Insercion rechazada");
        return abre(tienda, t);
    }
    // One box was shown since `cajas`: `inicio` followed by the trigger's text.
    void esperaAviso(size_t cajas, const std::string& inicio) {
        // Exactly one new box. The rfind with position 0 is true only when the text starts with
        // `inicio`, so it is a prefix test.
        ASSERT_EQ(ui.texts().size(), cajas + 1);
        EXPECT_EQ(ui.texts().back().rfind(inicio, 0), 0u) << ui.texts().back();
        EXPECT_NE(ui.texts().back().find("Insercion rechazada"), std::string::npos) << ui.texts().back();
    }
};

// cuenta is called without an option. Opening such an account chooses the group, asks kPregunta
// once and writes "G" in the dialog's transaction.
TEST_F(SeleccionTest, NewAccountWithoutOptionTakesAGroupAsksOnceAndAceptarCommitsIt) {
    const int t = cuenta("S");
    ui.answerNext(true);
    auto s = abre("S", t);
    EXPECT_FALSE(s->todos());
    EXPECT_EQ(ui.texts(), std::vector<std::string>{kPregunta});
    // Read inside the dialog's transaction, before any commit.
    EXPECT_EQ(escalar(s->transaccion(), "SELECT OPCION_SINCRONIZAR FROM ZELTAR_TIENDAS_LINEA"), "G");
    ASSERT_TRUE(s->Aceptar());
    EXPECT_EQ(ui.texts().back(), "La información se guardo correctamente.");
    s->Cierra();
    // A new transaction on the same connection sees "G" only because Aceptar committed the option
    // that Inicializa wrote.
    db::Transaction tr(*con);
    tr.start();
    EXPECT_EQ(escalar(tr, "SELECT OPCION_SINCRONIZAR FROM ZELTAR_TIENDAS_LINEA"), "G");
}

TEST_F(SeleccionTest, AllArticlesDisablesTheGridsAndListsEveryActiveArticle) {
    const int t = cuenta("L", "G");
    sembrar([&](db::Transaction& tr) {
        elige(tr, "ZELTAR_GRUPOS_LINEAS", "ZELTAR_GRUPO_LINEA_ID", "GRUPO_LINEA_ID", t, grupo);
        elige(tr, "ZELTAR_LINEAS_ARTICULOS", "ZELTAR_LINEA_ARTICULO_ID", "LINEA_ARTICULO_ID", t, l1);
    });
    auto s = abre("L", t);
    s->eligeTodos(true);
    EXPECT_FALSE(s->rejillasHabilitadas());
    // The full list: every active article, whatever the stored group and line select.
    const std::set<int64_t> todos = {a1, a2, b1};
    EXPECT_EQ(listados(s->transaccion(), t), todos);
    // Under 'T' a selection event checks nothing and maintains no list: a stored line changed to
    // another and a stored group deleted.
    ConjuntoFilas& lineas = s->rejilla(Rejilla::Lineas);
    ASSERT_EQ(lineas.cuantas(), 1u);
    // Replaces the stored l1 with l2 in the current row. Under "T" the post that follows succeeds
    // and the list keeps all three articles.
    s->eligeLinea(l2);
    EXPECT_TRUE(lineas.post());
    ConjuntoFilas& g = s->rejilla(Rejilla::Grupos);
    ASSERT_EQ(g.cuantas(), 1u);
    EXPECT_TRUE(g.borra());
    EXPECT_TRUE(ui.texts().empty());
    EXPECT_EQ(listados(s->transaccion(), t), todos);
}

// Answering "no" still writes "G". The articles that "T" listed stay until the rebuild, which runs
// only when Aceptar initialises again.
TEST_F(SeleccionTest, SwitchToGroupAnsweredNoKeepsGroupAndLeavesTheListUntilTheRebuild) {
    const int t = cuenta("L", "T");
    auto s = abre("L", t);
    ASSERT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{a1, a2, b1}));
    ui.answerNext(false);
    s->eligeTodos(false);
    EXPECT_EQ(escalar(s->transaccion(), "SELECT OPCION_SINCRONIZAR FROM ZELTAR_TIENDAS_LINEA"), "G");
    EXPECT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{a1, a2, b1}));
    // Nothing is selected in the groups, lines or articles, so the rebuild under "G" empties the
    // list. The rebuild works in the transaction that Inicializa started afresh.
    ASSERT_TRUE(s->Aceptar());  // commits, then rebuilds under 'G' with nothing selected
    EXPECT_TRUE(listados(s->transaccion(), t).empty());
}

// With only l2 selected, answering "yes" removes at once every listed article that the selection
// does not hold. From {a1, a2, b1} only b1, the single active article of l2, stays.
TEST_F(SeleccionTest, SwitchToGroupAnsweredYesRemovesWhatTheSelectionDoesNotHold) {
    const int t = cuenta("L", "T");
    sembrar([&](db::Transaction& tr) { elige(tr, "ZELTAR_LINEAS_ARTICULOS", "ZELTAR_LINEA_ARTICULO_ID",
                                             "LINEA_ARTICULO_ID", t, l2); });
    auto s = abre("L", t);
    ui.answerNext(true);
    s->eligeTodos(false);
    EXPECT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{b1}));
}

// The group is posted and listed inside the dialog's transaction. Cierra rolls it back, so the
// committed list stays empty.
TEST_F(SeleccionTest, CancelRollsEverythingBack) {
    const int t = cuenta("L", "G");
    auto s = abre("L", t);
    ASSERT_TRUE(agrega(*s, Rejilla::Grupos, "GRUPO_LINEA_ID", grupo, "Ferretería"));
    // Adding the group lists its line's active articles a1 and a2 right after the post.
    EXPECT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{a1, a2}));
    s->Cierra();
    EXPECT_TRUE(listadosConfirmados(t).empty());
}

// One grid's case of a row posted with key 0: the key column, the expected box and the cell that
// takes the focus.
struct CasoClaveCero {
    Rejilla rejilla;
    const char* clave;
    const char* mensaje;
    const char* foco;
};

// A key of 0 is refused before any write. The row stays in edit, the grid's message is shown, and
// foco names a cell. For the article grids that cell is the name cell, not the key cell.
TEST_F(SeleccionTest, KeyZeroAsksToSelectFirstAndNamesTheCell) {
    const CasoClaveCero casos[] = {
        {Rejilla::Grupos, "GRUPO_LINEA_ID", "Seleccione el grupo de líneas antes de continuar.", "dblkpcGruposLineas"},
        {Rejilla::Lineas, "LINEA_ARTICULO_ID", "Seleccione la línea de artículos antes de continuar.", "dblkpcLineasArt"},
        {Rejilla::Articulos, "ARTICULO_ID", "Seleccione un artículo antes de continuar.", "dbNombreArt"},
        {Rejilla::Excluidos, "ARTICULO_ID", "Seleccione un artículo antes de continuar.", "dbNombreArt1"},
    };
    const int t = cuenta("L", "G");
    auto s = abre("L", t);
    for (const auto& c : casos) {
        ConjuntoFilas& g = s->rejilla(c.rejilla);
        g.inserta();
        g.pon(c.clave, int64_t{0});
        EXPECT_FALSE(g.post()) << c.clave;
        EXPECT_TRUE(g.editando());
        EXPECT_EQ(ui.texts().back(), c.mensaje);
        EXPECT_EQ(g.foco(), c.foco);
        // Cancels the refused insert so that the next case starts from a grid with no pending row.
        g.cancela();
    }
}

// The second post of the same group is refused by the model, quoting the row's NOMBRE, and the
// count shows it wrote no second row.
TEST_F(SeleccionTest, AGroupAlreadyHeldIsRefusedByNameAndWritesNothing) {
    const int t = cuenta("L", "G");
    auto s = abre("L", t);
    ASSERT_TRUE(agrega(*s, Rejilla::Grupos, "GRUPO_LINEA_ID", grupo, "Ferretería"));
    EXPECT_FALSE(agrega(*s, Rejilla::Grupos, "GRUPO_LINEA_ID", grupo, "Ferretería"));
    EXPECT_EQ(ui.texts().back(), "El grupo \"Ferretería\" ya se encuentra registrado.");
    EXPECT_EQ(escalar(s->transaccion(), "SELECT COUNT(*) FROM ZELTAR_GRUPOS_LINEAS"), "1");
}

// A write the database refuses, in each grid: a new row whose key another attachment holds
// uncommitted (refused by the unique index, with the plain duplicate message), or a stored row
// changed while another attachment holds it (a lock conflict, which reaches the caller). Right after,
// the list is what it was before the post; after Escape, "Aceptar" commits the list the committed
// selection makes.
TEST_F(SeleccionTest, AWriteTheDatabaseRefusesLeavesTheListAsItWas) {
    // A second group with its own line and article. It is the new key for the "grupo cambiado"
    // case, and it is not selected anywhere.
    int64_t grupo2 = 0, c1 = 0;
    sembrar([&](db::Transaction& tr) {
        grupo2 = seed::lineGroup(tr, "Jardín");
        c1 = seed::article(tr, {.key = "PAL-1", .name = "Pala", .lineId = seed::line(tr, "Palas", grupo2)});
    });
    // One refused write. A new key that another attachment inserted but has not committed, or a
    // committed row that another attachment updated but has not committed.
    struct Caso {
        const char* nombre;
        Rejilla rejilla;
        const char* tabla;
        const char* idCol;
        const char* clave;
        // Only the exclusion cases need a group. Excluding a1 changes the list only when something
        // lists a1.
        bool conGrupo;      // the group is in the committed selection beforehand
        int64_t guardado;   // the key of a committed row the user changes; 0: the user adds a row
        int64_t nuevo;      // the key the user posts
        const char* caja;   // the refusal's box; nullptr: the error reaches the caller
    };
    const Caso casos[] = {
        {"grupo nuevo", Rejilla::Grupos, "ZELTAR_GRUPOS_LINEAS", "ZELTAR_GRUPO_LINEA_ID", "GRUPO_LINEA_ID", false, 0,
         grupo, "El grupo ya se encuentra registrado."},
        {"línea nueva", Rejilla::Lineas, "ZELTAR_LINEAS_ARTICULOS", "ZELTAR_LINEA_ARTICULO_ID", "LINEA_ARTICULO_ID",
         false, 0, l1, "La línea ya se encuentra registrada."},
        {"artículo nuevo", Rejilla::Articulos, "ZELTAR_ARTICULOS", "ZELTAR_ARTICULO_ID", "ARTICULO_ID", false, 0, a1,
         "El artículo ya se encuentra registrado."},
        {"exclusión nueva", Rejilla::Excluidos, "ZELTAR_ARTICULOS_EXCLUIDOS", "ZELTAR_ARTICULO_EXC_ID", "ARTICULO_ID",
         true, 0, a1, "El artículo ya se encuentra registrado."},
        {"grupo cambiado", Rejilla::Grupos, "ZELTAR_GRUPOS_LINEAS", "ZELTAR_GRUPO_LINEA_ID", "GRUPO_LINEA_ID", false,
         grupo, grupo2, nullptr},
        {"línea cambiada", Rejilla::Lineas, "ZELTAR_LINEAS_ARTICULOS", "ZELTAR_LINEA_ARTICULO_ID",
         "LINEA_ARTICULO_ID", false, l1, l2, nullptr},
        {"artículo cambiado", Rejilla::Articulos, "ZELTAR_ARTICULOS", "ZELTAR_ARTICULO_ID", "ARTICULO_ID", false, a1,
         b1, nullptr},
        {"exclusión cambiada", Rejilla::Excluidos, "ZELTAR_ARTICULOS_EXCLUIDOS", "ZELTAR_ARTICULO_EXC_ID",
         "ARTICULO_ID", true, a1, a2, nullptr},
    };
    // Numbers the store codes, so each case gets its own account.
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const std::string codigo = "X" + std::to_string(++n);  // store codes are unique
        const int t = cuenta(codigo, "G");
        int64_t fila = 0;
        sembrar([&](db::Transaction& tr) {
            if (c.conGrupo) elige(tr, "ZELTAR_GRUPOS_LINEAS", "ZELTAR_GRUPO_LINEA_ID", "GRUPO_LINEA_ID", t, grupo);
            if (c.guardado) fila = elige(tr, c.tabla, c.idCol, c.clave, t, c.guardado);
        });
        // Another connection with its own transaction. What it writes and does not commit is the
        // conflict the dialog meets.
        auto otraCon = database.connect();
        db::Transaction tr2(*otraCon, db::TxOptions{db::Isolation::ReadCommitted, false, 0});
        tr2.start();
        // The UPDATE only takes a hold on the committed row; the column it sets does not matter.
        // The insert branch instead holds the new key uncommitted.
        if (c.guardado) {
            db::Query q(tr2, std::string("UPDATE ") + c.tabla + " SET USUARIO_ULT_MODIF = 'OTRO' WHERE " + c.idCol +
                                 " = :ID");
            q.setParam("ID", fila);
            q.execute();
        } else {
            elige(tr2, c.tabla, c.idCol, c.clave, t, c.nuevo);
        }
        // Opened after tr2 holds the row, so the dialog's rebuild and the reading of `antes` run
        // before the refused post.
        auto s = abre(codigo, t);
        const std::set<int64_t> antes = listados(s->transaccion(), t);
        ConjuntoFilas& g = s->rejilla(c.rejilla);
        if (c.guardado)
            g.mueveA(0);
        else
            g.inserta();
        g.pon(c.clave, c.nuevo);
        g.pon("NOMBRE", std::string("Otro"));
        // An insert that the unique index refuses shows the plain duplicate box without the row's
        // name. A lock conflict on a changed row throws db::Error to the caller and shows no box.
        if (c.caja) {
            EXPECT_FALSE(g.post());
            EXPECT_EQ(ui.texts().back(), c.caja);
        } else {
            EXPECT_THROW(g.post(), db::Error);
        }
        EXPECT_TRUE(g.editando());
        // Whichever way it was refused, the list is the same as before the post, because the list
        // step did not run or did not stay.
        EXPECT_EQ(listados(s->transaccion(), t), antes);
        g.cancela();
        // Ends the other attachment's hold before Aceptar, so that the commit and the rebuild
        // after it meet no conflict.
        tr2.rollback();
        ASSERT_TRUE(s->Aceptar());
        // The committed list is what the committed selection makes, unchanged by the cancelled
        // edit.
        EXPECT_EQ(listadosConfirmados(t), antes);
        s->Cierra();
    }
}

// Changing a line row from l1 to l2 removes l1's articles a1 and a2 and lists b1, in a single
// post.
TEST_F(SeleccionTest, ChangingALineRemovesTheOldOneAndAddsTheNewOne) {
    const int t = cuenta("L", "G");
    auto s = abre("L", t);
    ASSERT_TRUE(agrega(*s, Rejilla::Lineas, "LINEA_ARTICULO_ID", l1, "Martillos"));
    EXPECT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{a1, a2}));
    s->eligeLinea(l2);
    ASSERT_TRUE(s->lineasArt.post());
    EXPECT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{b1}));
    // The same key again changes nothing.
    s->lineasArt.edita();
    s->lineasArt.pon("LINEA_ARTICULO_ID", l2);
    ASSERT_TRUE(s->lineasArt.post());
    EXPECT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{b1}));
}

// For the key and name cells of the article and exclusion grids, text that names no article gives
// false. It shows the F4 text for that kind of search and names that same cell in foco().
TEST_F(SeleccionTest, AnUnknownKeyOrNameKeepsTheFocusOnItsCellOnBothArticleTabs) {
    const int t = cuenta("L", "G");
    auto s = abre("L", t);
    struct {
        Rejilla r;
        bool porClave;
        const char* foco;
        const char* mensaje;
    } casos[] = {
        {Rejilla::Articulos, true, "dbClaveArt", "Para buscar la refacción por medio de la clave oprima la tecla F4."},
        {Rejilla::Excluidos, true, "dbClaveArt1", "Para buscar la refacción por medio de la clave oprima la tecla F4."},
        {Rejilla::Articulos, false, "dbNombreArt", "Para buscar la refacción por medio del nombre oprima la tecla F4."},
        {Rejilla::Excluidos, false, "dbNombreArt1", "Para buscar la refacción por medio del nombre oprima la tecla F4."},
    };
    for (const auto& c : casos) {
        EXPECT_FALSE(c.porClave ? s->dejaCeldaClave(c.r, "NO-EXISTE") : s->dejaCeldaNombre(c.r, "No existe"));
        EXPECT_EQ(s->foco(), c.foco);
        EXPECT_EQ(ui.texts().back(), c.mensaje);
    }
    // A known key posts the row and lists the article.
    EXPECT_TRUE(s->dejaCeldaClave(Rejilla::Articulos, "PIN-1"));
    EXPECT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{b1}));
}

// The group holds l1, and both l1 and l2 are selected as lines, with b1 also held by its own
// article row. All three are listed before any line is deleted.
TEST_F(SeleccionTest, RemovingALineKeepsTheArticlesTheGroupOrASingleArticleStillHolds) {
    const int t = cuenta("L", "G");
    sembrar([&](db::Transaction& tr) {
        elige(tr, "ZELTAR_GRUPOS_LINEAS", "ZELTAR_GRUPO_LINEA_ID", "GRUPO_LINEA_ID", t, grupo);
        elige(tr, "ZELTAR_LINEAS_ARTICULOS", "ZELTAR_LINEA_ARTICULO_ID", "LINEA_ARTICULO_ID", t, l1);
        elige(tr, "ZELTAR_LINEAS_ARTICULOS", "ZELTAR_LINEA_ARTICULO_ID", "LINEA_ARTICULO_ID", t, l2);
        elige(tr, "ZELTAR_ARTICULOS", "ZELTAR_ARTICULO_ID", "ARTICULO_ID", t, b1);
    });
    auto s = abre("L", t);
    ASSERT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{a1, a2, b1}));
    ConjuntoFilas& lineas = s->rejilla(Rejilla::Lineas);
    // borra removes the row, so the next row moves to index 0. The --i wraps the unsigned i round
    // and ++i brings it back to 0. Every pass therefore deletes row 0, until cuantas() is 0.
    for (size_t i = 0; i < lineas.cuantas(); ++i) {
        lineas.mueveA(static_cast<int>(i));
        ASSERT_TRUE(lineas.borra());
        --i;
    }
    // L1 is held by the group, B1 by its single-article row.
    EXPECT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{a1, a2, b1}));
}

// The article row holds a1, and line l1, which holds a1, is also selected.
TEST_F(SeleccionTest, ChangingASingleArticleKeepsTheOldOneWhenItsLineHoldsIt) {
    const int t = cuenta("L", "G");
    sembrar([&](db::Transaction& tr) {
        elige(tr, "ZELTAR_LINEAS_ARTICULOS", "ZELTAR_LINEA_ARTICULO_ID", "LINEA_ARTICULO_ID", t, l1);
        elige(tr, "ZELTAR_ARTICULOS", "ZELTAR_ARTICULO_ID", "ARTICULO_ID", t, a1);
    });
    auto s = abre("L", t);
    // The current row's article changes from a1 to b1 by its key cell. a1 stays listed because l1
    // still holds it, and b1 is added.
    ASSERT_TRUE(s->dejaCeldaClave(Rejilla::Articulos, "PIN-1"));
    EXPECT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{a1, a2, b1}));
}

// Parameterised over the marketplace given to the variant seed. "ML" selects store "M", and any
// other value selects "S".
class ExclusionDeVariante : public SeleccionTest, public ::testing::WithParamInterface<std::string> {};

// Deleting the exclusion of a variant member, or changing its article (which takes it out of the
// exclusions as well), is refused with the variant text; the list and the exclusions stay.
TEST_P(ExclusionDeVariante, DeletingOrChangingTheExclusionOfAVariantArticleChangesNothing) {
    const std::string tienda = GetParam() == "ML" ? "M" : "S";
    const int t = cuenta(tienda, "G");
    sembrar([&](db::Transaction& tr) {
        elige(tr, "ZELTAR_GRUPOS_LINEAS", "ZELTAR_GRUPO_LINEA_ID", "GRUPO_LINEA_ID", t, grupo);
        elige(tr, "ZELTAR_ARTICULOS_EXCLUIDOS", "ZELTAR_ARTICULO_EXC_ID", "ARTICULO_ID", t, a1);
        // Marks the excluded a1 as a member of a variant for this account.
        variante(tr, GetParam(), t, a1);
    });
    auto s = abre(tienda, t);
    // The group holds a1 and a2, and a1 is excluded, so only a2 is listed.
    ASSERT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{a2}));
    // Each action returns true when it was refused as the test expects. For the delete, borra
    // gives false. For the key change, the key is found, so dejaCeldaClave gives true, but the
    // post is cancelled and the row stays editing.
    const std::function<bool()> acciones[] = {
        [&] { return !s->rejilla(Rejilla::Excluidos).borra(); },
        [&] { return s->dejaCeldaClave(Rejilla::Excluidos, "MAR-2") && s->articulosExc.editando(); },
    };
    for (const auto& rehusada : acciones) {
        // A fresh fake UI, so each action's box is the only text compared.
        ui = testkit::FakeUi();
        EXPECT_TRUE(rehusada());
        EXPECT_EQ(ui.texts(), std::vector<std::string>{"No se puede eliminar de la lista el artículo seleccionado "
                                                       "debido a que pertenece a una variante."});
        EXPECT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{a2}));
        EXPECT_EQ(articulosDe(s->transaccion(), "ZELTAR_ARTICULOS_EXCLUIDOS", t), (std::set<int64_t>{a1}));
    }
}

// The empty string stands for the Shopify flavour and "ML" for Mercado Libre, as the suite's name
// says.
INSTANTIATE_TEST_SUITE_P(ShopifyYMercadoLibre, ExclusionDeVariante, ::testing::Values("", "ML"));

// The same change as the variant test, but on an exclusion that no variant holds. It is accepted
// and posted.
TEST_F(SeleccionTest, ChangingAPlainExclusionListsTheOldArticleAndDropsTheNewOne) {
    const int t = cuenta("S", "G");
    sembrar([&](db::Transaction& tr) {
        elige(tr, "ZELTAR_GRUPOS_LINEAS", "ZELTAR_GRUPO_LINEA_ID", "GRUPO_LINEA_ID", t, grupo);
        elige(tr, "ZELTAR_ARTICULOS_EXCLUIDOS", "ZELTAR_ARTICULO_EXC_ID", "ARTICULO_ID", t, a1);
    });
    auto s = abre("S", t);
    ASSERT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{a2}));
    ASSERT_TRUE(s->dejaCeldaClave(Rejilla::Excluidos, "MAR-2"));
    EXPECT_FALSE(s->articulosExc.editando());
    // a1 leaves the exclusions and is listed again through the group. a2 becomes the exclusion and
    // leaves the list, which goes from {a2} to {a1}.
    EXPECT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{a1}));
    EXPECT_EQ(articulosDe(s->transaccion(), "ZELTAR_ARTICULOS_EXCLUIDOS", t), (std::set<int64_t>{a2}));
}

// The line l2 is posted in the transaction first. A pending group row with key 0 then makes
// Aceptar refuse with that grid's box, and nothing is committed, not even the line.
TEST_F(SeleccionTest, AceptarStopsAtARefusedCheckWithNothingCommitted) {
    const int t = cuenta("L", "G");
    auto s = abre("L", t);
    ASSERT_TRUE(agrega(*s, Rejilla::Lineas, "LINEA_ARTICULO_ID", l2, "Pinzas"));
    ConjuntoFilas& g = s->rejilla(Rejilla::Grupos);
    g.inserta();
    g.pon("GRUPO_LINEA_ID", int64_t{0});
    EXPECT_FALSE(s->Aceptar());
    EXPECT_EQ(ui.texts().back(), "Seleccione el grupo de líneas antes de continuar.");
    EXPECT_TRUE(listadosConfirmados(t).empty());
    g.cancela();
    // Once the pending row is cancelled, the same transaction commits. Its rebuild lists b1 from
    // l2.
    ASSERT_TRUE(s->Aceptar());
    EXPECT_EQ(listadosConfirmados(t), (std::set<int64_t>{b1}));
}

// "Aceptar" posts the grids in the order groups, lines, line list, articles, exclusions. With refused
// edits pending in two grids at once, the user sees the first grid's refusal (the line list's is a
// database error, which reaches the caller), both grids keep their edits and nothing is committed. A
// refused exclusion post comes after the chosen option is written: the transaction holds it, uncommitted.
TEST_F(SeleccionTest, AceptarStopsAtTheFirstRefusalInTheOrderOfTheGrids) {
    // One line, one article and one exclusion are committed, and the trigger refuses any line-list
    // update that sets INFO_ADICIONAL_1 to 'Rechazado'.
    const int t = cuenta("S", "G");
    sembrar([&](db::Transaction& tr) {
        elige(tr, "ZELTAR_LINEAS_ARTICULOS", "ZELTAR_LINEA_ARTICULO_ID", "LINEA_ARTICULO_ID", t, l2);
        elige(tr, "ZELTAR_ARTICULOS", "ZELTAR_ARTICULO_ID", "ARTICULO_ID", t, a1);
        elige(tr, "ZELTAR_ARTICULOS_EXCLUIDOS", "ZELTAR_ARTICULO_EXC_ID", "ARTICULO_ID", t, a2);
    });
    disparadorQueFalla("ZELTAR_CATEGORIAS_LINEAS", "BEFORE UPDATE", "NEW.INFO_ADICIONAL_1 = 'Rechazado'",
                       "Tipo rechazado");
    auto s = abre("S", t);
    // The line list must hold exactly one row, because the ListaLineas case edits row 0.
    ASSERT_EQ(s->listaLinea.cuantas(), 1u);
    enum class Pendiente { Grupos, Lineas, ListaLineas, Articulos, Excluidos };
    // Maps each pending kind to its dataset. Excluidos leaves the switch, which leaves every path
    // with a return.
    auto conjunto = [&](Pendiente p) -> ConjuntoFilas& {
        switch (p) {
            case Pendiente::Grupos: return s->rejilla(Rejilla::Grupos);
            case Pendiente::Lineas: return s->rejilla(Rejilla::Lineas);
            case Pendiente::ListaLineas: return s->listaLinea;
            case Pendiente::Articulos: return s->rejilla(Rejilla::Articulos);
            case Pendiente::Excluidos: break;
        }
        return s->rejilla(Rejilla::Excluidos);
    };
    // An edit its post refuses: a key not chosen yet, a product type the line list's trigger refuses,
    // an article the grid already holds.
    auto deja = [&](Pendiente p) {
        ConjuntoFilas& c = conjunto(p);
        switch (p) {
            case Pendiente::Grupos: c.inserta(); c.pon("GRUPO_LINEA_ID", int64_t{0}); break;
            case Pendiente::Lineas: c.inserta(); c.pon("LINEA_ARTICULO_ID", int64_t{0}); break;
            case Pendiente::ListaLineas: c.mueveA(0); c.pon("INFO_ADICIONAL_1", std::string("Rechazado")); break;
            case Pendiente::Articulos: c.inserta(); c.pon("ARTICULO_ID", a1); c.pon("NOMBRE", std::string("Martillo uña")); break;
            case Pendiente::Excluidos: c.inserta(); c.pon("ARTICULO_ID", a2); c.pon("NOMBRE", std::string("Martillo bola")); break;
        }
    };
    // In each case primera comes before segunda in Aceptar's posting order.
    const struct {
        Pendiente primera, segunda;
        const char* mensaje;  // the first grid's box, or a part of the error's text
    } casos[] = {
        {Pendiente::Grupos, Pendiente::Lineas, "Seleccione el grupo de líneas antes de continuar."},
        {Pendiente::Lineas, Pendiente::ListaLineas, "Seleccione la línea de artículos antes de continuar."},
        {Pendiente::ListaLineas, Pendiente::Articulos, "Tipo rechazado"},
        {Pendiente::Articulos, Pendiente::Excluidos, "El artículo \"Martillo uña\" ya se encuentra registrado."},
        {Pendiente::Grupos, Pendiente::Excluidos, "Seleccione el grupo de líneas antes de continuar."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.mensaje);
        // The later grid's edit is made first. So it is the order of the grids, not the order of
        // the edits, that decides which refusal the user sees.
        deja(c.segunda);
        deja(c.primera);
        const size_t cajas = ui.texts().size();
        std::string visto;
        // Most refusals show exactly one box and make Aceptar return false. The line-list refusal
        // is the trigger's error instead: it escapes Aceptar as db::Error and shows no box.
        try {
            EXPECT_FALSE(s->Aceptar());
            ASSERT_EQ(ui.texts().size(), cajas + 1);
            visto = ui.texts().back();
            EXPECT_EQ(visto, c.mensaje);
        } catch (const db::Error& e) {
            visto = e.what();
            EXPECT_EQ(ui.texts().size(), cajas);
        }
        // Checked for both outcomes. The expected text is the whole box, or a part of the error's
        // message.
        EXPECT_NE(visto.find(c.mensaje), std::string::npos) << visto;
        EXPECT_TRUE(conjunto(c.primera).editando());
        EXPECT_TRUE(conjunto(c.segunda).editando());
        // Checked through a committed read. Whatever the first post did in the transaction, no
        // commit happened.
        EXPECT_TRUE(listadosConfirmados(t).empty());
        // Both edits must be cancelled, or the next case's Aceptar would stop at a refusal left
        // over from this one.
        conjunto(c.primera).cancela();
        conjunto(c.segunda).cancela();
    }

    // The exclusion alone: the option is written before its post is refused, and not committed.
    db::Query(s->transaccion(), "UPDATE ZELTAR_TIENDAS_LINEA SET OPCION_SINCRONIZAR = NULL").execute();
    ASSERT_TRUE(agrega(*s, Rejilla::Grupos, "GRUPO_LINEA_ID", grupo, "Ferretería"));
    // a2 is already excluded, so this insert is refused as a duplicate. Exclusions are posted
    // last.
    deja(Pendiente::Excluidos);
    EXPECT_FALSE(s->Aceptar());
    EXPECT_EQ(ui.texts().back(), "El artículo \"Martillo bola\" ya se encuentra registrado.");
    // Aceptar wrote the option before it reached the exclusions. The value stays in the
    // uncommitted transaction.
    EXPECT_EQ(escalar(s->transaccion(), "SELECT OPCION_SINCRONIZAR FROM ZELTAR_TIENDAS_LINEA"), "G");
    {
        // A separate transaction sees neither the group added at 652 nor any listed article, so
        // Aceptar committed nothing.
        db::Transaction tr(*con);
        tr.start();
        EXPECT_EQ(escalar(tr, "SELECT COUNT(*) FROM ZELTAR_GRUPOS_LINEAS"), "0");
        EXPECT_TRUE(listados(tr, t).empty());
    }
    s->rejilla(Rejilla::Excluidos).cancela();
    ASSERT_TRUE(s->Aceptar());
    // The group lists a1 and a2, the line lists b1, the single article a1 is already there, and
    // the excluded a2 is removed, which leaves {a1, b1}.
    EXPECT_EQ(listadosConfirmados(t), (std::set<int64_t>{a1, b1}));
}

// An incremental list step the database refuses is undone as a whole (its savepoint) and told; the
// post that ran it goes on. A group whose article's list insert a trigger refuses is stored, and the
// list keeps what it held before the step.
TEST_F(SeleccionTest, AGroupWhoseListStepFailsIsStoredAndTheFailureTold) {
    const int t = cuenta("L", "G");
    // The committed line is l2. The trigger refuses a2's list insert, which does not affect the
    // opening rebuild of l2.
    auto s = abreConLineaYRechazo("L", t, l2, "ZELTAR_CATEGORIAS_ARTICULOS", "NEW.ARTICULO_ID = " + std::to_string(a2));
    ASSERT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{b1}));
    const size_t cajas = ui.texts().size();
    // The post succeeds even though its list step fails, and the box for that step is shown.
    EXPECT_TRUE(agrega(*s, Rejilla::Grupos, "GRUPO_LINEA_ID", grupo, "Ferretería"));
    // The box starts with the insert failure's text, followed by the trigger's message.
    esperaAviso(cajas, "Error al insertar datos.\r");
    EXPECT_FALSE(s->rejilla(Rejilla::Grupos).editando());
    EXPECT_EQ(escalar(s->transaccion(), "SELECT GRUPO_LINEA_ID FROM ZELTAR_GRUPOS_LINEAS WHERE TIENDA_LINEA_ID = " +
                                            std::to_string(t)),
              std::to_string(grupo));
    // a1, whose insert would have succeeded, is not listed either. The whole group step was
    // undone, not only a2's insert.
    EXPECT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{b1}));
}

// Entering "Lista Líneas" rebuilds the line list; an insert there the database refuses is told with
// its own text and the line list stays as it was.
TEST_F(SeleccionTest, ARefusedLineListInsertIsToldAndTheLineListStaysAsItWas) {
    // The committed line l1 puts l1 in the line list. The trigger refuses only a line-list row for
    // l2.
    const int t = cuenta("S", "G");
    auto s = abreConLineaYRechazo("S", t, l1, "ZELTAR_CATEGORIAS_LINEAS", "NEW.LINEA_ARTICULO_ID = " + std::to_string(l2));
    const std::string lineas = "SELECT LIST(LINEA_ARTICULO_ID) FROM ZELTAR_CATEGORIAS_LINEAS WHERE TIENDA_LINEA_ID = " +
                               std::to_string(t);
    ASSERT_EQ(escalar(s->transaccion(), lineas), std::to_string(l1));
    // b1 belongs to l2. Listing it gives the line list a reason to add l2 the next time it is
    // rebuilt.
    ASSERT_TRUE(agrega(*s, Rejilla::Articulos, "ARTICULO_ID", b1, "Pinza corte"));
    const size_t cajas = ui.texts().size();
    s->EntraListaLineas();
    // The line list has its own failure text, which differs from the article list's.
    esperaAviso(cajas, "Error al insertar datos lìnea.\r");
    EXPECT_EQ(escalar(s->transaccion(), lineas), std::to_string(l1));
    ASSERT_EQ(s->listaLinea.cuantas(), 1u);
}

// A group step of the rebuild that fails (a trigger refuses one article's list insert) is rolled
// back and told; the rebuild then deletes nothing, so listed rows keep their category, classifier and
// parameter, and "Aceptar" says the list is still to be completed. Once the step can run, the next
// "Aceptar" completes it.
TEST_F(SeleccionTest, AFailedRebuildStepDeletesNoListRow) {
    const int t = cuenta("L", "G");
    sembrar([&](db::Transaction& tr) {
        elige(tr, "ZELTAR_GRUPOS_LINEAS", "ZELTAR_GRUPO_LINEA_ID", "GRUPO_LINEA_ID", t, grupo);
        // Gives a1 and b1 list rows that carry a category, a classifier and a parameter. b1 is not
        // held by the group, so a complete rebuild would remove its row.
        for (const int64_t a : {a1, b1}) {
            db::Query q(tr, "INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, "
                            "TIENDA_LINEA_ID, VALIDADO, CLAVE_CATEGORIA, CLASIFICADOR, PARAMETRO1) "
                            "VALUES (:ID, :A, :T, 'S', 'MLM1', 'Tipo', 'P1')");
            q.setParam("ID", seed::newId(tr));
            q.setParam("A", a);
            q.setParam("T", t);
            q.execute();
        }
    });
    // The group step of the rebuild must insert a2, so this trigger makes that step fail.
    disparadorQueFalla("ZELTAR_CATEGORIAS_ARTICULOS", "BEFORE INSERT", "NEW.ARTICULO_ID = " + std::to_string(a2),
                       "Lista rechazada");
    const std::string sql = "SELECT ARTICULO_ID || '|' || CLAVE_CATEGORIA || '|' || CLASIFICADOR || '|' || PARAMETRO1 "
                            "FROM ZELTAR_CATEGORIAS_ARTICULOS WHERE TIENDA_LINEA_ID = " + std::to_string(t) +
                            " ORDER BY ARTICULO_ID";
    // Reads the list rows as "id|category|classifier|parameter", ordered by article, so whole rows
    // can be compared.
    auto filasLista = [&](db::Transaction& tr) {
        std::vector<std::string> out;
        db::Query q(tr, sql);
        q.execute();
        while (q.next()) out.push_back(q.field(0).asString());
        return out;
    };
    const std::vector<std::string> guardadas = {std::to_string(a1) + "|MLM1|Tipo|P1",
                                                std::to_string(b1) + "|MLM1|Tipo|P1"};

    auto s = abre("L", t);
    // After the failed step, both seeded rows are kept with their values. This includes b1, which
    // the selection no longer holds.
    EXPECT_EQ(filasLista(s->transaccion()), guardadas);
    // The box is the one from the opening rebuild, shown before any user action.
    ASSERT_FALSE(ui.texts().empty());
    EXPECT_EQ(ui.texts().back().rfind("Error al insertar datos.\r", 0), 0u) << ui.texts().back();
    // Aceptar commits and returns true. It then tells the user that the list is incomplete,
    // because the rebuild after the commit failed at the same step.
    ASSERT_TRUE(s->Aceptar());
    EXPECT_EQ(ui.texts().back(), "La información se guardó, pero la lista de artículos no se pudo actualizar por "
                                 "completo. Oprima Aceptar de nuevo para completarla.");
    EXPECT_EQ(filasLista(s->transaccion()), guardadas);
    s->Cierra();

    // Dropped by the name under which disparadorQueFalla created the trigger, so that the group
    // step can run.
    sembrar([](db::Transaction& tr) { tr.executeImmediate("DROP TRIGGER PRUEBA_FALLA_TR"); });
    auto otra = abre("L", t);
    ASSERT_TRUE(otra->Aceptar());
    EXPECT_EQ(ui.texts().back(), "La información se guardo correctamente.");
    // With the step able to run, the complete rebuild lists the group's a1 and a2 and removes b1.
    EXPECT_EQ(listadosConfirmados(t), (std::set<int64_t>{a1, a2}));
}

// The view follows the store code. "S3" also gets the "Lista Líneas" tab, "M" has four list
// columns with the category third, and local pictures are offered for "G" but not for "M".
TEST_F(SeleccionTest, TheViewFollowsTheStoreCode) {
    EXPECT_TRUE(vistaDe("S").listaLineas);
    EXPECT_TRUE(vistaDe("S3").listaLineas);
    EXPECT_FALSE(vistaDe("M").listaLineas);
    EXPECT_EQ(vistaDe("S").alturaPanel8, 138);
    EXPECT_EQ(vistaDe("M").columnas.size(), 4u);
    EXPECT_EQ(vistaDe("M").columnas[2], (ColumnaLista{"CLAVE_CATEGORIA", 20, "Categoría"}));
    EXPECT_EQ(vistaDe("S2").columnas.back(), (ColumnaLista{"CLASIFICADOR", 20, "Tipo de producto"}));
    EXPECT_EQ(vistaDe("L").columnas.size(), 2u);
    EXPECT_TRUE(vistaDe("G").imagenesLocales);
    EXPECT_FALSE(vistaDe("M").imagenesLocales);
}

// The server clock is fixed only after the showing. So the stamp below can only come from the
// list-grid edit, not from the time read at Inicializa.
TEST_F(SeleccionTest, AnEditOfTheCategoryCellStampsTheServerTime) {
    const int t = cuenta("M", "T");
    auto s = abre("M", t);
    s->relojServidor = [] { return db::Timestamp{2026, 2, 1, 9, 30, 0, 0}; };
    // Under "T" every active article is listed, so the list grid has a current row to edit.
    ASSERT_FALSE(s->listaArt.vacio());
    s->listaArt.pon("CLAVE_CATEGORIA", std::string("MLM1234"));
    ASSERT_TRUE(s->listaArt.post());
    EXPECT_EQ(escalar(s->transaccion(),
                      "SELECT FECHA_HORA_ULT_MODIF FROM ZELTAR_CATEGORIAS_ARTICULOS WHERE CLAVE_CATEGORIA = 'MLM1234'"),
              "2026-02-01 09:30:00");
}

// A category seeded without a description. Its lookup returns the empty text.
TEST_F(SeleccionTest, KeysOnlyForMercadoLibreAndAnEmptyDescriptionForACategoryWithoutOne) {
    sembrar([](db::Transaction& tr) {
        tr.executeImmediate("INSERT INTO ZELTAR_MERCLIBRE_CATEGORIAS (CATEGORIA_ID, CLAVE_CATEGORIA) "
                            "VALUES (-77, 'SIN-DESC')");
    });
    const int m = cuenta("M", "T"), s2 = cuenta("S2", "T");
    auto ml = abre("M", m);
    EXPECT_TRUE(ml->ofreceClaves());
    EXPECT_EQ(ml->descripcionCategoria("SIN-DESC"), "");
    // "S2" is not a Mercado Libre account, so the keys button is not offered.
    EXPECT_FALSE(abre("S2", s2)->ofreceClaves());
}

}  // namespace
}  // namespace sorvex::articles::test
