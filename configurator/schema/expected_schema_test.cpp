// The schema both ladders leave in a fresh company database, compared with the expected-schema
// files beside the ladders (expected_schema*.txt), the key triggers and grants put to use, and the
// ERP's tables left with nothing of the system's but the stock trigger.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "configurator/schema/lookup_indexes.h"
#include "platform/db/db.h"
#include "tests/support/company_db.h"
#include "tests/support/schema_db.h"

namespace sorvex::schema {
namespace {

namespace fs = std::filesystem;

// The expected schema gathered from every expected_schema*.txt. A table named in two files
// collects the lines of both, in file-name order.
struct Expected {
    std::map<std::string, std::vector<std::string>> tables;      // table -> lines, as describeTable gives them
    std::map<std::string, std::vector<std::string>> procedures;  // procedure -> sorted grant lines
    std::set<std::string> kept;                                  // "TABLE INDEX ..." of the KEPT lines
};

// rfind from position 0 only looks at the start, so "INDEXED" starts with "INDEX" but "X INDEX"
// does not.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Strips spaces, tabs and the carriage return that a CRLF file leaves on each line; an all-blank
// line becomes empty.
std::string trim(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

Expected readExpected() {
    Expected expected;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(SORVEX_SOURCE_DIR) / "configurator" / "schema")) {
        const std::string name = entry.path().filename().string();
        if (startsWith(name, "expected_schema") && entry.path().extension() == ".txt") files.push_back(entry.path());
    }
    // Sorted so the files, and so the lines they add to a shared table, come in the same order on
    // every run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::ifstream in(file);
        std::string line;
        std::vector<std::string>* columns = nullptr;
        std::vector<std::string> others;
        std::vector<std::string>* target = nullptr;
        std::string table;
        // Ends the current TABLE or PROCEDURE block: its key, index, trigger and grant lines go,
        // sorted, after the column lines, which stay in file order. Later plain lines no longer
        // count as columns until the next TABLE.
        auto flush = [&]() {
            if (target) {
                std::sort(others.begin(), others.end());
                target->insert(target->end(), others.begin(), others.end());
            }
            others.clear();
            target = nullptr;
            columns = nullptr;
        };
        while (std::getline(in, line)) {
            line = trim(line);
            if (line.empty() || line[0] == '#') continue;
            // A KEPT line is recorded under the last TABLE seen, then falls through as an ordinary
            // INDEX line. For example, "KEPT INDEX IDX1 (A)" under TABLE ITEMS gives "ITEMS INDEX
            // IDX1 (A)".
            if (startsWith(line, "KEPT ")) {
                line = line.substr(5);
                expected.kept.insert(table + " " + line);
            }
            if (startsWith(line, "TABLE ")) {
                flush();
                table = line.substr(6);
                target = columns = &expected.tables[table];
            } else if (startsWith(line, "PROCEDURE ")) {
                flush();
                target = &expected.procedures[line.substr(10)];
            } else if (startsWith(line, "PRIMARY KEY ") || startsWith(line, "UNIQUE INDEX ") ||
                       startsWith(line, "INDEX ") || startsWith(line, "ID TRIGGER ") || startsWith(line, "GRANT ") ||
                       startsWith(line, "TRIGGER ")) {
                others.push_back(line);
            } else if (columns) {
                columns->push_back(line);
            } else {
                // Reached for text before a file's first TABLE, or for a line inside a PROCEDURE
                // block that is none of the listed kinds, since columns is null there.
                ADD_FAILURE() << file << ": line outside a table: " << line;
            }
        }
        // The last block of a file has no following header to flush it.
        flush();
    }
    return expected;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

// What a table's description says of its key and its NOT NULL columns.
struct TableShape {
    std::string key;
    std::vector<std::pair<std::string, std::string>> required;  // other NOT NULL columns: name, type
    bool idTrigger = false;
};

// Reads "PRIMARY KEY (ID)" as key ID, and "NOMBRE VARCHAR(40) NOT NULL" as a required column
// NOMBRE of type "VARCHAR(40) NOT NULL".
TableShape shapeOf(const std::vector<std::string>& lines) {
    TableShape shape;
    for (const std::string& line : lines) {
        if (startsWith(line, "PRIMARY KEY ")) {
            const auto open = line.find('(');
            shape.key = line.substr(open + 1, line.find(')') - open - 1);
        } else if (startsWith(line, "ID TRIGGER ")) {
            shape.idTrigger = true;
        } else if (line.size() > 9 && line.compare(line.size() - 9, 9, " NOT NULL") == 0) {
            const auto space = line.find(' ');
            shape.required.push_back({line.substr(0, space), line.substr(space + 1)});
        }
    }
    return shape;
}

// INSERT of one row with the given key and a plain value in every other required column.
std::string insertRow(const std::string& table, const TableShape& shape, const std::string& key) {
    std::string columns = "\"" + shape.key + "\"";
    std::string values = key;
    for (const auto& [name, type] : shape.required) {
        // A NOT NULL key column already carries the given key.
        if (name == shape.key) continue;
        columns += ", \"" + name + "\"";
        // Only the type's leading word decides the value: any CHAR or VARCHAR column gets 'N' and
        // every other type gets 0.
        values += (startsWith(type, "CHAR") || startsWith(type, "VARCHAR")) ? ", 'N'" : ", 0";
    }
    return "INSERT INTO " + table + " (" + columns + ") VALUES (" + values + ")";
}

class ExpectedSchema : public ::testing::Test {
protected:
    // The files are read once for the whole suite, while each test still has its own db_.
    static void SetUpTestSuite() { expected_ = new Expected(readExpected()); }
    static void TearDownTestSuite() {
        delete expected_;
        expected_ = nullptr;
    }
    static const Expected& expected() { return *expected_; }

