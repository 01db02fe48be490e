#include "engine/app/conectores.h"

namespace sorvex::engine::app {

void registraConectores(Engine&) {
    // No connector is part of the program yet.
}

}  // namespace sorvex::engine::app
