#pragma once
// The customer and address a store order's document is written for: found or created in the ERP's
// customer catalogue, with the country, state and city rows the address needs.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/db/db.h"
#include "platform/text/characters.h"

namespace sorvex::engine {

// Upper-casing, cutting and counting by characters (texts are UTF-8), shared with the configurator.
using text::CortaTexto;
using text::CuentaCaracteres;
using text::MayusculasCorta;
// The text without blanks and control characters at either end.
std::string Recorta(std::string_view texto);

// What a store order says about its buyer or consignee, as the store delivered it.
struct DatosConsignatario {
    // 'C': a secondary address of the account's configured customer, named after the consignee;
    // 'N': one customer per buyer, with its principal address; any other value: nothing is done.
    std::string Tipo{};
    std::string NombreConsig{};
    std::string Contacto{};
    std::string Pais{}, Estado{}, Ciudad{}, Cp{};
    std::string Tel1{}, Tel2{}, Email{};
    std::string Direccion{}, Notas{}, RFC{}, Colonia{};
    int64_t TipoClienteID = 0;  // the account's customer type; 0 = none
};

// The workstation's local date and time (the creation times of geography rows).
using RelojLocal = std::function<db::Timestamp()>;
db::Timestamp HoraLocal();

// Finds or creates the customer and address for one order, inside the caller's transaction (and its
// per-order savepoint: rows written before a failure stay until the caller rolls back).
//  In/out: ClienteID (for 'C' the configured customer, kept), DirCliId.
//  Result: true only when an address row was created. On failure Errordir = "Error al asignar el
//  cliente: " + the reason, both ids 0, result false. No exception leaves it.
bool Consignatario(db::Transaction& tr, const DatosConsignatario& datos, int64_t& ClienteID, int64_t& DirCliId,
                   std::string& Errordir, const RelojLocal& reloj = HoraLocal);

}  // namespace sorvex::engine
