/*
 * Keeps the SOAP registry in three vectors that are searched linearly by exact name. Registration
 * replaces an entry in place or appends a new one. Lookups return pointers into those vectors, so
 * a pointer may dangle after a later registration grows the vector or after vacia clears it.
 * registroSoap hands out one function-local static instance.
 */
#include "engine/einvoice/registro_soap.h"

#include <algorithm>

namespace sorvex::einvoice {
namespace {

template <class T, class Nombre>
auto busca(T& lista, std::string_view nombre, Nombre nombreDe) {
    // The comparison is exact and case-sensitive and the first match wins. Because registration
    // replaces, each name has at most one entry.
    return std::find_if(lista.begin(), lista.end(), [&](const auto& e) { return nombreDe(e) == nombre; });
}

template <class T, class Nombre>
void reemplazaOAgrega(std::vector<T>& lista, T nuevo, Nombre nombreDe) {
    // The name passed to busca refers into nuevo, so the search must finish before nuevo is moved
    // below.
    auto it = busca(lista, nombreDe(nuevo), nombreDe);
    if (it != lista.end())
        *it = std::move(nuevo);
    else
        lista.push_back(std::move(nuevo));
}

}  // namespace

const OperacionSoap* InterfazSoap::operacion(std::string_view nombreOperacion) const {
    auto it = busca(operaciones, nombreOperacion, [](const OperacionSoap& o) -> const std::string& { return o.nombre; });
    return it == operaciones.end() ? nullptr : &*it;
}

void RegistroSoap::registraInterfaz(InterfazSoap interfaz) {
    reemplazaOAgrega(interfaces_, std::move(interfaz), [](const InterfazSoap& i) -> const std::string& { return i.nombre; });
}

void RegistroSoap::registraTipo(TipoSoap tipo) {
    reemplazaOAgrega(tipos_, std::move(tipo), [](const TipoSoap& t) -> const std::string& { return t.nombre; });
}

void RegistroSoap::registraClaseInvocable(std::string nombre, FabricaModulo fabrica) {
    reemplazaOAgrega(clases_, std::pair{std::move(nombre), std::move(fabrica)},
                     [](const auto& c) -> const std::string& { return c.first; });
}

const InterfazSoap* RegistroSoap::interfaz(std::string_view nombre) const {
    auto it = busca(interfaces_, nombre, [](const InterfazSoap& i) -> const std::string& { return i.nombre; });
    return it == interfaces_.end() ? nullptr : &*it;
}

const TipoSoap* RegistroSoap::tipo(std::string_view nombre) const {
    auto it = busca(tipos_, nombre, [](const TipoSoap& t) -> const std::string& { return t.nombre; });
    return it == tipos_.end() ? nullptr : &*it;
}

const FabricaModulo* RegistroSoap::claseInvocable(std::string_view nombre) const {
    auto it = busca(clases_, nombre, [](const auto& c) -> const std::string& { return c.first; });
    return it == clases_.end() ? nullptr : &it->second;
}

void RegistroSoap::vacia() {
    interfaces_.clear();
    tipos_.clear();
    clases_.clear();
}

RegistroSoap& registroSoap() {
    // The registry is built on the first call, and C++ initializes a function-local static once
    // even when first calls race.
    static RegistroSoap registro;
    return registro;
}

}  // namespace sorvex::einvoice
