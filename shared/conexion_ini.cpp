/*
 * Reads and writes the CONEXION section of the connection file and turns its values into database
 * connection specs. The configurator's save and load work on a whole loaded document, while the
 * engine's hours keys are read and written one key at a time. The two spec builders share
 * connectionSpec and differ only in how they choose remote and the role.
 */
#include "shared/conexion_ini.h"

#include "platform/ini/ini_file.h"

#include <charconv>
#include <cstdint>
#include <stdexcept>

namespace sorvex {
namespace {

constexpr std::string_view kSection = "CONEXION";
constexpr std::string_view kRole = "USUARIO_ORDAXIS";
constexpr std::string_view kHoursDefault = "72";

// The configurator's connection choice, as the load sets it from LR.
constexpr std::string_view kComboLocal = "L (LOCAL)";
constexpr std::string_view kComboRemote = "R (REMOTA)";

// Only exactly "R" gives the remote text, so "r" or "" count as local, the same test the engine
// applies to LR.
std::string_view comboTextFromLR(std::string_view lr) { return lr == "R" ? kComboRemote : kComboLocal; }

// The first character (UTF-8) of the connection choice; "L" when there is none.
std::string firstCharacter(std::string_view text) {
    // An empty choice is stored as local. Otherwise the leading byte and any following UTF-8
    // continuation bytes (10xxxxxx) are kept, so a multibyte first character is not cut; "R
    // (REMOTA)" gives "R".
    if (text.empty()) return "L";
    size_t len = 1;
    while (len < text.size() && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80) ++len;
    return std::string(text.substr(0, len));
}

// Only kinds "1" and "2" have a key; any other kind throws before the file is read or written.
std::string_view hoursKey(std::string_view kind) {
    if (kind == "1") return "HORAS_SINC_AUTO";
    if (kind == "2") return "HORAS_SINC_MANUAL";
    throw std::invalid_argument("Tipo de horas desconocido: \"" + std::string(kind) + "\"");
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A whole number as decimal text: an optional sign and digits, within the range of an integer field.
bool isWholeNumber(std::string_view s) {
    // from_chars takes no leading '+', so one is dropped here; a '-' right after it would then
    // parse, so "+-5" is refused. "-5" passes as it stands.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return false;
    }
    // Parsing into a 32-bit integer makes too large a value fail: "99999999999" gives
    // result_out_of_range and so the default.
    std::int32_t n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // The whole text must be consumed, so "48h" or "4.5" fail.
    return ec == std::errc() && end == s.data() + s.size();
}

// ASCII-only case-insensitive match: "sysdba" and "SysDba" match, "SYSDBA2" fails on its length.
bool isSysdba(std::string_view user) {
    constexpr std::string_view sysdba = "SYSDBA";
    if (user.size() != sysdba.size()) return false;
    for (size_t i = 0; i < user.size(); ++i) {
        const char c = (user[i] >= 'a' && user[i] <= 'z') ? static_cast<char>(user[i] - 'a' + 'A') : user[i];
        if (c != sysdba[i]) return false;
    }
    return true;
}

db::ConnectionSpec connectionSpec(const ConexionValues& v, bool remote, bool withRole) {
    db::ConnectionSpec params;
    // No separator is added between Datos and Empresa: servidor1, "/srv/" and "E.fdb" give
    // "servidor1:/srv/E.fdb" when remote.
    params.database = (remote ? v.servidor + ":" : std::string()) + v.datos + v.empresa;
    params.user = v.usuario;
    params.password = v.passwd;
    if (withRole) params.role = std::string(kRole);
    params.charset = "ISO8859_1";
    return params;
}

}  // namespace

void GuardaConexion(const std::filesystem::path& file, const ConexionValues& values) {
    auto doc = ini::IniDocument::load(file);
    doc.write(kSection, "PASSWD", values.passwd);
    doc.write(kSection, "Usuario", values.usuario);
    doc.write(kSection, "Servidor", values.servidor);
    doc.write(kSection, "Datos", values.datos);
    doc.write(kSection, "TipoConexion", values.tipoConexion);
    doc.write(kSection, "Empresa", values.empresa);
    doc.write(kSection, "LR", firstCharacter(values.lr));
    doc.write(kSection, "ML_DUPLICADO", values.mlDuplicado == "S" ? "S" : "N");
    doc.save(file, ini::FileAccess::OwnerOnly);
}

ConexionValues LeeConexion(const std::filesystem::path& file) {
    const auto doc = ini::IniDocument::load(file);
    ConexionValues v;
    v.passwd = doc.read(kSection, "PASSWD");
    v.usuario = doc.read(kSection, "Usuario");
    v.servidor = doc.read(kSection, "Servidor");
    v.datos = doc.read(kSection, "Datos");
    v.tipoConexion = doc.read(kSection, "TipoConexion");
    v.empresa = doc.read(kSection, "Empresa");
    v.lr = doc.read(kSection, "LR");
    v.mlDuplicado = doc.read(kSection, "ML_DUPLICADO");
    return v;
}

std::string OptieneIni(const std::filesystem::path& file, std::string_view kind) {
    const auto key = hoursKey(kind);
    const auto raw = ini::readString(file, kSection, key);
    const auto value = trim(raw);
    // The trimmed text is returned as stored, not normalized, so "+48" stays "+48".
    return isWholeNumber(value) ? std::string(value) : std::string(kHoursDefault);
}

void GrabaIni(const std::filesystem::path& file, std::string_view kind, std::string_view text) {
    ini::writeString(file, kSection, hoursKey(kind), text, ini::FileAccess::OwnerOnly);
}

db::ConnectionSpec engineConnectionSpec(const ConexionValues& values) {
    return connectionSpec(values, values.lr == "R", !isSysdba(values.usuario));
}

db::ConnectionSpec configuratorConnectionSpec(const ConexionValues& values) {
    return connectionSpec(values, comboTextFromLR(values.lr) != kComboLocal, true);
}

}  // namespace sorvex
