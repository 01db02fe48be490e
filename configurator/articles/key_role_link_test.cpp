/*
 * Exercises VinculaProductos against a test database from testkit::SchemaDatabase: the refusal
 * checks, a plain link, each per-product error, article creation and its failures, a mid-run
 * database error, and runs that are refused or find nothing. Fixture rows are written and
 * committed by sembrar through short separate transactions. The run uses trTrans, which SetUp
 * starts. Results are read back by valor and cuantos in fresh transactions, so they show only what
 * the run has committed. Each test makes its own account, roles and price list, so tests that
 * share the database do not see each other's products.
 */
#include "configurator/articles/key_role_link.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configurator/main/principal.h"
#include "tests/support/comma_locale.h"
#include "tests/support/fake_ui.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"
#include "tests/support/store_rows.h"

namespace sorvex::articles::test {
namespace {

namespace seed = testkit::seed;
using Lineas = std::vector<std::string>;

// One company database for the program; every test works on store accounts, roles and articles of
// its own, and puts back the few shared rows it changes.
class VinculaTest : public ::testing::Test {
protected:
    // One database for the whole suite; each test opens its own connection to it.
    static inline std::unique_ptr<testkit::SchemaDatabase> db_;
    static void SetUpTestSuite() { db_ = std::make_unique<testkit::SchemaDatabase>(); }
    static void TearDownTestSuite() { db_.reset(); }

    std::unique_ptr<db::Connection> con = db_->connect();
    // Plays the dialog's transaction; it uses the same options as the blocking transaction of the
    // lock test.
    db::Transaction trTrans{*con, configurator::opcionesTransaccion()};
    testkit::FakeUi ui;
    // Filled by the progreso callback that vincula passes, in call order.
    std::vector<std::string> etiqueta;  // what Label1 showed, in order

    int64_t rol = 0;       // the account's saved key role
    int64_t otroRol = 0;   // another key role
    int64_t lista = 0;     // the account's price list
    // A Mercado Libre account coded "M2" that synchronises by groups and has rol saved.
    int cuenta = 0;        // the Mercado Libre account 2, by groups

    void SetUp() override {
        nuevaCuenta();
        // Started after the seed commits, so the run's transaction begins with the fixture account
        // in place.
        trTrans.start();
    }
    // The shared rows as the template has them, and a new role, price list and account.
    void nuevaCuenta() {
        // Run again for each case of the creation-failure test, so every case gets fresh ids and
        // tax 1 as the default again after a case has cleared ES_PREDET.
        sembrar([&](db::Transaction& tr) {
            tr.executeImmediate("DELETE FROM FX_FALLAS");
            tr.executeImmediate("UPDATE IMPUESTOS SET ES_PREDET = 'S' WHERE IMPUESTO_ID = 1");
            rol = seed::keyRole(tr, "Mercado Libre");
            otroRol = seed::keyRole(tr, "Proveedor");
            lista = seed::priceList(tr, "Lista tienda", 2);
        });
        cuenta = cuentaDe("M2", "G");
    }

    void sembrar(const std::function<void(db::Transaction&)>& work) {
        // A separate transaction, committed at once, so the seeded rows are visible to the run and
        // to valor.
        db::Transaction tr(*con);
        tr.start();
        work(tr);
        tr.commit();
    }
    // Without rolGuardado the account saves rol; passing 0 gives a value of 0, which the run
    // refuses as having no role.
    int cuentaDe(const std::string& code, const std::string& opcion, std::optional<int64_t> rolGuardado = {}) {
        int id = 0;
        sembrar([&](db::Transaction& tr) {
            id = testkit::storeRow(tr, code,
                                   {{"OPCION_SINCRONIZAR", opcion},
                                    {"ROL_CLAVE_ART_ID", rolGuardado.value_or(rol)},
                                    {"PRECIO_EMPRESA_ID", lista}});
        });
        return id;
    }
    // An article with a key of `rolClave`.
    int64_t articulo(const std::string& nombre, const std::string& clave, int64_t rolClave) {
        int64_t id = 0;
        sembrar([&](db::Transaction& tr) {
            id = seed::article(tr, {.name = nombre});
            seed::articleKey(tr, id, clave, rolClave);
        });
        return id;
    }
    // A product the download left without an article: its working row id.
    int64_t producto(int tienda, const std::string& sku, const std::string& nombre, const std::string& precio = "0") {
        int64_t id = 0;
        sembrar([&](db::Transaction& tr) {
            db::Query q(tr,
                        "INSERT INTO ZELTAR_ROLES_CLAVE_ARTS (ROL_CLAVE_ART_ID, TIENDA_ID, SKU_WEB, NOMBRE_WEB, "
                        "VALOR_ADICIONAL) VALUES (-1, :T, :SKU, :NOMBRE, :PRECIO) RETURNING ROL_CLAVE_ART_ID");
            q.setParam("T", tienda);
            q.setParam("SKU", sku);
            q.setParam("NOMBRE", nombre);
            q.setParam("PRECIO", precio);
            q.execute();
            q.next();
            id = q.field(0).asInt();
        });
        return id;
    }

