// The data-access layer against real embedded databases, one fresh file per test.
#include "platform/db/db.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_database.h"

namespace sorvex::db {
namespace {

using testkit::TempDatabase;

class DbTest : public ::testing::Test {
protected:
    void SetUp() override {
        conn = db.connect();
        ddl("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(60), CLAVE CHAR(10), "
            "PRECIO NUMERIC(18,6), IMPORTE NUMERIC(15,2), FECHA TIMESTAMP, NOTAS BLOB SUB_TYPE 1, ACTIVO BOOLEAN)");
    }

    void ddl(const std::string& sql) {
        Transaction t(*conn);
        t.start();
        t.executeImmediate(sql);
        t.commit();
    }

    int64_t count(Transaction& t, const std::string& where = "1=1") {
        Query q(t, "SELECT COUNT(*) AS N FROM T WHERE " + where);
        q.execute();
        EXPECT_TRUE(q.next());
        return q.field("N").asInt();
    }

    void insert(Transaction& t, int id, std::string_view nombre = "x") {
        Query q(t, "INSERT INTO T (ID, NOMBRE) VALUES (:ID, :NOMBRE)");
        q.setParam("ID", id);
        q.setParam("NOMBRE", nombre);
        q.execute();
    }

    // The attachment of `conn`, as the server numbers it, read in `t` (active).
    int64_t attachmentId(Transaction& t) {
        Query me(t, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
        me.execute();
        EXPECT_TRUE(me.next());
        return me.field(0).asInt();
    }

    // Ends an attachment from a second one, as a server restart or a network cut does.
    void endAttachment(int64_t id) {
        auto killer = db.connect();
        Transaction k(*killer);
        k.start();
        Query kill(k, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID");
        kill.setParam("ID", id);
        kill.execute();
        k.commit();
    }

    TempDatabase db;
    std::unique_ptr<Connection> conn;
};

TEST_F(DbTest, RollbackToSavepointUndoesOnlyTheWorkAfterIt) {
    Transaction t(*conn);
    t.start();
    insert(t, 1);
    t.savepoint("ANTES_DE_DOS");
    insert(t, 2);
    insert(t, 3);
    t.rollbackToSavepoint("ANTES_DE_DOS");
    insert(t, 4);
    t.releaseSavepoint("ANTES_DE_DOS");
    t.commit();

    t.start();
    Query q(t, "SELECT ID FROM T ORDER BY ID");
    q.execute();
    std::vector<int64_t> ids;
    while (q.next()) ids.push_back(q.field("ID").asInt());
    EXPECT_EQ(ids, (std::vector<int64_t>{1, 4}));
    EXPECT_THROW(t.savepoint("X; DROP TABLE T"), Error);
}

TEST_F(DbTest, AParameterUsedTwiceBindsBothPlaces) {
    Transaction t(*conn);
    t.start();
    Query ins(t, "INSERT INTO T (ID, NOMBRE, CLAVE) VALUES (:ID, :TXT, :txt)");
    ins.setParam("id", 7);
    ins.setParam("Txt", "doble");
    ins.execute();
    EXPECT_EQ(ins.rowsAffected(), 1);

    // The same name twice in a WHERE, with a literal and a comment that look like parameters.
    Query q(t,
            "SELECT NOMBRE || ':NO' AS N /* :NI */ FROM T -- :NU\n"
            "WHERE NOMBRE = :V AND CLAVE = :V AND \":X\" IS NULL");
    EXPECT_TRUE(q.hasParam("v"));
    EXPECT_FALSE(q.hasParam("NO"));
    EXPECT_FALSE(q.hasParam("X"));
    q.setSql("SELECT NOMBRE || ':NO' AS N /* :NI */ FROM T -- :NU\nWHERE NOMBRE = :V AND CLAVE = :V");
    q.setParam("V", "doble");
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field("N").asString(), "doble:NO");
    EXPECT_FALSE(q.next());

    // An optional filter: the same name as a NULL test and as a value.
    Query opt(t, "SELECT COUNT(*) FROM T WHERE (:NOMBRE IS NULL OR NOMBRE = :NOMBRE)");
    for (auto [value, expected] : {std::pair<Value, int64_t>{Value{}, 1}, {Value{std::string("doble")}, 1},
                                   {Value{std::string("otro")}, 0}}) {
        opt.setParam("NOMBRE", value);
        opt.execute();
        ASSERT_TRUE(opt.next());
        EXPECT_EQ(opt.field(0).asInt(), expected);
    }
}

TEST_F(DbTest, ProcedureBodiesPassThroughUntouchedAndBothKindsOfProcedureAreRead) {
    ddl("CREATE PROCEDURE ALTA (P_NOMBRE VARCHAR(60)) RETURNS (NUEVO_ID INTEGER, ETIQUETA VARCHAR(80)) AS\n"
        "DECLARE VARIABLE V_MAX INTEGER;\n"
        "BEGIN\n"
        "  SELECT COALESCE(MAX(ID), 0) FROM T INTO :V_MAX;\n"
        "  NUEVO_ID = :V_MAX + 1;\n"
        "  INSERT INTO T (ID, NOMBRE) VALUES (:NUEVO_ID, :P_NOMBRE);\n"
        "  ETIQUETA = 'alta ' || :P_NOMBRE;\n"
        "END");
    ddl("CREATE PROCEDURE LISTA (DESDE INTEGER) RETURNS (ID INTEGER, NOMBRE VARCHAR(60)) AS\n"
        "BEGIN\n"
        "  FOR SELECT ID, NOMBRE FROM T WHERE ID >= :DESDE ORDER BY ID INTO :ID, :NOMBRE DO SUSPEND;\n"
        "END");

    Transaction t(*conn);
    t.start();
    Query proc(t, "EXECUTE PROCEDURE ALTA(:NOMBRE)");
    proc.setParam("NOMBRE", "uno");
    proc.execute();
    EXPECT_EQ(proc.field("NUEVO_ID").asInt(), 1);  // readable right after execute
    EXPECT_EQ(proc.field("ETIQUETA").asString(), "alta uno");
    proc.setParam("NOMBRE", "dos");
    proc.execute();
    ASSERT_TRUE(proc.next());
    EXPECT_EQ(proc.field("NUEVO_ID").asInt(), 2);
    EXPECT_FALSE(proc.next());

    Query ret(t, "INSERT INTO T (ID, NOMBRE) VALUES (:ID, :NOMBRE) RETURNING ID * 10 AS DIEZ, NOMBRE");
    ret.setParam("ID", 3);
    ret.setParam("NOMBRE", "tres");
    ret.execute();
    EXPECT_EQ(ret.field("DIEZ").asInt(), 30);
    EXPECT_EQ(ret.field("NOMBRE").asString(), "tres");

    Query sel(t, "SELECT ID, NOMBRE FROM LISTA(:D)");
    sel.setParam("D", 2);
    sel.execute();
    std::vector<std::string> names;
    while (sel.next()) names.push_back(sel.field("nombre").asString());
    EXPECT_EQ(names, (std::vector<std::string>{"dos", "tres"}));
}

TEST_F(DbTest, TextBlobOf200KBRoundTrips) {
    std::string big;
    for (int i = 0; big.size() < 200 * 1024; ++i) big += "línea " + std::to_string(i) + " con ñ y acentos: áéíóú\n";
    Transaction t(*conn);
    t.start();
    Query ins(t, "INSERT INTO T (ID, NOTAS) VALUES (1, :NOTAS)");
    ins.setParam("NOTAS", big);
    ins.execute();
    t.commit();

    t.start();
    Query q(t, "SELECT NOTAS, OCTET_LENGTH(NOTAS) AS BYTES FROM T WHERE ID = 1");
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field("NOTAS").asString(), big);
    EXPECT_LT(q.field("BYTES").asInt(), static_cast<int64_t>(big.size()));  // stored as Latin-1
}

TEST_F(DbTest, SpanishTextIsStoredAsLatin1AndOutsideCharactersBecomeQuestionMarks) {
    Transaction t(*conn);
    t.start();
    insert(t, 1, "Remisión Año Peña");
    insert(t, 2, "Precio 5 €");
    Query q(t, "SELECT NOMBRE, CHAR_LENGTH(NOMBRE) AS CARS, OCTET_LENGTH(NOMBRE) AS BYTES FROM T ORDER BY ID");
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field("NOMBRE").asString(), "Remisión Año Peña");
    EXPECT_EQ(q.field("CARS").asInt(), 17);
    EXPECT_EQ(q.field("BYTES").asInt(), 17);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field("NOMBRE").asString(), "Precio 5 ?");

