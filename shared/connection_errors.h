#pragma once
#include <string_view>

namespace sorvex {

// True when a connection failure says the database file could not be opened: Firebird 3 writes
// 'I/O error during "open" operation for file "..."', older servers 'I/O error for file "..."'.
bool esErrorDeArchivo(std::string_view error);

}  // namespace sorvex
