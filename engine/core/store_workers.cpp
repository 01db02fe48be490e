/*
 * Implements the store-kind helpers, the default worker operations and the worker registry.
 * Account numbers start at 1; storeCode turns a kind and account into the settings code, and
 * StoreWorkers keys each worker by the same kind and account pair, so a lookup of an unregistered
 * pair yields nullptr.
 */
#include "engine/core/store_workers.h"

namespace sorvex::engine {

std::string storeKindName(StoreKind kind) {
    switch (kind) {
        case StoreKind::Amazon: return "Amazon";
        case StoreKind::MercadoLibre: return "Mercado Libre";
        case StoreKind::WooCommerce: return "WooCommerce";
        case StoreKind::Shopify: return "Shopify";
        case StoreKind::Magento: return "Magento";
        case StoreKind::PrestaShop: return "PrestaShop";
        case StoreKind::Ebay: return "eBay";
        case StoreKind::Linio: return "Linio";
    }
    // Reached only for a value outside the enumerators; callers then get an empty name.
    return {};
}

std::string_view storeCode(StoreKind kind, int cuenta) {
    static constexpr std::string_view ml[] = {"M", "M2", "M3"};
    static constexpr std::string_view woo[] = {"O", "O2", "O3", "O4"};
    static constexpr std::string_view sh[] = {"S", "S2", "S3"};
    switch (kind) {
        case StoreKind::Amazon: return cuenta == 1 ? "AM" : "";
        // Account 2 of Mercado Libre reads ml[1], "M2"; account 0 or 4 gives an empty code.
        case StoreKind::MercadoLibre: return cuenta >= 1 && cuenta <= 3 ? ml[cuenta - 1] : "";
        case StoreKind::WooCommerce: return cuenta >= 1 && cuenta <= 4 ? woo[cuenta - 1] : "";
        case StoreKind::Shopify: return cuenta >= 1 && cuenta <= 3 ? sh[cuenta - 1] : "";
        case StoreKind::Magento: return cuenta == 1 ? "G" : "";
        case StoreKind::PrestaShop: return cuenta == 1 ? "PS" : "";
        case StoreKind::Ebay: return cuenta == 1 ? "E" : "";
        case StoreKind::Linio: return cuenta == 1 ? "L" : "";
    }
    return "";
}

// Kinds without these operations inherit a no-op that returns false.
bool StoreWorker::DocumentosOAuth(int) { return false; }
bool StoreWorker::Variantes(const db::Timestamp&) { return false; }
bool StoreWorker::VariantesParciales(const db::Timestamp&) { return false; }
bool StoreWorker::Catalogos(const db::Timestamp&) { return false; }
bool StoreWorker::Duplicados(const db::Timestamp&) { return false; }

void StoreWorkers::registrar(StoreKind kind, int cuenta, std::unique_ptr<StoreWorker> worker) {
    // operator[] creates or overwrites the slot, so the earlier worker of the same pair is
    // destroyed here.
    workers_[{kind, cuenta}] = std::move(worker);
}

StoreWorker* StoreWorkers::worker(StoreKind kind, int cuenta) const {
    const auto it = workers_.find({kind, cuenta});
    return it == workers_.end() ? nullptr : it->second.get();
}

}  // namespace sorvex::engine
