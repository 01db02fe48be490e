// The store article selection: the option and its switch, the selection events of the four grids,
// "Aceptar", and the list they keep in step.
#include "configurator/articles/selection.h"

#include "configurator/articles/articles_test_support.h"

namespace sorvex::articles::test {
namespace {

const std::string kPregunta =
    "Cambio la configuración se eliminaran las imágenes registradas con anterioridad. ¿Desea continuar?";

class SeleccionTest : public ArticulosDbTest {
protected:
    int64_t grupo = 0, l1 = 0, l2 = 0, a1 = 0, a2 = 0, b1 = 0, inactivo = 0;

    SeleccionTest() {
        sembrar([&](db::Transaction& tr) {
            grupo = seed::lineGroup(tr, "Ferretería");
            l1 = seed::line(tr, "Martillos", grupo);
            l2 = seed::line(tr, "Pinzas");
            a1 = seed::article(tr, {.key = "MAR-1", .name = "Martillo uña", .lineId = l1});
            a2 = seed::article(tr, {.key = "MAR-2", .name = "Martillo bola", .lineId = l1});
            b1 = seed::article(tr, {.key = "PIN-1", .name = "Pinza corte", .lineId = l2});
            inactivo = seed::article(tr, {.key = "MAR-9", .name = "Martillo viejo", .lineId = l1, .status = "B"});
        });
    }

    std::unique_ptr<SeleccionArticulos> abre(const std::string& tienda, int id) {
        auto s = std::make_unique<SeleccionArticulos>(*con, ui);
        s->Tienda = tienda;
        s->TiendaLineaId = id;
        s->relojEstacion = [] { return db::Timestamp{2026, 1, 15, 10, 0, 0, 0}; };
        s->Inicializa();
        return s;
    }

    // Adds a row to a grid with that key (and name) and posts it.
    static bool agrega(SeleccionArticulos& s, Rejilla r, const char* clave, int64_t valor, const std::string& nombre) {
        ConjuntoFilas& c = s.rejilla(r);
        c.inserta();
        c.pon(clave, valor);
        c.pon("NOMBRE", nombre);
        return c.post();
    }
};

TEST_F(SeleccionTest, NewAccountWithoutOptionTakesAGroupAsksOnceAndAceptarCommitsIt) {
    const int t = cuenta("S");
    ui.answerNext(true);
    auto s = abre("S", t);
    EXPECT_FALSE(s->todos());
    EXPECT_EQ(ui.texts(), std::vector<std::string>{kPregunta});
    EXPECT_EQ(escalar(s->transaccion(), "SELECT OPCION_SINCRONIZAR FROM ZELTAR_TIENDAS_LINEA"), "G");
    ASSERT_TRUE(s->Aceptar());
    EXPECT_EQ(ui.texts().back(), "La información se guardo correctamente.");
    s->Cierra();
    db::Transaction tr(*con);
    tr.start();
    EXPECT_EQ(escalar(tr, "SELECT OPCION_SINCRONIZAR FROM ZELTAR_TIENDAS_LINEA"), "G");
}

TEST_F(SeleccionTest, AllArticlesDisablesTheGridsAndListsEveryActiveArticle) {
    const int t = cuenta("L", "G");
    auto s = abre("L", t);
    s->eligeTodos(true);
    EXPECT_FALSE(s->rejillasHabilitadas());
    EXPECT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{a1, a2, b1}));
    // Under 'T' a selection event checks nothing and maintains no list.
    ConjuntoFilas& g = s->rejilla(Rejilla::Grupos);
    g.inserta();
    g.pon("GRUPO_LINEA_ID", int64_t{0});
    EXPECT_TRUE(ui.texts().empty());
}

TEST_F(SeleccionTest, SwitchToGroupAnsweredNoKeepsGroupAndLeavesTheListUntilTheRebuild) {
    const int t = cuenta("L", "T");
    auto s = abre("L", t);
    ASSERT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{a1, a2, b1}));
    ui.answerNext(false);
    s->eligeTodos(false);
    EXPECT_EQ(escalar(s->transaccion(), "SELECT OPCION_SINCRONIZAR FROM ZELTAR_TIENDAS_LINEA"), "G");
    EXPECT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{a1, a2, b1}));
    ASSERT_TRUE(s->Aceptar());  // commits, then rebuilds under 'G' with nothing selected
    EXPECT_TRUE(listados(s->transaccion(), t).empty());
}

TEST_F(SeleccionTest, SwitchToGroupAnsweredYesRemovesWhatTheSelectionDoesNotHold) {
    const int t = cuenta("L", "T");
    sembrar([&](db::Transaction& tr) { elige(tr, "ZELTAR_LINEAS_ARTICULOS", "ZELTAR_LINEA_ARTICULO_ID",
                                             "LINEA_ARTICULO_ID", t, l2); });
    auto s = abre("L", t);
    ui.answerNext(true);
    s->eligeTodos(false);
    EXPECT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{b1}));
}

TEST_F(SeleccionTest, CancelRollsEverythingBack) {
    const int t = cuenta("L", "G");
    auto s = abre("L", t);
    ASSERT_TRUE(agrega(*s, Rejilla::Grupos, "GRUPO_LINEA_ID", grupo, "Ferretería"));
    EXPECT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{a1, a2}));
    s->Cierra();
    EXPECT_TRUE(listadosConfirmados(t).empty());
}

struct CasoClaveCero {
    Rejilla rejilla;
    const char* clave;
    const char* mensaje;
    const char* foco;
};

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
        g.cancela();
    }
}

