/*
 * Supplies the electronic-invoice data module: it binds the module's queries and stored-procedure
 * calls to the engine's database connection, builds its HTTPS client from the engine's web
 * settings, and forwards the module's text, original-string, seal and error-code operations to
 * namespace-level functions. Sales datasets run in the module's own transaction; receivables
 * datasets run in the engine's main transaction, reached through `principalDe`. Responses from
 * `enviaTexto` pass through `HTTPSClientData` into one response text shared by every module in the
 * program. A process-wide counter, raised in the constructor and lowered in the destructor, tracks
 * live modules.
 */
#include "engine/einvoice/datos_factura.h"

#include <algorithm>
#include <cctype>

#include "engine/core/engine_context.h"
#include "engine/einvoice/cadena_original.h"
#include "engine/einvoice/folios.h"
#include "engine/einvoice/registro_soap.h"
#include "platform/text/latin1.h"

namespace sorvex::einvoice {
namespace {

// Live module count, changed only by the constructor body and the destructor. A constructor that
// throws never reaches its increment.
int gInstancias = 0;

// Function-local static, so it is created on first use and shared by every module; it is only ever
// appended to.
std::string& respuestaGlobal() {
    static std::string texto;
    return texto;
}

// Both helpers throw the same `db::Error`. `principalDe` calls `conexionDe` first, so a missing
// connection is reported before a missing main transaction.
db::Connection& conexionDe(engine::EngineContext& ctx) {
    if (!ctx.connected()) throw db::Error("No hay conexión con la base de datos.");
    return *ctx.connection;
}

db::Transaction& principalDe(engine::EngineContext& ctx) {
    conexionDe(ctx);
    if (!ctx.trTrans) throw db::Error("No hay conexión con la base de datos.");
    return *ctx.trTrans;
}

// Copies the engine's settings and then overrides two fields; every other transport setting stays
// as the engine has it.
net::HttpClientSettings ajustesCliente(const engine::EngineContext& ctx) {
    // The transport settings the engine's web client has (a CA file, connect-to entries in tests),
    // with the module's time-out and redirections.
    net::HttpClientSettings ajustes = ctx.http.settings();
    // 120000 ms is two minutes per request.
    ajustes.timeoutMs = 120000;
    ajustes.followHttpsRedirects = true;
    return ajustes;
}

// Matches a header line by its name, taken exactly up to the first colon and compared
// case-insensitively; "content-type:x" matches "Content-Type". A line with no colon is compared
// whole, and spaces around the name are not trimmed.
bool tieneEncabezado(const std::vector<std::string>& lineas, std::string_view nombre) {
    return std::any_of(lineas.begin(), lineas.end(), [&](const std::string& linea) {
        const std::string_view n = std::string_view(linea).substr(0, linea.find(':'));
        return n.size() == nombre.size() && std::equal(n.begin(), n.end(), nombre.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    });
}

// ---- The statements -----------------------------------------------------------------------------

constexpr const char* kEmpresa = "SELECT * FROM DATOS_EMPRESA";

// Inner joins on the fiscal-folio use, customer, address, city, state, country and currency mean
// the document gives no row if any of these is missing. The secondary currency key and the
// warehouse with its places are left joins, so their columns come back NULL instead.
constexpr const char* kDoctoVe =
    "SELECT FF.SERIE, FF.NUM_APROBACION, FF.ANO_APROBACION, FF.FECHA_APROBACION, FF.FECHA_VENCIMIENTO, U.FOLIO, "
    "D.DOCTO_VE_ID, D.FOLIO AS FOLIO_FAC, D.FECHA, D.TIPO_CAMBIO, D.DSCTO_IMPORTE, D.TOTAL_IMPUESTOS, "
    "D.FECHA_HORA_CREACION, D.USO_CFDI, D.COND_PAGO_ID, C.NOMBRE AS CLIENTE, "
    "DC.RFC_CURP, DC.NOMBRE_CONSIG AS CLIENTE_FAC, DC.NOMBRE_CALLE, DC.NUM_EXTERIOR, DC.NUM_INTERIOR, DC.COLONIA, "
    "DC.POBLACION, DC.REFERENCIA, DC.CODIGO_POSTAL, CI.NOMBRE AS CIUDAD, ES.NOMBRE AS ESTADO, PA.NOMBRE AS PAIS, "
    "M.MONEDA_ID, M.NOMBRE AS MONEDA, M.SIMBOLO, CS.CLAVE AS CLAVE_MONEDA, "
    "AL.ES_PPAL AS ES_SUCURSAL, AL.NOMBRE_CALLE AS ALM_CALLE, AL.NUM_EXTERIOR AS ALM_NUM_EXT, "
    "AL.NUM_INTERIOR AS ALM_NUM_INT, AL.COLONIA AS ALM_COLONIA, AL.POBLACION AS ALM_POBLACION, "
    "AL.REFERENCIA AS ALM_REFERENCIA, AL.CODIGO_POSTAL AS ALM_CODIGO_POSTAL, ACI.NOMBRE AS ALM_CIUDAD, "
    "AES.NOMBRE AS ALM_ESTADO, APA.NOMBRE AS ALM_PAIS "
    "FROM DOCTOS_VE D "
    "JOIN USOS_FOLIOS_FISCALES U ON (U.DOCTO_ID = D.DOCTO_VE_ID AND U.SISTEMA = 'VE') "
    "JOIN FOLIOS_FISCALES FF ON (FF.FOLIOS_FISCALES_ID = U.FOLIOS_FISCALES_ID) "
    "JOIN CLIENTES C ON (C.CLIENTE_ID = D.CLIENTE_ID) "
    "JOIN DIRS_CLIENTES DC ON (DC.DIR_CLI_ID = D.DIR_CLI_ID) "
    "JOIN CIUDADES CI ON (CI.CIUDAD_ID = DC.CIUDAD_ID) "
    "JOIN ESTADOS ES ON (ES.ESTADO_ID = DC.ESTADO_ID) "
    "JOIN PAISES PA ON (PA.PAIS_ID = DC.PAIS_ID) "
    "JOIN MONEDAS M ON (M.MONEDA_ID = D.MONEDA_ID) "
    // Secondary keys of other catalogues may share the currency's id: only the currencies' count.
    "LEFT JOIN CLAVES_CAT_SEC CS ON (CS.ELEM_ID = M.MONEDA_ID AND CS.NOM_TABLA = 'MONEDAS') "
    "LEFT JOIN ALMACENES AL ON (AL.ALMACEN_ID = D.ALMACEN_ID) "
    "LEFT JOIN CIUDADES ACI ON (ACI.CIUDAD_ID = AL.CIUDAD_ID) "
    "LEFT JOIN ESTADOS AES ON (AES.ESTADO_ID = AL.ESTADO_ID) "
    "LEFT JOIN PAISES APA ON (APA.PAIS_ID = AL.PAIS_ID) "
    "WHERE D.DOCTO_VE_ID = :DOCTO_VE_ID";

// One row per payment form recorded for the document, each with its own amount and fiscal key.
constexpr const char* kFormasCobroCC =
    "SELECT FD.DOCTO_ID, FD.NUM_CTA_PAGO, FD.FORMA_COBRO_ID, FC.NOMBRE AS FORMA_COBRO, FC.CLAVE_FISCAL, FD.IMPORTE "
    "FROM FORMAS_COBRO_DOCTOS FD "
    "JOIN FORMAS_COBRO_CC FC ON (FC.FORMA_COBRO_CC_ID = FD.FORMA_COBRO_ID) "
    "WHERE FD.DOCTO_ID = :DOCTO_ID";

// `IS DISTINCT FROM 'C'` keeps rows whose ROL is NULL as well as any role other than 'C'; a plain
// `<>` would drop the NULL ones. `GET_CLAVE_ART` is joined on `1 = 1`, so an article it yields
// nothing for keeps its row with a NULL `CLAVE_ARTICULO`.
constexpr const char* kDoctoVeDet =
    "SELECT A.ARTICULO_ID, A.NOMBRE AS ARTICULO, A.UNIDAD_VENTA, G.CLAVE_ARTICULO, "
    "DET.PRECIO_TOTAL_NETO, DET.UNIDADES, DET.NOTAS, DET.PRECIO_UNITARIO, DET.POSICION, DET.DOCTO_VE_DET_ID, "
    "DET.DSCTO_ART, DA.CLAVE AS CLAVE_ART_SAT, UV.CLAVE_SAT AS CLAVE_MEDIDA_SAT "
    "FROM DOCTOS_VE_DET DET "
    "JOIN ARTICULOS A ON (A.ARTICULO_ID = DET.ARTICULO_ID) "
    "LEFT JOIN GET_CLAVE_ART(A.ARTICULO_ID) G ON (1 = 1) "
    "LEFT JOIN DATOS_ADICIONALES DA ON (DA.ELEM_ID = A.ARTICULO_ID AND DA.NOM_TABLA = 'ARTICULOS') "
    "LEFT JOIN UNIDADES_VENTA UV ON (UV.UNIDAD_VENTA = A.UNIDAD_VENTA) "
    "WHERE DET.DOCTO_VE_ID = :DOCTO_VE_ID AND DET.ROL IS DISTINCT FROM 'C' "
    "ORDER BY DET.POSICION";

// Follows the sale to its inventory document through `DOCTOS_ENTRE_SIS`, then through the
// pedimento layers to the customs office. Only the inventory row named by `:DOCTO_IN_DET_ID` is
// returned, and a sale with no linked inventory row gives nothing.
constexpr const char* kPedimentosPv =
    "SELECT IND.DOCTO_IN_DET_ID, P.CLAVE AS ADUANA_CLAVE, P.FECHA AS ADUANA_FECHA, AD.NOMBRE AS NOMBRE_ADUANA "
    "FROM DOCTOS_ENTRE_SIS DES "
    "LEFT JOIN DOCTOS_IN_DET IND ON (IND.DOCTO_IN_ID = DES.DOCTO_DEST_ID) "
    "LEFT JOIN USOS_CAPAS_PEDIMENTOS UCP ON (UCP.DOCTO_IN_DET_ID = IND.DOCTO_IN_DET_ID) "
    "LEFT JOIN CAPAS_PEDIMENTOS CP ON (CP.CAPA_PEDIMENTO_ID = UCP.CAPA_PEDIMENTO_ID) "
    "LEFT JOIN PEDIMENTOS P ON (P.PEDIMENTO_ID = CP.PEDIMENTO_ID) "
    "LEFT JOIN ADUANAS AD ON (AD.ADUANA_ID = P.ADUANA_ID) "
    "WHERE DES.DOCTO_FTE_ID = :DOCTO_VE_ID AND IND.DOCTO_IN_DET_ID IS NOT NULL "
    "AND IND.DOCTO_IN_DET_ID = :DOCTO_IN_DET_ID";

// Groups on every non-aggregated column, so one receivables document gives one row. Only the
// customer's main address is joined. `IMPORTE` is a bare SUM and is NULL when the document has no
// amount rows, while the other four sums fall back to 0.
constexpr const char* kDoctoCcCredito =
    "SELECT D.DOCTO_CC_ID, D.CONCEPTO_CC_ID, D.FOLIO, D.NATURALEZA_CONCEPTO, D.FECHA, D.CLAVE_CLIENTE, D.CLIENTE_ID, "
    "D.TIPO_CAMBIO, D.CANCELADO, D.APLICADO, D.DESCRIPCION, D.COBRADOR_ID, D.COND_PAGO_ID, D.ESTATUS, "
    "C.NOMBRE AS CLIENTE, CP.NOMBRE AS COND_PAGO, CO.NOMBRE AS CONCEPTO, "
    "DC.NOMBRE_CALLE, DC.NUM_EXTERIOR, DC.NUM_INTERIOR, DC.COLONIA, DC.POBLACION, DC.REFERENCIA, DC.CIUDAD_ID, "
    "CI.NOMBRE AS CIUDAD, ES.NOMBRE AS ESTADO, PA.NOMBRE AS PAIS, DC.CODIGO_POSTAL, DC.RFC_CURP, "
    "SUM(I.IMPORTE) AS IMPORTE, COALESCE(SUM(I.IMPUESTO), 0) AS IMPUESTO, "
    "COALESCE(SUM(I.IVA_RETENIDO), 0) AS IVA_RETENIDO, "
    // The tax rows are summed apart, per amount row: joined in, an amount with two tax rows would
    // count twice.
    "COALESCE(SUM((SELECT SUM(IT.IMPORTE) FROM IMPORTES_DOCTOS_CC_IMPTOS IT "
    "WHERE IT.IMPTE_DOCTO_CC_ID = I.IMPTE_DOCTO_CC_ID)), 0) AS BASE_IMPTO, "
    "COALESCE(SUM((SELECT SUM(IT.IMPUESTO) FROM IMPORTES_DOCTOS_CC_IMPTOS IT "
    "WHERE IT.IMPTE_DOCTO_CC_ID = I.IMPTE_DOCTO_CC_ID)), 0) AS IMPORTE_IMPTO "
    "FROM DOCTOS_CC D "
    "LEFT JOIN CLIENTES C ON (C.CLIENTE_ID = D.CLIENTE_ID) "
    "LEFT JOIN CONDICIONES_PAGO CP ON (CP.COND_PAGO_ID = C.COND_PAGO_ID) "
    "LEFT JOIN CONCEPTOS_CC CO ON (CO.CONCEPTO_CC_ID = D.CONCEPTO_CC_ID) "
    "LEFT JOIN DIRS_CLIENTES DC ON (DC.CLIENTE_ID = D.CLIENTE_ID AND DC.ES_DIR_PPAL = 'S') "
    "LEFT JOIN CIUDADES CI ON (CI.CIUDAD_ID = DC.CIUDAD_ID) "
    "LEFT JOIN ESTADOS ES ON (ES.ESTADO_ID = DC.ESTADO_ID) "
    "LEFT JOIN PAISES PA ON (PA.PAIS_ID = DC.PAIS_ID) "
    "LEFT JOIN IMPORTES_DOCTOS_CC I ON (I.DOCTO_CC_ID = D.DOCTO_CC_ID) "
    "WHERE D.DOCTO_CC_ID = :DOCTO_CC_ID "
    "GROUP BY D.DOCTO_CC_ID, D.CONCEPTO_CC_ID, D.FOLIO, D.NATURALEZA_CONCEPTO, D.FECHA, D.CLAVE_CLIENTE, "
    "D.CLIENTE_ID, D.TIPO_CAMBIO, D.CANCELADO, D.APLICADO, D.DESCRIPCION, D.COBRADOR_ID, D.COND_PAGO_ID, "
    "D.ESTATUS, C.NOMBRE, CP.NOMBRE, CO.NOMBRE, DC.NOMBRE_CALLE, DC.NUM_EXTERIOR, DC.NUM_INTERIOR, DC.COLONIA, "
    "DC.POBLACION, DC.REFERENCIA, DC.CIUDAD_ID, CI.NOMBRE, ES.NOMBRE, PA.NOMBRE, DC.CODIGO_POSTAL, DC.RFC_CURP";

// Both parameters are required: the row is the customer together with one specific address of that
// customer, and a missing city, state or country drops it.
constexpr const char* kCliente =
    "SELECT C.CLIENTE_ID, C.NOMBRE AS CLIENTE, DC.NOMBRE_CALLE, DC.NUM_EXTERIOR, DC.NUM_INTERIOR, DC.COLONIA, "
    "DC.POBLACION, DC.REFERENCIA, DC.CIUDAD_ID, CI.NOMBRE AS CIUDAD, ES.NOMBRE AS ESTADO, PA.NOMBRE AS PAIS, "
    "DC.CODIGO_POSTAL, DC.RFC_CURP "
    "FROM CLIENTES C "
    "JOIN DIRS_CLIENTES DC ON (DC.CLIENTE_ID = C.CLIENTE_ID) "
    "JOIN CIUDADES CI ON (CI.CIUDAD_ID = DC.CIUDAD_ID) "
    "JOIN ESTADOS ES ON (ES.ESTADO_ID = DC.ESTADO_ID) "
    "JOIN PAISES PA ON (PA.PAIS_ID = DC.PAIS_ID) "
    "WHERE C.CLIENTE_ID = :CLIENTE_ID AND DC.DIR_CLI_ID = :DIR_CLI_ID";

// In SQL, concatenating with NULL yields NULL, so an amount row that credits no document has a
// NULL `DESCRIPCION`. A credited sale gives, for example, "Venta A00000007 2026-01-10".
constexpr const char* kDetalles =
    "SELECT CO.NOMBRE || ' ' || TRIM(A.FOLIO) || ' ' || A.FECHA AS DESCRIPCION, I.IMPORTE, I.IMPUESTO "
    "FROM IMPORTES_DOCTOS_CC I "
    "LEFT JOIN DOCTOS_CC A ON (A.DOCTO_CC_ID = I.DOCTO_CC_ACR_ID) "
    "LEFT JOIN CONCEPTOS_CC CO ON (CO.CONCEPTO_CC_ID = A.CONCEPTO_CC_ID) "
    "WHERE I.DOCTO_CC_ID = :DOCTO_CC_ID";

// `IMPORTE_COBRO` is amount plus tax minus withheld VAT and ISR, each NULL taken as 0; for example
// 100 + 16 − 0 − 0 = 116. The rows are grouped per creation date and time, payment-form key,
// reference and currency key.
constexpr const char* kCredito33 =
    "SELECT CAST(D.FECHA_HORA_CREACION AS DATE) AS FECHA, CAST(D.FECHA_HORA_CREACION AS TIME) AS HORA, "
    "FC.CLAVE_FISCAL, "
    "SUM(COALESCE(I.IMPORTE, 0) + COALESCE(I.IMPUESTO, 0) - COALESCE(I.IVA_RETENIDO, 0) - "
    "COALESCE(I.ISR_RETENIDO, 0)) AS IMPORTE_COBRO, "
    "FD.REFERENCIA, M.CLAVE_FISCAL AS CLAVE_FISCAL_MONEDA "
    "FROM DOCTOS_CC D "
    "LEFT JOIN IMPORTES_DOCTOS_CC I ON (I.DOCTO_CC_ID = D.DOCTO_CC_ID) "
    "LEFT JOIN FORMAS_COBRO_DOCTOS FD ON (FD.DOCTO_ID = D.DOCTO_CC_ID) "
    "LEFT JOIN FORMAS_COBRO_CC FC ON (FC.FORMA_COBRO_CC_ID = FD.FORMA_COBRO_ID) "
    "LEFT JOIN MONEDAS M ON (M.MONEDA_ID = FC.MONEDA_ID) "
    "WHERE D.DOCTO_CC_ID = :DOCTO_ID "
    "GROUP BY CAST(D.FECHA_HORA_CREACION AS DATE), CAST(D.FECHA_HORA_CREACION AS TIME), FC.CLAVE_FISCAL, "
    "FD.REFERENCIA, M.CLAVE_FISCAL";

// `DISTINCT` collapses repeated rows that the procedure returns for the same credited CFDI.
constexpr const char* kCargosR =
    "SELECT DISTINCT SISTEMA_ORIGEN, CFDI_ID, SERIE, FOLIO, MODALIDAD_FACTURACION "
    "FROM CARGOS_ACREDITADOS_CFDI_CC(:DOCTO_CC_ID)";

}  // namespace

// Members are built in their declaration order in the header, which this list follows. `trTrans`
// exists before the queries bound to it, and `trTrans2` before `IBQuery3`. If there is no
// connection, the first initializer throws before any member or the counter is touched.
TfrmDataModule::TfrmDataModule(engine::EngineContext& ctx)
    : trTrans(conexionDe(ctx)),
      IBQuery(trTrans),
      IBQuery2(trTrans),
      HTTPSClient(ajustesCliente(ctx)),
      spGenDoctoId(trTrans, "EXECUTE PROCEDURE GEN_DOCTO_ID"),
      spCalcTotalesVe(trTrans, "EXECUTE PROCEDURE CALC_TOTALES_DOCTO_VE( :DOCTO_VE_ID , :SOLO_LECTURA );"),
      dsEmpresa(trTrans, kEmpresa),
      dsDoctoVe(trTrans, kDoctoVe),
      dsFormasCobroCC(trTrans, kFormasCobroCC),
      dsDoctoVeDet(trTrans, kDoctoVeDet),
      dsPedimentosPv(trTrans, kPedimentosPv),
      dsDoctoCcCredito(principalDe(ctx), kDoctoCcCredito),
      dsCliente(principalDe(ctx), kCliente),
      dsDetalles(principalDe(ctx), kDetalles),
      dsCredito33(principalDe(ctx), kCredito33),
      dsCargosR(principalDe(ctx), kCargosR),
      trTrans2(conexionDe(ctx)),
      IBQuery3(trTrans2),
      ui_(ctx.ui) {
    ++gInstancias;
}

TfrmDataModule::~TfrmDataModule() { --gInstancias; }

int TfrmDataModule::instancias() { return gInstancias; }

// Closing after the read lets the next call execute the procedure again; each call yields a new
// id.
int64_t TfrmDataModule::GenDoctoId() {
    spGenDoctoId.execute();
    const int64_t id = spGenDoctoId.field("DOCTO_ID").asInt();
    spGenDoctoId.close();
    return id;
}

void TfrmDataModule::CalcTotalesVe(int64_t doctoVeId, bool soloLectura) {
    spCalcTotalesVe.setParam("DOCTO_VE_ID", doctoVeId);
    // The procedure takes its read-only flag as "S" or "N".
    spCalcTotalesVe.setParam("SOLO_LECTURA", soloLectura ? "S" : "N");
    spCalcTotalesVe.execute();
    spCalcTotalesVe.close();
}

// These static members only forward to the namespace-level functions of the same name.
std::string TfrmDataModule::Rellena(std::string_view cadena) { return einvoice::Rellena(cadena); }

void TfrmDataModule::GetFolSer(std::string_view folio, std::string& sFolio, std::string& sSerie) {
    einvoice::GetFolSer(folio, sFolio, sSerie);
}

bool TfrmDataModule::SeparaSerieFolioNum(std::string_view folio, std::string& serie, double& folioNum) {
    return einvoice::SeparaSerieFolioNum(folio, serie, folioNum);
}

std::string TfrmDataModule::FormatoRfc(std::string_view Rfc) { return einvoice::FormatoRfc(Rfc); }

std::string TfrmDataModule::ValidaCadena(std::string_view Cadena) { return einvoice::ValidaCadena(Cadena); }

void TfrmDataModule::GeneraCadenaOriginalCFDI(pugi::xml_document& CFDIxml, std::string_view tipoDocto) {
    // Passes `gCadenaOriginal` as the target string for the CFDI original string.
    einvoice::GeneraCadenaOriginalCFDI(CFDIxml, tipoDocto, gCadenaOriginal);
}

void TfrmDataModule::GeneraCadenaOriginalCreditos(pugi::xml_document& CFDIxml, std::string_view serieCre,
                                                  std::string_view ref) {
    // Passes `gCadOriginalCr` as the target, and the UI services for messages.
    einvoice::GeneraCadenaOriginalCreditos(CFDIxml, serieCre, ref, gCadOriginalCr, ui_);
}

std::string TfrmDataModule::SellaFactura(const CertificadoSello& Cert, std::string_view CadOriginal) {
    return einvoice::SellaFactura(Cert, CadOriginal);
}

std::string TfrmDataModule::CodigosError(std::string_view Codigo) { return einvoice::CodigosError(Codigo); }

// `request` is taken by value, so the header added here never reaches the caller's copy. A GET
// request is sent without a content type.
net::HttpResponse TfrmDataModule::enviaTexto(net::HttpRequest request) {
    if (request.method != "GET" && !tieneEncabezado(request.headers, "Content-Type"))
        request.headers.push_back("Content-Type:text/plain");
    // If `send` throws, for example a `TransportError` on a redirection it refuses,
    // `HTTPSClientData` is not reached and the shared text is unchanged.
    net::HttpResponse respuesta = HTTPSClient.send(request);
    HTTPSClientData(respuesta.body);
    return respuesta;
}

void TfrmDataModule::HTTPSClientData(std::string_view datos) {
    try {
        // The stamp document is emptied on every response before the new text is appended.
        xmlTimbre.reset();
        respuestaGlobal() += text::latin1ToUtf8(datos);
    } catch (const std::exception& e) {
        // Failures are reported through the UI and not rethrown, so `enviaTexto` still returns the
        // response.
        ui_.error("Error en HTTPSClientData:" + std::string(e.what()));
    }
}

const std::string& TfrmDataModule::respuesta() { return respuestaGlobal(); }

db::Decimal TfrmDataModule::importe(const db::Query& dataset, std::string_view columna) {
    // Half-up to two places; for example 8.505 becomes 8.51 and 8.504 becomes 8.50.
    return dataset.field(columna).asDecimal().roundHalfUp(2);
}

void registraDataModule(RegistroSoap& registro) {
    // The factory builds a module from the caller's context, so it throws the constructor's
    // `db::Error` when that context has no connection.
    registro.registraClaseInvocable(kClaseDataModule, [](engine::EngineContext& ctx) {
        return std::make_unique<TfrmDataModule>(ctx);
    });
    // Only the interface's name is set; every other field keeps its default.
    registro.registraInterfaz(InterfazSoap{.nombre = kInterfazDataModule});
}

}  // namespace sorvex::einvoice
