// The Amazon variant list's runs: the import of the seller's variation families through the relay,
// what a later run keeps and drops, its failures, and the link of the rows to Ordaxis articles.
#include "configurator/variants/import_amazon.h"

#include <string>
#include <vector>

#include "configurator/variants/import_test_support.h"
#include "tests/support/fake_amazon.h"

namespace sorvex::variants::test {
namespace {

using testkit::FakeAmazonRelay;
using testkit::Reply;

// A copy of the import's failure message; the tests compare whole message lists.
const std::string kSinConexion = "No fue posible conectarse a Amazon, verifique su información en el configurador Sorvex.";

class Amazon : public ImportacionDb {
protected:
    // The fake relay serves the listings each test adds and records every request.
    FakeAmazonRelay relevo;
    int64_t tienda = 0;

    // Every test starts with an account that passes leeCuenta: a token, a seller and price id 1.
    void SetUp() override {
        tienda = cuenta();
        ajustaCuenta(tienda, {{"TOKEN", std::string("Atzr|token")}, {"CLIENTE_IDENTIFICADOR", std::string("VEND-1")},
                              {"PRECIO_EMPRESA_ID", int64_t{1}}});
    }
    // The endpoint the fake relay gives is handed to rest() to build the client.
    std::vector<std::string> conexion() { return {relevo.connectTo("relevo.sorvex.mx")}; }
    // "parent SKU|name|type" per header and "parent SKU|child SKU|text|VALIDADO|article" per row.
    std::vector<std::string> grupos() {
        const std::string t = std::to_string(tienda);
        return contenido("SELECT E.AM_ID || '|' || E.NOMBRE || '|' || E.LOGISTIC_TYPE FROM ZELTAR_VARIANTES_AM_ENC E "
                         "WHERE E.TIENDA_ID = " + t +
                         " UNION ALL SELECT E.AM_ID || '|' || D.AM_ID || '|' || D.ATRIBUTOS || '|' || D.VALIDADO || '|' || "
                         "COALESCE(D.ARTICULO_ID, 0) FROM ZELTAR_VARIANTES_AM_DET D JOIN ZELTAR_VARIANTES_AM_ENC E ON "
                         "E.VARIANTE_ENC_ID = D.VARIANTE_ENC_ID WHERE E.TIENDA_ID = " + t);
    }
    // Resets the fake UI so the returned texts are only this run's messages.
    std::vector<std::string> corre(ListaVariantes& l, configurator::RestPrincipal& r) {
        ui = testkit::FakeUi();
        ImportaVariantesAmazon(l, r);
        return ui.texts();
    }
    // Rebuilds the import's final summary so tests can compare it exactly.
    static std::string resumen(int nuevos, int existentes, int procesados) {
        return "Artículos nuevos: " + std::to_string(nuevos) + "\rArtículos Existentes: " + std::to_string(existentes) +
               "\rArtículos procesados: " + std::to_string(procesados);
    }
};

// A zero price gives the price message, and a blank token gives no message at all.
TEST_F(Amazon, SinPrecioDeListaOSinTokenNoSePideNada) {
    auto cliente = rest(conexion());
    auto l = abreLista(TipoLista::Amazon, tienda);
    struct Caso {
        db::Value precio;
        std::string token;
        std::vector<std::string> mensajes;
    };
    for (const Caso& c : {Caso{int64_t{0}, "Atzr|token",
                               {"El precio de lista no ha sido configurado, agrégalo desde el ConfigSorvex.exe."}},
                          Caso{int64_t{1}, "   ", {}}}) {
        // Each case overwrites the account's price and token before running.
        ajustaCuenta(tienda, {{"PRECIO_EMPRESA_ID", c.precio}, {"TOKEN", c.token}});
        EXPECT_EQ(corre(*l, cliente), c.mensajes);
        EXPECT_TRUE(l->botonImportarHabilitado());
        EXPECT_EQ(l->etiqueta, "");
    }
    // Zero requests shows that both exits return before the relay is called.
    EXPECT_EQ(relevo.store().requestCount(), 0u);
}

// resumen(3, 1, 4): the PADRE-1, GORRA and SOMBRERO headers are new, HIJO-2 finds PADRE-1's
// header, and four variation children are processed, while PAQ and SUELTO are not.
TEST_F(Amazon, LosHijosDeUnaFamiliaQuedanBajoSuPadre) {
    relevo.addListing("PADRE-1", "Playera", "SHIRT");
    relevo.addListing("HIJO-1", "  Playera Roja M ", "SHIRT", "PADRE-1", "variation");
    // Its lowercase parent still matches PADRE-1's header, so it counts as existing.
    relevo.addListing("HIJO-2", "", "SHIRT", "padre-1", "variation");        // no name: no row
    relevo.addListing("SUELTO", "Taza", "MUG");                              // not a child
    relevo.addListing("PAQ", "Paquete", "KIT", "PADRE-1", "package");        // another relation
    // The 600-character name is expected back as 500 characters.
    relevo.addListing("A+B&C=1", std::string(600, 'n'), "HAT", "GORRA", "variation");
    relevo.addListing("GORRA", "Gorra", "HAT");
    // Creates the SOMBRERO header but no row for itself.
    relevo.addListing("SOMBRERO-1", "", "HAT", "SOMBRERO", "variation");  // no name, a new parent
    relevo.addListing("SOMBRERO", "Sombrero", "HAT");
    auto cliente = rest(conexion());
    auto l = abreLista(TipoLista::Amazon, tienda);
    ui = testkit::FakeUi();
    // Sets descarga directly, where production code goes through ConectaImportacionAmazon.
    l->descarga = [&](ListaVariantes& lv) { ImportaVariantesAmazon(lv, cliente); };
    l->Importa();
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{
                              "Se está iniciando la descarga de variantes,\r este proceso puede tardar varios minutos, por "
                              "favor espere. ",
                              resumen(3, 1, 4), "Se crearon 3 variantes. "}));
    // HIJO-1's text is expected trimmed; PAQ and SUELTO leave no rows.
    EXPECT_EQ(grupos(), (std::vector<std::string>{"GORRA|A+B&C=1|" + std::string(500, 'n') + "|S|0", "GORRA|Gorra|HAT",
                                                  "PADRE-1|HIJO-1|Playera Roja M|S|0", "PADRE-1|Playera|SHIRT",
                                                  "SOMBRERO|Sombrero|HAT"}));
    // The SKU reached the relay whole, and the seller and token with it.
    bool visto = false;
    // Every product request carries the account's seller and token.
    for (const auto& r : relevo.requestsOf(FakeAmazonRelay::Route::Product)) {
        EXPECT_EQ(r.formParam("SELLER"), "VEND-1");
        EXPECT_EQ(r.formParam("TK"), "Atzr|token");
        visto = visto || r.formParam("SKU") == "A+B&C=1";
    }
    EXPECT_TRUE(visto);
    // The staged SKUs are gone once the run commits.
    EXPECT_EQ(cuantos("SELECT COUNT(*) FROM ZELTAR_PRODUCTOS_TEMP WHERE TIENDA = " + std::to_string(tienda)), 0);
}

