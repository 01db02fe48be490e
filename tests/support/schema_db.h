#pragma once
// A fresh company database with the system's schema installed, for one test: the ERP fixture, the
// main upgrade ladder and the portal ladder, copied from a template that is built once per test run.
//
// Templates sit in bin/test-templates, named by a digest of the fixture scripts, the installed step
// files and 1.lob, and by the two versions, so any change to a script builds them again. Test
// programs run in parallel: the first one that needs a template builds it under an exclusive lock on
// a file beside it; the others wait and copy it.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "configurator/schema/ladder.h"
#include "configurator/schema/portal_ladder.h"
#include "platform/db/connection_spec.h"
#include "platform/db/db.h"
#include "tests/support/temp_database.h"

namespace sorvex::testkit {

class SchemaDatabase {
public:
    // Main ladder run up to mainVersion, then the portal ladder up to portalVersion (0: not run).
    explicit SchemaDatabase(int mainVersion = schema::kVersionMain, int portalVersion = schema::kVersionPortal);

    const std::filesystem::path& path() const { return db_.path(); }
    const std::filesystem::path& folder() const { return db_.folder(); }
    // Embedded: SYSDBA, no role, ISO8859_1.
    db::ConnectionSpec params() const { return db_.params(); }
    std::unique_ptr<db::Connection> connect() const { return db_.connect(); }

private:
    TempDatabase db_;
};

// The template of those versions, built first when it is missing. Never attach to it: copy it.
std::filesystem::path schemaTemplate(int mainVersion = schema::kVersionMain,
                                     int portalVersion = schema::kVersionPortal);

// Where the test programs find the installed schema files (the build's bin/).
schema::SchemaFiles installedSchemaFiles();

// A table as the database's catalogue has it, in the form of the expected-schema files beside the
// ladder: its columns in order ("NAME TYPE [NOT NULL]", a domain column by its domain's name), then,
// sorted, its primary key, indexes (an expression index as "COMPUTED BY (expression)"), triggers ("ID TRIGGER name generator" for a key trigger) and the
// grants to roles ("GRANT ALL TO role"). Empty when the table does not exist.
std::vector<std::string> describeTable(db::Transaction& tr, const std::string& table);

// "VARCHAR(40)", "CHAR(1) NOT NULL", ... of one column; empty when the column (or table) is missing.
std::string describeColumn(db::Transaction& tr, const std::string& table, const std::string& column);

// User tables whose name starts with the prefix, sorted.
std::vector<std::string> tablesWithPrefix(db::Transaction& tr, const std::string& prefix);

}  // namespace sorvex::testkit
