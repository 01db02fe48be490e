/*
 * Builds the company database template once with the fixture scripts and hands each test a
 * temporary copy of it.
 */
#include "tests/support/company_db.h"

#include "fixtures/ordaxis/fixture.h"
#include "tests/support/template_cache.h"

namespace sorvex::testkit {

namespace fs = std::filesystem;

namespace {

void buildTemplate(const fs::path& building) {
    db::ConnectionSpec params;
    params.database = building.string();
    params.user = "SYSDBA";
    // The template file is written and then only copied, so it is created with forced writes off.
    auto connection = db::Connection::create(params, db::CreateOptions{.forcedWrites = false});
    fixture::createErpCompany(*connection);
    connection->disconnect();
}

}  // namespace

fs::path companyTemplate(CompanyDatabase::Schema /*schema*/) {
    // The cache key includes the scripts' digest, so a change to the scripts builds a new
    // template.
    return cachedTemplate("ordaxis-" + fixture::scriptsDigest(), buildTemplate);
}

CompanyDatabase::CompanyDatabase(Schema schema)
    : db_(TempDatabase::Options{.erpStandIn = false, .copyFrom = companyTemplate(schema)}) {}

}  // namespace sorvex::testkit
