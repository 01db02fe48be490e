/*
 * Takes the process-wide SOAP registry and fills it with the stamping service's registrations,
 * then the data module's.
 */
#include "engine/app/facturacion.h"

#include "engine/einvoice/datos_factura.h"
#include "engine/einvoice/registro_soap.h"
#include "engine/einvoice/timbrar_cd.h"

namespace sorvex::engine::app {

void registraFacturacion() {
    einvoice::RegistroSoap& registro = einvoice::registroSoap();
    einvoice::registraTimbrarCD(registro);
    einvoice::registraDataModule(registro);
}

}  // namespace sorvex::engine::app
