#pragma once
// How the run drivers reach the stores: one worker interface that every connector implements, one
// worker object per store account (the accounts of a kind are objects of the same class, told apart
// by their account number), and a registry the drivers look workers up in. A store kind whose
// connector is not part of the program has no worker registered, and the drivers pass over it.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/db/db.h"

namespace sorvex::engine {

struct EngineContext;

enum class StoreKind { Amazon, MercadoLibre, WooCommerce, Shopify, Magento, PrestaShop, Ebay, Linio };

std::string storeKindName(StoreKind kind);

// A store account's worker. Every operation runs on the window thread, lets the window process
// pending events through EngineContext::pump() while it works, catches its own failures (a line in
// the event log, the main transaction rolled back, the failed-run mail where its store does so) and
// returns, so the driver goes on with the next account. The only thing that may leave an operation is
// CorridaCancelada (see engine_context.h), which ends the whole run.
//
// The drivers call only the operations of the account's row in their fixed order:
//   Amazon        Documentos, Articulos + Variantes
//   Mercado Libre Documentos, Catalogos + Articulos + Variantes + Duplicados
//   WooCommerce   Documentos or DocumentosOAuth (ES_OAUTH 'S'), Articulos then Variantes when True
//   Shopify       Documentos, Articulos then Variantes or VariantesParciales (VARIANTES_PARCIALES
//                 'S') when True
//   Magento, eBay, Linio   Documentos, Articulos without cut-off
//   PrestaShop    Documentos, Articulos + Variantes
class StoreWorker {
public:
    virtual ~StoreWorker() = default;

    // Pulls the orders of a period and writes the new ones as documents. lTipo 1: the automatic
    // period (EngineContext::dbdtpFechaIniMan .. dbdtpFechaFinMan); lTipo 2: the period the user set
    // (dbdtpFechaIni .. dbdtpFechaFin). The drivers do not look at the result.
    virtual bool Documentos(int lTipo) = 0;

    // Pushes the articles changed since fechaCorte (1900-01-01 00:00 for a full load). Stores that
    // always push every configured article (Magento, eBay, Linio) receive no cut-off. True when the
    // run got through: the WooCommerce and Shopify variant pushes run only after True.
    virtual bool Articulos(const std::optional<db::Timestamp>& fechaCorte) = 0;

    // The operations only some kinds have (see the table above). Not called for the other kinds.
    virtual bool DocumentosOAuth(int lTipo);
    virtual bool Variantes(const db::Timestamp& fechaCorte);
    virtual bool VariantesParciales(const db::Timestamp& fechaCorte);
    virtual bool Catalogos(const db::Timestamp& fechaCorte);
    virtual bool Duplicados(const db::Timestamp& fechaCorte);
};

// The workers of the program, one per store account that has a connector.
class StoreWorkers {
public:
    // Registers the worker of account `cuenta` (1 for the single-account stores) of a kind; a second
    // registration of the same account replaces the first.
    void registrar(StoreKind kind, int cuenta, std::unique_ptr<StoreWorker> worker);
    // nullptr when that account's connector is not built.
    StoreWorker* worker(StoreKind kind, int cuenta) const;

private:
    std::map<std::pair<StoreKind, int>, std::unique_ptr<StoreWorker>> workers_;
};

// The store code of an account ("AM", "M2", "O4", "S3", ...), as the settings record knows it.
std::string_view storeCode(StoreKind kind, int cuenta);

}  // namespace sorvex::engine
