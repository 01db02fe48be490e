// The key-role dialog's model over one shared company database and the fake stores: the showing,
// the role save, the export, and "Actualizar lista" with each store's download and the SKU match.
#include "configurator/articles/key_roles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/workbook/workbook.h"
#include "tests/support/comma_locale.h"
#include "tests/support/fake_amazon.h"
#include "tests/support/fake_config_downloads.h"
#include "tests/support/fake_mercadolibre.h"
#include "tests/support/fake_ui.h"
#include "tests/support/schema_db.h"
#include "tests/support/shared_db_test.h"
#include "tests/support/seed.h"
#include "tests/support/test_ca.h"

namespace sorvex::articles::test {
namespace {

using json = nlohmann::json;
using testkit::Reply;
namespace seed = testkit::seed;
namespace tx = textos_claves;

// One working row as stored, with the store price.
struct Fila {
    // Fields follow the five columns that filas selects, in order: SKU_WEB, NOMBRE_WEB,
    // CLAVE_ORDAXIS, the joined article's NOMBRE and VALOR_ADICIONAL. The defaulted == lets
    // EXPECT_EQ compare whole vectors of rows.
    std::string sku, nombre, clave, articulo, valor;
    bool operator==(const Fila&) const = default;
};
// Lets gtest print a row when a vector comparison fails. Fields are separated by '|', so an empty
// field shows as two bars side by side.
std::ostream& operator<<(std::ostream& os, const Fila& f) {
    return os << "{" << f.sku << "|" << f.nombre << "|" << f.clave << "|" << f.articulo << "|" << f.valor << "}";
}

// The test's picture of one ZELTAR_TIENDAS_LINEA row. Fields left out of a designated initializer
// stay empty strings, and cuenta binds them as such, not as nulls.
struct Cuenta {
    std::string tienda;
    std::string url{}, key{}, cliente{}, secret{}, accessToken{}, tipoAcceso{}, esOauth{}, token{};
    // A 0 here stores a role below 1, which FormShow turns into RolClaveId 0, the case where
    // ActualizaLista asks for a role.
    int64_t rol = -1;  // -1: the test's role
};

// Every test shares the company database of testkit::BaseCompartidaTest. Each test gets a fresh
// role of its own, and SetUp deletes the dialog's tables before it.
class RolClavesTest : public testkit::BaseCompartidaTest {
protected:

    // SetUp empties every table that the dialog reads or writes: working rows, snapshots,
    // marketplace keys, list membership and accounts. This way no test sees another test's
    // accounts or rows.
    void SetUp() override {
        sembrar([&](db::Transaction& tr) {
            for (const char* tabla : {"ZELTAR_ROLES_CLAVE_ARTS", "ZELTAR_PRODUCTOS_TEMP", "ZELTAR_ARTICULOS_CLAVES_DET",
                                      "ZELTAR_CATEGORIAS_ARTICULOS", "ZELTAR_TIENDAS_LINEA"})
                db::Query(tr, std::string("DELETE FROM ") + tabla).execute();
            // A role of this test alone, so keys seeded by other tests never match.
            rol = seed::keyRole(tr, "Rol de prueba " + std::to_string(++roles_));
        });
    }


    // Inserts one account row with a new id, fixed flags and c's credentials, then returns the id.
    // Tests pass that id to filas and compare it with TiendaLineaId.
    int64_t cuenta(Cuenta c) {
        int64_t id = 0;
        sembrar([&](db::Transaction& tr) {
            id = seed::newId(tr);
            db::Query q(tr,
                        "INSERT INTO ZELTAR_TIENDAS_LINEA (TIENDA_LINEA_ID, TIENDA, HABILITAR, CALCULAR_EXISTENCIA, "
                        "OPCION_ALMACEN, INDICAR_DESCRIPCION, VENDER_SIN_EXISTENCIA, URL, KEY, SECRET, ACCESS_TOKEN, "
                        "TIPO_ACCESO, ES_OAUTH, CLIENTE_IDENTIFICADOR, TOKEN, ROL_CLAVE_ART_ID, OPCION_SINCRONIZAR) "
                        "VALUES (:ID, :TIENDA, 'S', 'N', 'P', 'N', 'N', :URL, :KEY, :SECRET, :AT, :TA, :EO, :CI, :TK, "
                        ":ROL, 'G')");
            q.setParam("ID", id);
            q.setParam("TIENDA", c.tienda);
            q.setParam("URL", c.url);
            q.setParam("KEY", c.key);
            q.setParam("SECRET", c.secret);
            q.setParam("AT", c.accessToken);
            q.setParam("TA", c.tipoAcceso);
            q.setParam("EO", c.esOauth);
            q.setParam("CI", c.cliente);
            q.setParam("TK", c.token);
            // A negative rol picks the fixture's role; any other value is stored as given. For
            // example, .rol = 0 stores 0.
            q.setParam("ROL", c.rol < 0 ? rol : c.rol);
            q.execute();
        });
        return id;
    }

    // An article with its key of the test's role (none when `clave` is empty), in the account's list
    // when `tienda` is given.
    int64_t articulo(const std::string& nombre, const std::string& clave, int64_t tienda = 0) {
        // Seeds the article and, only when clave is non-empty, its key of the fixture role. A
        // non-zero tienda adds a validated ZELTAR_CATEGORIAS_ARTICULOS row, which puts the article
        // in that account's list. Without that row a key alone matches nothing: "Fuera de lista"
        // with FUERA-1 leaves the Shopify product FUERA-1 unmatched.
        int64_t id = 0;
        sembrar([&](db::Transaction& tr) {
            id = seed::article(tr, {.name = nombre});
            if (!clave.empty()) seed::articleKey(tr, id, clave, rol);
            if (tienda) {
                db::Query q(tr,
                            "INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, "
                            "TIENDA_LINEA_ID, VALIDADO) VALUES (:ID, :A, :T, 'S')");
                q.setParam("ID", seed::newId(tr));
                q.setParam("A", id);
                q.setParam("T", tienda);
                q.execute();
            }
        });
        return id;
    }

