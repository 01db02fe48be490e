/*
 * Reads an installation's AMAZON platform record from the authorisation service's database through
 * the MariaDB C client. ConectaAutorizacionAmazon opens the connection and keeps it in con_. busca
 * needs that connection and runs one prepared statement per call, which CierraSentencia frees on
 * every exit. desconecta and the destructor close the connection. Each failure becomes a
 * std::runtime_error carrying the client library's message. AjustesAutorizacionPrograma builds the
 * settings from the fixed service addresses and the password found in Conexion.ini.
 */
#include "configurator/tokens/amazon_auth_mariadb.h"

#include <mysql.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "configurator/tokens/token_settings.h"
#include "shared/service_addresses.h"

namespace sorvex::configurator {
namespace {

// The identifier is bound as the only parameter and never spliced into the text. The three columns
// arrive in the order busca binds them: id, client id, token.
constexpr const char* kConsulta =
    "SELECT p.plataforma_id, p.client_id, p.token FROM plataformas p "
    "JOIN instalaciones i ON i.instalacion_id = p.instalacion_id "
    "WHERE i.identificador = ? AND p.plataforma = 'AMAZON'";

// Deleter for std::unique_ptr, so the statement is closed on every way out of busca, including the
// throws from falla.
struct CierraSentencia {
    void operator()(MYSQL_STMT* s) const { mysql_stmt_close(s); }
};

// A null detalle still yields the text "que: ".
[[noreturn]] void falla(const std::string& que, const char* detalle) {
    throw std::runtime_error(que + ": " + (detalle ? detalle : ""));
}

}  // namespace

// caFile and timeoutSeg keep their member defaults: an empty CA file, so the client's own trust
// store is used, and 5 seconds.
AjustesAutorizacionAmazon AjustesAutorizacionPrograma(const std::filesystem::path& conexionIni) {
    AjustesAutorizacionAmazon a;
    a.host = std::string(kAmazonAuthDbHost);
    a.port = kAmazonAuthDbPort;
    a.baseDatos = std::string(kAmazonAuthDbName);
    a.usuario = std::string(kAmazonAuthDbUser);
    a.clave = ClaveAutorizacionAmazon(conexionIni);
    return a;
}

AmazonAuthMariaDb::AmazonAuthMariaDb(AjustesAutorizacionAmazon ajustes) : ajustes_(std::move(ajustes)) {}

AmazonAuthMariaDb::~AmazonAuthMariaDb() { desconecta(); }

void AmazonAuthMariaDb::ConectaAutorizacionAmazon() {
    // A repeated call drops the old connection first. con_ is set only once connect and
    // auto-commit have both succeeded, so after a throw conectado() is false.
    desconecta();
    MYSQL* con = mysql_init(nullptr);
    if (!con) throw std::runtime_error("Sin memoria para la conexión al servicio de autorización");
    // One value serves all three time-outs. The options must be set before mysql_real_connect for
    // them to apply.
    const unsigned tiempo = ajustes_.timeoutSeg;
    const unsigned protocolo = MYSQL_PROTOCOL_TCP;
    const my_bool si = 1;
    mysql_options(con, MYSQL_OPT_CONNECT_TIMEOUT, &tiempo);
    mysql_options(con, MYSQL_OPT_READ_TIMEOUT, &tiempo);
    mysql_options(con, MYSQL_OPT_WRITE_TIMEOUT, &tiempo);
    mysql_options(con, MYSQL_OPT_PROTOCOL, &protocolo);
    // TLS is required and the server's certificate must chain to a trusted CA and name the host.
    mysql_options(con, MYSQL_OPT_SSL_ENFORCE, &si);
    mysql_options(con, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &si);
    // An empty caFile sets no CA option, and verification then uses the library's default CA
    // store.
    if (!ajustes_.caFile.empty()) mysql_options(con, MYSQL_OPT_SSL_CA, ajustes_.caFile.c_str());
    if (!mysql_real_connect(con, ajustes_.host.c_str(), ajustes_.usuario.c_str(), ajustes_.clave.c_str(),
                            ajustes_.baseDatos.c_str(), ajustes_.port, nullptr, 0)) {
        // The message is copied before mysql_close frees the handle that owns it.
        const std::string error = mysql_error(con);
        mysql_close(con);
        falla("No fue posible conectar con el servicio de autorización", error.c_str());
    }
    if (mysql_autocommit(con, 0) != 0) {
        const std::string error = mysql_error(con);
        mysql_close(con);
        falla("No fue posible preparar la conexión con el servicio de autorización", error.c_str());
    }
    con_ = con;
}

std::optional<PlataformaAmazon> AmazonAuthMariaDb::busca(const std::string& identificador) {
    // Calling this before a successful ConectaAutorizacionAmazon, or after desconecta, throws
    // instead of reconnecting.
    if (!con_) throw std::runtime_error("Sin conexión con el servicio de autorización");
    std::unique_ptr<MYSQL_STMT, CierraSentencia> st(mysql_stmt_init(con_));
    if (!st) falla("Consulta del servicio de autorización", mysql_error(con_));
    if (mysql_stmt_prepare(st.get(), kConsulta, std::strlen(kConsulta)) != 0)
        falla("Consulta del servicio de autorización", mysql_stmt_error(st.get()));

    // The buffer holds the string's own bytes, which are not NUL-terminated, so largoId supplies
    // the length. largoId must stay alive until execute returns.
    MYSQL_BIND parametro{};
    unsigned long largoId = identificador.size();
    parametro.buffer_type = MYSQL_TYPE_STRING;
    parametro.buffer = const_cast<char*>(identificador.data());
    parametro.buffer_length = largoId;
    parametro.length = &largoId;
    if (mysql_stmt_bind_param(st.get(), &parametro) != 0 || mysql_stmt_execute(st.get()) != 0)
        falla("Consulta del servicio de autorización", mysql_stmt_error(st.get()));

    // The id as an integer; the texts fetched column by column once their lengths are known.
    long long id = 0;
    my_bool nulos[3] = {0, 0, 0};
    unsigned long largos[3] = {0, 0, 0};
    // The text columns are bound with zero-length buffers, so the first fetch only reports their
    // lengths.
    MYSQL_BIND resultado[3]{};
    resultado[0].buffer_type = MYSQL_TYPE_LONGLONG;
    resultado[0].buffer = &id;
    resultado[0].is_null = &nulos[0];
    for (int i = 1; i < 3; ++i) {
        resultado[i].buffer_type = MYSQL_TYPE_STRING;
        resultado[i].buffer = nullptr;
        resultado[i].buffer_length = 0;
        resultado[i].length = &largos[i];
        resultado[i].is_null = &nulos[i];
    }
    if (mysql_stmt_bind_result(st.get(), resultado) != 0)
        falla("Consulta del servicio de autorización", mysql_stmt_error(st.get()));
    // MYSQL_NO_DATA means no row and 1 means an error. Any other status, including the truncation
    // reported for the zero-length buffers, means a row was read.
    const int estado = mysql_stmt_fetch(st.get());
    if (estado == MYSQL_NO_DATA) return std::nullopt;
    if (estado == 1) falla("Consulta del servicio de autorización", mysql_stmt_error(st.get()));

    PlataformaAmazon p;
    // A NULL id becomes 0, which VinculoAmazon treats as "not generated" because it rejects ids
    // below 1.
    p.id = nulos[0] ? 0 : id;
    std::string* textos[3] = {nullptr, &p.clientId, &p.token};
    for (unsigned i = 1; i < 3; ++i) {
        // A NULL or empty column leaves its field empty and skips the zero-sized fetch.
        if (nulos[i] || largos[i] == 0) continue;
        // Example: the test's 1205-byte token gets a 1205-byte buffer, filled from offset 0 in one
        // call, so a long TEXT is read whole.
        std::vector<char> datos(largos[i]);
        MYSQL_BIND columna{};
        columna.buffer_type = MYSQL_TYPE_STRING;
        columna.buffer = datos.data();
        columna.buffer_length = largos[i];
        if (mysql_stmt_fetch_column(st.get(), &columna, i, 0) != 0)
            falla("Consulta del servicio de autorización", mysql_stmt_error(st.get()));
        textos[i]->assign(datos.data(), datos.size());
    }
    // Any further rows are read and discarded. Only the first row's values are returned.
    while (mysql_stmt_fetch(st.get()) == 0) {
    }
    return p;
}

// Repeated calls do nothing, which lets the destructor and ConectaAutorizacionAmazon call it
// freely.
void AmazonAuthMariaDb::desconecta() noexcept {
    if (con_) {
        mysql_close(con_);
        con_ = nullptr;
    }
}

}  // namespace sorvex::configurator
