// The article-list procedure and the article change-detection procedures, on a company database at
// the current schema version with the ERP stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/db/db.h"
#include "tests/support/schema_db.h"

namespace sorvex::schema {
namespace {

// Runs the query itself, so any parameters must be set before the call. Each row is flattened into
// one string with fields joined by '|' and SQL NULL written as "null"; a query with no rows gives
// an empty vector.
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

// Everything in the ERP and in the account's list was last changed long before the cut-offs used
// below, so each case states the one change it is about.
const char* kOld = "'2020-01-01 00:00:00'";
// The cut-off is 2026-03-10 12:00:00, and kAfterCutOff is half an hour later. The ArticleChanged
// case dates its change at exactly 12:00:00 and still expects a row, so a change made at the
// cut-off itself counts as changed.
const db::Timestamp kCutOff{2026, 3, 10, 12, 0, 0, 0};
const char* kAfterCutOff = "'2026-03-10 12:30:00'";

class ArticleProcs : public ::testing::Test {
protected:
    void SetUp() override {
        conn_ = db_.connect();
        tr_ = std::make_unique<db::Transaction>(*conn_);
        tr_->start();
        // Accounts: 1 Shopify on price list 1; 2 Mercado Libre whose SKUs are the keys of role 17;
        // 3 Mercado Libre without a key role.
        account(1, "S", "1", "NULL");
        // The key role is passed as SQL text, so "17" and the literal "NULL" both land directly in
        // the statement.
        account(2, "M", "1", "17");
        account(3, "M2", "1", "NULL");
        run("INSERT INTO PRECIOS_EMPRESA (PRECIO_EMPRESA_ID, NOMBRE, POSICION) VALUES (1, 'Lista uno', 1)");
        run("INSERT INTO PRECIOS_EMPRESA (PRECIO_EMPRESA_ID, NOMBRE, POSICION) VALUES (2, 'Lista dos', 2)");
        run("INSERT INTO PRECIOS_EMPRESA (PRECIO_EMPRESA_ID, NOMBRE, POSICION) VALUES (3, 'Lista tres', 3)");
        run("INSERT INTO GRUPOS_LINEAS (GRUPO_LINEA_ID, NOMBRE) VALUES (1, 'Cocina')");
        run("INSERT INTO LINEAS_ARTICULOS (LINEA_ARTICULO_ID, NOMBRE, GRUPO_LINEA_ID) VALUES (1, 'Tazas', 1)");
        for (int id : {1, 2, 3}) {
            std::string n = std::to_string(id);
            run("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, LINEA_ARTICULO_ID, FECHA_HORA_ULT_MODIF) VALUES (" + n +
                ", 'Taza " + n + "', 1, " + kOld + ")");
            run("INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) "
                "VALUES (" + n + ", 'T" + n + "', " + n + ", 1)");
        }
    }

    // Inserts an account with HABILITAR 'N' and the given code, price list and key role. The list
    // and role are spliced in as raw SQL, so callers pass numbers or "NULL" as strings.
    void account(int id, const char* code, const char* list, const char* role) {
        run("INSERT INTO ZELTAR_TIENDAS_LINEA (TIENDA_LINEA_ID, HABILITAR, TIENDA, CALCULAR_EXISTENCIA, "
            "OPCION_ALMACEN, INDICAR_DESCRIPCION, VENDER_SIN_EXISTENCIA, PRECIO_EMPRESA_ID, ROL_CLAVE_ART_ID) "
            "VALUES (" + std::to_string(id) + ", 'N', '" + code + "', 'N', 'P', 'NA', 'N', " + list + ", " + role +
            ")");
    }
    // The list row id is account * 100 + article. For example, account 1 with article 1 gives 101,
    // which is the id the change tests expect in every streamed row.
    void listed(int account, int article) {
        std::string id = std::to_string(account * 100 + article);
        run("INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID, "
            "CLASIFICADOR, FECHA_HORA_ULT_MODIF) VALUES (" + id + ", " + std::to_string(article) + ", " +
            std::to_string(account) + ", 'Tazas', " + kOld + ")");
    }
    // Every price inserted here is 10; only the list, the article and the change date vary. `when`
    // must already be a quoted SQL literal such as kOld.
    void price(int id, int article, int list, const char* when) {
        run("INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, PRECIO_EMPRESA_ID, PRECIO, "
            "FECHA_HORA_ULT_MODIF) VALUES (" + std::to_string(id) + ", " + std::to_string(article) + ", " +
            std::to_string(list) + ", 10, " + when + ")");
    }
    // Every statement goes through the fixture's open transaction, so the procedures see the
    // uncommitted seed data.
    void run(const std::string& sql) { tr_->executeImmediate(sql); }
    // The cut-off is bound only when the statement has a :FECHA parameter, so the list procedure,
    // which takes just an account, can use the same helper.
    std::vector<std::string> rows(const std::string& sql, const db::Timestamp& cutOff = kCutOff) {
        db::Query q(*tr_, sql);
        if (q.hasParam("FECHA")) q.setParam("FECHA", cutOff);
        return rowsOf(q);
    }

