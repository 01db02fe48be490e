// The article-list builder: mark, confirm, add and sweep; groups, lines, single articles and
// exclusions; variant members of the accounts that keep them out.
#include "engine/core/article_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/core/article_test_support.h"
#include "tests/support/plans.h"

namespace sorvex::engine::article_test {
namespace {

// Fixture with one line group holding line1, and line2 seeded without a group. Tests add articles,
// selection rows and list rows for an account, call the rebuild and read the account's list back
// through list() and articles().
class ArticleListTest : public ArticleDbTest {
protected:
    int64_t group = 0, line1 = 0, line2 = 0;

    ArticleListTest() {
        group = seed::lineGroup(tr(), "Ferretería");
        line1 = seed::line(tr(), "Martillos", group);
        line2 = seed::line(tr(), "Pinzas");
    }

    int64_t art(int64_t line, const std::string& status = "A") {
        return seed::article(tr(), {.name = "Artículo", .lineId = line, .status = status});
    }

    // Inserts one selection row for the account. The key column's name is chosen from the table
    // name, and any table other than the three named falls to ZELTAR_ARTICULO_EXC_ID, which is the
    // exclusions' key. Each row gets a fresh id and USUARIO_CREADOR 'PRUEBA'.
    void select(const char* table, const char* column, int storeId, int64_t id) {
        db::Query q(tr(), std::string("INSERT INTO ") + table + " (" + (std::string(table) == "ZELTAR_GRUPOS_LINEAS"
                                                                          ? "ZELTAR_GRUPO_LINEA_ID"
                                                                      : std::string(table) == "ZELTAR_LINEAS_ARTICULOS"
                                                                          ? "ZELTAR_LINEA_ARTICULO_ID"
                                                                      : std::string(table) == "ZELTAR_ARTICULOS"
                                                                          ? "ZELTAR_ARTICULO_ID"
                                                                          : "ZELTAR_ARTICULO_EXC_ID") +
                                     ", " + column + ", TIENDA_LINEA_ID, USUARIO_CREADOR) VALUES (:K, :V, :T, 'PRUEBA')");
        q.setParam("K", seed::newId(tr()));
        q.setParam("V", id);
        q.setParam("T", storeId);
        q.execute();
    }
    void chooseGroup(int storeId, int64_t id) { select("ZELTAR_GRUPOS_LINEAS", "GRUPO_LINEA_ID", storeId, id); }
    void chooseLine(int storeId, int64_t id) { select("ZELTAR_LINEAS_ARTICULOS", "LINEA_ARTICULO_ID", storeId, id); }
    void chooseArticle(int storeId, int64_t id) { select("ZELTAR_ARTICULOS", "ARTICULO_ID", storeId, id); }
    void exclude(int storeId, int64_t id) { select("ZELTAR_ARTICULOS_EXCLUIDOS", "ARTICULO_ID", storeId, id); }

    // Writes a list row that is already confirmed (VALIDADO 'S') and carries the given
    // CLASIFICADOR, so tests can check whether the rebuild keeps the row's id and columns or
    // deletes it. The values are spliced into the SQL, so extra must not hold a quote.
    int64_t listRow(int storeId, int64_t articleId, const std::string& extra = "") {
        const int64_t id = seed::newId(tr());
        run("INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID, "
            "VALIDADO, CLASIFICADOR) VALUES (" + std::to_string(id) + ", " + std::to_string(articleId) + ", " +
            std::to_string(storeId) + ", 'S', '" + extra + "')");
        return id;
    }

    // Article id -> (row id, VALIDADO, CLASIFICADOR) of the account's list.
    struct Row {
        int64_t id;
        std::string validado;
        std::string clasificador;
        bool validadoNull;
    };
    // Groups rows by article, so an article listed twice shows as a vector longer than one.
    // validadoNull is kept because the tests tell rows added by the latest rebuild by their NULL
    // VALIDADO.
    std::map<int64_t, std::vector<Row>> list(int storeId) {
        db::Query q(tr(), "SELECT ARTICULO_ID, ZELTAR_CATEGORIA_ARTICULO_ID, VALIDADO, CLASIFICADOR "
                          "FROM ZELTAR_CATEGORIAS_ARTICULOS WHERE TIENDA_LINEA_ID = :T");
        q.setParam("T", storeId);
        q.execute();
        std::map<int64_t, std::vector<Row>> out;
        while (q.next())
            out[q.field(0).asInt()].push_back(
                {q.field(1).asInt(), q.field(2).asString(), q.field(3).asString(), q.field(2).isNull()});
        return out;
    }
    // Returns article ids in ascending order, the std::map's key order, and flags any article with
    // more than one row. Callers compare against sorted or ascending vectors for this reason.
    std::vector<int64_t> articles(int storeId) {
        std::vector<int64_t> out;
        for (const auto& [a, rows] : list(storeId)) {
            EXPECT_EQ(rows.size(), 1u) << "article " << a;
            out.push_back(a);
        }
        return out;
    }

