/*
 * Accepts an id only when its length is 1 to kLargoIdSimple and every character is an ASCII
 * letter, digit, '-' or '_'.
 */
#include "shared/plain_id.h"

namespace sorvex {

bool esIdSimple(std::string_view id) {
    if (id.empty() || id.size() > kLargoIdSimple) return false;
    for (char c : id) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                        c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace sorvex
