/*
 * Maps store codes to the enabled flags and display names of StoreSettings. flagOf is the one
 * mapping that enabled, setEnabled and disableAll share: it trims trailing spaces, compares the
 * single-account codes directly and sends numbered accounts through accountIndex.
 */
#include "engine/core/store_settings.h"

#include <type_traits>

namespace sorvex::engine {

namespace {

// Only spaces are removed, and only at the end: "S2 " becomes "S2", while a leading blank or a
// trailing tab still leaves the code unknown.
std::string_view trimRight(std::string_view code) {
    while (!code.empty() && code.back() == ' ') code.remove_suffix(1);
    return code;
}

struct CodeName {
    std::string_view code;
    std::string_view name;
};

constexpr CodeName kDisplayNames[] = {
    {"AM", "AMAZON"},
    {"C", "CLARO SHOP"},
    {"E", "EBAY"},
    {"G", "MAGENTO"},
    {"L", "LINIO"},
    {"M", "MERCADO LIBRE"},
    {"M2", "MERCADO LIBRE CUENTA 2"},
    {"M3", "MERCADO LIBRE CUENTA 3"},
    {"O", "WOOCOMMERCE"},
    {"O2", "WOOCOMMERCE CUENTA 2"},
    {"O3", "WOOCOMMERCE CUENTA 3"},
    {"O4", "WOOCOMMERCE CUENTA 4"},
    {"PS", "PRESTASHOP"},
    {"S", "SHOPIFY"},
    {"S2", "SHOPIFY CUENTA 2"},
    {"S3", "SHOPIFY CUENTA 3"},
};

// The flag of a code, or nullptr for a code the engine does not know.
template <typename Settings>
auto* flagOf(Settings& s, std::string_view code) {
    using Flag = std::conditional_t<std::is_const_v<Settings>, const bool, bool>;
    // Flag follows the constness of Settings, so enabled() reads through a const pointer and
    // setEnabled() writes through a mutable one. Example: "M4" gives -1 for 'M' (index 3 is not
    // below 3), and -1 for 'O' and 'S', so the result is nullptr.
    code = trimRight(code);
    Flag* flag = nullptr;
    if (code == "AM") flag = &s.amazon.enabled;
    else if (code == "C") flag = &s.claroShop.enabled;
    else if (code == "E") flag = &s.ebay.enabled;
    else if (code == "G") flag = &s.magento.enabled;
    else if (code == "L") flag = &s.linio.enabled;
    else if (code == "PS") flag = &s.prestaShop.enabled;
    else if (const int m = accountIndex(code, 'M'); m >= 0) flag = &s.mercadoLibre[static_cast<std::size_t>(m)].enabled;
    else if (const int o = accountIndex(code, 'O'); o >= 0) flag = &s.wooCommerce[static_cast<std::size_t>(o)].enabled;
    else if (const int h = accountIndex(code, 'S'); h >= 0) flag = &s.shopify[static_cast<std::size_t>(h)].enabled;
    return flag;
}

}  // namespace

bool StoreSettings::enabled(std::string_view code) const {
    const bool* flag = flagOf(*this, code);
    return flag != nullptr && *flag;
}

void StoreSettings::setEnabled(std::string_view code, bool value) {
    if (bool* flag = flagOf(*this, code)) *flag = value;
}

void StoreSettings::disableAll() {
    for (std::string_view code : kStoreCodes) setEnabled(code, false);
}

std::string_view storeDisplayName(std::string_view code) {
    code = trimRight(code);
    for (const CodeName& entry : kDisplayNames) {
        if (entry.code == code) return entry.name;
    }
    // Unknown codes, the empty one included, give an empty view.
    return {};
}

}  // namespace sorvex::engine
