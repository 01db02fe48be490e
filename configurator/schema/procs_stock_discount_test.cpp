// The stock-change trigger on SALDOS_IN and the discount procedure, on a company database at the
// current schema version with the ERP stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/db.h"
#include "tests/support/schema_db.h"

namespace sorvex::schema {
namespace {

// Executes the query itself, joins each row's fields with '|', and writes SQL NULL as "null". A
// query with no rows gives an empty vector.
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

// Each test works in one transaction opened in SetUp and never committed, so its rows stay private
// to that test.
class SchemaDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        conn_ = db_.connect();
        tr_ = std::make_unique<db::Transaction>(*conn_);
        tr_->start();
    }
    void run(const std::string& sql) { tr_->executeImmediate(sql); }
    std::vector<std::string> rows(const std::string& sql) {
        db::Query q(*tr_, sql);
        return rowsOf(q);
    }

    testkit::SchemaDatabase db_;
    std::unique_ptr<db::Connection> conn_;
    std::unique_ptr<db::Transaction> tr_;
};

// ---------------------------------------------------------------------------------------------
// Stock-change trigger

struct TriggerCase {
    const char* name;
    std::vector<bool> enabled;            // accounts 1, 2, 3 ('S', 'M', 'O')
    std::vector<std::string> actions;     // statements run in order
    std::vector<std::string> queued;      // "article|account", by article and account
};

// Each case inserts its accounts, runs its statements, and then compares the whole queue.
class StockTrigger : public SchemaDbTest, public ::testing::WithParamInterface<TriggerCase> {};

// Account i + 1 gets code codes[i] and is enabled according to enabled[i]. The expected queue
// always includes account 100 for every moved article, even when no account is enabled.
TEST_P(StockTrigger, QueuesOnePendingPairPerEnabledAccountAndThePortal) {
    const TriggerCase& c = GetParam();
    const char* codes[] = {"S", "M", "O"};
    for (size_t i = 0; i < c.enabled.size(); ++i) {
        run("INSERT INTO ZELTAR_TIENDAS_LINEA (TIENDA_LINEA_ID, HABILITAR, TIENDA, CALCULAR_EXISTENCIA, "
            "OPCION_ALMACEN, INDICAR_DESCRIPCION, VENDER_SIN_EXISTENCIA) VALUES (" +
            std::to_string(i + 1) + ", '" + (c.enabled[i] ? "S" : "N") + "', '" + codes[i] +
            "', 'N', 'P', 'NA', 'N')");
    }
    // Statements run in order on the same transaction, so each later movement sees the queue left
    // by the earlier ones.
    for (const std::string& sql : c.actions) run(sql);
    std::vector<std::string> got =
        rows("SELECT ARTICULO_ID, TIENDA_LINEA_ID FROM ZELTAR_ARTMOD_SALDOS_IN ORDER BY 1, 2");
    EXPECT_EQ(got, c.queued);
}

// Inserting a balance row for article 5 is the first movement; the update that follows is a second
// movement of the same article.
const std::string kMove5 =
    "INSERT INTO SALDOS_IN (ARTICULO_ID, ALMACEN_ID, ANO, MES, ULTIMO_DIA, ENTRADAS_UNIDADES) "
    "VALUES (5, 1, 2026, 3, 10, 4)";
const std::string kMoveAgain5 = "UPDATE SALDOS_IN SET SALIDAS_UNIDADES = 1 WHERE ARTICULO_ID = 5";

