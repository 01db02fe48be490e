#pragma once
// A fresh company database for one side of a benchmark: a copy of the test kit's template (ERP
// fixture and the system's schema) with the benchmark's own starting rows, committed, so every side
// meets the same tables.
#include <cstdint>
#include <memory>

#include "platform/db/db.h"
#include "tests/support/schema_db.h"

namespace sorvex::bench {

template <class Company>
struct FreshCompany {
    testkit::SchemaDatabase database;
    std::unique_ptr<db::Connection> conn = database.connect();
    Company company;

    // `seed` is called as Company(db::Transaction&).
    template <class Seed>
    explicit FreshCompany(Seed seed) {
        db::Transaction tr(*conn);
        tr.start();
        company = seed(tr);
        tr.commit();
    }
    // The first column of the first row of a query, in a transaction of its own.
    int64_t count(const char* sql) {
        db::Transaction tr(*conn);
        tr.start();
        db::Query q(tr, sql);
        q.execute();
        q.next();
        return q.field(0).asInt();
    }
};

}  // namespace sorvex::bench
