// The store settings pages: loading, the controls set from the row, saving, on a company database
// with the schema installed.
#include "configurator/main/store_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "configurator/main/main_test_support.h"
#include "tests/support/seed.h"

namespace sorvex::configurator::test {
namespace {

using testkit::FakeUi;

// Members are built in declaration order, which this order depends on: the schema database first,
// then the test's own connection to it, the fake UI, the Principal (built from options for the
// database's program folder) and last the pages, whose constructor registers every loader on that
// Principal before SetUp starts it.
class PaginasTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Starting up runs every registered loader, so each page already holds a loaded account
        // row and an open group transaction when a test body begins.
        principal.Arranca();
        // A box at start-up means some loader reported a failure; its first text is printed so the
        // failing store can be seen.
        ASSERT_TRUE(ui.boxes().empty()) << ui.texts().front();
        ASSERT_TRUE(principal.conectado());
    }

    // A stored account row: the defaults of the columns that may not be NULL plus `columnas`.
    void guardaFila(const std::string& codigo, int64_t id, const std::map<std::string, std::string>& columnas = {}) {
        // The row goes in through a transaction of its own and is committed, so a later Carga,
        // running in the group's separate transaction, can read it.
        db::Transaction tr(*con);
        tr.start();
        // Five columns default to fixed codes; each entry of `columnas` replaces one of them or
        // adds a column, so {{"TIPO_DOCTO", "V"}} inserts six columns besides the id and the store
        // code.
        std::map<std::string, std::string> todas = {{"HABILITAR", "N"},           {"CALCULAR_EXISTENCIA", "N"},
                                                    {"OPCION_ALMACEN", "P"},      {"INDICAR_DESCRIPCION", "N"},
                                                    {"VENDER_SIN_EXISTENCIA", "N"}};
        for (const auto& [c, v] : columnas) todas[c] = v;
        // Each column becomes a named parameter with the same name, for example HABILITAR bound as
        // :HABILITAR, so the parameter list always matches the column list.
        std::string nombres = "TIENDA_LINEA_ID, TIENDA", valores = ":ID, :TIENDA";
        for (const auto& [c, v] : todas) {
            nombres += ", " + c;
            valores += ", :" + c;
        }
        db::Query q(tr, "INSERT INTO ZELTAR_TIENDAS_LINEA (" + nombres + ") VALUES (" + valores + ")");
        q.setParam("ID", id);
        q.setParam("TIENDA", codigo);
        for (const auto& [c, v] : todas) q.setParam(c, v);
        q.execute();
        tr.commit();
    }
    // These helpers run on the test's own connection rather than in any page's transaction, so the
    // counts below measure what a save committed, not what a page still holds.
    int64_t entero(const std::string& sql) { return consultaEntero(*con, sql); }
    std::string texto(const std::string& sql) { return consultaTexto(*con, sql); }
    void ejecuta(const std::string& sql) { ejecutaSql(*con, sql); }

    testkit::SchemaDatabase base;
    std::unique_ptr<db::Connection> con = base.connect();
    FakeUi ui;
    Principal principal{opcionesEn(carpetaPrograma(base.path())), ui};
    PaginasTienda paginas{principal};
};

