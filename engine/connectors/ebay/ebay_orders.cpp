#include "engine/connectors/ebay/ebay_worker.h"

namespace sorvex::engine::ebay {

// The order pull runs on the connectors' shared order-pull routine; until it is wired in, an eBay
// document run writes nothing.
bool EbayWorker::DocumentosEbay(int) { return false; }

}  // namespace sorvex::engine::ebay
