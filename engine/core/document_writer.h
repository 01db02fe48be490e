#pragma once
// The Ordaxis document writer: turns one store order into a point-of-sale document ('O' order,
// 'V' sale with payments, tables DOCTOS_PV*) or a sales document ('P' order, 'R' delivery note,
// tables DOCTOS_VE*), with kit components, serial and batch rows, folio, totals and application, and
// records the order as processed so it is never written twice.
//
// The writer works inside the caller's transaction. The caller sets the savepoint "GUARDAR" before
// each order and rolls back to it when the writer reports a failure; the writer itself never commits
// and never rolls that savepoint back (only CreaArticulo undoes its own rows under a savepoint of its
// own). Failures come back as results and error texts, never as exceptions.
//
// A connector either fills an OrdenDocumento and calls EscribeOrden, or calls the steps itself in
// this order: Consignatario; 'O'/'V': CrearEncabezadoPV, CreaDetallePV per row, TerminaOrdenVenta;
// 'P'/'R': EncabezadoVentas, DetallePedido per row, AsignaFolioFacVe, AplicaDoctoVe; then
// RegistroDoctos. A failure of any step fails the order.
//
// Amounts are exact decimals; amounts that reach the writer include tax.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/customer.h"
#include "engine/core/event_log.h"
#include "platform/db/db.h"

namespace sorvex::engine {

// The folio of a series and counter: the series upper-cased and the counter zero-padded so that
// the folio has 9 characters ("A" and 45 give "A00000045"). A series of four or more characters
// gives the empty text; a counter too long for the room left comes back unpadded and longer than 9
// (the writer refuses both).
std::string RellenaFolio(std::string_view Serie, int64_t Consecutivo);

// The plain-text description of a Mercado Libre listing (implemented by the Mercado Libre
// connector). Any failure may be thrown: the article is then created with an empty description.
class DescripcionArticuloML {
public:
    virtual ~DescripcionArticuloML() = default;
    virtual std::string DescriptArtMercadoLibre(const std::string& IDProdTienda, const std::string& Token) = 0;
};

// One row of a store order.
struct RenglonDocumento {
    int64_t articuloId = 0;
    std::string claveArticulo;  // key shown on the row; on a sales row empty = the principal key
    db::Decimal unidades;
    db::Decimal precioUnitario;  // with tax
    db::Decimal descuento;       // with tax, for the whole row (the pulls pass 0)
    db::Decimal importeTotal;    // the row total as the store gave it (sales rows keep it)
};

// One store order as the writer needs it: values of the store account's settings come in as plain
// fields, so the writer does not depend on how they were loaded.
struct OrdenDocumento {
    // Store account.
    int64_t tiendaLineaId = 0;  // the account's ZELTAR_TIENDAS_LINEA row (processed mark)
    std::string tienda;         // store code: "M", "S2", "O3" ...
    std::string plataforma;     // "Mercado Libre", "Shopify" ... (notice rows)
    std::string tipoDocto;      // 'O', 'V', 'P' or 'R', as stored in the account's settings

    // The order.
    std::string idTienda;    // the order's id in the store
    std::string descripcion; // header description
    db::Decimal descuento;   // document discount (Mercado Libre: the store's commission)
    std::string tipoDescuento = "I";  // "I" an amount, anything else a percentage

    // Customer and address: when the pull's own look-up found no address it passes the buyer's data,
    // and Consignatario finds or creates them ('C': clienteId is the account's customer).
    std::optional<DatosConsignatario> consignatario;
    int64_t clienteId = 0;
    int64_t dirCliId = 0;

    std::vector<RenglonDocumento> renglones;
    // Freight row, added when the article is set (1 or more) and the amount is above zero.
    int64_t fleteArticuloId = 0;
    std::string fleteClave;
    db::Decimal fleteImporte;

    // Warehouse of the rows (serial and batch units, committed units) and of a sales header.
    int64_t almacenId = 0;

    // Point of sale ('O', 'V').
    int64_t cajaId = 0;
    int64_t cajeroId = 0;
    int64_t almacenFullId = 0;  // overrides the cash register's warehouse when 1 or more
    int64_t formaCobroId = 0;   // payment form of a sale
    std::string etiquetaCobro;  // payment references: "M", "AM", "SH"; other tags none
    std::string referencia;     // PERSONA and first payment reference
    std::string referencia2;    // second payment reference

