/*
 * Reads the declared character lengths of a table's text columns from the database catalog and
 * refuses texts longer than them. largoColumna and largosColumnas run one shared query, the first
 * narrowed to a single column. exigeLargos takes the map largosColumnas returns, calls excedeLargo
 * for each listed column and throws on the first refusal.
 */
#include "configurator/schema/column_lengths.h"

#include <stdexcept>
#include <variant>

#include "platform/text/latin1.h"

namespace sorvex::schema {

namespace {

// Joins each column to its field source to get the length. Columns without a character length,
// such as numbers, never appear, and TRIM makes the names match plain column names.
constexpr const char* kLargos =
    "SELECT TRIM(R.RDB$FIELD_NAME), F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS R "
    "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
    "WHERE R.RDB$RELATION_NAME = :TABLA AND F.RDB$CHARACTER_LENGTH IS NOT NULL";

}  // namespace

int largoColumna(db::Transaction& tr, const std::string& tabla, const std::string& columna) {
    db::Query q(tr, std::string(kLargos) + " AND R.RDB$FIELD_NAME = :COLUMNA");
    q.setParam("TABLA", tabla);
    q.setParam("COLUMNA", columna);
    q.execute();
    // No row gives 0, which excedeLargo reads as an unknown length.
    return q.next() ? static_cast<int>(q.field(1).asInt()) : 0;
}

std::map<std::string, int> largosColumnas(db::Transaction& tr, const std::string& tabla) {
    db::Query q(tr, kLargos);
    q.setParam("TABLA", tabla);
    q.execute();
    std::map<std::string, int> largos;
    while (q.next()) largos[q.field(0).asString()] = static_cast<int>(q.field(1).asInt());
    return largos;
}

std::optional<std::string> excedeLargo(const std::string& campo, int largo, const std::string& texto) {
    if (largo <= 0) return std::nullopt;
    // The text is counted after conversion, so "añejo" is 6 UTF-8 bytes but 5 stored characters.
    const size_t tiene = text::utf8ToLatin1(texto).size();
    if (tiene <= static_cast<size_t>(largo)) return std::nullopt;
    return "El campo \"" + campo + "\" admite hasta " + std::to_string(largo) + " caracteres; el texto escrito tiene " +
           std::to_string(tiene) + ".";
}

void exigeLargos(const std::map<std::string, int>& largos, const std::map<std::string, std::string>& rotulos,
                 const std::map<std::string, db::Value>& valores, const std::vector<std::string>& columnas) {
    for (const auto& c : columnas) {
        const auto valor = valores.find(c);
        const auto largo = largos.find(c);
        if (valor == valores.end() || largo == largos.end()) continue;
        const auto* texto = std::get_if<std::string>(&valor->second);
        if (texto == nullptr) continue;
        const auto rotulo = rotulos.find(c);
        if (const auto rechazo = excedeLargo(rotulo != rotulos.end() ? rotulo->second : c, largo->second, *texto))
            throw std::runtime_error(*rechazo);
    }
}

}  // namespace sorvex::schema