    // Literals in the SQL text are converted too.
    Query lit(t, "SELECT COUNT(*) FROM T WHERE NOMBRE = 'Remisión Año Peña'");
    lit.execute();
    ASSERT_TRUE(lit.next());
    EXPECT_EQ(lit.field(0).asInt(), 1);
}

TEST_F(DbTest, ValuesKeepTheirTypesExactly) {
    Transaction t(*conn);
    t.start();
    Query ins(t,
              "INSERT INTO T (ID, CLAVE, PRECIO, IMPORTE, FECHA, ACTIVO, NOMBRE) "
              "VALUES (:ID, :CLAVE, :PRECIO, :IMPORTE, :FECHA, :ACTIVO, :NOMBRE)");
    ins.setParam("ID", 1);
    ins.setParam("CLAVE", "S");
    ins.setParam("PRECIO", Decimal::parse("1234567890.123456"));
    ins.setParam("IMPORTE", "99.95");  // text converted by the server
    ins.setParam("FECHA", Timestamp{2024, 2, 29, 23, 59, 58, 1234});
    ins.setParam("ACTIVO", true);
    ins.setNull("NOMBRE");
    ins.execute();
    ins.setParam("ID", 2);
    ins.setParam("IMPORTE", Decimal::parse("0.005").roundHalfEven(2));
    ins.setParam("PRECIO", 2.5);
    ins.setParam("FECHA", Value{});
    ins.execute();

    Query q(t, "SELECT * FROM T ORDER BY ID");
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field("CLAVE").asString(), "S");
    EXPECT_EQ(q.field("PRECIO").asDecimal(), Decimal::parse("1234567890.123456"));
    EXPECT_EQ(q.field("PRECIO").asString(), "1234567890.123456");
    EXPECT_EQ(q.field("IMPORTE").asString(), "99.95");
    EXPECT_EQ(q.field("FECHA").asTimestamp(), (Timestamp{2024, 2, 29, 23, 59, 58, 1234}));
    EXPECT_EQ(q.field("FECHA").asString(), "2024-02-29 23:59:58");
    EXPECT_TRUE(q.field("ACTIVO").asBool());
    EXPECT_TRUE(q.field("NOMBRE").isNull());
    EXPECT_EQ(q.field("NOMBRE").asString(), "");
    EXPECT_TRUE(q.field("NOTAS").isNull());
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field("IMPORTE").asString(), "0.00");
    EXPECT_EQ(q.field("PRECIO").asString(), "2.500000");
    EXPECT_TRUE(q.field("FECHA").isNull());
    EXPECT_FALSE(q.next());

    Timestamp now = serverNow(t);
    EXPECT_TRUE(now.isValid());
    EXPECT_GE(now.year, 2024);
}

