// The configurator's start-up and connection model on real embedded databases.
#include "configurator/main/principal.h"

#include <gtest/gtest.h>

#include <fstream>

#include "configurator/main/main_test_support.h"
#include "tests/support/company_db.h"
#include "tests/support/seed.h"

namespace sorvex::configurator::test {
namespace {

using testkit::FakeUi;

TEST(TraduceErrorConexion, CadaTextoDelServidorDaSuMensaje) {
    struct Caso {
        const char* error;
        const char* esperado;
    };
    const Caso casos[] = {
        {"Your user name and password are not defined. Ask your database administrator",
         "La contraseña no es válida.\rInformación de servidorsrv:D:\\DATOS\\EMP.FDB."},
        {"Unable to complete network request to host \"srv\".",
         "No se puede hacer contacto con el servidor.\rInformación de servidorsrv:D:\\DATOS\\EMP.FDB."},
        {"I/O error for file \"D:\\DATOS\\EMP.FDB\"",
         "No se puede accesar la base de datos \"EMP.FDB del servidor srv:D:\\DATOS\\EMP.FDB."},
        {"I/O error during \"open\" operation for file \"D:\\DATOS\\EMP.FDB\"\nError while trying to open file",
         "No se puede accesar la base de datos \"EMP.FDB del servidor srv:D:\\DATOS\\EMP.FDB."},
        {"something else", "something else\rInformación de servidorsrv:D:\\DATOS\\EMP.FDB."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(TraduceErrorConexion(c.error, "EMP.FDB", "srv:D:\\DATOS\\EMP.FDB"), c.esperado);
    }
}

TEST(ArranqueConfigurador, SinConexionIniMuestraLosValoresDeDisenoYNoConecta) {
    testkit::SchemaDatabase base;
    FakeUi ui;
    auto o = opcionesEn(carpetaPrograma(base.path(), false));
    int intentos = 0;
    o.conecta = [&](const db::ConnectionSpec&) -> std::unique_ptr<db::Connection> {
        ++intentos;
        throw std::runtime_error("no debía conectar");
    };
    Principal p(o, ui);
    int cargas = 0;
    p.agregaCargador([&] { ++cargas; });
    p.Arranca();
    EXPECT_TRUE(p.pestanaGeneral);
    EXPECT_EQ(p.campos.conexion, "L (LOCAL)");
    EXPECT_EQ(p.campos.servidor, "Localhost");
    EXPECT_FALSE(p.campos.servidorHabilitado);
    EXPECT_EQ(p.campos.carpetaDatos, "C:\\ORDAXIS DATOS\\");
    EXPECT_EQ(p.campos.empresa, "EMPRESA");
    EXPECT_EQ(p.campos.protocolo, "TCP");
    EXPECT_FALSE(p.panelesHabilitados);
    EXPECT_EQ(intentos, 0);
    EXPECT_EQ(cargas, 0);
    EXPECT_TRUE(ui.boxes().empty());

    // Remote enables the server field and keeps its text.
    p.campos.conexion = "R (REMOTA)";
    p.ActivaServidor();
    EXPECT_TRUE(p.campos.servidorHabilitado);
    EXPECT_EQ(p.campos.servidor, "Localhost");

    // An LR other than 'R' reads back as local.
    ConexionValues v = conexionA(base.path());
    v.lr = "x";
    GuardaConexion(p.archivoConexion(), v);
    p.LeeConexion();
    EXPECT_EQ(p.campos.conexion, "L (LOCAL)");
}

TEST(ArranqueConfigurador, MlDuplicadoMuestraLosControlesDeDuplicadosSoloConS) {
    for (const char* valor : {"S", "N", "", "x"}) {
        SCOPED_TRACE(valor);
        testkit::SchemaDatabase base;
        FakeUi ui;
        const auto carpeta = carpetaPrograma(base.path(), true);
        ConexionValues v = conexionA(base.path());
        GuardaConexion(carpeta / "Conexion.ini", v);
        // GuardaConexion writes only S or N; the other values come from a file edited by hand.
        {
            std::ofstream f(carpeta / "Conexion.ini", std::ios::app);
        }
        auto texto = [&] {
            std::ifstream in(carpeta / "Conexion.ini");
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();
        const auto pos = texto.find("ML_DUPLICADO=N");
        ASSERT_NE(pos, std::string::npos);
        texto.replace(pos, 14, std::string("ML_DUPLICADO=") + valor);
        std::ofstream(carpeta / "Conexion.ini", std::ios::trunc) << texto;

        Principal p(opcionesEn(carpeta), ui);
        p.Arranca();
        const bool visibles = std::string(valor) == "S";
        EXPECT_EQ(p.duplicadosVisibles, visibles);
        EXPECT_TRUE(p.panelesHabilitados);
        p.GuardaryConectar();
        EXPECT_EQ(p.duplicadosVisibles, visibles);
        EXPECT_EQ(ui.texts(), std::vector<std::string>{"Conexión exitosa."});
        EXPECT_EQ(LeeConexion(carpeta / "Conexion.ini").mlDuplicado, visibles ? "S" : "N");
    }
}

TEST(ArranqueConfigurador, UnArchivoQueNoExisteDaElTextoDeLaBaseYLaConexionFallida) {
    testkit::SchemaDatabase base;
    FakeUi ui;
    const auto carpeta = carpetaPrograma(base.path(), false);
    ConexionValues v = conexionA(base.folder() / "NOEXISTE.FDB");
    GuardaConexion(carpeta / "Conexion.ini", v);
    Principal p(opcionesEn(carpeta), ui);
    int cargas = 0;
    p.agregaCargador([&] { ++cargas; });
    p.Arranca();
    const std::string nombre = v.datos + "NOEXISTE.FDB";
    ASSERT_EQ(ui.boxes().size(), 2u);
    EXPECT_EQ(ui.boxes()[0], (FakeUi::Box{FakeUi::Kind::Error, "",
                                          "No se puede accesar la base de datos \"NOEXISTE.FDB del servidor " + nombre + "."}));
    // An information box with "Aceptar" and "Cancelar".
    EXPECT_EQ(ui.boxes()[1], (FakeUi::Box{FakeUi::Kind::InformationOkCancel, "",
                                          "Revise su configure una conexión no es posible realizar la conexión."}));
    EXPECT_FALSE(p.conectado());
    EXPECT_EQ(cargas, 0);
    EXPECT_EQ(p.campos.servidor, "Localhost");
}

TEST(ArranqueConfigurador, UnaExcepcionAlArrancarSeMuestraYLaReglaDelServidorSeAplica) {
    testkit::SchemaDatabase base;
    FakeUi ui;
    Principal p(opcionesEn(carpetaPrograma(base.path())), ui);
    p.agregaCargador([] { throw std::runtime_error(" falló la carga"); });
    p.campos.servidor = "otro";
    p.Arranca();
    EXPECT_EQ(ui.boxes(), (std::vector<FakeUi::Box>{
                              {FakeUi::Kind::InformationOkCancel, "", "Configure una conexión. falló la carga"}}));
    EXPECT_EQ(p.campos.servidor, "Localhost");
    EXPECT_FALSE(p.campos.servidorHabilitado);
    EXPECT_FALSE(p.terminando());
}

TEST(ArranqueConfigurador, LaVersionDeOrdaxisDecideSiSigue) {
    for (int version : {1257, 1256}) {
        SCOPED_TRACE(version);
        testkit::SchemaDatabase base;
        {
            auto c = base.connect();
            db::Transaction tr(*c);
            tr.start();
            testkit::seed::setErpVersion(tr, version);
            tr.commit();
        }
        FakeUi ui;
        Principal p(opcionesEn(carpetaPrograma(base.path())), ui);
        int cargas = 0;
        p.agregaCargador([&] { ++cargas; });
        p.Arranca();
        if (version == 1257) {
            EXPECT_TRUE(ui.boxes().empty());
            EXPECT_EQ(cargas, 1);
            EXPECT_FALSE(p.terminando());
        } else {
            EXPECT_EQ(ui.texts(), std::vector<std::string>{std::string(textos::kVersionBaja)});
            EXPECT_EQ(ui.exitRequests(), 1);
            EXPECT_TRUE(p.terminando());
            EXPECT_EQ(cargas, 0);
        }
    }
}

TEST(ArranqueConfigurador, UnaConsultaDeVersionFallidaTerminaElPrograma) {
    testkit::SchemaDatabase base;
    {
        auto c = base.connect();
        db::Transaction tr(*c);
        tr.start();
        tr.executeImmediate("DROP TABLE VERSIONES_DB");
        tr.commit();
    }
    FakeUi ui;
    Principal p(opcionesEn(carpetaPrograma(base.path())), ui);
    p.Arranca();
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"La aplicación no es compatible con la versión de Ordaxis."});
    EXPECT_TRUE(p.terminando());
}

TEST(ArranqueConfigurador, UnaBaseSoloDeOrdaxisRecibeAmbasEscalerasYSusPaginas) {
    testkit::CompanyDatabase base;
    FakeUi ui;
    Principal p(opcionesEn(carpetaPrograma(base.path())), ui);
    PaginasTienda paginas(p);
    p.Arranca();
    EXPECT_TRUE(ui.boxes().empty());
    auto c = base.connect();
    EXPECT_EQ(consultaEntero(*c, "SELECT MAX(VERSION) FROM ZELTAR_VERSION"), schema::kVersionMain);
    EXPECT_EQ(consultaEntero(*c, "SELECT MAX(VERSION) FROM DUNAPORT_VERSION"), schema::kVersionPortal);
    EXPECT_GT(paginas.pagina("M3").cuenta.id(), 0);
    EXPECT_EQ(paginas.pagina("M3").contador, "0 almacenes");
}

TEST(ArranqueConfigurador, UnPasoRotoTerminaTrasLaEscaleraDelPortalSinCargarPaginas) {
    testkit::CompanyDatabase base;
    // A copy of the installed step files whose first step cannot run.
    const fs::path copia = base.folder() / "pasos";
    fs::create_directories(copia);
    fs::copy(testkit::installedSchemaFiles().mainSteps, copia / "main", fs::copy_options::recursive);
    std::ofstream(copia / "main" / "step_001.sql", std::ios::trunc) << "CREATE TABLA ROTA;\n";
    auto o = opcionesEn(carpetaPrograma(base.path()));
    o.archivos.mainSteps = copia / "main";
    FakeUi ui;
    Principal p(o, ui);
    PaginasTienda paginas(p);
    p.Arranca();
    // The portal ladder still runs: its first steps need nothing of the main schema, a later one does.
    const auto textos = ui.texts();
    ASSERT_EQ(textos.size(), 4u) << ::testing::PrintToString(textos);
    EXPECT_EQ(textos[0].rfind("Error al actualizar al Paso 1.", 0), 0u) << textos[0];
    EXPECT_EQ(textos[1], "Error de integración de metadatos, no fue posible actualizar.\rLa aplicación se cerrará.");
    EXPECT_NE(textos[2].find(" B2B. "), std::string::npos) << textos[2];
    EXPECT_EQ(textos[3], "Error de integración de metadatos B2B, no fue posible actualizar.\rLa aplicación se cerrará.");
    EXPECT_TRUE(p.terminando());
    EXPECT_GE(ui.exitRequests(), 1);
    auto c = base.connect();
    EXPECT_GT(consultaEntero(*c, "SELECT MAX(VERSION) FROM DUNAPORT_VERSION"), 0);
    EXPECT_THROW(paginas.pagina("S"), std::logic_error);  // never loaded
    EXPECT_FALSE(paginas.grupo("S").Guarda());
}

TEST(GuardaryConectar, EscribeLeeConectaYCargaOMuestraElError) {
    testkit::SchemaDatabase base;
    FakeUi ui;
    const auto carpeta = carpetaPrograma(base.path(), false);
    Principal p(opcionesEn(carpeta), ui);
    int cargas = 0;
    p.agregaCargador([&] { ++cargas; });
    p.Arranca();
    EXPECT_FALSE(p.panelesHabilitados);

    const ConexionValues v = conexionA(base.path());
    p.campos.carpetaDatos = v.datos;
    p.campos.empresa = "MAL.FDB";
    p.campos.usuario = "SYSDBA";
    p.campos.contrasena = "secreta";
    p.GuardaryConectar();
    EXPECT_EQ(LeeConexion(carpeta / "Conexion.ini").empresa, "MAL.FDB");
    EXPECT_EQ(LeeConexion(carpeta / "Conexion.ini").passwd, "secreta");
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].kind, FakeUi::Kind::Error);
    EXPECT_EQ(ui.boxes()[0].text, "No se puede accesar la base de datos \"MAL.FDB del servidor " + v.datos + "MAL.FDB.");
    EXPECT_FALSE(p.panelesHabilitados);

