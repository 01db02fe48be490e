// The eBay and Amazon links against the fake eBay, the fake relay and a scripted authorisation service,
// on a company database with the schema (one per program) and the configurator's pages loaded.
#include "configurator/tokens/marketplace_tokens.h"

#include <gtest/gtest.h>

#include "configurator/main/dialog_launcher.h"
#include "configurator/main/main_test_support.h"
#include "configurator/tokens/token_settings.h"
#include "platform/ini/ini_file.h"
#include "shared/ebay_api.h"
#include "shared/text_cleaning.h"
#include "tests/support/fake_config_downloads.h"
#include "tests/support/fake_ebay.h"
#include "tests/support/test_ca.h"

namespace sorvex::configurator::test {
namespace {

using testkit::FakeUi;
using testkit::Reply;

// A UrlOpener that records each address it is asked to open, in order, instead of opening a
// browser; tests compare `abiertas` with the sign-in pages they expect.
struct Navegador : UrlOpener {
    std::vector<std::string> abiertas;
    void abre(const std::string& url) override { abiertas.push_back(url); }
};

// The authorisation service as a test scripts it.
struct ServicioFalso : AmazonAuthStore {
    // What busca returns for every identifier; nullopt stands for an installation with no record
    // at the service.
    std::optional<PlataformaAmazon> registro;
    // When set, each connect attempt is still counted but throws, as an unreachable server would.
    bool inalcanzable = false;
    // True only between a successful connect and the next desconecta; the Amazon tests expect it
    // false after every verification, on success and on failure alike.
    bool conectado = false;
    int conexiones = 0;
    // Every identifier passed to busca, in call order.
    std::vector<std::string> buscados;
    void ConectaAutorizacionAmazon() override {
        ++conexiones;
        if (inalcanzable) throw std::runtime_error("Can't connect to server on 'autoriza.sorvex.mx' (115)");
        conectado = true;
    }
    std::optional<PlataformaAmazon> busca(const std::string& identificador) override {
        buscados.push_back(identificador);
        return registro;
    }
    void desconecta() noexcept override { conectado = false; }
};

// Written to Conexion.ini as EBAY_CERT_ID in SetUp and given to the fake eBay's sign-in setup, so
// the requests must carry this value.
const std::string kCertificado = "PRD-certificado-de-prueba";
// The token the fake eBay hands out for the scripted sign-in; also checked never to appear in a
// shown text.
const std::string kTokenEbay = "AgAAAA**token-ebay**";

class VinculosTest : public ::testing::Test {
protected:
    // The schema database and the program folder beside it are made once and shared by every test,
    // so each test's rows and ini keys are undone in TearDown.
    static void SetUpTestSuite() {
        base_ = new testkit::SchemaDatabase();
        carpeta_ = new fs::path(carpetaPrograma(base_->path()));
    }
    static void TearDownTestSuite() {
        delete carpeta_;
        delete base_;
    }
    void SetUp() override {
        // The certificate is written before Arranca and before CertificadoEbay reads it for the
        // eBay link.
        ini::writeString(ini(), "CONEXION", "EBAY_CERT_ID", kCertificado, ini::FileAccess::OwnerOnly);
        principal.Arranca();
        // Stops the test if the main window did not connect, reporting the first message it
        // showed.
        ASSERT_TRUE(principal.conectado()) << (ui.texts().empty() ? "" : ui.texts().front());
        ebay.setSignIn(kCertificado, kTokenEbay);
        // CertificadoEbay is evaluated now, so the eBay link receives the certificate written
        // above; the Amazon link gets the ini path instead.
        ebayPtr = std::make_unique<VinculoEbay>(rest, navegador, paginas.pagina("E"), CertificadoEbay(ini()));
        amazonPtr = std::make_unique<VinculoAmazon>(rest, navegador, servicio, paginas.pagina("AM"), ini());
    }
    void TearDown() override {
        principal.Cierra();
        // The account rows tests add for the two stores are removed, since the database outlives
        // each test.
        ejecutaSql(*con, "DELETE FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA IN ('AM', 'E')");
        ini::IniDocument doc = ini::IniDocument::load(ini());
        // Blanking the identifier makes the next test's first IdInstalacion call generate a new
        // one.
        doc.write("CONEXION", "ID_INSTALACION", "");
        doc.save(ini(), ini::FileAccess::OwnerOnly);
    }

