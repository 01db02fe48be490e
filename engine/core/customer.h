#pragma once
// The customer and address a store order's document is written for: found or created in the ERP's
// customer catalogue, with the country, state and city rows the address needs.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/db/db.h"

namespace sorvex::engine {

// The text upper-cased (ASCII and the accented Latin-1 letters) and cut to its first `n`
// characters (characters, not bytes: texts are UTF-8).
std::string MayusculasCorta(std::string_view texto, size_t n);
// The text cut to its first `n` characters, case unchanged.
std::string CortaTexto(std::string_view texto, size_t n);
// The text without blanks and control characters at either end.
std::string Recorta(std::string_view texto);
// The number of characters of a UTF-8 text (not its bytes): the database columns count characters.
size_t CuentaCaracteres(std::string_view texto);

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
