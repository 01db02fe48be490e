/*
 * Tears down a session's models newest first, after emptying the lookup index, and returns the
 * attachment, throwing when there is none.
 */
#include "configurator/main/company_session.h"

#include <stdexcept>
#include <string>

#include "configurator/main/principal.h"

namespace sorvex::configurator {

SesionEmpresa::~SesionEmpresa() {
    indice_.clear();
    while (!modelos_.empty()) modelos_.pop_back();
}

db::Connection& SesionEmpresa::conexion() const {
    if (!conexion_) throw std::runtime_error(std::string(textos::kConfigure));
    return *conexion_;
}

}  // namespace sorvex::configurator
