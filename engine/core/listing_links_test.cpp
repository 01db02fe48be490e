// Listing links: inserts, updates of every row of a pair, five decimals, savepoints.
#include "engine/core/listing_links.h"

#include <gtest/gtest.h>

#include "engine/core/article_test_support.h"

namespace sorvex::engine::article_test {
namespace {

// Writes links through the fixture's context and reads them back on tr(), the same transaction, so
// the rows need no commit to be seen.
class ListingLinksTest : public ArticleDbTest {
protected:
    // Lists a pair's links as "ID_TIENDA|STOCK_ENVIADO" in id order and checks that each id is
    // positive; the stock shows five decimals, so 3 reads 3.00000.
    std::vector<std::string> rows(int storeId, int articleId) {
        db::Query q(tr(), "SELECT ARTICULO_ENVIADO_ID, ID_TIENDA, STOCK_ENVIADO FROM ZELTAR_ARTICULOS_ENVIADOS "
                          "WHERE TIENDA_LINEA_ID = :T AND ARTICULO_ID = :A ORDER BY ARTICULO_ENVIADO_ID");
        q.setParam("T", storeId);
        q.setParam("A", articleId);
        q.execute();
        std::vector<std::string> out;
        while (q.next()) {
            EXPECT_GT(q.field(0).asInt(), 0);
            out.push_back(q.field(1).asString() + "|" + q.field(2).asString());
        }
        return out;
    }
};

TEST_F(ListingLinksTest, TwoInsertsOfOnePairAndAnUpdateTouchesBoth) {
    ProcesarArticulos(ctx, "N", 10, 500, "MLM1", dec("3"));
    ProcesarArticulos(ctx, "N", 10, 500, "MLM2", dec("4"));
    ProcesarArticulos(ctx, "N", 11, 500, "OTRA", dec("1"));
    // Two inserts for one pair give two rows, since the insert does not look for an existing row.
    EXPECT_EQ(rows(10, 500), (std::vector<std::string>{"MLM1|3.00000", "MLM2|4.00000"}));
    ProcesarArticulos(ctx, "S", 10, 500, "MLM9", dec("2.123456"));
    // The update rewrites both rows of pair 10/500 and rounds 2.123456 to 2.12346; pair 11/500
    // keeps its row.
    EXPECT_EQ(rows(10, 500), (std::vector<std::string>{"MLM9|2.12346", "MLM9|2.12346"}));
    EXPECT_EQ(rows(11, 500), (std::vector<std::string>{"OTRA|1.00000"}));
}

TEST_F(ListingLinksTest, UpdateWithoutARowAndOtherTiposChangeNothing) {
    ProcesarArticulos(ctx, "S", 12, 600, "X", dec("1"));
    // Tipo is compared exactly, so a lowercase "s" and an empty Tipo both do nothing.
    ProcesarArticulos(ctx, "s", 12, 600, "X", dec("1"));
    ProcesarArticulos(ctx, "", 12, 600, "X", dec("1"));
    EXPECT_TRUE(rows(12, 600).empty());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ZELTAR_ARTICULOS_ENVIADOS"), 0);
}

TEST_F(ListingLinksTest, RolledBackSavepointTakesTheLinkAway) {
    ProcesarArticulos(ctx, "N", 13, 700, "A", dec("1"));
    tr().savepoint("GUARDAR");
    ProcesarArticulos(ctx, "N", 13, 700, "B", dec("1"));
    // Only the link written after the savepoint is undone.
    tr().rollbackToSavepoint("GUARDAR");
    EXPECT_EQ(rows(13, 700), (std::vector<std::string>{"A|1.00000"}));
}

TEST_F(ListingLinksTest, AnIdLongerThanTheColumnRaises) {
    // A 101-character id is expected to overflow ID_TIENDA, and the failed insert raises db::Error
    // out of ProcesarArticulos.
    EXPECT_THROW(ProcesarArticulos(ctx, "N", 14, 800, std::string(101, '9'), dec("1")), db::Error);
}

}  // namespace
}  // namespace sorvex::engine::article_test
