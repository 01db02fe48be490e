#pragma once
// The store connectors the program carries. Each connector registers one worker per account of its
// store kind (objects of one class, told apart by the account number):
//   for (int cuenta = 1; cuenta <= 3; ++cuenta)
//       engine.workers().registrar(StoreKind::Shopify, cuenta,
//                                  std::make_unique<ShopifyWorker>(engine.ctx(), cuenta));
// An account whose kind has no connector here is passed over by the run drivers.
#include "engine/core/engine.h"

namespace sorvex::engine::app {

void registraConectores(Engine& engine);

}  // namespace sorvex::engine::app
