// The PrestaShop variant import: pages of products with their combinations and stock entries into
// groups of the account, the option value names asked of the store's webservice once, and the store's
// download with its failures.
#include "configurator/variants/import_prestashop.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "configurator/variants/import_support.h"
#include "configurator/variants/import_test_support.h"
#include "shared/text_cleaning.h"
#include "tests/support/fake_config_downloads.h"

namespace sorvex::variants::test {
namespace {

using nlohmann::json;
using Route = testkit::PrestaShopDescargas::Route;

// A product with its combinations, option values and stock entries {id, combination}.
json producto(int64_t id, const std::string& nombre, const std::vector<int64_t>& combinaciones,
              const std::vector<int64_t>& valores, const std::vector<std::pair<int64_t, json>>& existencias) {
    // "combinations" is left out entirely when the list is empty, so importaProducto skips such a
    // product. Option values and stock entries are always present, possibly as empty arrays. Ids
    // become strings, but id_product_attribute keeps the json value given, so a test can pass a
    // number, a numeric string or a malformed string.
    json asociaciones = json::object();
    if (!combinaciones.empty()) {
        asociaciones["combinations"] = json::array();
        for (int64_t c : combinaciones) asociaciones["combinations"].push_back({{"id", std::to_string(c)}});
    }
    asociaciones["product_option_values"] = json::array();
    for (int64_t v : valores) asociaciones["product_option_values"].push_back({{"id", std::to_string(v)}});
    asociaciones["stock_availables"] = json::array();
    for (const auto& [e, c] : existencias) asociaciones["stock_availables"].push_back({{"id", std::to_string(e)}, {"id_product_attribute", c}});
    return {{"id", std::to_string(id)}, {"name", nombre}, {"reference", "REF-" + std::to_string(id)}, {"associations", asociaciones}};
}

// Combines ImportacionDb with a fake store webservice and relay in ps. tienda holds the id of this
// test's store account.
class ImportaPS : public ImportacionDb {
protected:
    testkit::PrestaShopDescargas ps;
    int64_t tienda = 0;

