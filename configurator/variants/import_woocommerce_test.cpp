// The WooCommerce variant import: pages of products into groups of the account, alone and through
// the shop's download, with the failures a shop can answer.
#include "configurator/variants/import_woocommerce.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "configurator/variants/import_support.h"
#include "configurator/variants/import_test_support.h"
#include "tests/support/fake_woocommerce.h"

namespace sorvex::variants::test {
namespace {

using nlohmann::json;
using Atributos = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Builds one product as the shop's JSON would carry it: a variable product lists two variation
// ids, a simple one an empty list.
json producto(const std::string& nombre, const std::string& sku, const Atributos& atributos, bool variable = true) {
    json a = json::array();
    // "Material" is marked as not a variation attribute, which the import ignores: it still
    // becomes an attribute with values and takes part in the detail rows.
    for (const auto& [n, opciones] : atributos) a.push_back({{"name", n}, {"variation", n != "Material"}, {"options", opciones}});
    return {{"id", 1},
            {"name", nombre},
            {"sku", sku},
            {"type", variable ? "variable" : "simple"},
            {"variations", variable ? json::array({11, 12}) : json::array()},
            {"attributes", a}};
}

class ImportaWC : public ImportacionDb {
protected:
    // Every row of the account's groups as text (sorted), value names in place of their ids.
    std::vector<std::string> grupos(int64_t tienda) {
        const std::string t = std::to_string(tienda);
        // E lines are headers, V lines one per attribute value (with '-' for an attribute without
        // values), and D lines detail rows: three value names, '0' when absent, then the article
        // id (0 when unlinked) run together with VALIDADO.
        return contenido(
            "SELECT 'E|' || E.NOMBRE || '|' || E.SKU FROM ZELTAR_VARIANTES_WC_ENC E WHERE E.TIENDA_ID = " + t +
            " UNION ALL SELECT 'V|' || E.NOMBRE || '|' || E.SKU || '|' || A.NOMBRE || '|' || COALESCE(V.NOMBRE, '-') "
            "FROM ZELTAR_VARIANTES_WC_ENC E JOIN ZELTAR_VARIANTES_WC_ATRIBUTOS A ON A.VARIANTE_ENC_ID = E.VARIANTE_ENC_ID "
            "LEFT JOIN ZELTAR_ATRIBUTOS_WC_VALORES V ON V.ATRIBUTO_ID = A.ATRIBUTO_ID WHERE E.TIENDA_ID = " + t +
            " UNION ALL SELECT 'D|' || E.NOMBRE || '|' || E.SKU || '|' || COALESCE(V1.NOMBRE, '0') || '|' || "
            "COALESCE(V2.NOMBRE, '0') || '|' || COALESCE(V3.NOMBRE, '0') || '|' || COALESCE(D.ARTICULO_ID, 0) || D.VALIDADO "
            "FROM ZELTAR_VARIANTES_WC_DET D JOIN ZELTAR_VARIANTES_WC_ENC E ON E.VARIANTE_ENC_ID = D.VARIANTE_ENC_ID "
            "LEFT JOIN ZELTAR_ATRIBUTOS_WC_VALORES V1 ON V1.VALOR_ID = D.VALOR_ID_1 "
            "LEFT JOIN ZELTAR_ATRIBUTOS_WC_VALORES V2 ON V2.VALOR_ID = D.VALOR_ID_2 "
            "LEFT JOIN ZELTAR_ATRIBUTOS_WC_VALORES V3 ON V3.VALOR_ID = D.VALOR_ID_3 WHERE E.TIENDA_ID = " + t);
    }
    // A JSON page is serialised first, so both overloads go through the same text path that the
    // download uses.
    void importa(ListaVariantes& l, const json& pagina) { importa(l, pagina.dump()); }
    void importa(ListaVariantes& l, const std::string& pagina) {
        l.PaginaJSON = pagina;
        ImportaVariantesWC(l, ui);
    }
};

// Each product in the page targets one rule: simple, too many attributes, a case-only repeat, a
// blank name, and an attribute name too long to store.
TEST_F(ImportaWC, UnaPaginaDaUnGrupoPorProductoVariableConTodosSusAtributos) {
    const int64_t tienda = cuenta();
    auto l = abreLista(TipoLista::WooCommerce, tienda);
    // The 250-character attribute name makes Chamarra's attribute insert fail after its header was
    // written, which exercises the rollback to the savepoint.
    const std::string largo(250, 'x');
    importa(*l, json::array({
                    producto("Gorra", "GO-1", {{"Talla", {"U"}}}, false),                                  // simple
                    producto("Sudadera", "SU-1", {{"A", {"1"}}, {"B", {"1"}}, {"C", {"1"}}, {"D", {"1"}}}),  // four
                    producto("Playera", "PL-1", {{"Talla", {"S", " M ", ""}}, {"Color", {"Rojo", "Azul"}}, {"Material", {"Algodón"}}}),
                    producto("Playera", "PL-2", {{"Talla", {"S"}}}),
                    producto("PLAYERA", "pl-1", {{"Talla", {"XL"}}}),  // the first group again
                    producto("  ", "VA-1", {{"Talla", {"S"}}}),        // no name
                    producto("Chamarra", "CH-1", {{"Talla", {"S"}}, {largo, {"Rojo"}}}),
                }));
    // Only Playera PL-1 and PL-2 are created. Gorra is simple, Sudadera has four attributes,
    // PLAYERA/pl-1 matches PL-1, the blank name is skipped, and Chamarra is rolled back.
    EXPECT_EQ(l->Contador, 2);
    // The only message is Chamarra's error. The other skipped products are dropped silently.
    ASSERT_EQ(ui.texts().size(), 1u);
    EXPECT_EQ(ui.texts()[0].rfind("Error: ", 0), 0u) << ui.texts()[0];
    // PL-1 gets Talla S and M (the blank option dropped, " M " trimmed), two colours and one
    // material: 2×2×1 = 4 detail rows. The XL of the repeated product is not added to the existing
    // group.
    EXPECT_EQ(grupos(tienda),
              (std::vector<std::string>{
                  "D|Playera|PL-1|M|Azul|Algodón|0S", "D|Playera|PL-1|M|Rojo|Algodón|0S", "D|Playera|PL-1|S|Azul|Algodón|0S",
                  "D|Playera|PL-1|S|Rojo|Algodón|0S", "D|Playera|PL-2|S|0|0|0S", "E|Playera|PL-1", "E|Playera|PL-2",
                  "V|Playera|PL-1|Color|Azul", "V|Playera|PL-1|Color|Rojo", "V|Playera|PL-1|Material|Algodón",
                  "V|Playera|PL-1|Talla|M", "V|Playera|PL-1|Talla|S", "V|Playera|PL-2|Talla|S"}));
}

TEST_F(ImportaWC, ReimportarConservaLosValoresLasFilasYSusEnlaces) {
    const int64_t tienda = cuenta();
    const int64_t art = articulo(unico("W").substr(0, 12));
    auto l = abreLista(TipoLista::WooCommerce, tienda);
    importa(*l, json::array({producto("Pantalón", "PA-1", {{"Talla", {"28", "30"}}})}));
    // Links the detail row of value "28" to the article, so the re-import below can show that
    // links survive.
    ejecuta("UPDATE ZELTAR_VARIANTES_WC_DET D SET ARTICULO_ID = " + std::to_string(art) +
            " WHERE VALOR_ID_1 = (SELECT V.VALOR_ID FROM ZELTAR_ATRIBUTOS_WC_VALORES V JOIN ZELTAR_VARIANTES_WC_ATRIBUTOS A "
            "ON A.ATRIBUTO_ID = V.ATRIBUTO_ID JOIN ZELTAR_VARIANTES_WC_ENC E ON E.VARIANTE_ENC_ID = A.VARIANTE_ENC_ID "
            "WHERE E.TIENDA_ID = " + std::to_string(tienda) + " AND V.NOMBRE = '28')");
    const auto antes = grupos(tienda);
    const auto ids = columna("SELECT D.VARIANTE_DET_ID FROM ZELTAR_VARIANTES_WC_DET D JOIN ZELTAR_VARIANTES_WC_ENC E ON "
                             "E.VARIANTE_ENC_ID = D.VARIANTE_ENC_ID WHERE E.TIENDA_ID = " + std::to_string(tienda) + " ORDER BY 1");
    // The shop changed the options: the group keeps its own values and rows.
    l->descarga = [&](ListaVariantes& lv) {
        // The same product in other letter case, with an added size and an added attribute: it
        // matches the existing group, which keeps its own values.
        importa(lv, json::array({producto("pantalón", "pa-1", {{"Talla", {"28", "30", "32"}}, {"Color", {"Negro"}}})}));
    };
    // A fresh FakeUi means the messages checked below come only from this run.
    ui = testkit::FakeUi();
    l->Importa();
    // No header was created, so the run ends with the "nothing new" message.
    EXPECT_EQ(ui.texts().back(), "No se han encontrado nuevas variantes. ");
    EXPECT_EQ(grupos(tienda), antes);
    // The detail ids are unchanged, so GeneraMatriz kept the existing rows rather than recreating
    // them.
    EXPECT_EQ(columna("SELECT D.VARIANTE_DET_ID FROM ZELTAR_VARIANTES_WC_DET D JOIN ZELTAR_VARIANTES_WC_ENC E ON "
                      "E.VARIANTE_ENC_ID = D.VARIANTE_ENC_ID WHERE E.TIENDA_ID = " + std::to_string(tienda) + " ORDER BY 1"),
              ids);
    // The article link set before the re-import is part of the rows that stayed the same.
    EXPECT_NE(std::find(antes.begin(), antes.end(), "D|Pantalón|PA-1|28|0|0|" + std::to_string(art) + "S"), antes.end());
}

TEST_F(ImportaWC, UnaPaginaQueFallaNoDejaNadaYOtraCorridaQuedaComoUnaLimpia) {
    const json buena = json::array({producto("Blusa", "BL-1", {{"Talla", {"S", "M"}}}),
                                    producto("Falda", "FA-1", {{"Color", {"Rojo"}}, {"Talla", {"S"}}})});
    json rota = buena;
    rota[1]["sku"] = std::string(60, 'F');  // longer than the header's SKU: the look-up itself fails
    // Two accounts: limpia receives only the good page and serves as the reference for a clean
    // run.
    const int64_t limpia = cuenta(), tienda = cuenta();
    auto l = abreLista(TipoLista::WooCommerce, limpia);
    importa(*l, buena);
    const auto esperado = grupos(limpia);

    auto m = abreLista(TipoLista::WooCommerce, tienda);
    ui = testkit::FakeUi();
    // Blusa's group is written before Falda's look-up fails. The whole page is rolled back, so
    // nothing of either remains.
    importa(*m, rota);
    // Unterminated JSON does not parse, and the discarded value is not an array, so it gets
    // kPaginaInvalida instead of kPaginaFallida.
    importa(*m, std::string("{\"products\": [") );
    // An empty reply also fails to parse and is reported the same way.
    importa(*m, std::string(""));
    ASSERT_EQ(ui.texts().size(), 3u);
    EXPECT_EQ(ui.texts()[0].rfind(importacion::kPaginaFallida, 0), 0u) << ui.texts()[0];
    EXPECT_EQ(ui.texts()[1], importacion::kPaginaInvalida);
    EXPECT_EQ(ui.texts()[2], importacion::kPaginaInvalida);
    EXPECT_TRUE(grupos(tienda).empty());
    // The same pages again, twice: the rows of one clean run.
    m->Contador = 0;
    importa(*m, buena);
    // The second import finds both groups by name and SKU, so the count stays at 2 and no rows are
    // duplicated.
    importa(*m, buena);
    EXPECT_EQ(m->Contador, 2);
    EXPECT_EQ(grupos(tienda), esperado);
}

TEST_F(ImportaWC, LosTextosSeLeenUnaSolaVez) {
    // A page in UTF-8 keeps its accents as they are; one that is not UTF-8 is read as Latin-1.
    for (const std::string& pagina :
         {json::array({producto("Camisa de algodón", "CA-1", {{"Talla", {"Pequeña"}}})}).dump(),
          std::string("[{\"name\": \"Camisa de algod\xF3n\", \"sku\": \"CA-1\", \"variations\": [1], "
                      "\"attributes\": [{\"name\": \"Talla\", \"options\": [\"Peque\xF1\x61\"]}]}]")}) {
        const int64_t tienda = cuenta();
        auto l = abreLista(TipoLista::WooCommerce, tienda);
        importa(*l, pagina);
        // Neither encoding produces a message.
        EXPECT_TRUE(ui.texts().empty());
        EXPECT_EQ(grupos(tienda), (std::vector<std::string>{"D|Camisa de algodón|CA-1|Pequeña|0|0|0S", "E|Camisa de algodón|CA-1",
                                                            "V|Camisa de algodón|CA-1|Talla|Pequeña"}));
    }
}

// Through the shop's own REST API: the failures of a page leave a message and nothing written; the
// next run imports it.
TEST_F(ImportaWC, LaDescargaDeLaTiendaYSusFallas) {
    // The fake shop serves two variable products and a simple one. Tenis should yield no group.
    testkit::FakeWooCommerce wc;
    wc.setProducts({producto("Vestido", "VE-1", {{"Talla", {"S", "M"}}}), producto("Tenis", "TE-1", {}, false),
                    producto("Bolsa", "BO-1", {{"Color", {"Café"}}})});
    const int64_t tienda = cuenta();
    // Points the account at the fake shop's host with key-and-secret credentials.
    ajustaCuenta(tienda, {{"URL", std::string("https://tienda.example.com/")}, {"KEY", std::string("ck_clave")},
                          {"SECRET", std::string("cs_secreto")}, {"ES_OAUTH", std::string("N")}});
    // Short enough for the late reply's case, long enough for a loaded machine's quick replies.
    auto cliente = rest({wc.connectTo("tienda.example.com")}, 1500);
    auto l = abreLista(TipoLista::WooCommerce, tienda);
    ConectaImportacionWC(*l, cliente);
    const std::string aviso =
        "Se está iniciando la descarga de variantes,\r este proceso puede tardar varios minutos, por favor espere. ";
    using testkit::Reply;
    // The reply the products route gives in this case, and the start of the message the run must
    // show.
    struct Caso {
        std::optional<Reply> pagina;
        std::string mensaje;
    };
    const std::string sinConexion = importacion::kSinConexionWooCommerce;
    for (const Caso& c : {Caso{Reply::json(429, R"({"message":"Demasiadas solicitudes"})"),
                               "Error al solicitar el acceso: \rCódigo: 429.\r Problema: Demasiadas solicitudes"},
                          Caso{Reply::json(500, R"({"message":"Error interno"})"),
                               "Error al solicitar el acceso: \rCódigo: 500.\r Problema: Error interno"},
                          Caso{Reply::dropped(), sinConexion},
                          Caso{Reply{.status = 200, .body = "[]", .delay = testkit::kLateReply}, sinConexion},
                          Caso{Reply::json(200, "[{\"name\": \"Vestido\", "), importacion::kPaginaInvalida}}) {
        ui = testkit::FakeUi();
        // Each case scripts the products route afresh, with the case's reply second in the script.
        wc.script(testkit::FakeWooCommerce::Route::Products, {std::nullopt, c.pagina});
        l->Importa();
        // The failure's box is the run's last: nothing says that nothing new was found.
        ASSERT_EQ(ui.texts().size(), 2u);
        // Only the prefix is compared, because transport failures append the error's own text.
        EXPECT_EQ(ui.texts()[1].substr(0, c.mensaje.size()), c.mensaje);
        // A failed run leaves no group written, and the import button is enabled again for a
        // retry.
        EXPECT_TRUE(grupos(tienda).empty());
        EXPECT_TRUE(l->botonImportarHabilitado());
    }
    // The first clean run creates Vestido and Bolsa, with Tenis skipped as simple. The second run
    // finds both already grouped.
    for (const std::string fin : {"Se crearon 2 variantes. ", "No se han encontrado nuevas variantes. "}) {
        ui = testkit::FakeUi();
        l->Importa();
        EXPECT_EQ(ui.texts(), (std::vector<std::string>{aviso, fin}));
    }
    // Two groups of one attribute each: Vestido with two sizes gives two detail rows, and Bolsa
    // with one colour gives one.
    EXPECT_EQ(grupos(tienda), (std::vector<std::string>{"D|Bolsa|BO-1|Café|0|0|0S", "D|Vestido|VE-1|M|0|0|0S",
                                                        "D|Vestido|VE-1|S|0|0|0S", "E|Bolsa|BO-1", "E|Vestido|VE-1",
                                                        "V|Bolsa|BO-1|Color|Café", "V|Vestido|VE-1|Talla|M",
                                                        "V|Vestido|VE-1|Talla|S"}));
}

}  // namespace
}  // namespace sorvex::variants::test
