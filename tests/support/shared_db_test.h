#pragma once
// A test suite that shares one company database (ERP objects and configuration schema) and one
// connection among its tests: building the database costs far more than a test, so suites whose
// tests keep to rows of their own, or roll back what they write, build it once.
#include <gtest/gtest.h>

#include <functional>

#include "platform/db/db.h"
#include "tests/support/schema_db.h"

namespace sorvex::testkit {

class BaseCompartidaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        base_ = new SchemaDatabase();
        con_ = base_->connect().release();
    }
    static void TearDownTestSuite() {
        delete con_;
        delete base_;
        con_ = nullptr;
        base_ = nullptr;
    }
    // Runs `work` in a transaction of its own on the shared connection and commits it.
    static void sembrar(const std::function<void(db::Transaction&)>& work) {
        db::Transaction tr(*con_);
        tr.start();
        work(tr);
        tr.commit();
    }

    static inline SchemaDatabase* base_ = nullptr;
    static inline db::Connection* con_ = nullptr;
};

}  // namespace sorvex::testkit
