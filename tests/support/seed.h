#pragma once
// Seed helpers for tests: rows of the Ordaxis stand-in, one call each (article with key, price,
// tax and stock; customer with its main address; cash register with its folio row; sales series;
// discount policies; forced failures of the ERP procedures ...). They are the fixture's own helpers,
// shared with the demo company, under the test kit's namespace.
#include "fixtures/ordaxis/seed.h"

namespace sorvex::testkit {

namespace seed = sorvex::fixture::seed;

}  // namespace sorvex::testkit