    // The committed working rows of the account, in the grid's order, with their store price.
    std::vector<Fila> filas(int64_t tienda) {
        // Reads in a transaction of its own on con_, so it sees only what the model committed.
        // Rows still pending in trTrans, such as those of a failed link run, do not show.
        db::Transaction tr(*con_);
        tr.start();
        db::Query q(tr,
                    "SELECT R.SKU_WEB, R.NOMBRE_WEB, R.CLAVE_ORDAXIS, A.NOMBRE, R.VALOR_ADICIONAL "
                    "FROM ZELTAR_ROLES_CLAVE_ARTS R LEFT JOIN ARTICULOS A ON A.ARTICULO_ID = R.ARTICULO_ID "
                    "WHERE R.TIENDA_ID = :T ORDER BY A.NOMBRE, R.CLAVE_ORDAXIS DESC, R.SKU_WEB");
        q.setParam("T", tienda);
        q.execute();
        std::vector<Fila> out;
        while (q.next())
            out.push_back({q.field(0).asString(), q.field(1).asString(), q.field(2).asString(), q.field(3).asString(),
                           q.field(4).asString()});
        return out;
    }
    // Returns the first column of the first row as an integer. It serves both COUNT(*) and the
    // COALESCE'd saved role, and assumes the query yields a row.
    int64_t cuentaFilas(const std::string& sql) {
        db::Transaction tr(*con_);
        tr.start();
        db::Query q(tr, sql);
        q.execute();
        q.next();
        return q.field(0).asInt();
    }

    // connectTo comes from the fakes and is passed unchanged, with the test CA. Failure tests pass
    // 800 ms so that a late reply ends the request soon; every other test keeps 5000 ms.
    std::unique_ptr<ClaveOrdaxisTienda> modelo(std::vector<std::string> connectTo, long timeoutMs = 5000) {
        auto m = std::make_unique<ClaveOrdaxisTienda>(
            *con_, ui,
            net::HttpClient({.caFile = testkit::testCaFile(), .timeoutMs = timeoutMs, .connectTo = std::move(connectTo)}));
        return m;
    }
    // A showing of `tienda` and one "Actualizar lista".
    void actualiza(ClaveOrdaxisTienda& m, const std::string& tienda) {
        m.Tienda = tienda;
        m.FormShow();
        m.ActualizaLista();
    }

