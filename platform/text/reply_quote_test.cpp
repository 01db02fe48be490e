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
        Cita{"OneOver", k2000 + "b", 2000, k2000 + " ... (2001 bytes)"},
        Cita{"OneMegabyte", std::string(1 << 20, 'x'), 2000, std::string(2000, 'x') + " ... (1048576 bytes)"},
        // Four characters of 1, 2, 3 and 4 bytes: the limit counts characters, the marker bytes.
        Cita{"MultibyteWithinTheLimit", "aé€😀", 4, "aé€😀"},
        Cita{"MultibyteAtTheCut", "aé€😀b", 3, "aé€ ... (11 bytes)"},
        Cita{"FourByteCharacterKeptWhole", "😀😀", 1, "😀 ... (8 bytes)"},
        // Latin-1 bytes begin no UTF-8 sequence: each is one character.
        Cita{"Latin1", "ca\xED\xE9\xA0z", 4, "ca\xED\xE9 ... (6 bytes)"},
        Cita{"TruncatedSequenceAtTheEnd", "ab\xE2\x82", 3, "ab\xE2 ... (4 bytes)"}),
    [](const auto& info) { return std::string(info.param.caso); });

TEST(CitaRespuesta2000, IsTheDefaultLimit) {
    const std::string cita = citaRespuesta(std::string(5000, 'z'));
    EXPECT_EQ(cita, std::string(2000, 'z') + " ... (5000 bytes)");
}

struct Acotado {
    const char* caso;
    std::string texto;
    std::string esperado;
};

class AcotaLineas : public ::testing::TestWithParam<Acotado> {};

// Lines of at most five characters here; the breaks stay as they were.
TEST_P(AcotaLineas, CutsEachLongLineOnceAndKeepsTheBreaks) {
    const std::string una = acotaLineas(GetParam().texto, 5);
    EXPECT_EQ(una, GetParam().esperado);
    EXPECT_EQ(acotaLineas(una, 5), una) << "a second pass changes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Casos, AcotaLineas,
    ::testing::Values(
        Acotado{"ShortLinesLongerTogether", "abcde\r\nfghij\rk\n", "abcde\r\nfghij\rk\n"},
        Acotado{"OneLongLineAmongShortOnes", "ab\rabcdefgh\r\nfin",
                "ab\rabcde ... (8 bytes)\r\nfin"},
        Acotado{"EveryLongLineOnItsOwn", "123456\n\n1234567", "12345 ... (6 bytes)\n\n12345 ... (7 bytes)"},
        Acotado{"AlreadyCutIsLeftAsItIs", "abcde ... (1048576 bytes)\rx", "abcde ... (1048576 bytes)\rx"},
        // The marker written before, and that one as the ISO8859-1 database stored it.
        Acotado{"CutWithTheEllipsisIsLeftAsItIs", "abcde \u2026 (1048576 bytes)", "abcde \u2026 (1048576 bytes)"},
        Acotado{"CutStoredAsQuestionMarkIsLeftAsItIs", "abcde ? (1048576 bytes)\n", "abcde ? (1048576 bytes)\n"},
        Acotado{"QuestionMarkWithoutASize", "abcde ? (x bytes)", "abcde ... (17 bytes)"},
        // The bound keeps a line's own characters: only a quote shows them as spaces.
        Acotado{"TabsOfALongLineStay", "a\tb\tcdef", "a\tb\tc ... (8 bytes)"},
        // What looks like the marker but is not where the cut falls, or holds no size, is text.
        Acotado{"MarkerAfterMoreText", "abcdef ... (9 bytes)", "abcde ... (20 bytes)"},
        Acotado{"MarkerWithoutASize", "abcde ... ( bytes)", "abcde ... (18 bytes)"},
        Acotado{"MarkerWithAMegabyteOfDigits", "abcde ... (" + std::string(1 << 20, '7') + " bytes)",
                "abcde ... (" + std::to_string(5 + 6 + (1 << 20) + 7) + " bytes)"}),
    [](const auto& info) { return std::string(info.param.caso); });

TEST(AcotaLineasRegistro, KeepsAQuotedReplyWithItsWordsAndCutsAMegabyteLine) {
    const std::string conCita = "Error al leer la respuesta: " + citaRespuesta(std::string(5000, 'r')) + " Fin.";
    EXPECT_EQ(acotaLineas(conCita), conCita);
    const std::string megabyte(1 << 20, 'm');
    EXPECT_EQ(acotaLineas(megabyte), std::string(kLineaRegistro, 'm') + " ... (1048576 bytes)");
}

}  // namespace
}  // namespace sorvex::text