TEST_F(Amazon, UnaCorridaCompletaQuitaLosHijosQueSeFueronSinEnlace) {
    relevo.addListing("P", "Pantalón", "PANTS");
    for (const char* h : {"H1", "H2", "H3"}) relevo.addListing(h, std::string("Pantalón ") + h, "PANTS", "P", "variation");
    auto cliente = rest(conexion());
    auto l = abreLista(TipoLista::Amazon, tienda);
    corre(*l, cliente);
    // Two articles with unique keys, linked by hand to H1 and H2 after the first run.
    const int64_t art = articulo(unico("A").substr(0, 12)), art2 = articulo(unico("A").substr(0, 12));
    for (auto [sku, a] : {std::pair{"H1", art}, {"H2", art2}})
        ejecuta("UPDATE ZELTAR_VARIANTES_AM_DET SET ARTICULO_ID = " + std::to_string(a) + " WHERE AM_ID = '" + sku +
                "' AND VARIANTE_ENC_ID IN (SELECT VARIANTE_ENC_ID FROM ZELTAR_VARIANTES_AM_ENC WHERE TIENDA_ID = " +
                std::to_string(tienda) + ")");
    // Kept to show later that renaming H2 updates its row in place instead of replacing it.
    const std::string idH2 = columna("SELECT D.VARIANTE_DET_ID FROM ZELTAR_VARIANTES_AM_DET D JOIN ZELTAR_VARIANTES_AM_ENC E "
                                     "ON E.VARIANTE_ENC_ID = D.VARIANTE_ENC_ID WHERE D.AM_ID = 'H2' AND E.TIENDA_ID = " +
                                     std::to_string(tienda)).at(0);
    // H1 and H3 left the store; H2 was renamed; a new child H4 fails on its parent's data.
    relevo.removeListing("H1");
    relevo.removeListing("H3");
    relevo.addListing("H2", "Pantalón azul", "PANTS", "P", "variation");
    relevo.addListing("H4", "Falda", "SKIRT", "Q", "variation");
    relevo.addListing("Q", "Faldas", "SKIRT");
    // Q's product request fails both when H4 asks for its parent and when Q itself is read.
    relevo.hook(FakeAmazonRelay::Route::Product, [](const testkit::RecordedRequest& r) -> std::optional<Reply> {
        if (r.formParam("SKU") == "Q") return Reply::json(500, R"({"message":"Error interno"})");
        return std::nullopt;
    });
    // H4 fails on its parent's data, after its own; Q, listed too, on its own.
    EXPECT_EQ(corre(*l, cliente), (std::vector<std::string>{"13: No fue posible importar el artìculo : H4",
                                                            "12_2: No fue posible importar el artìculo : Q", resumen(0, 1, 1)}));
    EXPECT_EQ(l->Contador, 0);
    const std::string a = std::to_string(art), a2 = std::to_string(art2);
    // H1 and H3 are unseen ("N"); H3 survives without a link only because the run was incomplete.
    EXPECT_EQ(grupos(), (std::vector<std::string>{"P|H1|Pantalón H1|N|" + a, "P|H2|Pantalón azul|S|" + a2, "P|H3|Pantalón H3|N|0",
                                                  "P|Pantalón|PANTS"}));
    // A complete run: the unlinked row that left goes, the linked one stays with its link.
    relevo.hook(FakeAmazonRelay::Route::Product, nullptr);
    // Q's header is new and H2's is existing, so the run gives (1, 1, 2); the delete removes H3
    // but keeps the linked H1.
    EXPECT_EQ(corre(*l, cliente), (std::vector<std::string>{resumen(1, 1, 2)}));
    EXPECT_EQ(grupos(), (std::vector<std::string>{"P|H1|Pantalón H1|N|" + a, "P|H2|Pantalón azul|S|" + a2, "P|Pantalón|PANTS",
                                                  "Q|Faldas|SKIRT", "Q|H4|Falda|S|0"}));
    // H2's row still has the id it had before the rename.
    EXPECT_EQ(columna("SELECT VARIANTE_DET_ID FROM ZELTAR_VARIANTES_AM_DET WHERE AM_ID = 'H2' AND VARIANTE_DET_ID = " + idH2)
                  .size(),
              1u);
    // Again: the same rows.
    const auto despues = grupos();
    // H2 and H4 both find their headers, giving (0, 2, 2) with no change to the rows.
    EXPECT_EQ(corre(*l, cliente), (std::vector<std::string>{resumen(0, 2, 2)}));
    EXPECT_EQ(grupos(), despues);
}