    // Static so that it keeps counting across the tests of one process. Each SetUp names its role
    // "Rol de prueba N" with a new N, and the role-save test rebuilds that name from the counter.
    static inline int roles_ = 0;
    testkit::FakeUi ui;
    int64_t rol = 0;
};

// Maps each recorded request to its since_id query value, or "-" when the request has none, so a
// whole paging sequence compares in one EXPECT_EQ.
std::vector<std::string> querySince(const std::vector<testkit::RecordedRequest>& rs) {
    std::vector<std::string> out;
    for (const auto& r : rs) out.push_back(r.queryParam("since_id").value_or("-"));
    return out;
}

// ---- the showing, the role, the export ---------------------------------------------------------

TEST_F(RolClavesTest, EveryShowingStartsFromAnEmptyWorkingTableOfEveryStore) {
    const int64_t s = cuenta({.tienda = "S"});
    auto m = modelo({});
    for (int vez = 0; vez < 2; ++vez) {
        SCOPED_TRACE(vez);
        sembrar([&](db::Transaction& tr) {
            db::Query(tr, "INSERT INTO ZELTAR_ROLES_CLAVE_ARTS (ROL_CLAVE_ART_ID, TIENDA_ID, SKU_WEB, NOMBRE_WEB) "
                          "VALUES (-1, " + std::to_string(s) + ", 'A-1', 'Uno')").execute();
            db::Query(tr, "INSERT INTO ZELTAR_ROLES_CLAVE_ARTS (ROL_CLAVE_ART_ID, TIENDA_ID, SKU_WEB, NOMBRE_WEB) "
                          "VALUES (-1, 999999, 'B-1', 'Otra tienda')").execute();
        });
        m->Tienda = "S";
        m->FormShow();
        EXPECT_TRUE(m->lista.empty());
        EXPECT_EQ(cuentaFilas("SELECT COUNT(*) FROM ZELTAR_ROLES_CLAVE_ARTS"), 0);
        EXPECT_EQ(m->TiendaLineaId, s);
        EXPECT_EQ(m->RolClaveId, rol);
    }
    EXPECT_TRUE(ui.texts().empty());
}

// With role 0 saved, "Actualizar lista" must stop at the role prompt before any request and before
// its deletes. It must also leave the three buttons enabled.
TEST_F(RolClavesTest, WithoutASavedRoleTheRoleIsEmptyAndTheListAsksForOneDownloadingAndDeletingNothing) {
    testkit::ShopifyDescargas shop;
    const int64_t s = cuenta({.tienda = "S", .url = "tienda", .accessToken = "shpat_token", .tipoAcceso = "T", .rol = 0});
    auto m = modelo(shop.connectTo());
    m->Tienda = "S";
    m->FormShow();
    EXPECT_EQ(m->RolClaveId, 0);
    sembrar([&](db::Transaction& tr) {
        // These are exactly the rows a run deletes first: a process-0 snapshot of the account and
        // one of its working rows. Both counts staying at 1 show that nothing was deleted.
        db::Query(tr, "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, ID_PRINCIPAL, PROCESO, TIENDA) VALUES (-1, "
                      "'MLM1', 0, " + std::to_string(s) + ")").execute();
        db::Query(tr, "INSERT INTO ZELTAR_ROLES_CLAVE_ARTS (ROL_CLAVE_ART_ID, TIENDA_ID, SKU_WEB) VALUES (-1, " +
                          std::to_string(s) + ", 'A-1')").execute();
    });
    m->ActualizaLista();
    EXPECT_EQ(ui.texts(), std::vector<std::string>{std::string(tx::kSeleccioneRol)});
    EXPECT_EQ(shop.shop.store().requestCount(), 0u);
    EXPECT_EQ(cuentaFilas("SELECT COUNT(*) FROM ZELTAR_PRODUCTOS_TEMP"), 1);
    EXPECT_EQ(cuentaFilas("SELECT COUNT(*) FROM ZELTAR_ROLES_CLAVE_ARTS"), 1);
    EXPECT_TRUE(m->Button1 && m->Button2 && m->Button3);
}

// Seven boxes in order: no role chosen; role chosen but S3 has no row; the question answered No,
// so the role stays 0; the question answered Yes, then the saved notice; the question again, then
// the database's refusal.
TEST_F(RolClavesTest, TheRoleIsSavedForAConfiguredStoreOnlyAfterYes) {
    const int64_t s2 = cuenta({.tienda = "S2", .rol = 0});
    auto m = modelo({});
    // S3 has no account row, so TiendaLineaId stays 0 and GrabaRol refuses with the "no ha sido
    // configurada" box.
    m->Tienda = "S3";  // no account row
    m->FormShow();
    const auto rolGuardado = [&] {
        return cuentaFilas("SELECT COALESCE(ROL_CLAVE_ART_ID, 0) FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA_LINEA_ID = " +
                           std::to_string(s2));
    };

    m->GrabaRol();  // no role chosen
    m->CambiaRol(rol);
    m->GrabaRol();  // S3 has no row
    // CambiaTienda moves the model to S2's row id without a new showing, which is what lets the
    // save reach S2.
    m->CambiaTienda("S2");
    EXPECT_EQ(m->TiendaLineaId, s2);
    ui.answerNext(false);
    m->GrabaRol();
    EXPECT_EQ(rolGuardado(), 0);
    ui.answerNext(true);
    m->GrabaRol();
    EXPECT_EQ(rolGuardado(), rol);
    // The row held by another transaction: the box tells the database's refusal, not "select a role".
    {
        // The UPDATE keeps S2's row locked in bloqueo until the rollback, so GrabaRol's own
        // transaction fails while saving. The saved role stays the test's role.
        db::Transaction bloqueo(*con_);
        bloqueo.start();
        db::Query(bloqueo, "UPDATE ZELTAR_TIENDAS_LINEA SET ROL_CLAVE_ART_ID = 0 WHERE TIENDA_LINEA_ID = " +
                               std::to_string(s2)).execute();
        ui.answerNext(true);
        m->GrabaRol();
        bloqueo.rollback();
    }
    EXPECT_EQ(rolGuardado(), rol);

    // roles_ still holds the N that this test's SetUp used, so the name equals the one created for
    // rol.
    const std::string nombreRol = "Rol de prueba " + std::to_string(roles_);
    const std::string pregunta =
        "Se grabará el rol de clave " + nombreRol + " para la tienda Shopify Cuenta 2 ¿Desea guardar los cambios?";
    auto textos = ui.texts();
    ASSERT_EQ(textos.size(), 7u);
    // The last box carries the database's own message after kErrorGeneral. Only its prefix is
    // checked, along with its being longer than the prefix.
    const std::string falla = textos.back();
    textos.pop_back();
    EXPECT_EQ(textos, (std::vector<std::string>{
                          std::string(tx::kSeleccioneRol),
                          "La tienda Shopify Cuenta 3 no ha sido configurada, guarde sus cambios para continuar. ",
                          pregunta, pregunta, std::string(tx::kCambiosGuardados), pregunta}));
    EXPECT_EQ(falla.rfind(std::string(tx::kErrorGeneral), 0), 0u) << falla;
    EXPECT_GT(falla.size(), tx::kErrorGeneral.size());
}

TEST_F(RolClavesTest, TheExportWritesTheGridFromTheFirstRowAndRefusesAnEmptyListOrACancel) {
    const int64_t s2 = cuenta({.tienda = "S2"});
    // A directory per process id keeps two test runs on one machine from sharing files.
    const auto dir = std::filesystem::temp_directory_path() / ("claves_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto m = modelo({});
    m->Tienda = "S2";
    m->FormShow();

    // With an empty list the file is still asked for, and the test counts it in filesAsked. The
    // answer is kNadaQueExportar, and no file is written.
    ui.chooseNextFile((dir / "vacio.xlsx").string());
    m->Exporta();
    EXPECT_FALSE(std::filesystem::exists(dir / "vacio.xlsx"));

    const int64_t a = articulo("Taza azul", "TZ-1", s2);
    sembrar([&](db::Transaction& tr) {
        db::Query q(tr, "INSERT INTO ZELTAR_ROLES_CLAVE_ARTS (ROL_CLAVE_ART_ID, TIENDA_ID, SKU_WEB, NOMBRE_WEB, "
                        "CLAVE_ORDAXIS, ARTICULO_ID) VALUES (-1, :T, :S, :N, :C, :A)");
        q.setParam("T", s2);
        struct Renglon {
            const char *sku, *nombre;
            int64_t articulo;
        };
        // Three rows are stored: one matched, and two identical unmatched X-9 rows. This checks
        // that RecargaLista shows duplicates once.
        for (const Renglon& r : {Renglon{"TZ-1", "Taza", a}, Renglon{"X-9", "Otra", 0}, Renglon{"X-9", "Otra", 0}}) {
            q.setParam("S", r.sku);
            q.setParam("N", r.nombre);
            if (r.articulo) {
                q.setParam("C", r.sku);
                q.setParam("A", r.articulo);
            } else {
                q.setNull("C");
                q.setNull("A");
            }
            q.execute();
        }
    });
    m->RecargaLista();
    ASSERT_EQ(m->lista.size(), 2u);  // the two identical rows show once
    // Choosing no file, as a cancel does, also answers kNadaQueExportar, even though the list
    // holds rows.
    ui.chooseNextFile("");
    m->Exporta();
    ui.chooseNextFile((dir / "claves").string());
    m->Exporta();

    ASSERT_EQ(ui.filesAsked().size(), 3u);
    // The suggested name is built from the store's shown text; the filter offers only .xlsx files.
    EXPECT_EQ(ui.filesAsked()[0].choice.name, "Rol_Claves_Shopify Cuenta 2.xlsx");
    EXPECT_EQ(ui.filesAsked()[0].choice.filter, "Libro de Excel|*.xlsx");
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{std::string(tx::kNadaQueExportar), std::string(tx::kNadaQueExportar),
                                                    std::string(tx::kExportado)}));
    // The sheet's first row is data, not a header, and it holds two rows. The unmatched X-9 comes
    // first and the matched TZ-1 second, in the grid's order, with the columns SKU, name, key and
    // article.
    const workbook::Hoja hoja = workbook::leeXlsx(dir / "claves.xlsx");
    EXPECT_EQ(hoja.primeraFila(), 0);
    EXPECT_EQ(hoja.ultimaFila(), 1);
    const std::vector<std::string> fila0 = {hoja.celda(0, 0), hoja.celda(0, 1), hoja.celda(0, 2), hoja.celda(0, 3)};
    const std::vector<std::string> fila1 = {hoja.celda(1, 0), hoja.celda(1, 1), hoja.celda(1, 2), hoja.celda(1, 3)};
    EXPECT_EQ(fila0, (std::vector<std::string>{"X-9", "Otra", "", ""}));
    EXPECT_EQ(fila1, (std::vector<std::string>{"TZ-1", "Taza", "TZ-1", "Taza azul"}));
    std::filesystem::remove_all(dir);
}

TEST_F(RolClavesTest, VincularRunsTheLinkFunctionReloadsTheListAndUndoesAFailedRun) {
    const int64_t m2 = cuenta({.tienda = "M2"});
    auto m = modelo({});
    m->Tienda = "M2";
    m->FormShow();
    // While vincula is unset, Vincular must show no box; the single box expected later comes from
    // the throwing run.
    m->Vincular(true);  // no link function yet: nothing happens
    const auto filaDeTrabajo = [&](const char* sku) {
        db::Query q(m->trTrans(), "INSERT INTO ZELTAR_ROLES_CLAVE_ARTS (ROL_CLAVE_ART_ID, TIENDA_ID, SKU_WEB, NOMBRE_WEB) "
                                  "VALUES (-1, :T, :S, 'Taza')");
        q.setParam("T", m2);
        q.setParam("S", sku);
        q.execute();
    };
    std::vector<bool> pedidos;
    // Records each flag and checks that all three buttons are disabled during the run. It writes a
    // working row in trTrans, and the first call throws before committing.
    m->vincula = [&](bool crea) {
        pedidos.push_back(crea);
        EXPECT_FALSE(m->Button1 || m->Button2 || m->Button3);
        filaDeTrabajo("A-1");
        if (pedidos.size() == 1) throw std::runtime_error("falla a medias");
        m->trTrans().commit();
    };
    m->Vincular(true);
    // The thrown message follows "Error general. ". Neither the committed table nor the reloaded
    // grid holds the half-written row, so the failed run's work is not kept.
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"Error general. falla a medias"});
    EXPECT_TRUE(filas(m2).empty());
    EXPECT_TRUE(m->lista.empty());
    // The second run commits its row, and the reload shows it with an empty key and article
    // because no article has key A-1.
    m->Vincular(false);
    EXPECT_EQ(pedidos, (std::vector<bool>{true, false}));
    EXPECT_EQ(m->lista, (std::vector<FilaClaves>{{"A-1", "Taza", "", ""}}));
    EXPECT_TRUE(m->Button1 && m->Button2 && m->Button3);
}