    // "Vincular" answered Yes to its confirmation.
    ResultadoVinculacion vincula(bool crea, int tienda = 0, const std::string& code = "M2") {
        ui.answerNext(true);
        // A tienda of 0 stands for the fixture account; the confirmation is answered Yes before
        // the call.
        return VinculaProductos(trTrans, ui, code, tienda ? tienda : cuenta, crea,
                                [&](const std::string& t) { etiqueta.push_back(t); });
    }

    // The first column of the first row, read afresh ("<ninguno>" without a row, "<nulo>" for NULL).
    std::string valor(const std::string& sql) {
        // Never committed; the transaction ends when the function returns.
        db::Transaction tr(*con);
        tr.start();
        db::Query q(tr, sql);
        q.execute();
        if (!q.next()) return "<ninguno>";
        return q.field(0).isNull() ? "<nulo>" : q.field(0).asString();
    }
    // The argument is a table name, optionally followed by a WHERE clause, for example "ARTICULOS"
    // or "ZELTAR_ARTICULOS WHERE ...".
    int64_t cuantos(const std::string& sql) { return std::stoll(valor("SELECT COUNT(*) FROM " + sql)); }
    static std::string s(int64_t n) { return std::to_string(n); }
};

TEST_F(VinculaTest, OnlyMercadoLibreAndAmazonAccountsSynchronisedByGroupsWithASavedRoleAreLinked) {
    struct Caso {
        std::string code, opcion;
        bool sinRol;
        std::string mensaje;
    };
    const std::vector<Caso> casos = {
        {"S2", "G", false, "Esta opción solo está disponible para Amazon y Mercado Libre. "},
        {"O4", "G", false, "Esta opción solo está disponible para Amazon y Mercado Libre. "},
        {"PS", "G", false, "Esta opción solo está disponible para Amazon y Mercado Libre. "},
        {"M", "T", false,
         "Esta opción solo está disponible cuando la opción de sincronización es por Grupos,\r modifique esta opción "
         "desde la pantalla de “Artículos a sincronizar” "},
        {"AM", "", false,
         "Esta opción solo está disponible cuando la opción de sincronización es por Grupos,\r modifique esta opción "
         "desde la pantalla de “Artículos a sincronizar” "},
        // Without a saved role the keys would be looked up, and created, under no role.
        {"M3", "G", true, "Seleccione un Rol de clave para continuar. "},
    };
    // The key belongs to the saved role, so only the account checks can stop these runs.
    const int64_t clave = articulo("Taza azul", "TAZA-1", rol);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.code + " " + c.opcion);
        // Each case gets a new account with the case's store code and synchronisation option.
        const int tienda = cuentaDe(c.code, c.opcion, c.sinRol ? 0 : rol);
        producto(tienda, "TAZA-1", "Taza azul");
        // A fresh fake UI per case, so its texts hold only this case's box; no answer is queued
        // because no confirmation must be asked.
        testkit::FakeUi cajas;
        // A null progreso is allowed: muestra tests it before calling.
        const ResultadoVinculacion r = VinculaProductos(trTrans, cajas, c.code, tienda, true, nullptr);
        EXPECT_EQ(r.fin, FinVinculacion::Rechazada);
        EXPECT_EQ(cajas.texts(), Lineas{c.mensaje});  // no confirmation asked
        EXPECT_TRUE(r.log.empty());
        EXPECT_EQ(cuantos("ZELTAR_ARTICULOS WHERE TIENDA_LINEA_ID = " + s(tienda)), 0);
        // The working row keeps a NULL article, so the refusal has written nothing.
        EXPECT_EQ(valor("SELECT ARTICULO_ID FROM ZELTAR_ROLES_CLAVE_ARTS WHERE TIENDA_ID = " + s(tienda)), "<nulo>");
    }
    EXPECT_EQ(cuantos("ZELTAR_ARTICULOS WHERE ARTICULO_ID = " + s(clave)), 0);
}

