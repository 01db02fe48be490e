#pragma once
// A launcher for tests: records every dialog asked for, with its input, and shows nothing.
#include <functional>
#include <vector>

#include "configurator/main/dialog_launcher.h"

namespace sorvex::configurator::test {

class LanzadorGrabador : public LanzadorDialogos {
public:
    struct Peticion {
        Dialogo dialogo;
        DatosDialogo datos;
        bool operator==(const Peticion&) const = default;
    };
    using LanzadorDialogos::abre;
    void abre(Dialogo dialogo, const DatosDialogo& datos) override {
        peticiones.push_back({dialogo, datos});
        if (alAbrir) alAbrir(peticiones.back());
    }
    std::vector<Peticion> peticiones;
    // Runs while the "dialog" is open (a test may act as the dialog would).
    std::function<void(const Peticion&)> alAbrir;
};

}  // namespace sorvex::configurator::test
