// The Shopify and portal variant imports: pages handed over directly, and whole runs of the list
// through the Shopify download against the fake shop, failures included.
#include "configurator/variants/import_shopify.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "configurator/variants/variants_test_support.h"
#include "tests/support/fake_config_downloads.h"
#include "tests/support/test_ca.h"

namespace sorvex::variants::test {
namespace {

using json = nlohmann::json;
using testkit::FakeShopify;
using testkit::Reply;

// A store variant: its id and its values by position ("" for none).
json variante(int64_t id, std::vector<std::string> valores, int64_t productoId = 0) {
    // Builds the title the way the tests expect the shop to send it, values joined by " / ": {"S",
    // "Único"} gives "S / Único", and {""} gives an empty title.
    std::string titulo;
    json v = {{"id", id}};
    for (size_t k = 0; k < 3; ++k) {
        const std::string valor = k < valores.size() ? valores[k] : "";
        // Positions without a value are sent as JSON null, which the import reads as empty.
        v["option" + std::to_string(k + 1)] = valor.empty() ? json(nullptr) : json(valor);
        if (!valor.empty()) titulo += (titulo.empty() ? "" : " / ") + valor;
    }
    v["title"] = titulo;
    // product_id is set only when given, for the portal's mark.
    if (productoId != 0) v["product_id"] = productoId;
    return v;
}

// The position is a json so a test can send it as a number, as text like "2" that still parses, or
// as text like "grande" that fails.
json opcion(const std::string& nombre, json posicion, std::vector<std::string> valores) {
    return {{"name", nombre}, {"position", posicion}, {"values", valores}};
}

// The vendor defaults to "Marca", which is what header rows show when a test passes none.
json producto(int64_t id, const std::string& titulo, json opciones, json variantes, const std::string& proveedor = "Marca") {
    return {{"id", id}, {"handle", "h"}, {"title", titulo}, {"vendor", proveedor}, {"options", opciones}, {"variants", variantes}};
}

// A product without options, as Shopify sends it.
json sinOpciones(int64_t id) {
    // Its single variant is titled "Default Title", so neither mode makes a group from it; the
    // variant id is id * 10 and its product_id equals id, so both modes take id as the mark.
    return producto(id, "Taza", json::array({opcion("Title", 1, {"Default Title"})}),
                    json::array({{{"id", id * 10}, {"title", "Default Title"}, {"option1", "Default Title"}, {"product_id", id}}}));
}

// Wraps the products in the top-level products array the import looks for.
std::string pagina(std::vector<json> productos) { return json{{"products", productos}}.dump(); }

// Imports run against the database set up by VariantesDb, with the fixture's fake UI and one
// since_id mark kept across calls.
class ImportaShopify : public VariantesDb {
protected:
    // Both account fields get the same id, so one helper serves Shopify lists, keyed by
    // TiendaLineaId, and portal lists, keyed by PGeneralId.
    std::unique_ptr<ListaVariantes> lista(TipoLista tipo, int64_t tienda) {
        auto l = std::make_unique<ListaVariantes>(descriptorLista(tipo), con(), ui);
        l->TiendaLineaId = tienda;
        l->PGeneralId = tienda;
        l->Muestra();
        return l;
    }
    // One page straight into the import, as the download hands it over.
    void importa(ListaVariantes& l, const std::string& texto) {
        // Picks the entry point by the list's type; both write the fixture's marca.
        l.PaginaJSON = texto;
        if (l.descriptor().tipo == TipoLista::Portal)
            ImportaVariantesB2B(l, ui, marca);
        else
            ImportaVariantesShopify(l, ui, marca);
    }

