#pragma once

#include <gtest/gtest.h>

#include <clocale>

namespace sorvex::test {

// Puts the C library under a comma-decimal locale for one test, as Qt leaves both programs for a
// Spanish or German user, and back to "C" afterwards. A test that needs it asserts `activo()`:
// without such a locale on the machine it would prove nothing (scripts/install-deps generates one).
class LocaleComaDecimal {
public:
    LocaleComaDecimal() {
        for (const char* nombre : {"es_ES.UTF-8", "de_DE.UTF-8", "es_MX.UTF-8"})
            if (std::setlocale(LC_ALL, nombre)) {
                activo_ = true;
                break;
            }
    }
    ~LocaleComaDecimal() { std::setlocale(LC_ALL, "C"); }
    LocaleComaDecimal(const LocaleComaDecimal&) = delete;
    LocaleComaDecimal& operator=(const LocaleComaDecimal&) = delete;

    bool activo() const { return activo_; }

private:
    bool activo_ = false;
};

}  // namespace sorvex::test
