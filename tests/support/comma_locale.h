#pragma once

#include <clocale>
#include <cstring>

namespace sorvex::test {

// Puts the C library under a comma-decimal locale for one test, as Qt leaves both programs for a
// Spanish or German user, and back to "C" afterwards. Only a locale whose decimal point really is ","
// counts (some Spanish locales, es_MX among them, use "."). A test that needs it asserts `activo()`:
// without such a locale on the machine it would prove nothing (scripts/install-deps generates one).
class LocaleComaDecimal {
public:
    LocaleComaDecimal() {
        for (const char* nombre : {"es_ES.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "it_IT.UTF-8"})
            if (std::setlocale(LC_ALL, nombre) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
                activo_ = true;
                return;
            }
        std::setlocale(LC_ALL, "C");
    }
    ~LocaleComaDecimal() { std::setlocale(LC_ALL, "C"); }
    LocaleComaDecimal(const LocaleComaDecimal&) = delete;
    LocaleComaDecimal& operator=(const LocaleComaDecimal&) = delete;

    bool activo() const { return activo_; }

private:
    bool activo_ = false;
};

}  // namespace sorvex::test