TEST_F(VinculaTest, ASkuOfTheSavedRoleLinksItsArticleToTheAccountAndItsList) {
    const int64_t taza = articulo("Taza azul", "TAZA-1", rol);
    // The padded SKU and name test that textoDe trims them before the lookup and in the log.
    const int64_t fila = producto(cuenta, " TAZA-1 ", " Taza azul de cerámica ", "150");
    ui.setNow(std::chrono::sys_days{std::chrono::year{2026} / 3 / 10} + std::chrono::hours{9});

    const ResultadoVinculacion r = vincula(false);

    EXPECT_EQ(r.fin, FinVinculacion::Completa);
    EXPECT_EQ(r.log, (Lineas{"Producto: Taza azul de cerámica SKU: TAZA-1",
                             "---Vinculado : El producto Ordaxis se vinculo por el SKU: TAZA-1",
                             "Artículos procesados: 1", "Artículos vinculados: 1", "Artículos con errores: 0"}));
    EXPECT_EQ(r.vinculados, 1);
    // The only text shown is the confirmation; a completed run opens no box of its own.
    EXPECT_EQ(ui.texts().size(), 1u);  // the confirmation alone
    EXPECT_NE(ui.texts()[0].find("se realizará para el Rol de clave grabado: Mercado Libre\r"), std::string::npos);
    EXPECT_EQ(etiqueta, (Lineas{"Procesando...", ""}));
    // Committed: read from another transaction.
    const std::string donde = " WHERE TIENDA_LINEA_ID = " + s(cuenta) + " AND ARTICULO_ID = " + s(taza);
    // Both user fields carry SYSDBA, and the time comes from the fake clock set above.
    EXPECT_EQ(valor("SELECT USUARIO_CREADOR || '/' || USUARIO_ULT_MODIF || '/' || FECHA_HORA_CREACION FROM "
                    "ZELTAR_ARTICULOS" + donde),
              "SYSDBA/SYSDBA/2026-03-10 09:00:00.0000");
    EXPECT_EQ(valor("SELECT VALIDADO FROM ZELTAR_CATEGORIAS_ARTICULOS" + donde), "S");
    EXPECT_EQ(valor("SELECT ARTICULO_ID || '/' || CLAVE_ORDAXIS FROM ZELTAR_ROLES_CLAVE_ARTS WHERE ROL_CLAVE_ART_ID = " +
                    s(fila)),
              s(taza) + "/TAZA-1");
    // The commit is followed by a restart, so the dialog can keep using the transaction.
    EXPECT_TRUE(trTrans.isActive());

    // A second run finds no product left without an article.
    const ResultadoVinculacion otra = vincula(false);
    EXPECT_EQ(otra.procesados, 0);
}