    static fs::path ini() { return *carpeta_ / "Conexion.ini"; }
    // A stored account row of that code.
    void guardaCuenta(const std::string& codigo, int64_t id) {
        // Committed in its own transaction on the test connection, with every flag off, so the
        // link's own transaction can read the row.
        db::Transaction tr(*con);
        tr.start();
        db::Query q(tr,
                    "INSERT INTO ZELTAR_TIENDAS_LINEA (TIENDA_LINEA_ID, TIENDA, HABILITAR, CALCULAR_EXISTENCIA, "
                    "OPCION_ALMACEN, INDICAR_DESCRIPCION, VENDER_SIN_EXISTENCIA) VALUES (:ID, :TIENDA, 'N', 'N', 'P', "
                    "'N', 'N')");
        q.setParam("ID", id);
        q.setParam("TIENDA", codigo);
        q.execute();
        tr.commit();
    }
    std::vector<std::string> todosLosTextos() const { return ui.texts(); }

    static inline testkit::SchemaDatabase* base_ = nullptr;
    static inline fs::path* carpeta_ = nullptr;
    // Each test has its own connection for direct SQL checks and for the blocking transaction.
    std::unique_ptr<db::Connection> con = base_->connect();
    FakeUi ui;
    // Members are built in declaration order, so paginas is made from an already constructed
    // principal.
    Principal principal{opcionesEn(*carpeta_), ui};
    PaginasTienda paginas{principal};

