#include "tests/support/company_db.h"

#include "fixtures/ordaxis/fixture.h"
#include "tests/support/template_cache.h"

namespace sorvex::testkit {

namespace fs = std::filesystem;

namespace {

void buildTemplate(const fs::path& building) {
    db::ConnectionSpec spec;
    spec.database = building.string();
    spec.user = "SYSDBA";
    auto connection = db::Connection::create(spec, db::CreateOptions{.forcedWrites = false});
    fixture::createErpCompany(*connection);
    connection->disconnect();
}

}  // namespace

fs::path companyTemplate(CompanyDatabase::Schema /*schema*/) {
    return cachedTemplate("ordaxis-" + fixture::scriptsDigest(), buildTemplate);
}

CompanyDatabase::CompanyDatabase(Schema schema)
    : db_(TempDatabase::Options{.erpStandIn = false, .copyFrom = companyTemplate(schema)}) {}

}  // namespace sorvex::testkit