TEST_F(VinculaTest, SkusThatCannotBeLinkedAreReportedAndWriteNothing) {
    // VASO-1 exists only under the other role, which gives the different-role error.
    articulo("Vaso rojo", "VASO-1", otroRol);
    const int64_t jarra = articulo("Jarra", "JARRA-1", rol);
    const int64_t variante = articulo("Playera talla M", "PLAY-M", rol);
    // Committed before the run, so the checks for an article already registered and for a variant
    // find these rows.
    sembrar([&](db::Transaction& tr) {
        // The jarra is already a single article of the account; the playera is in one of its
        // Mercado Libre variants and still in its list.
        db::Query(tr, "INSERT INTO ZELTAR_ARTICULOS (ZELTAR_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID, USUARIO_CREADOR) "
                      "VALUES (GEN_ID(ID_CATALOGOS, 1), " + s(jarra) + ", " + s(cuenta) + ", 'PRUEBA')")
            .execute();
        db::Query(tr, "INSERT INTO ZELTAR_VARIANTES_ML_ENC (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID, ML_ID) "
                      "VALUES (GEN_ID(ID_CATALOGOS, 1), 'Playera', " + s(cuenta) + ", 'MLM1')")
            .execute();
        db::Query(tr, "INSERT INTO ZELTAR_VARIANTES_ML_DET (VARIANTE_DET_ID, VARIANTE_ENC_ID, ARTICULO_ID) "
                      "SELECT GEN_ID(ID_CATALOGOS, 1), VARIANTE_ENC_ID, " + s(variante) +
                      " FROM ZELTAR_VARIANTES_ML_ENC WHERE TIENDA_ID = " + s(cuenta))
            .execute();
        db::Query(tr, "INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, "
                      "TIENDA_LINEA_ID, VALIDADO) VALUES (GEN_ID(ID_CATALOGOS, 1), " + s(variante) + ", " +
                      s(cuenta) + ", 'S')")
            .execute();
    });
    struct Caso {
        std::string sku, error;
    };
    const std::vector<Caso> casos = {
        {"VASO-1", "El SKU del producto VASO-1 existe en Ordaxis en un Rol de clave distinto al seleccionado. | "},
        {"NUEVO-1", "El SKU del producto NUEVO-1 no existe en Ordaxis. | "},
        {"JARRA-1", "El artículo ya se encuentra registrado. | "},
        {"PLAY-M", "El artículo ya fue registrado como variante. | "},
        // A SKU longer than a key reaches the run shortened; as a key it would name another product.
        {"ABCDEFGHIJKLMNO..+20", "El SKU del atributo excede los 20 caracteres permitidos por Ordaxis. | "},
    };
    Lineas esperado;
    for (const Caso& c : casos) {
        producto(cuenta, c.sku, "Producto " + c.sku);
        esperado.push_back("Producto: Producto " + c.sku + " SKU: " + c.sku);
        esperado.push_back("--*Error : " + c.error);
    }
    // An article that really has the shortened key under the saved role, so only the length check
    // keeps the product from linking to it.
    articulo("Otro", "ABCDEFGHIJKLMNO..+20", rol);
    const int64_t articulos = cuantos("ARTICULOS");

    // Creation is off, so NUEVO-1 is reported as not existing instead of being created.
    const ResultadoVinculacion r = vincula(false);

    esperado.insert(esperado.end(), {"Artículos procesados: 5", "Artículos vinculados: 0", "Artículos con errores: 5"});
    EXPECT_EQ(r.log, esperado);
    EXPECT_EQ(cuantos("ARTICULOS"), articulos);
    // Only the jarra's row seeded above remains; no product was linked.
    EXPECT_EQ(cuantos("ZELTAR_ARTICULOS WHERE TIENDA_LINEA_ID = " + s(cuenta)), 1);
    EXPECT_EQ(cuantos("ZELTAR_ROLES_CLAVE_ARTS WHERE ARTICULO_ID IS NOT NULL AND TIENDA_ID = " + s(cuenta)), 0);
    // The variant's article left the list and is excluded as such.
    EXPECT_EQ(cuantos("ZELTAR_CATEGORIAS_ARTICULOS WHERE TIENDA_LINEA_ID = " + s(cuenta)), 0);
    EXPECT_EQ(valor("SELECT USUARIO_CREADOR FROM ZELTAR_ARTICULOS_EXCLUIDOS WHERE TIENDA_LINEA_ID = " + s(cuenta) +
                    " AND ARTICULO_ID = " + s(variante)),
              "VARIANTE");
}

