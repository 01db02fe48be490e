// The variant change-detection procedures and the combination (matrix) procedures, on a company
// database at the current schema version with the ERP stand-in.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "platform/db/db.h"
#include "tests/support/schema_db.h"

namespace sorvex::schema {
namespace {

// Runs the query and flattens each result row into one string, fields joined by "|" and NULL
// fields written as "null". A whole result set can then be compared with a vector of literals such
// as "10|Playera" or "null|21|31".
std::vector<std::string> rowsOf(db::Query& q) {
    std::vector<std::string> out;
    q.execute();
    while (q.next()) {
        std::string row;
        for (int i = 0; i < q.fieldCount(); ++i) {
            if (i) row += "|";
            row += q.field(i).isNull() ? "null" : q.field(i).asString();
        }
        out.push_back(row);
    }
    return out;
}

// This quoted literal is older than every cut-off the tests use. Articles and detail rows stamped
// with it never count as changed on their own; only the change a test makes does.
const char* kOld = "'2020-01-01 00:00:00'";

// Each test gets a connection to the schema database and one transaction on it, and every insert,
// update and query goes through that transaction. It seeds price lists 1 and 2 and articles 1 to
// 5, all articles carrying the old stamp.
class VariantProcs : public ::testing::Test {
protected:
    void SetUp() override {
        conn_ = db_.connect();
        // The transaction is built on *conn_, so the connection must exist first. The fields are
        // destroyed in reverse order: tr_, then conn_, then db_.
        tr_ = std::make_unique<db::Transaction>(*conn_);
        tr_->start();
        run("INSERT INTO PRECIOS_EMPRESA (PRECIO_EMPRESA_ID, NOMBRE, POSICION) VALUES (1, 'Lista uno', 1)");
        run("INSERT INTO PRECIOS_EMPRESA (PRECIO_EMPRESA_ID, NOMBRE, POSICION) VALUES (2, 'Lista dos', 2)");
        for (int id = 1; id <= 5; ++id) {
            std::string n = std::to_string(id);
            run("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, FECHA_HORA_ULT_MODIF) VALUES (" + n + ", 'Playera " + n +
                "', " + kOld + ")");
        }
    }
    void run(const std::string& sql) { tr_->executeImmediate(sql); }
    // Inserts a price of 10 for the article in the given list, with `when` as its last change. The
    // quotes around the timestamp are added here, so callers pass it bare.
    void price(int id, int article, int list, const std::string& when) {
        run("INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, PRECIO_EMPRESA_ID, PRECIO, "
            "FECHA_HORA_ULT_MODIF) VALUES (" + std::to_string(id) + ", " + std::to_string(article) + ", " +
            std::to_string(list) + ", 10, '" + when + "')");
    }
    // The SQL must contain the :FECHA parameter, which this overload binds to the cut-off before
    // fetching the flattened rows.
    std::vector<std::string> rows(const std::string& sql, const db::Timestamp& cutOff) {
        db::Query q(*tr_, sql);
        q.setParam("FECHA", cutOff);
        return rowsOf(q);
    }
    std::vector<std::string> rows(const std::string& sql) {
        db::Query q(*tr_, sql);
        return rowsOf(q);
    }