// ---- Shopify, WooCommerce, PrestaShop ----------------------------------------------------------

TEST_F(RolClavesTest, ShopifyPagesByItsCountAndListsTheVariantsOfProductsWithoutOptions) {
    testkit::ShopifyDescargas shop;
    for (int i = 0; i < 246; ++i)
        shop.shop.addProduct(1001 + i, json::array({{{"id", 5001 + i}, {"title", "Rojo"}, {"sku", "R-" + std::to_string(i)}}}));
    // The spaces around the SKU are trimmed before the match, so it meets the list article's key
    // SIMPLE-1 and is stored trimmed.
    shop.shop.addProduct(1247, json::array({{{"id", 6001}, {"title", "Default Title"}, {"sku", " SIMPLE-1 "}}}), "Playera lisa");
    shop.shop.addProduct(1248, json::array({{{"id", 6002}, {"title", "Default Title"}, {"sku", ""}}}), "Sin SKU");
    // A 25-character SKU is stored in the shortened form that the expected row shows, and that
    // form matches no key.
    shop.shop.addProduct(1249, json::array({{{"id", 6003}, {"title", "Default Title"}, {"sku", "ABCDEFGHIJKLMNOPQRSTUVWXY"}}}),
                         "SKU largo");
    shop.shop.addProduct(1250, json::array({{{"id", 6004}, {"title", "Default Title"}, {"sku", "FUERA-1"}}}), "No listado");
    const int64_t s = cuenta({.tienda = "S", .url = "tienda", .accessToken = "shpat_token", .tipoAcceso = "T"});
    articulo("Playera Ordaxis", "SIMPLE-1", s);
    // This article has key FUERA-1 but is not in the account's list, so the product FUERA-1 stays
    // unmatched.
    articulo("Fuera de lista", "FUERA-1");
    articulo("Sin producto", "SOLO-1", s);
    // A list article without a key of the role gives no row at all, which is why four rows are
    // expected and not five.
    articulo("Sin clave del rol", "", s);

    auto m = modelo(shop.connectTo());
    actualiza(*m, "S");

    EXPECT_TRUE(ui.texts().empty()) << ui.texts()[0];
    // The count is asked once. Each since_id is the highest product id seen so far, so ids 1001 to
    // 1250 give 0, 1100, 1200 and 1250.
    EXPECT_EQ(shop.shop.requestsOf(testkit::FakeShopify::Route::ProductCount).size(), 1u);
    EXPECT_EQ(querySince(shop.shop.requestsOf(testkit::FakeShopify::Route::Products)),
              (std::vector<std::string>{"0", "1100", "1200", "1250"}));
    EXPECT_EQ(filas(s), (std::vector<Fila>{{"ABCDEFGHIJKLMNO..+20", "SKU largo", "", "", ""},
                                           {"FUERA-1", "No listado", "", "", ""},
                                           {"SIMPLE-1", "Playera lisa", "SIMPLE-1", "Playera Ordaxis", ""},
                                           {"", "", "SOLO-1", "Sin producto", ""}}));
    // The grid: unmatched rows first, then by article name.
    ASSERT_EQ(m->lista.size(), 4u);
    EXPECT_EQ(m->lista[2], (FilaClaves{"SIMPLE-1", "Playera lisa", "SIMPLE-1", "Playera Ordaxis"}));
    EXPECT_EQ(m->lista[3], (FilaClaves{"", "", "SOLO-1", "Sin producto"}));
    // The progress label is left empty when the run ends.
    EXPECT_TRUE(m->lEvento.empty());
}

// Access type "C" exchanges the client id and secret for a token. When the shop refuses them, the
// credentials box shows, no products page is asked, and no row is written.
TEST_F(RolClavesTest, ShopifyClientCredentialsThatTheShopRefusesStopBeforeAnyRequest) {
    testkit::ShopifyDescargas shop;
    const int64_t s = cuenta({.tienda = "S", .url = "tienda", .key = "cli", .secret = "mal", .tipoAcceso = "C"});
    auto m = modelo(shop.connectTo());
    actualiza(*m, "S");
    EXPECT_EQ(ui.texts(), std::vector<std::string>{std::string(tx::kSinCredencialesShopify)});
    EXPECT_TRUE(shop.shop.requestsOf(testkit::FakeShopify::Route::Products).empty());
    EXPECT_TRUE(filas(s).empty());
}

// The first request to the products route carries no page parameter; the page requests follow it
// with pages 1 to 4. A product with a non-empty variations array gives no row, and the name comes
// from "name".
TEST_F(RolClavesTest, WooCommerceDirectAsksEveryPageAndListsOnlySimpleProductsByName) {
    testkit::WooCommerceDescargas wc;
    std::vector<json> productos;
    for (int i = 0; i < 248; ++i)
        productos.push_back({{"id", i + 1}, {"sku", "V-" + std::to_string(i)}, {"name", "Variable"}, {"variations", {7, 8}}});
    productos.push_back({{"id", 249}, {"sku", "SIMPLE-1"}, {"name", "Taza"}, {"variations", json::array()}});
    // A product without a "variations" field counts as simple and is listed.
    productos.push_back({{"id", 250}, {"sku", "SIMPLE+2"}, {"name", "Plato"}});
    wc.tienda.setProducts(productos);
    // The fake gets the same key and secret as the account, and both contain '+' and '&'. A row
    // written shows they reached the store intact.
    wc.setCredentials("https://tienda.example.com/", "ck_cl+ve", "cs_se&creto");
    const int64_t o = cuenta({.tienda = "O2", .url = "https://tienda.example.com/", .key = "ck_cl+ve", .secret = "cs_se&creto"});
    articulo("Taza Ordaxis", "SIMPLE-1", o);

    auto m = modelo(wc.connectTo());
    actualiza(*m, "O2");

    EXPECT_TRUE(ui.texts().empty());
    std::vector<std::string> paginas;
    for (const auto& r : wc.tienda.store().requestsTo("GET", "/wp-json/wc/v3/products"))
        paginas.push_back(r.queryParam("page").value_or("-"));
    EXPECT_EQ(paginas, (std::vector<std::string>{"-", "1", "2", "3", "4"}));
    EXPECT_EQ(filas(o), (std::vector<Fila>{{"SIMPLE+2", "Plato", "", "", ""}, {"SIMPLE-1", "Taza", "SIMPLE-1", "Taza Ordaxis", ""}}));
}

