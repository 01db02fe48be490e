#pragma once
// Settings of every store account, reloaded before every run. Filled by the settings loader.
namespace sorvex::engine {

struct StoreSettings {};

}  // namespace sorvex::engine
