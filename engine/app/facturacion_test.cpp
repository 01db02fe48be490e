/*
 * Checks that registraFacturacion, run on an emptied SOAP registry, registers the TimbrarSoap
 * interface with four operations, exactly eight types (each request with its Response), and the
 * data module's invocable class and interface. TfrmDataModule::instancias() must stay at zero, so
 * registering records the module's factory without building a module.
 */
#include "engine/app/facturacion.h"

#include <gtest/gtest.h>

#include "engine/einvoice/datos_factura.h"
#include "engine/einvoice/registro_soap.h"
#include "engine/einvoice/timbrar_cd.h"

namespace sorvex::engine::app {
namespace {

TEST(RegistraFacturacion, FillsTheRegistryWithTheStampingTypesAndTheModuleFactoryAndCreatesNoModule) {
    // Emptied first so the counts below see only what registraFacturacion adds, not registrations
    // left by earlier tests in the same process.
    einvoice::registroSoap().vacia();
    registraFacturacion();
    const einvoice::RegistroSoap& registro = einvoice::registroSoap();

    const einvoice::InterfazSoap* timbrar = registro.interfaz("TimbrarSoap");
    ASSERT_NE(timbrar, nullptr);
    EXPECT_EQ(timbrar->operaciones.size(), 4u);
    EXPECT_EQ(registro.tipos().size(), 8u);
    for (const char* tipo : {"genera_dotnet", "genera_dotnetResponse", "genera_ut8", "genera_ut8Response", "saldo",
                             "saldoResponse", "acuseSAT", "acuseSATResponse"})
        EXPECT_NE(registro.tipo(tipo), nullptr) << tipo;

    EXPECT_NE(registro.claseInvocable(einvoice::kClaseDataModule), nullptr);
    EXPECT_NE(registro.interfaz(einvoice::kInterfazDataModule), nullptr);
    EXPECT_EQ(einvoice::TfrmDataModule::instancias(), 0);
}

}  // namespace
}  // namespace sorvex::engine::app
