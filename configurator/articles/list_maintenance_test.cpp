// The article-list builder as the configurator drives it: group, line and exclusion operations,
// variants kept out, the rebuild per option, the line list and an operation that fails.
#include "shared/article_list.h"

#include "configurator/articles/articles_test_support.h"

namespace sorvex::articles::test {
namespace {

// Fixture whose constructor opens one transaction and seeds it; every test reads and writes
// through that same transaction.
class MantenimientoListaTest : public ArticulosDbTest {
protected:
    db::Transaction tr{*con};
    // Collects each message that the list builder passes to its avisar callback, so a test can
    // count and inspect reported errors.
    std::vector<std::string> avisos;
    int64_t grupo = 0, l1 = 0, l2 = 0, a1 = 0, a2 = 0, b1 = 0, inactivo = 0;
    // Fixed clock handed to the builder through ahora; the variant test expects exclusion rows
    // stamped with exactly this time.
    const db::Timestamp estacion{2026, 1, 15, 10, 0, 0, 0};

    // Seeds one group holding only line l1; l2 belongs to no group. a1, a2 and inactivo sit in l1,
    // b1 in l2, and inactivo carries status "B".
    MantenimientoListaTest() {
        tr.start();
        grupo = seed::lineGroup(tr, "Ferretería");
        l1 = seed::line(tr, "Martillos", grupo);
        l2 = seed::line(tr, "Pinzas");
        a1 = seed::article(tr, {.name = "Martillo uña", .lineId = l1});
        a2 = seed::article(tr, {.name = "Martillo bola", .lineId = l1});
        b1 = seed::article(tr, {.name = "Pinza corte", .lineId = l2});
        inactivo = seed::article(tr, {.name = "Martillo viejo", .lineId = l1, .status = "B"});
    }