// ES_OAUTH 'S' sends the download through the relay. When the first count answers with an empty
// body, the second count route is asked once, and the products are asked by pages P = 1, 2, 3 for
// 25 products.
TEST_F(RolClavesTest, WooCommerceThroughTheRelayFallsBackToTheSecondCountAndPagesByTen) {
    testkit::WooCommerceDescargas wc;
    std::vector<json> productos;
    for (int i = 0; i < 25; ++i)
        productos.push_back({{"sku", "W-" + std::to_string(i)}, {"title", "Producto " + std::to_string(i)},
                             {"variations", i == 0 ? json::array({1}) : json::array()}});
    wc.setProductosPrueba(productos);
    wc.script(testkit::WooCommerceDescargas::Route::Count, {Reply{.status = 200, .body = ""}});
    const int64_t o = cuenta({.tienda = "O", .url = "https://tienda.example.com/", .key = "ck_clave",
                              .secret = "cs_secreto", .esOauth = "S"});

    auto m = modelo(wc.connectTo());
    actualiza(*m, "O");

    EXPECT_TRUE(ui.texts().empty());
    EXPECT_EQ(wc.requestsOf(testkit::WooCommerceDescargas::Route::Count1).size(), 1u);
    std::vector<std::string> paginas;
    for (const auto& r : wc.requestsOf(testkit::WooCommerceDescargas::Route::Prueba)) paginas.push_back(*r.queryParam("P"));
    EXPECT_EQ(paginas, (std::vector<std::string>{"1", "2", "3"}));
    const auto escritas = filas(o);
    EXPECT_EQ(escritas.size(), 24u);  // the product with variations is skipped
    // W-0 has a variation and is skipped. With no article on any row the order is by SKU text, so
    // W-1 comes before W-10.
    EXPECT_EQ(escritas.front(), (Fila{"W-1", "Producto 1", "", "", ""}));
}

// The relay's catalogue offsets grow by the products received: 0, 50 and 100 for 120 products.
TEST_F(RolClavesTest, PrestaShopCountsThroughTheRelayAndPagesByTheProductsReceived) {
    testkit::PrestaShopDescargas ps;
    ps.setProducts(120);
    const int64_t t = cuenta({.tienda = "PS", .url = "tienda.example.com/", .accessToken = "clave-ps"});
    articulo("Referencia siete", "REF-7", t);

    auto m = modelo(ps.connectTo());
    actualiza(*m, "PS");

    EXPECT_TRUE(ui.texts().empty());
    std::vector<std::string> inicios;
    for (const auto& r : ps.relevo.requestsOf(testkit::FakePrestaShopRelay::Route::Catalogue))
        inicios.push_back(*r.queryParam("ini"));
    EXPECT_EQ(inicios, (std::vector<std::string>{"0", "50", "100"}));
    const auto escritas = filas(t);
    EXPECT_EQ(escritas.size(), 120u);
    // The one matched row sorts last, after the 119 rows without an article.
    EXPECT_EQ(escritas.back(), (Fila{"REF-7", "", "REF-7", "Referencia siete", ""}));

    // A refused page ends the paging: the third page is not asked.
    ps.relevo.script(testkit::FakePrestaShopRelay::Route::Catalogue, {std::nullopt, Reply{.status = 500, .body = "Caído"}});
    m->ActualizaLista();
    EXPECT_EQ(ps.relevo.requestsOf(testkit::FakePrestaShopRelay::Route::Catalogue).size(), 5u);
    EXPECT_EQ(ui.texts(), std::vector<std::string>{
                              "Error al solicitar el acceso a PrestaShop: Código: 500.\r Problema: Error 1001 - Caído"});
}

// ---- Mercado Libre and Amazon ------------------------------------------------------------------

class RolClavesMarketplaceTest : public RolClavesTest {
protected:
    testkit::FakeMercadoLibre ml;
    void SetUp() override {
        RolClavesTest::SetUp();
        ml.aplicacion({.clientId = "cli", .secret = "sec", .token = "APP+1/x", .userId = "123"});
    }
    // Builds a plain listing body whose SKU travels as the SELLER_SKU attribute, the value the run
    // reads as the listing's SKU.
    static json listado(const std::string& titulo, const std::string& sku, double precio) {
        return {{"title", titulo}, {"price", precio}, {"catalog_listing", false},
                {"attributes", json::array({{{"id", "SELLER_SKU"}, {"value_name", sku}}})}};
    }
};

