/*
 * Pulls Shopify orders for one of three accounts and writes each one as a point-of-sale or
 * sales-order document through the run's document writer. DocumentosShopify asks for the order
 * count, then pages through orders, requesting each page after the highest order id seen so far.
 * For each order it calls leePedido, and for each named order it calls pedidoADocumento inside
 * run.orden. pedidoADocumento stages the lines by SKU, rejects the order if any line is unmatched,
 * resolves the consignee address, and writes the header, the rows and the freight before finishing
 * and registering the document. The kCuentas table sets, per account, the delivery-date attribute,
 * whether an unreadable attribute ends the search, and whether branch data is used; one
 * ArticulosDeLaCorrida serves every order of a run.
 */
#include "engine/connectors/shopify/shopify_orders.h"

#include <stdexcept>
#include <vector>

#include "engine/connectors/common/order_document.h"
#include "engine/connectors/shopify/shopify_api.h"
#include "engine/core/customer.h"
#include "engine/core/store_workers.h"
#include "platform/text/trim.h"
#include "platform/text/reply_quote.h"

namespace sorvex::engine::shopify {

using connectors::FilaPreparada;
using connectors::FinOrden;
using connectors::JsonError;
using connectors::JsonValue;
using connectors::OrderPull;
using db::Decimal;

namespace {

// Indexed by account number minus one through cuentaPedidos. An empty atributoFecha makes
// leeAtributos fall back to the configured FechaEntregaDP attribute name. Only the first account
// reads a branch (sucursal).
const CuentaPedidos kCuentas[3] = {
    {.cuenta = 1, .atributoFecha = "", .ilegibleTermina = false, .sucursal = true},
    {.cuenta = 2, .atributoFecha = "Fecha de entrega", .ilegibleTermina = true, .sucursal = false},
    {.cuenta = 3, .atributoFecha = "Fecha de entrega", .ilegibleTermina = true, .sucursal = false},
};

// Logged once after the per-line messages of any order rejected for unmatched or missing articles.
const char* const kNotaAsociacion =
    "*Para asociar un artículo existente en Shopify con uno en Ordaxis debe asignar la misma clave de Shopify a una "
    "de las claves del articulo en Ordaxis.*";

// Drops every '#' wherever it appears, so an order name "#1001" becomes "1001" before it is used
// as a header reference.
std::string sinGato(const std::string& nombre) {
    std::string s;
    for (char c : nombre)
        if (c != '#') s += c;
    return s;
}

// A failure of the order with the writer's or the step's text.
[[noreturn]] void falla(const std::string& texto) { throw std::runtime_error(texto); }

// Runs a parameterised query and returns the first column of the first row as an integer, or 0
// when there is no row; callers treat any value below 1 as not found.
int64_t consultaId(db::Transaction& tr, const std::string& sql,
                   const std::vector<std::pair<std::string, db::Value>>& params) {
    db::Query q(tr, sql);
    for (const auto& [nombre, valor] : params) q.setParam(nombre, valor);
    q.execute();
    return q.next() ? q.field(0).asInt() : 0;
}

// The consignee fields of one order.
struct Destinatario {
    // contacto holds only the first name; nombre joins first and last names with a space, so two
    // empty parts still give " ", which vacio counts as empty.
    std::string nombre, contacto, pais, estado, ciudad, direccion, telefono, cp;
};

// The fields of an address object; all of them empty when it is not an object or lacks a member.
Destinatario leeDireccion(const JsonValue* dir) {
    // A null or non-object address yields all-empty fields. A JsonError on any member also
    // discards the fields already read and returns an empty result.
    if (!dir || !dir->isObject()) return {};
    try {
        Destinatario d;
        const std::string nombre = dir->trimmed("first_name");
        d.nombre = nombre + " " + dir->trimmed("last_name");
        d.pais = dir->trimmed("country");
        d.estado = dir->trimmed("province");
        d.ciudad = dir->trimmed("city");
        d.direccion = dir->trimmed("address1");
        d.telefono = dir->trimmed("phone");
        d.cp = dir->trimmed("zip");
        d.contacto = nombre;
        return d;
    } catch (const JsonError&) {
        return {};
    }
}

// Whitespace-only text counts as empty, via the trimmed view.
bool vacio(const std::string& s) { return text::trimView(s).empty(); }

// The delivery date and, with a branch, the location name and warehouse, from the order's attributes.
void leeAtributos(OrderPull& run, const JsonValue& pedido, const ShopifySettings& cfg, const CuentaPedidos& cuenta,
                  PedidoLeido& leido) {
    // With no note_attributes array, the order keeps no delivery date, location or warehouse from
    // attributes.
    const JsonValue* atributos = pedido.find("note_attributes");
    if (!atributos || !atributos->isArray()) return;

    // Accounts 2 and 3 use their fixed attribute name; account 1 uses the configured one, and
    // skips the date search entirely when that is empty too.
    const std::string nombreFecha = *cuenta.atributoFecha ? std::string(cuenta.atributoFecha) : cfg.FechaEntregaDP;
    if (!nombreFecha.empty()) {
        for (const JsonValue& a : atributos->items()) {
            try {
                // The first attribute with a matching name supplies the date. For accounts 2 and
                // 3, an unreadable attribute ends the search; account 1 moves on to the next
                // attribute.
                if (a.trimmed("name") == nombreFecha) {
                    leido.fechaEntrega = a.text("value");
                    break;
                }
            } catch (const JsonError&) {
                if (cuenta.ilegibleTermina) break;
            }
        }
    }

    // Only for branch accounts with a configured branch attribute name.
    if (cuenta.sucursal && !cfg.SucursalDP.empty()) {
        for (const JsonValue& a : atributos->items()) {
            try {
                if (a.trimmed("name") != cfg.SucursalDP) continue;
                leido.ubicacion = a.text("value");
                // The branch is compared in upper case on both sides, however it was typed in the
                // configurator.
                const int64_t almacen = consultaId(
                    run.tr(),
                    "SELECT FIRST 1 ALMACEN_ID FROM ZELTAR_TIENDAS_ALMACENES_DP "
                    "WHERE UPPER(VALOR_ALMACEN) = UPPER(:VALOR) AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID",
                    {{"VALOR", leido.ubicacion}, {"TIENDA_LINEA_ID", run.tiendaLineaId}});
                // The first matching attribute ends the loop, even when no warehouse row matched
                // and leido.almacen keeps its earlier value.
                if (almacen >= 1) leido.almacen = almacen;
                break;
            } catch (const std::exception&) {
                // Any failure, in the JSON or in the query, drops the location read from this
                // attribute and goes on to the next attribute with that name.
                leido.ubicacion.clear();
            }
        }
    }
}

}  // namespace

const CuentaPedidos& cuentaPedidos(int cuenta) {
    // Checked before indexing, so an account outside 1 to 3 throws instead of reading past the
    // three-entry table.
    if (cuenta < 1 || cuenta > 3) throw std::out_of_range("Cuenta de Shopify fuera de rango");
    return kCuentas[cuenta - 1];
}

PedidoLeido leePedido(OrderPull& run, const JsonValue& pedido, const ShopifySettings& cfg,
                      const CuentaPedidos& cuenta) {
    PedidoLeido leido;
    run.paso("3007");
    leido.descripcion = pedido.trimmed("note");
    leido.nombre = pedido.trimmed("name");
    // Attributes are read before the id; an exception from pedido.id is not caught here and leaves
    // the function.
    leeAtributos(run, pedido, cfg, cuenta, leido);
    leido.id = pedido.id("id");
    // The discount type: the last discount application decides; its amounts reach the document only
    // through the lines' allocations. Nothing here fails the order.
    try {
        (void)pedido.decimal("total_line_items_price");
        // The discount loop runs only when total_line_items_price parses. For example,
        // applications [percentage, fixed_amount] give "I", while an empty array leaves
        // tipoDescuento as it was. A value that fails to parse stops the loop, but the type from
        // that application stays.
        for (const JsonValue& d : pedido.array("discount_applications").items()) {
            leido.tipoDescuento = d.trimmed("value_type") == "fixed_amount" ? "I" : "P";
            (void)d.decimal("value");
        }
    } catch (const JsonError&) {
    }
    run.paso("3008");
    return leido;
}

FinOrden pedidoADocumento(OrderPull& run, const JsonValue& pedido, PedidoLeido leido, const ShopifySettings& cfg,
                          const CuentaPedidos& cuenta, ArticulosDeLaCorrida& articulos) {
    EngineContext& ctx = run.ctx();
    db::Transaction& tr = run.tr();
    EscritorDocumentos& escritor = run.escritor();
    const std::string& nombre = leido.nombre;
    const std::string tipo = text::trim(cfg.TipoDocto);
    // Types "O" and "V" take the point-of-sale path; "P" takes the sales-order path; any other
    // type writes no header.
    const bool puntoDeVenta = tipo == "O" || tipo == "V";

    // Lines: each mapped to an article by its SKU and staged.
    run.paso("3010");
    run.lineaProgreso(nombre);
    int encontrados = 0, faltantes = 0;
    // Every line is examined even after a miss, so all unmatched articles are listed for the order
    // before it is rejected.
    for (const JsonValue& linea : pedido.array("line_items").items()) {
        run.paso("3011 -1");
        const std::string sku = linea.text("sku");
        int64_t articulo = 0;
        if (!sku.empty()) {
            // The query is passed as a callback that obtiene calls to resolve the SKU to an
            // article id. An empty SKU skips the lookup and counts as missing.
            articulo = articulos.obtiene(sku, [&] {
                return consultaId(tr,
                                  "SELECT FIRST 1 A.ARTICULO_ID FROM CLAVES_ARTICULOS C "
                                  "JOIN ARTICULOS A ON A.ARTICULO_ID = C.ARTICULO_ID "
                                  "WHERE C.CLAVE_ARTICULO = :CLAVE",
                                  {{"CLAVE", sku}});
            });
        }
        run.paso("3011 -2");
        // The discount allocations of the line are summed into comisionTienda. The row total is
        // price times quantity, e.g. 12.50 × 3 = 37.50.
        if (articulo >= 1) {
            Decimal descuento;
            try {
                for (const JsonValue& a : linea.array("discount_allocations").items()) descuento += a.decimal("amount");
            } catch (const JsonError&) {
                // What was summed so far stays.
            }
            const Decimal precio = linea.decimal("price");
            const Decimal unidades = linea.decimal("quantity");
            run.stage(nombre, FilaPreparada{.articuloId = articulo,
                                            .precioUnitario = precio,
                                            .unidades = unidades,
                                            .totalPartida = precio * unidades,
                                            .comisionTienda = descuento});
            ++encontrados;
        } else {
            ++faltantes;
            // The message depends on whether the SKU was blank or simply had no matching key.
            if (!vacio(sku)) {
                run.linea("  artículo no encontrado en Ordaxis: ");
                run.linea("    Nombre: " + text::citaRespuesta(linea.text("title")));
                run.linea("    Clave:  " + text::citaRespuesta(sku));
            } else {
                run.linea("  El artículo no cuenta con SKU en Shopify: ");
                run.linea("    Nombre: " + text::citaRespuesta(linea.text("title")));
            }
        }
    }
    // All-or-nothing: one unmatched line, or an order with no lines at all, rejects the whole
    // order before anything is written.
    if (faltantes != 0 || encontrados == 0) {
        run.linea(kNotaAsociacion);
        return FinOrden::Rechazado;
    }

    // Shipping lines: the freight amount and, where the account uses it, the location name.
    run.paso("3012");
    Decimal flete;
    for (const JsonValue& envio : pedido.array("shipping_lines").items()) {
        flete += envio.decimal("price");
        // For branch accounts, the title of the last shipping line replaces any location read from
        // the attributes.
        if (cuenta.sucursal) leido.ubicacion = envio.text("title");
    }
    const StoreSettings& tiendas = ctx.stores;
    // Freight above zero needs a configured freight article; zero freight needs none and adds no
    // row.
    if (flete > Decimal() && tiendas.gArtFleteID == 0)
        falla("Para procesar este documento es requerido asignar un artículo flete en el configurador. \rError: ");

    // Consignee: the billing address, else the shipping address, else the customer's own.
    Destinatario d = leeDireccion(pedido.find("billing_address"));
    run.linea(text::citaRespuesta(text::trim(d.nombre)));
    run.paso("3013");
    // Fallbacks in order: the billing first name, then the whole shipping address, then the
    // customer's name with its default address fields.
    if (vacio(d.nombre)) d.nombre = d.contacto;
    if (vacio(d.nombre)) {
        const JsonValue* envio = pedido.find("shipping_address");
        if (envio && !envio->isNull()) d = leeDireccion(envio);
    }
    if (vacio(d.nombre)) {
        const JsonValue* cliente = pedido.find("customer");
        if (cliente && !cliente->isNull()) {
            const std::string nombreCliente = cliente->trimmed("first_name") + " " + cliente->trimmed("last_name");
            const JsonValue* dirCliente = cliente->find("default_address");
            d = (dirCliente && !dirCliente->isNull()) ? leeDireccion(dirCliente) : Destinatario{};
            d.nombre = nombreCliente;
        }
    }
    // A whitespace-only name such as " " is reduced to empty, so the lookups and the log below see
    // no name.
    if (vacio(d.nombre)) d.nombre.clear();

    // Customer and consignee address. Each order starts from the account's customer (none for the
    // point-of-sale types); what Consignatario finds or creates stays with this order only.
    int64_t cliente = puntoDeVenta ? 0 : cfg.ClienteID;
    int64_t dirCliId = connectors::direccionPorNombre(tr, cliente, d.nombre);
    std::string error;
    run.paso("3013");
    // No existing address under this name: one is created through Consignatario, which may also
    // set cliente. Any error it returns discards the id so the order is rejected below.
    if (dirCliId == 0 && !vacio(d.nombre)) {
        DatosConsignatario datos;
        datos.Tipo = cfg.NueCliConsig;
        datos.NombreConsig = d.nombre;
        datos.Contacto = d.contacto;
        datos.Pais = d.pais;
        datos.Estado = vacio(d.estado) ? d.ciudad : d.estado;
        datos.Ciudad = d.ciudad;
        datos.Cp = d.cp;
        datos.Tel1 = d.telefono;
        datos.Direccion = d.direccion;
        datos.TipoClienteID = cfg.TipoClienteID;
        escritor.Consignatario(datos, cliente, dirCliId, error);
        if (!vacio(error)) dirCliId = 0;
    } else if (dirCliId == 0) {
        error = "El documento no cuenta con una dirección de envío.";
    }
    run.paso("3014");
    run.paso("3015");
    // The order is rejected, not failed, when no consignee address could be found or created.
    if (dirCliId == 0 || !error.empty()) {
        run.linea("No fue posible agregar la dirección para el cliente: " + text::citaRespuesta(d.nombre));
        run.linea("Error: " + error);
        run.linea(text::citaRespuesta(d.nombre));
        return FinOrden::Rechazado;
    }

    // Header.
    run.paso("3016");
    int64_t doctoId = 0;
    std::string folio;
    if (puntoDeVenta) {
        error.clear();
        // The point-of-sale header uses the order name without '#'; folio comes back through the
        // output parameter and is later used to register the document.
        doctoId = escritor.CrearEncabezadoPV(sinGato(nombre), tipo, "", leido.tipoDescuento, cfg.CajaID, cfg.CajeroID,
                                             cliente, dirCliId, 0, Decimal(), folio, error);
        if (!error.empty()) falla("Inicio del documento: " + error);
        run.paso("3017");
    } else if (tipo == "P") {
        // Warehouse of the sales order.
        const int64_t vendedor = run.vendedorPara(cliente);
        // With separate warehouse stock, the warehouse comes from the branch or location name, and
        // otherwise from the fulfillment orders' assigned location (the last one wins). The name
        // is matched case-insensitively in ALMACENES, falling back to cfg.IdAlmacen. Without
        // separate stock, the configured warehouse is used unless the branch attribute already set
        // one.
        if (cfg.StockAlmacenSep == "S") {
            run.paso("3018");
            // Non-branch accounts ignore a location taken from shipping lines.
            if (!cuenta.sucursal) leido.ubicacion.clear();
            if (vacio(leido.ubicacion) && leido.almacen == 0) {
                const std::string cuerpo =
                    ctx.requests.GetGenericoShopify(urlSurtidoPedido(cfg.URLAcceso, leido.id), cfg.Access_token);
                if (auto respuesta = JsonValue::tryParse(cuerpo); respuesta && respuesta->isObject()) {
                    for (const JsonValue& surtido : respuesta->array("fulfillment_orders").items())
                        leido.ubicacion = surtido.object("assigned_location").trimmed("name");
                }
            }
            run.paso("3019");
            if (!vacio(leido.ubicacion) && leido.almacen == 0) {
                leido.almacen = consultaId(tr, "SELECT FIRST 1 ALMACEN_ID FROM ALMACENES WHERE UPPER(NOMBRE) = UPPER(:NOMBRE)",
                                           {{"NOMBRE", leido.ubicacion}});
                if (leido.almacen == 0) leido.almacen = cfg.IdAlmacen;
            } else if (leido.almacen == 0) {
                leido.almacen = cfg.IdAlmacen;
            }
        } else if (leido.almacen == 0) {
            leido.almacen = cfg.IdAlmacen;
        }
        error.clear();
        std::string folioTemporal;
        doctoId = escritor.EncabezadoVentas(std::string(storeCode(StoreKind::Shopify, cuenta.cuenta)), cfg.Serie,
                                            leido.descripcion, text::trim(sinGato(nombre)), leido.fechaEntrega, "P",
                                            leido.tipoDescuento, cliente, dirCliId, leido.almacen, vendedor,
                                            run.viaEmbarqueId(), Decimal(), error, folioTemporal,
                                            tiendas.shopify[0].NueCliConsig, tiendas.gConservarDirPrin);
        if (!error.empty()) falla("Inicio del documento: " + error);
    }
    // Any other type writes no document: the order stays unprocessed.
    if (doctoId < 1 || !error.empty()) return FinOrden::Rechazado;

    // Rows: the staged lines of this order, then the freight.
    const int64_t almacenPV = cuenta.sucursal ? leido.almacen : 0;
    for (const FilaPreparada& fila : run.staged(nombre)) {
        // Checked before dividing: the unit price is the row total over the units to six decimals,
        // e.g. 37.50 / 3 = 12.500000.
        if (fila.unidades.isZero())
            falla("El artículo " + text::citaRespuesta(fila.claveArticulo) + " tiene 0 unidades; no es posible calcular su precio unitario.");
        connectors::compruebaUnidades(fila.claveArticulo, fila.unidades);
        const Decimal precio = fila.totalPartida.divide(fila.unidades, 6);
        if (puntoDeVenta) {
            if (escritor.CreaDetallePV(fila.claveArticulo, doctoId, fila.articuloId, almacenPV, fila.unidades, precio,
                                       fila.totalPartida, fila.comisionTienda, error) == 0)
                falla(error);
        } else {
            escritor.DetallePedido(doctoId, fila.articuloId, leido.almacen, fila.unidades, precio, fila.comisionTienda,
                                   fila.totalPartida, fila.claveArticulo, cfg.CompUni, cfg.AgregarSerieLote, error);
            if (!error.empty()) falla("Ocurrió un problema al agregar el detalle del pedido \rError: " + error);
        }
        run.paso("3020");
    }
    // Freight is one unit priced at the summed shipping amount with no discount; in sales orders
    // it always goes to cfg.IdAlmacen.
    if (tiendas.gArtFleteID >= 1 && flete > Decimal()) {
        const Decimal uno = Decimal::fromInt(1);
        if (puntoDeVenta) {
            if (escritor.CreaDetallePV(tiendas.gArtFleteCla, doctoId, tiendas.gArtFleteID, almacenPV, uno, flete, flete,
                                       Decimal(), error) == 0)
                falla(error);
        } else {
            escritor.DetallePedido(doctoId, tiendas.gArtFleteID, cfg.IdAlmacen, uno, flete, Decimal(), flete,
                                   tiendas.gArtFleteCla, cfg.CompUni, cfg.AgregarSerieLote, error);
            if (!error.empty()) falla("Ocurrió al agregar el detalle del pedido \rError: " + error);
        }
    }

    // Finishing.
    if (puntoDeVenta) {
        // Point-of-sale documents are closed with the payment form, and they keep the folio from
        // the header.
        error.clear();
        escritor.TerminaOrdenVenta(doctoId, cfg.FormaCobro, nombre, "", tipo, "SH", error);
        if (!error.empty()) falla("Ocurrió un error al aplicar el documento. \rError: " + error);
    }
    run.paso("3021");
    if (!puntoDeVenta) {
        error.clear();
        // Sales orders get their folio only here, and it must exist before the document is
        // applied.
        folio = escritor.AsignaFolioFacVe(doctoId, cfg.Serie, "P", error);
        if (!error.empty()) falla("Ocurrió un error al aplicar el documento. \rError: " + error);
        if (!escritor.AplicaDoctoVe(doctoId, "N", folio, error))
            falla("Ocurrió un error al aplicar la factura. \rError: " + error);
    }
    run.paso("3022");

    // The processed mark goes with the document: a mark that cannot be written fails the order.
    if (!escritor.RegistroDoctos(run.tiendaLineaId, nombre, folio, cfg.TipoDocto, "Shopify", error)) falla(error);
    // Reached only after the document is registered, so a logged folio means the order was marked
    // as processed.
    run.linea("Documento creado: " + folio);
    run.paso("3023");
    return FinOrden::Escrito;
}

connectors::ResultadoPull DocumentosShopify(EngineContext& ctx, int cuenta, int lTipo) {
    const CuentaPedidos& datos = cuentaPedidos(cuenta);
    // The range check in cuentaPedidos runs first, so this index stays within the three accounts.
    const ShopifySettings& cfg = ctx.stores.shopify[cuenta - 1];

    connectors::PullConfig config;
    config.cuenta = {.tienda = std::string(storeCode(StoreKind::Shopify, cuenta)),
                     .clienteId = cfg.ClienteID,
                     .tipoDocto = cfg.TipoDocto};
    config.textos.plataforma = "Shopify";
    config.textos.tiempoAgotado =
        "Se agoto el tiempo de espera con Shopify, utilice un periodo de búsqueda de documentos mas corto.";
    config.marcadores = {.inicio = "3000", .validado = "3001", .guardar = "3009", .ordenTerminada = "3024",
                         .finCorrida = "3028", .avisos = "3029"};
    config.opciones = {.intentos = 1, .bitacoraTienda = false, .correoFallo = true, .codigoDePaso = true};

    OrderPull pull(ctx, std::move(config));
    return pull.run(lTipo, [&](OrderPull& run) {
        ctx.requests.gUltimoPaso.clear();

        // The count: a reply that cannot be read fails the run rather than reading as no orders.
        run.paso("3002");
        // Any HTTP status other than 200 throws, so a failed count is not read as zero orders.
        const std::string conteo =
            ctx.requests.GetGenericoShopify(urlConteoPedidos(cfg.URLAcceso, run.fechaIni(), run.fechaFin()),
                                            cfg.Access_token);
        run.paso("3002-1");
        if (ctx.requests.gRespuestaPost != 200)
            throw std::runtime_error("Shopify respondió con el código " + std::to_string(ctx.requests.gRespuestaPost) +
                                     " a la consulta del número de pedidos.");
        const int64_t pedidos = JsonValue::parse(conteo).id("count");
        // One page per 100 orders plus one, e.g. 250 orders give 3; the loop bound is inclusive,
        // so pages 0 through 3 are requested.
        const int64_t paginas = pedidos / 100 + 1;
        run.paso("3004");

        int64_t sinceId = 0;
        // Created once per run and shared by every order on every page.
        ArticulosDeLaCorrida articulos;
        for (int64_t pagina = 0; pagina <= paginas; ++pagina) {
            run.paso("3005");
            const std::string cuerpo = ctx.requests.GetGenericoShopify(
                urlPaginaPedidos(cfg.URLAcceso, run.fechaIni(), run.fechaFin(), sinceId), cfg.Access_token);
            const JsonValue respuesta = JsonValue::parse(cuerpo);
            for (const JsonValue& pedido : respuesta.array("orders").items()) {
                PedidoLeido leido = leePedido(run, pedido, cfg, datos);
                // sinceId advances even for orders skipped for having no name, so the next page
                // starts after them.
                if (leido.id > sinceId) sinceId = leido.id;
                if (leido.nombre.empty()) continue;
                // The name is copied before run.orden because the callback moves leido into
                // pedidoADocumento.
                const std::string nombre = leido.nombre;
                run.orden(nombre, [&](OrderPull& r) {
                    return pedidoADocumento(r, pedido, std::move(leido), cfg, datos, articulos);
                });
            }
            run.paso("3006");
            // Called once after each page has been processed.
            ctx.pump();
        }
    });
}

}  // namespace sorvex::engine::shopify
