/*
 * Tests statement splitting, blob parameter lookup and script running. Parameterized split cases
 * compare each statement's kind with its text, or with its argument for SET TERM and SET BLOBFILE.
 * Run cases execute scripts against a temporary database that the ScriptRun fixture prepares for
 * each test. They swap path placeholders into the script, write a small blob file and run the
 * script in one transaction. Then they check the result fields, commit, and query one number to
 * see which work was kept.
 */
#include "platform/db/script.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_database.h"

namespace sorvex::db {
namespace {

using Kind = ScriptStatement::Kind;

// ------------------------------------------------------------------------------- splitting

struct SplitCase {
    // Used by the name generator below as the test's suffix, so each name must be unique within
    // the suite.
    const char* name;
    std::string script;
    std::vector<std::pair<Kind, std::string>> expected;  // kind and text (SetTerm/SetBlobFile: argument)
};

class SplitScript : public ::testing::TestWithParam<SplitCase> {};

// Builds the same (kind, string) pairs as `expected`, so one EXPECT_EQ shows every statement's
// mismatch at once.
TEST_P(SplitScript, FindsEachStatement) {
    const auto& c = GetParam();
    auto statements = splitScript(c.script);
    std::vector<std::pair<Kind, std::string>> got;
    for (auto& s : statements)
        got.emplace_back(s.kind, s.kind == Kind::SetTerm || s.kind == Kind::SetBlobFile ? s.argument : s.text);
    EXPECT_EQ(got, c.expected);
}

// Holds semicolons in its DECLARE line and in its body that must not end the statement. Expected
// texts carry no trailing terminator, so scripts append ";" themselves.
const char* const kProcWithDeclare =
    "CREATE OR ALTER PROCEDURE P RETURNS (X INTEGER) AS\n"
    "DECLARE VARIABLE V INTEGER;\n"
    "BEGIN\n"
    "  V = 5; X = :V;\n"
    "  SUSPEND;\n"
    "END";
// Lower-case begin/end nested two deep. The splitter must match keywords without regard to case
// and count depth, not stop at the first "end".
const char* const kNested =
    "create or alter procedure Q returns (x integer) as\n"
    "begin\n"
    "  x = 0;\n"
    "  if (1 = 1) then begin x = x + 1; if (2 = 2) then begin x = x + 1; end end\n"
    "  suspend;\n"
    "end";
// CASE ... END inside the body has no BEGIN, and the literal 'uno;' holds a semicolon. Neither may
// close the trigger early.
const char* const kTriggerWithCase =
    "CREATE OR ALTER TRIGGER R_BI FOR R ACTIVE BEFORE INSERT POSITION 0 AS\n"
    "BEGIN\n"
    "  NEW.S = CASE WHEN NEW.ID = 1 THEN 'uno;' ELSE COALESCE(NEW.S, 'otro') END;\n"
    "END";
// EXECUTE BLOCK with a WHILE loop whose inner BEGIN ... END holds two terminated statements. It is
// used both with and without SET TERM.
const char* const kBlock =
    "EXECUTE BLOCK AS\n"
    "DECLARE VARIABLE I INTEGER = 0;\n"
    "BEGIN\n"
    "  WHILE (I < 3) DO BEGIN I = I + 1; INSERT INTO R (ID, S) VALUES (:I, 'eb'); END\n"
    "END";

// Among the cases: trailing blanks and terminators are trimmed and a last statement without ';' is
// still returned. Comments alone, or bare ';', yield no statements. "COMMIT RETAIN" stays plain
// Sql, while "commit  work" is a Commit that keeps its inner spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitScript,
    ::testing::Values(
        SplitCase{"terminators_and_last_without",
                  "INSERT INTO R VALUES (1);\n\n  insert into r values (2) ;\nINSERT INTO R VALUES (3)  \n",
                  {{Kind::Sql, "INSERT INTO R VALUES (1)"}, {Kind::Sql, "insert into r values (2)"},
                   {Kind::Sql, "INSERT INTO R VALUES (3)"}}},
        SplitCase{"semicolons_in_literals_comments_and_quoted_names",
                  "INSERT INTO R (S, \"KEY;\") VALUES ('a;b', 'it''s;'); /* c; d */ -- e; f\n"
                  "CREATE TABLE X (A INTEGER, -- uno; dos\n /* tres; */ B INTEGER);",
                  {{Kind::Sql, "INSERT INTO R (S, \"KEY;\") VALUES ('a;b', 'it''s;')"},
                   {Kind::Sql, "CREATE TABLE X (A INTEGER, -- uno; dos\n /* tres; */ B INTEGER)"}}},
        SplitCase{"declare_before_begin",
                  "CREATE OR ALTER PROCEDURE P RETURNS (X INTEGER) AS\nDECLARE VARIABLE V INTEGER;\nBEGIN\n  V = 5; X = :V;\n"
                  "  SUSPEND;\nEND;\nSELECT 1 FROM RDB$DATABASE;",
                  {{Kind::Sql, kProcWithDeclare}, {Kind::Sql, "SELECT 1 FROM RDB$DATABASE"}}},
        SplitCase{"nested_begin_end_lower_case", (std::string(kNested) + ";\nCOMMIT;"),
                  {{Kind::Sql, kNested}, {Kind::Commit, "COMMIT"}}},
        SplitCase{"case_end_without_begin", (std::string(kTriggerWithCase) + ";"),
                  {{Kind::Sql, kTriggerWithCase}}},
        SplitCase{"execute_block_without_set_term", (std::string(kBlock) + ";\nCOMMIT WORK;"),
                  {{Kind::Sql, kBlock}, {Kind::Commit, "COMMIT WORK"}}},
        SplitCase{"set_term_around_execute_block",
                  (std::string("SET TERM ^ ;\n") + kBlock + "^\nSET TERM ; ^\nINSERT INTO R VALUES (9);"),
                  {{Kind::SetTerm, "^"}, {Kind::Sql, kBlock}, {Kind::SetTerm, ";"}, {Kind::Sql, "INSERT INTO R VALUES (9)"}}},
        SplitCase{"set_blobfile",
                  "SET BLOBFILE '/tmp/it''s/1.lob';\nINSERT INTO R VALUES (1, :h00000000_0000004C);",
                  {{Kind::SetBlobFile, "/tmp/it's/1.lob"}, {Kind::Sql, "INSERT INTO R VALUES (1, :h00000000_0000004C)"}}},
        SplitCase{"sub_procedure_inside_a_procedure",
                  "CREATE PROCEDURE S RETURNS (X INTEGER) AS\n"
                  "DECLARE PROCEDURE UNO RETURNS (Y INTEGER) AS BEGIN Y = 1; END\n"
                  "BEGIN EXECUTE PROCEDURE UNO RETURNING_VALUES :X; SUSPEND; END;\nCOMMIT;",
                  {{Kind::Sql,
                    "CREATE PROCEDURE S RETURNS (X INTEGER) AS\n"
                    "DECLARE PROCEDURE UNO RETURNS (Y INTEGER) AS BEGIN Y = 1; END\n"
                    "BEGIN EXECUTE PROCEDURE UNO RETURNING_VALUES :X; SUSPEND; END"},
                   {Kind::Commit, "COMMIT"}}},
        SplitCase{"comments_only_and_empty_statements", "-- nada\n;;  /* tampoco */ ;\n", {}},
        SplitCase{"commit_lookalikes", "COMMIT RETAIN;\ncommit  work ;",
                  {{Kind::Sql, "COMMIT RETAIN"}, {Kind::Commit, "commit  work"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// firstLine skips the leading comment, the blank line and the indentation, and keeps only the text
// up to the first newline.
TEST(SplitScript, GivesTheFirstLineOfEachStatement) {
    auto s = splitScript("-- cabecera\n\n   ALTER TABLE R\n  ADD Z INTEGER;");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].firstLine, "ALTER TABLE R");
}

// Only the parameter outside the literal with upper-case hex digits is taken. Its two hex fields
// give offset 0x7BE65 and length 0x2E. Only that occurrence is replaced by '?'; the quoted copy,
// the lower-case 'a' form and :X are left as written.
TEST(FindBlobParams, TakesOnlyWellFormedParametersOutsideLiterals) {
    std::string rewritten;
    auto p = findBlobParams("VALUES (1, :h0007BE65_0000002E, ':h00000000_00000001', :h0000000a_00000001, :X)", &rewritten);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].offset, 0x7BE65u);
    EXPECT_EQ(p[0].length, 0x2Eu);
    EXPECT_EQ(rewritten, "VALUES (1, ?, ':h00000000_00000001', :h0000000a_00000001, :X)");
}

// ------------------------------------------------------------------------------- running

class ScriptRun : public ::testing::Test {
protected:
    // Creates R in its own committed transaction, so every test starts from an empty table. "KEY"
    // is quoted in the DDL so scripts must quote it too.
    void SetUp() override {
        conn = db.connect();
        Transaction t(*conn);
        t.start();
        t.executeImmediate("CREATE TABLE R (ID INTEGER, S VARCHAR(20), \"KEY\" VARCHAR(10), D BLOB SUB_TYPE 1)");
        t.commit();
    }

