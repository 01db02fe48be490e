/*
 * Parses a store reply into a JsonValue tree with nlohmann's SAX parser, and gives the checked
 * readers that throw JsonError naming the member's place. JsonTreeBuilder receives the parser's
 * events and keeps a stack of open containers. Each finished value goes into its parent, or
 * becomes the root when no container is open. Numbers keep their text, so decimalDeTexto and asId
 * read them exactly later. Each value's Place points to its container's Place, and path() walks
 * that chain only when an error text needs it.
 */
#include "engine/connectors/common/json_reader.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"

namespace sorvex::engine::connectors {

namespace {

// Path of a member that was not found, built from the parent's path: "" with "sku" gives "sku",
// and "orders[0]" with "sku" gives "orders[0].sku".
std::string nombreDe(const std::string& path, std::string_view name) {
    return path.empty() ? std::string(name) : path + "." + std::string(name);
}

// Kind names as they appear inside error texts, e.g. "(es número)"; the final return covers a
// value outside the enum.
const char* nombreTipo(JsonValue::Kind kind) {
    switch (kind) {
        case JsonValue::Kind::Null: return "nulo";
        case JsonValue::Kind::Bool: return "lógico";
        case JsonValue::Kind::Number: return "número";
        case JsonValue::Kind::String: return "texto";
        case JsonValue::Kind::Array: return "arreglo";
        case JsonValue::Kind::Object: return "objeto";
    }
    return "";
}

}  // namespace

struct JsonValue::Place {
    std::shared_ptr<const Place> container;  // null for a value of the whole reply
    std::string key;                         // a member's name
    size_t index = kMember;                  // an element's index
    static constexpr size_t kMember = static_cast<size_t>(-1);
};

// Collects the places from leaf to root, then writes them root first. An index adds "[i]" with no
// dot, and a key adds a dot unless it starts the path: key orders, index 2, key customer gives
// "orders[2].customer".
std::string JsonValue::path() const {
    std::vector<const Place*> chain;
    for (const Place* p = place_.get(); p; p = p->container.get()) chain.push_back(p);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Place& p = **it;
        if (p.index != Place::kMember)
            out += "[" + std::to_string(p.index) + "]";
        else if (out.empty())
            out += p.key;
        else
            out += "." + p.key;
    }
    return out;
}

// Builds the tree from the parser's events, keeping every number's text as sent.
class JsonTreeBuilder {
public:
    using json = nlohmann::json;

    bool null() { return add(JsonValue::Kind::Null, {}); }
    bool boolean(bool v) { return add(JsonValue::Kind::Bool, v ? "true" : "false"); }
    // Integers are stored as the text of the parsed integer, and floats as the parser's own token
    // text, so callers read a number's digits without a double in between.
    bool number_integer(json::number_integer_t v) { return add(JsonValue::Kind::Number, std::to_string(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return add(JsonValue::Kind::Number, std::to_string(v)); }
    bool number_float(json::number_float_t, const std::string& text) { return add(JsonValue::Kind::Number, text); }
    bool string(std::string& v) { return add(JsonValue::Kind::String, std::move(v)); }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(JsonValue::Kind::Object); }
    // The key waits here until its value arrives; add() or open() then uses it for that value's
    // place.
    bool key(std::string& k) {
        key_ = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(JsonValue::Kind::Array); }
    bool end_array() { return close(); }
    // The position feeds parse()'s message; returning false stops the parse.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
        errorPosition_ = position;
        return false;
    }

