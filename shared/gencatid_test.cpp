/*
 * Checks that consecutive calls in one transaction give consecutive ids, and that a committed
 * transaction throws db::Error. It also checks that a database lacking the procedure throws an
 * error naming it.
 */
#include "shared/gencatid.h"

#include <gtest/gtest.h>

#include "tests/support/temp_database.h"

namespace sorvex {
namespace {

TEST(GenCatId, GivesSuccessiveIdsFromTheErpProcedureInTheCallersTransaction) {
    testkit::TempDatabase db({.erpStandIn = true});
    auto conn = db.connect();
    db::Transaction t(*conn);
    t.start();
    const int64_t first = GenCatId(t);
    EXPECT_EQ(GenCatId(t), first + 1);
    t.commit();
    EXPECT_THROW(GenCatId(t), db::Error);  // no transaction running

    testkit::TempDatabase bare;
    auto other = bare.connect();
    db::Transaction u(*other);
    u.start();
    try {
        GenCatId(u);
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("GEN_CATALOGO_ID"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace sorvex
