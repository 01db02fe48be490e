#pragma once
// The B2B tab's customer list (PreparaClientesPortal): the ERP's active customers with their
// principal key, in the portal transaction (trTransB2B), and the filter over CLAVE_CLIENTE and NOMBRE
// that narrows the list in place ("Filtrar").
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "configurator/main/principal.h"

namespace sorvex::configurator {

struct ClientePortal {
    int64_t clienteId = 0;
    std::string nombre;
    std::string claveCliente;  // empty when the customer has no principal key
};

// The filter: parts of the key and of the name (case-insensitive, any position); empty parts match all.
struct FiltroClientes {
    std::string claveCliente{};
    std::string nombre{};
    bool vacio() const { return claveCliente.empty() && nombre.empty(); }
};

class ClientesPortal {
public:
    // Registers its loader on the start-up model (the last one) and its closing.
    explicit ClientesPortal(Principal& principal);

    // PreparaClientesPortal: restarts trTransB2B and reads the list (the filter stays as it was).
    void Prepara();
    void Cierra() { grupo_.Cierra(); }

    // The rows the grid shows: the whole list, or the filter's rows.
    const std::vector<ClientePortal>& filas() const { return visibles_; }
    void filtra(FiltroClientes filtro);
    const FiltroClientes& filtro() const { return filtro_; }
    bool abierta() const { return abierta_; }

    // The grid's current row (-1: none).
    int actual = -1;
    // The selected customer; an empty one (id 0) when none.
    ClientePortal seleccionado() const;

private:
    void aplicaFiltro();
    TransaccionGrupo grupo_;
    std::vector<ClientePortal> todas_;
    std::vector<ClientePortal> visibles_;
    FiltroClientes filtro_;
    bool abierta_ = false;
};

}  // namespace sorvex::configurator