TEST_F(VinculaTest, ACreatedArticleTakesTheStoreNameInCapitalsTheDefaultTaxThePriceLessTaxAndTheSavedRolesKey) {
    // An Amazon account by groups with the saved role, checking that "AM" is accepted as well.
    const int amazon = cuentaDe("AM", "G");
    const int64_t fila = producto(amazon, "CAM-PRO-1", "Cámara pro ñandú", "116");
    ui.setNow(std::chrono::sys_days{std::chrono::year{2026} / 3 / 10} + std::chrono::hours{9});

    const ResultadoVinculacion r = vincula(true, amazon, "AM");

    ASSERT_EQ(r.fin, FinVinculacion::Completa);
    EXPECT_EQ(r.log[1], "---Vinculado : El producto Ordaxis se vinculo por el SKU: CAM-PRO-1");
    const std::string id = valor("SELECT ARTICULO_ID FROM ZELTAR_ROLES_CLAVE_ARTS WHERE ROL_CLAVE_ART_ID = " + s(fila));
    const std::string a = " WHERE ARTICULO_ID = " + id;
    // The name is in upper case with its accented letters kept, the status is 'A', and
    // NOTAS_VENTAS is empty rather than NULL.
    EXPECT_EQ(valor("SELECT NOMBRE || '/' || ESTATUS || '/' || COALESCE(CAST(NOTAS_VENTAS AS VARCHAR(10)), '<nulo>') "
                    "FROM ARTICULOS" + a), "CÁMARA PRO ÑANDÚ/A/");
    // Tax 1 is the default that nuevaCuenta sets.
    EXPECT_EQ(valor("SELECT IMPUESTO_ID || '/' || TIPO_SELECCION FROM IMPUESTOS_ARTICULOS" + a), "1/T");
    // 116 with the 16 % tax taken off gives 100.00 in the account's price list.
    EXPECT_EQ(valor("SELECT PRECIO_EMPRESA_ID || '/' || CAST(PRECIO AS NUMERIC(18,2)) || '/' || MONEDA_ID || '/' || "
                    "FECHA_HORA_ULT_MODIF FROM PRECIOS_ARTICULOS" + a),
              s(lista) + "/100.00/1/2026-03-10 09:00:00.0000");
    EXPECT_EQ(valor("SELECT CLAVE_ARTICULO || '/' || ROL_CLAVE_ART_ID FROM CLAVES_ARTICULOS" + a), "CAM-PRO-1/" + s(rol));
    EXPECT_EQ(valor("SELECT CLAVE_ORDAXIS FROM ZELTAR_ROLES_CLAVE_ARTS WHERE ROL_CLAVE_ART_ID = " + s(fila)), "CAM-PRO-1");
    EXPECT_EQ(cuantos("ZELTAR_ARTICULOS" + a + " AND TIENDA_LINEA_ID = " + s(amazon)), 1);
    EXPECT_EQ(cuantos("ZELTAR_CATEGORIAS_ARTICULOS" + a + " AND TIENDA_LINEA_ID = " + s(amazon)), 1);
}

TEST_F(VinculaTest, ACreatedArticlesPriceKeepsItsDecimalsUnderACommaDecimalLocale) {
    producto(cuenta, "GORRA-DEC", "Gorra decimal", "116.5");
    const sorvex::test::LocaleComaDecimal coma;
    // Only meaningful under a comma-decimal locale, where a locale-dependent parse of "116.5"
    // would lose the decimals.
    ASSERT_TRUE(coma.activo()) << "no comma-decimal locale on this machine (scripts/install-deps makes one)";

    // 116.5 / 1.16 = 100.431..., stored as 100.43.
    ASSERT_EQ(vincula(true).fin, FinVinculacion::Completa);

    // 116.5 with its 16 % tax taken off.
    EXPECT_EQ(valor("SELECT CAST(P.PRECIO AS NUMERIC(18,2)) FROM PRECIOS_ARTICULOS P JOIN ARTICULOS A "
                    "ON A.ARTICULO_ID = P.ARTICULO_ID WHERE A.NOMBRE = 'GORRA DECIMAL'"),
              "100.43");
}