// A value the server quotes in its message (here a duplicate key that came from outside) cannot start
// a line of the message: its breaks read as spaces, the message's own lines stay.
TEST_F(DbTest, AValueQuotedInAServerMessageStartsNoLine) {
    {
        Transaction ddl(*conn);
        ddl.start();
        ddl.executeImmediate("CREATE TABLE CLAVES (CLAVE VARCHAR(60) NOT NULL PRIMARY KEY)");
        ddl.commit();
    }
    Transaction t(*conn);
    t.start();
    const std::string clave = "Eva\r\nSe crearon 99 documento(s)\tfin";
    const auto inserta = [&] {
        Query q(t, "INSERT INTO CLAVES (CLAVE) VALUES (:CLAVE)");
        q.setParam("CLAVE", clave);
        q.execute();
    };
    inserta();
    try {
        inserta();
        FAIL();
    } catch (const Error& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("Eva  Se crearon 99 documento(s) fin"), std::string::npos) << m;
        EXPECT_NE(m.find('\n'), std::string::npos) << m;  // the server's own lines
        EXPECT_EQ(m.find("\nSe crearon"), std::string::npos) << m;
        EXPECT_EQ(m.find('\r'), std::string::npos) << m;
    }
}

TEST_F(DbTest, MistakesAndServerErrorsCarryAClearText) {
    Transaction t(*conn);
    t.start();
    Query q(t, "SELECT ID FROM T WHERE ID = :ID");
    try {
        q.setParam("IDX", 1);
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(":IDX"), std::string::npos) << e.what();
    }
    q.setParam("ID", 1);
    q.execute();
    EXPECT_FALSE(q.next());
    EXPECT_THROW(q.field("NOPE"), Error);

    insert(t, 1);
    try {
        insert(t, 1);
        FAIL();
    } catch (const Error& e) {
        // The whole status vector: the constraint and the table name are in the text.
        std::string m = e.what();
        EXPECT_NE(m.find("violation of PRIMARY or UNIQUE KEY constraint"), std::string::npos) << m;
        EXPECT_NE(m.find("\"T\""), std::string::npos) << m;
        EXPECT_NE(m.find('\n'), std::string::npos) << m;
        EXPECT_FALSE(e.connectionLost());
    }
    EXPECT_THROW(Query(t, "SELEC 1 FROM RDB$DATABASE").execute(), Error);
    try {
        insert(t, 2, std::string(61, 'x'));
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("expected length 60, actual 61"), std::string::npos) << e.what();
    }
}