// A fresh schema has no account rows, so every descriptor's page must show the loader's default
// row: a positive id, its own store code and the default codes, all held only in the page.
TEST_F(PaginasTest, EnUnEsquemaNuevoCadaPaginaMuestraSuFilaPredeterminada) {
    for (const auto& d : schema::descriptores()) {
        SCOPED_TRACE(d.codigo);
        auto& p = paginas.pagina(d.codigo);
        const auto& f = p.cuenta.fila;
        EXPECT_GT(p.cuenta.id(), 0);
        EXPECT_EQ(f.texto("TIENDA"), d.codigo);
        EXPECT_EQ(f.texto("HABILITAR"), "N");
        EXPECT_EQ(f.texto("OPCION_ALMACEN"), "P");
        EXPECT_EQ(f.texto("INDICAR_DESCRIPCION"), "N");
        EXPECT_TRUE(p.estado.estaMarcado(d.c.almPedidos));
        EXPECT_FALSE(p.estado.estaMarcado(d.c.almLista));
        // ClaroShop's default row is not checked for the stock columns; every other family starts
        // with stock from existence ('E') and the three flags off.
        if (d.familia != schema::Familia::ClaroShop) {
            EXPECT_TRUE(p.estado.estaMarcado(d.c.stockExist));
            EXPECT_EQ(f.texto("TIPO_STOCK"), "E");
            EXPECT_EQ(f.texto("COMPROMETER_UNIDADES") + f.texto("NO_SINC_IMAGEN_ART") + f.texto("NO_SINC_DESCRI_ART"), "NNN");
        }
        // Shopify starts with access type 'T', so the token layout applies: the caption "Token: "
        // and the token edit visible.
        if (d.familia == schema::Familia::Shopify) {
            EXPECT_EQ(f.texto("TIPO_ACCESO"), "T");
            EXPECT_EQ(p.estado.textoDe(p.control("lAcceso")), "Token: ");
            EXPECT_TRUE(p.estado.visible.at(p.control("eToken")));
        }
        if (d.familia == schema::Familia::WooCommerce) {
            EXPECT_EQ(f.texto("ARTICULOS_BLOQUES"), "N");
        }
        EXPECT_EQ(p.contador, "0 almacenes");
    }
    // The ids shown above were assigned without any insert: a default row reaches the table only
    // when a save commits it.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_TIENDAS_LINEA"), 0);
}

// Each load draws a fresh id for the default row, so loading again replaces the first id; only the
// row of the last load is written by Aceptar.
TEST_F(PaginasTest, CargarDosVecesDaDosIdsYSoloElGuardadoQueda) {
    auto& g = paginas.grupo("PS");
    const int64_t primero = paginas.pagina("PS").cuenta.id();
    g.Carga();
    const int64_t segundo = paginas.pagina("PS").cuenta.id();
    EXPECT_NE(primero, segundo);
    g.Aceptar();
    // The success text here carries the store's name as a prefix, and it is the only box Aceptar
    // shows.
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"PrestaShop: La información se guardo correctamente. "});
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_TIENDAS_LINEA"), 1);
    EXPECT_EQ(entero("SELECT TIENDA_LINEA_ID FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = 'PS'"), segundo);
    // The page shows its own row again.
    EXPECT_EQ(paginas.pagina("PS").cuenta.id(), segundo);
}

// WooCommerce account 2 finds exactly its two particular fields, RFC then COLONIA; an edited web
// name is saved and a reload finds the same two rather than adding a second pair.
TEST_F(PaginasTest, WooCommerceEncuentraRfcYColoniaUnaVezYEditaSuNombreWeb) {
    auto& g = paginas.grupo("O2");
    g.Carga();
    auto& p = paginas.pagina("O2");
    ASSERT_EQ(p.campos.size(), 2u);
    EXPECT_EQ(p.campos[0].campo, "RFC");
    EXPECT_EQ(p.campos[1].campo, "COLONIA");
    p.campos[0].nombreWeb = "billing_rfc";
    g.Aceptar();
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_CAMPOS_PARTICULARES_WC"), 2);
    EXPECT_EQ(texto("SELECT NOMBRE_WEB FROM ZELTAR_CAMPOS_PARTICULARES_WC WHERE CAMPO = 'RFC'"), "billing_rfc");
    // A WooCommerce save writes only the WooCommerce field table; the Shopify one stays empty.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_CAMPOS_PARTICULARES_SH"), 0);  // a WooCommerce save
    EXPECT_EQ(paginas.pagina("O2").campos.size(), 2u);
}

