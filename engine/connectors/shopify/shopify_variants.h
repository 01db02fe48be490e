#pragma once
// The Shopify variant pushes of one account, run after its product push returned True, on the
// catalogue snapshot that push has just written (ctx.gProceso). Each changed variant group
// (ZELTAR_VARIANTES_MODIFICADOS) is either
//   - published as one whole product (VariantesShopify): POST products.json when the shop does not
//     hold the group's title and the account may create products, else PUT products/{id}.json with
//     every variant (at most 100), its options (at most three, by position) and images; then each
//     returned variant's stock through EnviaStockxAlmacen and its image link (PUT variants/{id}.json);
//   - or updated variant by variant (VariantesShopifyParciales): PUT variants/{id}.json with SKU and
//     prices for every detail row whose group the shop holds, then that variant's stock.
// A detail row's pending stock-change marks go only when the shop took the request and the stock of
// its variant; a refused group or variant records nothing and keeps its marks for the next run.
//
// Bodies come from the JSON writer, each text cleaned by LimpiarCadena. Ids that go into a path or
// body must be all digits; otherwise nothing is sent for that group or variant and a line names it.
// Account 1 waits 3000 ms before each whole-product request, every account before each partial
// variant request; a group that sends nothing waits for nothing.
//
// Both pushes work in the main transaction and commit once after their loop, after deleting the
// account's snapshot; an exception ends the push with "Error al sincronizar artículos variantes: COD: "
// + step marker + " - " + message and the failure mail, and commits nothing. Their result is False in
// every case (nobody reads it). CorridaCancelada passes through.
#include "engine/connectors/shopify/shopify_products.h"
#include "engine/core/engine_context.h"
#include "platform/db/db.h"

namespace sorvex::engine::shopify {

// VariantesShopify, VariantesShopifyCta2, VariantesShopifyCta3.
bool VariantesShopify(EngineContext& ctx, int cuenta, const db::Timestamp& FechaCorte, const Pausa& pausa);

// VariantesShopifyParcialesCta1 .. Cta3.
bool VariantesShopifyParciales(EngineContext& ctx, int cuenta, const db::Timestamp& FechaCorte, const Pausa& pausa);

// The group check pass of account 1: every group of the store once, with the image line of a group
// without images of its own (unless images are not sent). Sends and records nothing. No run calls it.
bool VariantesShopifyV2(EngineContext& ctx);

}  // namespace sorvex::engine::shopify