// MLM2 has variations and MLM3 is a catalogue listing, so neither gives a row. MLM5 matches
// through the account's marketplace key although its article is not in the list. Each written row
// carries the price in VALOR_ADICIONAL.
TEST_F(RolClavesMarketplaceTest, MercadoLibreScansEveryPageAndListsOnlyPlainListingsWithTheirPrice) {
    ml.publicacionesVendedor("123", {"MLM1", "MLM2", "MLM3", "MLM4", "MLM5"}, "120");
    ml.cuerpoPublicacion("MLM1", listado("Taza", "TZ-1", 116));
    json conVariantes = listado("Playera", "PL-1", 200);
    conVariantes["variations"] = json::array({{{"id", 1}}});
    ml.cuerpoPublicacion("MLM2", conVariantes);
    json catalogo = listado("Catálogo", "CAT-1", 50);
    catalogo["catalog_listing"] = true;
    ml.cuerpoPublicacion("MLM3", catalogo);
    ml.cuerpoPublicacion("MLM4", listado("Largo", "ABCDEFGHIJKLMNOPQRSTUVWXY", 10.5));
    ml.cuerpoPublicacion("MLM5", listado("Clave de marketplace", "MK-1", 1));
    const int64_t m2 = cuenta({.tienda = "M2", .cliente = "cli", .secret = "sec"});
    articulo("Taza Ordaxis", "TZ-1", m2);
    const int64_t mk = articulo("Fuera de lista", "MK-1");
    sembrar([&](db::Transaction& tr) {
        db::Query q(tr, "INSERT INTO ZELTAR_ARTICULOS_CLAVES_DET (ARTICULO_CLAVE_DET_ID, ARTICULO_ID, CLAVE_ARTICULO, "
                        "TIENDA_ID) VALUES (:ID, :A, 'MK-1', :T)");
        q.setParam("ID", seed::newId(tr));
        q.setParam("A", mk);
        q.setParam("T", m2);
        q.execute();
    });

    auto m = modelo(ml.connectTo());
    std::vector<std::string> etiquetas;
    // Each pump of the UI records the current progress label, so the labels of single listings can
    // be looked for afterwards.
    ui.onPump = [&] { etiquetas.push_back(m->lEvento); };
    actualiza(*m, "M2");

    EXPECT_TRUE(ui.texts().empty());
    const auto escaneos = ml.solicitudes(testkit::FakeMercadoLibre::Ruta::Escaneo);
    ASSERT_EQ(escaneos.size(), 6u);
    for (size_t i = 1; i < escaneos.size(); ++i) EXPECT_EQ(escaneos[i].queryParam("limit"), "100");
    // The first scan request carries the token percent-encoded in the query; later ones carry
    // limit=100.
    EXPECT_NE(escaneos[0].target.find("access_token=APP%2B1%2Fx"), std::string::npos) << escaneos[0].target;
    EXPECT_EQ(filas(m2), (std::vector<Fila>{{"ABCDEFGHIJKLMNO..+20", "Largo", "", "", "10.5"},
                                            {"MK-1", "Clave de marketplace", "MK-1", "Fuera de lista", "1"},
                                            {"TZ-1", "Taza", "TZ-1", "Taza Ordaxis", "116"}}));
    EXPECT_NE(std::find(etiquetas.begin(), etiquetas.end(), "2 - Variante: Playera ID_ML: MLM2"), etiquetas.end());
    EXPECT_NE(std::find(etiquetas.begin(), etiquetas.end(), "1 - Nombre: Taza SKU: TZ-1 ID_ML: MLM1"), etiquetas.end());
    // The snapshot holds all five listing ids, variations and catalogue listings included, under
    // process 0.
    EXPECT_EQ(cuentaFilas("SELECT COUNT(*) FROM ZELTAR_PRODUCTOS_TEMP WHERE PROCESO = 0"), 5);
}

// The Mercado Libre account's secret differs from the fake application's, and the Amazon token is
// only blanks. Neither store gets a request or shows a box, yet each run still writes its
// account's list article alone.
TEST_F(RolClavesMarketplaceTest, WithoutATokenNothingIsDownloadedAndOnlyTheListArticlesShow) {
    testkit::FakeAmazonRelay amazon;
    const int64_t m1 = cuenta({.tienda = "M", .cliente = "cli", .secret = "otro"});
    const int64_t am = cuenta({.tienda = "AM", .cliente = "VEND", .token = "  "});
    articulo("Solo en lista", "SL-1", m1);
    articulo("Solo en lista Amazon", "SLA-1", am);
    std::vector<std::string> destinos = ml.connectTo();
    destinos.push_back(amazon.connectTo(testkit::kRelayHost));
    auto m = modelo(destinos);
    actualiza(*m, "M");
    // The second run works for the AM account after CambiaTienda, without a new showing.
    m->CambiaTienda("AM");
    m->ActualizaLista();

    EXPECT_TRUE(ui.texts().empty());
    EXPECT_TRUE(ml.solicitudes(testkit::FakeMercadoLibre::Ruta::Escaneo).empty());
    EXPECT_EQ(amazon.store().requestCount(), 0u);
    EXPECT_EQ(filas(m1), (std::vector<Fila>{{"", "", "SL-1", "Solo en lista", ""}}));
    EXPECT_EQ(filas(am), (std::vector<Fila>{{"", "", "SLA-1", "Solo en lista Amazon", ""}}));
}

TEST_F(RolClavesMarketplaceTest, AmazonReadsEachListingThroughTheRelayWithItsValuesIntact) {
    testkit::FakeAmazonRelay amazon;
    // The token, seller and SKU hold '|', '+', '/', '=' and '&'. The relay must read each of them
    // back unchanged from the form body.
    const std::string token = "Atzr|a+b/c==&x";
    amazon.setToken(token);
    amazon.setListing("A+B&C=1", testkit::FakeAmazonRelay::listing("A+B&C=1", "Taza", 116));
    // A listing with a parent is a variation: it shows in the progress label but gets no row, so
    // only A+B&C=1 is written.
    amazon.setListing("HIJO-1", testkit::FakeAmazonRelay::listing("HIJO-1", "Playera roja", 200, "PADRE-1"));
    const int64_t am = cuenta({.tienda = "AM", .cliente = "VEND&1", .token = token});
    articulo("Taza Ordaxis", "A+B&C=1", am);

    auto m = modelo({amazon.connectTo(testkit::kRelayHost)});
    std::vector<std::string> etiquetas;
    ui.onPump = [&] { etiquetas.push_back(m->lEvento); };
    actualiza(*m, "AM");

    EXPECT_TRUE(ui.texts().empty());
    const auto lecturas = amazon.requestsOf(testkit::FakeAmazonRelay::Route::Product);
    ASSERT_EQ(lecturas.size(), 2u);
    EXPECT_EQ(lecturas[0].formParam("SKU"), "A+B&C=1");
    EXPECT_EQ(lecturas[0].formParam("SELLER"), "VEND&1");
    EXPECT_EQ(lecturas[0].formParam("TK"), token);
    EXPECT_EQ(filas(am), (std::vector<Fila>{{"A+B&C=1", "Taza", "A+B&C=1", "Taza Ordaxis", "116"}}));
    EXPECT_NE(std::find(etiquetas.begin(), etiquetas.end(), "2 - Variante: Playera roja ID_AM: HIJO-1"), etiquetas.end());
}

// Under a locale whose decimal mark is a comma, both marketplaces must still store 116.5 with a
// point.
TEST_F(RolClavesMarketplaceTest, PricesAreStoredWithAPointUnderACommaDecimalLocale) {
    testkit::FakeAmazonRelay amazon;
    amazon.setToken("tok");
    amazon.setListing("AM-1", testkit::FakeAmazonRelay::listing("AM-1", "Vaso", 116.5));
    ml.publicacionesVendedor("123", {"MLM1"}, "1");
    ml.cuerpoPublicacion("MLM1", listado("Taza", "TZ-1", 116.5));
    const int64_t m1 = cuenta({.tienda = "M", .cliente = "cli", .secret = "sec"});
    const int64_t am = cuenta({.tienda = "AM", .cliente = "VEND", .token = "tok"});
    std::vector<std::string> destinos = ml.connectTo();
    destinos.push_back(amazon.connectTo(testkit::kRelayHost));
    auto m = modelo(destinos);
    const sorvex::test::LocaleComaDecimal coma;
    // The test cannot run without such a locale on the machine, so it fails loudly instead of
    // passing by chance.
    ASSERT_TRUE(coma.activo()) << "no comma-decimal locale on this machine (scripts/install-deps makes one)";
    actualiza(*m, "M");
    m->CambiaTienda("AM");
    m->ActualizaLista();

    EXPECT_TRUE(ui.texts().empty());
    EXPECT_EQ(filas(m1), (std::vector<Fila>{{"TZ-1", "Taza", "", "", "116.5"}}));
    EXPECT_EQ(filas(am), (std::vector<Fila>{{"AM-1", "Vaso", "", "", "116.5"}}));
}

