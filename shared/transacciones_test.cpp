/*
 * Checks both branches of Inicializar_Transacciones on a throwaway database. An uncommitted insert
 * is counted after the second call: it disappears under "N" and survives under any other value.
 */
#include "shared/transacciones.h"

#include <gtest/gtest.h>

#include "tests/support/temp_database.h"

namespace sorvex {
namespace {

class InicializarTransacciones : public ::testing::Test {
protected:
    // The table is created and committed in a transaction of its own, so each test starts from an
    // empty, committed table.
    void SetUp() override {
        conn = db.connect();
        db::Transaction t(*conn);
        t.start();
        t.executeImmediate("CREATE TABLE T (ID INTEGER)");
        t.commit();
    }
    // Counts through the transaction it is given, so the rows that transaction inserted but has
    // not committed are included.
    int64_t rows(db::Transaction& t) {
        db::Query q(t, "SELECT COUNT(*) FROM T");
        q.execute();
        q.next();
        return q.field(0).asInt();
    }
    void insert(db::Transaction& t) { db::Query(t, "INSERT INTO T (ID) VALUES (1)").execute(); }

    testkit::TempDatabase db;
    std::unique_ptr<db::Connection> conn;
};

TEST_F(InicializarTransacciones, NRollsBackWhatItHoldsAndStartsAfresh) {
    db::Transaction t(*conn);
    Inicializar_Transacciones(t, "N");  // none running: starts one
    ASSERT_TRUE(t.isActive());
    insert(t);
    Inicializar_Transacciones(t, "N");
    EXPECT_TRUE(t.isActive());
    // Zero rows means the uncommitted insert was rolled back by the second call.
    EXPECT_EQ(rows(t), 0);
}

TEST_F(InicializarTransacciones, AnyOtherValueKeepsARunningTransaction) {
    // The comparison is case-sensitive, so lowercase "n" and the empty string take the keep
    // branch.
    for (const char* value : {"S", "", "n", "X"}) {
        db::Transaction t(*conn);
        Inicializar_Transacciones(t, value);  // none running: starts one
        ASSERT_TRUE(t.isActive()) << value;
        insert(t);
        Inicializar_Transacciones(t, value);
        EXPECT_TRUE(t.isActive()) << value;
        EXPECT_EQ(rows(t), 1) << value;  // the uncommitted row is still there
        t.rollback();
    }
}

}  // namespace
}  // namespace sorvex
