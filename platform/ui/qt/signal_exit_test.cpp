// SIGINT and SIGTERM: the handler's action runs on the window thread (each program's own tests start
// it on a company database and signal it).
#include "platform/ui/qt/signal_exit.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <vector>

#include <QTest>

#include "platform/ui/qt/qt_test_app.h"

namespace sorvex::ui {
namespace {

class SalidaPorSenalTest : public QtAppTest {};

TEST_F(SalidaPorSenalTest, LaSenalLlegaAlHiloDeLaVentana) {
    std::vector<int> recibidas;
    struct sigaction antes {};
    ::sigaction(SIGTERM, nullptr, &antes);
    {
        SalidaPorSenal senales([&](int s) { recibidas.push_back(s); });
        ::raise(SIGTERM);
        ::raise(SIGINT);
        EXPECT_TRUE(QTest::qWaitFor([&] { return recibidas.size() == 2; }, 2000));
    }
    EXPECT_EQ(recibidas, (std::vector<int>{SIGTERM, SIGINT}));
    // The previous handlers are back.
    struct sigaction actual {};
    ::sigaction(SIGTERM, nullptr, &actual);
    EXPECT_EQ(actual.sa_handler, antes.sa_handler);
}

}  // namespace
}  // namespace sorvex::ui
