#pragma once
// The Amazon authorisation service's database, read with the MariaDB client (C API): one connection per
// verification, over TLS with the server's certificate verified (the system's CA store, or the CA file
// of the settings in tests), auto-commit off, a short connect time-out, and one prepared statement with
// the installation identifier bound:
//
//   SELECT p.plataforma_id, p.client_id, p.token FROM plataformas p
//     JOIN instalaciones i ON i.instalacion_id = p.instalacion_id
//    WHERE i.identificador = ? AND p.plataforma = 'AMAZON'
//
// over the service's tables instalaciones(instalacion_id INT PRIMARY KEY, identificador VARCHAR(100)
// UNIQUE) and plataformas(plataforma_id INT PRIMARY KEY, instalacion_id INT, plataforma VARCHAR(20),
// client_id VARCHAR(200), token TEXT). Error texts come from the client library and never hold the
// password.
#include <string>

#include "configurator/tokens/marketplace_tokens.h"

struct st_mysql;

namespace sorvex::configurator {

struct AjustesAutorizacionAmazon {
    std::string host;
    unsigned port = 3306;
    std::string baseDatos;
    std::string usuario;
    std::string clave;
    std::string caFile{};        // PEM of the CAs to trust instead of the system store
    unsigned timeoutSeg = 5;     // connect, read and write time-outs
};

// The program's settings: the service's fixed host, port, database and login, and the password
// AMAZON_AUT_PASSWD of Conexion.ini.
AjustesAutorizacionAmazon AjustesAutorizacionPrograma(const std::filesystem::path& conexionIni);

class AmazonAuthMariaDb : public AmazonAuthStore {
public:
    explicit AmazonAuthMariaDb(AjustesAutorizacionAmazon ajustes);
    ~AmazonAuthMariaDb() override;
    AmazonAuthMariaDb(const AmazonAuthMariaDb&) = delete;
    AmazonAuthMariaDb& operator=(const AmazonAuthMariaDb&) = delete;

    void ConectaAutorizacionAmazon() override;
    std::optional<PlataformaAmazon> busca(const std::string& identificador) override;
    void desconecta() noexcept override;
    bool conectado() const { return con_ != nullptr; }

private:
    AjustesAutorizacionAmazon ajustes_;
    st_mysql* con_ = nullptr;
};

}  // namespace sorvex::configurator
