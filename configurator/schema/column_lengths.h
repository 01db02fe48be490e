#pragma once
// How many characters the text columns hold, as the database itself declares them (RDB$FIELDS): the
// one source of the limits of the boxes that edit a column and of the check before a write, so a text
// longer than its column is refused by name instead of failing the statement with the server's
// truncation error.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/db.h"

namespace sorvex::schema {

// The column's characters; 0 for no such text column.
int largoColumna(db::Transaction& tr, const std::string& tabla, const std::string& columna);
// Every text column of the table with its characters.
std::map<std::string, int> largosColumnas(db::Transaction& tr, const std::string& tabla);

// The refusal of a text longer than its column: names the field (what the user calls it) and both
// lengths, the text counted as stored (one character per Latin-1 byte). nullopt when it fits or the
// column's length is unknown (0).
std::optional<std::string> excedeLargo(const std::string& campo, int largo, const std::string& texto);
// Refuses, before a write, the first text of `columnas` in `valores` longer than its column in `largos`:
// throws std::runtime_error with excedeLargo's text, the field named by its caption in `rotulos` (the
// column's own name when it has none).
void exigeLargos(const std::map<std::string, int>& largos, const std::map<std::string, std::string>& rotulos,
                 const std::map<std::string, db::Value>& valores, const std::vector<std::string>& columnas);

}  // namespace sorvex::schema