    testkit::FakeStore ebayStore{{.tls = true}};
    testkit::FakeEbay ebay{ebayStore};
    testkit::RelevoAmazon relevo;
    // The client trusts only the test CA and is routed to the fake eBay and the relay, with a 5 s
    // timeout.
    RestPrincipal rest{net::HttpClient({.caFile = testkit::testCaFile(),
                                        .timeoutMs = 5000,
                                        .connectTo = {ebay.connectTo(), relevo.connectTo().front()}}),
                       ui};
    Navegador navegador;
    ServicioFalso servicio;
    // Made once the pages are loaded.
    std::unique_ptr<VinculoEbay> ebayPtr;
    std::unique_ptr<VinculoAmazon> amazonPtr;
    VinculoEbay& vinculoEbay() { return *ebayPtr; }
    VinculoAmazon& vinculoAmazon() { return *amazonPtr; }
};

// ---- eBay -----------------------------------------------------------------------------------

TEST_F(VinculosTest, EbayGenerarAbreLaSesionYVerificarTraeElTokenDeLaUltima) {
    // Before any session exists the verify step is disabled.
    EXPECT_FALSE(vinculoEbay().verificarHabilitado());
    // Each press asks for a new session and opens its sign-in page; the link keeps only the
    // latest, "sesion-2".
    vinculoEbay().Button23Click();
    vinculoEbay().Button23Click();
    EXPECT_EQ(vinculoEbay().gSessionIDEbay, "sesion-2");
    const std::string firma = "https://signin.ebay.com/ws/eBayISAPI.dll?SignIn&runame=Sorvex-SorvexSy-Sorvex-vtrahekw&SessID=";
    EXPECT_EQ(navegador.abiertas, (std::vector<std::string>{firma + "sesion-1", firma + "sesion-2"}));
    EXPECT_EQ(ui.texts(), std::vector<std::string>(2, std::string(textos::kSesionIniciada)));
    EXPECT_TRUE(vinculoEbay().verificarHabilitado());

    // Only the X-EBAY-* and Content-Type lines of the first GetSessionID request are compared, in
    // the order sent.
    const auto pedido = ebay.calls("GetSessionID").front();
    std::vector<std::string> cabeceras;
    for (const auto& l : pedido.headerLines)
        if (l.rfind("X-EBAY-", 0) == 0 || l.rfind("Content-Type", 0) == 0) cabeceras.push_back(l);
    EXPECT_EQ(cabeceras, (std::vector<std::string>{
                             "X-EBAY-API-COMPATIBILITY-LEVEL:1149", "X-EBAY-API-APP-NAME:Sorvex-Sync-PRD-3b7e0d52a-91f4c6e8",
                             "X-EBAY-API-DEV-NAME:7e2d94b1-c3a8-4f60-9b2e-d15a8c7f3e09", "X-EBAY-API-SITEID:0",
                             "X-EBAY-API-CALL-NAME:GetSessionID", "X-EBAY-API-CERT-NAME:" + kCertificado,
                             "Content-Type:application/xml"}));
    EXPECT_EQ(testkit::FakeEbay::field(pedido, "RuName"), "Sorvex-SorvexSy-Sorvex-vtrahekw");

    // Resets the recorded texts so the next checks see only the accept step's messages.
    ui = FakeUi();
    vinculoEbay().btnAceptTokenClick();
    // FetchToken must use the latest session, not the first.
    EXPECT_EQ(testkit::FakeEbay::field(ebay.calls("FetchToken").front(), "SessionID"), "sesion-2");
    auto& pagina = paginas.pagina("E");
    EXPECT_EQ(pagina.cuenta.fila.texto("TOKEN"), kTokenEbay);
    EXPECT_EQ(ui.texts(), std::vector<std::string>{std::string(textos::kEbayVinculado)});
    EXPECT_EQ(pagina.estado.textoDe("lVerificacionE"), "Tienda verificada.");
    // Once the token is fetched, verify is disabled again until a new session is opened.
    EXPECT_FALSE(vinculoEbay().verificarHabilitado());
    EXPECT_TRUE(ebay.problems().empty()) << ebay.problems().front();
    // Only the marketplace page's save writes it.
    EXPECT_EQ(consultaEntero(*con, "SELECT COUNT(*) FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = 'E'"), 0);
    // Saving the marketplace page group is what writes the row.
    paginas.grupo("E").Aceptar();
    EXPECT_EQ(consultaTexto(*con, "SELECT CAST(TOKEN AS VARCHAR(2000)) FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = 'E'"), kTokenEbay);
}

// Each FetchToken reply carries a Warning with an error text and a token padded with blanks: the
// token is stored trimmed, the link reports success, then shows either a fixed text for a known
// eBay message or the message unchanged.
TEST_F(VinculosTest, EbayTokenConErrorSeGuardaRecortadoYElMensajeSeTraduce) {
    struct Caso {
        std::string mensaje, mostrado;
    };
    for (const Caso& c : {Caso{"El identificador secreto que has indicado no es válido.", std::string(textos::kEbayAceptarAcuerdo)},
                          Caso{"El usuario no ha aceptado el acuerdo.", std::string(textos::kEbayIniciarSesion)},
                          Caso{"Otro problema de eBay.", "Otro problema de eBay."}}) {
        SCOPED_TRACE(c.mensaje);
        // Only FetchToken is overridden; returning nullopt leaves every other call to the fake.
        ebay.intercept([&](const testkit::EbayCall& call) -> std::optional<Reply> {
            if (call.name != "FetchToken") return std::nullopt;
            return Reply{200,
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FetchTokenResponse xmlns=\"urn:ebay:apis:eBLBaseComponents\">"
                         "<Ack>Warning</Ack><Errors><LongMessage>" + c.mensaje + "</LongMessage></Errors>"
                         "<eBayAuthToken>\n  AgAAAA**tok \r\n</eBayAuthToken></FetchTokenResponse>"};
        });
        ui = FakeUi();
        vinculoEbay().btnAceptTokenClick();
        // The leading "\n  " and trailing " \r\n" are gone from the stored token.
        EXPECT_EQ(paginas.pagina("E").cuenta.fila.texto("TOKEN"), "AgAAAA**tok");
        EXPECT_EQ(ui.texts(), (std::vector<std::string>{std::string(textos::kEbayVinculado), c.mostrado}));
    }
}

TEST_F(VinculosTest, EbayFallosDeLaLlamadaSeMuestranYNadaSeAbreNiGuarda) {
    const std::string otraRaiz =
        "<?xml version=\"1.0\"?><GetSessionIDResponse xmlns=\"urn:ebay:apis:eBLBaseComponents\"><eBayAuthToken>t"
        "</eBayAuthToken></GetSessionIDResponse>";
    struct Caso {
        const char* nombre;
        Reply respuesta;
        std::string mostrado;  // empty: the binding's own message, in an error box
    };
    // A Host-Header on a 200 reply is shown as the message, a 500 gives the connection error, and
    // a wrong root element or a non-XML body gives an error box.
    const std::vector<Caso> casos = {
        {"Host-Header en 200", Reply{200, "<x/>", {{"Host-Header", "Servidor en mantenimiento"}}}, "Servidor en mantenimiento"},
        {"estado 500", Reply{500, "fallo"}, std::string(kEbayErrorConexion)},
        {"otra raíz", Reply{200, otraRaiz}, ""},
        {"no es XML", Reply{200, "{json}"}, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ebay.intercept([&](const testkit::EbayCall&) -> std::optional<Reply> { return c.respuesta; });
        ui = FakeUi();
        vinculoEbay().btnAceptTokenClick();
        // Each failure shows exactly one box and leaves the token empty without asking to exit.
        ASSERT_EQ(ui.boxes().size(), 1u);
        if (c.mostrado.empty())
            EXPECT_EQ(ui.boxes()[0].kind, FakeUi::Kind::Error);
        else
            EXPECT_EQ(ui.texts()[0], c.mostrado);
        EXPECT_EQ(paginas.pagina("E").cuenta.fila.texto("TOKEN"), "");
        EXPECT_EQ(ui.exitRequests(), 0);
    }
    // GetSessionID failing without a session: its problem shown, no page opened.
    ebay.intercept([](const testkit::EbayCall&) -> std::optional<Reply> {
        return testkit::FakeEbay::errorReply("GetSessionID", {"RuName no válido."});
    });
    ui = FakeUi();
    vinculoEbay().Button23Click();
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"RuName no válido."});
    // With no session, no sign-in page is opened and verify stays disabled.
    EXPECT_TRUE(navegador.abiertas.empty());
    EXPECT_FALSE(vinculoEbay().verificarHabilitado());
}

// ---- Amazon ---------------------------------------------------------------------------------

TEST_F(VinculosTest, AmazonSinCuentaGuardadaNoAbreNiLee) {
    // Without a stored AM row both buttons only report that the store is not saved: no page, no
    // service connection and no installation identifier written.
    vinculoAmazon().btnGeneraTokenAMClick(principal.trAux());
    vinculoAmazon().btnVerificaTokenAMClick(principal.trAux());
    EXPECT_EQ(ui.texts(), std::vector<std::string>(2, std::string(textos::kTiendaNoAlmacenada)));
    EXPECT_TRUE(navegador.abiertas.empty());
    EXPECT_EQ(servicio.conexiones, 0);
    EXPECT_EQ(ini::readString(ini(), "CONEXION", "ID_INSTALACION"), "");
}

TEST_F(VinculosTest, AmazonGenerarAbreLaPaginaConElIdentificadorCincoVecesEnBase64) {
    guardaCuenta("AM", 8101);
    // A new installation gets its identifier on the first press, and keeps it.
    vinculoAmazon().btnGeneraTokenAMClick(principal.trAux());
    const std::string nuevo = ini::readString(ini(), "CONEXION", "ID_INSTALACION");
    // 36 characters is the text form of a UUID: 32 hex digits and 4 hyphens.
    EXPECT_EQ(nuevo.size(), 36u);
    vinculoAmazon().btnGeneraTokenAMClick(principal.trAux());
    EXPECT_EQ(ini::readString(ini(), "CONEXION", "ID_INSTALACION"), nuevo);
    EXPECT_EQ(navegador.abiertas.size(), 2u);
    // Both presses open the same address because the identifier is kept.
    EXPECT_EQ(navegador.abiertas[0], navegador.abiertas[1]);

    // One whose five-fold Base64 ends in "=": the value is percent-encoded in the address.
    const std::string id = "instalacion-prueba-1";
    ini::writeString(ini(), "CONEXION", "ID_INSTALACION", id, ini::FileAccess::OwnerOnly);
    navegador.abiertas.clear();
    ui = FakeUi();
    vinculoAmazon().btnGeneraTokenAMClick(principal.trAux());
    vinculoAmazon().btnGeneraTokenAMClick(principal.trAux());
    std::string estado = id;
    // The expected state is the identifier Base64-encoded five times over.
    for (int i = 0; i < 5; ++i) estado = cifraBase64(estado);
    // Guards that the chosen identifier yields characters needing percent-encoding, so the
    // encoding is actually exercised.
    ASSERT_NE(estado.find_first_of("+/="), std::string::npos);
    const std::string url = "https://autoriza.sorvex.mx/Amazon/index.php?state=" + net::percentEncode(estado);
    EXPECT_EQ(navegador.abiertas, (std::vector<std::string>{url, url}));
    // A preset identifier is used as it is, never replaced.
    EXPECT_EQ(ini::readString(ini(), "CONEXION", "ID_INSTALACION"), id);
    EXPECT_EQ(ui.texts(), std::vector<std::string>(2, std::string(textos::kSesionIniciada)));
    // Generating enables the verify button of the AM page.
    EXPECT_TRUE(paginas.pagina("AM").estado.habilitado.at("btnVerificaTokenAM"));
}

TEST_F(VinculosTest, AmazonVerificarRechazaSinEscribirYSiempreDesconecta) {
    guardaCuenta("AM", 8102);
    struct Caso {
        const char* nombre;
        std::optional<PlataformaAmazon> registro;
        std::optional<Reply> relevo;  // nullopt: the fake's check ("ok" for the token)
        bool inalcanzable;
        std::string mostrado;
    };
    // Record id 0 counts as no token; an empty client or token is an error; the relay must answer
    // exactly "ok" with status 200, so a trailing space, uppercase, an empty body or a 500 are all
    // refused.
    const PlataformaAmazon bueno{5, "amzn1.c", "Atzr|a+b"};
    const std::vector<Caso> casos = {
        {"sin registro", std::nullopt, std::nullopt, false, std::string(textos::kTokenNoGenerado)},
        {"registro 0", PlataformaAmazon{0, "c", "t"}, std::nullopt, false, std::string(textos::kTokenNoGenerado)},
        {"sin cliente", PlataformaAmazon{5, "", "Atzr|t"}, std::nullopt, false, std::string(textos::kErrorGenerarToken)},
        {"sin token", PlataformaAmazon{5, "c", ""}, std::nullopt, false, std::string(textos::kErrorGenerarToken)},
        {"relevo 'ok '", bueno, Reply{200, "ok "}, false, std::string(textos::kErrorGenerarToken)},
        {"relevo 'OK'", bueno, Reply{200, "OK"}, false, std::string(textos::kErrorGenerarToken)},
        {"relevo vacío", bueno, Reply{200, ""}, false, std::string(textos::kErrorGenerarToken)},
        {"relevo 500 ok", bueno, Reply{500, "ok"}, false, std::string(textos::kErrorGenerarToken)},
        {"servicio inalcanzable", bueno, std::nullopt, true, std::string(textos::kAmazonSinConexion)},
        {"relevo sin respuesta", bueno, Reply::dropped(), false, std::string(textos::kAmazonSinConexion)},
    };
    // The relay's own check accepts this token; cases without a scripted reply use that check.
    relevo.setToken("Atzr|a+b");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        servicio.registro = c.registro;
        servicio.inalcanzable = c.inalcanzable;
        if (c.relevo) relevo.script({*c.relevo});
        ui = FakeUi();
        vinculoAmazon().btnVerificaTokenAMClick(principal.trAux());
        // Every case shows exactly one message, disconnects, and leaves ACCESS_TOKEN empty.
        EXPECT_EQ(ui.texts(), std::vector<std::string>{c.mostrado});
        EXPECT_FALSE(servicio.conectado);
        EXPECT_EQ(consultaTexto(*con, "SELECT COALESCE(ACCESS_TOKEN, '') FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = 'AM'"), "");
    }
    // The service is queried with the installation identifier from the ini.
    EXPECT_EQ(servicio.buscados.front(), ini::readString(ini(), "CONEXION", "ID_INSTALACION"));
}