    // Sales ('P', 'R').
    std::string serie;                 // the account's series for the type ('@' = no letters)
    std::string ordenCompra;           // purchase-order text
    std::string fechaVigenciaEntrega;  // "dd/mm/yyyy" (or "yyyy-mm-dd"); empty = two days ahead
    int64_t vendedorId = 0;
    int64_t viaEmbarqueId = 0;
    std::string comprometerUnidades = "N";  // COMPROMETER_UNIDADES
    std::string registrarSerieLote = "N";   // REGISTRAR_SERIE_LOTE_PEDIDO
    // Shopify account 1's customer option and keep-main-address option: with 'C' and 'S' a Shopify
    // sales header keeps the customer's principal address as its address.
    std::string opcionClienteShopifyCta1;
    std::string conservarDirPrincipal;
};

// Where an order stopped.
enum class PasoOrden {
    Ninguno,
    Cliente,     // Consignatario
    Encabezado,  // CrearEncabezadoPV / EncabezadoVentas
    Detalle,     // CreaDetallePV / DetallePedido
    Folio,       // AsignaFolioFacVe
    Terminar,    // TerminaOrdenVenta / AplicaDoctoVe
    Registro,    // RegistroDoctos
};

struct ResultadoOrden {
    enum class Estado { Escrita, YaProcesada, Fallida };
    Estado estado = Estado::Fallida;
    PasoOrden paso = PasoOrden::Ninguno;  // the failed step
    std::string error;                    // the step's error text
    int64_t doctoId = 0;
    std::string folio;
    int64_t clienteId = 0;
    int64_t dirCliId = 0;
    bool ok() const { return estado == Estado::Escrita; }
};

struct OpcionesEscritor {
    // gNOTIFICA_DOCTOS: 'S' queues a notice row with every processed mark.
    std::string notificaDoctos;
    // The workstation's clock (processed marks, creation times, the default delivery date).
    RelojLocal reloj = HoraLocal;
    // Mercado Libre description look-up for CreaArticulo; none = empty description.
    DescripcionArticuloML* descripciones = nullptr;
};

class EscritorDocumentos {
public:
    EscritorDocumentos(db::Transaction& tr, EventLog& eventos, OpcionesEscritor opciones = {});

    // The whole calling order for one order (see the top of this file), after checking that the
    // order has no processed mark yet (then nothing is written and the state is YaProcesada); see
    // OrdenRevisada for a check the caller has just made.
    ResultadoOrden EscribeOrden(const OrdenDocumento& orden);

    // True when (account, store order) already has a processed mark.
    bool YaProcesada(int64_t IdTiendaBase, const std::string& OV_EnTienda);
    // The caller has just found, with YaProcesada, no processed mark for (account, store order) in the
    // savepoint that order is about to be written in: the next EscribeOrden of that order does not ask
    // the database again (the order pull checks every order before converting it). It holds for the
    // next EscribeOrden only, and ends before it with any processed mark written or OlvidaRevision.
    void OrdenRevisada(int64_t IdTiendaBase, const std::string& OV_EnTienda);
    void OlvidaRevision() { revisada_.reset(); }

    // ---- Customer --------------------------------------------------------------------------
    bool Consignatario(const DatosConsignatario& datos, int64_t& ClienteID, int64_t& DirCliId, std::string& Errordir);

    // ---- Ids and shared rules -----------------------------------------------------------------
    int64_t GenIdDoc();
    // Branch of a warehouse: its SUCURSALES_CATALOGOS row, else the first branch.
    int64_t SucursalAlmacen(int64_t almacenId);
    // The customer's principal key; empty when none.
    std::string ClavePrincipalCliente(int64_t clienteId);
    // The tax-included amount without the article's taxes (PRECIO_CON_IMPTO, not rounded).
    db::Decimal PrecioSinImpuesto(int64_t articuloId, const db::Decimal& precio);

    // ---- Point of sale ------------------------------------------------------------------------
    // The header with the next folio of the cash register, taken with one atomic update. Returns the
    // new DOCTO_PV_ID and the folio; 0 with Error on failure (no folio row for the register and
    // type, a series of four or more characters and a counter too long for the folio fail too).
    // NUM_ORDEN and DirCliId are not written.
    int64_t CrearEncabezadoPV(const std::string& NUM_ORDEN, const std::string& TipoDocto, const std::string& lDescrip,
                              const std::string& lTipoDscto, int64_t CajaID, int64_t CAJERO_ID, int64_t ClienteID,
                              int64_t DirCliId, int64_t AlmaceFullID, const db::Decimal& DesctoDocto,
                              std::string& FolioQDX, std::string& Error);
    // One row. Returns the new DOCTO_PV_DET_ID; 0 with Error = "Al insertar el detalle de la orden
    // de venta.  \r" + the reason on failure (the order then fails). PRECIO_TOTAL is not used: the
    // row total is computed.
    int64_t CreaDetallePV(const std::string& CLAVE_ARTICULO, int64_t DOCTO_PV_ID, int64_t ARTICULO_ID,
                          int64_t AlmacenId, const db::Decimal& UNIDADES, const db::Decimal& PRECIO_UNITARIO,
                          const db::Decimal& PRECIO_TOTAL, const db::Decimal& DESCUENTO, std::string& Error);
    // Totals, PERSONA, the payments of a sale with their references, application.
    bool TerminaOrdenVenta(int64_t DoctoID, int64_t FormaCobroID, const std::string& ReferenciaOV,
                           const std::string& ReferenciaOV2, const std::string& TipoDocto, const std::string& Tienda,
                           std::string& Error);