// Each case stores one account row with the given columns, reloads the page's group and checks the
// controls and row values the loader derived from it.
TEST_F(PaginasTest, LosControlesSiguenALaFilaGuardada) {
    struct Caso {
        const char* nombre;
        const char* codigo;
        std::map<std::string, std::string> columnas;
        std::function<void(PaginaCuenta&)> revisa;
    };
    // The eBay cases show that a token of blanks counts as unverified, while any non-blank token
    // verifies the store.
    const std::vector<Caso> casos = {
        {"Amazon sin ACCESS_TOKEN S", "AM", {{"CLIENTE_IDENTIFICADOR", "X"}, {"TOKEN", "T"}, {"ACCESS_TOKEN", "N"}},
         [](PaginaCuenta& p) { EXPECT_EQ(p.estado.textoDe("lVerificacionAM"), "La cuenta no se ha verificado"); }},
        {"Amazon verificada", "AM", {{"CLIENTE_IDENTIFICADOR", "X"}, {"TOKEN", "T"}, {"ACCESS_TOKEN", "S"}},
         [](PaginaCuenta& p) { EXPECT_EQ(p.estado.textoDe("lVerificacionAM"), "Cuenta verificada"); }},
        {"eBay con token en blanco", "E", {{"TOKEN", "  "}},
         [](PaginaCuenta& p) { EXPECT_EQ(p.estado.textoDe("lVerificacionE"), "Tienda sin verificar."); }},
        {"eBay con token", "E", {{"TOKEN", "t"}},
         [](PaginaCuenta& p) { EXPECT_EQ(p.estado.textoDe("lVerificacionE"), "Tienda verificada."); }},
        {"Shopify con credenciales del cliente", "S", {{"TIPO_ACCESO", "C"}},
         [](PaginaCuenta& p) {
             EXPECT_EQ(p.estado.textoDe("lAccesoS"), "Cliente ID: ");
             EXPECT_TRUE(p.estado.visible.at("eClienteIdS"));
             EXPECT_TRUE(p.estado.visible.at("eSecretoS"));
             EXPECT_FALSE(p.estado.visible.at("eTokenS"));
             EXPECT_FALSE(p.estado.habilitado.at("eTokenS"));
         }},
        {"Mercado Libre 2 con consignatario", "M2", {{"OPCION_CLIENTE_PED", "C"}},
         [](PaginaCuenta& p) {
             EXPECT_TRUE(p.estado.estaMarcado("rbCreaConsigM_Cta2"));
             EXPECT_FALSE(p.estado.estaMarcado("rbCreaCliM_Cta2"));
             EXPECT_TRUE(p.estado.habilitado.at("dblClieConsigML_Cta2"));
         }},
        {"Shopify sin sincronizar descripción", "S", {{"NO_SINC_DESCRI_ART", "S"}},
         [](PaginaCuenta& p) { EXPECT_EQ(p.estado.textoDe("dbcDescripcionS"), "NO"); }},
        // Magento's check shows NO_SINC_DESCRI_ART; its combo the stored code.
        {"Magento sin sincronizar descripción", "G", {{"NO_SINC_DESCRI_ART", "S"}, {"INDICAR_DESCRIPCION", "NV"}},
         [](PaginaCuenta& p) { EXPECT_EQ(p.estado.textoDe("dbcDescripcionG"), "NV"); }},
        {"título vacío", "S3", {},
         [](PaginaCuenta& p) { EXPECT_EQ(p.estado.textoDe("dbcTituloS3"), "NA"); }},
        {"crear productos vacío", "M", {},
         [](PaginaCuenta& p) { EXPECT_EQ(p.cuenta.fila.texto("CREAR_PRODUCTOS_TIENDA"), "S"); }},
        {"Shopify venta mostrador", "S2", {{"TIPO_DOCTO", "V"}},
         [](PaginaCuenta& p) {
             EXPECT_TRUE(p.estado.habilitado.at("gbPuntoVentasSHCta2"));
             EXPECT_FALSE(p.estado.habilitado.at("gbPedidosSHCta2"));
             EXPECT_TRUE(p.estado.habilitado.at("gbAdicionalPVSHCta2"));
         }},
        {"PrestaShop pedido", "PS", {{"TIPO_DOCTO", "P"}},
         [](PaginaCuenta& p) {
             EXPECT_FALSE(p.estado.habilitado.at("gbPVPS"));
             EXPECT_TRUE(p.estado.habilitado.at("gbPedidosPS"));
         }},
        {"Mercado Libre venta mostrador", "M3", {{"TIPO_DOCTO", "V"}},
         [](PaginaCuenta& p) { EXPECT_TRUE(p.estado.habilitado.at("gbPVM_Cta3")); }},
        {"WooCommerce venta mostrador", "O3", {{"TIPO_DOCTO", "V"}, {"ARTICULOS_BLOQUES", "S"}},
         [](PaginaCuenta& p) {
             EXPECT_FALSE(p.estado.habilitado.at("gbPVWOCta3"));
             EXPECT_TRUE(p.estado.estaMarcado("rbEnvioxBloquesWoCta3"));
         }},
        {"Magento orden", "G", {{"TIPO_DOCTO", "O"}, {"OPCION_ALMACEN", "L"}, {"TIPO_STOCK", "D"}},
         [](PaginaCuenta& p) {
             EXPECT_TRUE(p.estado.habilitado.at("gbDoctoOrdventas"));
             EXPECT_TRUE(p.estado.estaMarcado("RadioButton25"));
             EXPECT_FALSE(p.estado.estaMarcado("RadioButton23"));
             EXPECT_TRUE(p.estado.estaMarcado("rbArtDisECM"));
             EXPECT_TRUE(p.estado.habilitado.at("wwDBGrid10"));
         }},
        {"almacén de pedidos", "M", {{"OPCION_ALMACEN", "P"}},
         [](PaginaCuenta& p) { EXPECT_FALSE(p.estado.habilitado.at("dbgAlmacenesM")); }},
        {"todos los almacenes", "O4", {{"OPCION_ALMACEN", "T"}},
         [](PaginaCuenta& p) { EXPECT_FALSE(p.estado.habilitado.at("dbgAlmacenesWOCta4")); }},
    };
    // Ids start at 5001 and grow by one per stored row, so the M2 case, which stores an account 1
    // row after its own, expects its own id to be id - 1.
    int64_t id = 5000;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Clearing the table before each case means the reload sees only the rows this case
        // stores, never those of an earlier case.
        ejecuta("DELETE FROM ZELTAR_TIENDAS_LINEA");
        guardaFila(caso.codigo, ++id, caso.columnas);
        // The M2 case also stores a marketplace account 1 row, with its own client option, beside
        // account 2's.
        if (std::string(caso.codigo) == "M2") guardaFila("M", ++id, {{"OPCION_CLIENTE_PED", "N"}});
        paginas.grupo(caso.codigo).Carga();
        auto& p = paginas.pagina(caso.codigo);
        EXPECT_EQ(p.cuenta.id(), std::string(caso.codigo) == "M2" ? id - 1 : id);
        caso.revisa(p);
    }
}

