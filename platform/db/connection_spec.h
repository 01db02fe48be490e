#pragma once
// What it takes to open a company database: built from Conexion.ini by the programs, or by tests.
// Typed values go to the attachment's parameter block one by one, so no value can add an item.
#include <optional>
#include <string>

namespace sorvex::db {

struct ConnectionSpec {
    std::string database;              // "host:path" goes to a server; a plain path opens embedded
    std::string user;
    std::string password;
    std::optional<std::string> role;   // e.g. "USUARIO_ORDAXIS"
    std::string charset = "ISO8859_1"; // client character set; text is UTF-8 inside the program
};

}  // namespace sorvex::db
