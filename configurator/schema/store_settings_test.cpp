// The store-settings datasets and their checks on a company database with the schema installed.
#include "configurator/schema/store_settings.h"

#include <gtest/gtest.h>

#include <functional>

#include "configurator/schema/schedule_datasets.h"
#include "tests/support/fake_ui.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"

namespace sorvex::schema {
namespace {

using testkit::seed::paymentForm;
using testkit::seed::paymentReference;

// Fixture for every test: a fresh schema database, one connection and a read-committed transaction
// `tr`. Tests that commit must start `tr` again before using it.
class DatasetsTest : public ::testing::Test {
protected:
    void SetUp() override { tr.start(); }

    // Returns the first column of the first row as an integer, or -1 when the query returns no
    // row. A COUNT always yields 0 or more, so -1 can only mean the query found nothing.
    int64_t unaFila(const std::string& sql) {
        db::Query q(tr, sql);
        q.execute();
        return q.next() ? q.field(0).asInt() : -1;
    }
    // Reads through the transaction it is given, so a test can choose which snapshot to look at.
    // The "<ninguna>" marker keeps a missing row apart from a stored empty string.
    std::string texto(const std::string& sql, db::Transaction& t) {
        db::Query q(t, sql);
        q.execute();
        return q.next() ? q.field(0).asString() : "<ninguna>";
    }