    // Every row of the account's groups as text, in a fixed order: headers (name, vendor, product id),
    // attributes (position), values and detail rows (value names by position, "-" for 0; validated;
    // store variant id; linked key).
    std::vector<std::string> foto(int64_t tienda) { return ordenadas(columna(consultaFoto(false, tienda))); }
    std::vector<std::string> fotoPortal(int64_t pgeneral) { return ordenadas(columna(consultaFoto(true, pgeneral))); }
    // Sorted so comparisons do not depend on the order in which the database returns rows.
    static std::vector<std::string> ordenadas(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    // One UNION ALL query tagging each row E, A, V or D and limited to one store's or portal
    // list's groups; the Shopify form adds the vendor, product id, position and store variant id
    // columns, which the portal form leaves out.
    static std::string consultaFoto(bool portal, int64_t tienda) {
        const TablasVariante& t = portal ? tablasPortal() : tablasShopify();
        const std::string id = std::to_string(tienda);
        const std::string enc = " FROM " + t.encabezado + " E";
        const std::string propio = " WHERE E.TIENDA_ID = " + id;
        // The three value names of a detail row joined by '/', with '-' where a position has no
        // value: a row keyed by M alone reads "M/-/-".
        const std::string nombreValor = [&] {
            std::string s;
            for (int k = 1; k <= 3; ++k)
                s += std::string(k > 1 ? " || '/' || " : "") + "COALESCE((SELECT V.NOMBRE FROM " + t.valores +
                     " V WHERE V.VALOR_ID = D.VALOR_ID_" + std::to_string(k) + "), '-')";
            return s;
        }();
        // A Shopify detail row reads like "D Camisa|M/Único/-|S|9007199254740995|": group, values,
        // validated flag, store variant id, then an empty article key.
        return "SELECT 'E ' || E.NOMBRE" + std::string(portal ? "" : " || '|' || COALESCE(E.PARAMETRO1, '') || '|' || COALESCE(E.VARIANTE_SHOPIFY_ID, '')") +
               enc + propio +
               " UNION ALL SELECT 'A ' || E.NOMBRE || '|' || A.NOMBRE" +
               (portal ? "" : " || '|' || COALESCE(A.POSICION, 0)") + enc + " JOIN " + t.atributos +
               " A ON A.VARIANTE_ENC_ID = E.VARIANTE_ENC_ID" + propio +
               " UNION ALL SELECT 'V ' || E.NOMBRE || '|' || A.NOMBRE || '|' || V.NOMBRE" + enc + " JOIN " + t.atributos +
               " A ON A.VARIANTE_ENC_ID = E.VARIANTE_ENC_ID JOIN " + t.valores + " V ON V.ATRIBUTO_ID = A.ATRIBUTO_ID" + propio +
               " UNION ALL SELECT 'D ' || E.NOMBRE || '|' || " + nombreValor + " || '|' || COALESCE(D.VALIDADO, '')" +
               (portal ? "" : " || '|' || COALESCE(D.ATRIBUTO_SHOPIFY_ID, '')") + " || '|' || COALESCE(D.CLAVE_ARTICULO, '')" +
               enc + " JOIN " + t.detalle + " D ON D.VARIANTE_ENC_ID = E.VARIANTE_ENC_ID" + propio;
    }

    // Links the detail row of the group `nombre` whose first value is `valor` to a new article.
    void enlaza(int64_t tienda, const std::string& valor, const std::string& clave) {
        // Creates the article, then writes its id and key into each detail row of the store's
        // groups whose first value has the given name, so later imports can be checked for keeping
        // or dropping the link.
        const int64_t art = articulo(clave);
        ejecuta("UPDATE ZELTAR_VARIANTES_DET D SET ARTICULO_ID = " + std::to_string(art) + ", CLAVE_ARTICULO = '" + clave +
                "' WHERE EXISTS (SELECT 1 FROM ZELTAR_VARIANTES_ENC E JOIN ZELTAR_ATRIBUTOS_VALORES V ON V.VALOR_ID = "
                "D.VALOR_ID_1 WHERE E.VARIANTE_ENC_ID = D.VARIANTE_ENC_ID AND E.TIENDA_ID = " +
                std::to_string(tienda) + " AND V.NOMBRE = '" + valor + "')");
    }

    int64_t marca = 0;  // the download's since_id mark
};

TEST_F(ImportaShopify, UnaPaginaCreaLosGruposConLosIdsDeLaTienda) {
    const int64_t tienda = cuenta();
    auto l = lista(TipoLista::Shopify, tienda);
    // Ids above 2^53, which a double would round.
    const int64_t grande = 9007199254740993;
    // The title carries spaces and an invisible character that the header shows removed, the
    // Tamaño position comes as the text "2", and Tamaño's blank value is skipped.
    importa(*l, pagina({producto(grande, "  Ca\u00ADmisa ",
                                 json::array({opcion("Talla", 1, {"S", "M"}), opcion("Tamaño", "2", {"Único", " "})}),
                                 json::array({variante(grande + 1, {"S", "Único"}), variante(grande + 2, {"M", "Único"})}),
                                 "Ropa Fina"),
                        sinOpciones(grande + 5)}));
    // Eight rows from the one group; the ids above 2^53 appear as exact digits both in the
    // header's product id and in the detail rows.
    EXPECT_EQ(foto(tienda), (std::vector<std::string>{
                                "A Camisa|Talla|1",
                                "A Camisa|Tamaño|2",
                                "D Camisa|M/Único/-|S|9007199254740995|",
                                "D Camisa|S/Único/-|S|9007199254740994|",
                                "E Camisa|Ropa Fina|9007199254740993",
                                "V Camisa|Talla|M",
                                "V Camisa|Talla|S",
                                "V Camisa|Tamaño|Único",
                            }));
    // One new header counted; the product without options adds none.
    EXPECT_EQ(l->Contador, 1);
    // The product without options made no group but moved the mark past itself.
    EXPECT_EQ(marca, grande + 5);
    // No product raised a message box.
    EXPECT_TRUE(ui.boxes().empty());
}

TEST_F(ImportaShopify, UnGrupoYaImportadoSeRefrescaSinValoresNuevos) {
    const int64_t tienda = cuenta();
    // A group made by hand: Talla without position, values S and M, both rows linked.
    const int64_t enc = nuevoId(), talla = nuevoId(), s = nuevoId(), m = nuevoId();
    fila("ZELTAR_VARIANTES_ENC", {{"VARIANTE_ENC_ID", enc}, {"NOMBRE", std::string("Camisa")}, {"TIENDA_ID", tienda},
                                  {"PARAMETRO1", std::string("Vieja")}});
    // The attribute is stored as lowercase "talla" with no position, so the refresh has to match
    // the option name ignoring case.
    fila("ZELTAR_VARIANTES_ATRIBUTOS", {{"ATRIBUTO_ID", talla}, {"VARIANTE_ENC_ID", enc}, {"NOMBRE", std::string("talla")}});
    // Each value gets a validated detail row keyed by it alone.
    for (auto [id, nombre] : {std::pair{s, "S"}, {m, "M"}}) {
        fila("ZELTAR_ATRIBUTOS_VALORES", {{"VALOR_ID", id}, {"ATRIBUTO_ID", talla}, {"NOMBRE", std::string(nombre)}});
        fila("ZELTAR_VARIANTES_DET", {{"VARIANTE_DET_ID", nuevoId()}, {"VARIANTE_ENC_ID", enc}, {"VALOR_ID_1", id},
                                      {"VALOR_ID_2", int64_t{0}}, {"VALOR_ID_3", int64_t{0}}, {"VALIDADO", std::string("S")}});
    }
    const std::string claveS = unico("S").substr(0, 10), claveM = unico("M").substr(0, 10);
    // Both rows get an article link, so the test can see which link survives.
    enlaza(tienda, "S", claveS);
    enlaza(tienda, "M", claveM);

    auto l = lista(TipoLista::Shopify, tienda);
    // The store no longer sells S, and sells L, a value the group does not have.
    importa(*l, pagina({producto(77, "CAMISA", json::array({opcion("Talla", 1, {"M", "L"})}),
                                 json::array({variante(701, {"M"}), variante(702, {"L"})}), "Nueva")}));
    // The attribute keeps its name and gains position 1; S keeps its value but loses its row; L
    // adds no value, so variant 702 gets a row keyed 0/0/0 shown as -/-/-; the M row keeps its
    // link and now holds 701; the header shows vendor Nueva and product id 77.
    EXPECT_EQ(foto(tienda), (std::vector<std::string>{
                                "A Camisa|talla|1",
                                "D Camisa|-/-/-|S|702|",
                                "D Camisa|M/-/-|S|701|" + claveM,
                                "E Camisa|Nueva|77",
                                "V Camisa|talla|M",
                                "V Camisa|talla|S",
                            }));
    // The header already existed, so nothing is counted.
    EXPECT_EQ(l->Contador, 0);
    // The S row's link left with the row.
    EXPECT_EQ(cuantos("SELECT COUNT(*) FROM ZELTAR_VARIANTES_DET WHERE CLAVE_ARTICULO = '" + claveS + "'"), 0);
}

TEST_F(ImportaShopify, DosProductosDeUnTituloCompartenUnGrupo) {
    const int64_t tienda = cuenta();
    auto l = lista(TipoLista::Shopify, tienda);
    importa(*l, pagina({producto(10, "Gorra", json::array({opcion("Color", 1, {"Rojo"})}), json::array({variante(100, {"Rojo"})})),
                        producto(11, "GORRA", json::array({opcion("Color", 1, {"Rojo", "Azul"})}),
                                 json::array({variante(110, {"Rojo"})}))}));
    // GORRA refreshes the group made for Gorra: Azul is not added, variant 110 takes over the Rojo
    // row created for 100, and the header holds vendor Marca and product id 11.
    EXPECT_EQ(foto(tienda), (std::vector<std::string>{"A Gorra|Color|1", "D Gorra|Rojo/-/-|S|110|", "E Gorra|Marca|11",
                                                       "V Gorra|Color|Rojo"}));
    // Only Gorra's header was created.
    EXPECT_EQ(l->Contador, 1);
}

TEST_F(ImportaShopify, UnaOpcionQueFallaNoDejaNadaDeSuProducto) {
    const int64_t tienda = cuenta();
    // An existing header whose old vendor must survive its product's failure.
    fila("ZELTAR_VARIANTES_ENC", {{"VARIANTE_ENC_ID", nuevoId()}, {"NOMBRE", std::string("Cinto")}, {"TIENDA_ID", tienda},
                                  {"PARAMETRO1", std::string("Vieja")}});
    auto l = lista(TipoLista::Shopify, tienda);
    // A position that is not a number fails inside opcion, after the header was already written.
    const json malaPosicion = opcion("Tamaño", "grande", {"Chico"});
    importa(*l, pagina({producto(20, "Bolsa", json::array({opcion("Color", 1, {"Rojo"}), malaPosicion}),
                                 json::array({variante(200, {"Rojo", "Chico"})})),
                        producto(21, "Cinto", json::array({malaPosicion}), json::array({variante(210, {"Chico"})})),
                        // A title longer than the header's column: that product alone is left out.
                        producto(23, std::string(201, 'x'), json::array({opcion("Color", 1, {"Gris"})}),
                                 json::array({variante(230, {"Gris"})})),
                        producto(22, "Bufanda", json::array({opcion("Color", 1, {"Gris"})}), json::array({variante(220, {"Gris"})}))}));
    const std::string error = "Error: la posición de la opción \"Tamaño\" no es un número";
    // Three messages in page order: Bolsa, Cinto, then the overlong title, whose text is checked
    // only for its prefix.
    ASSERT_EQ(ui.texts().size(), 3u);
    EXPECT_EQ(ui.texts()[0], error);
    EXPECT_EQ(ui.texts()[1], error);
    EXPECT_EQ(ui.texts()[2].rfind("Error: ", 0), 0u);
    // The new Bolsa left nothing, the existing Cinto kept its vendor; only Bufanda counts.
    EXPECT_EQ(foto(tienda), (std::vector<std::string>{"A Bufanda|Color|1", "D Bufanda|Gris/-/-|S|220|", "E Bufanda|Marca|22",
                                                       "E Cinto|Vieja|", "V Bufanda|Color|Gris"}));
    EXPECT_EQ(l->Contador, 1);
    // Ids 20, 21, 23, 22: the mark keeps the largest, 23, though product 23 made no group.
    EXPECT_EQ(marca, 23);
}

TEST_F(ImportaShopify, UnaPaginaQueNoSeLeeNoDejaNada) {
    const json bueno = producto(30, "Reloj", json::array({opcion("Color", 1, {"Oro"})}), json::array({variante(300, {"Oro"})}));
    // With its id member erased below, this product ends any Shopify page it is on.
    json sinId = producto(0, "Anillo", json::array({opcion("Talla", 1, {"7"})}), json::array({variante(310, {"7"})}));
    sinId.erase("id");
    struct Caso {
        std::string texto;
        int64_t marca;  // the page is passed over up to its last readable product id
        bool mensaje;
    };
    // Cases: a good product then one without id; cut-off JSON; an errors reply without products;
    // empty text; a good product then a bare string; an empty products array, which commits with
    // nothing to write and shows no message.
    for (const Caso& c : {Caso{pagina({bueno, sinId}), 30, true}, Caso{"{\"products\": [", 0, true},
                          Caso{R"({"errors":"Not Found"})", 0, true}, Caso{"", 0, true},
                          Caso{pagina({bueno, json("texto")}), 30, true}, Caso{pagina({}), 0, false}}) {
        // Each case gets a fresh UI, mark and account, so rows and messages do not carry over.
        ui = testkit::FakeUi();
        marca = 0;
        const int64_t tienda = cuenta();
        auto l = lista(TipoLista::Shopify, tienda);
        importa(*l, c.texto);
        // A dropped page leaves no rows, not even for the good product read before the failure.
        EXPECT_TRUE(foto(tienda).empty()) << c.texto;
        EXPECT_EQ(l->Contador, 0);
        // The mark is 30 where the good product comes first and 0 where no product id could be
        // read.
        EXPECT_EQ(marca, c.marca) << c.texto;
        EXPECT_EQ(ui.texts(), c.mensaje ? std::vector<std::string>{std::string(kPaginaShopifyIlegible)}
                                        : std::vector<std::string>{})
            << c.texto;
        // The list goes on working in its transaction.
        EXPECT_TRUE(l->transaccion().isActive());
    }
}

TEST_F(ImportaShopify, DosVecesOTrasUnaFallaQuedaLoDeUnaCorrida) {
    // Playera has two options and two variants, Sudadera one option, and the last product none.
    const std::vector<json> productos = {
        producto(40, "Playera", json::array({opcion("Talla", 1, {"S", "M"}), opcion("Color", 2, {"Rojo"})}),
                 json::array({variante(400, {"S", "Rojo"}), variante(401, {"M", "Rojo"})})),
        producto(41, "Sudadera", json::array({opcion("Talla", 1, {"L"})}), json::array({variante(410, {"L"})})), sinOpciones(42)};
    json sinId = productos[0];
    sinId.erase("id");

    const int64_t limpia = cuenta();
    auto l = lista(TipoLista::Shopify, limpia);
    importa(*l, pagina(productos));
    const auto unaCorrida = foto(limpia);
    // 12 rows: Playera's header, two attributes, three values and two detail rows, plus Sudadera's
    // header, attribute, value and detail row.
    ASSERT_EQ(unaCorrida.size(), 12u);
    // Linking the S row lets the second import show that the link is kept.
    enlaza(limpia, "S", unico("P").substr(0, 10));
    const auto enlazada = foto(limpia);
    // The same page again changes nothing, link included.
    importa(*l, pagina(productos));
    EXPECT_EQ(foto(limpia), enlazada);
    // Still the first import's count: the second created no headers.
    EXPECT_EQ(l->Contador, 2);

    const int64_t otra = cuenta();
    auto o = lista(TipoLista::Shopify, otra);
    std::vector<json> conFalla = productos;
    // The product without id at the end drops this page, including the two headers already written
    // and counted before it.
    conFalla.push_back(sinId);
    importa(*o, pagina(conFalla));
    // The clean page afterwards gives exactly the rows and count of a single import.
    importa(*o, pagina(productos));
    EXPECT_EQ(foto(otra), unaCorrida);
    EXPECT_EQ(o->Contador, 2);
}

TEST_F(ImportaShopify, ElPortalNombraElGrupoPorSuPrimeraVariante) {
    const int64_t pgeneral = nuevoId();
    auto l = lista(TipoLista::Portal, pgeneral);
    // The portal reads no product id: its mark is the first variant's product_id.
    json primero = producto(0, "Playera básica", json::array({opcion("Color", 1, {"Rojo", "Azul"}), opcion("Talla", 2, {"M"})}),
                            json::array({variante(500, {"Rojo", "M"}, 50)}));
    // Its variant's title "rojo / m" matches the first group's name ignoring case, so it joins
    // that group: Material is not added and nothing is counted.
    json segundo = producto(0, "Otra playera", json::array({opcion("Material", 1, {"Algodón"})}),
                            json::array({variante(510, {"rojo", "m"}, 51)}));
    // An empty value gives an empty variant title, which is not "Default Title", so the portal
    // makes a group with an empty name.
    json vacio = producto(0, "Sin nombre", json::array({opcion("Color", 1, {"Negro"})}), json::array({variante(520, {""}, 52)}));
    // Without id members the products can be marked only through their variants' product_id.
    for (json* p : {&primero, &segundo, &vacio}) p->erase("id");
    // The product without options is still read for its mark: 60 is the largest product_id on the
    // page.
    const std::string texto = pagina({primero, segundo, vacio, sinOpciones(60)});
    importa(*l, texto);
    // Detail rows are the combinations of the values; the group with an empty name is kept as such.
    const std::vector<std::string> esperado = {
        "A Rojo / M|Color",       "A Rojo / M|Talla",       "A |Color",
        "D Rojo / M|Azul/M/-|S|", "D Rojo / M|Rojo/M/-|S|", "D |Negro/-/-|S|",
        "E ",                     "E Rojo / M",             "V Rojo / M|Color|Azul",
        "V Rojo / M|Color|Rojo",  "V Rojo / M|Talla|M",     "V |Color|Negro"};
    // The first group is named "Rojo / M" after its variant; its detail rows are Azul/M and
    // Rojo/M, every combination of Color and Talla values rather than only the one variant sent.
    EXPECT_EQ(fotoPortal(pgeneral), esperado);
    // Two headers were created: "Rojo / M" and the empty one.
    EXPECT_EQ(l->Contador, 2);
    EXPECT_EQ(marca, 60);
    EXPECT_TRUE(ui.boxes().empty());
    // Again: the same rows, nothing counted.
    importa(*l, texto);
    // A second import finds each group by name and leaves exactly the same rows.
    EXPECT_EQ(fotoPortal(pgeneral), esperado);
    EXPECT_EQ(l->Contador, 2);
}

// ---- whole runs through the Shopify download ----

class CorridaShopify : public ImportaShopify {
protected:
    // Fake shop answering the download's HTTP requests.
    testkit::ShopifyDescargas fake;
    // The HTTP client is routed to the fake through connectTo, trusts the test certificate
    // authority and waits at most 1000 ms.
    configurator::RestPrincipal rest{
        net::HttpClient({.caFile = testkit::testCaFile(), .timeoutMs = 1000, .connectTo = fake.connectTo()}), ui};