    testkit::SchemaDatabase db_;
    std::unique_ptr<db::Connection> conn_;
    std::unique_ptr<db::Transaction> tr_;
};

// The store kinds whose groups live in a header and a detail table of their own.
struct Kind {
    // Used as the suffix of each test's name, so it must be unique and made of letters only.
    const char* name;
    // A selectable procedure, always called here with account 1 and the cut-off, returning the
    // changed groups.
    const char* procedure;
    // The header table. VariantChanges::SetUp fills it and the detail table below with the same
    // two groups for every kind.
    const char* header;
    const char* detail;
    bool readsQueue;      // a pending stock pair counts (others read the stock balances)
    bool groupsReasons;   // each reason gives a group at most once
    bool datedDetail;     // the detail row's own last change counts
};

// WooCommerce must stay the last entry: DatedVariantChanges is instantiated on every entry except
// the last one, because that table has no last-change column.
const Kind kKinds[] = {
    {"Shopify", "ZELTAR_VARIANTES_MODIFICADOS", "ZELTAR_VARIANTES_ENC", "ZELTAR_VARIANTES_DET", true, false, true},
    {"PrestaShop", "ZELTAR_VARIANTES_MODIFICADOS_PS", "ZELTAR_VARIANTES_PS_ENC", "ZELTAR_VARIANTES_PS_DET", true,
     false, true},
    {"Amazon", "ZELTAR_VARIANTES_MODIFICADOS_AM", "ZELTAR_VARIANTES_AM_ENC", "ZELTAR_VARIANTES_AM_DET", true, true,
     true},
    {"MercadoLibre", "ZELTAR_VARIANTES_MODIFICADOS_ML", "ZELTAR_VARIANTES_ML_ENC", "ZELTAR_VARIANTES_ML_DET", false,
     true, true},
    {"WooCommerce", "ZELTAR_VARIANTES_MODIFICADOS_WC", "ZELTAR_VARIANTES_WC_ENC", "ZELTAR_VARIANTES_WC_DET", false,
     true, false},
};

// Runs each test once per Kind. The same fixture data is written to that kind's own tables, and
// the flags decide which result a test expects.
class VariantChanges : public VariantProcs, public ::testing::WithParamInterface<Kind> {
protected:
    // Group 10 "Playera" of account 1 with detail articles 1 and 2; group 20 of account 2 with article 3.
    void SetUp() override {
        // The base SetUp runs first, so the transaction is open and articles 1 to 3 exist before
        // the detail rows refer to them.
        VariantProcs::SetUp();
        const Kind& k = GetParam();
        run(std::string("INSERT INTO ") + k.header + " (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID) VALUES (10, 'Playera', 1)");
        run(std::string("INSERT INTO ") + k.header + " (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID) VALUES (20, 'Gorra', 2)");
        detail(11, 10, 1);
        detail(12, 10, 2);
        detail(21, 20, 3);
    }
    void detail(int id, int group, int article) {
        const Kind& k = GetParam();
        // Builds the insert with or without the date column. For a dated kind, detail(11, 10, 1)
        // gives "(VARIANTE_DET_ID, VARIANTE_ENC_ID, ARTICULO_ID, FECHA_HORA_ULT_MODIF) VALUES (11,
        // 10, 1, " followed by kOld. For WooCommerce, both the column and the value are left out.
        std::string sql = std::string("INSERT INTO ") + k.detail + " (VARIANTE_DET_ID, VARIANTE_ENC_ID, ARTICULO_ID" +
                          (k.datedDetail ? ", FECHA_HORA_ULT_MODIF" : "") + ") VALUES (" + std::to_string(id) + ", " +
                          std::to_string(group) + ", " + std::to_string(article) + (k.datedDetail ? ", " : "") +
                          (k.datedDetail ? kOld : "") + ")";
        run(sql);
    }
    std::vector<std::string> changed(const db::Timestamp& cutOff) {
        // The account is fixed at 1, so group 20, which belongs to account 2, must never show up.
        return rows(std::string("SELECT VARIANTE_ENC_ID, NOMBRE_VARIANTE FROM ") + GetParam().procedure +
                        "(1, :FECHA)",
                    cutOff);
    }
};

TEST_P(VariantChanges, APriceChangedEarlierOnTheCutOffDayCounts) {
    // The cut-off is taken as a date: a change at 09:00 counts for a cut-off at 15:00 the same day.
    price(1, 1, 1, "2026-03-10 09:00:00");
    // A cut-off later on the same day as the change still reports group 10. A cut-off at the next
    // midnight reports nothing.
    EXPECT_EQ(changed({2026, 3, 10, 15, 0, 0, 0}), (std::vector<std::string>{"10|Playera"}));
    EXPECT_TRUE(changed({2026, 3, 11, 0, 0, 0, 0}).empty());
}

// Four prices belong to articles 1 and 2 of group 10, all on or after the cut-off day. The fifth
// belongs to article 3 of account 2's group. Kinds that group reasons report group 10 once; the
// others give one row per changed price, so four.
TEST_P(VariantChanges, EveryChangedPriceOfEveryDetailArticle) {
    const Kind& k = GetParam();
    price(1, 1, 1, "2026-03-10 09:00:00");
    price(2, 1, 2, "2026-03-10 09:00:00");
    price(3, 2, 1, "2026-03-11 09:00:00");
    price(4, 2, 2, "2026-03-12 09:00:00");
    price(5, 3, 1, "2026-03-12 09:00:00");  // another account's group
    std::vector<std::string> got = changed({2026, 3, 10, 0, 0, 0, 0});
    if (k.groupsReasons) {
        EXPECT_EQ(got, (std::vector<std::string>{"10|Playera"}));
    } else {
        EXPECT_EQ(got, (std::vector<std::string>(4, "10|Playera")));
    }
}

TEST_P(VariantChanges, PendingStockPairOrStockBalance) {
    const Kind& k = GetParam();
    const db::Timestamp future{2100, 1, 1, 0, 0, 0, 0};
    // Queue row -1 for article 2, which is a detail of group 10. With a cut-off far in the future,
    // only this queue entry can report the group, so only kinds with readsQueue return a row.
    run("INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) VALUES (-1, 2, 1)");
    EXPECT_EQ(changed(future).size(), k.readsQueue ? 1u : 0u);
    // A stock movement on or after the cut-off day (the trigger also queues it for the portal only,
    // since no account is enabled).
    run("INSERT INTO SALDOS_IN (ARTICULO_ID, ALMACEN_ID, ANO, MES, ULTIMO_DIA) VALUES (2, 1, 2026, 3, 10)");
    EXPECT_EQ(changed({2026, 3, 10, 18, 0, 0, 0}).size(), 1u);
    EXPECT_EQ(changed({2026, 3, 11, 0, 0, 0, 0}).size(), k.readsQueue ? 1u : 0u);
}

// Only the detail tables with a last-change column: the WooCommerce one, last in kKinds, has none.
class DatedVariantChanges : public VariantChanges {};

// Only detail row 12 (article 2) gets a newer stamp; the articles keep kOld and there are no
// prices. Group 10 can therefore only come from the detail row's own date.
TEST_P(DatedVariantChanges, AChangedDetailRow) {
    const Kind& k = GetParam();
    run(std::string("UPDATE ") + k.detail +
        " SET FECHA_HORA_ULT_MODIF = '2026-03-10 09:00:00' WHERE VARIANTE_DET_ID = 12");
    EXPECT_EQ(changed({2026, 3, 10, 15, 0, 0, 0}), (std::vector<std::string>{"10|Playera"}));
}

// The name generator makes each instance's name from Kind::name, so the entries must differ.
INSTANTIATE_TEST_SUITE_P(Kinds, VariantChanges, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });
// std::end(kKinds) - 1 stops before the WooCommerce entry.
INSTANTIATE_TEST_SUITE_P(Kinds, DatedVariantChanges, ::testing::ValuesIn(std::begin(kKinds), std::end(kKinds) - 1),
                         [](const auto& info) { return std::string(info.param.name); });

// Group 10 has five detail rows, for articles 1 to 5 in that order, and only articles 3 and 5
// change. ENCONTRADO comes back as 3 because the third detail row is the first changed one, and
// SKU comes from the header. Group 20 has no details and does not appear.
TEST_F(VariantProcs, WooCommerceGivesThePositionOfTheFirstChangedDetail) {
    run("INSERT INTO ZELTAR_VARIANTES_WC_ENC (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID, SKU) "
        "VALUES (10, 'Playera', 1, 'PL')");
    for (int i = 1; i <= 5; ++i) {
        run("INSERT INTO ZELTAR_VARIANTES_WC_DET (VARIANTE_DET_ID, VARIANTE_ENC_ID, ARTICULO_ID) VALUES (" +
            std::to_string(10 + i) + ", 10, " + std::to_string(i) + ")");
    }
    run("INSERT INTO ZELTAR_VARIANTES_WC_ENC (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID) VALUES (20, 'Vacia', 1)");
    run("UPDATE ARTICULOS SET FECHA_HORA_ULT_MODIF = '2026-03-10 08:00:00' WHERE ARTICULO_ID IN (3, 5)");
    EXPECT_EQ(rows("SELECT VARIANTE_ENC_ID, NOMBRE_VARIANTE, ENCONTRADO, VARIANTES, SKU "
                   "FROM ZELTAR_VARIANTES_MODIFICADOS_WC(1, :FECHA)",
                   {2026, 3, 10, 15, 0, 0, 0}),
              (std::vector<std::string>{"10|Playera|3|5|PL"}));
}

// ---------------------------------------------------------------------------------------------
// Combinations of a group's attribute values.

struct MatrixTables {
    const char* procedure;
    const char* attributes;
    const char* values;
};

struct MatrixCase {
    const char* name;
    // A value count per attribute, in attribute order. For example, {2, 3, 2} gives attribute 2
    // the values 21, 22 and 23.
    std::vector<int> valuesPerAttribute;  // attributes 1..n of group 1; value ids are attribute*10 + k
    std::vector<std::string> expected;
};

// The 2 × 3 × 2 = 12 rows in nested order, with the first attribute outermost: 11|21|31, 11|21|32,
// 11|22|31 and so on up to 12|23|32.
std::vector<std::string> twelve() {
    std::vector<std::string> out;
    for (int a : {11, 12})
        for (int b : {21, 22, 23})
            for (int c : {31, 32}) out.push_back(std::to_string(a) + "|" + std::to_string(b) + "|" + std::to_string(c));
    return out;
}

// Taken together, the expected rows mean the following. An empty first attribute leaves its column
// null while the other two still combine. An empty second attribute turns every column after it
// null. A fourth attribute is not read, and no values give no rows.
const MatrixCase kMatrixCases[] = {
    {"TwoByThreeByTwo", {2, 3, 2}, twelve()},
    {"EmptyMiddleAttributeEndsTheChain", {2, 0, 2}, {"11|null|null", "12|null|null"}},
    {"EmptyFirstAttribute", {0, 2, 1}, {"null|21|31", "null|22|31"}},
    {"OnlyTheThird", {0, 0, 2}, {"null|null|31", "null|null|32"}},
    {"TwoAttributes", {1, 2}, {"11|21|null", "11|22|null"}},
    {"FourthAttributeIgnored", {1, 1, 1, 2}, {"11|21|31"}},
    {"NoValues", {0, 0}, {}},
    {"NoAttributes", {}, {}},
};

// Every case runs against both sets of tables, once per MatrixTables value, through the Combine
// below.
class Matrix : public VariantProcs,
               public ::testing::WithParamInterface<std::tuple<MatrixTables, MatrixCase>> {};

TEST_P(Matrix, ListsEveryCombinationInNestedOrder) {
    const auto& [t, c] = GetParam();
    // Attributes 1 to n are attached to group 1. The value ids are attribute * 10 + v, so the
    // third value of attribute 2 is 23, and the expected rows are written in those ids.
    for (size_t a = 0; a < c.valuesPerAttribute.size(); ++a) {
        int attribute = static_cast<int>(a) + 1;
        run(std::string("INSERT INTO ") + t.attributes + " (ATRIBUTO_ID, VARIANTE_ENC_ID, NOMBRE) VALUES (" +
            std::to_string(attribute) + ", 1, 'Atributo')");
        for (int v = 1; v <= c.valuesPerAttribute[a]; ++v) {
            run(std::string("INSERT INTO ") + t.values + " (VALOR_ID, ATRIBUTO_ID, NOMBRE) VALUES (" +
                std::to_string(attribute * 10 + v) + ", " + std::to_string(attribute) + ", 'Valor')");
        }
    }
    // Another group's attribute with values stays out.
    run(std::string("INSERT INTO ") + t.attributes + " (ATRIBUTO_ID, VARIANTE_ENC_ID, NOMBRE) VALUES (9, 2, 'Otro')");
    // Value 91 hangs from attribute 9 of group 2, so it must not appear in group 1's combinations.
    run(std::string("INSERT INTO ") + t.values + " (VALOR_ID, ATRIBUTO_ID, NOMBRE) VALUES (91, 9, 'Otro')");
    // The vectors are compared element by element, so the procedure's row order is part of what is
    // tested.
    EXPECT_EQ(rows(std::string("SELECT VALOR_ID1, VALOR_ID2, VALOR_ID3 FROM ") + t.procedure + "(1)"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Matrix,
    ::testing::Combine(::testing::Values(MatrixTables{"ZELTAR_VARIANTES_MATRIZ", "ZELTAR_VARIANTES_ATRIBUTOS",
                                                      "ZELTAR_ATRIBUTOS_VALORES"},
                                         MatrixTables{"ZELTAR_VARIANTES_WC_MATRIZ", "ZELTAR_VARIANTES_WC_ATRIBUTOS",
                                                      "ZELTAR_ATRIBUTOS_WC_VALORES"}),
                       ::testing::ValuesIn(kMatrixCases)),
    [](const auto& info) {
        // The values table name tells apart the two runs of each case, for example
        // "ZELTAR_ATRIBUTOS_WC_VALORES_NoValues".
        return std::string(std::get<0>(info.param).values) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace sorvex::schema
