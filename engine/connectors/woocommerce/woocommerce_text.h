#pragma once
// The two text routines the WooCommerce order pulls apply to a buyer's data.
#include <string>

namespace sorvex::engine::woocommerce {

// Replaces a Mexican state code ("JA", "MX-JAL", ...: 52 codes for the 32 states) by the state's
// name in place and returns it; any other text (a name, an unknown code, "") passes unchanged.
// The comparison is exact and case-sensitive.
std::string EstadosClaves(std::string& Estado);

// Text a shop sent as UTF-8 that was once read as Windows-1252 ("JosÃ©"): only when it holds "Ã",
// "Â" or U+FFFD, its Windows-1252 bytes are read as strict UTF-8 and, when that works and is not
// blank, that text is returned (untrimmed). Otherwise S unchanged ("JOÃO", "Niño").
std::string RepararUTF8LeidoComoANSI_SiAplica(const std::string& S);

}  // namespace sorvex::engine::woocommerce
