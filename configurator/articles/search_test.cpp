// The article look-ups by key and by name.
#include "configurator/articles/search.h"

#include "configurator/articles/articles_test_support.h"

namespace sorvex::articles::test {
namespace {

class BusquedaTest : public ArticulosDbTest {
protected:
    db::Transaction tr{*con};
    int64_t tornillo = 0;

    // The seed covers each filter: Tornillo de cabeza has keys TOR-1, TOR-2 and XTOR-3; "Clavo con
    // tornillo" only matches mid-word; TOR-9's status "B" keeps it out of every search; the last
    // article has no key.
    BusquedaTest() {
        tr.start();
        tornillo = seed::article(tr, {.key = "TOR-1", .name = "Tornillo de cabeza"});
        seed::articleKey(tr, tornillo, "TOR-2", seed::kPrincipalKeyRole);
        seed::articleKey(tr, tornillo, "XTOR-3", seed::kPrincipalKeyRole);
        seed::article(tr, {.key = "CLA-1", .name = "Clavo con tornillo"});
        seed::article(tr, {.key = "TOR-9", .name = "Tornillo viejo", .status = "B"});
        seed::article(tr, {.name = "Tornillo sin clave"});
    }

    // Renders each row as "nombre|clave" so whole result lists compare at once; a keyless article
    // ends in a bare "|".
    std::vector<std::string> nombres(BusquedaArticulo& b) {
        b.busca(tr);
        std::vector<std::string> out;
        for (const auto& f : b.filas()) out.push_back(f.nombre + "|" + f.clave);
        return out;
    }
};

// Empty text finds nothing whatever the flags. Lowercase "torn" under matching case finds nothing,
// because the names start with "Tornillo". The "_" in "T_rn" works as a one-character wildcard.
TEST_F(BusquedaTest, NameSearchByBeginningAnywhereAndCase) {
    BusquedaArticulo b(BusquedaArticulo::Por::Nombre);
    struct {
        const char* texto;
        bool mayusculas, cualquiera;
        std::vector<std::string> esperado;
    } casos[] = {
        {"", false, false, {}},
        {"", true, true, {}},
        {"torn", false, false, {"Tornillo de cabeza|TOR-1", "Tornillo sin clave|"}},
        {"torn", false, true, {"Clavo con tornillo|CLA-1", "Tornillo de cabeza|TOR-1", "Tornillo sin clave|"}},
        {"torn", true, false, {}},
        {"Torn", true, false, {"Tornillo de cabeza|TOR-1", "Tornillo sin clave|"}},
        {"T_rn", false, false, {"Tornillo de cabeza|TOR-1", "Tornillo sin clave|"}},
    };
    // The same object is reused for every case, so prepara must reset the text and the result each
    // time.
    for (const auto& c : casos) {
        b.prepara(c.texto);
        b.coincidirMayusculas = c.mayusculas;
        b.cualquierPosicion = c.cualquiera;
        EXPECT_EQ(nombres(b), c.esperado) << c.texto << c.mayusculas << c.cualquiera;
        // The focus moves to the grid only when rows were found.
        EXPECT_EQ(b.foco(), c.esperado.empty() ? "eClave" : "dbgBusc");
    }
}

TEST_F(BusquedaTest, KeySearchListsOneRowPerKeyAndReturnsTheChosenKey) {
    BusquedaArticulo b(BusquedaArticulo::Por::Clave);
    b.prepara("tor");
    b.cualquierPosicion = true;
    b.busca(tr);
    std::vector<std::string> claves;
    for (const auto& f : b.filas()) claves.push_back(f.clave);
    // "tor" anywhere, ignoring case, lists the three keys of one article in key order; CLA-1 lacks
    // "tor" and TOR-9 is inactive.
    EXPECT_EQ(claves, (std::vector<std::string>{"TOR-1", "TOR-2", "XTOR-3"}));
    // Row 1 of that ordered list is TOR-2, and a key look-up returns the key itself.
    b.acepta(1);
    EXPECT_EQ(b.resultado(), "TOR-2");
}

TEST_F(BusquedaTest, CancelEscapeAndAcceptingAnEmptyListGiveAnEmptyResult) {
    BusquedaArticulo b(BusquedaArticulo::Por::Clave);
    b.prepara("TOR-1");
    b.busca(tr);
    b.cancela();
    EXPECT_EQ(b.resultado(), "");
    b.prepara("NADA");
    b.busca(tr);
    // "NADA" matches nothing, so row 0 is out of range and the result stays empty.
    b.acepta(0);
    EXPECT_EQ(b.resultado(), "");
    EXPECT_EQ(BusquedaArticulo::tecla("dbgBusc", "Escape"), "");
    EXPECT_EQ(BusquedaArticulo::tecla("eClave", "Escape"), "");
}

TEST(BusquedaTeclas, EnterEscapeAndDownMoveTheFocus) {
    struct {
        const char* control;
        const char* tecla;
        const char* destino;
    } casos[] = {
        {"eClave", "Enter", "bttnBuscar"}, {"bttnBuscar", "Enter", "dbgBusc"}, {"bttnBuscar", "Down", "dbgBusc"},
        {"dbgBusc", "Enter", "bttnAceptar"}, {"dbgBusc", "DoubleClick", "acepta"}, {"eClave", "Down", "eClave"},
    };
    // Enter walks the field, then the button, then the grid, then the accept button; ("eClave",
    // "Down") is unmapped and stays put.
    for (const auto& c : casos) EXPECT_EQ(BusquedaArticulo::tecla(c.control, c.tecla), c.destino);
}

}  // namespace
}  // namespace sorvex::articles::test