// The relay's error object answered with status 200 ({} without "summaries"), for a child and for a
// new parent: the listing fails and is undone, so no header is named "" and the run, not complete,
// keeps the unlinked row of the child it could not read.
TEST_F(Amazon, UnaRespuestaSinResumenesEsUnArticuloFallido) {
    relevo.addListing("P", "Pantalón", "PANTS");
    relevo.addListing("H1", "Pantalón S", "PANTS", "P", "variation");
    relevo.addListing("H2", "Pantalón M", "PANTS", "P", "variation");
    auto cliente = rest(conexion());
    auto l = abreLista(TipoLista::Amazon, tienda);
    corre(*l, cliente);
    relevo.addListing("H5", "Falda", "SKIRT", "R", "variation");
    relevo.addListing("R", "Faldas", "SKIRT");
    // An empty object with status 200 mimics the relay's error reply for H2 and for R.
    relevo.hook(FakeAmazonRelay::Route::Product, [](const testkit::RecordedRequest& r) -> std::optional<Reply> {
        if (r.formParam("SKU") == "H2" || r.formParam("SKU") == "R") return Reply::json(200, "{}");
        return std::nullopt;
    });
    const auto mensajes = corre(*l, cliente);
    // H5 fails at "13" because its own data arrived but its new parent R had no summaries; R fails
    // at its own read.
    EXPECT_EQ(mensajes, (std::vector<std::string>{"13: No fue posible importar el artìculo : H2",
                                                  "13: No fue posible importar el artìculo : H5",
                                                  "13: No fue posible importar el artìculo : R", resumen(0, 1, 1)}));
    // H2's row stays, unconfirmed, for the next complete run to judge.
    EXPECT_EQ(grupos(), (std::vector<std::string>{"P|H1|Pantalón S|S|0", "P|H2|Pantalón M|N|0", "P|Pantalón|PANTS"}));
    // Undoing the listing also undid its header, so no header is left with an empty name.
    EXPECT_EQ(cuantos("SELECT COUNT(*) FROM ZELTAR_VARIANTES_AM_ENC WHERE NOMBRE = '' OR NOMBRE IS NULL"), 0);
}

