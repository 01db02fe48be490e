#pragma once
// Removing leading and trailing blanks and control characters (every character up to the blank),
// the trimming the stored settings and store texts get throughout the program.
#include <string>
#include <string_view>

namespace sorvex::text {

inline std::string_view trimView(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

inline std::string trim(std::string_view s) { return std::string(trimView(s)); }

}  // namespace sorvex::text