    p.campos.empresa = v.empresa;
    p.GuardaryConectar();
    EXPECT_EQ(ui.texts().back(), "Conexión exitosa.");
    EXPECT_TRUE(p.conectado());
    EXPECT_TRUE(p.panelesHabilitados);
    EXPECT_EQ(cargas, 1);
    EXPECT_EQ(LeeConexion(carpeta / "Conexion.ini").empresa, v.empresa);
}

// The windows' models of one attachment go with it: before the next attachment is made, and on
// closing, while the attachment they read is still there; the next attachment gets new ones.
TEST(SesionDeLaEmpresa, CadaConexionTieneSusModelosYSeVanAntesDeLaSiguiente) {
    testkit::SchemaDatabase base;
    FakeUi ui;
    Principal p(opcionesEn(carpetaPrograma(base.path())), ui);
    p.LeeConexion();
    // A model that notes whether the connection it was made on was still attached when it went.
    struct Testigo {
        db::Connection& conexion;
        std::vector<bool>& alIrse;
        ~Testigo() { alIrse.push_back(conexion.connected()); }
    };
    std::vector<bool> alIrse;
    int hechos = 0;
    const auto testigo = [&] {
        return &p.sesion().modelo<Testigo>([&] {
            ++hechos;
            return std::unique_ptr<Testigo>(new Testigo{p.sesion().conexion(), alIrse});
        });
    };
    p.ConectaEmpresa();
    ASSERT_TRUE(p.conectado());
    Testigo* primero = testigo();
    EXPECT_EQ(testigo(), primero);
    EXPECT_EQ(hechos, 1);

    p.ConectaEmpresa();  // "Guardar y Conectar"
    EXPECT_EQ(alIrse, std::vector<bool>{true});
    testigo();
    EXPECT_EQ(hechos, 2);
    p.Cierra();
    EXPECT_EQ(alIrse, (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace sorvex::configurator::test
