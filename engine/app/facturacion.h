#pragma once
// The electronic-invoice code the program carries: registered once at start, so that a later flow
// can create an invoice data module or speak to the stamping service. No flow of the engine uses it.
namespace sorvex::engine::app {

// Fills the program's SOAP registry (einvoice::registroSoap) with the stamping service's interface
// and message types and the invoice data module's factory. Creates no module.
void registraFacturacion();

}  // namespace sorvex::engine::app
