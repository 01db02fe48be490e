#include "platform/text/reply_quote.h"

#include <gtest/gtest.h>

namespace sorvex::text {
namespace {

struct Cita {
    const char* caso;
    std::string texto;
    std::size_t limite;
    std::string esperado;
};

class CitaRespuesta : public ::testing::TestWithParam<Cita> {};

TEST_P(CitaRespuesta, CutsAfterTheLimitOnACharacterBoundary) {
    EXPECT_EQ(citaRespuesta(GetParam().texto, GetParam().limite), GetParam().esperado);
}

const std::string k2000(2000, 'a');

INSTANTIATE_TEST_SUITE_P(
    Casos, CitaRespuesta,
    ::testing::Values(
        Cita{"Empty", "", 2000, ""},
        Cita{"Short", "<html>caída</html>", 2000, "<html>caída</html>"},
        Cita{"ExactlyTheLimit", k2000, 2000, k2000},
        Cita{"OneOver", k2000 + "b", 2000, k2000 + " \u2026 (2001 bytes)"},
        Cita{"OneMegabyte", std::string(1 << 20, 'x'), 2000, std::string(2000, 'x') + " \u2026 (1048576 bytes)"},
        // Four characters of 1, 2, 3 and 4 bytes: the limit counts characters, the marker bytes.
        Cita{"MultibyteWithinTheLimit", "aé€😀", 4, "aé€😀"},
        Cita{"MultibyteAtTheCut", "aé€😀b", 3, "aé€ \u2026 (11 bytes)"},
        Cita{"FourByteCharacterKeptWhole", "😀😀", 1, "😀 \u2026 (8 bytes)"},
        // Latin-1 bytes begin no UTF-8 sequence: each is one character.
        Cita{"Latin1", "ca\xED\xE9\xA0z", 4, "ca\xED\xE9 \u2026 (6 bytes)"},
        Cita{"TruncatedSequenceAtTheEnd", "ab\xE2\x82", 3, "ab\xE2 \u2026 (4 bytes)"}),
    [](const auto& info) { return std::string(info.param.caso); });

TEST(CitaRespuesta2000, IsTheDefaultLimit) {
    const std::string cita = citaRespuesta(std::string(5000, 'z'));
    EXPECT_EQ(cita, std::string(2000, 'z') + " \u2026 (5000 bytes)");
}

}  // namespace
}  // namespace sorvex::text