    // Members are built in declaration order: the database exists before `connect()`, and the
    // connection before the transaction that refers to it. Reordering these lines would bind `tr`
    // to an unbuilt connection.
    testkit::SchemaDatabase base;
    std::unique_ptr<db::Connection> con = base.connect();
    db::Transaction tr{*con, {db::Isolation::ReadCommitted, false, 0}};
    // The fake UI records every box shown; `texts()` returns their messages in order, which is
    // what the assertions compare.
    testkit::FakeUi ui;
};

// ---- Save checks ---------------------------------------------------------------------------

struct CasoCheck {
    // One save-check case. `prepara` seeds the database, the page state and the row. `ok`,
    // `mensaje` and `foco` are the expected result. `revisa`, when not null, inspects the row the
    // check has modified.
    const char* nombre;
    const char* codigo;
    std::function<void(db::Transaction&, EstadoPagina&, FilaDatos&)> prepara;
    bool ok;
    const char* mensaje;
    const char* foco;
    std::function<void(const FilaDatos&, db::Transaction&)> revisa;
};

// Creates a payment form named `nombre` and attaches each listed reference to it, so a case can
// give a form some, all or none of the references its account requires.
void formaConReferencias(db::Transaction& tr, const std::string& nombre, std::vector<std::string> refs) {
    const int64_t id = paymentForm(tr, nombre);
    for (const auto& r : refs) paymentReference(tr, id, r);
}

// The Mercado Libre reference message, compared character for character, including its ending.
const char* kRefsML = "Registre en Ordaxis las referencias “MercadoPagoID” y “MercadoLibreID” para la forma de cobro seleccionada..";

// Table-driven: each case runs one account's check against a page state and row prepared for it,
// then compares the result and, optionally, the fields the check wrote.
TEST_F(DatasetsTest, LosChecksDeLaFamiliaConviertenYRechazanComoDiceSuCuenta) {
    const std::vector<CasoCheck> casos = {
        {"ML1 venta mostrador sin forma de cobro", "M",
         [](auto&, EstadoPagina& e, FilaDatos&) { e.texto["dbcTipoDoctoMercado"] = "V"; }, false,
         "La forma de cobro no ha sido seleccionada.", "dblFormaCobro", nullptr},
        {"ML1 forma de cobro con una sola referencia", "M",
         [](auto& t, EstadoPagina& e, FilaDatos&) {
             // Only one of the two Mercado Libre references is present, so the check refuses. It
             // names no control to focus.
             formaConReferencias(t, "Tarjeta ML", {"mercadolibreid"});
             e.texto["dbcTipoDoctoMercado"] = "V";
             e.texto["dblFormaCobro"] = "Tarjeta ML";
         },
         false, kRefsML, "", nullptr},
        {"ML1 con ambas referencias en cualquier caso", "M",
         [](auto& t, EstadoPagina& e, FilaDatos&) {
             // The references are stored in different letter cases and the check still accepts
             // them, so the reference match ignores case.
             formaConReferencias(t, "Tarjeta ML", {"MERCADOLIBREID", "mercadopagoid"});
             e.texto["dbcTipoDoctoMercado"] = "V";
             e.texto["dblFormaCobro"] = "Tarjeta ML";
         },
         true, "", "",
         [](const FilaDatos& f, db::Transaction&) {
             // A count-sale check resolves the chosen form's name to its id and sets the title to
             // 'NA'.
             EXPECT_GT(f.entero("FORMA_COBRO_ID"), 0);
             EXPECT_EQ(f.texto("TITULO_ARTICULO"), "NA");
         }},
        {"ML2 enfoca su propia forma de cobro", "M2",
         [](auto&, EstadoPagina& e, FilaDatos&) { e.texto["dbcTipoDoctoMercado_Cta2"] = "V"; }, false,
         "La forma de cobro no ha sido seleccionada.", "dblFormaCobro_Cta2", nullptr},
        {"ML3 pone NA y vacía la descripción también para Pedido", "M3",
         [](auto&, EstadoPagina& e, FilaDatos& f) {
             // For M3 the title and description rules apply even to a 'P' (order) document type:
             // 'NA' title and an emptied NO_SINC_DESCRI_ART.
             e.texto["dbcTipoDoctoMercado_Cta3"] = "P";
             f.pon("NO_SINC_DESCRI_ART", std::string("S"));
         },
         true, "", "",
         [](const FilaDatos& f, db::Transaction&) {
             EXPECT_EQ(f.texto("TITULO_ARTICULO"), "NA");
             EXPECT_EQ(f.texto("NO_SINC_DESCRI_ART"), "");
         }},
        {"ML2 con Pedido no toca título ni descripción", "M2",
         [](auto&, EstadoPagina& e, FilaDatos& f) {
             // M2 with 'P' leaves both the title and NO_SINC_DESCRI_ART untouched.
             e.texto["dbcTipoDoctoMercado_Cta2"] = "P";
             f.pon("NO_SINC_DESCRI_ART", std::string("S"));
         },
         true, "", "",
         [](const FilaDatos& f, db::Transaction&) {
             EXPECT_EQ(f.texto("TITULO_ARTICULO"), "");
             EXPECT_EQ(f.texto("NO_SINC_DESCRI_ART"), "S");
         }},
        {"Shopify venta mostrador sin ShopifyID", "S",
         [](auto& t, EstadoPagina& e, FilaDatos&) {
             // A reference other than ShopifyID does not count, so the form is refused.
             formaConReferencias(t, "Tarjeta SH", {"OtraCosa"});
             e.texto["dbcbTipoDoctoSH"] = "V";
             e.texto["dblFormaCobroSH"] = "Tarjeta SH";
         },
         false, "Registre en Ordaxis la referencia “ShopifyID” para la forma de cobro seleccionada..", "", nullptr},
        {"Shopify Pedido no pide forma de cobro", "S",
         [](auto&, EstadoPagina& e, FilaDatos&) { e.texto["dbcbTipoDoctoSH"] = "P"; }, true, "", "", nullptr},
        {"Amazon sin AmazonFechaCompra", "AM",
         [](auto& t, EstadoPagina& e, FilaDatos&) {
             // Amazon requires two references. Its message is expected with a single final period,
             // unlike the Mercado Libre text.
             formaConReferencias(t, "Tarjeta AM", {"AmazonOrderId"});
             e.texto["dbcTipoDoctoAM"] = "V";
             e.texto["dblFormaCobroAM"] = "Tarjeta AM";
         },
         false,
         "Registre en Ordaxis las referencias “AmazonOrderId” y “AmazonFechaCompra” para la forma de cobro "
         "seleccionada.",
         "", nullptr},
        {"precios en Mercado Libre sin moneda toman la predeterminada", "M",
         [](auto&, EstadoPagina&, FilaDatos& f) { f.pon("PRECIO_EN_TIENDA", std::string("S")); }, true, "", "",
         [](const FilaDatos& f, db::Transaction&) { EXPECT_EQ(f.entero("MONEDA_ID"), testkit::seed::kNationalCurrency); }},
        {"precios en Mercado Libre sin moneda predeterminada", "M",
         [](auto& t, EstadoPagina&, FilaDatos& f) {
             // With no currency marked ES_PREDET, the default-currency look-up finds nothing.
             // PRECIO_EN_TIENDA 'S' without a chosen currency is then refused, and the focus goes
             // to the account's currency combo.
             t.executeImmediate("UPDATE MONEDAS SET ES_PREDET = 'N'");
             f.pon("PRECIO_EN_TIENDA", std::string("S"));
         },
         false, "Para la opción: Administrar precios en Mercado Libre, indique la moneda a usar.", "dblMonedaGralML",
         nullptr},
        {"precios en Amazon sin moneda predeterminada", "AM",
         [](auto& t, EstadoPagina&, FilaDatos& f) {
             t.executeImmediate("UPDATE MONEDAS SET ES_PREDET = 'N'");
             f.pon("PRECIO_EN_TIENDA", std::string("S"));
         },
         false, "Para la opción: Administrar precios en Amazon, indique la moneda a usar.", "dblMonedasAM", nullptr},
        {"la forma de cobro va antes que la moneda", "M",
         [](auto& t, EstadoPagina& e, FilaDatos& f) {
             // Both the payment form and the currency fail here. Only the payment-form message
             // comes back, which fixes the order of the check's steps.
             t.executeImmediate("UPDATE MONEDAS SET ES_PREDET = 'N'");
             f.pon("PRECIO_EN_TIENDA", std::string("S"));
             e.texto["dbcTipoDoctoMercado"] = "V";
         },
         false, "La forma de cobro no ha sido seleccionada.", "dblFormaCobro", nullptr},
        {"crear cliente nuevo guarda CLIENTE_ID 0", "M",
         [](auto&, EstadoPagina& e, FilaDatos& f) {
             // A NULL CLIENTE_ID plus the create-customer radio must become 0, not NULL, with
             // OPCION_CLIENTE_PED 'N'.
             f.ponNulo("CLIENTE_ID");
             e.marcado["rbCreaCliM"] = true;
         },
         true, "", "",
         [](const FilaDatos& f, db::Transaction&) {
             EXPECT_FALSE(f.esNulo("CLIENTE_ID"));
             EXPECT_EQ(f.entero("CLIENTE_ID"), 0);
             EXPECT_EQ(f.texto("OPCION_CLIENTE_PED"), "N");
         }},
        {"Shopify 1 Token vacía KEY y SECRET", "S",
         [](auto&, EstadoPagina& e, FilaDatos& f) {
             // Access type 'T' keeps ACCESS_TOKEN and empties KEY and SECRET; the concatenation
             // asserts both are empty at once.
             e.texto["dbcbTipoAccesoSH"] = "T";
             f.pon("KEY", std::string("k"));
             f.pon("SECRET", std::string("s"));
             f.pon("ACCESS_TOKEN", std::string("a"));
         },
         true, "", "",
         [](const FilaDatos& f, db::Transaction&) {
             EXPECT_EQ(f.texto("TIPO_ACCESO"), "T");
             EXPECT_EQ(f.texto("KEY") + f.texto("SECRET"), "");
             EXPECT_EQ(f.texto("ACCESS_TOKEN"), "a");
         }},
        {"Shopify 1 credenciales del cliente vacía ACCESS_TOKEN", "S",
         [](auto&, EstadoPagina& e, FilaDatos& f) {
             // Access type 'C' is the reverse case: KEY is kept and ACCESS_TOKEN is emptied.
             e.texto["dbcbTipoAccesoSH"] = "C";
             f.pon("KEY", std::string("k"));
             f.pon("ACCESS_TOKEN", std::string("a"));
         },
         true, "", "",
         [](const FilaDatos& f, db::Transaction&) {
             EXPECT_EQ(f.texto("TIPO_ACCESO"), "C");
             EXPECT_EQ(f.texto("ACCESS_TOKEN"), "");
             EXPECT_EQ(f.texto("KEY"), "k");
         }},
        {"Shopify 2 toma el tipo de acceso de su fila", "S2",
         [](auto&, EstadoPagina& e, FilaDatos& f) {
             // The page combo says 'T', but the row's TIPO_ACCESO 'C' decides for S2. That is why
             // ACCESS_TOKEN, not KEY, ends up empty.
             e.texto["dbcbTipoAccesoSHCta2"] = "T";
             f.pon("TIPO_ACCESO", std::string("C"));
             f.pon("KEY", std::string("k"));
             f.pon("ACCESS_TOKEN", std::string("a"));
         },
         true, "", "",
         [](const FilaDatos& f, db::Transaction&) {
             EXPECT_EQ(f.texto("ACCESS_TOKEN"), "");
             EXPECT_EQ(f.texto("KEY"), "k");
         }},
        {"WooCommerce sin envío por bloques guarda N", "O",
         [](auto&, EstadoPagina& e, FilaDatos&) { e.marcado["RadioButton40"] = false; }, true, "", "",
         [](const FilaDatos& f, db::Transaction&) { EXPECT_EQ(f.texto("ARTICULOS_BLOQUES"), "N"); }},
        {"Magento con forma de cobro desconocida avisa y sigue", "G",
         [](auto&, EstadoPagina& e, FilaDatos& f) {
             // Magento: an unknown payment-form name does not refuse the post. The previous
             // FORMA_COBRO_ID of 77 stays and a warning is returned.
             e.texto["dbcTipoDoctoECM"] = "V";
             e.texto["dblFormaCobroECM"] = "No existe";
             f.pon("FORMA_COBRO_ID", int64_t{77});
         },
         true, "", "",
         [](const FilaDatos& f, db::Transaction&) { EXPECT_EQ(f.entero("FORMA_COBRO_ID"), 77); }},
        {"un nombre de cliente repetido da el primero", "E",
         [](auto& t, EstadoPagina& e, FilaDatos&) {
             // Two customers share a name. The test expects the lowest CLIENTE_ID, taken with MIN
             // below.
             testkit::seed::customer(t, {.name = "Repetido"});
             testkit::seed::customer(t, {.name = "Repetido"});
             e.marcado["RadioButton36"] = true;
             e.texto["wwDBLookupCombo9"] = "Repetido";
         },
         true, "", "",
         [](const FilaDatos& f, db::Transaction& t) {
             db::Query q(t, "SELECT MIN(CLIENTE_ID) FROM CLIENTES WHERE NOMBRE = 'Repetido'");
             q.execute();
             q.next();
             EXPECT_EQ(f.entero("CLIENTE_ID"), q.field(0).asInt());
         }},
        {"un combo vacío deja el id", "L",
         [](auto&, EstadoPagina&, FilaDatos& f) { f.pon("PRECIO_EMPRESA_ID", int64_t{55}); }, true, "", "",
         [](const FilaDatos& f, db::Transaction&) { EXPECT_EQ(f.entero("PRECIO_EMPRESA_ID"), 55); }},
    };
    // Each case runs inside the savepoint "CASO" and is rolled back at the end. Seeded forms,
    // customers and the ES_PREDET update therefore never reach the next case.
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        tr.savepoint("CASO");
        EstadoPagina estado;
        FilaDatos fila;
        // The row starts with an account id, as a loaded row would.
        fila.pon("TIENDA_LINEA_ID", int64_t{424242});
        caso.prepara(tr, estado, fila);
        Consultas consultas(tr);
        // The look-ups use the same transaction, so they see the rows `prepara` seeded before the
        // savepoint is rolled back.
        const auto r = VerificaCuenta(descriptor(caso.codigo), estado, fila, consultas);
        EXPECT_EQ(r.ok, caso.ok);
        EXPECT_EQ(r.mensaje, caso.mensaje);
        EXPECT_EQ(r.foco, caso.foco);
        if (caso.revisa) caso.revisa(fila, tr);
        // Magento is the only account here expected to warn. Other cases do not assert their
        // `avisos`.
        if (std::string(caso.codigo) == "G") {
            EXPECT_EQ(r.avisos, std::vector<std::string>{"La forma de cobro seleccionada es incorrecta."});
        }
        tr.rollbackToSavepoint("CASO");
    }
}

// A refused check shows its single box, throws PostCancelado and inserts nothing: the table stays
// empty even though the default row was prepared.
TEST_F(DatasetsTest, UnChequeoRechazadoNoEscribeNada) {
    CuentaTienda cuenta(descriptor("M"), tr);
    ASSERT_FALSE(cuenta.abre());
    cuenta.insertaPredeterminada();
    EstadoPagina estado;
    estado.texto["dbcTipoDoctoMercado"] = "V";
    EXPECT_THROW(cuenta.post(estado, ui), PostCancelado);
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"La forma de cobro no ha sido seleccionada."});
    EXPECT_EQ(unaFila("SELECT COUNT(*) FROM ZELTAR_TIENDAS_LINEA"), 0);
}