TEST_F(VinculaTest, ACreationThatCannotBeMadeIsLoggedAndLeavesNoRowOfTheArticle) {
    struct Caso {
        std::string nombre;
        std::function<void(db::Transaction&)> prepara;
        std::string error;  // after "Producto no creado:  "
        std::string caja;   // the start of the box shown, if any
    };
    const std::vector<Caso> casos = {
        {"Playera roja", [](db::Transaction& tr) { seed::article(tr, {.name = "PLAYERA ROJA"}); },
         "El nombre del producto ya se encuentra registrado en Ordaxis.", ""},
        {"Gorra azul", [&](db::Transaction& tr) {
             seed::article(tr, {.name = "GORRA AZUL"});
             tr.executeImmediate("UPDATE IMPUESTOS SET ES_PREDET = 'N'");
             tr.executeImmediate("UPDATE ZELTAR_TIENDAS_LINEA SET PRECIO_EMPRESA_ID = 0 WHERE TIENDA_LINEA_ID = " +
                                 s(cuenta));
         },
         "El nombre del producto ya se encuentra registrado en Ordaxis.", ""},
        {"Gorra", [](db::Transaction& tr) { tr.executeImmediate("UPDATE IMPUESTOS SET ES_PREDET = 'N'"); },
         "Indique un impuesto predeterminado en Ordaxis", ""},
        {"Gorra", [&](db::Transaction& tr) {
             tr.executeImmediate("UPDATE ZELTAR_TIENDAS_LINEA SET PRECIO_EMPRESA_ID = 0 WHERE TIENDA_LINEA_ID = " +
                                 s(cuenta));
         },
         "El precio de lista no ha sido configurado.", ""},
        {"Gorra", [](db::Transaction& tr) { seed::failProcedure(tr, "ARTICULOS_BI", 0, "Artículo rechazado"); }, "",
         "Error1: "},
        {"Gorra", [](db::Transaction& tr) { seed::failProcedure(tr, "PRECIO_CON_IMPTO", 0, "Sin precio"); }, "",
         "Error3: "},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.error + c.caja);
        // Each case starts from a new account, role and price list, and from the default tax
        // restored.
        nuevaCuenta();
        sembrar(c.prepara);
        producto(cuenta, "GORRA-1", c.nombre, "116");
        const int64_t articulos = cuantos("ARTICULOS"), impuestos = cuantos("IMPUESTOS_ARTICULOS"),
                      precios = cuantos("PRECIOS_ARTICULOS"), claves = cuantos("CLAVES_ARTICULOS");
        // Cleared so the box count below covers this case alone.
        ui = testkit::FakeUi();

        const ResultadoVinculacion r = vincula(true);

        EXPECT_EQ(r.log[1], "--*Error : Producto no creado:  " + c.error + " | ");
        EXPECT_EQ(r.conErrores, 1);
        // A failed creation is undone alone; the run still completes and commits.
        EXPECT_EQ(r.fin, FinVinculacion::Completa);
        EXPECT_EQ(cuantos("ARTICULOS"), articulos);
        EXPECT_EQ(cuantos("IMPUESTOS_ARTICULOS"), impuestos);
        EXPECT_EQ(cuantos("PRECIOS_ARTICULOS"), precios);
        EXPECT_EQ(cuantos("CLAVES_ARTICULOS"), claves);
        EXPECT_EQ(cuantos("ZELTAR_ARTICULOS WHERE TIENDA_LINEA_ID = " + s(cuenta)), 0);
        const Lineas cajas = ui.texts();
        // The confirmation always comes first; only the box-reporting cases add a second text.
        ASSERT_EQ(cajas.size(), c.caja.empty() ? 1u : 2u);  // the confirmation, then the box
        if (!c.caja.empty()) { EXPECT_EQ(cajas[1].rfind(c.caja, 0), 0u) << cajas[1]; }
    }
}

