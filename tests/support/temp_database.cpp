#include "tests/support/temp_database.h"

#include "tests/support/rows.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace sorvex::testkit {

namespace {

std::filesystem::path makeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sorvex-db-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("No se pudo crear la carpeta temporal " + pattern);
    return pattern;
}

const char* const kErpStandIn[] = {
    "CREATE GENERATOR ID_CATALOGOS",
    "CREATE PROCEDURE GEN_CATALOGO_ID RETURNS (CATALOGO_ID INTEGER) AS\n"
    "BEGIN\n"
    "  CATALOGO_ID = GEN_ID(ID_CATALOGOS, 1);\n"
    "END",
};

}  // namespace

TempDatabase::TempDatabase() : TempDatabase(Options{}) {}

TempDatabase::TempDatabase(Options options) : folder_(makeFolder()), path_(folder_ / "test.fdb") {
    try {
        std::unique_ptr<db::Connection> c;
        if (!options.copyFrom.empty()) {
            std::filesystem::copy_file(options.copyFrom, path_);
            if (options.erpStandIn) c = connect();
        } else {
            c = db::Connection::create(params(), db::CreateOptions{.forcedWrites = false});
        }
        if (options.erpStandIn) {
            db::Transaction tr(*c);
            tr.start();
            // Each statement is committed before the next one runs, and a new transaction is
            // started for it.
            for (const char* sql : kErpStandIn) {
                tr.executeImmediate(sql);
                tr.commit();
                tr.start();
            }
            tr.commit();
        }
    } catch (...) {
        // The destructor does not run when the constructor throws, so the folder is removed here.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        throw;
    }
}

TempDatabase::~TempDatabase() {
    closeReader(path_.string());
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

db::ConnectionSpec TempDatabase::params() const {
    db::ConnectionSpec s;
    s.database = path_.string();
    s.user = "SYSDBA";
    s.password = "masterkey";
    return s;
}

std::unique_ptr<db::Connection> TempDatabase::connect() const {
    return db::Connection::attach(params());
}

}  // namespace sorvex::testkit