TEST_F(VinculosTest, AmazonVerificadoEscribeLaCuentaYConfirma) {
    guardaCuenta("AM", 8103);
    servicio.registro = PlataformaAmazon{5, "amzn1.c", "Atzr|a+b"};
    relevo.setToken("Atzr|a+b");
    vinculoAmazon().btnVerificaTokenAMClick(principal.trAux());
    EXPECT_EQ(ui.texts(), std::vector<std::string>{std::string(textos::kAmazonVerificado)});
    // Exactly one relay request, sending the token as form field TK.
    EXPECT_EQ(relevo.requests().size(), 1u);
    EXPECT_EQ(relevo.requests().front().formParam("TK"), "Atzr|a+b");
    // The row now holds the client id, the token and ACCESS_TOKEN set to "S".
    EXPECT_EQ(consultaTexto(*con, "SELECT CLIENTE_IDENTIFICADOR || '/' || CAST(TOKEN AS VARCHAR(100)) || '/' || "
                                  "ACCESS_TOKEN FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA_LINEA_ID = 8103"),
              "amzn1.c/Atzr|a+b/S");
    EXPECT_EQ(paginas.pagina("AM").estado.textoDe("lVerificacionAM"), "Cuenta verificada");
    EXPECT_FALSE(servicio.conectado);
}