// With TIPO_DOCTO 'P' Shopify's additional group is neither enabled nor disabled by fijaControles:
// whatever state it had before, true or false, is kept.
TEST_F(PaginasTest, PedidoDejaElGrupoAdicionalDeShopifyComoEstaba) {
    guardaFila("S", 6001, {{"TIPO_DOCTO", "P"}});
    for (bool antes : {true, false}) {
        auto& p = paginas.pagina("S");
        p.estado.habilitado["gbAdicionalPVSH"] = antes;
        p.fijaControles();
        EXPECT_EQ(p.estado.habilitado.at("gbAdicionalPVSH"), antes);
    }
}

// Leaving the marketplace page control applies the document-type rule to the page's state alone:
// 'P' enables the orders group and disables the point-of-sale group.
TEST_F(PaginasTest, SalirDelControlDelMarketplaceAplicaLaReglaDelTipo) {
    auto& p = paginas.pagina("M");
    p.estado.texto["dbcTipoDoctoMercado"] = "P";
    p.saleDelControlDePaginas();
    EXPECT_TRUE(p.estado.habilitado.at("gbDoctoVeM"));
    EXPECT_FALSE(p.estado.habilitado.at("gbPVM"));
}

// The trigger makes any particular-field insert for account 7002 raise, so WooCommerce 2's loader
// fails while the loaders after it still run.
TEST_F(PaginasTest, UnaCargaFallidaDeWooCommerce2SeMuestraYLasDemasCargan) {
    guardaFila("O2", 7002);
    ejecuta("CREATE EXCEPTION PRUEBA_FALLA 'campo rechazado'");
    ejecuta(
        "CREATE TRIGGER PRUEBA_CAMPOS FOR ZELTAR_CAMPOS_PARTICULARES_WC BEFORE INSERT AS BEGIN "
        "IF (NEW.TIENDA_LINEA_ID = 7002) THEN EXCEPTION PRUEBA_FALLA; END");
    // A start-up of its own, so that its attachment knows the trigger from the first statement.
    FakeUi ui2;
    Principal otro(opcionesEn(carpetaPrograma(base.path())), ui2);
    PaginasTienda paginas2(otro);
    otro.Arranca();
    // The failure shows exactly one box, an OK/Cancel information box whose text starts with the
    // load's own prefix and carries the database's message.
    ASSERT_EQ(ui2.texts().size(), 1u);
    EXPECT_EQ(ui2.texts()[0].rfind("Consulta woocommerce cuenta 2. ", 0), 0u) << ui2.texts()[0];
    EXPECT_EQ(ui2.boxes()[0].kind, FakeUi::Kind::InformationOkCancel);
    EXPECT_NE(ui2.texts()[0].find("campo rechazado"), std::string::npos);
    // Positive ids on WooCommerce 3 and marketplace account 3 show the start-up went on past the
    // failed load.
    EXPECT_GT(paginas2.pagina("O3").cuenta.id(), 0);
    EXPECT_GT(paginas2.pagina("M3").cuenta.id(), 0);
}

