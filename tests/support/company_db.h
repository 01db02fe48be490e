#pragma once
// A fresh Ordaxis company database for one test, in well under a second: a copy of a template that
// is built once per test run (and rebuilt only when the fixture scripts change). It holds the ERP
// objects only; for a company database with the system's schema installed use SchemaDatabase
// (tests/support/schema_db.h), which starts from this template.
//
// Test programs run in parallel under ctest, so the template is built by whichever process needs it
// first, under an exclusive lock on a file beside it; the others wait and then copy it.
#include <filesystem>
#include <memory>

#include "platform/db/connection_spec.h"
#include "platform/db/db.h"
#include "tests/support/temp_database.h"

namespace sorvex::testkit {

class CompanyDatabase {
public:
    enum class Schema {
        ErpOnly,  // the Ordaxis objects of the fixture and their starting rows
    };

    explicit CompanyDatabase(Schema schema = Schema::ErpOnly);

    const std::filesystem::path& path() const { return db_.path(); }
    const std::filesystem::path& folder() const { return db_.folder(); }
    // Embedded: SYSDBA, no role, ISO8859_1.
    db::ConnectionSpec params() const { return db_.params(); }
    std::unique_ptr<db::Connection> connect() const { return db_.connect(); }

private:
    TempDatabase db_;
};

// The template, built first when it is missing. Never attach to it: copy it.
std::filesystem::path companyTemplate(CompanyDatabase::Schema schema = CompanyDatabase::Schema::ErpOnly);

}  // namespace sorvex::testkit