TEST_F(VinculosTest, AmazonFilaBloqueadaMuestraElCodigoYNoEscribe) {
    guardaCuenta("AM", 8104);
    servicio.registro = PlataformaAmazon{5, "amzn1.c", "Atzr|a+b"};
    relevo.setToken("Atzr|a+b");
    // A second transaction updates the row without committing, holding it while the link tries to
    // write, and is rolled back only afterwards.
    db::Transaction bloqueo(*con, {db::Isolation::ReadCommitted, false, 0});
    bloqueo.start();
    bloqueo.executeImmediate("UPDATE ZELTAR_TIENDAS_LINEA SET URL = 'x' WHERE TIENDA_LINEA_ID = 8104");
    vinculoAmazon().btnVerificaTokenAMClick(principal.trAux());
    bloqueo.rollback();
    ASSERT_EQ(ui.texts().size(), 1u);
    const std::string prefijo(textos::kErrorGuardarToken);
    // The message starts with the save-error prefix and carries more text after it.
    EXPECT_EQ(ui.texts()[0].substr(0, prefijo.size()), prefijo);
    EXPECT_GT(ui.texts()[0].size(), prefijo.size());
    EXPECT_EQ(consultaTexto(*con, "SELECT COALESCE(ACCESS_TOKEN, '') FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA_LINEA_ID = 8104"), "");
    EXPECT_FALSE(servicio.conectado);
}