    testkit::SchemaDatabase db_;

private:
    static Expected* expected_;
};

Expected* ExpectedSchema::expected_ = nullptr;

TEST_F(ExpectedSchema, EveryTableHasTheColumnsKeysIndexesTriggersAndGrantsOfItsDescription) {
    ASSERT_FALSE(expected().tables.empty());
    auto connection = db_.connect();
    db::Transaction tr(*connection, db::TxOptions::metadataSnapshot());
    tr.start();
    for (const auto& [table, lines] : expected().tables) {
        SCOPED_TRACE(table);
        // Compared as joined text so that a failure shows both descriptions line by line.
        EXPECT_EQ(joined(testkit::describeTable(tr, table)), joined(lines));
    }
}

// "TABLE INDEX name", "TABLE TRIGGER name" and "TABLE CONSTRAINT name" of every index, trigger and
// constraint of the database's user tables.
std::set<std::string> objectsOnTables(db::Connection& connection) {
    db::Transaction tr(connection, db::TxOptions::metadataSnapshot());
    tr.start();
    // A UNION ALL of indices, triggers and constraints. Triggers without a relation belong to no
    // table and are left out, and the set drops repeats.
    db::Query q(tr,
                "SELECT TRIM(I.RDB$RELATION_NAME) || ' INDEX ' || TRIM(I.RDB$INDEX_NAME) FROM RDB$INDICES I "
                "UNION ALL SELECT TRIM(T.RDB$RELATION_NAME) || ' TRIGGER ' || TRIM(T.RDB$TRIGGER_NAME) "
                "FROM RDB$TRIGGERS T WHERE T.RDB$RELATION_NAME IS NOT NULL "
                "UNION ALL SELECT TRIM(C.RDB$RELATION_NAME) || ' CONSTRAINT ' || TRIM(C.RDB$CONSTRAINT_NAME) "
                "FROM RDB$RELATION_CONSTRAINTS C");
    q.execute();
    std::set<std::string> out;
    while (q.next()) out.insert(q.field(0).asString());
    return out;
}

// What stands on a table of the ERP's, in `installed`, that the ERP's own company database does not
// have: the system's objects on the ERP's tables, whatever their names. The ERP's tables are those of
// the company database the schema is installed on.
std::set<std::string> systemObjectsOnErpTables(db::Connection& installed) {
    // Built once per test program: a company database without the schema gives the ERP's own
    // tables and objects, the baseline every later call compares against.
    static const auto erp = [] {
        testkit::CompanyDatabase company;
        auto connection = company.connect();
        std::pair<std::set<std::string>, std::set<std::string>> tablesAndObjects;
        {
            db::Transaction tr(*connection, db::TxOptions::metadataSnapshot());
            tr.start();
            db::Query q(tr, "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
            q.execute();
            while (q.next()) tablesAndObjects.first.insert(q.field(0).asString());
        }
        tablesAndObjects.second = objectsOnTables(*connection);
        return tablesAndObjects;
    }();
    const auto& [erpTables, erpObjects] = erp;
    std::set<std::string> out;
    // An object counts when its table (the text before the first space) is an ERP table and the
    // bare company database lacks the object. For example, "CLIENTES INDEX ZELTAR_CLIENTES_IDX1"
    // counts, while an index on ZELTAR_TIENDAS_LINEA does not.
    for (const std::string& object : objectsOnTables(installed))
        if (erpTables.count(object.substr(0, object.find(' '))) && !erpObjects.count(object)) out.insert(object);
    return out;
}

// The schema alters no ERP table: an index or constraint of ours there would hold up an ERP upgrade
// that changes a column it names. Its one object on an ERP table is the stock trigger.
TEST_F(ExpectedSchema, TheErpTablesCarryNothingOfTheSystemsButTheStockTrigger) {
    auto connection = db_.connect();
    EXPECT_EQ(systemObjectsOnErpTables(*connection), std::set<std::string>{"SALDOS_IN TRIGGER ZELTAR_SALDOS_IN_AFTER"});
}

// Each kind of object is found, one after the other on the same database.
TEST_F(ExpectedSchema, AnIndexTriggerOrConstraintOfTheSystemsOnAnErpTableIsFound) {
    auto connection = db_.connect();
    struct Case {
        const char* statement;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"CREATE INDEX ZELTAR_CLIENTES_IDX1 ON CLIENTES COMPUTED BY (UPPER(NOMBRE))",
         {"CLIENTES INDEX ZELTAR_CLIENTES_IDX1"}},
        {"CREATE TRIGGER ZELTAR_CLIENTES_BU FOR CLIENTES BEFORE UPDATE AS BEGIN END",
         {"CLIENTES TRIGGER ZELTAR_CLIENTES_BU"}},
        {"ALTER TABLE DIRS_CLIENTES ADD CONSTRAINT ZELTAR_DIRS_CLIENTES_UQ UNIQUE (CLIENTE_ID, DIR_CLI_ID)",
         {"DIRS_CLIENTES CONSTRAINT ZELTAR_DIRS_CLIENTES_UQ", "DIRS_CLIENTES INDEX ZELTAR_DIRS_CLIENTES_UQ"}},
    };
    std::set<std::string> expected = {"SALDOS_IN TRIGGER ZELTAR_SALDOS_IN_AFTER"};
    // Each statement is committed before the check and none is undone, so the expected set grows
    // case by case. The unique constraint brings both its constraint and the index behind it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        db::Transaction tr(*connection);
        tr.start();
        tr.executeImmediate(c.statement);
        tr.commit();
        expected.insert(c.found.begin(), c.found.end());
        EXPECT_EQ(systemObjectsOnErpTables(*connection), expected);
    }
}