// Every account takes over the stored synchronisation option, which the article-selection dialog
// writes while the page stays open; a row not stored yet is saved with an empty option.
TEST_F(DatasetsTest, CadaCuentaConservaLaOpcionSincronizarGuardadaPorOtraTransaccion) {
    // Runs against every descriptor in turn, each starting with no stored row for its store code.
    for (const auto& d : descriptores()) {
        SCOPED_TRACE(d.codigo);
        CuentaTienda cuenta(d, tr);
        ASSERT_FALSE(cuenta.abre());
        cuenta.insertaPredeterminada();
        cuenta.fila.pon("OPCION_SINCRONIZAR", std::string("Z"));
        cuenta.post({}, ui);
        // The 'Z' put in the buffer does not survive: the read-back row has an empty option.
        EXPECT_EQ(cuenta.fila.texto("OPCION_SINCRONIZAR"), "");
        // Committing lets the second transaction below update the same row. Under read-committed,
        // `tr` then sees that change after restarting.
        tr.commit();
        tr.start();
        ASSERT_TRUE(cuenta.abre());
        {
            // The other transaction stores 'A' while `cuenta.fila` still holds the value read
            // before, just as the article-selection dialog would.
            db::Transaction otra(*con);
            otra.start();
            db::Query q(otra, "UPDATE ZELTAR_TIENDAS_LINEA SET OPCION_SINCRONIZAR = 'A' WHERE TIENDA = :T");
            q.setParam("T", d.codigo);
            q.execute();
            otra.commit();
        }
        // This second post updates by id and must keep the stored 'A' instead of the buffer's old
        // option.
        cuenta.post({}, ui);
        tr.commit();
        tr.start();
        EXPECT_EQ(texto("SELECT OPCION_SINCRONIZAR FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = '" + d.codigo + "'", tr),
                  "A");
    }
    // No account shows any box on these posts with an empty page state.
    EXPECT_TRUE(ui.boxes().empty());
}