TEST_F(SeleccionTest, AGroupAlreadyHeldIsRefusedByNameAndWritesNothing) {
    const int t = cuenta("L", "G");
    auto s = abre("L", t);
    ASSERT_TRUE(agrega(*s, Rejilla::Grupos, "GRUPO_LINEA_ID", grupo, "Ferretería"));
    EXPECT_FALSE(agrega(*s, Rejilla::Grupos, "GRUPO_LINEA_ID", grupo, "Ferretería"));
    EXPECT_EQ(ui.texts().back(), "El grupo \"Ferretería\" ya se encuentra registrado.");
    EXPECT_EQ(escalar(s->transaccion(), "SELECT COUNT(*) FROM ZELTAR_GRUPOS_LINEAS"), "1");
}

TEST_F(SeleccionTest, AGroupAnotherAttachmentHoldsUncommittedGivesThePlainDuplicateMessage) {
    const int t = cuenta("L", "G");
    auto otraCon = database.connect();
    db::Transaction tr2(*otraCon, db::TxOptions{db::Isolation::ReadCommitted, false, 0});
    tr2.start();
    elige(tr2, "ZELTAR_GRUPOS_LINEAS", "ZELTAR_GRUPO_LINEA_ID", "GRUPO_LINEA_ID", t, grupo);
    auto s = abre("L", t);
    EXPECT_FALSE(agrega(*s, Rejilla::Grupos, "GRUPO_LINEA_ID", grupo, "Ferretería"));
    EXPECT_EQ(ui.texts().back(), "El grupo ya se encuentra registrado.");
    tr2.rollback();
}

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
    for (size_t i = 0; i < lineas.cuantas(); ++i) {
        lineas.mueveA(static_cast<int>(i));
        ASSERT_TRUE(lineas.borra());
        --i;
    }
    // L1 is held by the group, B1 by its single-article row.
    EXPECT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{a1, a2, b1}));
}

TEST_F(SeleccionTest, ChangingASingleArticleKeepsTheOldOneWhenItsLineHoldsIt) {
    const int t = cuenta("L", "G");
    sembrar([&](db::Transaction& tr) {
        elige(tr, "ZELTAR_LINEAS_ARTICULOS", "ZELTAR_LINEA_ARTICULO_ID", "LINEA_ARTICULO_ID", t, l1);
        elige(tr, "ZELTAR_ARTICULOS", "ZELTAR_ARTICULO_ID", "ARTICULO_ID", t, a1);
    });
    auto s = abre("L", t);
    ASSERT_TRUE(s->dejaCeldaClave(Rejilla::Articulos, "PIN-1"));
    EXPECT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{a1, a2, b1}));
}

class ExclusionDeVariante : public SeleccionTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ExclusionDeVariante, DeletingTheExclusionOfAVariantArticleChangesNothing) {
    const std::string tienda = GetParam() == "ML" ? "M" : "S";
    const int t = cuenta(tienda, "G");
    sembrar([&](db::Transaction& tr) {
        elige(tr, "ZELTAR_GRUPOS_LINEAS", "ZELTAR_GRUPO_LINEA_ID", "GRUPO_LINEA_ID", t, grupo);
        elige(tr, "ZELTAR_ARTICULOS_EXCLUIDOS", "ZELTAR_ARTICULO_EXC_ID", "ARTICULO_ID", t, a1);
        variante(tr, GetParam(), t, a1);
    });
    auto s = abre(tienda, t);
    ASSERT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{a2}));
    EXPECT_FALSE(s->rejilla(Rejilla::Excluidos).borra());
    EXPECT_EQ(ui.texts().back(),
              "No se puede eliminar de la lista el artículo seleccionado debido a que pertenece a una variante.");
    EXPECT_EQ(listados(s->transaccion(), t), (std::set<int64_t>{a2}));
    EXPECT_EQ(articulosDe(s->transaccion(), "ZELTAR_ARTICULOS_EXCLUIDOS", t), (std::set<int64_t>{a1}));
}

INSTANTIATE_TEST_SUITE_P(ShopifyYMercadoLibre, ExclusionDeVariante, ::testing::Values("", "ML"));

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
    ASSERT_TRUE(s->Aceptar());
    EXPECT_EQ(listadosConfirmados(t), (std::set<int64_t>{b1}));
}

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

TEST_F(SeleccionTest, AnEditOfTheCategoryCellStampsTheServerTime) {
    const int t = cuenta("M", "T");
    auto s = abre("M", t);
    s->relojServidor = [] { return db::Timestamp{2026, 2, 1, 9, 30, 0, 0}; };
    ASSERT_FALSE(s->listaArt.vacio());
    s->listaArt.pon("CLAVE_CATEGORIA", std::string("MLM1234"));
    ASSERT_TRUE(s->listaArt.post());
    EXPECT_EQ(escalar(s->transaccion(),
                      "SELECT FECHA_HORA_ULT_MODIF FROM ZELTAR_CATEGORIAS_ARTICULOS WHERE CLAVE_CATEGORIA = 'MLM1234'"),
              "2026-02-01 09:30:00");
}

TEST_F(SeleccionTest, KeysOnlyForMercadoLibreAndAnEmptyDescriptionForACategoryWithoutOne) {
    sembrar([](db::Transaction& tr) {
        tr.executeImmediate("INSERT INTO ZELTAR_MERCLIBRE_CATEGORIAS (CATEGORIA_ID, CLAVE_CATEGORIA) "
                            "VALUES (-77, 'SIN-DESC')");
    });
    const int m = cuenta("M", "T"), s2 = cuenta("S2", "T");
    auto ml = abre("M", m);
    EXPECT_TRUE(ml->ofreceClaves());
    EXPECT_EQ(ml->descripcionCategoria("SIN-DESC"), "");
    EXPECT_FALSE(abre("S2", s2)->ofreceClaves());
}

}  // namespace
}  // namespace sorvex::articles::test