TEST_F(ExpectedSchema, TheKeptIndexesAreTheOnesTheConfiguratorKeeps) {
    std::set<std::string> kept;
    for (const LookupIndex& index : kLookupIndexes)
        kept.insert(std::string(index.table) + " INDEX " + index.name + " " + index.definition);
    EXPECT_EQ(expected().kept, kept);
}

TEST_F(ExpectedSchema, NoTableOfTheSystemOrThePortalIsLeftUndescribed) {
    auto connection = db_.connect();
    db::Transaction tr(*connection, db::TxOptions::metadataSnapshot());
    tr.start();
    // Every table with either prefix must have a TABLE block in some file.
    for (const std::string prefix : {"ZELTAR_", "DUNAPORT_"}) {
        for (const std::string& table : testkit::tablesWithPrefix(tr, prefix)) {
            EXPECT_TRUE(expected().tables.count(table)) << table << " is not in any expected_schema*.txt";
        }
    }
}

TEST_F(ExpectedSchema, ProceduresAreGrantedAsDescribed) {
    auto connection = db_.connect();
    db::Transaction tr(*connection, db::TxOptions::metadataSnapshot());
    tr.start();
    for (const auto& [procedure, grants] : expected().procedures) {
        SCOPED_TRACE(procedure);
        // Rows are ordered by user, just as readExpected sorts a block's GRANT lines, so the
        // joined texts compare in the same order.
        db::Query q(tr,
                    "SELECT TRIM(RDB$USER) AS U FROM RDB$USER_PRIVILEGES "
                    "WHERE RDB$RELATION_NAME = :NOMBRE AND RDB$OBJECT_TYPE = 5 AND RDB$PRIVILEGE = 'X' "
                    "AND RDB$USER_TYPE = 13 ORDER BY 1");
        q.setParam("NOMBRE", procedure);
        q.execute();
        std::vector<std::string> actual;
        while (q.next()) actual.push_back("GRANT EXECUTE TO " + q.field("U").asString());
        EXPECT_EQ(joined(actual), joined(grants));
    }
}