    // ---- Sales --------------------------------------------------------------------------------
    // Header with a temporary folio. Returns the new DOCTO_VE_ID; 0 with Error on failure.
    // dSerie is not used (the series enters through AsignaFolioFacVe).
    int64_t EncabezadoVentas(const std::string& tienda, const std::string& dSerie, const std::string& dDescripcion,
                             const std::string& dOrdenCompra, const std::string& dFechaVigenciaEntrega,
                             const std::string& TipoDocto, const std::string& TipoDescto, int64_t dClienteID,
                             int64_t dDirCliID, int64_t dAlmacenId, int64_t dVendedorID, int64_t ViaEmbarqueID,
                             const db::Decimal& DescuentoImp, std::string& Error, std::string& Folio,
                             const std::string& opcionClienteShopifyCta1 = {},
                             const std::string& conservarDirPrincipal = {});
    std::string FolioTemPedidos(std::string& Error);
    // One row. Returns the new DOCTO_VE_DET_ID; 0 with Error on failure.
    int64_t DetallePedido(int64_t DoctoVeId, int64_t ArticuloId, int64_t AlmacenID, const db::Decimal& Unidades,
                          const db::Decimal& PrecioUnitario, const db::Decimal& Descuento, const db::Decimal& ImpTotal,
                          const std::string& ClaveArt, const std::string& CompUni, const std::string& AgregaSerieLote,
                          std::string& Error);
    // The final folio of the series, taken with one atomic update; empty with Error on failure.
    std::string AsignaFolioFacVe(int64_t DoctoVeId, const std::string& Serie, const std::string& TipoDocto,
                                 std::string& Error);
    bool AplicaDoctoVe(int64_t DoctoVeId, const std::string& SoloLectura, const std::string& Folio, std::string& Error);

    // ---- Kit components and serial and batch rows ---------------------------------------------
    bool RegistraComponentesPV(int64_t DoctoPvDetId, std::string& Error);
    bool RegistraComponentes(int64_t DoctoVeDetId, std::string& Error);
    // Assigns the units to the serials or batches with stock in the warehouse, lowest id first.
    // True when the assignable units were all assigned; false when nothing could be, or on failure.
    bool RenglonFacturaSeriePV(int64_t DoctoPVDetID, int64_t ArtID, int64_t AlmacenId, const db::Decimal& Unidades,
                               std::string& Error);
    bool RenglonFacturaSerieVE(int64_t DoctoVeDetID, int64_t ArtID, int64_t AlmacenId, const db::Decimal& Unidades,
                               std::string& Error);

    // ---- Processed mark and article creation --------------------------------------------------
    // The processed mark and, with notices on, the notice row. False with Error on failure.
    bool RegistroDoctos(int64_t IdTiendaBase, const std::string& OV_EnTienda, const std::string& FolioQDX,
                        const std::string& TipoDocto, const std::string& TiendaNombre, std::string& Error);
    // A minimal article for a store item; its new id, or 0 (and no row left behind) when it could
    // not be created. Reasons go to the event log.
    int64_t CreaArticulo(const std::string& NombreProd, const std::string& SKU_Tienda, const std::string& IDProdTienda,
                         const std::string& Token, const db::Decimal& ImporteFloat);

private:
    ResultadoOrden escribeOrden(const OrdenDocumento& orden);
    struct Articulo {
        std::string seguimiento;
        char rol = 'N';
    };
    Articulo datosArticulo(int64_t articuloId);
    // The serial and batch breakdown of a row; `asignadas` gets the units given a serial or batch.
    bool desglose(bool pv, int64_t detId, int64_t artId, int64_t almacenId, const db::Decimal& unidades,
                  db::Decimal& asignadas, std::string& error);
    // The breakdown as a row step: whatever it could not assign becomes an event-log line.
    void desgloseRenglon(bool pv, int64_t detId, int64_t artId, int64_t almacenId, const db::Decimal& unidades);

    db::Transaction& tr_;
    EventLog& eventos_;
    OpcionesEscritor opciones_;
    std::optional<std::pair<int64_t, std::string>> revisada_;  // OrdenRevisada
};

}  // namespace sorvex::engine
