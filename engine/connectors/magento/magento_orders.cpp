/*
 * Turns the orders Magento returns for the run's period into Ordaxis documents. DocumentosMagento
 * sets up the order-pull routine, whose account check copies ValidacionesMagento's results into
 * the run. It then sends one orders GET, built by urlPedidos, and hands each order that has an
 * increment_id to run.orden, which calls pedidoADocumento. pedidoADocumento maps each line to an
 * article through the run-wide BusquedasCorrida caches and stages it, then finds or creates the
 * consignee, builds an OrdenDocumento from the staged rows and the account settings, and writes it
 * with the run's writer. A thrown error fails that order only; FinOrden::Rechazado refuses it
 * without an error line.
 */
#include "engine/connectors/magento/magento_orders.h"

#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/connectors/magento/magento_api.h"
#include "engine/core/customer.h"
#include "engine/connectors/common/order_document.h"
#include "engine/core/document_writer.h"
#include "platform/net/http_client.h"
#include "platform/text/trim.h"
#include "platform/text/reply_quote.h"
#include "platform/text/characters.h"

namespace sorvex::engine::magento {

using connectors::FilaPreparada;
using connectors::FinOrden;
using connectors::JsonError;
using connectors::JsonValue;
using connectors::OrderPull;
using db::Decimal;

namespace {

// Logged once per refused order, both when a line has no article and when the order has no usable
// line at all.
const char* const kNotaAsociacion =
    "*Para asociar un artículo existente en Magento con uno en Ordaxis debe asignar la misma clave de Magento a una "
    "de las claves del artículo en Ordaxis.*";

// Throwing here fails only the current order: the routine logs the text after "Error al procesar
// documento <id>: ", as the tests show.
[[noreturn]] void falla(const std::string& texto) { throw std::runtime_error(texto); }

// A member read leniently: empty when the value is missing or not a text.
std::string suave(const JsonValue* objeto, std::string_view nombre) {
    // A present member that is not a text throws JsonError, which is swallowed, so optional
    // address fields never fail the order.
    try {
        if (objeto && objeto->isObject()) return objeto->trimmed(nombre);
    } catch (const JsonError&) {
    }
    return {};
}

// The article's main key, or its first key when it has none.
std::string claveDe(db::Transaction& tr, int64_t articuloId) {
    // First tries the key whose role is marked ES_PPAL = 'S', then falls back to any one key of
    // the article. An article with no keys gives an empty text.
    for (const char* sql :
         {"SELECT A.CLAVE_ARTICULO FROM CLAVES_ARTICULOS A LEFT JOIN ROLES_CLAVES_ARTICULOS B "
          "ON A.ROL_CLAVE_ART_ID = B.ROL_CLAVE_ART_ID WHERE A.ARTICULO_ID = :ARTICULO_ID AND B.ES_PPAL = 'S' ",
          "SELECT FIRST 1 CLAVE_ARTICULO FROM CLAVES_ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID "}) {
        db::Query q(tr, sql);
        q.setParam("ARTICULO_ID", articuloId);
        q.execute();
        if (q.next()) return q.field(0).asString();
    }
    return {};
}

// Prefixes the writer's error with the text of the step that failed. Steps not named here pass the
// bare error through.
std::string textoFallo(const ResultadoOrden& r) {
    switch (r.paso) {
    case PasoOrden::Encabezado: return "Inicio del documento: " + r.error;
    case PasoOrden::Detalle: return "Ocurrió al agregar el detalle del pedido \rError: " + r.error;
    case PasoOrden::Folio: return "Ocurrió un error al actualizar el folio. \rError: " + r.error;
    case PasoOrden::Terminar: return "Ocurrió un error al aplicar el documento. \rError: " + r.error;
    default: return r.error;
    }
}

}  // namespace

std::string urlPedidos(const std::string& base, const std::string& fechaIni, const std::string& fechaFin) {
    return base +
           "rest/V1/orders?searchCriteria[filter_groups][0][filters][0][field]=created_at&searchCriteria[filter_groups]"
           "[0][filters][0][condition_type]=from&searchCriteria[filter_groups][0][filters][0][value]=" +
           fechaIni + " 00:00:00" +
           "&searchCriteria[filter_groups][1][filters][0][field]=created_at&searchCriteria[filter_groups][1][filters][0]"
           "[condition_type]=to" +
           "&searchCriteria[filter_groups][1][filters][0][value]=" + fechaFin + " 23:59:59";
}

FinOrden pedidoADocumento(OrderPull& run, BusquedasCorrida& busquedas, const JsonValue& pedido, const std::string& id,
                          const Decimal& flete) {
    EngineContext& ctx = run.ctx();
    db::Transaction& tr = run.tr();
    const MagentoSettings& cfg = ctx.stores.magento;
    const StoreSettings& tiendas = ctx.stores;

    // A positive freight needs a freight article. Without one the order fails before any line is
    // mapped or staged.
    if (flete > Decimal() && tiendas.gArtFleteID == 0)
        falla("Para procesar este documento es requerido asignar un artículo flete en el configurador. \rError: ");

    run.lineaProgreso(id);
    int encontrados = 0, faltantes = 0;
    // A missing "items" member throws, which fails the order. An empty array leaves encontrados at
    // 0, so the order is refused below.
    for (const JsonValue& linea : pedido.array("items").items()) {
        // The child of a configurable product repeats its parent's sale.
        if (const JsonValue* padre = linea.find("parent_item_id"); padre && !padre->isNull()) continue;
        const std::string sku = linea.trimmed("sku");
        // The lambda runs only the first time a SKU is met in this run. Later orders reuse its
        // answer, including a "not found" 0.
        int64_t articulo =
            busquedas.enlaces.obtiene(sku, [&] { return connectors::articuloEnlazado(tr, run.tiendaLineaId, sku); });
        if (articulo == 0) {
            // A SKU longer than 20 characters cannot be an Ordaxis key, so the key look-up is
            // skipped and the line falls through to "not found".
            if (text::CuentaCaracteres(sku) > 20) {
                run.linea("  La clave del artículo de Magento supera los 20 caracteres permitidos en Ordaxis. ");
            } else {
                articulo = busquedas.claves.obtiene(sku, [&] { return connectors::articuloPorClave(tr, sku); });
            }
        }
        if (articulo == 0) {
            run.linea("  artículo no encontrado en Ordaxis: ");
            run.linea("    Nombre: " + text::citaRespuesta(linea.trimmed("name")));
            run.linea("    Clave:  " + text::citaRespuesta(sku));
            ++faltantes;
            continue;
        }
        ++encontrados;
        run.stage(id, FilaPreparada{.articuloId = articulo,
                                    .precioUnitario = linea.decimal("price"),
                                    .unidades = linea.decimal("qty_ordered"),
                                    .totalPartida = linea.decimal("row_total"),
                                    .comisionTienda = Decimal()});
    }
    // One missing article refuses the whole order, even if other lines were found. This also
    // catches an order whose every line was a configurable child or whose item list was empty.
    if (faltantes != 0 || encontrados == 0) {
        run.linea(kNotaAsociacion);
        return FinOrden::Rechazado;
    }

    // Consignee data from the billing address; the contact from the last shipping assignment.
    const JsonValue& fact = pedido.object("billing_address");
    DatosConsignatario datos;
    datos.Tipo = cfg.NueCliConsigPed;
    datos.NombreConsig = fact.trimmed("firstname") + " " + fact.trimmed("lastname");
    run.linea(text::citaRespuesta(datos.NombreConsig));
    datos.Pais = suave(&fact, "country_id");
    // Only the code "MX" is renamed. Any other country code is passed on as it stands, so "US"
    // stays "US".
    if (datos.Pais == "MX") datos.Pais = "México";
    datos.Estado = suave(&fact, "region");
    datos.Ciudad = suave(&fact, "city");
    const JsonValue& calle = fact.array("street");
    // Only the last street line is kept, and it also becomes the notes. For ["Calle Uno 1",
    // "Interior 2"] both get "Interior 2".
    if (calle.size() > 0) datos.Direccion = text::trim(calle.items().back().asText());
    datos.Notas = datos.Direccion;
    datos.Cp = fact.trimmed("postcode");
    datos.Tel1 = fact.trimmed("telephone");
    datos.Email = fact.trimmed("email");
    datos.RFC = suave(&fact, "vat_id");
    // Upper-cases ASCII letters only; bytes outside a..z are left as they are.
    for (char& c : datos.RFC)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    try {
        // A missing or malformed shipping block leaves the contact empty instead of failing the
        // order.
        const JsonValue& envios = pedido.object("extension_attributes").array("shipping_assignments");
        if (envios.size() > 0) {
            const JsonValue& dir = envios.items().back().object("shipping").object("address");
            datos.Contacto = dir.trimmed("firstname") + " " + dir.trimmed("lastname");
        }
    } catch (const JsonError&) {
        datos.Contacto.clear();
    }

    // Each order starts from the account's customer (none for point-of-sale orders "O"); what the
    // look-up finds stays with this order.
    const std::string tipo = text::trim(cfg.TipoDocto);
    // Point-of-sale type "O" starts each order with no customer, so the consignee step resolves
    // the order's own customer. Other types always start from the configured ClienteID, never from
    // a customer an earlier order found.
    int64_t cliente = tipo == "O" ? 0 : cfg.ClienteID;
    int64_t dirCliId = connectors::direccionPorNombre(tr, cliente, datos.NombreConsig);
    std::string errorConsig;
    // Only when no existing address matches the name is the consignee created. Consignatario may
    // set dirCliId, or leave it 0 and report errorConsig.
    if (dirCliId == 0) {
        run.escritor().Consignatario(datos, cliente, dirCliId, errorConsig);
        if (!errorConsig.empty())
            run.linea("Error al validar el cliente del documento: " + text::citaRespuesta(datos.NombreConsig) +
                      ", error: " + errorConsig);
    }
    // Still 0 after creation means the consignee could not be made. The order is refused, not
    // failed, and the error is repeated in this line.
    if (dirCliId == 0) {
        run.linea("No existe el consignatario: " + text::citaRespuesta(datos.NombreConsig) + ", error: " + errorConsig);
        return FinOrden::Rechazado;
    }

    const bool puntoDeVenta = tipo == "O" || tipo == "V";
    // Types other than O, V and P are refused only after the consignee step. The tests show no
    // customer or address row from it remains.
    if (!puntoDeVenta && tipo != "P") return FinOrden::Rechazado;

    OrdenDocumento orden;
    orden.tiendaLineaId = run.tiendaLineaId;
    orden.tienda = "G";
    orden.plataforma = "Magento";
    orden.tipoDocto = cfg.TipoDocto;
    orden.idTienda = id;
    orden.tipoDescuento = "I";
    orden.clienteId = cliente;
    orden.dirCliId = dirCliId;
    // run.staged(id) gives back the rows staged above for this order. The main key is looked up
    // once per article per run.
    for (const FilaPreparada& fila : run.staged(id)) {
        const std::string clave = busquedas.principales.obtiene(fila.articuloId, [&] { return claveDe(tr, fila.articuloId); });
        // Guards the division below. Negative units pass this check and are refused by
        // compruebaUnidades.
        if (fila.unidades.isZero())
            falla("La partida del artículo " + text::citaRespuesta(clave) + " tiene 0 unidades; no es posible calcular su precio unitario.");
        connectors::compruebaUnidades(clave, fila.unidades);
        orden.renglones.push_back({.articuloId = fila.articuloId,
                                   .claveArticulo = clave,
                                   .unidades = fila.unidades,
                                   .precioUnitario = fila.totalPartida.divide(fila.unidades, 6),
                                   .descuento = Decimal(),
                                   .importeTotal = fila.totalPartida});
    }
    orden.fleteArticuloId = tiendas.gArtFleteID;
    orden.fleteClave = tiendas.gArtFleteCla;
    orden.fleteImporte = flete;
    orden.almacenId = cfg.IdAlmacen;
    orden.cajaId = cfg.CajaID;
    orden.cajeroId = cfg.CajeroID;
    orden.formaCobroId = cfg.FormaCobro;
    orden.referencia = id;
    // Only the sales-order type "P" gets the purchase-order, series, seller, shipping and
    // commitment fields.
    if (!puntoDeVenta) {
        orden.descripcion = id;
        orden.ordenCompra = id;
        orden.serie = cfg.Serie;
        orden.vendedorId = run.vendedorPara(cliente);
        orden.viaEmbarqueId = run.viaEmbarqueId();
        orden.comprometerUnidades = cfg.CompUni;
        orden.registrarSerieLote = cfg.AgregarSerieLote;
    }

    const ResultadoOrden r = run.escritor().EscribeOrden(orden);
    // An order the writer finds already processed is refused quietly rather than failed.
    if (r.estado == ResultadoOrden::Estado::YaProcesada) return FinOrden::Rechazado;
    if (!r.ok()) falla(textoFallo(r));
    run.linea("Documento creado: " + r.folio);
    return FinOrden::Escrito;
}

connectors::ResultadoPull DocumentosMagento(EngineContext& ctx, std::string& token, int lTipo) {
    const MagentoSettings& cfg = ctx.stores.magento;
    connectors::PullConfig config;
    config.cuenta = {.tienda = "G", .clienteId = cfg.ClienteID, .tipoDocto = cfg.TipoDocto};
    config.textos.plataforma = "Magento";
    config.textos.tiempoAgotado =
        "Se agoto el tiempo de espera con Magento, utilice un periodo de búsqueda de documentos mas corto.";
    // Runs before the request. It copies the validated account ids into the run, and its return
    // value and error decide whether the run goes on.
    config.verificar = [&ctx, &token](OrderPull& run, std::string& error) {
        const ResultadoValidacionMagento v = ValidacionesMagento(ctx, token);
        run.tiendaLineaId = v.IdMagento;
        run.precioId = v.PrecioID;
        run.almacenId = v.AlmacenId;
        run.opcionAlmacen = v.OpcionAlm;
        error = v.Error;
        return v.leido;
    };

    OrderPull pull(ctx, std::move(config));
    return pull.run(lTipo, [&](OrderPull& run) {
        // With no token the body sends no request.
        if (token.empty()) return;
        run.linea("Esperando respuesta de Magento...  ");
        const net::HttpResponse respuesta = ctx.http.get(
            urlPedidos(cfg.URL, run.fechaIni(), run.fechaFin()),
            {"Content-Type:application/json;  charset=UTF-8", "Authorization: Bearer " + token});
        // A non-200 answer ends the body after one line. MensajeMagento turns the body into the
        // "Problema" text.
        if (respuesta.status != 200) {
            run.linea("Error al solicitar el acceso a Magento: Código: " + std::to_string(respuesta.status) + "." +
                      "\r" + " Problema: " + MensajeMagento(respuesta.body, ""));
            return;
        }
        const std::optional<JsonValue> json = JsonValue::tryParse(respuesta.body);
        // An unparsable or unexpected body ends the body silently; the routine still writes its
        // count line.
        if (!json || !json->isObject()) return;
        const JsonValue* pedidos = json->find("items");
        if (!pedidos || !pedidos->isArray()) return;
        // Created per run, so links or keys added between runs are seen by the next run.
        BusquedasCorrida busquedas;
        for (const JsonValue& pedido : pedidos->items()) {
            const std::string id = pedido.trimmed("increment_id");
            if (id.empty()) continue;
            Decimal flete;
            try {
                // Freight is what the order charged above its subtotal, e.g. 1160 - 1000 = 160. If
                // either member is missing or unreadable, the freight is zero.
                flete = pedido.decimal("grand_total") - pedido.decimal("subtotal");
            } catch (const JsonError&) {
                flete = Decimal();
            }
            run.orden(id, [&](OrderPull& r) { return pedidoADocumento(r, busquedas, pedido, id, flete); });
        }
    });
}

}  // namespace sorvex::engine::magento