// Every failure of the list request undoes the run and leaves the earlier rows as they were.
TEST_F(Amazon, UnRelevoQueFallaNoDejaNada) {
    relevo.addListing("P", "Blusa", "SHIRT");
    relevo.addListing("H1", "Blusa S", "SHIRT", "P", "variation");
    auto cliente = rest(conexion());
    auto l = abreLista(TipoLista::Amazon, tienda);
    corre(*l, cliente);
    const auto antes = grupos();
    relevo.addListing("H2", "Blusa M", "SHIRT", "P", "variation");
    // A 500, an empty 429, a dropped connection, an HTML body and a "results" value that is not a
    // list each fail the run.
    for (const Reply& r : {Reply::json(500, R"({"message":"Error"})"), Reply::json(429, ""), Reply::dropped(),
                           Reply::json(200, "<html>relevo</html>"), Reply::json(200, R"({"results": "H1"})")}) {
        SCOPED_TRACE(std::to_string(r.status) + " " + r.body);
        relevo.script(FakeAmazonRelay::Route::List, {r});
        EXPECT_EQ(corre(*l, cliente), (std::vector<std::string>{kSinConexion}));
        EXPECT_EQ(grupos(), antes);
        EXPECT_EQ(l->Contador, 0);
        EXPECT_EQ(l->etiqueta, "");
    }
    // From the list's button the failure's box is the run's last: nothing says that nothing new was found.
    ConectaImportacionAmazon(*l, cliente);
    // Through the list's button, only the starting notice and the failure message appear.
    relevo.script(FakeAmazonRelay::Route::List, {Reply::json(500, R"({"message":"Error"})")});
    ui = testkit::FakeUi();
    l->Importa();
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"Se está iniciando la descarga de variantes,\r este proceso puede "
                                                    "tardar varios minutos, por favor espere. ",
                                                    kSinConexion}));
    // An empty list reads nothing and deletes nothing.
    relevo.script(FakeAmazonRelay::Route::List, {Reply::json(200, R"({"results":[]})")});
    EXPECT_EQ(corre(*l, cliente), (std::vector<std::string>{resumen(0, 0, 0)}));
    EXPECT_EQ(grupos().size(), antes.size());
    // Unreachable.
    auto cerrado = rest({[] {
        testkit::FakeStore f({.tls = true});
        const std::string e = f.connectTo("relevo.sorvex.mx");
        f.stop();
        return e;
    }()});
    EXPECT_EQ(corre(*l, cerrado), (std::vector<std::string>{kSinConexion}));
}

