/*
 * Spots a failure to open the database file: "I/O error" must appear, followed later by "for
 * file".
 */
#include "shared/connection_errors.h"

namespace sorvex {

bool esErrorDeArchivo(std::string_view error) {
    const size_t io = error.find("I/O error");
    return io != std::string_view::npos && error.find("for file", io) != std::string_view::npos;
}

}  // namespace sorvex
