/*
 * Writes a decimal's shortest text by dropping trailing decimal zeros and the dot; "-0" becomes
 * "0".
 */
#include "engine/connectors/common/number_text.h"

namespace sorvex::engine::connectors {

std::string textoDecimal(const db::Decimal& valor) {
    std::string s = valor.toString();
    // Zeros are stripped only after a dot, so "100" keeps its zeros.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

}  // namespace sorvex::engine::connectors