    void rebuild(int storeId) { BuscarArticulosLocales(ctx, storeId); }

    // Creates a variant header owned by the account in enc and one detail row tying articleId to
    // it in det. The pair of tables chosen decides which store family's variants the member
    // belongs to.
    void variantGroup(const char* enc, const char* det, int storeId, int64_t articleId) {
        const int64_t encId = seed::newId(tr());
        run(std::string("INSERT INTO ") + enc + " (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID) VALUES (" +
            std::to_string(encId) + ", 'Playera', " + std::to_string(storeId) + ")");
        run(std::string("INSERT INTO ") + det + " (VARIANTE_DET_ID, VARIANTE_ENC_ID, ARTICULO_ID) VALUES (" +
            std::to_string(seed::newId(tr())) + ", " + std::to_string(encId) + ", " + std::to_string(articleId) + ")");
    }
};

// Option G: the chosen group and lines bring in their active articles, exclusions take articles
// out, and rows that nothing reaches are swept. Existing rows that are still reached keep their id
// and columns.
TEST_F(ArticleListTest, GroupsLinesAndSingleArticles) {
    const int storeId = store_row("S2", {{"OPCION_SINCRONIZAR", std::string("G")}});
    const int64_t a1 = art(line1), a2 = art(line1), b1 = art(line2), inactive = art(line1, "B");
    const int64_t single = art(0), singleListed = art(0), dropped = art(0), excluded = art(line2);
    chooseGroup(storeId, group);
    chooseLine(storeId, line1);  // a1 and a2 are reached twice: one row each
    chooseLine(storeId, line2);
    chooseArticle(storeId, single);
    chooseArticle(storeId, singleListed);
    exclude(storeId, excluded);
    // singleListed and a2 are still reached by the selection and must keep their row. dropped is
    // reached by nothing and must go.
    const int64_t keptRow = listRow(storeId, singleListed, "Playeras");
    const int64_t keptA2 = listRow(storeId, a2, "Martillos");
    listRow(storeId, dropped);

    rebuild(storeId);
    // a1 and a2 come through line1 (and through the group), b1 through line2, and singleListed
    // because it is chosen and already listed. single is chosen but had no row, so it stays out.
    // excluded, inactive and dropped are gone.
    std::vector<int64_t> expected = {a1, a2, b1, singleListed};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(articles(storeId), expected);
    auto rows = list(storeId);
    EXPECT_EQ(rows[singleListed][0].id, keptRow);
    EXPECT_EQ(rows[singleListed][0].clasificador, "Playeras");
    EXPECT_EQ(rows[singleListed][0].validado, "S");
    EXPECT_EQ(rows[a2][0].id, keptA2);
    EXPECT_EQ(rows[a2][0].clasificador, "Martillos");
    EXPECT_TRUE(rows[b1][0].validadoNull);  // added by this rebuild, survived the sweep
    (void)inactive;

    // The next rebuild marks the new rows and confirms them.
    rebuild(storeId);
    // The second rebuild keeps the same set and confirms b1's row.
    EXPECT_EQ(articles(storeId), expected);
    EXPECT_EQ(list(storeId)[b1][0].validado, "S");
    // Neither rebuild logged anything.
    EXPECT_TRUE(ctx.mEventos.lines().empty()) << logText();
}

// Option T lists every active article and ignores exclusions. After ARTICULOS is emptied, a
// (line1) and b (no line, yet excluded) end listed, while inactive (status C) loses the row it
// had.
TEST_F(ArticleListTest, OptionTIgnoresExclusionsAndSkipsInactiveArticles) {
    const int storeId = store_row("O3", {{"OPCION_SINCRONIZAR", std::string("T")}});
    run("DELETE FROM ARTICULOS");
    const int64_t a = art(line1), b = art(0), inactive = art(line2, "C");
    exclude(storeId, b);
    listRow(storeId, inactive);
    rebuild(storeId);
    // The vector is compared unsorted, so this expects a's id to be below b's.
    std::vector<int64_t> expected = {a, b};
    EXPECT_EQ(articles(storeId), expected);
}

// Each rebuild looks up every article's row in the account's list. On the statistics of a new
// install (measured while the list was empty) that look-up must still read one index entry, not the
// account's whole list.
TEST_F(ArticleListTest, TheListRowOfAnArticleIsLookedUpThroughOneIndex) {
    const int storeId = store_row("O3", {{"OPCION_SINCRONIZAR", std::string("T")}});
    art(line1);
    art(line2);
    rebuild(storeId);
    rebuild(storeId);  // confirms the rows the first one added
    int found = 0;
    // Only the prepared statements that filter the list table by both account and article are
    // checked. The first rebuild adds rows and the second confirms them, so both look-ups have
    // run.
    for (const auto& [sql, plan] : testkit::preparedPlans(*ctx.connection)) {
        if (sql.find("ZELTAR_CATEGORIAS_ARTICULOS") == std::string::npos || sql.find("TIENDA_LINEA_ID = :") == std::string::npos ||
            sql.find(" ARTICULO_ID = :") == std::string::npos)
            continue;
        ++found;
        // Each such plan must name the account-and-article index.
        EXPECT_NE(plan.find("INDEX (ZELTAR_CATEGORIAS_ARTICULO_IDX3)"), std::string::npos) << sql << "\n" << plan;
    }
    EXPECT_EQ(found, 2);  // is the row there; confirm it
}

// An account whose store row sets no OPCION_SINCRONIZAR loses every list row, even the row of an
// active article in a line.
TEST_F(ArticleListTest, AccountWithoutAnOptionEndsEmpty) {
    const int storeId = store_row("PS");
    listRow(storeId, art(line1));
    rebuild(storeId);
    EXPECT_TRUE(list(storeId).empty());
}

// Accounts "O" and "O3" both use option T. member1 is a variant member of an "O" group and member3
// of an "O3" group.
TEST_F(ArticleListTest, VariantMembersOfWooCommerceAccountOneAreExcludedOnce) {
    const int wc1 = store_row("O", {{"OPCION_SINCRONIZAR", std::string("T")}});
    const int wc3 = store_row("O3", {{"OPCION_SINCRONIZAR", std::string("T")}});
    run("DELETE FROM ARTICULOS");
    const int64_t plain = art(line1), member1 = art(line1), member3 = art(line1);
    variantGroup("ZELTAR_VARIANTES_WC_ENC", "ZELTAR_VARIANTES_WC_DET", wc1, member1);
    variantGroup("ZELTAR_VARIANTES_WC_ENC", "ZELTAR_VARIANTES_WC_DET", wc3, member3);

    // Two passes, so the second rebuild of each account meets the exclusion the first one wrote.
    for (int pass = 0; pass < 2; ++pass) {
        rebuild(wc1);
        rebuild(wc3);
    }
    // wc1 drops only its own member1 and keeps member3, whose group belongs to wc3. wc3 keeps all
    // three articles.
    EXPECT_EQ(articles(wc1), (std::vector<int64_t>{plain, member3}));
    EXPECT_EQ(articles(wc3), (std::vector<int64_t>{plain, member1, member3}));
    // Exactly one exclusion row for member1 in wc1, stamped 'VARIANTE', with its modification time
    // equal to its creation time, so the second pass did not rewrite it.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ZELTAR_ARTICULOS_EXCLUIDOS WHERE TIENDA_LINEA_ID = :T AND ARTICULO_ID = :A "
                     "AND USUARIO_CREADOR = 'VARIANTE' AND USUARIO_ULT_MODIF = 'VARIANTE' "
                     "AND FECHA_HORA_CREACION IS NOT NULL AND FECHA_HORA_ULT_MODIF = FECHA_HORA_CREACION",
                     {{"T", int64_t{wc1}}, {"A", member1}}),
              1);
    // No other exclusion row exists anywhere, including for wc3's member3.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ZELTAR_ARTICULOS_EXCLUIDOS"), 1);
}