// NullArticle expects an empty queue. SecondMovementQueuesNothingMore expects that pairs already
// queued are not added again. DeletedPairIsQueuedAgain expects only the deleted pair (5, 1) to be
// re-added. DeletingABalanceQueuesNothing empties the queue and then deletes the balance row,
// expecting the queue to stay empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, StockTrigger,
    ::testing::Values(
        TriggerCase{"NullArticle", {true, true, true},
                    {"INSERT INTO SALDOS_IN (ARTICULO_ID, ALMACEN_ID, ANO, MES, ULTIMO_DIA) "
                     "VALUES (NULL, 1, 2026, 3, 10)"},
                    {}},
        TriggerCase{"NoEnabledAccountQueuesThePortalOnly", {false, false, false}, {kMove5}, {"5|100"}},
        TriggerCase{"TwoOfThreeEnabled", {true, true, false}, {kMove5}, {"5|1", "5|2", "5|100"}},
        TriggerCase{"SecondMovementQueuesNothingMore", {true, true, false}, {kMove5, kMoveAgain5, kMove5},
                    {"5|1", "5|2", "5|100"}},
        TriggerCase{"DeletedPairIsQueuedAgain", {true, true, false},
                    {kMove5, "DELETE FROM ZELTAR_ARTMOD_SALDOS_IN WHERE ARTICULO_ID = 5 AND TIENDA_LINEA_ID = 1",
                     kMoveAgain5},
                    {"5|1", "5|2", "5|100"}},
        TriggerCase{"DeletingABalanceQueuesNothing", {true, true, true},
                    {kMove5, "DELETE FROM ZELTAR_ARTMOD_SALDOS_IN", "DELETE FROM SALDOS_IN WHERE ARTICULO_ID = 5"},
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

// COUNT per account shows that the pair restored by the update is not doubled, and that the portal
// pair, still pending, is not queued a second time.
TEST_F(SchemaDbTest, ADeletedPairComesBackWithoutDuplicatingThePendingOnes) {
    run("INSERT INTO ZELTAR_TIENDAS_LINEA (TIENDA_LINEA_ID, HABILITAR, TIENDA, CALCULAR_EXISTENCIA, "
        "OPCION_ALMACEN, INDICAR_DESCRIPCION, VENDER_SIN_EXISTENCIA) VALUES (1, 'S', 'S', 'N', 'P', 'NA', 'N')");
    run(kMove5);
    run("DELETE FROM ZELTAR_ARTMOD_SALDOS_IN WHERE TIENDA_LINEA_ID = 1");
    run(kMoveAgain5);
    EXPECT_EQ(rows("SELECT TIENDA_LINEA_ID, COUNT(*) FROM ZELTAR_ARTMOD_SALDOS_IN GROUP BY 1 ORDER BY 1"),
              (std::vector<std::string>{"1|1", "100|1"}));
}

// ---------------------------------------------------------------------------------------------
// Discount procedure

struct Policy {
    char kind;                // 'C' customer, 'V' volume, 'P' promotion
    std::optional<int> list;  // price list, or none (percentage only)
    const char* percent;
    bool exclusive;
};

// Each case inserts its policies and optional cap for article 10, then compares the procedure's
// output row as one string.
struct DiscountCase {
    const char* name;
    std::vector<Policy> policies;  // in the order Ordaxis returns them within a kind
    // When set, this is inserted as the article's maximum discount. NoPolicy sets it to "0".
    std::optional<const char*> maximum;
    // DESCUENTO|FUE_TOPADO|DESCUENTO_CLI|DESCUENTO_VOL|DESCUENTO_PROMO|PRECIO_UNITARIO|NOMBRE_PRECIO
    std::string expected;
};

class DiscountProcedure : public SchemaDbTest, public ::testing::WithParamInterface<DiscountCase> {};

// Article 10 costs 100 on list 1 (position 1) and 90 on list 2.
TEST_P(DiscountProcedure, FollowsThePolicyRules) {
    const DiscountCase& c = GetParam();
    // List 1 is the better one (position 1); the article has a price in both.
    run("INSERT INTO PRECIOS_EMPRESA (PRECIO_EMPRESA_ID, NOMBRE, POSICION) VALUES (1, 'Lista uno', 1)");
    run("INSERT INTO PRECIOS_EMPRESA (PRECIO_EMPRESA_ID, NOMBRE, POSICION) VALUES (2, 'Lista dos', 2)");
    run("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (10, 'Taza')");
    run("INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, PRECIO_EMPRESA_ID, PRECIO) "
        "VALUES (1, 10, 1, 100)");
    run("INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, PRECIO_EMPRESA_ID, PRECIO) "
        "VALUES (2, 10, 2, 90)");
    // Policy ids count up from 1 in each table, so every table sees the ids in the order the case
    // lists its policies.
    int id = 1;
    for (const Policy& p : c.policies) {
        std::string table = p.kind == 'C'   ? "POLITICAS_PRECIOS_CLIENTES (POLITICA_PRECIO_CLI_ID"
                            : p.kind == 'V' ? "POLITICAS_DSCTOS_VOLUMEN (POLITICA_DSCTO_VOL_ID"
                                            : "POLITICAS_DSCTOS_PROMOCION (POLITICA_DSCTO_PROMO_ID";
        // A policy without a list gets PRECIO_EMPRESA_ID NULL, making it a percentage-only policy.
        run("INSERT INTO " + table + ", NOMBRE, ARTICULO_ID, PRECIO_EMPRESA_ID, DESCUENTO, ES_EXCLUSIVO) VALUES (" +
            std::to_string(id) + ", 'Politica " + std::to_string(id) + "', 10, " +
            (p.list ? std::to_string(*p.list) : "NULL") + ", " + p.percent + ", '" + (p.exclusive ? "S" : "N") +
            "')");
        ++id;
    }
    if (c.maximum) {
        run(std::string("INSERT INTO POLITICAS_DSCTO_MAXIMO (POLITICA_DSCTO_MAX_ID, NOMBRE, ARTICULO_ID, "
                        "DSCTO_MAXIMO) VALUES (1, 'Tope', 10, ") +
            *c.maximum + ")");
    }
    // The date and the time are bound as separate parameters. The other arguments are fixed, with
    // article 10 as the second one.
    db::Query q(*tr_, "EXECUTE PROCEDURE ZELTAR_GET_DSCTO_ART(0, 10, :FECHA, :HORA, 1)");
    q.setParam("FECHA", db::Timestamp::date(2026, 3, 10));
    q.setParam("HORA", db::Timestamp{2026, 3, 10, 12, 0, 0, 0});
    q.execute();
    // The output fields are read by name right after execute, with no next() call. A null list
    // name is written as "null".
    std::string got = q.field("DESCUENTO").asString() + "|" + q.field("FUE_TOPADO").asString() + "|" +
                      q.field("DESCUENTO_CLI").asString() + "|" + q.field("DESCUENTO_VOL").asString() + "|" +
                      q.field("DESCUENTO_PROMO").asString() + "|" + q.field("PRECIO_UNITARIO").asString() + "|" +
                      (q.field("NOMBRE_PRECIO").isNull() ? "null" : q.field("NOMBRE_PRECIO").asString());
    EXPECT_EQ(got, c.expected);
}

// Compounding: 10% then 20% gives 1 - 0.9 * 0.8 = 28%. With a cap of 25, the result becomes 25
// with FUE_TOPADO 'S', and the whole value is reported as DESCUENTO_CLI. An exclusive list policy
// wins over an exclusive 40%, giving price 90 on 'Lista dos'. A list-based policy drops the plain
// percentages, and list 1 (position 1) beats list 2. Within one list, 8 beats 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiscountProcedure,
    ::testing::Values(
        DiscountCase{"NoPolicy", {}, {"0"}, "0.000000|N|0.000000|0.000000|0.000000|0.000000|null"},
        DiscountCase{"PercentagesCompound",
                     {{'C', {}, "10", false}, {'V', {}, "20", false}},
                     {},
                     "28.000000|N|10.000000|20.000000|0.000000|0.000000|null"},
        DiscountCase{"CompoundCappedAtTheMaximum",
                     {{'C', {}, "10", false}, {'V', {}, "20", false}},
                     {"25"},
                     "25.000000|S|25.000000|0.000000|0.000000|0.000000|null"},
        DiscountCase{"ExclusiveShutsOutTheOthers",
                     {{'C', {}, "30", false}, {'P', {}, "15", true}},
                     {},
                     "15.000000|N|15.000000|0.000000|0.000000|0.000000|null"},
        DiscountCase{"LargestExclusivePercentage",
                     {{'C', {}, "5", true}, {'P', {}, "12", true}},
                     {},
                     "12.000000|N|12.000000|0.000000|0.000000|0.000000|null"},
        DiscountCase{"ExclusiveListBeatsExclusivePercentage",
                     {{'C', {}, "40", true}, {'C', {2}, "0", true}},
                     {},
                     "0.000000|N|0.000000|0.000000|0.000000|90.000000|Lista dos"},
        DiscountCase{"ListDropsCompoundedPercentages",
                     {{'C', {}, "10", false}, {'V', {2}, "5", false}},
                     {},
                     "5.000000|N|0.000000|5.000000|0.000000|90.000000|Lista dos"},
        DiscountCase{"ListPositionOneBeatsTwo",
                     {{'C', {2}, "20", false}, {'P', {1}, "3", false}},
                     {},
                     "3.000000|N|0.000000|0.000000|3.000000|100.000000|Lista uno"},
        DiscountCase{"SameListTakesTheLargerPercentage",
                     {{'C', {1}, "3", false}, {'C', {1}, "8", false}},
                     {},
                     "8.000000|N|8.000000|0.000000|0.000000|100.000000|Lista uno"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvex::schema
