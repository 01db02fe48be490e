/*
 * Unit tests of the Magento connector's pure helpers: splitting text, taking a picture's name and
 * type from a path, filling templates, JSON text and numbers, the store's message of a refused
 * request, the template contents and the orders address. The table cases run under SCOPED_TRACE,
 * so a failure names the input it came from. All cases call the functions directly with literal
 * inputs.
 */
#include "engine/connectors/magento/magento_api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/connectors/magento/magento_articles.h"
#include "engine/connectors/magento/magento_orders.h"
#include "tests/support/seed.h"

namespace sorvex::engine::magento::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each row holds the input, the delimiter and the expected parts. The rows cover an empty text, a
// trailing delimiter, two adjacent delimiters, no delimiter, a leading delimiter, and a delimiter
// other than the backslash.
TEST(MagentoSplitCadena, SplitsAtEveryDelimiterAsATable) {
    struct Caso {
        const char* dato;
        const char* del;
        std::vector<std::string> partes;
    };
    const Caso casos[] = {
        {"", "\\", {}},
        {"a\\b\\", "\\", {"a", "b"}},
        {"a\\\\b", "\\", {"a", "", "b"}},
        {"sin", "\\", {"sin"}},
        {"\\x", "\\", {"", "x"}},
        {"a.b.jpg", ".", {"a", "b", "jpg"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.dato);
        EXPECT_EQ(SplitCadena(c.dato, c.del), c.partes);
    }
}

// Windows and POSIX paths give the same name. Only a lowercase "jpg" type becomes "jpeg", so "PNG"
// and "JPG" keep their case.
TEST(MagentoNombreImagen, TakesTheFileNameOfEitherPlatformAndItsType) {
    struct Caso {
        const char* ruta;
        const char* nombre;
        const char* tipo;
    };
    const Caso casos[] = {
        {"C:\\fotos\\a.b.jpg", "a.b.jpg", "jpeg"},
        {"/fotos/a.b.jpg", "a.b.jpg", "jpeg"},
        {"foto.PNG", "foto.PNG", "PNG"},
        {"D:\\img\\x.JPG", "x.JPG", "JPG"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ruta);
        const NombreImagen n = nombreImagen(c.ruta);
        EXPECT_EQ(n.nombre, c.nombre);
        EXPECT_EQ(n.tipo, c.tipo);
    }
}

TEST(MagentoRellena, FillsInOnePassWithoutLookingAtInsertedValues) {
    // The first pair inserts "[B]", and the second pair does not fill that inserted text: only the
    // template's own "[B]" becomes "2".
    EXPECT_EQ(Rellena("[A]-[B]-[A]", {{"[A]", "[B]"}, {"[B]", "2"}}), "[B]-2-[B]");
    EXPECT_EQ(Rellena("[DESCRIPCION_CORTA]/[DESCRIPCION]", {{"[DESCRIPCION]", "d"}, {"[DESCRIPCION_CORTA]", "c"}}),
              "c/d");
    EXPECT_EQ(Rellena("[x] sin marca", {}), "[x] sin marca");
}

TEST(MagentoTextoJson, EscapesQuotesBackslashesAndControlCharacters) {
    EXPECT_EQ(TextoJson("Taza \"grande\" \\ 1\r\n\t\x01ñ"), "Taza \\\"grande\\\" \\\\ 1\\r\\n\\t\\u0001ñ");
}

// Trailing zeros and a bare point are dropped, and "-0.250" keeps its sign. The last case is
// rounded to 15 significant digits.
TEST(MagentoNumeroJson, WritesTheShortestDecimalText) {
    const std::pair<const char*, const char*> casos[] = {
        {"116.000000", "116"}, {"12.50", "12.5"}, {"-0.250", "-0.25"}, {"0.00", "0"}, {"7", "7"},
        {"1234567890.123456789", "1234567890.12346"},
    };
    for (const auto& [valor, texto] : casos) {
        SCOPED_TRACE(valor);
        EXPECT_EQ(NumeroJson(testkit::seed::dec(valor)), texto);
    }
}

TEST(MagentoMensaje, ReadsTheStoresMessage) {
    EXPECT_EQ(MensajeMagento(R"({"message":"No such entity."})"), "No such entity.");
    EXPECT_EQ(MensajeMagento(R"({"message":"The consumer isn't authorized to access %resources."})"),
              "Usuario no autorizado para acceder a los recursos de Magento.");
    EXPECT_EQ(MensajeMagento(R"({"otro":1})"), "");
    // The second argument replaces the default two-blank prefix of a reply that is not JSON, as
    // the next line shows.
    EXPECT_EQ(MensajeMagento("<html>", ""), "Error 1001 - <html>");
    EXPECT_EQ(MensajeMagento("<html>"), "  Error 1001 - <html>");
}

// The push removes each member with ReemplazaTodo, so the template must hold every one of them
// verbatim, or it would stay in the body.
TEST(MagentoPlantillas, AreOneLineWithTheMembersTheSettingsRemove) {
    const std::string& articulo = mArticuloMagento();
    EXPECT_EQ(articulo.find('\n'), std::string::npos);
    EXPECT_EQ(articulo.find('\t'), std::string::npos);
    for (std::string_view miembro :
         {kMiembroNombre, kMiembroPrecio, kMiembroDescripcion, kMiembroDescripcionCorta, kMiembroGaleria})
        EXPECT_NE(articulo.find(miembro), std::string::npos) << miembro;
    EXPECT_NE(mImgArtMagento().find("\"type\": \"image/[TIPO]\","), std::string::npos);
}

TEST(MagentoUrlPedidos, AsksForThePeriodFromTheFirstToTheLastSecond) {
    // The period becomes two filter groups, one per bound: the first day from 00:00:00 and the
    // last day to 23:59:59.
    EXPECT_EQ(urlPedidos("https://t.example.com/", "2024-03-01", "2024-03-03"),
              "https://t.example.com/rest/V1/orders?searchCriteria[filter_groups][0][filters][0][field]=created_at"
              "&searchCriteria[filter_groups][0][filters][0][condition_type]=from"
              "&searchCriteria[filter_groups][0][filters][0][value]=2024-03-01 00:00:00"
              "&searchCriteria[filter_groups][1][filters][0][field]=created_at"
              "&searchCriteria[filter_groups][1][filters][0][condition_type]=to"
              "&searchCriteria[filter_groups][1][filters][0][value]=2024-03-03 23:59:59");
}

}  // namespace
}  // namespace sorvex::engine::magento::test
