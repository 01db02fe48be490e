#pragma once
// Company databases for the portal and category tests: the test kit's ERP template with the main
// ladder run to a given step (and the portal ladder to another), built once per change of the
// scripts and kept beside the test kit's templates, then copied for each test.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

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
#include "tests/support/company_db.h"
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

// A hex digest of everything that goes into a template: the ERP template (named by its own digest),
// the step files and the size of 1.lob.
inline std::string scriptsDigest(const fs::path& erpTemplate) {
    std::string all = erpTemplate.filename().string();
    for (const auto& folder : {mainStepsFolder(), portalStepsFolder()}) {
        for (const auto& file : sortedFiles(folder, ".sql")) all += file.filename().string() + readAll(file);
    }
    all += std::to_string(fs::file_size(blobFile()));
    std::ostringstream hex;
    hex << std::hex << std::hash<std::string>{}(all);
    return hex.str();
}

// Held while one test process builds a template, so parallel test processes build it once.
class TemplateLock {
public:
    explicit TemplateLock(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ < 0) throw std::runtime_error("cannot open " + path.string());
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) throw std::runtime_error("cannot lock " + path.string());
        }
    }
    ~TemplateLock() {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    TemplateLock(const TemplateLock&) = delete;
    TemplateLock& operator=(const TemplateLock&) = delete;

private:
    int fd_;
};

// A template company database: the ERP stand-in with the main ladder at `mainStep` (0: ERP only)
// and the portal ladder at `portalStep`.
inline fs::path templateDatabase(int mainStep, int portalStep = 0) {
    const fs::path erp = testkit::companyTemplate(testkit::CompanyDatabase::Schema::ErpOnly);
    const fs::path folder = erp.parent_path();
    const std::string name = "portal-" + scriptsDigest(erp) + "-" + std::to_string(mainStep) + "-" +
                             std::to_string(portalStep);
    const fs::path path = folder / (name + ".fdb");
    if (fs::exists(path)) return path;
    TemplateLock lock(folder / (name + ".lock"));
    if (fs::exists(path)) return path;

    const fs::path building = path.string() + "." + std::to_string(getpid()) + ".tmp";
    fs::remove(building);
    fs::copy_file(erp, building);
    try {
        db::ConnectionSpec spec;
        spec.database = building.string();
        spec.user = "SYSDBA";
        auto connection = db::Connection::attach(spec);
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
    } catch (...) {
        fs::remove(building);
        throw;
    }
    fs::rename(building, path);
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