    // A Shopify account of the fake shop with its access token.
    int64_t cuentaShopify() {
        const int64_t id = cuenta();
        ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET URL = 'tienda', ACCESS_TOKEN = 'shpat_token', TIPO_ACCESO = 'T' "
                "WHERE TIENDA_LINEA_ID = " + std::to_string(id));
        return id;
    }
    // A list whose import button runs the download through the fixture's rest.
    std::unique_ptr<ListaVariantes> conectada(TipoLista tipo, int64_t tienda) {
        auto l = lista(tipo, tienda);
        ConectaImportacionShopify(*l, rest);
        return l;
    }
    // The notice expected as the first message of a Shopify run; a portal run shows none.
    static std::string aviso() {
        return "Se está iniciando la descarga de variantes,\r este proceso puede tardar varios minutos, por favor espere. ";
    }
    // The shop's one page of two products with options and one without.
    static std::string paginaTienda() {
        // Its largest product id, 1003, becomes the next request's since_id, and one import of it
        // leaves 10 rows: Chamarra's header, attribute, two values and two detail rows, plus
        // Pantalón's four.
        return pagina({producto(1001, "Chamarra", json::array({opcion("Talla", 1, {"M", "G"})}),
                                json::array({variante(5001, {"M"}), variante(5002, {"G"})})),
                       producto(1002, "Pantalón", json::array({opcion("Color", 1, {"Negro"})}), json::array({variante(5003, {"Negro"})})),
                       sinOpciones(1003)});
    }
};

TEST_F(CorridaShopify, LaCorridaImportaCadaPaginaYCuentaLosGrupos) {
    const int64_t tienda = cuentaShopify();
    auto l = conectada(TipoLista::Shopify, tienda);
    fake.shop.script(FakeShopify::Route::Products, {Reply::json(200, paginaTienda())});
    l->Importa();
    // The notice, then the count of new headers.
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{aviso(), "Se crearon 2 variantes. "}));
    // The second page starts after the last product of the first; the shop has no more.
    EXPECT_EQ(fake.shop.productSinceIds(), (std::vector<std::string>{"0", "1003"}));
    // Two groups listed: Chamarra and Pantalón.
    EXPECT_EQ(l->lista.cuantas(), 2u);
    const auto unaCorrida = foto(tienda);
    EXPECT_EQ(unaCorrida.size(), 10u);