// Covers the warehouse grid: empty lists, a stored row without a warehouse, repeated "Agregar",
// and the counter text, whose noun is singular only for one.
TEST_F(PaginasTest, LaListaDeAlmacenesYSuContador) {
    ejecuta("DELETE FROM ZELTAR_TIENDAS_LINEA");
    {
        db::Transaction tr(*con);
        tr.start();
        for (const char* n : {"Norte", "Sur", "Centro"}) testkit::seed::warehouse(tr, n);
        tr.commit();
    }
    // An empty list saves no row; a row without warehouse stored earlier goes at the next save, and
    // "Agregar" with a choice saves one row, the warehouse's.
    auto& g = paginas.grupo("S2");
    // Saving a page with an empty warehouse list writes no warehouse row, and the counter shows "0
    // almacenes".
    g.Carga();
    g.Aceptar();
    const int64_t id = paginas.pagina("S2").cuenta.id();
    const std::string deLaCuenta = "FROM ZELTAR_TIENDAS_ALMACENES WHERE TIENDA_LINEA_ID = " + std::to_string(id);
    EXPECT_EQ(entero("SELECT COUNT(*) " + deLaCuenta), 0);
    EXPECT_EQ(paginas.pagina("S2").contador, "0 almacenes");
    // A stored warehouse row with no ALMACEN_ID; the next save removes it, since only the chosen
    // Norte row remains afterwards.
    ejecuta("INSERT INTO ZELTAR_TIENDAS_ALMACENES (TIENDA_ALMACEN_ID, TIENDA_LINEA_ID) VALUES (424242, " +
            std::to_string(id) + ")");
    g.Carga();
    auto& s2 = paginas.pagina("S2");
    s2.agregaAlmacen(ui);
    // The first "Agregar" opens an empty row; posting that still empty row first drops it, so the
    // second adds no further row.
    s2.agregaAlmacen(ui);  // a second "Agregar" on the still empty row adds nothing
    s2.eligeAlmacen("Norte");
    g.Aceptar();
    EXPECT_EQ(entero("SELECT COUNT(*) " + deLaCuenta), 1);
    EXPECT_EQ(texto("SELECT D.NOMBRE FROM ZELTAR_TIENDAS_ALMACENES A JOIN ALMACENES D ON D.ALMACEN_ID = A.ALMACEN_ID"
                    " WHERE A.TIENDA_LINEA_ID = " + std::to_string(id)),
              "Norte");
    EXPECT_EQ(paginas.pagina("S2").contador, "1 almacén");
    ASSERT_EQ(paginas.pagina("S2").almacenes.filas.size(), 1u);
    EXPECT_EQ(paginas.pagina("S2").almacenes.filas[0].almacen, "Norte");
    // Two texts, both S2's success text: one for each Aceptar above.
    EXPECT_EQ(ui.texts(), std::vector<std::string>(2, schema::descriptor("S2").exito));

    // Runs the same steps on a page with its own saver and on a marketplace page: choosing Norte
    // gives one saved row even on M's empty list, and two more "Agregar" with a choice reach three
    // rows.
    for (const char* codigo : {"S2", "M"}) {
        SCOPED_TRACE(codigo);
        auto& grupo = paginas.grupo(codigo);
        grupo.Carga();
        auto& p = paginas.pagina(codigo);
        p.eligeAlmacen("Norte");
        grupo.Aceptar();
        EXPECT_EQ(paginas.pagina(codigo).contador, "1 almacén");
        auto& q = paginas.pagina(codigo);
        q.agregaAlmacen(ui);
        q.eligeAlmacen("Sur");
        q.agregaAlmacen(ui);
        q.eligeAlmacen("Centro");
        grupo.Aceptar();
        EXPECT_EQ(paginas.pagina(codigo).contador, "3 almacenes");
    }
    // Six rows with a warehouse: three for S2 and three for M.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_TIENDAS_ALMACENES WHERE ALMACEN_ID > 0"), 6);
}

