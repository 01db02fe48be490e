#pragma once
// The QApplication of a Qt test suite: created before its first test, deleted after its last.
#include <gtest/gtest.h>

#include <QApplication>

namespace sorvex::ui {

class QtAppTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "sorvex_ui_qt_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) app = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }
    static inline QApplication* app = nullptr;
};

}  // namespace sorvex::ui
