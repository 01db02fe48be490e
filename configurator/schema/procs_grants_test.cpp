// The programs connect with the role USUARIO_ORDAXIS: every procedure of the schema is granted to
// it, and a connection with that role can run them and move stock through the trigger.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/db.h"
#include "tests/support/schema_db.h"

namespace sorvex::schema {
namespace {

// One procedure to check: its name as it appears in the privilege table, and a statement that runs
// it.
struct Call {
    const char* procedure;
    const char* statement;  // as a program runs it, with fixed arguments
};

// The arguments are fixed literals and the database holds no seeded rows, so each call only has to
// run without an error; the results are not checked. The VARIANTES procedures take a date without
// a time.
const Call kCalls[] = {
    {"ZELTAR_LISTA_ARTICULOS", "SELECT * FROM ZELTAR_LISTA_ARTICULOS(1)"},
    {"ZELTAR_ARTICULOS_MODIFICADOS", "SELECT * FROM ZELTAR_ARTICULOS_MODIFICADOS(1, '2026-03-10 12:00')"},
    {"ZELTAR_ARTICULOS_MODIFICADOS_ML", "SELECT * FROM ZELTAR_ARTICULOS_MODIFICADOS_ML(1, '2026-03-10 12:00')"},
    {"ZELTAR_CATALOGOS_MODIFICADOS_ML", "SELECT * FROM ZELTAR_CATALOGOS_MODIFICADOS_ML(1, '2026-03-10 12:00')"},
    {"ZELTAR_DUPLICADO_MODIFICADOS_ML", "SELECT * FROM ZELTAR_DUPLICADO_MODIFICADOS_ML(1, '2026-03-10 12:00')"},
    {"ZELTAR_UTILERIA_KIT_PV", "EXECUTE PROCEDURE ZELTAR_UTILERIA_KIT_PV('A00000001')"},
    {"ZELTAR_GET_DSCTO_ART", "EXECUTE PROCEDURE ZELTAR_GET_DSCTO_ART(0, 1, '2026-03-10', '12:00', 1)"},
    {"ZELTAR_VARIANTES_MODIFICADOS", "SELECT * FROM ZELTAR_VARIANTES_MODIFICADOS(1, '2026-03-10')"},
    {"ZELTAR_VARIANTES_MODIFICADOS_ML", "SELECT * FROM ZELTAR_VARIANTES_MODIFICADOS_ML(1, '2026-03-10')"},
    {"ZELTAR_VARIANTES_MODIFICADOS_PS", "SELECT * FROM ZELTAR_VARIANTES_MODIFICADOS_PS(1, '2026-03-10')"},
    {"ZELTAR_VARIANTES_MODIFICADOS_AM", "SELECT * FROM ZELTAR_VARIANTES_MODIFICADOS_AM(1, '2026-03-10')"},
    {"ZELTAR_VARIANTES_MODIFICADOS_WC", "SELECT * FROM ZELTAR_VARIANTES_MODIFICADOS_WC(1, '2026-03-10')"},
    {"ZELTAR_VARIANTES_MATRIZ", "SELECT * FROM ZELTAR_VARIANTES_MATRIZ(1)"},
    {"ZELTAR_VARIANTES_WC_MATRIZ", "SELECT * FROM ZELTAR_VARIANTES_WC_MATRIZ(1)"},
};

// Connects as CAJERO, both with and without the role, after SetUp has granted the role to that
// user.
class ProcedureGrants : public ::testing::Test {
protected:
    void SetUp() override {
        auto conn = db_.connect();
        db::Transaction tr(*conn);
        tr.start();
        // Committed so that the separate connections opened by the tests can use the grant.
        tr.executeImmediate("GRANT USUARIO_ORDAXIS TO CAJERO");
        tr.commit();
    }
    // Copies the test database's connection settings and changes only the user, the password and
    // the role. reset() makes sure no role is requested at all when withRole is false.
    std::unique_ptr<db::Connection> connectAsCashier(bool withRole) {
        db::ConnectionSpec params = db_.params();
        params.user = "CAJERO";
        params.password = "";
        if (withRole) params.role = "USUARIO_ORDAXIS";
        else params.role.reset();
        return db::Connection::attach(params);
    }
    // Runs every call in one transaction on the given connection. SCOPED_TRACE puts the failing
    // procedure's name in the failure output.
    void runAll(db::Connection& conn) {
        db::Transaction tr(conn);
        tr.start();
        for (const Call& c : kCalls) {
            SCOPED_TRACE(c.procedure);
            db::Query q(tr, c.statement);
            // Every row is fetched, so an error raised while streaming results also fails the
            // check.
            EXPECT_NO_THROW({
                q.execute();
                while (q.next()) {
                }
            });
        }
        // A stock movement by an ERP user goes through the trigger into the queue.
        tr.executeImmediate(
            "INSERT INTO SALDOS_IN (ARTICULO_ID, ALMACEN_ID, ANO, MES, ULTIMO_DIA) VALUES (7, 1, 2026, 3, 10)");
        // No accounts are inserted in this database, so the trigger queues only the portal pair;
        // the expected count for article 7 is 1.
        db::Query q(tr, "SELECT COUNT(*) FROM ZELTAR_ARTMOD_SALDOS_IN WHERE ARTICULO_ID = 7");
        q.execute();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.field(0).asInt(), 1);
    }

    testkit::SchemaDatabase db_;
};

// Checks the privilege table directly, through the owner's connection. The check expects exactly
// one execute row per listed procedure for the role.
TEST_F(ProcedureGrants, EveryProcedureIsGrantedToTheRole) {
    auto conn = db_.connect();
    db::Transaction tr(*conn);
    tr.start();
    for (const Call& c : kCalls) {
        SCOPED_TRACE(c.procedure);
        db::Query q(tr,
                    "SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = 'USUARIO_ORDAXIS' "
                    "AND RDB$USER_TYPE = 13 AND RDB$RELATION_NAME = :NAME AND RDB$PRIVILEGE = 'X' "
                    "AND RDB$OBJECT_TYPE = 5");
        q.setParam("NAME", c.procedure);
        q.execute();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.field(0).asInt(), 1);
    }
}

TEST_F(ProcedureGrants, AConnectionWithTheRoleRunsEveryProcedure) {
    auto conn = connectAsCashier(true);
    runAll(*conn);
}

// Only the first call is tried; it is expected to fail at execute with db::Error.
TEST_F(ProcedureGrants, WithoutTheRoleTheProceduresAreRefused) {
    auto conn = connectAsCashier(false);
    db::Transaction tr(*conn);
    tr.start();
    db::Query q(tr, kCalls[0].statement);
    EXPECT_THROW(q.execute(), db::Error);
}

}  // namespace
}  // namespace sorvex::schema