// A document type of "V" with no payment method chosen makes the save check refuse, on Shopify and
// on Magento alike.
TEST_F(PaginasTest, UnChequeoRechazadoMuestraSoloSuTextoSinEscribir) {
    struct Caso {
        const char* codigo;
        const char* control;
    };
    const Caso casos[] = {{"S", "dbcbTipoDoctoSH"}, {"G", "dbcTipoDoctoECM"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.codigo);
        auto& p = paginas.pagina(c.codigo);
        p.estado.texto[c.control] = "V";
        const size_t antes = ui.boxes().size();
        // The fixture never saved anything, so after the refusal both tables must still be empty.
        paginas.grupo(c.codigo).Aceptar();
        // The refusal's own box is the only one: the saver adds none for what the user has seen.
        ASSERT_EQ(ui.boxes().size(), antes + 1);
        EXPECT_EQ(ui.texts()[antes], "La forma de cobro no ha sido seleccionada.");
    }
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_TIENDAS_LINEA"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_TIENDAS_ALMACENES"), 0);
}

// A warehouse chosen twice on one page is refused with one box; the marketplace case shows the
// same for a saver that saves its accounts in one pass.
TEST_F(PaginasTest, UnAlmacenRepetidoDaUnaSolaCajaYNoGuardaNada) {
    {
        db::Transaction tr(*con);
        tr.start();
        testkit::seed::warehouse(tr, "Norte");
        tr.commit();
    }
    // A page with its own saver and the marketplace's, which saves its accounts in one pass.
    for (const char* codigo : {"O", "M"}) {
        SCOPED_TRACE(codigo);
        auto& g = paginas.grupo(codigo);
        g.Carga();
        auto& p = paginas.pagina(codigo);
        p.eligeAlmacen("Norte");
        p.agregaAlmacen(ui);
        p.eligeAlmacen("Norte");
        // Replacing the fake's contents keeps the reference Principal holds valid and clears the
        // recorded boxes, so only those of this Aceptar are compared.
        ui = FakeUi();
        g.Aceptar();
        EXPECT_EQ(ui.texts(), std::vector<std::string>{"El almacén ya se encuentra registrado."});
        EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_TIENDAS_LINEA"), 0);
        // Rolling the group back before the next store leaves no open transaction with the refused
        // page's pending rows.
        g.Cierra();
    }
}