    // Reads column 0 of the first row in a fresh transaction on the given connection. A query with
    // no row fails the EXPECT.
    int64_t scalar(Connection& c, const std::string& sql) {
        Transaction t(c);
        t.start();
        Query q(t, sql);
        q.execute();
        EXPECT_TRUE(q.next());
        return q.field(0).asInt();
    }

    // Binary mode writes bytes such as \xF1 unchanged. The temporary stream is destroyed, and so
    // flushed and closed, before the path is returned.
    std::string writeFile(const std::string& name, const std::string& bytes) {
        auto path = (db.folder() / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Declared before conn, so conn is destroyed first while the temporary database still exists.
    testkit::TempDatabase db;
    std::unique_ptr<Connection> conn;
};

// failedIndex counts from 1 over all statements, SET BLOBFILE included: "missing_blob_file" fails
// at 3, the INSERT after SET BLOBFILE.
struct RunCase {
    const char* name;
    std::string script;
    int failedIndex;          // 0 = the script succeeds
    const char* messagePart;  // in the failure message
    const char* checkSql;     // after commit, must give `expected`
    int64_t expected;
};

class ScriptCases : public ScriptRun, public ::testing::WithParamInterface<RunCase> {};

// @LOB@ and @NOLOB@ become paths in the test folder. Only 1.lob is written, so @NOLOB@ names a
// file that does not exist.
TEST_P(ScriptCases, RunsOrStopsWhereTheServerSays) {
    const auto& c = GetParam();
    std::string script = c.script;
    for (auto [from, to] : {std::pair<std::string, std::string>{"@LOB@", (db.folder() / "1.lob").string()},
                            {"@NOLOB@", (db.folder() / "no.lob").string()}}) {
        // Searches again from the start after each replacement until no placeholder is left.
        for (auto p = script.find(from); p != std::string::npos; p = script.find(from)) script.replace(p, from.size(), to);
    }
    // Twelve bytes: "AAAA" at 0–3, "xyz" and byte \xF1 at 4–7, "BBBB" at 8–11. Offset 4 length 4
    // reads the middle four. Offset 8 length 5 needs a byte past the end, which is why
    // "short_blob_file" fails at statement 2.
    writeFile("1.lob", std::string("AAAAxyz\xF1") + "BBBB");

    Transaction t(*conn);
    ScriptResult r = runScript(t, script);
    if (c.failedIndex == 0) {
        EXPECT_TRUE(r.ok) << r.statementIndex << ": " << r.firstLine << "\n" << r.message;
    } else {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.statementIndex, c.failedIndex);
        EXPECT_NE(r.message.find(c.messagePart), std::string::npos) << r.message;
        EXPECT_FALSE(r.firstLine.empty());
    }
    // Commits even after a failure, so statements before the failing one persist.
    // "missing_blob_file" expects one row and "stops_at_the_first_bad_statement" expects one.
    t.commit();
    if (c.checkSql) {
        EXPECT_EQ(scalar(*conn, c.checkSql), c.expected);
    }
}

// In "set_term_with_execute_block" the block inserts three rows and the later INSERT a fourth,
// hence 4. "nested_begin_end" has no final terminator at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptCases,
    ::testing::Values(
        RunCase{"declare_before_begin", std::string(kProcWithDeclare) + ";\n", 0, "", "SELECT X FROM P", 5},
        RunCase{"nested_begin_end", std::string(kNested), 0, "", "SELECT X FROM Q", 2},
        RunCase{"case_end_and_commit_then_insert",
                std::string(kTriggerWithCase) + ";\nCOMMIT WORK;\nINSERT INTO R (ID) VALUES (1);", 0, "",
                "SELECT COUNT(*) FROM R WHERE S = 'uno;'", 1},
        RunCase{"semicolons_in_literal_and_comment_quoted_names_last_without_terminator",
                "INSERT INTO R (ID, S, \"KEY\") VALUES (1, 'a;b', 'k'); /* x; y */\n"
                "insert into r (id, s) -- z;\n values (2, 'c')",
                0, "", "SELECT COUNT(*) FROM R WHERE S IN ('a;b', 'c') AND ID IN (1, 2)", 2},
        RunCase{"set_term_with_execute_block",
                std::string("SET TERM ^ ;\n") + kBlock + "^\nSET TERM ; ^\nINSERT INTO R (ID, S) VALUES (10, 'after');", 0,
                "", "SELECT COUNT(*) FROM R", 4},
        RunCase{"single_statement_with_trailing_terminator", "GRANT ALL ON R TO PUBLIC;  ", 0, "",
                "SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$RELATION_NAME = 'R' AND RDB$USER = 'PUBLIC'", 5},
        RunCase{"blob_parameter_binds_exactly_its_stretch",
                "SET BLOBFILE '@LOB@';\nINSERT INTO R (ID, D) VALUES (1, :h00000004_00000004);", 0, "",
                "SELECT COUNT(*) FROM R WHERE D = 'xyzñ' AND CHAR_LENGTH(D) = 4", 1},
        RunCase{"missing_blob_file",
                "INSERT INTO R (ID) VALUES (1);\nSET BLOBFILE '@NOLOB@';\nINSERT INTO R (ID, D) VALUES (2, :h00000000_00000001);",
                3, "no.lob", "SELECT COUNT(*) FROM R", 1},
        RunCase{"short_blob_file", "SET BLOBFILE '@LOB@';\nINSERT INTO R (ID, D) VALUES (2, :h00000008_00000005);", 2,
                "1.lob", "SELECT COUNT(*) FROM R", 0},
        RunCase{"stops_at_the_first_bad_statement",
                "INSERT INTO R (ID) VALUES (1);\nINSERT INTO NOPE (ID) VALUES (2);\nINSERT INTO R (ID) VALUES (3);", 2,
                "Table unknown", "SELECT COUNT(*) FROM R", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The comment line "-- otra" belongs to the second statement but is skipped when its first line is
// reported.
TEST_F(ScriptRun, ReportsTheFailedStatementsIndexAndFirstLine) {
    Transaction t(*conn);
    ScriptResult r = runScript(t, "INSERT INTO R (ID) VALUES (1);\n-- otra\nUPDATE R\n  SET NOPE = 1;\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.statementIndex, 2);
    EXPECT_EQ(r.firstLine, "UPDATE R");
    EXPECT_NE(r.message.find("NOPE"), std::string::npos) << r.message;
}

// After COMMIT WORK inside the script the transaction is still active. A second connection sees
// the two earlier rows, and the later rollback undoes only the third insert.
TEST_F(ScriptRun, CommitLinesMakeEarlierWorkVisibleAndDurable) {
    Transaction t(*conn);
    ScriptResult r = runScript(t,
                               "INSERT INTO R (ID) VALUES (1);\nINSERT INTO R (ID) VALUES (2);\nCOMMIT WORK;\n"
                               "INSERT INTO R (ID) VALUES (3);\n");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(t.isActive());
    auto other = db.connect();
    EXPECT_EQ(scalar(*other, "SELECT COUNT(*) FROM R"), 2);
    t.rollback();
    EXPECT_EQ(scalar(*other, "SELECT COUNT(*) FROM R"), 2);
}

// Rolling back after the script leaves no NUEVA in the system tables, so the runner issued no
// commit of its own.
TEST_F(ScriptRun, DdlIsNotCommittedByTheRunner) {
    Transaction t(*conn);
    ScriptResult r = runScript(t, "CREATE TABLE NUEVA (A INTEGER);\nCREATE INDEX NUEVA_IDX ON NUEVA (A);");
    ASSERT_TRUE(r.ok) << r.message;
    t.rollback();
    EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'NUEVA'"), 0);
}

}  // namespace
}  // namespace sorvex::db