TEST_F(DbTest, ThreeTransactionsOnOneAttachmentKeepTheirOwnWork) {
    Transaction main(*conn, TxOptions{Isolation::ReadCommitted, false, 1});
    Transaction log(*conn);
    Transaction meta(*conn, TxOptions::metadataSnapshot());
    main.start();
    log.start();
    meta.start();

    insert(main, 1, "principal");
    insert(log, 100, "bitácora");
    log.commit();
    EXPECT_EQ(count(meta, "ID = 1"), 0);  // main's row is not committed
    main.rollback();

    log.start();
    EXPECT_EQ(count(log, "ID = 100"), 1);
    EXPECT_EQ(count(log, "ID = 1"), 0);
    log.commit();
    meta.commit();

    // A row locked by another transaction: the update fails within the lock timeout.
    main.start();
    Transaction other(*conn, TxOptions{Isolation::ReadCommitted, false, 1});
    other.start();
    Query lock(main, "UPDATE T SET NOMBRE = 'a' WHERE ID = 100");
    lock.execute();
    Query upd(other, "UPDATE T SET NOMBRE = 'b' WHERE ID = 100");
    auto t0 = std::chrono::steady_clock::now();
    try {
        upd.execute();
        FAIL();
    } catch (const Error& e) {
        std::string m = e.what();
        EXPECT_TRUE(m.find("deadlock") != std::string::npos || m.find("lock") != std::string::npos) << m;
        EXPECT_NE(m.find("update conflicts with concurrent update"), std::string::npos) << m;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
    other.rollback();
    main.commit();
}

// A NO RECORD_VERSION, NO WAIT read of a row an open transaction changed, inserted or deleted fails
// at once with a lock conflict instead of returning the last committed version; once that transaction
// ends the same read goes through, and the same reading transaction is still usable after the failure.
TEST_F(DbTest, AReadOfTheLatestVersionSeesAnOpenTransactionsChangeAsAConflict) {
    {
        Transaction t(*conn);
        t.start();
        insert(t, 1, "uno");
        t.commit();
    }
    const char* cambios[] = {"UPDATE T SET NOMBRE = 'dos' WHERE ID = 1", "UPDATE T SET NOMBRE = NOMBRE WHERE ID = 1",
                             "INSERT INTO T (ID) VALUES (2)", "DELETE FROM T WHERE ID = 1"};
    for (const char* cambio : cambios) {
        SCOPED_TRACE(cambio);
        Transaction lectura(*conn, TxOptions{Isolation::ReadCommittedLatest, true, 0});
        lectura.start();
        Transaction abierta(*conn);
        abierta.start();
        Query(abierta, cambio).execute();
        try {
            count(lectura);
            ADD_FAILURE() << "read past an open change";
        } catch (const Error& e) {
            EXPECT_TRUE(e.lockConflict()) << e.what();
            EXPECT_FALSE(e.connectionLost());
        }
        // The usual READ COMMITTED returns the committed version meanwhile.
        Transaction usual(*conn, TxOptions{Isolation::ReadCommitted, true, 0});
        usual.start();
        EXPECT_EQ(count(usual), 1);
        abierta.rollback();
        EXPECT_EQ(count(lectura), 1);
    }
}

TEST_F(DbTest, StatementsSurviveCommitsAndCursorsDoNotMix) {
    Transaction t(*conn);
    t.start();
    for (int i = 1; i <= 3; ++i) insert(t, i);
    t.commit();

    t.start();
    Query a(t, "SELECT ID FROM T ORDER BY ID");
    Query b(t, "SELECT ID FROM T ORDER BY ID");  // same text: each has its own statement
    a.execute();
    b.execute();
    ASSERT_TRUE(a.next());
    ASSERT_TRUE(a.next());
    ASSERT_TRUE(b.next());
    EXPECT_EQ(a.field("ID").asInt(), 2);
    EXPECT_EQ(b.field("ID").asInt(), 1);
    t.commit();  // closes both cursors
    EXPECT_FALSE(a.next());
    EXPECT_THROW(a.execute(), Error);  // transaction not active

    t.start();
    a.execute();  // same Query, same statement, new transaction
    int n = 0;
    while (a.next()) ++n;
    EXPECT_EQ(n, 3);
    Query del(t, "DELETE FROM T WHERE ID > :ID");
    del.setParam("ID", 1);
    del.execute();
    EXPECT_EQ(del.rowsAffected(), 2);
    t.rollback();
}

TEST_F(DbTest, DestroyingOrDisconnectingInAnyOrderIsSafe) {
    auto query = [&] {
        auto t = std::make_unique<Transaction>(*conn);
        t->start();
        auto q = std::make_unique<Query>(*t, "SELECT ID FROM T");
        q->execute();
        return std::make_pair(std::move(t), std::move(q));
    };
    {
        auto [t, q] = query();
        t.reset();  // transaction first: rolled back, query detached
        EXPECT_THROW(q->execute(), Error);
    }
    auto [t, q] = query();
    conn->disconnect();
    EXPECT_FALSE(conn->connected());
    EXPECT_FALSE(t->isActive());
    EXPECT_THROW(t->start(), Error);
    EXPECT_THROW(q->execute(), Error);
}

TEST_F(DbTest, ALostConnectionSaysSo) {
    Transaction t(*conn);
    t.start();
    const int64_t id = attachmentId(t);
    t.commit();
    endAttachment(id);

    try {
        t.start();
        Query q(t, "SELECT COUNT(*) FROM T");
        q.execute();
        q.next();
        FAIL() << "the killed attachment still works";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Connection lost to database"), std::string::npos) << e.what();
        EXPECT_TRUE(e.connectionLost());
    }
    conn->disconnect();
    conn = db.connect();
}

// The attachment ended from outside: it stays dead (nothing more is sent on it) until reconnect(),
// which gives the same Connection, Transaction and Query objects a new attachment; while the database
// cannot be opened, reconnect() fails and may be tried again.
TEST_F(DbTest, ALostAttachmentStaysDeadUntilReconnectedAndTheSameObjectsThenWork) {
    Transaction t(*conn);
    Query ins(t, "INSERT INTO T (ID, NOMBRE) VALUES (:ID, 'x')");
    t.start();
    ins.setParam("ID", 1);
    ins.execute();
    EXPECT_THROW(ins.execute(), Error);  // an ordinary error leaves the attachment alone
    EXPECT_TRUE(conn->connected());
    EXPECT_FALSE(conn->lostError());
    const int64_t id = attachmentId(t);
    t.commit();
    endAttachment(id);
    std::string perdida;
    try {
        t.start();
        ins.setParam("ID", 2);
        ins.execute();
        FAIL() << "the killed attachment still works";
    } catch (const Error& e) {
        perdida = e.what();
    }
    EXPECT_FALSE(conn->connected());
    ASSERT_TRUE(conn->lostError());
    EXPECT_TRUE(conn->lostError()->connectionLost());
    EXPECT_EQ(conn->lostError()->what(), perdida);
    try {
        if (!t.isActive()) t.start();
        ins.execute();
        FAIL() << "a call went on after the loss";
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), perdida);
        EXPECT_TRUE(e.connectionLost());
    }

    // The database file away: no new attachment, and the connection stays closed.
    const std::filesystem::path aparte = db.path().string() + ".aparte";
    conn->disconnect();
    std::filesystem::rename(db.path(), aparte);
    EXPECT_THROW(conn->reconnect(), Error);
    EXPECT_FALSE(conn->connected());
    std::filesystem::rename(aparte, db.path());

    conn->reconnect();
    EXPECT_TRUE(conn->connected());
    EXPECT_FALSE(conn->lostError());
    t.start();
    ins.setParam("ID", 2);
    ins.execute();
    t.commit();
    t.start();
    EXPECT_EQ(count(t), 2);
    t.commit();
}