// For each text column a page edits, one character beyond the column's length must be refused with
// the descriptor's failure text, then a line naming the column, its limit and the typed length,
// and must write nothing.
TEST_F(PaginasTest, UnTextoMasLargoQueSuColumnaSeRechazaNombrandoSuCampoSinEscribir) {
    // Every column a page's text box edits, on every page that has it.
    for (const auto& d : schema::descriptores()) {
        for (const char* columna : {"URL", "SECRET", "KEY", "ACCESS_TOKEN", "CLIENTE_IDENTIFICADOR"}) {
            if (std::find(d.columnas.begin(), d.columnas.end(), columna) == d.columnas.end()) continue;
            SCOPED_TRACE(d.codigo + " " + columna);
            auto& g = paginas.grupo(d.codigo);
            g.Carga();
            auto& p = paginas.pagina(d.codigo);
            const int largo = p.cuenta.largos.at(columna);
            ASSERT_GT(largo, 0);
            // Shopify keeps the token or the client's credentials, as its access type says.
            const std::string acceso = std::string(columna) == "ACCESS_TOKEN" ? "T" : "C";
            if (!d.c.tipoAcceso.empty()) p.estado.texto[d.c.tipoAcceso] = acceso;
            if (d.familia == schema::Familia::Shopify) p.cuenta.fila.pon("TIPO_ACCESO", acceso);
            p.cuenta.fila.pon(columna, std::string(largo + 1, 'x'));
            ui = FakeUi();
            g.Aceptar();
            EXPECT_EQ(ui.texts(), std::vector<std::string>{d.fallo + "\rEl campo \"" + columna + "\" admite hasta " +
                                                           std::to_string(largo) + " caracteres; el texto escrito tiene " +
                                                           std::to_string(largo + 1) + "."});
            EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_TIENDAS_LINEA"), 0);
            g.Cierra();
        }
    }
    // The caption the window gives a column names it; a text as long as the column is saved.
    auto& g = paginas.grupo("S");
    g.Carga();
    auto& s = paginas.pagina("S");
    // A caption set for a column replaces the column name in the message; for Shopify's
    // ACCESS_TOKEN the limit is 100, so 150 is refused and exactly 100 is accepted and stored
    // whole.
    s.cuenta.rotulos["ACCESS_TOKEN"] = "Token";
    s.cuenta.fila.pon("ACCESS_TOKEN", std::string(150, 't'));
    ui = FakeUi();
    g.Aceptar();
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"Error al guardar datos de Shopify.\rEl campo \"Token\" admite hasta "
                                                   "100 caracteres; el texto escrito tiene 150."});
    paginas.pagina("S").cuenta.fila.pon("ACCESS_TOKEN", std::string(100, 't'));
    g.Aceptar();
    EXPECT_EQ(texto("SELECT ACCESS_TOKEN FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = 'S'"), std::string(100, 't'));
}

// A WooCommerce web name one character longer than the field column is refused with the same
// message shape, naming the field by its CAMPO value, and writes no account row.
TEST_F(PaginasTest, UnNombreWebMasLargoQueSuColumnaSeRechazaNombrandoSuCampo) {
    auto& g = paginas.grupo("O");
    g.Carga();
    auto& p = paginas.pagina("O");
    ASSERT_GT(p.largoCampos, 0);
    ASSERT_FALSE(p.campos.empty());
    p.campos[0].nombreWeb = std::string(p.largoCampos + 1, 'r');
    ui = FakeUi();
    g.Aceptar();
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"Error al guardar datos.\rEl campo \"" + p.campos[0].campo +
                                                   "\" admite hasta " + std::to_string(p.largoCampos) +
                                                   " caracteres; el texto escrito tiene " +
                                                   std::to_string(p.largoCampos + 1) + "."});
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_TIENDAS_LINEA"), 0);
}

// The marketplace saves its accounts in one pass: a refusal on account 2 writes nothing, while
// edits held in the pages, like L's URL, survive to the next Aceptar.
TEST_F(PaginasTest, UnGuardadoDelMarketplaceRechazadoYOtroCorrectoGuardanCadaFilaUnaVez) {
    auto& g = paginas.grupo("M");
    paginas.pagina("L").cuenta.fila.pon("URL", std::string("https://linio.invalid"));
    paginas.pagina("M2").estado.texto["dbcTipoDoctoMercado_Cta2"] = "V";
    g.Aceptar();
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"La forma de cobro no ha sido seleccionada."});
    paginas.pagina("M2").estado.texto["dbcTipoDoctoMercado_Cta2"] = "P";
    g.Aceptar();
    EXPECT_EQ(ui.texts().back(), "La información se guardo correctamente.");
    // Seven rows after the second save: each marketplace account saved once, none left over from
    // the refused pass.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_TIENDAS_LINEA"), 7);
    EXPECT_EQ(texto("SELECT URL FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = 'L'"), "https://linio.invalid");
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_TIENDAS_ALMACENES"), 0);  // no row without a warehouse
}