// ---- failures of every download ----------------------------------------------------------------

// How a download meets a failed page: the box it shows (empty: none) and the rows the run keeps (the
// products of the pages read before the failure, then the list articles no product matched, each
// once), or none when the whole run is undone and the previous run's rows stay.
struct CasoFalla {
    // nombre names the case in the trace; caja is a prefix of the run's last box; guarda empty
    // means the run is undone and the clean rows stay.
    const char* nombre;
    std::optional<Reply> respuesta;
    std::string caja;
    std::optional<std::vector<Fila>> guarda;
};

// The list article no product matches, the row every run that keeps its rows ends with.
const Fila soloEnLista{"", "", "SL-1", "Solo en lista", ""};
// The rows of a run that keeps its rows but wrote no product.
const std::vector<Fila> kSoloLista{soloEnLista};

// An answer that comes late. With the 800 ms client of the failure tests it gives each store's
// time-out behaviour.
Reply tardia() { return Reply{.status = 200, .body = "{}", .delay = testkit::kLateReply}; }

// Runs a clean download, then one with the failure scripted, then a clean one again: the failed run
// shows its box and keeps or undoes its rows as the case says; the rerun gives the clean rows.
template <class Guion>
void pruebaFallas(RolClavesTest& t, ClaveOrdaxisTienda& m, testkit::FakeUi& ui, int64_t tienda, const std::string& codigo,
                  const std::vector<CasoFalla>& casos, Guion guion, const std::function<std::vector<Fila>()>& filas,
                  const std::vector<std::string>& secretos) {
    // The first clean run sets the baseline rows that each undone run must leave and each rerun
    // must restore.
    m.Tienda = codigo;
    m.FormShow();
    m.ActualizaLista();
    const std::vector<Fila> limpias = filas();
    ASSERT_FALSE(limpias.empty());
    for (const CasoFalla& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Counting the boxes before the run lets only this run's boxes be judged.
        const size_t antes = ui.texts().size();
        guion(c.respuesta);
        m.ActualizaLista();
        const std::vector<std::string> todas = ui.texts();
        const std::vector<std::string> cajas(todas.begin() + static_cast<long>(antes), todas.end());
        if (c.caja.empty()) {
            EXPECT_TRUE(cajas.empty()) << cajas.front();
        } else if (cajas.empty()) {
            ADD_FAILURE() << "sin caja; filas: " << filas().size();
        } else {
            ASSERT_FALSE(cajas.empty());
            // Only the last box of the run is compared, by prefix, because the store's text may
            // follow it.
            EXPECT_EQ(cajas.back().substr(0, c.caja.size()), c.caja) << cajas.back();
        }
        for (const auto& texto : cajas)
            for (const auto& s : secretos) EXPECT_EQ(texto.find(s), std::string::npos) << texto;
        EXPECT_EQ(filas(), c.guarda ? *c.guarda : limpias);
        // The buttons must be enabled again after every failed run.
        EXPECT_TRUE(m.Button1 && m.Button2 && m.Button3);
        // A clean rerun after each case must give the baseline again, so one case's leftovers
        // cannot leak into the next.
        m.ActualizaLista();
        EXPECT_EQ(filas(), limpias);
    }
    (void)t;
    (void)tienda;
}

// Refused pages and time-outs commit the run with only the list article. A malformed body undoes
// the run, and an empty page shows no box and keeps the clean rows.
TEST_F(RolClavesTest, ShopifyPageFailures) {
    testkit::ShopifyDescargas shop;
    shop.shop.addProduct(1001, json::array({{{"id", 1}, {"title", "Default Title"}, {"sku", "A-1"}}}), "Uno");
    const int64_t s = cuenta({.tienda = "S", .url = "tienda", .accessToken = "shpat_token", .tipoAcceso = "T"});
    articulo("Solo en lista", "SL-1", s);
    // 800 ms makes the late reply a time-out.
    auto m = modelo(shop.connectTo(), 800);
    const std::string acceso = "Error al solicitar el acceso: Código: ";
    pruebaFallas(*this, *m, ui, s, "S",
                 {{"429", Reply{.status = 429, .body = "Lento"}, acceso + "429.\r Problema: Error 1001 - Lento", kSoloLista},
                  {"500", Reply::json(500, R"({"errors":"x"})"), acceso + "500.", kSoloLista},
                  {"tiempo", tardia(), std::string(tx::kSinConexionShopify), kSoloLista},
                  {"malformada", Reply{.status = 200, .body = "{\"products\":["}, "Error general. ", std::nullopt},
                  {"vacía", Reply::json(200, R"({"products":[]})"), "",
                   std::vector<Fila>{{"A-1", "Uno", "", "", ""}, soloEnLista}}},
                 [&](const std::optional<Reply>& r) { shop.shop.script(testkit::FakeShopify::Route::Products, {r}); },
                 [&] { return filas(s); }, {"shpat_token"});
}

// Every failed products page of the direct download undoes the whole run and keeps the clean rows
// behind an "Error general." box. An empty page keeps only the list article.
TEST_F(RolClavesTest, WooCommercePageFailures) {
    testkit::WooCommerceDescargas wc;
    wc.tienda.setProducts({{{"id", 1}, {"sku", "A-1"}, {"name", "Uno"}}});
    const int64_t o = cuenta({.tienda = "O", .url = "https://tienda.example.com/", .key = "ck_clave", .secret = "cs_secreto"});
    articulo("Solo en lista", "SL-1", o);
    auto m = modelo(wc.connectTo(), 800);
    // The count request is the first of the route, the page the second.
    pruebaFallas(*this, *m, ui, o, "O",
                 {{"429", Reply{.status = 429, .body = "Lento"}, "Error general. WooCommerce respondió con el código 429", std::nullopt},
                  {"500", Reply::json(500, R"({"message":"x"})"), "Error general. WooCommerce respondió con el código 500", std::nullopt},
                  {"tiempo", tardia(), "Error general. ", std::nullopt},
                  {"malformada", Reply{.status = 200, .body = "[{"}, "Error general. La página 1 de WooCommerce", std::nullopt},
                  {"vacía", Reply::json(200, "[]"), "", kSoloLista}},
                 [&](const std::optional<Reply>& r) { wc.tienda.script(testkit::FakeWooCommerce::Route::Products, {std::nullopt, r}); },
                 [&] { return filas(o); }, {"ck_clave", "cs_secreto"});
}

