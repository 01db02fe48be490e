#pragma once
// Company databases for the portal and category tests: copies of the test kit's schema templates
// (ERP stand-in, main ladder to one step, portal ladder to another), with small helpers to read and
// change them.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "configurator/schema/ladder.h"
#include "configurator/schema/portal_ladder.h"
#include "platform/db/db.h"
#include "tests/support/fake_ui.h"
#include "tests/support/schema_db.h"
#include "tests/support/temp_database.h"

namespace sorvex::schema::portaltest {

namespace fs = std::filesystem;

inline fs::path mainStepsFolder() { return testkit::installedSchemaFiles().mainSteps; }
inline fs::path portalStepsFolder() { return portalStepsIn(programFolder()); }
inline fs::path blobFile() { return testkit::installedSchemaFiles().blobFile; }

inline std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The template with the main ladder at `mainStep` and the portal ladder at `portalStep` (0: not run).
inline fs::path templateDatabase(int mainStep, int portalStep = 0) {
    return testkit::schemaTemplate(mainStep, portalStep);
}

// A fresh copy of a template, attached, with trMetadatos as the configurator has it.
struct CompanyDb {
    explicit CompanyDb(const fs::path& from)
        : file(testkit::TempDatabase::Options{.copyFrom = from}),
          connection(file.connect()),
          trMetadatos(*connection) {}

    // One value of a one-row query, read in its own transaction.
    std::string scalar(const std::string& sql) {
        db::Transaction tr(*connection);
        tr.start();
        db::Query q(tr, sql);
        q.execute();
        return q.next() ? q.field(0).asString() : std::string("<no row>");
    }
    int64_t count(const std::string& sql) { return std::stoll(scalar(sql)); }

    void exec(const std::string& sql) {
        db::Transaction tr(*connection);
        tr.start();
        tr.executeImmediate(sql);
        tr.commit();
    }

    testkit::TempDatabase file;
    std::unique_ptr<db::Connection> connection;
    db::Transaction trMetadatos;
};

}  // namespace sorvex::schema::portaltest