    JsonValue root;
    std::size_t errorPosition_ = 0;
    bool tooDeep = false;

private:
    // Place of the next value, in the container it goes into.
    std::shared_ptr<const JsonValue::Place> nextPlace() const {
        if (stack_.empty()) return nullptr;
        const JsonValue& parent = stack_.back();
        // An element's index is the count of items already in the array, taken before the element
        // is pushed, so the first element gets 0.
        if (parent.kind_ == JsonValue::Kind::Array)
            return std::make_shared<const JsonValue::Place>(
                JsonValue::Place{.container = parent.place_, .key = {}, .index = parent.items_.size()});
        return std::make_shared<const JsonValue::Place>(JsonValue::Place{.container = parent.place_, .key = key_});
    }
    // With no open container the value is the root. In an array it is appended. In an object it is
    // paired with the pending key, which is moved out.
    void place(JsonValue v) {
        if (stack_.empty()) {
            root = std::move(v);
        } else if (stack_.back().kind_ == JsonValue::Kind::Array) {
            stack_.back().items_.push_back(std::move(v));
        } else {
            stack_.back().members_.emplace_back(std::move(key_), std::move(v));
        }
    }
    bool add(JsonValue::Kind kind, std::string scalar) {
        JsonValue v;
        v.kind_ = kind;
        v.place_ = nextPlace();
        v.scalar_ = std::move(scalar);
        place(std::move(v));
        return true;
    }
    bool open(JsonValue::Kind kind) {
        // The check runs before the push, so nesting up to 512 levels passes. The 513th open sets
        // tooDeep, and returning false makes sax_parse give up at once, before any further
        // brackets are read.
        if (stack_.size() == JsonValue::kMaxDepth) {
            tooDeep = true;
            return false;
        }
        JsonValue v;
        v.kind_ = kind;
        v.place_ = nextPlace();
        // Members inside this container overwrite key_, so the container's own key is saved here,
        // and close() restores it to place the finished container under the right name in its
        // parent.
        keys_.push_back(std::move(key_));
        stack_.push_back(std::move(v));
        return true;
    }
    bool close() {
        JsonValue v = std::move(stack_.back());
        stack_.pop_back();
        key_ = std::move(keys_.back());
        keys_.pop_back();
        place(std::move(v));
        return true;
    }

    std::vector<JsonValue> stack_;
    std::vector<std::string> keys_;  // the key each open container goes under in its parent
    std::string key_;
};

std::optional<JsonValue> JsonValue::tryParse(std::string_view text) {
    JsonTreeBuilder builder;
    // sax_parse returns false for a syntax error or any callback returning false; tryParse drops
    // the reason.
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) return std::nullopt;
    return std::move(builder.root);
}

JsonValue JsonValue::parse(std::string_view text) {
    JsonTreeBuilder builder;
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) {
        // The order of the checks matters: blank text gets its own message even though the parser
        // also fails on it, then depth, then the parser's position.
        if (text::trimView(text).empty()) throw JsonError("La respuesta no es un JSON válido: está vacía.");
        if (builder.tooDeep)
            throw JsonError("La respuesta no es un JSON válido: tiene más de " + std::to_string(kMaxDepth) +
                            " niveles anidados.");
        throw JsonError("La respuesta no es un JSON válido (error en la posición " +
                        std::to_string(builder.errorPosition_) + ").");
    }
    return std::move(builder.root);
}

void JsonValue::fail(std::string_view what) const {
    const std::string lugar = path();
    // An empty path means the value is the whole reply, shown as "(respuesta)".
    throw JsonError("El miembro \"" + (lugar.empty() ? std::string("(respuesta)") : text::citaRespuesta(lugar)) +
                    "\" " + std::string(what));
}

bool JsonValue::has(std::string_view name) const { return find(name) != nullptr; }

const JsonValue* JsonValue::find(std::string_view name) const {
    const auto& ms = members();
    // Searching from the back makes a repeated name resolve to its last occurrence. members()
    // throws for a non-object, so find() and has() do too.
    for (auto it = ms.rbegin(); it != ms.rend(); ++it)
        if (it->first == name) return &it->second;
    return nullptr;
}

const JsonValue& JsonValue::member(std::string_view name) const {
    const JsonValue* v = find(name);
    // A missing member has no place of its own, so its name is joined onto this value's path.
    if (!v) throw JsonError("Falta el miembro \"" + nombreDe(path(), name) + "\" en la respuesta.");
    return *v;
}

const JsonValue& JsonValue::object(std::string_view name) const {
    const JsonValue& v = member(name);
    if (!v.isObject()) v.fail(std::string("no es un objeto (es ") + nombreTipo(v.kind_) + ").");
    return v;
}

const JsonValue& JsonValue::array(std::string_view name) const {
    const JsonValue& v = member(name);
    if (!v.isArray()) v.fail(std::string("no es un arreglo (es ") + nombreTipo(v.kind_) + ").");
    return v;
}