    // Every product already has its group: nothing new, the same rows.
    ui = testkit::FakeUi();
    // Same page again, to show a repeated run is stable.
    fake.shop.script(FakeShopify::Route::Products, {Reply::json(200, paginaTienda())});
    l->Importa();
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{aviso(), "No se han encontrado nuevas variantes. "}));
    EXPECT_EQ(foto(tienda), unaCorrida);
    // The list's commands are enabled again after the run.
    EXPECT_TRUE(l->comandosHabilitados());
}

TEST_F(CorridaShopify, UnaPaginaQueFallaAvisaYLaSiguienteCorridaQuedaLimpia) {
    const int64_t limpia = cuentaShopify();
    auto referencia = conectada(TipoLista::Shopify, limpia);
    fake.shop.script(FakeShopify::Route::Products, {Reply::json(200, paginaTienda())});
    // A clean import on its own account gives the rows each failing case must end up matching.
    referencia->Importa();
    const auto unaCorrida = foto(limpia);

    // Start of the message for a refused request, followed by its status code.
    const std::string rechazo = "Error al solicitar el acceso: \rCódigo: ";
    struct Caso {
        const char* nombre;
        Reply falla;
        std::string mensaje;
    };
    // Cases: rate limit, server error, a reply held back by kLateReply, a product without id, and
    // a page cut after 120 characters; the last two reach the import and are dropped with its page
    // message.
    for (const Caso& c :
         {Caso{"429", Reply::json(429, R"({"errors":"Exceeded 2 calls per second"})"), rechazo + "429.\r Problema: "},
          Caso{"500", Reply::json(500, "Internal Server Error"), rechazo + "500.\r Problema: "},
          Caso{"tiempo", Reply{.status = 200, .body = "{}", .delay = testkit::kLateReply},
               std::string(configurator::textos::kSinConexionShopify)},
          Caso{"ilegible", Reply::json(200, R"({"products":[{"title":"x"}]})"), std::string(kPaginaShopifyIlegible)},
          Caso{"cortada", Reply::json(200, paginaTienda().substr(0, 120)), std::string(kPaginaShopifyIlegible)}}) {
        SCOPED_TRACE(c.nombre);
        ui = testkit::FakeUi();
        const int64_t tienda = cuentaShopify();
        auto l = conectada(TipoLista::Shopify, tienda);
        // The failing page first; the download's second request still brings the shop's page.
        fake.shop.script(FakeShopify::Route::Products, {c.falla, Reply::json(200, paginaTienda())});
        l->Importa();
        // Three messages: the notice, the failure's own message, then the count from the good
        // page.
        ASSERT_EQ(ui.texts().size(), 3u);
        EXPECT_EQ(ui.texts()[1], c.mensaje);
        EXPECT_EQ(ui.texts()[2], "Se crearon 2 variantes. ");
        // The good page gave the same rows as the clean import; nothing of the failed page is
        // left.
        EXPECT_EQ(foto(tienda), unaCorrida);
        // Run again: still the rows of one run.
        fake.shop.script(FakeShopify::Route::Products, {Reply::json(200, paginaTienda())});
        // A rerun finds nothing new and leaves the same rows.
        l->Importa();
        EXPECT_EQ(ui.texts().back(), "No se han encontrado nuevas variantes. ");
        EXPECT_EQ(foto(tienda), unaCorrida);
    }
}