    // Builds a fresh builder for a store code over the fixture's transaction; validadoAlInsertar
    // is on, and the group test expects inserted rows to carry VALIDADO = 'S'.
    ListaArticulos lista(const std::string& tienda) {
        return ListaArticulos({.tr = tr,
                               .avisar = [this](const std::string& m) { avisos.push_back(m); },
                               .ahora = [this] { return estacion; },
                               .tienda = tienda,
                               .variantesEnTodos = true,
                               .validadoAlInsertar = true});
    }
    int cuentaEnTr(const std::string& code, const std::string& opcion) { return cuentaEn(tr, code, opcion); }
    void grupoDe(int t) { elige(tr, "ZELTAR_GRUPOS_LINEAS", "ZELTAR_GRUPO_LINEA_ID", "GRUPO_LINEA_ID", t, grupo); }
    void excluye(int t, int64_t a) {
        elige(tr, "ZELTAR_ARTICULOS_EXCLUIDOS", "ZELTAR_ARTICULO_EXC_ID", "ARTICULO_ID", t, a);
    }
};

// Under option "G", a2 is excluded and inactivo has status "B", so adding the group must list only
// a1.
TEST_F(MantenimientoListaTest, AddingAGroupListsItsActiveNotExcludedArticlesConfirmed) {
    const int t = cuentaEnTr("L", "G");
    excluye(t, a2);
    grupoDe(t);
    EXPECT_TRUE(lista("L").RegistrarDatosG("I", static_cast<int>(grupo), t));
    EXPECT_EQ(listados(tr, t), (std::set<int64_t>{a1}));
    EXPECT_EQ(escalar(tr, "SELECT VALIDADO FROM ZELTAR_CATEGORIAS_ARTICULOS"), "S");
}

// One variant case: the store code, the variant type, whether a1 already has a list row before the
// line is added, and whether a1 must end up excluded.
struct CasoVariante {
    const char* tienda;
    const char* tipo;
    bool listadoAntes;
    bool excluido;
};

TEST_F(MantenimientoListaTest, VariantArticlesOfTheAccountBecomeExclusionsInsteadOfListRows) {
    // For example, "S" starts with a1 listed and expects the row removed and an exclusion added,
    // while "S2" starts unlisted and expects a1 listed with no exclusion.
    const CasoVariante casos[] = {
        {"S", "", true, true},      {"S2", "", false, false}, {"M", "ML", false, true},
        {"M2", "ML", true, true},   {"O", "WC", false, true}, {"O2", "WC", false, false},
    };
    for (const auto& c : casos) {
        const int t = cuentaEnTr(c.tienda, "G");
        variante(tr, c.tipo, t, a1);
        if (c.listadoAntes) {
            db::Query q(tr, "INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, "
                            "TIENDA_LINEA_ID, VALIDADO) VALUES (GEN_ID(ID_CATALOGOS, 1), :A, :T, 'S')");
            q.setParam("A", a1);
            q.setParam("T", t);
            q.execute();
        }
        lista(c.tienda).RegistrarDatosL("I", static_cast<int>(l1), t);
        // Labels any failure with the store code, plus " listado" for the pre-listed cases.
        SCOPED_TRACE(std::string(c.tienda) + (c.listadoAntes ? " listado" : ""));
        EXPECT_EQ(listados(tr, t).count(a1), c.excluido ? 0u : 1u);
        // The exclusion must be one the builder created for the variant, marked by creator
        // 'VARIANTE' and the fixed clock time.
        EXPECT_EQ(articulosDe(tr, "ZELTAR_ARTICULOS_EXCLUIDOS", t, " AND USUARIO_CREADOR = 'VARIANTE' "
                                                                 "AND FECHA_HORA_CREACION = '2026-01-15 10:00:00'")
                      .count(a1),
                  c.excluido ? 1u : 0u);
    }
}

// Removing an exclusion ("E") relists a1 only for the account whose chosen group contains it; the
// account with no selection stays empty.
TEST_F(MantenimientoListaTest, RemovingAnExclusionPutsTheArticleBackOnlyWhenTheSelectionHoldsIt) {
    const int conGrupo = cuentaEnTr("L", "G");
    grupoDe(conGrupo);
    const int sinNada = cuentaEnTr("E", "G");
    EXPECT_TRUE(lista("L").RegistrarDatosAE("E", static_cast<int>(a1), conGrupo));
    EXPECT_TRUE(lista("E").RegistrarDatosAE("E", static_cast<int>(a1), sinNada));
    EXPECT_EQ(listados(tr, conGrupo), (std::set<int64_t>{a1}));
    EXPECT_TRUE(listados(tr, sinNada).empty());
    // An exclusion added takes it out again.
    EXPECT_TRUE(lista("L").RegistrarDatosAE("I", static_cast<int>(a1), conGrupo));
    EXPECT_TRUE(listados(tr, conGrupo).empty());
}

// Under option "T", the rebuild lists every active article, including b1 even though it is
// excluded.
TEST_F(MantenimientoListaTest, TheRebuildFollowsTheOptionAndKeepsTheColumnsOfSurvivingRows) {
    const int t = cuentaEnTr("L", "T");
    excluye(t, b1);
    auto l = lista("L");
    l.BuscarArticulosLocales(t);
    EXPECT_EQ(listados(tr, t), (std::set<int64_t>{a1, a2, b1}));  // excluded ones too under 'T'
    // Sets the extra columns on all three rows; after a2 is deactivated, the second rebuild drops
    // a2 but keeps the columns on the two surviving rows, hence the count of 2.
    tr.executeImmediate("UPDATE ZELTAR_CATEGORIAS_ARTICULOS SET CLASIFICADOR = 'Herramienta', PARAMETRO1 = 'Acme'");
    tr.executeImmediate("UPDATE ARTICULOS SET ESTATUS = 'B' WHERE ARTICULO_ID = " + std::to_string(a2));
    l.BuscarArticulosLocales(t);
    EXPECT_EQ(listados(tr, t), (std::set<int64_t>{a1, b1}));
    EXPECT_EQ(escalar(tr, "SELECT COUNT(*) FROM ZELTAR_CATEGORIAS_ARTICULOS WHERE CLASIFICADOR = 'Herramienta' "
                          "AND PARAMETRO1 = 'Acme'"),
              "2");
    // A row deleted and inserted again loses them.
    l.RegistrarDatosA("E", static_cast<int>(a1), t);
    l.RegistrarDatosA("I", static_cast<int>(a1), t);
    EXPECT_EQ(escalar(tr, "SELECT CLASIFICADOR FROM ZELTAR_CATEGORIAS_ARTICULOS WHERE ARTICULO_ID = " +
                              std::to_string(a1)),
              "");
    // With an empty sync option, the rebuild leaves the account with no listed articles.
    tr.executeImmediate("UPDATE ZELTAR_TIENDAS_LINEA SET OPCION_SINCRONIZAR = '' WHERE TIENDA_LINEA_ID = " +
                        std::to_string(t));
    l.BuscarArticulosLocales(t);
    EXPECT_TRUE(listados(tr, t).empty());
}

// Only a1 (line l1) is listed at first, so the first rebuild creates just the l1 row, and the
// update below marks only that row.
TEST_F(MantenimientoListaTest, TheLineListFollowsTheListedArticlesAndKeepsProductTypes) {
    const int t = cuentaEnTr("S", "G");
    auto l = lista("S");
    l.RegistrarDatosA("I", static_cast<int>(a1), t);
    ASSERT_TRUE(l.ReconstruyeListaLineas(t));
    tr.executeImmediate("UPDATE ZELTAR_CATEGORIAS_LINEAS SET INFO_ADICIONAL_1 = 'Martillos de uña'");
    l.RegistrarDatosA("I", static_cast<int>(b1), t);
    ASSERT_TRUE(l.ReconstruyeListaLineas(t));
    EXPECT_EQ(escalar(tr, "SELECT INFO_ADICIONAL_1 FROM ZELTAR_CATEGORIAS_LINEAS WHERE LINEA_ARTICULO_ID = " +
                              std::to_string(l1)),
              "Martillos de uña");
    EXPECT_EQ(escalar(tr, "SELECT COALESCE(INFO_ADICIONAL_1, '') FROM ZELTAR_CATEGORIAS_LINEAS WHERE "
                          "LINEA_ARTICULO_ID = " + std::to_string(l2)),
              "");
    // Removing a1 leaves only b1, so after the rebuild only the l2 line row remains.
    l.RegistrarDatosA("E", static_cast<int>(a1), t);
    ASSERT_TRUE(l.ReconstruyeListaLineas(t));
    EXPECT_EQ(escalar(tr, "SELECT COUNT(*) FROM ZELTAR_CATEGORIAS_LINEAS"), "1");
}

TEST_F(MantenimientoListaTest, AFailedOperationRollsBackToItsSavepointAndReportsTheError) {
    const int t = cuentaEnTr("L", "G");
    auto l = lista("L");
    l.RegistrarDatosA("I", static_cast<int>(b1), t);
    // A trigger that refuses the second insert of the group's lines.
    tr.executeImmediate(
        "CREATE EXCEPTION PRUEBA_FALLA 'falla de prueba'");
    tr.commit();
    tr.start();
    // Refuses any insert of a2, so adding line l1 fails partway through.
    tr.executeImmediate("CREATE TRIGGER PRUEBA_BI FOR ZELTAR_CATEGORIAS_ARTICULOS BEFORE INSERT AS BEGIN "
                        "IF (NEW.ARTICULO_ID = " + std::to_string(a2) + ") THEN EXCEPTION PRUEBA_FALLA; END");
    tr.commit();
    tr.start();
    // The failure makes the call return false and send one message carrying the exception text,
    // and the savepoint rollback also undoes a1's insert, leaving only b1 listed.
    EXPECT_FALSE(l.RegistrarDatosL("I", static_cast<int>(l1), t));
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_NE(avisos[0].find("falla de prueba"), std::string::npos);
    EXPECT_EQ(listados(tr, t), (std::set<int64_t>{b1}));
}

}  // namespace
}  // namespace sorvex::articles::test
