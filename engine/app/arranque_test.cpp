// The built program started without a display (Qt's offscreen platform, as on a server): a failed
// start-up writes its message to standard error and ends with a failure code instead of waiting for
// ever on a box nobody sees; SIGTERM ends it with its normal clean-up right after start and during a run.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "engine/app/programa_test_support.h"
#include "engine/core/engine.h"
#include "tests/support/schema_db.h"

namespace sorvex::engine::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Generous: other builds load the machine. The programs themselves end within a second or two.
constexpr auto kLimite = 60s;

void ejecuta(const testkit::SchemaDatabase& base, const std::string& sql) {
    auto c = base.connect();
    db::Transaction tr(*c);
    tr.start();
    tr.executeImmediate(sql);
    tr.commit();
}

// The messages break lines with a carriage return; on standard error they are line feeds.
std::string comoEnConsola(std::string_view texto) {
    std::string t(texto);
    for (char& c : t)
        if (c == '\r') c = '\n';
    return t;
}

struct CasoFallo {
    const char* nombre;
    std::function<void(testkit::SchemaDatabase&, prueba::ProgramaSorvex&)> prepara;
    std::string_view mensaje;
};

TEST(ArranqueSinPantalla, CadaFalloDeArranqueTerminaConSuMensajeEnLaSalidaDeErrores) {
    const CasoFallo casos[] = {
        {"sin Conexion.ini", [](auto&, auto&) {}, textos::kVersionOrdaxisFalla},
        {"base que no existe",
         [](testkit::SchemaDatabase& base, prueba::ProgramaSorvex& p) { p.conexion(base.folder() / "NO-EXISTE.FDB"); },
         textos::kNoConecta},
        {"Conexion.ini sin empresa",
         [](testkit::SchemaDatabase& base, prueba::ProgramaSorvex& p) {
             ConexionValues v;
             v.usuario = "SYSDBA";
             v.datos = base.folder().string() + "/";
             v.lr = "L";
             p.conexion(v);
         },
         textos::kNoConecta},
        {"esquema en 106",
         [](testkit::SchemaDatabase& base, prueba::ProgramaSorvex& p) {
             ejecuta(base, "DELETE FROM ZELTAR_VERSION WHERE VERSION = 107");
             p.conexion(base.path());
         },
         textos::kMetadatosBajos},
    };
    for (const CasoFallo& c : casos) {
        SCOPED_TRACE(c.nombre);
        testkit::SchemaDatabase base;
        prueba::ProgramaSorvex programa(base.folder() / "programa");
        c.prepara(base, programa);
        programa.arranca();
        int estado = 0;
        ASSERT_TRUE(programa.espera(kLimite, estado)) << "el programa no terminó";
        ASSERT_TRUE(WIFEXITED(estado));
        EXPECT_NE(WEXITSTATUS(estado), 0);
        EXPECT_NE(programa.errores().find(comoEnConsola(c.mensaje) + "\n"), std::string::npos) << programa.errores();
    }
}

TEST(ArranqueSinPantalla, SigtermJustoAlArrancarTerminaLimpio) {
    testkit::SchemaDatabase base;
    prueba::ProgramaSorvex programa(base.folder() / "programa");
    programa.conexion(base.path());
    programa.arranca();
    // As soon as the program handles the signal itself: before, during or just after connecting.
    const auto fin = std::chrono::steady_clock::now() + kLimite;
    int estado = 0;
    while (!programa.manejaSenal(SIGTERM) && std::chrono::steady_clock::now() < fin) {
        ASSERT_FALSE(programa.terminado(estado)) << programa.errores();
        std::this_thread::sleep_for(1ms);
    }
    ::kill(programa.pid(), SIGTERM);
    ASSERT_TRUE(programa.espera(kLimite, estado)) << "SIGTERM no terminó el programa";
    ASSERT_TRUE(WIFEXITED(estado)) << "terminado por la señal " << WTERMSIG(estado);
    EXPECT_EQ(WEXITSTATUS(estado), 0) << programa.errores();
}