TEST_F(CorridaShopify, SinConexionLaCorridaDiceQueFalloYPorQue) {
    const int64_t tienda = cuentaShopify();
    // A TLS store is started only to get a connection target and then stopped, so the request
    // finds nothing listening there.
    testkit::FakeStore cerrada({.tls = true});
    const std::string destino = cerrada.connectTo(testkit::ShopifyDescargas::kHost);
    cerrada.stop();
    // A separate RestPrincipal aimed at that target, since the fixture's own one points at the
    // working fake.
    configurator::RestPrincipal sinTienda{
        net::HttpClient({.caFile = testkit::testCaFile(), .timeoutMs = 1000, .connectTo = {destino}}), ui};
    auto l = lista(TipoLista::Shopify, tienda);
    ConectaImportacionShopify(*l, sinTienda);
    l->Importa();
    ASSERT_EQ(ui.texts().size(), 2u);
    const std::string falla = "No se pudieron importar las variantes.\r" +
                              std::string(configurator::textos::kSinConexionShopify) + "\r";
    // The message starts with the import failure and the no-connection text; what follows is not
    // checked.
    EXPECT_EQ(ui.texts()[1].substr(0, falla.size()), falla);
    // The import button works again, the label is cleared and no rows were written.
    EXPECT_TRUE(l->botonImportarHabilitado());
    EXPECT_EQ(l->etiqueta, "");
    EXPECT_TRUE(foto(tienda).empty());
}