// For AM, CLIENTE_IDENTIFICADOR, TOKEN and ACCESS_TOKEN are written outside the page. The update
// triggered by a URL change must leave them as the other transaction stored them.
TEST_F(DatasetsTest, ElUpdateDeAmazonNoTocaLasColumnasDelEnlace) {
    CuentaTienda cuenta(descriptor("AM"), tr);
    // The return value is ignored: the AM row does not exist yet, and the default row is inserted
    // next.
    cuenta.abre();
    cuenta.insertaPredeterminada();
    cuenta.post({}, ui);
    tr.commit();
    tr.start();
    ASSERT_TRUE(cuenta.abre());
    {
        db::Transaction otra(*con);
        otra.start();
        otra.executeImmediate(
            "UPDATE ZELTAR_TIENDAS_LINEA SET CLIENTE_IDENTIFICADOR = 'ID1', TOKEN = 'TK', ACCESS_TOKEN = 'S' "
            "WHERE TIENDA = 'AM'");
        otra.commit();
    }
    cuenta.fila.pon("URL", std::string("https://amazon.invalid"));
    cuenta.post({}, ui);
    tr.commit();
    tr.start();
    // One concatenated value checks all three link columns and the new URL together.
    EXPECT_EQ(texto("SELECT CLIENTE_IDENTIFICADOR || TOKEN || ACCESS_TOKEN || URL FROM ZELTAR_TIENDAS_LINEA", tr),
              "ID1TKShttps://amazon.invalid");
}

