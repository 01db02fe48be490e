// The eBay order pull: GetOrders pages of the run's period on the connectors' shared order-pull routine.
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/connectors/common/order_document.h"
#include "engine/connectors/common/order_pull.h"
#include "engine/connectors/common/run_lookups.h"
#include "engine/connectors/ebay/ebay_replies.h"
#include "engine/connectors/ebay/ebay_requests.h"
#include "engine/connectors/ebay/ebay_worker.h"
#include "engine/core/customer.h"
#include "engine/core/document_writer.h"
#include "platform/text/trim.h"
#include "platform/text/reply_quote.h"

namespace sorvex::engine::ebay {

namespace {

using connectors::FilaPreparada;
using connectors::FinOrden;
using connectors::OrderPull;

constexpr const char* kTiempoAgotado =
    "Se agoto el tiempo de espera con eBay, utilice un periodo de búsqueda de documentos mas corto.";
constexpr const char* kAsociar =
    "*Para asociar un artículo existente en Mercado libre con uno en Ordaxis debe asignar la misma clave de Mercado "
    "libre a una de las claves del articulo en Ordaxis.*";

// One order line as the reply gives it.
struct Linea {
    std::string sku;
    std::string titulo;
    db::Decimal cantidad;
    db::Decimal precio;
};

// The lines of an order, each read from its own transaction: SKU, title, quantity and price start empty
// for every transaction, and a transaction without a price fails the order (it would otherwise be
// written with another line's price, or none).
std::vector<Linea> leeLineas(const GetOrdersResponse::IXMLOrderType& orden) {
    std::vector<Linea> lineas;
    for (const auto& t : orden.TransactionArray().Transactions()) {
        Linea l;
        bool conPrecio = false;
        for (const NodoEbay& hijo : t.nodo.hijos()) {
            const std::string nombre = hijo.nombre();
            if (nombre == "Item") {
                l.sku = text::trim(t.Item().SKU());
                l.titulo = text::trim(t.Item().Title());
            } else if (nombre == "QuantityPurchased") {
                l.cantidad = db::Decimal::fromInt(t.QuantityPurchased());
            } else if (nombre == "TransactionPrice") {
                l.precio = GetOrdersResponse::PrecioTransaccion(t);
                conPrecio = true;
            }
        }
        if (!conPrecio)
            throw std::runtime_error("la venta del artículo " + text::citaRespuesta(l.sku.empty() ? l.titulo : l.sku) +
                                     " no trae su precio (TransactionPrice).");
        lineas.push_back(std::move(l));
    }
    return lineas;
}

// The article of a line: the listing link whose store id is the SKU, else an Ordaxis key equal to it.
int64_t articuloDeSku(db::Transaction& tr, int tiendaLineaId, const std::string& sku) {
    const int64_t enlazado = connectors::articuloEnlazado(tr, tiendaLineaId, sku);
    return enlazado > 0 ? enlazado : connectors::articuloPorClave(tr, sku);
}

// The message of a failed writer step, as the user reads it.
std::string textoPaso(const ResultadoOrden& r, const std::string& tipo) {
    switch (r.paso) {
        case PasoOrden::Encabezado: return "Inicio del documento: " + r.error;
        case PasoOrden::Detalle: return "Ocurrió al agregar el detalle del pedido \rError: " + r.error;
        case PasoOrden::Folio: return "Ocurrió un error al aplicar el documento. \rError: " + r.error;
        case PasoOrden::Terminar:
            return (tipo == "O" ? "Ocurrió un error al aplicar el documento. \rError: "
                                : "Ocurrió un error al aplicar la factura. \rError: ") +
                   r.error;
        default: return r.error;
    }
}

// One order, from its lines to its document.
FinOrden convierte(OrderPull& p, const EbaySettings& cfg, connectors::ArticulosPorSku& articulos,
                   const GetOrdersResponse::IXMLOrderType& orden, const std::string& orderId) {
    EngineContext& ctx = p.ctx();
    db::Transaction& tr = p.tr();
    p.lineaProgreso(orderId);

    const std::vector<Linea> lineas = leeLineas(orden);
    int encontradas = 0, faltantes = 0;
    for (const Linea& l : lineas) {
        const int64_t articulo = articulos.obtiene(l.sku, [&] { return articuloDeSku(tr, p.tiendaLineaId, l.sku); });
        if (articulo <= 0) {
            ++faltantes;
            if (!l.sku.empty()) {
                p.linea("  artículo no encontrado en Ordaxis: ");
                p.linea("    Nombre: " + text::citaRespuesta(l.titulo));
                p.linea("    Clave:  " + text::citaRespuesta(l.sku));
            } else {
                p.linea("  El artículo no cuenta con SKU en Mercado Libre: ");
                p.linea("    Nombre: " + text::citaRespuesta(l.titulo));
            }
            continue;
        }
        ++encontradas;
        FilaPreparada fila;
        fila.articuloId = articulo;
        fila.precioUnitario = l.precio;
        fila.unidades = l.cantidad;
        fila.totalPartida = l.precio * l.cantidad;
        p.stage(orderId, fila);
    }
    if (faltantes > 0 || encontradas == 0) {
        p.linea(kAsociar);
        return FinOrden::Rechazado;
    }

    // The consignee. Every order starts from the account's configured customer (none for point-of-sale
    // orders), so one order's customer never carries into the next.
    const auto envio = orden.ShippingAddress();
    std::string nombre = envio.Name();
    if (nombre.empty()) nombre = "Sin nombre";
    ctx.mEventos.add(text::citaRespuesta(nombre));
    // The name is kept as eBay sends it, blanks included: the stored address was named so.
    if (text::trimView(nombre).empty()) nombre.clear();
    const std::string tipo = text::trim(cfg.TipoDocto);
    int64_t clienteId = tipo == "O" ? 0 : cfg.ClienteID;
    int64_t dirCliId = connectors::direccionPorNombre(tr, clienteId, nombre);
    if (dirCliId == 0) {
        DatosConsignatario datos;
        datos.Tipo = cfg.NueCliConsig;
        datos.NombreConsig = nombre;
        datos.Pais = envio.CountryName();
        datos.Estado = envio.StateOrProvince();
        datos.Ciudad = envio.CityName();
        datos.Cp = envio.PostalCode();
        datos.Tel1 = envio.Phone();
        datos.Direccion = envio.Street1();
        std::string error;
        p.escritor().Consignatario(datos, clienteId, dirCliId, error);
        if (dirCliId == 0 || !error.empty()) {
            p.linea("Aviso: " + error);
            p.linea(text::citaRespuesta(nombre));
            return FinOrden::Rechazado;
        }
    }
    // Only point-of-sale orders and sales orders are written.
    if (tipo != "O" && tipo != "P") return FinOrden::Rechazado;

    OrdenDocumento o;
    o.tiendaLineaId = p.tiendaLineaId;
    o.tienda = "E";
    o.plataforma = "Ebay";
    o.tipoDocto = cfg.TipoDocto;
    o.idTienda = orderId;
    o.tipoDescuento = "I";
    o.clienteId = clienteId;
    o.dirCliId = dirCliId;
    o.almacenId = cfg.IdAlmacen;
    o.cajaId = cfg.CajaID;
    o.cajeroId = cfg.CajeroID;
    o.referencia = orderId;
    o.serie = cfg.Serie;
    if (tipo == "P") {
        o.descripcion = text::trim(orderId);
        o.ordenCompra = text::trim(orderId);
        o.vendedorId = p.vendedorPara(clienteId);
        o.viaEmbarqueId = p.viaEmbarqueId();
        o.comprometerUnidades = cfg.CompUni;
        o.registrarSerieLote = cfg.AgregarSerieLote;
    }
    for (const FilaPreparada& f : p.staged(orderId)) {
        connectors::compruebaUnidades(f.claveArticulo, f.unidades);
        RenglonDocumento r;
        r.articuloId = f.articuloId;
        r.claveArticulo = f.claveArticulo;
        r.unidades = f.unidades;
        r.precioUnitario = f.precioUnitario;
        r.importeTotal = f.totalPartida;
        o.renglones.push_back(r);
    }
    const ResultadoOrden r = p.escritor().EscribeOrden(o);
    if (!r.ok()) throw std::runtime_error(textoPaso(r, tipo));
    ctx.mEventos.add("Documento creado: " + r.folio);
    return FinOrden::Escrito;
}

}  // namespace

bool EbayWorker::DocumentosEbay(int lTipo) {
    const EbaySettings& cfg = ctx_.stores.ebay;
    connectors::PullConfig config;
    config.cuenta.tienda = "E";
    config.cuenta.clienteId = cfg.ClienteID;
    config.cuenta.tipoDocto = cfg.TipoDocto;
    config.textos.plataforma = "Ebay";
    config.textos.tiempoAgotado = kTiempoAgotado;
    config.opciones.bitacoraTienda = true;
    // The eBay pull mails no notices; with notices on, their rows stay queued.
    config.opciones.avisos = false;

    OrderPull pull(ctx_, config);
    const connectors::ResultadoPull resultado = pull.run(lTipo, [&](OrderPull& p) {
        const std::string& token = cfg.Access_token;
        if (text::trimView(token).empty()) return;
        const db::Timestamp desde = ctx_.fechaIni(lTipo), hasta = ctx_.fechaFin(lTipo);

        int paginas = 0;
        const RespuestaEbay primera = ConsumoAPIEbay(SolicitudGetOrders(token, desde, hasta, 1), "GetOrders");
        if (primera.error.empty()) {
            DocumentoEbay doc(ctx_.requests.gRespuesta);
            const auto pag = GetOrdersResponse::GetGetOrdersResponse(doc).PaginationResult();
            pag.TotalNumberOfEntries();
            paginas = pag.TotalNumberOfPages();
        } else if (primera.error.find("Connection timeout") != std::string::npos) {
            // No order can be read in a period eBay cannot answer in time: the run says so.
            throw std::runtime_error(primera.error);
        } else {
            p.linea("No fue posible leer el total de pedidos del periodo en eBay; sus pedidos quedan para una "
                    "siguiente sincronización.");
        }

        bool hayOrdenes = false;
        connectors::ArticulosPorSku articulos;  // the pull writes neither listing links nor keys
        for (int pagina = 1; pagina <= paginas; ++pagina) {
            // A page that fails is passed over: its orders have no processed mark, so the next run
            // writes them.
            const RespuestaEbay r = ConsumoAPIEbay(SolicitudGetOrders(token, desde, hasta, pagina), "GetOrders");
            if (!r.error.empty()) {
                p.linea("No fue posible leer la página " + std::to_string(pagina) + " de " + std::to_string(paginas) +
                        " de pedidos de eBay; sus pedidos quedan para una siguiente sincronización.");
                continue;
            }
            DocumentoEbay doc(ctx_.requests.gRespuesta);
            const auto ordenes = GetOrdersResponse::GetGetOrdersResponse(doc).OrderArray();
            if (!ordenes.nodo().hijos().empty()) hayOrdenes = true;
            for (int i = 0; i < ordenes.Count(); ++i) {
                const auto orden = ordenes.Items(i);
                const std::string orderId = orden.OrderID();
                if (orderId.empty()) continue;
                p.orden(orderId, [&](OrderPull& q) { return convierte(q, cfg, articulos, orden, orderId); });
            }
            if (!hayOrdenes) p.linea("No se encontraron resultados en el periodo indicado.");
            ctx_.pump();
        }
    });
    return resultado.ok;
}

}  // namespace sorvex::engine::ebay
