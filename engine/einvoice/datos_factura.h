#pragma once
// The electronic-invoice data module: what producing a CFDI 3.3 invoice for an Ordaxis sales or
// receivables document needs. The queries that gather an invoice's data, the XML documents, an HTTPS
// client, the state of the invoice being produced, and the module's operations: folio, series and
// taxpayer-id helpers (folios.h), the cadena original builders (cadena_original.h), the seal and the stamping
// error texts (sello.h).
//
// No flow of the engine creates a module, opens its queries or calls its operations: the engine only
// registers the module's factory at start (registraDataModule), and the factory is the one way to
// create one. A module works on the engine's company database connection (IBDatabase1): its own
// transactions trTrans and trTrans2, and the engine's main transaction for five of its datasets, so it
// must not outlive the engine's context. Nothing here starts, commits or rolls back a transaction:
// that is the caller's business, as is setting the datasets' parameters and opening them.
//
// Amounts read from the datasets are exact decimals with two places (importe()).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "engine/einvoice/cfdv33.h"
#include "engine/einvoice/sello.h"
#include "platform/db/db.h"
#include "platform/net/http_client.h"

namespace sorvex::engine {
struct EngineContext;
}
namespace sorvex::ui {
class UiServices;
}

namespace sorvex::einvoice {

class RegistroSoap;

// The names the module goes by in the program's SOAP registry.
inline constexpr const char* kClaseDataModule = "TfrmDataModule";
inline constexpr const char* kInterfazDataModule = "IfrmDataModule";

class TfrmDataModule {
public:
    // Bound to the context's connection (which must be open) and main transaction.
    explicit TfrmDataModule(engine::EngineContext& ctx);
    ~TfrmDataModule();
    TfrmDataModule(const TfrmDataModule&) = delete;
    TfrmDataModule& operator=(const TfrmDataModule&) = delete;

    // How many modules exist in the program right now.
    static int instancias();

    // ---- State of the invoice being produced ----
    std::string gCadenaOriginal;  // the CFDI original string (GeneraCadenaOriginalCFDI)
    std::string gCadenaOriginalTimbre;
    std::string gCadOriginalCr;  // the payment-receipt original string (GeneraCadenaOriginalCreditos)
    int32_t gFolioUsoFiscalId = 0;
    int32_t gFolioFiscalesId = 0;
    std::string gSelloDigital, gSelloSat, gCertificadoSAT, gFechaTimbrado, gSelloCFD, gUUID, gRfcReceptor,
        gRfcEmisor, gAnoAprob, gNoAprobacion, gFechaXml, gTipoFacturacion;
    db::Timestamp gFechaDocumento{};
    std::string gStringConexion, gVERCFDI, gFolioFac, gFolioCredito, gFolioDev;
    std::optional<TXMLComprobante> CFDI, CFDIAux;
    std::string gNombreConcepto, gClaveCliente, gNombreCliente;
    std::optional<TXMLComprobante> CFDI33;

    // ---- Components ----
    db::Transaction trTrans;   // on IBDatabase1
    db::Query IBQuery, IBQuery2;  // in trTrans, no statement
    pugi::xml_document xmlFacCopy, xmlFac, xmlTimbre;
    // Time-out 120000 ms, requests as "text/plain" (enviaTexto), redirections followed to https
    // addresses only; certificates are verified by the transport against the system store (or the CA
    // file of the engine's web settings) on every request and every redirection.
    net::HttpClient HTTPSClient;
    pugi::xml_document xmlDoc;
    db::Query spGenDoctoId;     // EXECUTE PROCEDURE GEN_DOCTO_ID
    db::Query spCalcTotalesVe;  // CALC_TOTALES_DOCTO_VE(:DOCTO_VE_ID, :SOLO_LECTURA)

    // The datasets. Parameters by name as in their SQL; see datos_factura.cpp for each statement.
    db::Query dsEmpresa;          // trTrans: DATOS_EMPRESA
    db::Query dsDoctoVe;          // trTrans: :DOCTO_VE_ID, the invoiced sales document with its folio
    db::Query dsFormasCobroCC;    // trTrans: :DOCTO_ID, the document's payment forms
    db::Query dsDoctoVeDet;       // trTrans: :DOCTO_VE_ID, its rows (no kit components), by position
    db::Query dsPedimentosPv;     // trTrans: :DOCTO_VE_ID, :DOCTO_IN_DET_ID, customs data of a row
    db::Query dsDoctoCcCredito;   // engine's trTrans: :DOCTO_CC_ID, a receivables document with totals
    db::Query dsCliente;          // engine's trTrans: :CLIENTE_ID, :DIR_CLI_ID
    db::Query dsDetalles;         // engine's trTrans: :DOCTO_CC_ID, its amount rows
    db::Query dsCredito33;        // engine's trTrans: :DOCTO_ID, the payment of a receivables document
    db::Query dsCargosR;          // engine's trTrans: :DOCTO_CC_ID, the CFDIs of the charges it credits

    pugi::xml_document xmlTimb;
    db::Transaction trTrans2;  // on IBDatabase1
    db::Query IBQuery3;        // in trTrans2, no statement

    // ---- Operations ----
    // A new Ordaxis document or row id (in trTrans, which must be active).
    int64_t GenDoctoId();
    // Totals of a sales document (in trTrans); with soloLectura they are computed and not stored.
    void CalcTotalesVe(int64_t doctoVeId, bool soloLectura);

    static std::string Rellena(std::string_view cadena);
    static void GetFolSer(std::string_view folio, std::string& sFolio, std::string& sSerie);
    static bool SeparaSerieFolioNum(std::string_view folio, std::string& serie, double& folioNum);
    static std::string FormatoRfc(std::string_view Rfc);
    static std::string ValidaCadena(std::string_view Cadena);

    void GeneraCadenaOriginalCFDI(pugi::xml_document& CFDIxml, std::string_view tipoDocto);
    void GeneraCadenaOriginalCreditos(pugi::xml_document& CFDIxml, std::string_view serieCre, std::string_view ref);
    static std::string SellaFactura(const CertificadoSello& Cert, std::string_view CadOriginal);
    static std::string CodigosError(std::string_view Codigo);

    // Sends a request with the module's client: a body goes as "text/plain" unless the request names
    // its own content type. What arrives goes through HTTPSClientData.
    net::HttpResponse enviaTexto(net::HttpRequest request);
    // Received bytes: empties xmlTimbre and appends the bytes, read as 8-bit characters, to the
    // program-wide response text. A failure shows "Error en HTTPSClientData:" + its text.
    void HTTPSClientData(std::string_view datos);
    // The program-wide response text (it grows over all responses of the program's life).
    static const std::string& respuesta();

    // An amount column of the current row: an exact decimal with two places.
    static db::Decimal importe(const db::Query& dataset, std::string_view columna);

private:
    ui::UiServices& ui_;
};

// Registers the module's class as an invokable class whose factory creates a module from the
// engine's context, and its interface with no namespace, encoding or description.
void registraDataModule(RegistroSoap& registro);

}  // namespace sorvex::einvoice
