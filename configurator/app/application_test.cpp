// The configurator's application object, offscreen: an error that leaves a handler inside a modal
// window's own loop becomes the error box, and the window and its loop go on.
#include "configurator/app/application.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "configurator/app/window_test_support.h"
#include "platform/db/db.h"
#include "tests/support/fake_ui.h"

namespace sorvex::configurator::app {
namespace {

class AplicacionTest : public test::ConAplicacion, public ::testing::Test {
protected:
    AplicacionConfigurador* aplicacion = dynamic_cast<AplicacionConfigurador*>(QApplication::instance());
    testkit::FakeUi ui;
    std::function<void(const std::string&)> avisaba;

    void SetUp() override {
        ASSERT_NE(aplicacion, nullptr);
        avisaba = aplicacion->avisa;
        aplicacion->avisa = [this](const std::string& texto) { ui.error(texto); };
    }
    void TearDown() override {
        if (aplicacion) aplicacion->avisa = avisaba;
    }
};

TEST_F(AplicacionTest, AnErrorLeftByAClickInAModalWindowBecomesTheErrorBoxAndTheWindowGoesOn) {
    QDialog dlg;
    auto* boton = new QPushButton(QStringLiteral("Eliminar"), &dlg);
    int clics = 0;
    QObject::connect(boton, &QPushButton::clicked, [&clics] {
        ++clics;
        throw db::Error("Connection lost to database");
    });
    bool visibleTrasElError = false;
    QTimer::singleShot(0, &dlg, [&] {
        QTest::mouseClick(boton, Qt::LeftButton);
        // The queued call goes through the dispatch as the event loop runs it.
        QMetaObject::invokeMethod(boton, [] { throw std::runtime_error("refused"); }, Qt::QueuedConnection);
        QTimer::singleShot(0, &dlg, [&] {
            visibleTrasElError = dlg.isVisible();
            dlg.accept();
        });
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(clics, 1);
    EXPECT_TRUE(visibleTrasElError);
    using Caja = testkit::FakeUi::Box;
    using testkit::FakeUi;
    EXPECT_EQ(ui.boxes(), (std::vector<Caja>{{FakeUi::Kind::Error, {}, "Connection lost to database"},
                                             {FakeUi::Kind::Error, {}, "refused"}}));
}

}  // namespace
}  // namespace sorvex::configurator::app