// ---- Warehouse lists -----------------------------------------------------------------------

TEST_F(DatasetsTest, UnAlmacenRepetidoSeRechazaConElTextoDeLaCuentaOElDeLaBase) {
    // One warehouse is seeded; each account then tries to list it twice under account id 9000.
    const int64_t almacen = testkit::seed::warehouse(tr, "Bodega Norte");
    for (const char* codigo : {"S", "O4", "AM"}) {
        SCOPED_TRACE(codigo);
        tr.savepoint("CASO");
        // A fresh fake UI per case, shadowing the fixture's, so `texts()` holds only this case's
        // boxes.
        testkit::FakeUi ui;
        ListaAlmacenes lista(descriptor(codigo), tr);
        lista.abre(9000);
        lista.agrega();
        lista.eligeAlmacen("Bodega Norte");
        lista.post(9000, ui);
        // The first post resolves the chosen name to the seeded warehouse's ALMACEN_ID.
        EXPECT_EQ(lista.filas[0].almacenId, almacen);
        lista.agrega();
        lista.eligeAlmacen("Bodega Norte");
        const bool traduce = std::string(codigo) == "S";
        // Of these codes only S translates the duplicate into PostCancelado with the plain text.
        // O4 and AM let the database error naming ZELTAR_TIENDAS_ALMACENES_IDX1 through, without a
        // box.
        try {
            lista.post(9000, ui);
            ADD_FAILURE() << "se aceptó el almacén repetido";
        } catch (const PostCancelado& e) {
            EXPECT_TRUE(traduce);
            EXPECT_EQ(ui.texts(), std::vector<std::string>{"El almacén ya se encuentra registrado."});
        } catch (const db::Error& e) {
            EXPECT_FALSE(traduce);
            EXPECT_NE(std::string(e.what()).find("ZELTAR_TIENDAS_ALMACENES_IDX1"), std::string::npos);
            EXPECT_TRUE(ui.boxes().empty());
        }
        // Either way, the refused row stays pending in the list and only the first row counts as
        // stored.
        EXPECT_TRUE(lista.filas[1].pendiente);
        EXPECT_EQ(CuentaAlmacenes(tr, 9000), 1);
        tr.rollbackToSavepoint("CASO");
    }
}

