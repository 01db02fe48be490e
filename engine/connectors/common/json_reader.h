#pragma once
// Reading store replies member by member.
//
// A reply is parsed once into a tree of JsonValue; the connectors then read each member they need by
// name, and every read either gives the value or throws JsonError with a Spanish text that names the
// member (with its place in the reply, e.g. "orders[2].line_items"), which the surrounding order or
// store run reports. The rules:
//   - text(): a string gives its value, a number its text exactly as sent, true/false "true"/"false";
//     a JSON null reads as ""; a missing member, an object or an array is an error.
//   - decimal(): a number, or a string holding one (stores send prices as "15.00"), read from its
//     text with "." as the decimal separator into an exact db::Decimal; never through a double.
//     null, "" or anything else is an error.
//   - id(): an integer, or a string of digits, as a signed 64-bit integer; never through a double.
//     Ids are also readable as text() (the digits as sent).
//   - object() / array(): the member must be of that kind (null is of the wrong kind); find() and
//     has() let a caller treat an optional member its own way.
// Texts are the reply's UTF-8 as received (the transport hands over the bytes; they are decoded once,
// here, and ill-formed UTF-8 makes the reply unreadable).
//
// Example:
//   const JsonValue reply = JsonValue::parse(ctx.requests.gRespuesta);
//   for (const JsonValue& order : reply.array("orders").items()) {
//       int64_t id = order.id("id");
//       std::string name = order.trimmed("name");
//       db::Decimal total = order.decimal("total_price");
//   }
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/db.h"

namespace sorvex::engine::connectors {

class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class JsonValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };
    // Arrays and objects inside one another beyond this make a reply unreadable.
    static constexpr size_t kMaxDepth = 512;

    // The whole text must be one JSON value nested at most kMaxDepth levels deep; otherwise JsonError
    // ("La respuesta no es un JSON válido ...", also for an empty text).
    static JsonValue parse(std::string_view text);
    // std::nullopt where parse() would throw.
    static std::optional<JsonValue> tryParse(std::string_view text);

    JsonValue() = default;

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    bool isObject() const { return kind_ == Kind::Object; }
    bool isArray() const { return kind_ == Kind::Array; }
    bool isString() const { return kind_ == Kind::String; }
    bool isNumber() const { return kind_ == Kind::Number; }
    bool isBool() const { return kind_ == Kind::Bool; }
    // Where this value sits in the reply ("orders[2].customer"; "" for the whole reply). Put together
    // when asked (an error text names it), from the container's place and the key or index.
    std::string path() const;

    // ---- members; this value must be an object (else JsonError) ----
    bool has(std::string_view name) const;  // present, also when null
    // The member, nullptr when missing. With a repeated name the last one counts.
    const JsonValue* find(std::string_view name) const;
    const JsonValue& member(std::string_view name) const;  // missing: JsonError
    const JsonValue& object(std::string_view name) const;  // missing or not an object: JsonError
    const JsonValue& array(std::string_view name) const;   // missing or not an array: JsonError
    const std::vector<std::pair<std::string, JsonValue>>& members() const;

    std::string text(std::string_view name) const { return member(name).asText(); }
    std::string trimmed(std::string_view name) const;  // text() without surrounding blanks
    db::Decimal decimal(std::string_view name) const { return member(name).asDecimal(); }
    int64_t id(std::string_view name) const { return member(name).asId(); }

    // ---- elements; this value must be an array (else JsonError) ----
    const std::vector<JsonValue>& items() const;
    size_t size() const { return items().size(); }

    // ---- this value itself, by the rules above ----
    std::string asText() const;
    db::Decimal asDecimal() const;
    int64_t asId() const;

private:
    friend class JsonTreeBuilder;
    [[noreturn]] void fail(std::string_view what) const;

    struct Place;

    Kind kind_ = Kind::Null;
    // Shared with the values inside this one, so that each value keeps only its own key or index
    // (a reply costs memory in proportion to its size, whatever its depth); copies keep it too.
    // Null for the whole reply.
    std::shared_ptr<const Place> place_;
    std::string scalar_;  // a string's value, a number's text, "true"/"false"
    std::vector<JsonValue> items_;
    std::vector<std::pair<std::string, JsonValue>> members_;
};

// The exact decimal of a number text: optional sign, digits with an optional "." and an optional
// exponent ("1.5e3"); surrounding blanks are ignored. std::nullopt for anything else, or for a value
// beyond 18 digits or 18 decimals.
std::optional<db::Decimal> decimalDeTexto(std::string_view text);

}  // namespace sorvex::engine::connectors