const std::vector<std::pair<std::string, JsonValue>>& JsonValue::members() const {
    if (!isObject()) fail(std::string("no es un objeto (es ") + nombreTipo(kind_) + ").");
    return members_;
}

const std::vector<JsonValue>& JsonValue::items() const {
    if (!isArray()) fail(std::string("no es un arreglo (es ") + nombreTipo(kind_) + ").");
    return items_;
}

std::string JsonValue::trimmed(std::string_view name) const { return text::trim(text(name)); }

std::string JsonValue::asText() const {
    // A null's scalar is empty, so null reads as "". Numbers and booleans give their stored text.
    if (isObject() || isArray()) fail(std::string("no es un valor de texto (es ") + nombreTipo(kind_) + ").");
    return scalar_;
}

db::Decimal JsonValue::asDecimal() const {
    // A number, or a string whose text reads as one, returns here; anything else falls through to
    // an error.
    if (isNumber() || isString()) {
        if (auto d = decimalDeTexto(scalar_)) return *d;
    }
    // Kinds that cannot hold a number get the kind in the message. A number or string with
    // unreadable text, such as "12,50", gets its text quoted.
    if (isObject() || isArray() || isBool() || isNull())
        fail(std::string("no es un número (es ") + nombreTipo(kind_) + ").");
    fail("no es un número: \"" + text::citaRespuesta(scalar_) + "\".");
}

int64_t JsonValue::asId() const {
    if (isNumber() || isString()) {
        // Leading and trailing blanks are trimmed, and from_chars must consume every remaining
        // character. "1.5" stops at '.', "12a" stops at 'a', and 9223372036854775808 is out of
        // range, so each of these fails.
        std::string_view t = text::trimView(scalar_);
        int64_t value = 0;
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
        if (!t.empty() && ec == std::errc() && end == t.data() + t.size()) return value;
        fail("no es un identificador entero: \"" + text::citaRespuesta(scalar_) + "\".");
    }
    fail(std::string("no es un identificador entero (es ") + nombreTipo(kind_) + ").");
}

std::optional<db::Decimal> decimalDeTexto(std::string_view text) {
    std::string_view t = text::trimView(text);
    // The exponent is split off at the first e or E, and the part before it is the mantissa.
    size_t e = t.find_first_of("eE");
    std::string_view mantisa = t.substr(0, e);
    // The mantissa: sign, digits, at most one "." with digits on at least one side.
    if (mantisa.empty()) return std::nullopt;
    std::string_view digitos = mantisa;
    if (digitos.front() == '+' || digitos.front() == '-') digitos.remove_prefix(1);
    // After the sign only digits and dots may follow. "." alone, "12,50" or "" are refused here,
    // and Decimal::tryParse judges the rest.
    if (digitos.empty() || digitos == "." || digitos.find_first_not_of("0123456789.") != std::string_view::npos)
        return std::nullopt;
    auto d = db::Decimal::tryParse(mantisa);
    if (!d) return std::nullopt;
    if (e == std::string_view::npos) return d;

    std::string_view exp = t.substr(e + 1);
    bool negativo = !exp.empty() && exp.front() == '-';
    if (!exp.empty() && (exp.front() == '+' || exp.front() == '-')) exp.remove_prefix(1);
    int n = 0;
    auto [end, ec] = std::from_chars(exp.data(), exp.data() + exp.size(), n);
    // An exponent of more than 36, or one with stray characters, is refused; "1e40" ends here.
    if (exp.empty() || ec != std::errc() || end != exp.data() + exp.size() || n > 36) return std::nullopt;
    // Applies the exponent as a scale shift. "1.5e3" has units 15 and scale 1, so escala is 1-3=-2
    // and the loop multiplies 15 by 10 twice, giving 1500. "25E-2" has units 25 and scale 0, so
    // escala is 2, giving 0.25.
    int escala = d->scale() + (negativo ? n : -n);
    try {
        if (escala >= 0) {
            if (escala > 18) return std::nullopt;
            return db::Decimal(d->units(), escala);
        }
        db::Decimal valor(d->units(), 0);
        for (int i = 0; i < -escala; ++i) valor *= db::Decimal(10, 0);  // throws past 64 bits
        return valor;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace sorvex::engine::connectors
