/*
 * Turns Linio orders into documents. DocumentosLinio sets up an OrderPull with Linio's texts and
 * with a check that copies ValidacionesLinio's results into the run. It then pages through
 * GetOrders and hands each order id to run.orden, which calls pedidoADocumento. That function
 * fetches the order's items, maps each item to an article and stages it. It sums the freight,
 * finds or creates the consignee from the billing address, and writes the document through the
 * run's writer. Failures are thrown as runtime_error through falla, while refusals return
 * FinOrden::Rechazado.
 */
#include "engine/connectors/linio/linio_orders.h"

#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/connectors/common/order_document.h"
#include "engine/connectors/linio/linio_api.h"
#include "engine/core/customer.h"
#include "engine/core/document_writer.h"
#include "platform/text/trim.h"
#include "platform/text/reply_quote.h"

namespace sorvex::engine::linio {

using connectors::FilaPreparada;
using connectors::FinOrden;
using connectors::JsonError;
using connectors::JsonValue;
using connectors::OrderPull;
using db::Decimal;

namespace {

const char* const kNotaAsociacion =
    "*Para asociar un artículo existente en Linio con uno en Ordaxis debe asignar la misma clave de Linio a una de "
    "las claves del articulo en Ordaxis.*";

// The thrown text becomes the order's failure line, as in "Error al procesar documento 1001: "
// followed by the text.
[[noreturn]] void falla(const std::string& texto) { throw std::runtime_error(texto); }

// A missing member, or one that is not text, gives "" instead of failing the order; other values
// come back trimmed.
std::string suave(const JsonValue& objeto, std::string_view nombre) {
    const JsonValue* v = objeto.find(nombre);
    if (!v) return {};
    try {
        return text::trim(v->asText());
    } catch (const JsonError&) {
        return {};
    }
}

// "SuccessResponse" / "Body" of a reply; JsonError when the reply is not one.
const JsonValue& cuerpo(const JsonValue& respuesta) { return respuesta.object("SuccessResponse").object("Body"); }

}  // namespace

FinOrden pedidoADocumento(OrderPull& run, const JsonValue& pedido, const std::string& id) {
    EngineContext& ctx = run.ctx();
    db::Transaction& tr = run.tr();
    const LinioSettings& cfg = ctx.stores.linio;
    const StoreSettings& tiendas = ctx.stores;

    run.lineaProgreso(id);
    // parse is used here instead of tryParse, so an unreadable items reply throws and fails only
    // this order; the next run retries it.
    const JsonValue renglones = JsonValue::parse(ctx.requests.GetGenerico(
        urlLinio(cfg, "GetOrderItems", {{"OrderId", id}}, timestampLinio())));
    int preparados = 0, faltantes = 0;
    Decimal flete;
    std::vector<const JsonValue*> lineas = elementosLinio(cuerpo(renglones), "OrderItems", "OrderItem");
    for (const JsonValue* linea : lineas) {
        const std::string sku = linea->trimmed("Sku");
        // The account's link is tried first, then any article key; an id below 1 means neither
        // matched.
        int64_t articulo = connectors::articuloEnlazado(tr, run.tiendaLineaId, sku);
        if (articulo < 1) articulo = connectors::articuloPorClave(tr, sku);
        // Unmatched lines are reported and skipped, and the loop continues, so every missing
        // article of the order is listed in one run.
        if (articulo < 1) {
            ++faltantes;
            if (!sku.empty()) {
                run.linea("  artículo no encontrado en Ordaxis: ");
                run.linea("    Nombre: " + text::citaRespuesta(linea->trimmed("title")));
                run.linea("    Clave:  " + text::citaRespuesta(sku));
            } else {
                run.linea("  El artículo no cuenta con SKU en Linio: ");
                run.linea("    Nombre: " + text::citaRespuesta(linea->trimmed("title")));
            }
            continue;
        }
        ++preparados;
        const Decimal precio = linea->decimal("price"), unidades = linea->decimal("quantity");
        // The line total is price times quantity, so 100 × 2 gives 200; no store commission is
        // kept.
        run.stage(id, FilaPreparada{.articuloId = articulo,
                                    .precioUnitario = precio,
                                    .unidades = unidades,
                                    .totalPartida = precio * unidades,
                                    .comisionTienda = Decimal()});
    }
    // One unmatched line, or an order with no lines, refuses the whole order after the note on
    // associating keys.
    if (faltantes > 0 || preparados < 1) {
        run.linea(kNotaAsociacion);
        return FinOrden::Rechazado;
    }
    // Freight is the sum of every line's ShippingAmount, so 40 + 19.50 gives 59.50; it is summed
    // only once all lines matched.
    for (const JsonValue* linea : lineas) flete += linea->decimal("ShippingAmount");
    // Only positive freight needs a configured freight article.
    if (flete > Decimal() && tiendas.gArtFleteID == 0)
        falla("Para procesar este documento es requerido asignar un artículo flete en el configurador. \rError: ");

    const JsonValue& fact = pedido.object("AddressBilling");
    DatosConsignatario datos;
    datos.Tipo = cfg.NueCliConsig;
    const std::string nombre = suave(fact, "FirstName");
    datos.NombreConsig = nombre + " " + suave(fact, "LastName");
    // Both parts come trimmed, so this triggers only when both are empty, and then it replaces " "
    // with the empty first name.
    if (text::trimView(datos.NombreConsig).empty()) datos.NombreConsig = nombre;
    run.linea(text::citaRespuesta(datos.NombreConsig));
    datos.Contacto = nombre;
    datos.Pais = suave(fact, "Country");
    datos.Ciudad = suave(fact, "City");
    // Estado repeats the city; no state member of the billing address is read.
    datos.Estado = datos.Ciudad;
    datos.Direccion = suave(fact, "Address1");
    datos.Tel1 = suave(fact, "Phone");
    datos.Email = suave(fact, "CustomerEmail");
    datos.Cp = suave(fact, "PostCode");

    // Each order starts from the account's customer (none for point-of-sale orders); what the
    // look-up finds or creates stays with this order.
    const std::string tipo = text::trim(cfg.TipoDocto);
    const bool puntoDeVenta = tipo == "O";
    // Point-of-sale orders start from customer 0, the others from the configured ClienteID.
    int64_t cliente = puntoDeVenta ? 0 : cfg.ClienteID;
    // An existing address with this name is reused. Only when none is found does Consignatario
    // create one, filling dirCliId and error.
    int64_t dirCliId = connectors::direccionPorNombre(tr, cliente, datos.NombreConsig);
    std::string error;
    if (dirCliId == 0) run.escritor().Consignatario(datos, cliente, dirCliId, error);
    // The refusal names the consignee in the message and then again on a line of its own.
    if (dirCliId == 0 || !error.empty()) {
        run.linea("No fue posible agregar la dirección para el cliente: " + text::citaRespuesta(datos.NombreConsig));
        run.linea(text::citaRespuesta(datos.NombreConsig));
        return FinOrden::Rechazado;
    }
    // Only point-of-sale and sales orders are written.
    if (!puntoDeVenta && tipo != "P") return FinOrden::Rechazado;

    OrdenDocumento orden;
    orden.tiendaLineaId = run.tiendaLineaId;
    orden.tienda = "L";
    orden.plataforma = "Linio";
    orden.tipoDocto = cfg.TipoDocto;
    orden.idTienda = id;
    orden.tipoDescuento = "I";
    orden.clienteId = cliente;
    orden.dirCliId = dirCliId;
    // Collects the rows staged above for this order id.
    orden.renglones = connectors::renglonesPreparados(run, id);
    orden.fleteArticuloId = tiendas.gArtFleteID;
    orden.fleteClave = tiendas.gArtFleteCla;
    orden.fleteImporte = flete;
    orden.almacenId = cfg.IdAlmacen;
    // A point-of-sale document takes register, cashier and the order id as reference. A sales
    // order takes the id as purchase order, plus series, the salesperson of this order's own
    // customer and shipping options.
    if (puntoDeVenta) {
        orden.cajaId = cfg.CajaID;
        orden.cajeroId = cfg.CajeroID;
        orden.referencia = id;
    } else {
        orden.ordenCompra = id;
        orden.serie = cfg.Serie;
        orden.vendedorId = run.vendedorPara(cliente);
        orden.viaEmbarqueId = run.viaEmbarqueId();
        orden.comprometerUnidades = cfg.CompUni;
        orden.registrarSerieLote = cfg.AgregarSerieLote;
    }

    const ResultadoOrden r = run.escritor().EscribeOrden(orden);
    // An order the writer finds already processed is refused, not failed, so a rerun neither
    // rewrites nor reports it as an error.
    if (r.estado == ResultadoOrden::Estado::YaProcesada) return FinOrden::Rechazado;
    if (!r.ok()) falla(connectors::textoFalloEscritura(r, puntoDeVenta, "Ocurrió al agregar el detalle del pedido "));
    run.linea("Documento creado: " + r.folio);
    return FinOrden::Escrito;
}

connectors::ResultadoPull DocumentosLinio(EngineContext& ctx, int lTipo) {
    const LinioSettings& cfg = ctx.stores.linio;
    connectors::PullConfig config;
    config.cuenta = {.tienda = "L", .clienteId = cfg.ClienteID, .tipoDocto = cfg.TipoDocto};
    config.textos.plataforma = "Linio";
    config.textos.tiempoAgotado =
        "Se agoto el tiempo de espera con Linio, utilice un periodo de búsqueda de documentos mas corto.";
    config.opciones.avisos = false;
    // Runs before any order is read; it copies link id, price list, warehouse and warehouse option
    // into the run, and a false result ends the pull with v.Error.
    config.verificar = [&ctx](OrderPull& run, std::string& error) {
        const ResultadoValidacionLinio v = ValidacionesLinio(ctx);
        run.tiendaLineaId = v.IdLinio;
        run.precioId = v.PrecioID;
        run.almacenId = v.AlmacenId;
        run.opcionAlmacen = v.OpcionAlm;
        error = v.Error;
        return v.leido;
    };

    OrderPull pull(ctx, std::move(config));
    return pull.run(lTipo, [&](OrderPull& run) {
        // Orders created from midnight of the period's first day.
        const std::string desde = run.fechaIni() + "T00:00:00";
        auto pagina = [&](size_t offset) {
            return ctx.requests.GetGenerico(urlLinio(
                cfg, "GetOrders",
                {{"CreatedAfter", desde}, {"Limit", "100"}, {"Offset", std::to_string(offset)}}, timestampLinio()));
        };
        // An unreadable count is taken as 0 (two pages are still read) and an unreadable page is passed
        // over; the orders left out have no processed mark, so a later run writes them.
        std::optional<size_t> total;
        // This offset-0 request serves only for the count; its orders are read again as the loop's
        // first page.
        if (const std::optional<JsonValue> conteo = JsonValue::tryParse(pagina(0))) {
            try {
                total = static_cast<size_t>(conteo->object("SuccessResponse").object("Head").id("TotalCount"));
            } catch (const JsonError&) {
            }
        }
        if (!total)
            run.linea("No fue posible leer el total de pedidos en Linio; solo se consultan las dos primeras páginas y "
                      "los demás pedidos quedan para una siguiente sincronización.");
        // Integer division plus two pages: 250 orders give paginas 2 and offsets 0, 100, 200, 300,
        // while an unread count gives only 0 and 100.
        const size_t paginas = total.value_or(0) / 100;
        bool visto = false;
        for (size_t p = 0; p <= paginas + 1; ++p) {
            const std::optional<JsonValue> respuesta = JsonValue::tryParse(pagina(p * 100));
            // An unreadable page is reported with its 1-based number out of paginas + 2, and the
            // loop moves on to the next page.
            if (!respuesta) {
                run.linea("No fue posible leer la página " + std::to_string(p + 1) + " de " +
                          std::to_string(paginas + 2) +
                          " de pedidos de Linio; sus pedidos quedan para una siguiente sincronización.");
            } else {
                for (const JsonValue* pedido : elementosLinio(cuerpo(*respuesta), "Orders", "Order")) {
                    visto = true;
                    const std::string id = pedido->trimmed("OrderId");
                    // An order without an id is skipped without a line.
                    if (id.empty()) continue;
                    run.orden(id, [&](OrderPull& r) { return pedidoADocumento(r, *pedido, id); });
                }
                if (!visto) run.linea("No se encontraron resultados en el periodo indicado.");
            }
            ctx.pump();
        }
    });
}

}  // namespace sorvex::engine::linio
