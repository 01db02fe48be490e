// The company session's models: one per type and tag whoever asks, dropped newest first.
#include "configurator/main/company_session.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/fake_ui.h"

namespace sorvex::configurator {
namespace {

// A model that notes its end, and one made over another.
struct Anota {
    std::vector<std::string>& fin;
    std::string nombre;
    ~Anota() { fin.push_back(nombre); }
};
struct SobreOtro {
    Anota& base;
    std::vector<std::string>& fin;
    ~SobreOtro() { fin.push_back("sobre " + base.nombre); }
};

std::unique_ptr<Anota> nueva(std::vector<std::string>& fin, const char* nombre) {
    return std::unique_ptr<Anota>(new Anota{fin, nombre});
}

// Two places asking for a model, each with a lambda of its own (so a per-lambda cache would split them).
Anota& desdeUnaVentana(SesionEmpresa& s, std::vector<std::string>& fin) {
    return s.modelo<Anota>([&] { return nueva(fin, "a"); });
}
Anota& desdeOtraVentana(SesionEmpresa& s, std::vector<std::string>& fin) {
    return s.modelo<Anota>([&] { return nueva(fin, "otro"); });
}

TEST(SesionEmpresaTest, OneModelPerTypeAndTagWhoeverAsksDroppedNewestFirst) {
    testkit::FakeUi ui;
    std::vector<std::string> fin;
    {
        SesionEmpresa s(nullptr, ui);
        Anota& a = desdeUnaVentana(s, fin);
        EXPECT_EQ(&desdeOtraVentana(s, fin), &a);
        EXPECT_EQ(a.nombre, "a");
        Anota& magento = s.modelo<Anota, 1>([&] { return nueva(fin, "magento"); });
        EXPECT_NE(&magento, &a);
        // A model whose maker asks for the one it is made over, before that one exists.
        SobreOtro& sobre = s.modelo<SobreOtro>([&] {
            return std::unique_ptr<SobreOtro>(new SobreOtro{s.modelo<Anota, 2>([&] { return nueva(fin, "base"); }), fin});
        });
        EXPECT_EQ(sobre.base.nombre, "base");
        EXPECT_TRUE(fin.empty());
    }
    EXPECT_EQ(fin, (std::vector<std::string>{"sobre base", "base", "magento", "a"}));
}

TEST(SesionEmpresaTest, AMakerThatThrowsKeepsNothingAndWithoutAnAttachmentTheConnectionIsRefused) {
    testkit::FakeUi ui;
    std::vector<std::string> fin;
    SesionEmpresa s(nullptr, ui);
    EXPECT_THROW(s.modelo<Anota>([]() -> std::unique_ptr<Anota> { throw std::runtime_error("sin tabla"); }),
                 std::runtime_error);
    EXPECT_EQ(desdeOtraVentana(s, fin).nombre, "otro");
    try {
        s.conexion();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Configure una conexión.");
    }
}

}  // namespace
}  // namespace sorvex::configurator
