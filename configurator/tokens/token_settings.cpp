/*
 * Reads the marketplace link settings from the CONEXION section of an ini file, falling back to
 * fixed defaults for the two secrets while their keys are absent, and creates the installation
 * identifier on first use. Each call loads the file afresh; only IdInstalacion writes, and only
 * when the stored identifier trims to empty.
 */
#include "configurator/tokens/token_settings.h"

#include <cstdint>
#include <cstdio>
#include <random>

#include "platform/ini/ini_file.h"

namespace sorvex::configurator {
namespace {

constexpr std::string_view kSeccion = "CONEXION";
// The values the installations already use, read while the key is missing.
constexpr std::string_view kCertificadoEbayPredeterminado = "PRD-a1f03d9e7b25-64fa-9d0e-2c71-e84b";
constexpr std::string_view kClaveAutorizacionPredeterminada = "qorvi_8217";

// Strips spaces, tabs, CR and LF at both ends; all-blank input gives empty. Example: "  ab \r\n"
// gives a=2, last=3, so substr(2, 2) is "ab".
std::string recorta(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// A random (version 4) UUID in its usual text form.
std::string nuevoUuid() {
    std::random_device azar;
    uint8_t b[16];
    for (auto& x : b) x = static_cast<uint8_t>(azar());
    // Sets the version nibble of byte 6 to 4.
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
    // Sets the top two bits of byte 8 to 10, the RFC 4122 variant.
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
    // 32 hex digits and 4 hyphens make 36 characters, plus the terminator.
    char texto[37];
    std::snprintf(texto, sizeof texto, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return texto;
}

// The default applies only when the key is absent: a present but empty key returns empty.
std::string leeOPredeterminado(const std::filesystem::path& archivo, std::string_view clave, std::string_view valor) {
    const auto doc = ini::IniDocument::load(archivo);
    return doc.find(kSeccion, clave).value_or(std::string(valor));
}

}  // namespace

std::string IdInstalacion(const std::filesystem::path& conexionIni) {
    auto doc = ini::IniDocument::load(conexionIni);
    // A stored value with surrounding blanks is returned trimmed but is not rewritten.
    std::string id = recorta(doc.read(kSeccion, "ID_INSTALACION"));
    if (id.empty()) {
        id = nuevoUuid();
        doc.write(kSeccion, "ID_INSTALACION", id);
        doc.save(conexionIni, ini::FileAccess::OwnerOnly);
    }
    return id;
}

std::string CertificadoEbay(const std::filesystem::path& conexionIni) {
    return leeOPredeterminado(conexionIni, "EBAY_CERT_ID", kCertificadoEbayPredeterminado);
}

std::string ClaveAutorizacionAmazon(const std::filesystem::path& conexionIni) {
    return leeOPredeterminado(conexionIni, "AMAZON_AUT_PASSWD", kClaveAutorizacionPredeterminada);
}

}  // namespace sorvex::configurator
