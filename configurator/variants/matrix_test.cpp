// The option matrix over each store's tables: the detail rows follow the attributes and values, keep
// the links of the combinations that stay and lose the others.
#include "configurator/variants/matrix.h"

#include <algorithm>
#include <string>
#include <vector>

#include "configurator/variants/variants_test_support.h"

namespace sorvex::variants::test {
namespace {

// One store's case: the name becomes the test-instance suffix, and the function returns that
// store's table names and position count.
struct Caso {
    const char* nombre;
    const TablasVariante& (*tablas)();
};

// Each test seeds and generates inside one transaction, started in SetUp and never committed here;
// enc is the header every helper's rows and queries hang on.
class Matriz : public VariantesDb, public ::testing::WithParamInterface<Caso> {
protected:
    // Taken from the parameter at construction, so the whole test uses one store's tables and
    // position count.
    const TablasVariante& t = GetParam().tablas();
    db::Transaction tr{con()};
    int64_t enc = 0;

    void SetUp() override {
        // Started before any seeding, because newId and every insert below run on tr.
        tr.start();
        enc = seed::newId(tr);
        filaEn(tr, t.encabezado, {{"VARIANTE_ENC_ID", enc}, {"NOMBRE", std::string("Playera")}, {"TIENDA_ID", int64_t{1}}});
    }
    int64_t atributo(const std::string& nombre) {
        const int64_t id = seed::newId(tr);
        filaEn(tr, t.atributos, {{"ATRIBUTO_ID", id}, {"VARIANTE_ENC_ID", enc}, {"NOMBRE", nombre}});
        return id;
    }
    int64_t valor(int64_t atributo, const std::string& nombre) {
        const int64_t id = seed::newId(tr);
        filaEn(tr, t.valores, {{"VALOR_ID", id}, {"ATRIBUTO_ID", atributo}, {"NOMBRE", nombre}});
        return id;
    }
    // The generator runs on the same transaction, so it sees the uncommitted attributes, values
    // and links seeded so far.
    void corre() { GeneraMatriz(tr, t, enc); }
    // "id|v1|v2|...|articulo" per detail row, ordered by the values.
    std::vector<std::string> filas() {
        std::string cols;
        // One segment per position, NULL shown as -1. esperada pads with 0, so an unused position
        // must hold 0 to match.
        for (int i = 1; i <= t.posiciones; ++i) cols += " || '|' || COALESCE(VALOR_ID_" + std::to_string(i) + ", -1)";
        // The article goes to 0 when NULL, and VALIDADO follows it with no separator. With two
        // positions, values 10 and 20, no article and VALIDADO 'S', this gives "|10|20|0S". Only
        // this composed text (field 1) is kept, not the row id.
        db::Query q(tr, "SELECT VARIANTE_DET_ID, ''" + cols + " || '|' || COALESCE(ARTICULO_ID, 0) || VALIDADO FROM " +
                            t.detalle + "  WHERE VARIANTE_ENC_ID = :E");
        q.setParam("E", enc);
        q.execute();
        std::vector<std::string> v;
        while (q.next()) v.push_back(q.field(1).asString());
        // Sorted, like ordenadas, so the check does not depend on the order the database returns
        // rows.
        std::sort(v.begin(), v.end());
        return v;
    }
    static std::vector<std::string> ordenadas(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    // Row ids in ascending order, used to tell whether a later run kept a row or replaced it.
    std::vector<int64_t> ids() {
        db::Query q(tr, "SELECT VARIANTE_DET_ID FROM " + t.detalle + " WHERE VARIANTE_ENC_ID = :E ORDER BY 1");
        q.setParam("E", enc);
        q.execute();
        std::vector<int64_t> v;
        while (q.next()) v.push_back(q.field(0).asInt());
        return v;
    }
    // Links every detail row whose first value is v1, so enlaza(s, 901) with two colours links
    // both (s, Rojo) and (s, Azul).
    void enlaza(int64_t v1, int64_t articulo) {
        db::Query q(tr, "UPDATE " + t.detalle + " SET ARTICULO_ID = :A WHERE VARIANTE_ENC_ID = :E AND VALOR_ID_1 = :V");
        q.setParam("A", articulo);
        q.setParam("E", enc);
        q.setParam("V", v1);
        q.execute();
    }
    // Pads to the store's position count with 0 and ends with the article (0 for none) and 'S'.
    // With three positions, esperada({10, 20}, 901) gives "|10|20|0|901S".
    std::string esperada(std::vector<int64_t> valores, int64_t articulo = 0) {
        std::string s;
        valores.resize(static_cast<size_t>(t.posiciones), 0);
        for (int64_t v : valores) s += "|" + std::to_string(v);
        return s + "|" + std::to_string(articulo) + "S";
    }
};

TEST_P(Matriz, SinAtributosOSinValoresNoQuedanFilas) {
    // A leftover row, linked to article 7 and using a value 5 that no attribute of this header
    // owns; the run must remove it.
    filaEn(tr, t.detalle, {{"VARIANTE_DET_ID", seed::newId(tr)}, {"VARIANTE_ENC_ID", enc}, {"ARTICULO_ID", int64_t{7}},
                           {"VALOR_ID_1", int64_t{5}}, {"VALIDADO", std::string("S")}});
    corre();
    EXPECT_TRUE(filas().empty());
    // An attribute with no values still yields no combination, so the table stays empty.
    atributo("Talla");
    corre();
    EXPECT_TRUE(filas().empty());
}

TEST_P(Matriz, SigueALosAtributosYValoresConservandoEnlaces) {
    const int64_t talla = atributo("Talla");
    const int64_t s = valor(talla, "S"), m = valor(talla, "M"), l = valor(talla, "L");
    corre();
    EXPECT_EQ(filas(), ordenadas({esperada({s}), esperada({m}), esperada({l})}));
    // The ids of the three single-attribute rows, checked below to be replaced rather than reused.
    const auto tres = ids();

    // A second attribute: six new rows without article; the three old ones go with their links.
    enlaza(s, 900);
    const int64_t color = atributo("Color");
    const int64_t rojo = valor(color, "Rojo"), azul = valor(color, "Azul");
    corre();
    // All six rows show article 0: the link to 900 went away with the old (s) row.
    EXPECT_EQ(filas(), ordenadas({esperada({s, rojo}), esperada({s, azul}), esperada({m, rojo}), esperada({m, azul}),
                                                 esperada({l, rojo}), esperada({l, azul})}));
    // No new id equals an old one: adding an attribute rebuilds the rows instead of updating them.
    for (int64_t id : ids()) EXPECT_EQ(std::count(tres.begin(), tres.end(), id), 0);

    // A new value keeps the rows and links there are and adds only its combinations.
    enlaza(s, 901);
    // Taken after linking both s rows to 901, so the kept rows carry that link.
    const auto seis = ids();
    const int64_t verde = valor(color, "Verde");
    corre();
    EXPECT_EQ(filas(), ordenadas({esperada({s, rojo}, 901), esperada({s, azul}, 901), esperada({s, verde}), esperada({m, rojo}),
                                                 esperada({m, azul}), esperada({m, verde}), esperada({l, rojo}), esperada({l, azul}),
                                                 esperada({l, verde})}));
    const auto nueve = ids();
    // Each of the six ids appears exactly once among the nine, so the run only inserted the three
    // Verde rows.
    for (int64_t id : seis) EXPECT_EQ(std::count(nueve.begin(), nueve.end(), id), 1) << id;

    // A deleted value takes the rows that used it.
    db::Query q(tr, "DELETE FROM " + t.valores + " WHERE VALOR_ID = :V");
    q.setParam("V", s);
    q.execute();
    // Value s is gone from the values table, and the run drops its three rows and their 901 links.
    corre();
    EXPECT_EQ(filas(), ordenadas({esperada({m, rojo}), esperada({m, azul}), esperada({m, verde}), esperada({l, rojo}),
                                                 esperada({l, azul}), esperada({l, verde})}));
}

// One instance per store; the name function turns the case name into the suffix, e.g.
// Matriz/Tiendas.SinAtributos…/Shopify.
INSTANTIATE_TEST_SUITE_P(Tiendas, Matriz,
                         ::testing::Values(Caso{"Shopify", tablasShopify}, Caso{"WooCommerce", tablasWooCommerce},
                                           Caso{"Portal", tablasPortal}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// Six attributes with one value each give 1×1×1×1×1×1 = 1 combination, so exactly one row is
// expected, with every position filled.
TEST_F(VariantesDb, MatrizDelPortalUsaSeisPosiciones) {
    const TablasVariante& t = tablasPortal();
    db::Transaction tr(con());
    tr.start();
    const int64_t enc = seed::newId(tr);
    std::vector<int64_t> valores;
    for (int i = 0; i < 6; ++i) {
        const int64_t a = seed::newId(tr), v = seed::newId(tr);
        filaEn(tr, t.atributos, {{"ATRIBUTO_ID", a}, {"VARIANTE_ENC_ID", enc}, {"NOMBRE", "A" + std::to_string(i)}});
        filaEn(tr, t.valores, {{"VALOR_ID", v}, {"ATRIBUTO_ID", a}, {"NOMBRE", std::string("x")}});
        valores.push_back(v);
    }
    GeneraMatriz(tr, t, enc);
    // The table is named literally, so the check only finds a row if the generator wrote to this
    // table.
    db::Query q(tr, "SELECT VALOR_ID_1, VALOR_ID_2, VALOR_ID_3, VALOR_ID_4, VALOR_ID_5, VALOR_ID_6 FROM "
                    "DUNAPORT_VARIANTES_DET WHERE VARIANTE_ENC_ID = :E");
    q.setParam("E", enc);
    q.execute();
    ASSERT_TRUE(q.next());
    // Position i+1 holds the value of the i-th attribute created, so positions follow attribute
    // creation order.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(q.field(i).asInt(), valores[static_cast<size_t>(i)]);
    EXPECT_FALSE(q.next());
}

}  // namespace
}  // namespace sorvex::variants::test