    void SetUp() override {
        // One PrestaShop account per test: the one before gives up the store code, for one that an older
        // account leaves (a program run many times over would meet it again).
        sembrar([](db::Transaction& tr) {
            // Order matters. First, the account that already holds the code the current "PS"
            // account is about to get is deleted. Then the current "PS" account is renamed to 'P'
            // plus the last two digits of its id, e.g. 1234 becomes "P34". This frees "PS" for the
            // account made below, so leeTienda reads this test's key.
            tr.executeImmediate("DELETE FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = (SELECT 'P' || MOD(TIENDA_LINEA_ID, 100) "
                                "FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = 'PS')");
            tr.executeImmediate("UPDATE ZELTAR_TIENDAS_LINEA SET TIENDA = 'P' || MOD(TIENDA_LINEA_ID, 100) WHERE TIENDA = 'PS'");
        });
        tienda = cuenta();
        ajustaCuenta(tienda, {{"TIENDA", std::string("PS")}, {"URL", std::string("tienda.example.com/")},
                              {"ACCESS_TOKEN", std::string("clave-ps")}});
        // These are what the fake webservice answers: values 3, 5 and 6, and combinations 7 of 3
        // and 5, 8 of 3 and 6, and 9 of 5. The expected attribute texts, such as "Rojo - M" for
        // combination 7, follow from them.
        ps.setOptionValue(3, "Rojo");
        ps.setOptionValue(5, "M");
        ps.setOptionValue(6, "G");
        ps.setCombination(7, {3, 5});
        ps.setCombination(8, {3, 6});
        ps.setCombination(9, {5});
    }
    void importa(ListaVariantes& l, configurator::RestPrincipal& r, const json& productos) {
        l.PaginaJSON = json{{"products", productos}}.dump();
        ImportaVariantesPS(l, r);
    }
    // "name|PS_ID|SKU|COMBINACIONES" per header and "name|PS_DET_ID|PS_DET_STOCK_ID|ATRIBUTOS|article" per row.
    std::vector<std::string> grupos() {
        // Unlinked rows show article 0 and the product's own stock entry shows empty attributes,
        // e.g. "Playera|0|100||0".
        const std::string t = std::to_string(tienda);
        return contenido("SELECT E.NOMBRE || '|' || E.PS_ID || '|' || E.SKU_PS || '|' || E.COMBINACIONES "
                         "FROM ZELTAR_VARIANTES_PS_ENC E WHERE E.TIENDA_ID = " + t +
                         " UNION ALL SELECT E.NOMBRE || '|' || D.PS_DET_ID || '|' || D.PS_DET_STOCK_ID || '|' || "
                         "COALESCE(D.ATRIBUTOS, '') || '|' || COALESCE(D.ARTICULO_ID, 0) FROM ZELTAR_VARIANTES_PS_DET D "
                         "JOIN ZELTAR_VARIANTES_PS_ENC E ON E.VARIANTE_ENC_ID = D.VARIANTE_ENC_ID WHERE E.TIENDA_ID = " + t);
    }
    std::vector<std::string> filas() {
        // Row ids in order, used to tell rows kept from rows rebuilt.
        return columna("SELECT D.VARIANTE_DET_ID FROM ZELTAR_VARIANTES_PS_DET D JOIN ZELTAR_VARIANTES_PS_ENC E ON "
                       "E.VARIANTE_ENC_ID = D.VARIANTE_ENC_ID WHERE E.TIENDA_ID = " + std::to_string(tienda) + " ORDER BY 1");
    }
    size_t pedidos(Route r) { return ps.requestsOf(r).size(); }
};

// Gorra has no combinations and is skipped. PLAYERA matches Playera's header ignoring case, so it
// updates it: SKU becomes REF-12 while PS_ID stays 10. Its ids "7,8" equal the stored ones, so
// Playera's rows stay. Playera's "7" as a string reads as combination 7.
TEST_F(ImportaPS, UnaPaginaDaUnGrupoPorProductoConCombinaciones) {
    auto cliente = rest(ps.connectTo());
    auto l = abreLista(TipoLista::PrestaShop, tienda);
    importa(*l, cliente,
            json::array({producto(10, "Playera", {7, 8}, {3, 5, 6}, {{100, 0}, {101, "7"}, {102, 8}}),
                         producto(11, "Gorra", {}, {3}, {{110, 0}}),
                         producto(12, "PLAYERA", {7, 8}, {3, 5}, {{100, 0}, {101, 7}, {102, 8}})}));
    EXPECT_EQ(l->Contador, 1);
    EXPECT_TRUE(ui.texts().empty()) << ui.texts().front();
    EXPECT_EQ(grupos(), (std::vector<std::string>{"Playera|0|100||0", "Playera|10|REF-12|7,8", "Playera|7|101|Rojo - M|0",
                                                  "Playera|8|102|Rojo - G|0"}));
    // Each option value was asked for once, each combination once; combination 0 never.
    EXPECT_EQ(pedidos(Route::OptionValue), 3u);
    // Two requests only: PLAYERA rebuilds nothing, and Gorra stops before any request.
    EXPECT_EQ(pedidos(Route::Combination), 2u);
    // The key travels only in the authorization line.
    for (const auto& r : ps.webservice.requests()) {
        EXPECT_EQ(r.target.find("clave-ps"), std::string::npos) << r.target;
        // The key goes as the user name with an empty password, base64-encoded.
        EXPECT_EQ(r.header("Authorization"), "Basic " + base64Encode("clave-ps:"));
    }
}

TEST_F(ImportaPS, LasCombinacionesDecidenSiLasFilasYSusEnlacesSeQuedan) {
    auto cliente = rest(ps.connectTo());
    auto l = abreLista(TipoLista::PrestaShop, tienda);
    const json antes = producto(20, "Sudadera", {7, 8}, {3, 5, 6}, {{200, 0}, {201, 7}, {202, 8}});
    importa(*l, cliente, json::array({antes}));
    // An article to link to stock entry 201, so the test can see whether the link survives.
    const int64_t art = articulo(unico("S").substr(0, 12));
    ejecuta("UPDATE ZELTAR_VARIANTES_PS_DET SET ARTICULO_ID = " + std::to_string(art) + " WHERE PS_DET_STOCK_ID = '201' "
            "AND VARIANTE_ENC_ID IN (SELECT VARIANTE_ENC_ID FROM ZELTAR_VARIANTES_PS_ENC WHERE TIENDA_ID = " +
            std::to_string(tienda) + ")");
    const auto ids = filas();
    const auto enlazadas = grupos();

    // Unchanged: the same rows, the link kept, nothing asked of the store.
    const size_t valores = pedidos(Route::OptionValue), combinaciones = pedidos(Route::Combination);
    importa(*l, cliente, json::array({antes}));
    EXPECT_EQ(filas(), ids);
    EXPECT_EQ(grupos(), enlazadas);
    EXPECT_EQ(pedidos(Route::OptionValue), valores);
    EXPECT_EQ(pedidos(Route::Combination), combinaciones);

    // One combination more: every row again, without links. A known value keeps the name it had.
    ps.setOptionValue(3, "Carmesí");
    importa(*l, cliente, json::array({producto(20, "Sudadera", {7, 8, 9}, {3, 5, 6}, {{200, 0}, {201, 7}, {202, 8}, {203, 9}})}));
    EXPECT_EQ(pedidos(Route::OptionValue), valores);
    // Still 1 from the first import: updating an existing group is never counted.
    EXPECT_EQ(l->Contador, 1);
    EXPECT_EQ(grupos(), (std::vector<std::string>{"Sudadera|0|200||0", "Sudadera|20|REF-20|7,8,9", "Sudadera|7|201|Rojo - M|0",
                                                  "Sudadera|8|202|Rojo - G|0", "Sudadera|9|203|M|0"}));
    // Every rebuilt row has an id unlike any old one.
    for (const auto& id : filas()) EXPECT_EQ(std::find(ids.begin(), ids.end(), id), ids.end());
}

TEST_F(ImportaPS, UnProductoQueFallaNoDejaNadaDeSiYLaSiguienteCorridaLoImporta) {
    auto cliente = rest(ps.connectTo());
    auto l = abreLista(TipoLista::PrestaShop, tienda);
    // Chaleco carries value 44, which is new, and combination 9; Bufanda has nothing that fails.
    const json pagina = json::array({producto(30, "Chaleco", {7, 9}, {3, 5, 44}, {{300, 0}, {301, 7}, {302, 9}}),
                                     producto(31, "Bufanda", {8}, {3, 6}, {{310, 8}})});
    ps.setOptionValue(44, "Lana");
    struct Caso {
        Route ruta;
        std::optional<testkit::Reply> respuesta;
    };
    // The new value 44, then combination 9: refused, dropped, or an answer that is not JSON.
    for (const Caso& c : {Caso{Route::OptionValue, testkit::Reply::json(429, "{}")},
                          Caso{Route::Combination, testkit::Reply::json(500, "{}")},
                          Caso{Route::Combination, testkit::Reply::dropped()},
                          Caso{Route::Combination, testkit::Reply::json(200, "<prestashop>")}}) {
        // A fresh UI and counter each case, so messages and counts belong to this run alone.
        ui = testkit::FakeUi();
        l->Contador = 0;
        if (c.ruta == Route::Combination)
            ps.script(Route::Combination, {std::nullopt, c.respuesta});  // 7 answers, 9 fails
        else
            ps.script(Route::OptionValue, {c.respuesta});
        importa(*l, cliente, pagina);
        const auto textos = ui.texts();
        ASSERT_FALSE(textos.empty());
        EXPECT_EQ(textos.back().rfind("Error: ", 0), 0u) << textos.back();
        EXPECT_NE(textos.back().find("\rVariante:Chaleco\rCombos:7,9"), std::string::npos) << textos.back();
        EXPECT_EQ(l->Contador, 1);  // Bufanda
        const auto g = grupos();
        EXPECT_TRUE(std::none_of(g.begin(), g.end(), [](const std::string& s) { return s.rfind("Chaleco", 0) == 0; }));
        // The rollback to the savepoint also removes option values stored while importing Chaleco.
        EXPECT_EQ(cuantos("SELECT COUNT(*) FROM ZELTAR_ATRIBUTOS_PS_VALORES WHERE ATRIBUTO_PS_ID = 44 AND TIENDA_ID = " +
                          std::to_string(tienda)),
                  0);
        // Bufanda is already there from the first case on: one group, whatever the runs before.
        ejecuta("DELETE FROM ZELTAR_VARIANTES_PS_DET WHERE VARIANTE_ENC_ID IN (SELECT VARIANTE_ENC_ID FROM "
                "ZELTAR_VARIANTES_PS_ENC WHERE TIENDA_ID = " + std::to_string(tienda) + ")");
        // Rows first, then headers, leaving the account empty for the next case.
        ejecuta("DELETE FROM ZELTAR_VARIANTES_PS_ENC WHERE TIENDA_ID = " + std::to_string(tienda));
    }
    // A combination id that is not a whole number never reaches the webservice.
    ui = testkit::FakeUi();
    const size_t antes = pedidos(Route::Combination);
    // The malformed id fails in idDeRuta after values 3 and 5 are already known, so no combination
    // request is made.
    importa(*l, cliente, json::array({producto(32, "Guantes", {7}, {3, 5}, {{320, "7/../../x"}})}));
    ASSERT_EQ(ui.texts().size(), 1u);
    EXPECT_EQ(ui.texts()[0].rfind("Error: ", 0), 0u);
    EXPECT_EQ(pedidos(Route::Combination), antes);

    ui = testkit::FakeUi();
    l->Contador = 0;
    // The first run creates both groups; the second finds the same names and combination ids, so
    // it counts nothing and rebuilds nothing.
    importa(*l, cliente, pagina);
    importa(*l, cliente, pagina);
    EXPECT_TRUE(ui.texts().empty());
    EXPECT_EQ(l->Contador, 2);
    // Chaleco's own entry has empty attributes, combination 9 gives "M" from value 5 alone.
    EXPECT_EQ(grupos(), (std::vector<std::string>{"Bufanda|31|REF-31|8", "Bufanda|8|310|Rojo - G|0", "Chaleco|0|300||0",
                                                  "Chaleco|30|REF-30|7,9", "Chaleco|7|301|Rojo - M|0", "Chaleco|9|302|M|0"}));
}

TEST_F(ImportaPS, LaDescargaDeLaTiendaYSusFallas) {
    // Cartera has no combinations, so only Mochila can make a group.
    ps.relevo.addProduct(producto(40, "Mochila", {7}, {3, 5}, {{400, 7}}));
    ps.relevo.addProduct(producto(41, "Cartera", {}, {}, {}));
    auto cliente = rest(ps.connectTo());
    auto l = abreLista(TipoLista::PrestaShop, tienda);
    ConectaImportacionPS(*l, cliente);
    using testkit::FakePrestaShopRelay;
    using testkit::Reply;
    const std::string aviso =
        "Se está iniciando la descarga de variantes,\r este proceso puede tardar varios minutos, por favor espere. ";
    struct Caso {
        Reply pagina;
        std::string mensaje;
    };
    // Each case makes the catalogue page fail differently: refused with a body, refused with no
    // body, dropped, and a page whose "products" is not a list.
    for (const Caso& c : {Caso{Reply::json(429, "Too Many Requests"),
                               "Error al solicitar el acceso a PrestaShop: Código: 429.\r Problema: Error 1001 - Too Many Requests"},
                          Caso{Reply::json(500, ""), "Error al solicitar el acceso a PrestaShop: Código: 500."},
                          Caso{Reply::dropped(), "No fue posible conectarse a PrestaShop, verifique su información en el configurador Sorvex."},
                          Caso{Reply::json(200, "{\"products\": 7}"), importacion::kPaginaInvalida}}) {
        ui = testkit::FakeUi();
        // Only the first catalogue request is scripted; later runs get the relay's real pages.
        ps.relevo.script(FakePrestaShopRelay::Route::Catalogue, {c.pagina});
        l->Importa();
        // The failure's box is the run's last: nothing says that nothing new was found.
        ASSERT_EQ(ui.texts().size(), 2u);
        // Only the start of the failure message is compared.
        EXPECT_EQ(ui.texts()[1].substr(0, c.mensaje.size()), c.mensaje);
        EXPECT_TRUE(grupos().empty());
    }
    // After the failures, the first run creates Mochila and the second finds nothing new.
    for (const std::string fin : {"Se crearon 1 variantes. ", "No se han encontrado nuevas variantes. "}) {
        ui = testkit::FakeUi();
        l->Importa();
        EXPECT_EQ(ui.texts(), (std::vector<std::string>{aviso, fin}));
    }
    // None of the failed runs left a group behind.
    EXPECT_EQ(grupos(), (std::vector<std::string>{"Mochila|40|REF-40|7", "Mochila|7|400|Rojo - M|0"}));
    EXPECT_EQ(l->etiqueta, "");
}

}  // namespace
}  // namespace sorvex::variants::test
