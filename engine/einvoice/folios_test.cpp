/*
 * Checks the folio and taxpayer-id helpers against tables of inputs and expected outputs.
 * SCOPED_TRACE labels each case so that a failure names its input.
 */
#include "engine/einvoice/folios.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/comma_locale.h"

namespace sorvex::einvoice::test {
namespace {

TEST(Folios, RellenaPutsTheSeriesBeforeTheNumberOverZeros) {
    // Covers a series that is too long ("abcd1" gives empty text), right alignment that drops the
    // front of a long number, and a two-byte "ñ" series kept as written.
    const std::pair<const char*, const char*> casos[] = {
        {"a12", "A00000012"},   {"12", "000000012"},     {"abcd1", ""},
        {"", "000000000"},      {"FAC7", "FAC000007"},   {"a1234567890", "A34567890"},
        {"ñ5", "ñ00000005"},
    };
    for (const auto& [cadena, esperado] : casos) {
        SCOPED_TRACE(cadena);
        EXPECT_EQ(Rellena(cadena), esperado);
    }
}

TEST(Folios, GetFolSerSplitsDigitsFromTheRest) {
    const std::tuple<const char*, const char*, const char*> casos[] = {
        {"FA0012", "12", "FA"}, {"F1A2", "12", "FA"}, {"000", "0", ""}};
    for (const auto& [folio, numero, serie] : casos) {
        SCOPED_TRACE(folio);
        // Non-empty starting values show that GetFolSer clears both outputs before it splits.
        std::string sFolio = "x", sSerie = "y";
        GetFolSer(folio, sFolio, sSerie);
        EXPECT_EQ(sFolio, numero);
        EXPECT_EQ(sSerie, serie);
    }
}

TEST(Folios, GetFolSerRaisesForAFolioWithoutDigitsOrTooManyAndKeepsTheSplit) {
    std::string sFolio, sSerie;
    EXPECT_THROW(GetFolSer("FA", sFolio, sSerie), std::invalid_argument);
    // The outputs are filled before the parse, so after the throw they still hold the split
    // characters.
    EXPECT_EQ(sFolio, "");
    EXPECT_EQ(sSerie, "FA");
    // Eleven digits exceed int32_t, so the parse fails although every character after the series
    // is a digit.
    EXPECT_THROW(GetFolSer("F99999999999", sFolio, sSerie), std::invalid_argument);
    EXPECT_EQ(sFolio, "99999999999");
    EXPECT_EQ(sSerie, "F");
}

TEST(Folios, SeparaSerieFolioNumWhateverTheLocale) {
    struct Caso {
        const char* folio;
        const char* serie;
        double numero;
        bool ok;
    };
    // "F1A2" shows that the series is the first n characters, not the letters: two non-digits take
    // "F1", and "A2" does not parse.
    const Caso casos[] = {
        {"fa12", "FA", 12, true}, {"123", "@", 123, true}, {"FA", "FA", 0, false},
        {"FA0", "FA", 0, false},  {"", "", 0, false},      {"F1A2", "F1", 0, false},
    };
    // A locale whose decimal mark is a comma must change nothing.
    const sorvex::test::LocaleComaDecimal coma;
    // The cases run only when the comma-decimal locale is active, so a machine without it fails
    // the test instead of passing it without checking anything.
    ASSERT_TRUE(coma.activo()) << "no comma-decimal locale on this machine (scripts/install-deps makes one)";
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.folio);
        std::string serie = "x";
        // Starting at -1 shows that a failed split resets the number to 0.
        double numero = -1;
        EXPECT_EQ(SeparaSerieFolioNum(c.folio, serie, numero), c.ok);
        EXPECT_EQ(serie, c.serie);
        EXPECT_EQ(numero, c.numero);
    }
}

TEST(Folios, FormatoRfcUpperCasesAndDropsHyphensAndBlanks) {
    EXPECT_EQ(FormatoRfc("abc-010101 x1y"), "ABC010101X1Y");
    EXPECT_EQ(FormatoRfc("ñoño - 800101 ab1"), "ÑOÑO800101AB1");
    EXPECT_EQ(ValidaCadena("a b-c"), "ABC");
}

}  // namespace
}  // namespace sorvex::einvoice::test