// Runs the eBay sign-in and both Amazon outcomes, then checks that no shown text contains the eBay
// certificate or token, the Amazon token, or the service password.
TEST_F(VinculosTest, NingunTextoMuestraUnSecreto) {
    guardaCuenta("AM", 8105);
    servicio.registro = PlataformaAmazon{5, "amzn1.c", "Atzr|secreto"};
    vinculoEbay().Button23Click();
    vinculoEbay().btnAceptTokenClick();
    vinculoAmazon().btnVerificaTokenAMClick(principal.trAux());
    servicio.inalcanzable = true;
    vinculoAmazon().btnVerificaTokenAMClick(principal.trAux());
    for (const auto& t : ui.texts())
        for (const std::string& s : {kCertificado, kTokenEbay, std::string("Atzr|secreto"), ClaveAutorizacionAmazon(ini())})
            EXPECT_EQ(t.find(s), std::string::npos) << t;
}

// The Shopify "Tipo de acceso: " combo switches the credential fields of its page.
TEST_F(VinculosTest, TipoDeAccesoShopifyCambiaLosCamposDeCredenciales) {
    auto& p = paginas.pagina("S2");
    // The combo's name comes from the page's descriptor.
    const std::string combo = p.d.c.tipoAcceso;
    // Encodes the layout as the label, "+token" when the token field is visible, and "+cliente"
    // when the client id is enabled and the secret visible.
    auto disposicion = [&] {
        return p.estado.textoDe("lAccesoS2") + (p.estado.visible.at("eTokenS2") ? "+token" : "") +
               (p.estado.habilitado.at("eClienteIdS2") && p.estado.visible.at("eSecretoS2") ? "+cliente" : "");
    };
    struct Caso {
        const char* valor;
        bool alSalir;
        const char* antes;
        const char* despues;
    };
    // "T" always gives the token layout and "C" the client one; closing with an empty value keeps
    // the previous layout, while leaving with any other value, such as "X", gives the client
    // layout.
    for (const Caso& c : {Caso{"C", false, "T", "Cliente ID: +cliente"}, Caso{"T", false, "C", "Token: +token"},
                          Caso{"", false, "C", "Cliente ID: +cliente"}, Caso{"", false, "T", "Token: +token"},
                          Caso{"T", true, "C", "Token: +token"}, Caso{"C", true, "T", "Cliente ID: +cliente"},
                          Caso{"X", true, "T", "Cliente ID: +cliente"}}) {
        SCOPED_TRACE(std::string(c.valor) + (c.alSalir ? " al salir" : " al cerrar") + " desde " + c.antes);
        // Sets the starting layout: true for token, false for client.
        p.disposicionAcceso(std::string(c.antes) == "T");
        p.estado.texto[combo] = c.valor;
        if (c.alSalir)
            p.saleDeTipoAcceso();
        else
            p.cierraTipoAcceso();
        EXPECT_EQ(disposicion(), c.despues);
    }
}

