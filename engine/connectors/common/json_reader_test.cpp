/*
 * Tests for the JSON reader. They cover text, decimal and id reads and the exact error texts with
 * member paths, and they show that unreadable or too deeply nested replies are refused. Further
 * tests cover paths that outlive the reply and repeated keys.
 */
#include "engine/connectors/common/json_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace sorvex::engine::connectors::test {
namespace {

using ::testing::HasSubstr;

// Returns the JsonError text, or "(sin error)" when nothing is thrown, so tests can compare whole
// messages. Other exceptions escape and fail the test.
std::string errorDe(const std::function<void()>& f) {
    try {
        f();
    } catch (const JsonError& e) {
        return e.what();
    }
    return "(sin error)";
}

// Covers the text() rules: untrimmed text, null as "", a price string keeping its trailing zeros,
// an integer beyond 32 bits, a boolean, and non-ASCII UTF-8.
TEST(JsonReader, TextsNullAndNumbersReadAsSent) {
    const JsonValue v = JsonValue::parse(
        R"({"name":" #1001 ","note":null,"price":"15.00","qty":3,"big":5000000000123,"ok":true,"city":"Camión"})");
    EXPECT_EQ(v.text("name"), " #1001 ");
    EXPECT_EQ(v.trimmed("name"), "#1001");
    EXPECT_EQ(v.text("note"), "");
    EXPECT_EQ(v.text("price"), "15.00");
    EXPECT_EQ(v.text("qty"), "3");
    EXPECT_EQ(v.text("big"), "5000000000123");
    EXPECT_EQ(v.text("ok"), "true");
    EXPECT_EQ(v.text("city"), "Camión");
    EXPECT_TRUE(v.has("note"));
    EXPECT_FALSE(v.has("missing"));
    EXPECT_EQ(v.find("missing"), nullptr);
}

// Each error must name the member with its full place, including a missing member, which is named
// through its parent's path.
TEST(JsonReader, MissingOrWrongKindNamesTheMemberWithItsPlace) {
    const JsonValue v = JsonValue::parse(R"({"orders":[{"id":1,"line_items":null,"customer":{"x":[1]}}]})");
    const JsonValue& order = v.array("orders").items().at(0);
    EXPECT_EQ(order.path(), "orders[0]");
    EXPECT_THAT(errorDe([&] { order.array("line_items"); }), HasSubstr("\"orders[0].line_items\" no es un arreglo"));
    EXPECT_THAT(errorDe([&] { order.text("sku"); }), HasSubstr("Falta el miembro \"orders[0].sku\""));
    EXPECT_THAT(errorDe([&] { order.text("customer"); }), HasSubstr("\"orders[0].customer\" no es un valor de texto"));
    EXPECT_THAT(errorDe([&] { order.object("customer").object("x"); }), HasSubstr("\"orders[0].customer.x\" no es un objeto"));
    EXPECT_THAT(errorDe([&] { v.text("orders"); }), HasSubstr("\"orders\""));
    EXPECT_THAT(errorDe([&] { order.member("id").members(); }), HasSubstr("\"orders[0].id\" no es un objeto"));
    EXPECT_THAT(errorDe([&] { v.items(); }), HasSubstr("no es un arreglo"));
}

TEST(JsonReader, DecimalsComeExactlyFromTheText) {
    struct Caso {
        const char* json;
        std::optional<std::string> esperado;  // Decimal::toString(), nullopt = error
    };
    // Each case is wrapped as {"amount": ...}, so the failing cases must name "amount". "1e40"
    // fails because its exponent is above the cap of 36.
    const Caso casos[] = {
        {"0.1", "0.1"},
        {"\"15.00\"", "15.00"},
        {"\" 7.5 \"", "7.5"},
        {"-2.25", "-2.25"},
        {"1234567890123.456789", "1234567890123.456789"},
        {"1.5e3", "1500"},
        {"25E-2", "0.25"},
        {"12", "12"},
        {"\"\"", std::nullopt},
        {"null", std::nullopt},
        {"\"12,50\"", std::nullopt},
        {"\"abc\"", std::nullopt},
        {"true", std::nullopt},
        {"[1]", std::nullopt},
        {"1e40", std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.json);
        const JsonValue v = JsonValue::parse(std::string("{\"amount\":") + c.json + "}");
        if (c.esperado) {
            EXPECT_EQ(v.decimal("amount").toString(), *c.esperado);
        } else {
            EXPECT_THAT(errorDe([&] { v.decimal("amount"); }), HasSubstr("\"amount\" no es un número"));
        }
    }
    // 0.1 + 0.2 is 0.3 exactly: nothing went through a double.
    const JsonValue v = JsonValue::parse(R"({"a":0.1,"b":0.2})");
    // db::Decimal(3, 1) is 0.3; a sum of doubles would not equal it exactly.
    EXPECT_EQ(v.decimal("a") + v.decimal("b"), db::Decimal(3, 1));
}

TEST(JsonReader, IdsStaySixtyFourBitIntegers) {
    const JsonValue v = JsonValue::parse(
        R"({"a":5000000000123,"b":"9007199254740993","c":9223372036854775807,"d":1.5,"e":"12a","f":9223372036854775808,"g":null})");
    EXPECT_EQ(v.id("a"), 5000000000123);
    EXPECT_EQ(v.id("b"), 9007199254740993);  // not representable as a double
    EXPECT_EQ(v.id("c"), INT64_MAX);
    for (const char* m : {"d", "e", "f", "g"}) {
        SCOPED_TRACE(m);
        EXPECT_THAT(errorDe([&] { v.id(m); }), HasSubstr("no es un identificador entero"));
    }
}

TEST(JsonReader, TextThatIsNotJsonIsRefusedWithAClearMessage) {
    // The inputs are empty, blanks, HTML, an unclosed object, trailing text after a value, and a
    // byte that is not well-formed UTF-8.
    for (const char* t : {"", "  ", "<html>Bad gateway</html>", "{\"a\":1", "{\"a\":1} x", "\xff"}) {
        SCOPED_TRACE(t);
        EXPECT_FALSE(JsonValue::tryParse(t).has_value());
        EXPECT_THAT(errorDe([&] { JsonValue::parse(t); }), HasSubstr("La respuesta no es un JSON válido"));
    }
    EXPECT_TRUE(JsonValue::tryParse("[]").has_value());
}

TEST(JsonReader, AReplyNestedDeeperThanFiveHundredTwelveLevelsIsUnreadable) {
    const std::string kProfundidad = "La respuesta no es un JSON válido: tiene más de 512 niveles anidados.";
    // Builds n openings, the value 1, then n closings.
    auto anidada = [](size_t niveles, const std::string& abre, const std::string& cierra) {
        std::string t;
        for (size_t i = 0; i < niveles; ++i) t += abre;
        t += "1";
        for (size_t i = 0; i < niveles; ++i) t += cierra;
        return t;
    };
    struct Caso {
        const char* nombre;
        std::string texto;
        bool legible;
    };
    // The million-bracket cases get the depth message too, including the unclosed one, because
    // depth is refused long before the end of the input is reached.
    const Caso casos[] = {
        {"512 arreglos", anidada(512, "[", "]"), true},
        {"512 objetos", anidada(512, "{\"a\":", "}"), true},
        {"513 arreglos", anidada(513, "[", "]"), false},
        {"513 objetos", anidada(513, "{\"a\":", "}"), false},
        {"1.000.000 corchetes", std::string(1000000, '[') + std::string(1000000, ']'), false},
        {"1.000.000 corchetes sin cerrar", std::string(1000000, '['), false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(JsonValue::tryParse(c.texto).has_value(), c.legible);
        EXPECT_EQ(errorDe([&] { JsonValue::parse(c.texto); }), c.legible ? "(sin error)" : kProfundidad);
    }
    // At the deepest level a value still names its whole place.
    const JsonValue v = JsonValue::parse(anidada(512, "{\"a\":", "}"));
    const JsonValue* hoja = &v;
    for (int i = 0; i < 511; ++i) hoja = &hoja->object("a");
    std::string lugar = "a";
    for (int i = 0; i < 511; ++i) lugar += ".a";
    EXPECT_EQ(errorDe([&] { hoja->object("a"); }), "El miembro \"" + lugar + "\" no es un objeto (es número).");
}

TEST(JsonReader, ACopiedValueKeepsItsPlaceAfterTheReplyIsGone) {
    JsonValue copia;
    {
        const JsonValue v = JsonValue::parse(R"({"orders":[{"id":1},{"id":2,"line_items":[{"sku":"A"}]}]})");
        // The copy is taken inside the scope, and its shared place chain keeps the path after the
        // parsed reply is destroyed.
        copia = v.array("orders").items().at(1);
    }
    EXPECT_EQ(copia.path(), "orders[1]");
    EXPECT_EQ(copia.array("line_items").items().at(0).path(), "orders[1].line_items[0]");
    EXPECT_EQ(errorDe([&] { copia.array("line_items").items().at(0).id("sku"); }),
              "El miembro \"orders[1].line_items[0].sku\" no es un identificador entero: \"A\".");
}

TEST(JsonReader, ARepeatedMemberReadsAsTheLastOne) {
    // Both pairs stay in members(), and text() reads the later one.
    const JsonValue v = JsonValue::parse(R"({"a":"1","a":"2"})");
    EXPECT_EQ(v.text("a"), "2");
    EXPECT_EQ(v.members().size(), 2u);
}

}  // namespace
}  // namespace sorvex::engine::connectors::test