    testkit::SchemaDatabase db_;
    std::unique_ptr<db::Connection> conn_;
    std::unique_ptr<db::Transaction> tr_;
};

TEST_F(ArticleProcs, ListGivesAnArticleOncePerSourceAndNeverAnExcludedOne) {
    run("INSERT INTO ZELTAR_LINEAS_ARTICULOS (ZELTAR_LINEA_ARTICULO_ID, LINEA_ARTICULO_ID, TIENDA_LINEA_ID) "
        "VALUES (1, 1, 1)");
    run("INSERT INTO ZELTAR_ARTICULOS (ZELTAR_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID) VALUES (1, 1, 1)");
    run("INSERT INTO ZELTAR_ARTICULOS (ZELTAR_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID) VALUES (2, 2, 1)");
    run("INSERT INTO ZELTAR_ARTICULOS_EXCLUIDOS (ZELTAR_ARTICULO_EXC_ID, ARTICULO_ID, TIENDA_LINEA_ID) "
        "VALUES (1, 2, 1)");
    // Another account's exclusion does not count here.
    run("INSERT INTO ZELTAR_ARTICULOS_EXCLUIDOS (ZELTAR_ARTICULO_EXC_ID, ARTICULO_ID, TIENDA_LINEA_ID) "
        "VALUES (2, 3, 2)");
    // The expected rows give the line-sourced articles 1 and 3 first, then the direct article 1
    // again. Article 2 is absent from both sources because account 1 excludes it.
    EXPECT_EQ(rows("SELECT ARTICULO_ID, CLAVE_ARTICULO, ARTICULO, TIENDA_LINEA_ID FROM ZELTAR_LISTA_ARTICULOS(1)"),
              (std::vector<std::string>{"1|T1|Taza 1|1", "3|T3|Taza 3|1", "1|T1|Taza 1|1"}));
}

TEST_F(ArticleProcs, ListReachesArticlesThroughLineGroups) {
    run("INSERT INTO ZELTAR_GRUPOS_LINEAS (ZELTAR_GRUPO_LINEA_ID, GRUPO_LINEA_ID, TIENDA_LINEA_ID) VALUES (1, 1, 1)");
    run("INSERT INTO ZELTAR_ARTICULOS_EXCLUIDOS (ZELTAR_ARTICULO_EXC_ID, ARTICULO_ID, TIENDA_LINEA_ID) "
        "VALUES (1, 3, 1)");
    EXPECT_EQ(rows("SELECT ARTICULO_ID FROM ZELTAR_LISTA_ARTICULOS(1)"), (std::vector<std::string>{"1", "2"}));
    // Account 2 has no line, group or article source, so its list is empty.
    EXPECT_TRUE(rows("SELECT ARTICULO_ID FROM ZELTAR_LISTA_ARTICULOS(2)").empty());
}

// ---------------------------------------------------------------------------------------------
// Changed rows of an account's article list (account 1, article 1 listed).

struct ChangeCase {
    // Used as the test-name suffix by the instantiation's name generator, so each name must be
    // unique and a valid identifier.
    const char* name;
    // Statements run in order after articles 1 and 2 are listed for account 1.
    std::vector<std::string> changes;
    // When true, the cut-off becomes 2100-01-01, which makes every dated change in the database
    // older than the cut-off.
    bool futureCutOff;
    int rows;     // as the procedure streams them
    int grouped;  // as the pushes read them
};

// Reuses the ArticleProcs seed and adds one ChangeCase per instantiated test.
class ArticleChanges : public ArticleProcs, public ::testing::WithParamInterface<ChangeCase> {};

// Articles 1 and 2 are both listed (rows 101 and 102), but only article 1 is ever changed. Every
// streamed row must therefore be row 101, and article 2 must never appear.
TEST_P(ArticleChanges, StreamsTheListRowOncePerReason) {
    const ChangeCase& c = GetParam();
    listed(1, 1);
    listed(1, 2);  // never changed
    for (const std::string& sql : c.changes) run(sql);
    // With the 2100 cut-off, only the queued pairs in ZELTAR_ARTMOD_SALDOS_IN can still produce
    // rows.
    db::Timestamp cutOff = c.futureCutOff ? db::Timestamp{2100, 1, 1, 0, 0, 0, 0} : kCutOff;
    std::vector<std::string> streamed =
        rows("SELECT ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, CLASIFICADOR "
             "FROM ZELTAR_ARTICULOS_MODIFICADOS(1, :FECHA)", cutOff);
    EXPECT_EQ(static_cast<int>(streamed.size()), c.rows);
    for (const std::string& row : streamed) EXPECT_EQ(row, "101|1|Tazas");
    // Grouping by list row and article shows whether several reasons all collapse onto one list
    // row. For example, three price changes give rows 3 but grouped 1.
    std::vector<std::string> grouped =
        rows("SELECT ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID FROM ZELTAR_ARTICULOS_MODIFICADOS(1, :FECHA) "
             "GROUP BY ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID", cutOff);
    EXPECT_EQ(static_cast<int>(grouped.size()), c.grouped);
}

// In ThreeChangedPrices, article 1's prices on lists 1, 2 and 3 are at or after the cut-off, so
// one row streams per price. Article 2's price at 11:59:59 is before the cut-off and adds nothing.
// In the pending-stock cases, only the pair for account 1 counts; the pair (article 2, account 2)
// belongs to another account.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArticleChanges,
    ::testing::Values(
        ChangeCase{"NothingChanged", {}, false, 0, 0},
        ChangeCase{"ArticleChanged",
                   {"UPDATE ARTICULOS SET FECHA_HORA_ULT_MODIF = '2026-03-10 12:00:00' WHERE ARTICULO_ID = 1"},
                   false, 1, 1},
        ChangeCase{"ThreeChangedPrices",
                   {"INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, PRECIO_EMPRESA_ID, PRECIO, "
                    "FECHA_HORA_ULT_MODIF) VALUES (1, 1, 1, 10, '2026-03-10 12:00:00')",
                    "INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, PRECIO_EMPRESA_ID, PRECIO, "
                    "FECHA_HORA_ULT_MODIF) VALUES (2, 1, 2, 10, '2026-03-10 13:00:00')",
                    "INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, PRECIO_EMPRESA_ID, PRECIO, "
                    "FECHA_HORA_ULT_MODIF) VALUES (3, 1, 3, 10, '2026-03-11 08:00:00')",
                    "INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, PRECIO_EMPRESA_ID, PRECIO, "
                    "FECHA_HORA_ULT_MODIF) VALUES (4, 2, 1, 10, '2026-03-10 11:59:59')"},
                   false, 3, 1},
        ChangeCase{"PendingStockWithAFutureCutOff",
                   {"INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) VALUES (-1, 1, 1)",
                    "INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) VALUES (-1, 2, 2)"},
                   true, 1, 1},
        ChangeCase{"PendingStockPairDeleted",
                   {"INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) VALUES (-1, 1, 1)",
                    "DELETE FROM ZELTAR_ARTMOD_SALDOS_IN WHERE ARTICULO_ID = 1 AND TIENDA_LINEA_ID = 1"},
                   true, 0, 0},
        ChangeCase{"AnotherAccountsImageChanged",
                   {"INSERT INTO ZELTAR_IMAGENES_ARTICULOS (ZELTAR_IMAGEN_ARTICULO_ID, ARTICULO_ID, "
                    "TIENDA_LINEA_ID, IMAGEN, FECHA_HORA_ULT_MODIF) VALUES (1, 1, 2, 'https://img.invalid/1.jpg', "
                    "'2026-03-10 12:30:00')"},
                   false, 1, 1},
        ChangeCase{"ListRowChanged",
                   {"UPDATE ZELTAR_CATEGORIAS_ARTICULOS SET FECHA_HORA_ULT_MODIF = '2026-03-10 12:00:00' "
                    "WHERE ZELTAR_CATEGORIA_ARTICULO_ID = 101"},
                   false, 1, 1},
        ChangeCase{"PromotionOnTheAccountsList",
                   {"INSERT INTO POLITICAS_DSCTOS_PROMOCION (POLITICA_DSCTO_PROMO_ID, NOMBRE, ARTICULO_ID, "
                    "PRECIO_EMPRESA_ID, DESCUENTO, FECHA_HORA_ULT_MODIF) "
                    "VALUES (1, 'Promo', 1, 1, 10, '2026-03-10 12:30:00')"},
                   false, 1, 1},
        ChangeCase{"PromotionOnAnotherList",
                   {"INSERT INTO POLITICAS_DSCTOS_PROMOCION (POLITICA_DSCTO_PROMO_ID, NOMBRE, ARTICULO_ID, "
                    "PRECIO_EMPRESA_ID, DESCUENTO, FECHA_HORA_ULT_MODIF) "
                    "VALUES (1, 'Promo', 1, 2, 10, '2026-03-10 12:30:00')"},
                   false, 0, 0},
        ChangeCase{"CustomerPolicyOfTheStoresCustomerType",
                   {"INSERT INTO TIPOS_CLIENTES (TIPO_CLIENTE_ID, NOMBRE) VALUES (7, 'shopify')",
                    "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE, TIPO_CLIENTE_ID) VALUES (70, 'Tienda', 7)",
                    "INSERT INTO POLITICAS_PRECIOS_CLIENTES (POLITICA_PRECIO_CLI_ID, NOMBRE, CLIENTE_ID, "
                    "ARTICULO_ID, DESCUENTO, FECHA_HORA_ULT_MODIF) "
                    "VALUES (1, 'Mayoreo', 70, 1, 5, '2026-03-10 12:30:00')"},
                   false, 1, 1},
        ChangeCase{"CustomerPolicyOfAnotherCustomer",
                   {"INSERT INTO TIPOS_CLIENTES (TIPO_CLIENTE_ID, NOMBRE) VALUES (7, 'shopify')",
                    "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE, TIPO_CLIENTE_ID) VALUES (70, 'Tienda', 7)",
                    "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE, TIPO_CLIENTE_ID) VALUES (71, 'Otro', NULL)",
                    "INSERT INTO POLITICAS_PRECIOS_CLIENTES (POLITICA_PRECIO_CLI_ID, NOMBRE, CLIENTE_ID, "
                    "ARTICULO_ID, DESCUENTO, FECHA_HORA_ULT_MODIF) "
                    "VALUES (1, 'Mayoreo', 71, 1, 5, '2026-03-10 12:30:00')"},
                   false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Accounts 1 and 4 both list article 1 on price list 1, and customer 70 of type 'Shopify' has a
// policy on that article after the cut-off. Only account 1 is expected to report it.
TEST_F(ArticleProcs, OnlyTheFirstAccountsOfAStoreKindLookForTheStoresCustomer) {
    // No customer type is mapped for Shopify shop 2: its customer-policy test runs with customer 0.
    account(4, "S2", "1", "NULL");
    listed(1, 1);
    listed(4, 1);
    run("INSERT INTO TIPOS_CLIENTES (TIPO_CLIENTE_ID, NOMBRE) VALUES (7, 'Shopify')");
    run("INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE, TIPO_CLIENTE_ID) VALUES (70, 'Tienda', 7)");
    run("INSERT INTO POLITICAS_PRECIOS_CLIENTES (POLITICA_PRECIO_CLI_ID, NOMBRE, CLIENTE_ID, ARTICULO_ID, DESCUENTO, "
        "FECHA_HORA_ULT_MODIF) VALUES (1, 'Mayoreo', 70, 1, 5, '2026-03-10 12:30:00')");
    // The type name here is 'Shopify', while the parameterised case uses 'shopify'; account 1 sees
    // the change with both.
    EXPECT_EQ(rows("SELECT ARTICULO_ID FROM ZELTAR_ARTICULOS_MODIFICADOS(1, :FECHA)"),
              (std::vector<std::string>{"1"}));
    EXPECT_TRUE(rows("SELECT ARTICULO_ID FROM ZELTAR_ARTICULOS_MODIFICADOS(4, :FECHA)").empty());
}

// ---------------------------------------------------------------------------------------------
// Mercado Libre listings (account 2: SKUs are keys of role 17; account 3: no key role).

TEST_F(ArticleProcs, MercadoLibreGivesEveryKeyFollowedByTheAlternateKeys) {
    // Account 2 takes its SKUs from role 17. Article 1 gets two role-17 keys and one alternate key
    // for store 2, dated long before the cut-off. The price change after the cut-off is what
    // brings the article in.
    listed(2, 1);
    run("INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) "
        "VALUES (11, 'ML-A', 1, 17)");
    run("INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) "
        "VALUES (12, 'ML-B', 1, 17)");
    run(std::string("INSERT INTO ZELTAR_ARTICULOS_CLAVES_DET (ARTICULO_CLAVE_DET_ID, ARTICULO_ID, CLAVE_ARTICULO, "
                    "TIENDA_ID, FECHA_HORA_ULT_MODIF) VALUES (1, 1, 'ALT-1', 2, ") + kOld + ")");
    price(1, 1, 1, kAfterCutOff);
    std::vector<std::string> got =
        rows("SELECT ARTICULO_ID, CLAVE_ARTICULO FROM ZELTAR_ARTICULOS_MODIFICADOS_ML(2, :FECHA)");
    // ASSERT stops the test before the indexing below can run past the end. The count of 4 is two
    // role keys, each followed by ALT-1; the role-1 key T1 is never given.
    ASSERT_EQ(got.size(), 4u);
    // Keys come in the database's order; each is followed by the alternate key.
    EXPECT_EQ(got[1], "1|ALT-1");
    EXPECT_EQ(got[3], "1|ALT-1");
    // The order of the two role keys is not fixed, so they are sorted before comparing, while the
    // alternate-key positions are checked directly.
    std::vector<std::string> keys{got[0], got[2]};
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"1|ML-A", "1|ML-B"}));
}

// Account 3 has no key role. Article 1 has a changed price, but its alternate key ALT-1 is old and
// is not given. Article 2's alternate key ALT-2 is itself dated after the cut-off and is the only
// row expected.
TEST_F(ArticleProcs, MercadoLibreWithoutKeyRoleGivesOnlyChangedAlternateKeys) {
    listed(3, 1);
    listed(3, 2);
    price(1, 1, 1, kAfterCutOff);
    run(std::string("INSERT INTO ZELTAR_ARTICULOS_CLAVES_DET (ARTICULO_CLAVE_DET_ID, ARTICULO_ID, CLAVE_ARTICULO, "
                    "TIENDA_ID, FECHA_HORA_ULT_MODIF) VALUES (1, 1, 'ALT-1', 3, ") + kOld + ")");
    run(std::string("INSERT INTO ZELTAR_ARTICULOS_CLAVES_DET (ARTICULO_CLAVE_DET_ID, ARTICULO_ID, CLAVE_ARTICULO, "
                    "TIENDA_ID, FECHA_HORA_ULT_MODIF) VALUES (2, 2, 'ALT-2', 3, ") + kAfterCutOff + ")");
    EXPECT_EQ(rows("SELECT ARTICULO_ID, CLAVE_ARTICULO FROM ZELTAR_ARTICULOS_MODIFICADOS_ML(3, :FECHA)"),
              (std::vector<std::string>{"2|ALT-2"}));
}

// A queued stock pair for article 1 on account 2 and an alternate key exist, but article 1 has no
// key of role 17 yet. The procedure is therefore expected to give nothing, not even the alternate
// key.
TEST_F(ArticleProcs, MercadoLibreArticleWithoutKeyInTheRoleGivesNothing) {
    listed(2, 1);
    run("INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) VALUES (-1, 1, 2)");
    run(std::string("INSERT INTO ZELTAR_ARTICULOS_CLAVES_DET (ARTICULO_CLAVE_DET_ID, ARTICULO_ID, CLAVE_ARTICULO, "
                    "TIENDA_ID, FECHA_HORA_ULT_MODIF) VALUES (1, 1, 'ALT-1', 2, ") + kOld + ")");
    EXPECT_TRUE(rows("SELECT ARTICULO_ID FROM ZELTAR_ARTICULOS_MODIFICADOS_ML(2, :FECHA)").empty());
    // Nothing dated after the cut-off is added between the two calls, so the queued pair is still
    // the change. Adding the role-17 key makes the same call give that key, then the alternate
    // key.
    run("INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) "
        "VALUES (11, 'ML-A', 1, 17)");
    EXPECT_EQ(rows("SELECT ARTICULO_ID, CLAVE_ARTICULO FROM ZELTAR_ARTICULOS_MODIFICADOS_ML(2, :FECHA)"),
              (std::vector<std::string>{"1|ML-A", "1|ALT-1"}));
}

// ---------------------------------------------------------------------------------------------
// Catalogue and duplicate listings: the same rules on their own tables.

struct ListingProc {
    // Each listing table has its own primary-key column, named by `key`; the remaining columns are
    // the same in both tables.
    const char* procedure;
    const char* table;
    const char* key;
};

// Runs every listing test once against the catalogue procedure and table, and once against the
// duplicate procedure and table.
class ListingChanges : public ArticleProcs, public ::testing::WithParamInterface<ListingProc> {
protected:
    // Every listing belongs to store 2, which is account 2 with key role 17. `when` must be a
    // quoted SQL timestamp literal.
    void listing(int id, const char* mlId, const char* clave, const char* when) {
        const ListingProc& p = GetParam();
        run(std::string("INSERT INTO ") + p.table + " (" + p.key +
            ", NOMBRE, TIENDA_ID, ML_ID, CLAVE_ARTICULO, FECHA_HORA_ULT_MODIF) VALUES (" + std::to_string(id) +
            ", 'Taza', 2, '" + mlId + "', '" + clave + "', " + when + ")");
    }
    // Always asks about account 2. The cut-off defaults to kCutOff and is bound through the :FECHA
    // parameter of rows().
    std::vector<std::string> changed(const db::Timestamp& cutOff = kCutOff) {
        return rows(std::string("SELECT ARTICULO_ID, CLAVE_ARTICULO, ML_ID FROM ") + GetParam().procedure +
                        "(2, :FECHA)",
                    cutOff);
    }
};

TEST_P(ListingChanges, TiesListingsToArticlesByTheAccountsKeyRole) {
    run("INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) "
        "VALUES (11, 'ML-A', 1, 17)");
    listing(1, "MLM1", "ML-A", kOld);
    listing(2, "MLM2", "T2", kAfterCutOff);  // T2 is a key of role 1, not of the account's role
    // Listing 1 is old. Listing 2 is recent but its key T2 is not in role 17, so it ties to no
    // article, and nothing is reported.
    EXPECT_TRUE(changed().empty());
    price(1, 1, 1, kAfterCutOff);
    price(2, 1, 2, kAfterCutOff);
    // The two price changes of article 1, on lists 1 and 2, each stream listing 1 once. List 2
    // counts even though the account's price list is 1.
    EXPECT_EQ(changed(), (std::vector<std::string>{"1|ML-A|MLM1", "1|ML-A|MLM1"}));
}

TEST_P(ListingChanges, PendingStockAndChangedListingRowsCount) {
    run("INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) "
        "VALUES (11, 'ML-A', 1, 17)");
    run("INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) "
        "VALUES (12, 'ML-B', 2, 17)");
    listing(1, "MLM1", "ML-A", kOld);
    listing(2, "MLM2", "ML-B", kAfterCutOff);
    // This pair is article 1 on account 2, so it counts. The next pair is for account 1 and must
    // be ignored by an account-2 call.
    run("INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) VALUES (-1, 1, 2)");
    run("INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) VALUES (-1, 2, 1)");
    // Listing 1 is reported through the queued pair, and listing 2 because its own row is dated
    // after the cut-off.
    EXPECT_EQ(changed(), (std::vector<std::string>{"1|ML-A|MLM1", "2|ML-B|MLM2"}));
    // With the 2100 cut-off, the recent listing row no longer counts, and only the queued pair is
    // left.
    EXPECT_EQ(changed(db::Timestamp{2100, 1, 1, 0, 0, 0, 0}), (std::vector<std::string>{"1|ML-A|MLM1"}));
}

// The names come from the table field, which differs between the two entries.
INSTANTIATE_TEST_SUITE_P(Procedures, ListingChanges,
                         ::testing::Values(ListingProc{"ZELTAR_CATALOGOS_MODIFICADOS_ML", "ZELTAR_CATALOGOS_ML",
                                                       "CATALOGO_ID"},
                                           ListingProc{"ZELTAR_DUPLICADO_MODIFICADOS_ML", "ZELTAR_DUPLICADOS_ML",
                                                       "DUPLICADO_ID"}),
                         [](const auto& info) { return std::string(info.param.table); });

// ---------------------------------------------------------------------------------------------
// Kit repair of a point-of-sale sale.

struct KitCase {
    const char* name;
    const char* kitStocked;  // ES_ALMACENABLE of the kit article
    const char* applied;     // APLICADO of the sale before the repair
    // These rows are compared with the ROL DESC, ARTICULO_ID ordering of the query below, so 'N'
    // rows come first, then 'J', then 'C'.
    std::vector<std::string> expectedRows;  // ARTICULO_ID|ROL: plain, kit, then component rows
    const char* expectedApplied;
};

class KitRepair : public ArticleProcs, public ::testing::WithParamInterface<KitCase> {};

// Kit 9 has components 2 (1 unit) and 3 (2 units). Sale 1, of type 'V', has a plain line for
// article 1 and a line for kit 9, both with ROL 'N'.
TEST_P(KitRepair, TurnsNonStockedKitsIntoKitRowsAndAppliesTheSaleAgain) {
    const KitCase& c = GetParam();
    run(std::string("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ES_JUEGO, ES_ALMACENABLE) "
                    "VALUES (9, 'Juego', 'S', '") +
        c.kitStocked + "')");
    run("INSERT INTO JUEGOS_DET (JUEGO_DET_ID, ARTICULO_ID, COMPONENTE_ID, UNIDADES) VALUES (1, 9, 2, 1)");
    run("INSERT INTO JUEGOS_DET (JUEGO_DET_ID, ARTICULO_ID, COMPONENTE_ID, UNIDADES) VALUES (2, 9, 3, 2)");
    // Document 2 shares the folio but has type 'O'. Its kit line and APLICADO 'S' must come
    // through the repair unchanged.
    run(std::string("INSERT INTO DOCTOS_PV (DOCTO_PV_ID, TIPO_DOCTO, FOLIO, APLICADO) VALUES (1, 'V', 'A00000123', '") +
        c.applied + "')");
    // Another kind of document with the same folio is not touched.
    run("INSERT INTO DOCTOS_PV (DOCTO_PV_ID, TIPO_DOCTO, FOLIO, APLICADO) VALUES (2, 'O', 'A00000123', 'S')");
    // Detail ids come from the ID_DOCTOS generator, so no fixed ids collide between the three
    // lines.
    const std::string row = "INSERT INTO DOCTOS_PV_DET (DOCTO_PV_DET_ID, DOCTO_PV_ID, ARTICULO_ID, UNIDADES, ROL) "
                            "VALUES (GEN_ID(ID_DOCTOS, 1), ";
    run(row + "1, 1, 1, 'N')");
    run(row + "1, 9, 1, 'N')");
    run(row + "2, 9, 1, 'N')");
    // For a kit with ES_ALMACENABLE 'N', the expected rows show the kit line as 'J' and one added
    // 'C' line per component. The sale ends with APLICADO 'S' even when it started as 'N'. For a
    // stocked kit, the expected rows and APLICADO stay as they were.
    run("EXECUTE PROCEDURE ZELTAR_UTILERIA_KIT_PV('A00000123')");
    EXPECT_EQ(rows("SELECT ARTICULO_ID, ROL FROM DOCTOS_PV_DET WHERE DOCTO_PV_ID = 1 ORDER BY ROL DESC, ARTICULO_ID"),
              c.expectedRows);
    EXPECT_EQ(rows("SELECT APLICADO FROM DOCTOS_PV ORDER BY DOCTO_PV_ID"),
              (std::vector<std::string>{c.expectedApplied, "S"}));
    EXPECT_EQ(rows("SELECT ARTICULO_ID, ROL FROM DOCTOS_PV_DET WHERE DOCTO_PV_ID = 2"),
              (std::vector<std::string>{"9|N"}));
}

// The names are used as test-name suffixes.
INSTANTIATE_TEST_SUITE_P(
    Cases, KitRepair,
    ::testing::Values(KitCase{"NonStockedKit", "N", "S", {"1|N", "9|J", "2|C", "3|C"}, "S"},
                      KitCase{"NonStockedKitOfAnUnappliedSale", "N", "N", {"1|N", "9|J", "2|C", "3|C"}, "S"},
                      KitCase{"StockedKitLeavesTheSaleAlone", "S", "N", {"1|N", "9|N"}, "N"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvex::schema
