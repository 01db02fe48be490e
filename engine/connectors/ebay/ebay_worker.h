#pragma once
// The eBay connector (store code "E", one account): the seller-list download, the article push (AddItem
// for new listings, ReviseItem for listings found in the seller list) and the order pull (GetOrders,
// 50 orders a page, each new order written once as an Ordaxis document).
//
// Every request goes to the Trading API through ConsumoAPIEbay (shared/ebay_api.h); the body and status
// of the last reply stay in ctx.requests.gRespuesta and gRespuestaPost. Settings come from
// ctx.stores.ebay; the token travels only in request bodies and never reaches a log.
//
// Transactions: everything runs on the main transaction ctx.trTrans, committed once at the end of each
// operation; the order pull sets the savepoint "GUARDAR" per order. Each operation writes its lines to
// the event log ctx.mEventos and the store log ctx.gLogEvento (saved once with GuardaLog: kind "A" for
// the push, "D" for the pull), lets the window work through ctx.pump() after every article and order,
// and catches its own failures; only CorridaCancelada leaves it.
#include <optional>
#include <string>

#include "engine/core/engine_context.h"
#include "engine/core/store_workers.h"
#include "shared/ebay_api.h"

namespace sorvex::engine::ebay {

class EbayWorker : public StoreWorker {
public:
    explicit EbayWorker(EngineContext& ctx) : ctx_(ctx) {}

    bool Documentos(int lTipo) override { return DocumentosEbay(lTipo); }
    bool Articulos(const std::optional<db::Timestamp>&) override { return ArticuloseBay(); }

    // Pulls the orders of the period of lTipo (1 scheduled, 2 manual) and writes the new ones. True when
    // the run reached its end (the drivers do not look at it).
    bool DocumentosEbay(int lTipo);
    // Creates or revises the listing of every article configured for the account. False when the push
    // ended early (settings missing, a reply that could not be read, a database failure).
    bool ArticuloseBay();
    // Downloads every page of the seller's listings into ZELTAR_PRODUCTOS_TEMP under a new PROCESO
    // (left in ctx.gProceso). False when an error ended the download ("Error: " + text in the event log).
    bool TempArteBay(int TiendaID);
    // Asks eBay about the stored token: the token when the first error's message is empty, else the
    // empty text with the message in Error. No flow calls it; a failure is shown through ctx.avisar.
    std::string ValidaTokenEbay(std::string& Error);

    // One Trading API call; keeps body and status in ctx.requests.
    RespuestaEbay ConsumoAPIEbay(const std::string& Body, const std::string& Metodo);

private:
    EngineContext& ctx_;
};

}  // namespace sorvex::engine::ebay
