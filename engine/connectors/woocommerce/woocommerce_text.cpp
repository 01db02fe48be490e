/*
 * Turns a Mexican state code into the state's name by a linear search over a fixed table, and
 * reverses UTF-8 that was once read as Windows-1252; the two functions share no state.
 */
#include "engine/connectors/woocommerce/woocommerce_text.h"

#include <string_view>

#include "platform/text/cp1252.h"
#include "platform/text/trim.h"

namespace sorvex::engine::woocommerce {

namespace {

struct Estado {
    std::string_view codigo;
    std::string_view nombre;
};

// Several codes map to the same name, and the scan stops at the first match, so a duplicated code
// would hide its later entry.
constexpr Estado kEstados[] = {
    {"AG", "Aguascalientes"},      {"MX-AGU", "Aguascalientes"},  {"BC", "Baja California"},
    {"BS", "Baja California Sur"}, {"MX-BCS", "Baja California Sur"},
    {"CM", "Campeche"},            {"MX-CAM", "Campeche"},        {"CS", "Chiapas"},
    {"CH", "Chihuahua"},           {"MX-CHH", "Chihuahua"},       {"DF", "Ciudad de México"},
    {"MX-DIF", "Ciudad de México"}, {"CO", "Coahuila"},           {"CL", "Colima"},
    {"MX-COL", "Colima"},          {"DG", "Durango"},             {"MX-DUR", "Durango"},
    {"MX", "Estado de México"},    {"GT", "Guanajuato"},          {"GR", "Guerrero"},
    {"HG", "Hidalgo"},             {"JA", "Jalisco"},             {"MX-JAL", "Jalisco"},
    {"MI", "Michoacán"},           {"MX-MIC", "Michoacán"},       {"MO", "Morelos"},
    {"NA", "Nayarit"},             {"MX-NAY", "Nayarit"},         {"NL", "Nuevo León"},
    {"MX-NLE", "Nuevo León"},      {"OA", "Oaxaca"},              {"MX-OAX", "Oaxaca"},
    {"PU", "Puebla"},              {"MX-PUE", "Puebla"},          {"QT", "Querétaro"},
    {"QR", "Quintana Roo"},        {"MX-ROO", "Quintana Roo"},    {"SL", "San Luis Potosí"},
    {"SI", "Sinaloa"},             {"MX-SIN", "Sinaloa"},         {"SO", "Sonora"},
    {"MX-SON", "Sonora"},          {"TB", "Tabasco"},             {"TM", "Tamaulipas"},
    {"MX-TAM", "Tamaulipas"},      {"TL", "Tlaxcala"},            {"MX-TLA", "Tlaxcala"},
    {"VE", "Veracruz"},            {"MX-VER", "Veracruz"},        {"YU", "Yucatán"},
    {"MX-YUC", "Yucatán"},         {"ZA", "Zacatecas"},
};
// Adding or removing a row means updating this count.
static_assert(std::size(kEstados) == 52);

}  // namespace

// The argument is overwritten through the reference, so the caller's variable changes too; the
// return value is a copy of it afterwards.
std::string EstadosClaves(std::string& Estado) {
    for (const auto& e : kEstados) {
        if (Estado == e.codigo) {
            Estado = std::string(e.nombre);
            break;
        }
    }
    return Estado;
}

std::string RepararUTF8LeidoComoANSI_SiAplica(const std::string& S) {
    // A string without any of the three markers is returned as is, without a conversion, so
    // correctly encoded text such as "Niño" costs only three searches.
    if (S.find("Ã") == std::string::npos && S.find("Â") == std::string::npos &&
        S.find("\xEF\xBF\xBD") == std::string::npos)
        return S;
    const std::string bytes = text::utf8ToCp1252(S);
    // Example: "JosÃ©" converts to the bytes 'J','o','s',0xC3,0xA9, which are valid UTF-8
    // ("José"), so those bytes are returned. "JOÃO" converts to 0xC3 followed by 'O', which is not
    // valid UTF-8, so the original stays.
    if (!text::esUtf8Valido(bytes) || text::trimView(bytes).empty()) return S;
    return bytes;
}

}  // namespace sorvex::engine::woocommerce