TEST_F(ArticleListTest, VariantMembersOfShopifyAndMercadoLibreAccounts) {
    struct Case {
        const char* code;
        const char* enc;
        const char* det;
        bool kept;
    };
    // For each store code, whether a variant member of the account's own group stays in the list
    // after a rebuild: "S" and "M3" drop it, "S2" keeps it.
    const Case cases[] = {
        {"S", "ZELTAR_VARIANTES_ENC", "ZELTAR_VARIANTES_DET", false},
        {"S2", "ZELTAR_VARIANTES_ENC", "ZELTAR_VARIANTES_DET", true},
        {"M3", "ZELTAR_VARIANTES_ML_ENC", "ZELTAR_VARIANTES_ML_DET", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const int storeId = store_row(c.code, {{"OPCION_SINCRONIZAR", std::string("G")}});
        // Each case gets its own line, so the line's only article is the variant member.
        const int64_t line = seed::line(tr(), std::string("Línea ") + c.code);
        const int64_t member = art(line);
        chooseLine(storeId, line);
        variantGroup(c.enc, c.det, storeId, member);
        rebuild(storeId);
        EXPECT_EQ(list(storeId).count(member), c.kept ? 1u : 0u);
    }
}

// A BEFORE INSERT trigger refuses only bad's list row. The rebuild still inserts good, logs one
// line with the fixed prefix and the exception's message, and shows no message box.
TEST_F(ArticleListTest, AFailedArticleIsAnEventLogLineAndTheRebuildGoesOn) {
    const int storeId = store_row("O2", {{"OPCION_SINCRONIZAR", std::string("G")}});
    const int64_t good = art(line2), bad = art(line2);
    chooseLine(storeId, line2);
    {
        // The exception is committed in its own transaction before the trigger that raises it is
        // created.
        db::Transaction ddl(*ctx.connection);
        ddl.start();
        ddl.executeImmediate("CREATE EXCEPTION FX_LISTA_RECHAZADA 'Fila rechazada'");
        ddl.commit();
        ddl.start();
        ddl.executeImmediate("CREATE TRIGGER FX_LISTA_BI FOR ZELTAR_CATEGORIAS_ARTICULOS BEFORE INSERT AS BEGIN "
                             "IF (NEW.ARTICULO_ID = " + std::to_string(bad) +
                             ") THEN EXCEPTION FX_LISTA_RECHAZADA; END");
        ddl.commit();
    }
    rebuild(storeId);
    EXPECT_EQ(articles(storeId), (std::vector<int64_t>{good}));
    ASSERT_EQ(ctx.mEventos.lines().size(), 1u);
    EXPECT_EQ(ctx.mEventos.lines()[0].rfind("Error al insertar datos. ", 0), 0u) << logText();
    EXPECT_NE(ctx.mEventos.lines()[0].find("Fila rechazada"), std::string::npos);
    EXPECT_TRUE(ui.boxes().empty());
}

// A line step that fails as a whole (a listed article's confirmation refused) is rolled back and
// logged; the rebuild then deletes no row, the listed ones keep their columns.
TEST_F(ArticleListTest, AFailedStepKeepsEveryListRow) {
    const int storeId = store_row("S3", {{"OPCION_SINCRONIZAR", std::string("G")}});
    const int64_t listed = art(line2), dropped = art(0);
    chooseLine(storeId, line2);
    const int64_t keptRow = listRow(storeId, listed, "Pinzas");
    const int64_t droppedRow = listRow(storeId, dropped, "Otro");
    {
        db::Transaction ddl(*ctx.connection);
        ddl.start();
        ddl.executeImmediate("CREATE EXCEPTION FX_CONFIRMA_RECHAZADA 'Confirmacion rechazada'");
        ddl.commit();
        ddl.start();
        // Refuses only the update that sets VALIDADO to 'S' on listed's row, which is the
        // confirmation step.
        ddl.executeImmediate("CREATE TRIGGER FX_LISTA_BU FOR ZELTAR_CATEGORIAS_ARTICULOS BEFORE UPDATE AS BEGIN "
                             "IF (NEW.ARTICULO_ID = " + std::to_string(listed) +
                             " AND NEW.VALIDADO = 'S') THEN EXCEPTION FX_CONFIRMA_RECHAZADA; END");
        ddl.commit();
    }
    rebuild(storeId);
    auto rows = list(storeId);
    // Both rows survive, including dropped, which a completed rebuild would have swept.
    ASSERT_EQ(rows.size(), 2u) << logText();
    EXPECT_EQ(rows[listed][0].id, keptRow);
    EXPECT_EQ(rows[listed][0].clasificador, "Pinzas");
    EXPECT_EQ(rows[dropped][0].id, droppedRow);
    // The refused step yields exactly one event-log line carrying the exception's message.
    ASSERT_EQ(ctx.mEventos.lines().size(), 1u);
    EXPECT_NE(ctx.mEventos.lines()[0].find("Confirmacion rechazada"), std::string::npos) << logText();
}

// RegistrarDatosA, called directly with option "B" on a listed article, deletes its row and
// returns true. The builder runs on the fixture's transaction with empty callbacks.
TEST_F(ArticleListTest, RegistrarDatosAWithAnotherOptionRemovesTheArticle) {
    const int storeId = store_row("O2");
    const int64_t a = art(line1);
    listRow(storeId, a);
    ListaArticulos lista({tr(), {}, {}});
    EXPECT_TRUE(lista.RegistrarDatosA("B", static_cast<int>(a), storeId));
    EXPECT_TRUE(list(storeId).empty());
}

}  // namespace
}  // namespace sorvex::engine::article_test