class Vinculo : public Amazon {
protected:
    // The log under test; each pass clears it before writing.
    LogVinculacion log;
    // A committed header of the account with child rows {SKU, article or 0}; returns the header id.
    int64_t familia(const std::string& sku, const std::vector<std::pair<std::string, int64_t>>& hijos) {
        const int64_t enc = nuevoId();
        fila("ZELTAR_VARIANTES_AM_ENC", {{"VARIANTE_ENC_ID", enc}, {"NOMBRE", "Familia " + sku}, {"TIENDA_ID", tienda},
                                         {"AM_ID", sku}});
        for (const auto& [h, articulo] : hijos)
            fila("ZELTAR_VARIANTES_AM_DET", {{"VARIANTE_DET_ID", nuevoId()}, {"VARIANTE_ENC_ID", enc}, {"AM_ID", h},
                                             {"VALIDADO", std::string("S")}, {"ATRIBUTOS", "Talla " + h},
                                             {"ARTICULO_ID", articulo == 0 ? db::Value() : db::Value(articulo)}});
        return enc;
    }
    // "article|key" for the account's row with that child SKU, or "" when there is none.
    std::string enlace(const std::string& sku) {
        const auto v = columna("SELECT COALESCE(D.ARTICULO_ID, 0) || '|' || COALESCE(D.CLAVE_ARTICULO, '') FROM "
                               "ZELTAR_VARIANTES_AM_DET D JOIN ZELTAR_VARIANTES_AM_ENC E ON E.VARIANTE_ENC_ID = "
                               "D.VARIANTE_ENC_ID WHERE E.TIENDA_ID = " + std::to_string(tienda) + " AND D.AM_ID = '" + sku + "'");
        return v.empty() ? "" : v.front();
    }
};

TEST_F(Vinculo, EnlazaPorLaClaveYRegistraCadaFila) {
    const std::string base = unico("K").substr(0, 14);
    // veinte has exactly 20 characters, and veintiuno is one character longer.
    const std::string veinte = (base + std::string(20, 'V')).substr(0, 20), veintiuno = veinte + "X";
    // No article is created for the "-NO" key, so that row cannot be found.
    const int64_t a20 = articulo(veinte), aDoble = articulo(base + "-D"), aOtra = articulo(base + "-O");
    const int64_t aExc = articulo(base + "-E");
    // Rows already linked are left alone, and they hold aDoble in F1 and aOtra in another family.
    familia("F1", {{veinte, 0}, {veintiuno, 0}, {"", 0}, {base + "-NO", 0}, {base + "-D", 0}, {base + "-E", 0}, {"YA", aDoble}});
    // This row conflicts with F3's row, which already holds aOtra.
    familia("F2", {{base + "-O", 0}});
    familia("F3", {{"X", aOtra}});
    // The excluded article is in the account's list by hand and already excluded.
    fila("ZELTAR_ARTICULOS_EXCLUIDOS", {{"ZELTAR_ARTICULO_EXC_ID", nuevoId()}, {"ARTICULO_ID", aExc}, {"TIENDA_LINEA_ID", tienda},
                                        {"USUARIO_CREADOR", std::string("SYSDBA")}});
    fila("ZELTAR_CATEGORIAS_ARTICULOS", {{"ZELTAR_CATEGORIA_ARTICULO_ID", nuevoId()}, {"ARTICULO_ID", aExc}, {"TIENDA_LINEA_ID", tienda}});

    auto l = abreLista(TipoLista::Amazon, tienda);
    ASSERT_TRUE(VinculaVariantesAmazon(*l, ui, log));
    // A successful pass shows no message.
    EXPECT_TRUE(ui.texts().empty());
    EXPECT_EQ(enlace(veinte), std::to_string(a20) + "|" + veinte);
    EXPECT_EQ(enlace(veintiuno), "0|");
    EXPECT_EQ(enlace(base + "-E"), std::to_string(aExc) + "|" + base + "-E");
    EXPECT_EQ(enlace(base + "-O"), "0|");
    EXPECT_EQ(enlace(base + "-D"), "0|");
    const std::string t = std::to_string(tienda);
    // Only a20 gains a new exclusion, created by "VARIANTE".
    EXPECT_EQ(columna("SELECT ARTICULO_ID || USUARIO_CREADOR FROM ZELTAR_ARTICULOS_EXCLUIDOS WHERE TIENDA_LINEA_ID = " + t +
                      " ORDER BY ARTICULO_ID"),
              (std::vector<std::string>{std::to_string(a20) + "VARIANTE", std::to_string(aExc) + "SYSDBA"}));
    EXPECT_EQ(cuantos("SELECT COUNT(*) FROM ZELTAR_CATEGORIAS_ARTICULOS WHERE TIENDA_LINEA_ID = " + t), 0);

    auto tiene = [&](const std::string& linea) { return std::find(log.lineas.begin(), log.lineas.end(), linea) != log.lineas.end(); };
    EXPECT_TRUE(tiene("Producto: Familia F1 SKU-Amazon: F1"));
    EXPECT_TRUE(tiene("--Atributo: Talla " + veinte + " "));
    EXPECT_TRUE(tiene("---Vinculado : El producto Ordaxis se vinculó  por el SKU: " + veinte));
    EXPECT_TRUE(tiene("--*Error : El SKU del atributo excede los 20 caracteres permitidos por Ordaxis. | "));
    EXPECT_TRUE(tiene("--*Error : El atributo no cuencta con un SKU en Amazon | "));
    EXPECT_TRUE(tiene("--*Error : El SKU " + base + "-NO del atributo no existe en Ordaxis. | "));
    EXPECT_TRUE(tiene("--*Error : El artículo ya se encuentra registrado para esta variante. | "));
    EXPECT_TRUE(tiene("--*Error : El artículo ya fue registrado en otra variante. | "));
    // The totals are the last three lines: veinte and "-E" are linked, and the other five rows are
    // errors.
    EXPECT_EQ(std::vector<std::string>(log.lineas.end() - 3, log.lineas.end()),
              (std::vector<std::string>{"Atributos procesados: 7", "Atributos vinculados: 2", "Atributos con errores: 5"}));
}