// A new row with no warehouse still posts: it gets a positive id and the account's id 777.
// CuentaAlmacenes counts only rows that have a warehouse, so the result is 0.
TEST_F(DatasetsTest, UnaFilaNuevaRecibeSuIdYElDeLaCuentaAunSinAlmacen) {
    ListaAlmacenes lista(descriptor("L"), tr);
    lista.abre(777);
    lista.agrega();
    lista.post(777, ui);
    EXPECT_GT(lista.filas[0].tiendaAlmacenId, 0);
    EXPECT_EQ(unaFila("SELECT TIENDA_LINEA_ID FROM ZELTAR_TIENDAS_ALMACENES WHERE ALMACEN_ID IS NULL"), 777);
    EXPECT_EQ(CuentaAlmacenes(tr, 777), 0);
    // Only a count of exactly 1 takes the singular "almacén"; 0 and 3 both read "almacenes".
    EXPECT_EQ(TextoAlmacenes(0), "0 almacenes");
    EXPECT_EQ(TextoAlmacenes(1), "1 almacén");
    EXPECT_EQ(TextoAlmacenes(3), "3 almacenes");
}

TEST_F(DatasetsTest, AlGuardarSoloQuedanLasFilasQueNombranUnAlmacen) {
    const int64_t norte = testkit::seed::warehouse(tr, "Bodega Norte");
    const int64_t sur = testkit::seed::warehouse(tr, "Bodega Sur");
    // Stored earlier: one good row and two without warehouse, one of them of another account.
    db::Query ins(tr, "INSERT INTO ZELTAR_TIENDAS_ALMACENES (TIENDA_ALMACEN_ID, TIENDA_LINEA_ID, ALMACEN_ID) "
                      "VALUES (:ID, :CUENTA, :ALMACEN)");
    // Seeds rows 91 and 92 for account 555 and row 93 for account 556. A warehouse of 0 stands for
    // NULL through `setNull` below.
    for (const auto& [id, cuenta, almacen] : {std::tuple<int64_t, int64_t, int64_t>{91, 555, norte}, {92, 555, 0},
                                              {93, 556, 0}}) {
        ins.setParam("ID", id);
        ins.setParam("CUENTA", cuenta);
        if (almacen) ins.setParam("ALMACEN", almacen); else ins.setNull("ALMACEN");
        ins.execute();
    }
    ListaAlmacenes lista(descriptor("L"), tr);
    lista.abre(555);
    // Opening 555 loads both of its stored rows, including the one without a warehouse.
    ASSERT_EQ(lista.filas.size(), 2u);
    // New rows: one left empty, one with a name no warehouse has, one with a warehouse.
    for (const char* nombre : {"", "No existe", "Bodega Sur"}) {
        lista.agrega();
        if (*nombre) lista.eligeAlmacen(nombre);
    }
    // After saving, row 91 (norte) stays and stored row 92 is deleted. The empty new row and the
    // "No existe" row, which resolves to no warehouse, are dropped. The new Bodega Sur row is
    // posted. Result: [norte, sur].
    lista.cierraParaGuardar(555, ui);
    std::vector<int64_t> enLista;
    // `value_or(-1)` would make any surviving row without a warehouse visible in the comparison.
    for (const auto& f : lista.filas) enLista.push_back(f.almacenId.value_or(-1));
    EXPECT_EQ(enLista, (std::vector<int64_t>{norte, sur}));
    EXPECT_TRUE(lista.actual >= 0 && lista.actual < 2);
    EXPECT_EQ(unaFila("SELECT COUNT(*) FROM ZELTAR_TIENDAS_ALMACENES WHERE TIENDA_LINEA_ID = 555"), 2);
    EXPECT_EQ(unaFila("SELECT COUNT(*) FROM ZELTAR_TIENDAS_ALMACENES WHERE TIENDA_LINEA_ID = 555 AND ALMACEN_ID IS NULL"), 0);
    // Account 556's row without a warehouse is untouched, because the cleanup only reaches the
    // saved account's rows.
    EXPECT_EQ(unaFila("SELECT COUNT(*) FROM ZELTAR_TIENDAS_ALMACENES WHERE TIENDA_LINEA_ID = 556"), 1);

    // An empty list saves to nothing: no rows, no current row (-1), no stored rows and no boxes.
    ListaAlmacenes vacia(descriptor("L"), tr);
    vacia.abre(557);
    vacia.cierraParaGuardar(557, ui);
    EXPECT_TRUE(vacia.filas.empty());
    EXPECT_EQ(vacia.actual, -1);
    EXPECT_EQ(unaFila("SELECT COUNT(*) FROM ZELTAR_TIENDAS_ALMACENES WHERE TIENDA_LINEA_ID = 557"), 0);
    EXPECT_TRUE(ui.boxes().empty());
}

