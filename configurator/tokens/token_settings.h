#pragma once
// The settings the marketplace links read from Conexion.ini (section CONEXION, beside the program): the
// installation identifier that names this installation at the Amazon authorisation service, and the two
// secrets of the links, which are settings rather than values built into the program. The file holds
// secrets, so every write leaves it readable by its owner only; the other keys stay as they are.
#include <filesystem>
#include <string>

namespace sorvex::configurator {

// ID_INSTALACION, trimmed; when it is missing or blank a new random UUID is written first, so the
// identifier is never empty and stays the same from then on. Throws std::runtime_error when the file
// cannot be written.
std::string IdInstalacion(const std::filesystem::path& conexionIni);

// EBAY_CERT_ID: the certificate id of the system's eBay application, sent with the sign-in calls.
std::string CertificadoEbay(const std::filesystem::path& conexionIni);

// AMAZON_AUT_PASSWD: the password of the authorisation service's database login.
std::string ClaveAutorizacionAmazon(const std::filesystem::path& conexionIni);

}  // namespace sorvex::configurator
