// The MariaDB client of the Amazon authorisation service against the private server of the CTest
// fixture "mariadb" (tests/support/mariadb_server.sh), over TLS with the fixture's CA.
#include "configurator/tokens/amazon_auth_mariadb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/test_ca.h"

namespace sorvex::configurator::test {
namespace {

// Returns the first line of a fixture file, for example the port or the password. A missing file
// gives an empty string.
std::string lee(const std::string& archivo) {
    std::ifstream in(archivo);
    std::string linea;
    std::getline(in, linea);
    return linea;
}

class AmazonAuthMariaDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without this variable each test is skipped rather than failed. An empty port file makes
        // std::stoul throw.
        const char* dir = std::getenv("SORVEX_TEST_MARIADB_DIR");
        if (!dir) GTEST_SKIP() << "sin el servidor de la prueba (se arranca con ctest)";
        carpeta = dir;
        ajustes.host = "127.0.0.1";
        ajustes.port = static_cast<unsigned>(std::stoul(lee(carpeta + "/port")));
        ajustes.baseDatos = "sorvex_autoriza";
        ajustes.usuario = "configsorvex";
        ajustes.clave = lee(carpeta + "/password");
        ajustes.caFile = carpeta + "/ca.pem";
        ajustes.timeoutSeg = 3;
    }
    std::string carpeta;
    AjustesAutorizacionAmazon ajustes;
};

// A single connection serves every lookup here, showing that busca can be repeated without
// reconnecting.
TEST_F(AmazonAuthMariaDbTest, EncuentraElRegistroAmazonDeLaInstalacion) {
    AmazonAuthMariaDb servicio(ajustes);
    servicio.ConectaAutorizacionAmazon();
    const auto p = servicio.busca("inst-con-token");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->id, 10);
    EXPECT_EQ(p->clientId, "amzn1.cliente");
    // 5 + 4 × 300 = 1205 bytes. The token is checked for length and prefix rather than compared
    // whole.
    EXPECT_EQ(p->token.size(), 5u + 4u * 300u);  // a long TEXT read whole
    EXPECT_EQ(p->token.rfind("Atzr|a+b/", 0), 0u);

    const auto sinCliente = servicio.busca("inst-sin-cliente");
    ASSERT_TRUE(sinCliente.has_value());
    EXPECT_EQ(sinCliente->id, 20);
    // At this level a missing client id comes back empty, not as an error. VinculoAmazon rejects
    // it later.
    EXPECT_EQ(sinCliente->clientId, "");
    EXPECT_EQ(sinCliente->token, "Atzr|x");

    // Only AMAZON rows; an identifier is a value, never part of the statement.
    for (const char* id : {"inst-solo-ml", "no-existe", "x' OR '1'='1", "inst-con-token' -- "}) {
        SCOPED_TRACE(id);
        // Quote and comment characters must match nothing. Used as statement text, they would have
        // changed the query.
        EXPECT_EQ(servicio.busca(id), std::nullopt);
    }
    servicio.desconecta();
    EXPECT_FALSE(servicio.conectado());
    // After desconecta, busca throws and does not reconnect on its own.
    EXPECT_THROW(servicio.busca("inst-con-token"), std::runtime_error);
}

TEST_F(AmazonAuthMariaDbTest, UnServidorConCertificadoNoConfiableSeRechaza) {
    // The server's certificate does not chain to this CA, so the TLS handshake must fail. The
    // error text is checked for the password.
    ajustes.caFile = testkit::unrelatedCaFile();
    AmazonAuthMariaDb servicio(ajustes);
    try {
        servicio.ConectaAutorizacionAmazon();
        ADD_FAILURE() << "conectó con un CA ajeno";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).find(ajustes.clave), std::string::npos);
    }
    EXPECT_FALSE(servicio.conectado());
}

// First a wrong password that the server refuses, then port 1 where nothing listens. timeoutSeg =
// 2 bounds that wait.
TEST_F(AmazonAuthMariaDbTest, OtraClaveUnPuertoSinServidorNoConectan) {
    ajustes.clave = "otra-clave";
    AmazonAuthMariaDb servicio(ajustes);
    try {
        servicio.ConectaAutorizacionAmazon();
        ADD_FAILURE() << "conectó con otra clave";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).find("otra-clave"), std::string::npos);
    }
    ajustes = AjustesAutorizacionAmazon{.host = "127.0.0.1", .port = 1, .baseDatos = "x", .usuario = "x", .clave = "x",
                                        .caFile = carpeta + "/ca.pem", .timeoutSeg = 2};
    AmazonAuthMariaDb cerrado(ajustes);
    EXPECT_THROW(cerrado.ConectaAutorizacionAmazon(), std::runtime_error);
    cerrado.desconecta();  // safe without a connection
}

}  // namespace
}  // namespace sorvex::configurator::test