// A refused count shows the access box built from the reply. A 401 about the client id gives a
// fixed text, a 403 the store's message, and a non-JSON body is shown after "Error 1001 - ".
TEST_F(RolClavesTest, WooCommerceCountRefusedShowsTheStoresMessage) {
    testkit::WooCommerceDescargas wc;
    cuenta({.tienda = "O", .url = "https://tienda.example.com/", .key = "ck_clave", .secret = "cs_secreto"});
    auto m = modelo(wc.connectTo());
    m->Tienda = "O";
    m->FormShow();
    const struct {
        Reply respuesta;
        std::string caja;
    } casos[] = {
        {Reply::json(401, R"({"message":"invalid client_id or client_secret."})"),
         "Error al solicitar el acceso: Código: 401.\r Problema: Client_id o Secret no válidos."},
        {Reply::json(403, R"({"message":"Sin permiso"})"), "Error al solicitar el acceso: Código: 403.\r Problema: Sin permiso"},
        {Reply{.status = 503, .body = "<h1>Mantenimiento</h1>"},
         "Error al solicitar el acceso: Código: 503.\r Problema: Error 1001 - <h1>Mantenimiento</h1>"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caja);
        const size_t antes = ui.texts().size();
        wc.tienda.script(testkit::FakeWooCommerce::Route::Products, {c.respuesta});
        m->ActualizaLista();
        ASSERT_GT(ui.texts().size(), antes);
        // The first box of the run is checked, not the last one.
        EXPECT_EQ(ui.texts()[antes], c.caja);
    }
}

// Every PrestaShop failure keeps only the list article. A malformed catalogue shows the connection
// box, while a late reply shows "Error general.".
TEST_F(RolClavesTest, PrestaShopPageFailures) {
    testkit::PrestaShopDescargas ps;
    ps.setProducts(3);
    const int64_t t = cuenta({.tienda = "PS", .url = "tienda.example.com/", .accessToken = "clave-ps"});
    articulo("Solo en lista", "SL-1", t);
    auto m = modelo(ps.connectTo(), 800);
    const std::string acceso = "Error al solicitar el acceso a PrestaShop: Código: ";
    pruebaFallas(*this, *m, ui, t, "PS",
                 {{"429", Reply{.status = 429, .body = "Lento"}, acceso + "429.\r Problema: Error 1001 - Lento", kSoloLista},
                  {"500", Reply{.status = 500, .body = "Caído"}, acceso + "500.\r Problema: Error 1001 - Caído", kSoloLista},
                  {"tiempo", tardia(), "Error general. ", kSoloLista},
                  {"malformada", Reply{.status = 200, .body = "{\"products\":"}, std::string(tx::kSinConexionPrestaShop), kSoloLista},
                  {"vacía", Reply{.status = 200, .body = "[]"}, "", kSoloLista}},
                 [&](const std::optional<Reply>& r) { ps.relevo.script(testkit::FakePrestaShopRelay::Route::Catalogue, {r}); },
                 [&] { return filas(t); }, {"clave-ps"});
}

// The first scan request proceeds and the second gets the scripted reply. Refusals, malformed and
// empty pages show no box; only a time-out shows the connection box.
TEST_F(RolClavesMarketplaceTest, MercadoLibreScanFailures) {
    ml.publicacionesVendedor("123", {"MLM1"});
    ml.cuerpoPublicacion("MLM1", listado("Taza", "TZ-1", 116));
    const int64_t t = cuenta({.tienda = "M", .cliente = "cli", .secret = "sec"});
    articulo("Solo en lista", "SL-1", t);
    articulo("Taza Ordaxis", "TZ-1", t);
    // The first page of ids is read before the failure: its listing keeps its row, matched to its list
    // article. A lost connection stops the run before any listing is read: both list articles stand alone.
    const std::vector<Fila> PAG = {soloEnLista, {"TZ-1", "Taza", "TZ-1", "Taza Ordaxis", "116"}};
    const std::vector<Fila> sinLeer = {soloEnLista, {"", "", "TZ-1", "Taza Ordaxis", ""}};
    auto m = modelo(ml.connectTo(), 800);
    pruebaFallas(*this, *m, ui, t, "M",
                 {{"429", Reply{.status = 429, .body = "Lento"}, "", PAG},
                  {"500", Reply::json(500, "{}"), "", PAG},
                  {"tiempo", tardia(), std::string(tx::kSinConexionML), sinLeer},
                  {"malformada", Reply{.status = 200, .body = "{\"results\":"}, "", PAG},
                  {"vacía", Reply::json(200, R"({"paging":{"total":"0"},"scroll_id":"scroll-9","results":[]})"), "", PAG}},
                 [&](const std::optional<Reply>& r) {
                     ml.guion(testkit::FakeMercadoLibre::Ruta::Escaneo, {testkit::FakeMercadoLibre::sigue(), *r});
                 },
                 [&] { return filas(t); }, {"APP+1/x", "sec"});
}

// Failures of the relay's list route show no box and keep only the list article, except a cut
// connection, which shows the Amazon connection box.
TEST_F(RolClavesMarketplaceTest, AmazonFailures) {
    testkit::FakeAmazonRelay amazon;
    amazon.setListing("A-1", testkit::FakeAmazonRelay::listing("A-1", "Taza", 116));
    const int64_t t = cuenta({.tienda = "AM", .cliente = "VEND", .token = "Atzr|token"});
    articulo("Solo en lista", "SL-1", t);
    auto m = modelo({amazon.connectTo(testkit::kRelayHost)}, 800);
    pruebaFallas(*this, *m, ui, t, "AM",
                 {{"429", Reply{.status = 429, .body = "Lento"}, "", kSoloLista},
                  {"500", Reply::json(500, "{}"), "", kSoloLista},
                  // A request that gets no answer: the connection is cut. (A delayed answer would do too,
                  // but after a request body the client's idle time-out counts the bytes just sent and
                  // fires seconds later than for a GET.)
                  {"cortada", Reply::dropped(), std::string(tx::kSinConexionAmazon), kSoloLista},
                  {"malformada", Reply{.status = 200, .body = "{\"results\":["}, "", kSoloLista},
                  {"vacía", Reply::json(200, R"({"results":[]})"), "", kSoloLista}},
                 [&](const std::optional<Reply>& r) { amazon.script(testkit::FakeAmazonRelay::Route::List, {r}); },
                 [&] { return filas(t); }, {"Atzr|token"});
}

}  // namespace
}  // namespace sorvex::articles::test