TEST_F(ExpectedSchema, KeyTriggersReplaceMinusOneAndKeepAnyOtherKey) {
    auto connection = db_.connect();
    int checked = 0;
    for (const auto& [table, lines] : expected().tables) {
        const TableShape shape = shapeOf(lines);
        // Only tables whose description has an ID TRIGGER line are exercised.
        if (!shape.idTrigger) continue;
        SCOPED_TRACE(table);
        db::Transaction tr(*connection);
        tr.start();
        int64_t first = 0;
        {
            // A key of -1 must come back replaced by a positive value, and a second -1 by a larger
            // one; an explicit 77 must come back unchanged. All three rows are rolled back.
            db::Query q(tr, insertRow(table, shape, "-1") + " RETURNING \"" + shape.key + "\"");
            q.execute();
            first = q.field(0).asInt();
        }
        EXPECT_GT(first, 0);
        {
            db::Query q(tr, insertRow(table, shape, "-1") + " RETURNING \"" + shape.key + "\"");
            q.execute();
            EXPECT_GT(q.field(0).asInt(), first);
        }
        {
            db::Query q(tr, insertRow(table, shape, "77") + " RETURNING \"" + shape.key + "\"");
            q.execute();
            EXPECT_EQ(q.field(0).asInt(), 77);
        }
        tr.rollback();
        ++checked;
    }
    // Keeps the loop from passing by finding no ID TRIGGER tables at all.
    EXPECT_GE(checked, 10);
}

TEST_F(ExpectedSchema, AUserWithTheErpRoleCanReadAndWriteEveryGrantedTable) {
    {
        auto admin = db_.connect();
        db::Transaction tr(*admin);
        tr.start();
        // Committed so that the connections attached below see the grant.
        tr.executeImmediate("GRANT USUARIO_ORDAXIS TO CAJERO1");
        tr.commit();
    }
    db::ConnectionSpec asUser = db_.params();
    asUser.user = "CAJERO1";
    asUser.password = "cajero";

    {
        // Without the role the same user is refused: the grants are what lets it in.
        auto plain = db::Connection::attach(asUser);
        db::Transaction tr(*plain);
        tr.start();
        EXPECT_THROW(
            {
                db::Query q(tr, "SELECT COUNT(*) FROM ZELTAR_TIENDAS_LINEA");
                q.execute();
            },
            db::Error);
    }

    asUser.role = "USUARIO_ORDAXIS";
    auto connection = db::Connection::attach(asUser);
    int checked = 0;
    for (const auto& [table, lines] : expected().tables) {
        // Only tables whose description grants everything to the role are exercised.
        if (std::find(lines.begin(), lines.end(), "GRANT ALL TO USUARIO_ORDAXIS") == lines.end()) continue;
        SCOPED_TRACE(table);
        const TableShape shape = shapeOf(lines);
        const std::string key = "\"" + shape.key + "\"";
        db::Transaction tr(*connection);
        tr.start();
        try {
            db::Query(tr, "SELECT COUNT(*) FROM " + table).execute();
            // The row is inserted with key 2000000001, moved to 2000000002 by the update and
            // deleted there, so each privilege is used once; the rollback undoes it all.
            db::Query(tr, insertRow(table, shape, "2000000001")).execute();
            db::Query(tr, "UPDATE " + table + " SET " + key + " = 2000000002 WHERE " + key + " = 2000000001").execute();
            db::Query(tr, "DELETE FROM " + table + " WHERE " + key + " = 2000000002").execute();
        } catch (const db::Error& e) {
            ADD_FAILURE() << e.what();
        }
        tr.rollback();
        ++checked;
    }
    // At least 50 tables must have been tried, so an empty or misread set of GRANT lines cannot
    // pass.
    EXPECT_GE(checked, 50);
}

}  // namespace
}  // namespace sorvex::schema