// After Aceptar saves and reloads, each page must show its own account's row and the id that was
// stored for its store code.
TEST_F(PaginasTest, CadaPaginaMuestraSuPropiaFilaTrasGuardar) {
    for (const char* codigo : {"PS", "S3", "O3", "O4"}) {
        SCOPED_TRACE(codigo);
        paginas.grupo(codigo).Aceptar();
        EXPECT_EQ(paginas.pagina(codigo).cuenta.fila.texto("TIENDA"), codigo);
        EXPECT_EQ(paginas.pagina(codigo).cuenta.id(),
                  entero(std::string("SELECT TIENDA_LINEA_ID FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = '") + codigo + "'"));
    }
}

// The saved Shopify row is updated by another uncommitted transaction, so the page's save meets a
// lock on the same row.
TEST_F(PaginasTest, UnaFilaBloqueadaFallaElGuardadoEnSeguida) {
    paginas.grupo("S").Aceptar();
    paginas.grupo("S").Carga();
    db::Transaction otra(*con);
    otra.start();
    otra.executeImmediate("UPDATE ZELTAR_TIENDAS_LINEA SET URL = 'otra' WHERE TIENDA = 'S'");
    // No waiting for the other transaction: the failure comes at once.
    const auto inicio = std::chrono::steady_clock::now();
    paginas.grupo("S").Aceptar();
    // The save gives up at once rather than waiting for the lock, and reports it under Shopify's
    // failure prefix.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(1));
    EXPECT_EQ(ui.texts().back().rfind("Error al guardar datos de Shopify.\r", 0), 0u) << ui.texts().back();
    // Rolling back releases the lock before the fixture closes the connection.
    otra.rollback();
}

// A Shopify account 1 save adds its pair of particular fields only when they are missing: two rows
// the first time, none when the pair is already stored.
TEST_F(PaginasTest, ShopifyUnoAseguraSuParDeCamposAlGuardarUnaSolaVez) {
    // A first save creates the pair.
    paginas.grupo("S").Aceptar();
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_CAMPOS_PARTICULARES_SH"), 2);
    // A stored account without the pair; the "Campos particulares" dialog then commits its own.
    ejecuta("DELETE FROM ZELTAR_CAMPOS_PARTICULARES_SH");
    paginas.grupo("S").Carga();
    const int64_t id = paginas.pagina("S").cuenta.id();
    ejecuta("INSERT INTO ZELTAR_CAMPOS_PARTICULARES_SH (CAMPO_PARTICULAR_ID, TIENDA_LINEA_ID, CAMPO) VALUES (1, " +
            std::to_string(id) + ", 'SUCURSAL')");
    ejecuta("INSERT INTO ZELTAR_CAMPOS_PARTICULARES_SH (CAMPO_PARTICULAR_ID, TIENDA_LINEA_ID, CAMPO) VALUES (2, " +
            std::to_string(id) + ", 'FECHA ENTREGA')");
    paginas.grupo("S").Aceptar();
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_CAMPOS_PARTICULARES_SH WHERE CAMPO = 'SUCURSAL'"), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_CAMPOS_PARTICULARES_SH WHERE CAMPO = 'FECHA ENTREGA'"), 1);
    // A WooCommerce save commits no Shopify rows.
    ejecuta("DELETE FROM ZELTAR_CAMPOS_PARTICULARES_SH");
    paginas.grupo("S").Carga();
    paginas.grupo("O").Aceptar();
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_CAMPOS_PARTICULARES_SH"), 0);
}

// Closing the Principal disconnects and rolls back every group, so a row edited but never saved
// leaves the table empty.
TEST_F(PaginasTest, CerrarDeshaceCadaTransaccionYDesconecta) {
    paginas.pagina("C").cuenta.fila.pon("HABILITAR", std::string("S"));
    principal.Cierra();
    EXPECT_FALSE(principal.conectado());
    // A group may have no transaction object, so the null check comes before isActive.
    for (auto& g : paginas.grupos()) EXPECT_FALSE(g->tr() && g->tr()->isActive());
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZELTAR_TIENDAS_LINEA"), 0);
}

}  // namespace
}  // namespace sorvex::configurator::test