TEST_F(Vinculo, UnErrorAMitadDeshaceTodaLaPasada) {
    const std::string base = unico("Z").substr(0, 14);
    const int64_t a1 = articulo(base + "-1");
    articulo(base + "-2");
    familia("G", {{base + "-1", 0}, {base + "-2", 0}});
    // The second row's update fails in the server.
    sembrar([&](db::Transaction& tr) {
        tr.executeImmediate("CREATE TRIGGER PRUEBA_FALLA_AM FOR ZELTAR_VARIANTES_AM_DET BEFORE UPDATE AS BEGIN "
                            "IF (NEW.AM_ID = '" + base + "-2' AND NEW.ARTICULO_ID IS NOT NULL) THEN NEW.VALIDADO = 'XX'; END");
    });
    auto l = abreLista(TipoLista::Amazon, tienda);
    EXPECT_FALSE(VinculaVariantesAmazon(*l, ui, log));
    sembrar([](db::Transaction& tr) { tr.executeImmediate("DROP TRIGGER PRUEBA_FALLA_AM"); });
    ASSERT_EQ(ui.texts().size(), 1u);
    EXPECT_EQ(ui.texts()[0].rfind("N: ", 0), 0u) << ui.texts()[0];
    // The first row's link and exclusion are undone together with the rest of the pass.
    EXPECT_EQ(enlace(base + "-1"), "0|");
    EXPECT_EQ(cuantos("SELECT COUNT(*) FROM ZELTAR_ARTICULOS_EXCLUIDOS WHERE ARTICULO_ID = " + std::to_string(a1)), 0);
    // The failed pass leaves a new active transaction for the list.
    EXPECT_TRUE(l->transaccion().isActive());
}

TEST_F(Vinculo, ElBotonPreguntaAntesYMuestraElLog) {
    const std::string base = unico("B").substr(0, 14);
    articulo(base);
    familia("B", {{base, 0}});
    auto l = abreLista(TipoLista::Amazon, tienda);
    int mostrado = 0;
    const std::string nota =
        "Antes de ejecutar este proceso se recomienda Importar las variantes para tener la información actualizada de los "
        "productos en Amazon.  ";
    // A declined confirmation runs nothing and shows no log.
    ui.answerNext(false);
    Vincular(*l, ui, log, [&] { ++mostrado; });
    EXPECT_EQ(mostrado, 0);
    EXPECT_EQ(enlace(base), "0|");
    ui.answerNext(true);
    Vincular(*l, ui, log, [&] { ++mostrado; });
    EXPECT_EQ(mostrado, 1);
    EXPECT_NE(enlace(base), "0|");
    // The notice is shown before the confirmation is asked.
    EXPECT_EQ(ui.texts().front(), nota);
    // The log keeps its lines until the next pass.
    const auto lineas = log.lineas;
    EXPECT_FALSE(lineas.empty());
    EXPECT_EQ(log.lineas, lineas);
}

}  // namespace
}  // namespace sorvex::variants::test
