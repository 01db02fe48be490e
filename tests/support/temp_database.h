#pragma once
// A fresh database file for one test, in its own temporary folder, removed with the object.
// Tests run in parallel processes: each TempDatabase has its own file.
#include <filesystem>
#include <memory>

#include "platform/db/connection_spec.h"
#include "platform/db/db.h"

namespace sorvex::testkit {

class TempDatabase {
public:
    struct Options {
        // Adds the tiny ERP stand-in the data-access tests need: generator ID_CATALOGOS and the
        // procedure GEN_CATALOGO_ID returning CATALOGO_ID.
        bool erpStandIn = false;
        // Starts from a copy of this database file instead of an empty one (a template built once
        // per test run). Must not be attached while it is copied.
        std::filesystem::path copyFrom = {};
    };

    TempDatabase();
    explicit TempDatabase(Options options);
    ~TempDatabase();
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& folder() const { return folder_; }
    // Embedded: SYSDBA, no role, ISO8859_1.
    db::ConnectionSpec params() const;
    std::unique_ptr<db::Connection> connect() const;

private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
};

}  // namespace sorvex::testkit