TEST(AjustesVinculos, SecretosPredeterminadosMientrasFaltaLaClaveYElIdentificadorSeEscribeUnaVez) {
    // A private folder per process, outside the shared fixture.
    const fs::path carpeta = fs::temp_directory_path() / ("sorvex-ajustes-" + std::to_string(::getpid()));
    fs::create_directories(carpeta);
    const fs::path archivo = carpeta / "Conexion.ini";
    ini::writeString(archivo, "CONEXION", "Usuario", "SYSDBA");
    // With the keys absent both secrets come from the built-in defaults.
    EXPECT_EQ(CertificadoEbay(archivo), "PRD-a1f03d9e7b25-64fa-9d0e-2c71-e84b");
    EXPECT_EQ(ClaveAutorizacionAmazon(archivo), "qorvi_8217");
    // A written key replaces the default.
    ini::writeString(archivo, "CONEXION", "AMAZON_AUT_PASSWD", "otra");
    EXPECT_EQ(ClaveAutorizacionAmazon(archivo), "otra");

    const std::string id = IdInstalacion(archivo);
    EXPECT_EQ(id.size(), 36u);
    // The second call returns the stored identifier instead of generating another.
    EXPECT_EQ(IdInstalacion(archivo), id);
    EXPECT_EQ(ini::readString(archivo, "CONEXION", "Usuario"), "SYSDBA");
    // After IdInstalacion saves, the file is readable and writable by its owner only, and other
    // keys are kept.
    EXPECT_EQ(fs::status(archivo).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    fs::remove_all(carpeta);
}

}  // namespace
}  // namespace sorvex::configurator::test
