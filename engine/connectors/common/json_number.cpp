#include "engine/connectors/common/json_number.h"

namespace sorvex::engine::connectors {

std::string NumeroJson(const db::Decimal& valor) {
    db::Decimal v = valor;
    // At most 15 significant digits: digits beyond them are rounded away from the decimals.
    const std::string entero = v.abs().round(0, db::Rounding::Truncate).toString();
    const int enteros = entero == "0" ? 0 : static_cast<int>(entero.size());
    if (enteros + v.scale() > 15 && v.scale() > 0) v = v.roundHalfEven(enteros >= 15 ? 0 : 15 - enteros);
    std::string texto = v.toString();
    if (texto.find('.') != std::string::npos) {
        while (texto.back() == '0') texto.pop_back();
        if (texto.back() == '.') texto.pop_back();
    }
    if (texto == "-0") texto = "0";
    return texto;
}

}  // namespace sorvex::engine::connectors
