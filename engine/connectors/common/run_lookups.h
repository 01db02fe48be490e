#pragma once
// What one pull has looked up already, by key. The order pulls that write neither listing links nor
// article keys (eBay, Magento, Shopify) get the same answer for a SKU or an article met again in a
// later order of the same run, found or not, so they ask the database once. Each run starts with an
// empty one, so links and keys added between runs are seen by the next run.
#include <cstdint>
#include <string>
#include <unordered_map>

namespace sorvex::engine::connectors {

template <class Clave, class Valor>
class BusquedaDeLaCorrida {
public:
    // The answer kept for `clave`; asked with `busca` the first time only.
    template <class Busca>
    const Valor& obtiene(const Clave& clave, Busca busca) {
        auto it = conocidos_.find(clave);
        if (it == conocidos_.end()) it = conocidos_.emplace(clave, busca()).first;
        return it->second;
    }

private:
    std::unordered_map<Clave, Valor> conocidos_;
};

// SKU -> the article it names (0: none).
using ArticulosPorSku = BusquedaDeLaCorrida<std::string, int64_t>;

}  // namespace sorvex::engine::connectors