TEST_F(CorridaShopify, UnaTiendaQueResponde500DiceQueLaImportacionFallo) {
    const int64_t tienda = cuentaShopify();
    auto l = conectada(TipoLista::Shopify, tienda);
    // Both the count route and the products route answer 500.
    fake.shop.script(FakeShopify::Route::ProductCount, {Reply::json(500, R"({"errors":"Internal Server Error"})")});
    fake.shop.script(FakeShopify::Route::Products, {Reply::json(500, R"({"errors":"Internal Server Error"})")});
    l->Importa();
    ASSERT_EQ(ui.texts().size(), 2u) << ui.texts().back();
    const std::string falla = "No se pudieron importar las variantes.\rError al solicitar el acceso: \rCódigo: 500.";
    EXPECT_EQ(ui.texts()[1].substr(0, falla.size()), falla);
    // A failed run reports no count of new variants.
    EXPECT_EQ(ui.texts()[1].find("nuevas variantes"), std::string::npos);
    EXPECT_TRUE(foto(tienda).empty());
    EXPECT_TRUE(l->botonImportarHabilitado());
}

TEST_F(CorridaShopify, ElPortalImportaDeLaPrimeraTiendaShopify) {
    // The portal takes the first Shopify shop's account (store code "S").
    if (cuantos("SELECT COUNT(*) FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = 'S'") == 0) {
        // An account is created and given code 'S' only when the database has none with that code.
        const int64_t id = cuentaShopify();
        ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET TIENDA = 'S' WHERE TIENDA_LINEA_ID = " + std::to_string(id));
    }
    // The portal list is keyed by a new general id, not by a shop account.
    const int64_t pgeneral = nuevoId();
    auto l = conectada(TipoLista::Portal, pgeneral);
    // Both variants carry product_id 2001, the portal's mark, so the next request asks after 2001.
    const std::string texto = pagina({producto(2001, "Playera", json::array({opcion("Color", 1, {"Rojo", "Azul"})}),
                                               json::array({variante(6001, {"Rojo"}, 2001), variante(6002, {"Azul"}, 2001)}))});
    fake.shop.script(FakeShopify::Route::Products, {Reply::json(200, texto)});
    l->Importa();
    // No warning before a portal run.
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"Se crearon 1 variantes. "}));
    EXPECT_EQ(fake.shop.productSinceIds(), (std::vector<std::string>{"0", "2001"}));
    // The group is named after the first variant's title "Rojo", with one detail row per Color
    // value.
    EXPECT_EQ(fotoPortal(pgeneral), (std::vector<std::string>{"A Rojo|Color", "D Rojo|Azul/-/-|S|", "D Rojo|Rojo/-/-|S|",
                                                              "E Rojo", "V Rojo|Color|Azul", "V Rojo|Color|Rojo"}));
}

}  // namespace
}  // namespace sorvex::variants::test
