#pragma once
// Company databases for the portal ladder's tests: the ERP stand-in with the main ladder run to a
// given step, built once and kept in the build folder as a template (named by a digest of every
// script that goes into it), then copied for each test.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "configurator/schema/ladder.h"
#include "configurator/schema/portal_ladder.h"
#include "platform/db/db.h"
#include "platform/db/script.h"
#include "tests/support/fake_ui.h"
#include "tests/support/temp_database.h"

namespace sorvex::schema::portaltest {

namespace fs = std::filesystem;

inline fs::path binFolder() { return fs::path(SORVEX_BINARY_DIR) / "bin"; }
inline fs::path mainStepsFolder() { return binFolder() / "schema" / "main"; }
inline fs::path portalStepsFolder() { return binFolder() / "schema" / "portal"; }
inline fs::path blobFile() { return binFolder() / "1.lob"; }

inline std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<fs::path> sortedFiles(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == extension) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

inline fs::path fixtureFolder() { return fs::path(SORVEX_SOURCE_DIR) / "fixtures" / "ordaxis" / "sql"; }

inline std::string scriptsDigest() {
    std::string all;
    for (const auto& folder : {fixtureFolder(), mainStepsFolder(), portalStepsFolder()}) {
        for (const auto& file : sortedFiles(folder, ".sql")) all += file.filename().string() + readAll(file);
    }
    all += std::to_string(fs::file_size(blobFile()));
    std::ostringstream hex;
    hex << std::hex << std::hash<std::string>{}(all);
    return hex.str();
}

inline void runErpFixture(db::Connection& connection) {
    db::Transaction tr(connection);
    for (const auto& file : sortedFiles(fixtureFolder(), ".sql")) {
        tr.start();
        const db::ScriptResult result = db::runScript(tr, readAll(file));
        if (!result.ok) {
            throw std::runtime_error(file.filename().string() + ": " + result.firstLine + ": " + result.message);
        }
        tr.commit();
    }
}

// A template company database with the main ladder at `mainStep` (0: ERP only) and the portal
// ladder at `portalStep`.
inline fs::path templateDatabase(int mainStep, int portalStep = 0) {
    const fs::path folder = fs::path(SORVEX_BINARY_DIR) / "test-templates";
    fs::create_directories(folder);
    const fs::path path = folder / ("portal-" + scriptsDigest() + "-" + std::to_string(mainStep) + "-" +
                                    std::to_string(portalStep) + ".fdb");
    if (fs::exists(path)) return path;

    const fs::path building = path.string() + "." + std::to_string(getpid()) + ".tmp";
    {
        db::ConnectionSpec spec;
        spec.database = building.string();
        spec.user = "SYSDBA";
        spec.password = "masterkey";
        fs::remove(building);
        auto connection = db::Connection::create(spec);
        runErpFixture(*connection);
        testkit::FakeUi ui;
        db::Transaction tr(*connection);
        if (mainStep > 0 &&
            !ActualizaMetadatos(tr, ui, SchemaFiles{mainStepsFolder(), blobFile()}, mainStep)) {
            throw std::runtime_error("main ladder failed: " + (ui.texts().empty() ? "" : ui.texts().front()));
        }
        if (portalStep > 0 && !ActualizaMetadatosB2B(tr, ui, portalStepsFolder(), portalStep)) {
            throw std::runtime_error("portal ladder failed: " + (ui.texts().empty() ? "" : ui.texts().front()));
        }
        if (tr.isActive()) tr.commit();
        connection->disconnect();
    }
    fs::rename(building, path);  // another test process may have won the race: same content
    return path;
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