TEST_F(VinculaTest, ADatabaseErrorHalfwayLeavesNothingOfTheRunCreatedArticlesIncluded) {
    const int64_t taza = articulo("Taza azul", "TAZA-1", rol);
    const int64_t vaso = articulo("Vaso azul", "VASO-1", rol);
    // The one SKU of the program that creates its article: no other test may meet its key.
    producto(cuenta, "PLATO-NUEVO-1", "Plato nuevo", "58");
    producto(cuenta, "TAZA-1", "Taza azul");
    const int64_t bloqueada = producto(cuenta, "VASO-1", "Vaso azul");
    const int64_t articulos = cuantos("ARTICULOS");
    // Another user holds the third working row.
    auto otra = db_->connect();
    db::Transaction bloqueo(*otra, configurator::opcionesTransaccion());
    bloqueo.start();
    bloqueo.executeImmediate("UPDATE ZELTAR_ROLES_CLAVE_ARTS SET VALOR_ADICIONAL = '1' WHERE ROL_CLAVE_ART_ID = " +
                             s(bloqueada));

    const ResultadoVinculacion r = vincula(true);

    EXPECT_EQ(r.fin, FinVinculacion::Fallida);
    ASSERT_EQ(ui.texts().size(), 2u);
    // The failure box carries the "N: " prefix before the database's text.
    EXPECT_EQ(ui.texts()[1].rfind("N: ", 0), 0u) << ui.texts()[1];
    EXPECT_EQ(etiqueta, (Lineas{"Procesando...", ""}));
    ASSERT_TRUE(trTrans.isActive());
    {
        // Rolled back, not merely uncommitted: the dialog's next commit cannot carry any of it.
        db::Query q(trTrans, "SELECT (SELECT COUNT(*) FROM ARTICULOS), (SELECT COUNT(*) FROM ZELTAR_ARTICULOS "
                             "WHERE TIENDA_LINEA_ID = " + s(cuenta) + ") FROM RDB$DATABASE");
        q.execute();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.field(0).asInt(), articulos);
        EXPECT_EQ(q.field(1).asInt(), 0);
    }
    EXPECT_EQ(cuantos("ARTICULOS"), articulos);
    // The key of the created article is gone too, so nothing of the creation remains.
    EXPECT_EQ(cuantos("CLAVES_ARTICULOS WHERE CLAVE_ARTICULO = 'PLATO-NUEVO-1'"), 0);
    EXPECT_EQ(cuantos("ZELTAR_ARTICULOS WHERE TIENDA_LINEA_ID = " + s(cuenta)), 0);
    EXPECT_EQ(cuantos("ZELTAR_CATEGORIAS_ARTICULOS WHERE TIENDA_LINEA_ID = " + s(cuenta)), 0);
    EXPECT_EQ(cuantos("ZELTAR_ROLES_CLAVE_ARTS WHERE ARTICULO_ID IS NOT NULL AND TIENDA_ID = " + s(cuenta)), 0);

    // Once the row is free the same run links all three.
    bloqueo.rollback();
    const ResultadoVinculacion otraVez = vincula(true);
    // Plato is created and linked; taza and vaso are linked by key.
    EXPECT_EQ(otraVez.vinculados, 3);
    // Only the plato adds an article; the other two already existed.
    EXPECT_EQ(cuantos("ARTICULOS"), articulos + 1);
    EXPECT_EQ(cuantos("ZELTAR_CATEGORIAS_ARTICULOS WHERE TIENDA_LINEA_ID = " + s(cuenta) + " AND ARTICULO_ID IN (" +
                      s(taza) + ", " + s(vaso) + ")"),
              2);
}

TEST_F(VinculaTest, BeforeAnyDownloadTheLogCountsNothingAndANoChangesNothing) {
    testkit::FakeUi no;
    // The confirmation is answered No, so the run must stop with nothing written.
    no.answerNext(false);
    producto(cuenta, "TAZA-1", "Taza azul");
    articulo("Taza azul", "TAZA-1", rol);
    EXPECT_EQ(VinculaProductos(trTrans, no, "M2", cuenta, false, nullptr).fin, FinVinculacion::Rechazada);
    EXPECT_EQ(cuantos("ZELTAR_ARTICULOS WHERE TIENDA_LINEA_ID = " + s(cuenta)), 0);

    // A new "M" account with no working rows.
    const int vacia = cuentaDe("M", "G");
    const ResultadoVinculacion r = vincula(true, vacia, "M");
    EXPECT_EQ(r.fin, FinVinculacion::Completa);
    // An empty run still completes and logs its three totals as zero.
    EXPECT_EQ(r.log, (Lineas{"Artículos procesados: 0", "Artículos vinculados: 0", "Artículos con errores: 0"}));
}

}  // namespace
}  // namespace sorvex::articles::test
