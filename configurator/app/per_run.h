#pragma once
// The configurator's dialog models live for the whole run, as their windows' state must carry over
// between showings. One is made the first time it is asked for, and made again only when what it is
// bound to (the company connection after a reconnection, or the boxes) is another object.
#include <memory>

namespace sorvex::configurator::app {

// `Variante` tells apart two models of the same class (the address and the Magento picture models).
template <class Modelo, int Variante = 0>
struct UnoPorCorrida {
    template <class Crea>
    static Modelo& de(const void* ligadoA, Crea&& crea) {
        static std::unique_ptr<Modelo> modelo;
        static const void* ligado = nullptr;
        if (!modelo || ligado != ligadoA) {
            modelo = crea();
            ligado = ligadoA;
        }
        return *modelo;
    }
};

}  // namespace sorvex::configurator::app