// A TCP port on 127.0.0.1 that accepts connections and answers nothing: a client waits on it until the
// test closes the connection.
class PuertoMudo {
public:
    PuertoMudo() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in dir{};
        dir.sin_family = AF_INET;
        dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t largo = sizeof dir;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&dir), largo) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&dir), &largo) != 0)
            throw std::runtime_error("no se pudo abrir el puerto de prueba");
        puerto_ = ntohs(dir.sin_port);
    }
    ~PuertoMudo() { ::close(fd_); }
    int puerto() const { return puerto_; }
    // The next connection, or -1 when none came within `limite`.
    int acepta(std::chrono::milliseconds limite) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(limite.count())) != 1) return -1;
        return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int fd_ = -1;
    int puerto_ = 0;
};

TEST(ArranqueSinPantalla, SigtermDuranteUnaCorridaLaDejaTerminarYRegistrarse) {
    testkit::SchemaDatabase base;
    PuertoMudo tienda;
    // Automatic mode at start, one document run due, and a Shopify account whose settings load asks
    // for a token at this port: every load waits there until the test lets it go.
    ejecuta(base, "INSERT INTO ZELTAR_CONFIG (ELEM_ID, NOMBRE, VALOR) VALUES (GEN_ID(ID_CATALOGOS, 1), 'INICIO_ATM', 'S')");
    ejecuta(base, "INSERT INTO ZELTAR_LOG (LOG_ID, FECHA_HORA, PROCESO, ESTATUS) "
                  "VALUES (-1, DATEADD(-1 DAY TO CURRENT_TIMESTAMP), 'DOC', 'N')");
    ejecuta(base, "INSERT INTO ZELTAR_TIENDAS_LINEA (TIENDA_LINEA_ID, HABILITAR, TIENDA, CALCULAR_EXISTENCIA, "
                  "OPCION_ALMACEN, INDICAR_DESCRIPCION, VENDER_SIN_EXISTENCIA, URL, TIPO_ACCESO, KEY, SECRET) "
                  "VALUES (GEN_ID(ID_CATALOGOS, 1), 'S', 'S', 'N', 'P', 'NA', 'N', '127.0.0.1:" +
                      std::to_string(tienda.puerto()) + "/tienda.myshopify.com', 'C', 'cliente', 'secreto')");
    prueba::ProgramaSorvex programa(base.folder() / "programa");
    programa.conexion(base.path());
    programa.arranca();

    // The load of automatic mode at start-up, let go at once.
    const int alArrancar = tienda.acepta(kLimite);
    ASSERT_GE(alArrancar, 0) << programa.errores();
    ::close(alArrancar);
    // The run's own load.
    const int enLaCorrida = tienda.acepta(kLimite);
    ASSERT_GE(enLaCorrida, 0) << programa.errores();
    ::kill(programa.pid(), SIGTERM);
    std::this_thread::sleep_for(200ms);
    ::close(enLaCorrida);

    int estado = 0;
    ASSERT_TRUE(programa.espera(kLimite, estado)) << "SIGTERM no terminó el programa";
    ASSERT_TRUE(WIFEXITED(estado)) << "terminado por la señal " << WTERMSIG(estado);
    EXPECT_EQ(WEXITSTATUS(estado), 0) << programa.errores();
    // The run ended before the program did: its queue row holds the run's event log.
    auto c = base.connect();
    db::Transaction tr(*c);
    tr.start();
    db::Query q(tr, "SELECT ESTATUS, \"LOG\" FROM ZELTAR_LOG WHERE PROCESO = 'DOC'");
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(0).asString(), "P");
    EXPECT_NE(q.field(1).asString().find("Proceso de sincronización de documentos: "), std::string::npos);
}

}  // namespace
}  // namespace sorvex::engine::app