// A transaction active when its attachment was ended: the server undid its work, so rolling it back
// (as a window closing does) only lets it go, never throws, and leaves it inactive; the connection
// then closes and attaches again, and the work that was pending is not there.
TEST_F(DbTest, RollingBackOnALostAttachmentLetsTheTransactionGoWithoutThrowing) {
    Transaction t(*conn);
    Transaction ociosa(*conn);
    t.start();
    ociosa.start();
    insert(t, 7);
    endAttachment(attachmentId(t));
    EXPECT_THROW(insert(t, 8), Error);
    ASSERT_TRUE(conn->lostError());
    ASSERT_TRUE(t.isActive());

    EXPECT_NO_THROW(t.rollback());
    EXPECT_FALSE(t.isActive());
    EXPECT_THROW(t.rollback(), Error);  // not active: as on a live attachment
    // One that had not yet met the loss goes the same way.
    EXPECT_NO_THROW(ociosa.rollback());
    EXPECT_FALSE(ociosa.isActive());
    EXPECT_NO_THROW(conn->disconnect());

    conn->reconnect();
    t.start();
    EXPECT_EQ(count(t), 0);
    t.commit();
}

}  // namespace
}  // namespace sorvex::db

namespace sorvex::db {
namespace {

TEST_F(DbTest, SchemaChangesAreNotHeldUpByStatementsPreparedEarlier) {
    Transaction t(*conn);
    t.start();
    insert(t, 1);
    EXPECT_EQ(count(t), 1);  // leaves prepared statements on T in the cache
    t.commit();
    t.start();
    t.executeImmediate("DROP TABLE T");
    t.commit();
    t.start();
    EXPECT_THROW(count(t), Error);
}

TEST_F(DbTest, PlanShowsTheIndexALookUpUsesWithoutRunningIt) {
    ddl("CREATE INDEX T_NOMBRE ON T COMPUTED BY (UPPER(NOMBRE))");
    Transaction t(*conn);
    t.start();
    Query byKey(t, "SELECT NOMBRE FROM T WHERE ID = :ID");
    EXPECT_EQ(byKey.plan(), "PLAN (T INDEX (RDB$PRIMARY1))");
    Query byName(t, "SELECT ID FROM T WHERE UPPER(NOMBRE) = UPPER(:NOMBRE)");
    EXPECT_EQ(byName.plan(), "PLAN (T INDEX (T_NOMBRE))");
    Query byCode(t, "SELECT ID FROM T WHERE CLAVE = :CLAVE");
    EXPECT_EQ(byCode.plan(), "PLAN (T NATURAL)");
    Query insertRow(t, "INSERT INTO T (ID) VALUES (:ID)");
    EXPECT_EQ(insertRow.plan(), "");
    EXPECT_EQ(count(t), 0);
}

TEST_F(DbTest, TheStatementObserverSeesEveryRunOfAStatementUntilItIsStopped) {
    std::vector<std::string> seen;
    conn->setStatementObserver([&seen](const std::string& sql) { seen.push_back(sql); });
    Transaction t(*conn);
    t.start();
    insert(t, 1);
    insert(t, 2);
    EXPECT_EQ(count(t), 2);
    conn->setStatementObserver({});
    insert(t, 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"INSERT INTO T (ID, NOMBRE) VALUES (:ID, :NOMBRE)",
                                              "INSERT INTO T (ID, NOMBRE) VALUES (:ID, :NOMBRE)",
                                              "SELECT COUNT(*) AS N FROM T WHERE 1=1"}));
}

}  // namespace
}  // namespace sorvex::db