// ---- Schedule hours ------------------------------------------------------------------------

TEST_F(DatasetsTest, LasHorasDeUnHorarioSonValidasYUnicas) {
    // Two schedules, "A" and "P"; `GuardaFrecuencia` stores each one and fills in the
    // `frecuenciaId` used below.
    Frecuencia a{0, "A", "H", {}, false}, p{0, "P", "H", {}, false};
    GuardaFrecuencia(tr, a);
    GuardaFrecuencia(tr, p);
    HorasFrecuencia horasP(tr), horasA(tr);
    horasP.abre(p.frecuenciaId);
    horasA.abre(a.frecuenciaId);

    horasP.post(horasP.agrega("08:30"), p.frecuenciaId, ui);
    // The same hour in another schedule is accepted, because uniqueness applies within one
    // schedule.
    horasA.post(horasA.agrega("08:30"), a.frecuenciaId, ui);  // the other schedule may have it
    const auto repetida = horasP.agrega("08:30");
    // The repeat within P is refused with a box, and its row stays unstored.
    EXPECT_THROW(horasP.post(repetida, p.frecuenciaId, ui), PostCancelado);
    EXPECT_FALSE(horasP.filas[repetida].almacenada);
    // Each malformed text is refused with "La hora es incorrecta.": out-of-range hour and minute,
    // letters, empty, and a one-digit minute.
    for (const char* mala : {"25:70", "ab", "", "7:5"}) {
        SCOPED_TRACE(mala);
        horasP.filas[repetida].hora = mala;
        EXPECT_THROW(horasP.post(repetida, p.frecuenciaId, ui), PostCancelado);
    }
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"La hora ya se encuentra registrada.", "La hora es incorrecta.",
                                                    "La hora es incorrecta.", "La hora es incorrecta.",
                                                    "La hora es incorrecta."}));

    // Editing a stored hour keeps its ids.
    const FilaHora antes = horasP.filas[0];
    // A one-digit hour is accepted and, as checked after reopening, stored as "09:15".
    horasP.filas[0].hora = "9:15";
    // Posting with another schedule id (12345) still keeps the stored row's frecuenciaId and
    // frecuenciaHoraId.
    horasP.post(0, 12345, ui);
    EXPECT_EQ(horasP.filas[0].frecuenciaHoraId, antes.frecuenciaHoraId);
    EXPECT_EQ(horasP.filas[0].frecuenciaId, p.frecuenciaId);
    // Reopening shows a single row: the refused repeat was never stored, and the edit replaced the
    // stored hour instead of adding one.
    horasP.abre(p.frecuenciaId);
    ASSERT_EQ(horasP.filas.size(), 1u);
    EXPECT_EQ(horasP.filas[0].hora, "09:15");
    EXPECT_EQ(horasP.filas[0].frecuenciaHoraId, antes.frecuenciaHoraId);
}

}  // namespace
}  // namespace sorvex::schema
