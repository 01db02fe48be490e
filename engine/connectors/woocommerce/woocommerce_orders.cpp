/*
 * Fetches the orders of one WooCommerce account and writes each order as a local sales document.
 * The orders come either straight from the store's REST API or page by page from a relay service,
 * and each order with an id goes to OrderPull::orden, which runs pedidoADocumento. That function
 * does four things in order. It maps each line's SKU to an article, through an existing link or
 * else through a key match that creates the link, and stages the lines with tax added. It then
 * finds or creates the consignee and builds an OrdenDocumento for the shared writer, of type 'O'
 * or 'P'. The two ViaPedidos constants hold the differences between the sources, and failures are
 * thrown as runtime_error texts that the run reports against the order.
 */
#include "engine/connectors/woocommerce/woocommerce_orders.h"

#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/connectors/common/order_document.h"
#include "engine/connectors/woocommerce/woocommerce_api.h"
#include "engine/connectors/woocommerce/woocommerce_text.h"
#include "engine/core/customer.h"
#include "engine/core/document_writer.h"
#include "engine/core/listing_links.h"
#include "engine/core/store_workers.h"
#include "platform/text/trim.h"
#include "platform/text/reply_quote.h"
#include "shared/plain_id.h"
#include "shared/text_cleaning.h"
#include "platform/text/characters.h"

namespace sorvex::engine::woocommerce {

using connectors::FilaPreparada;
using connectors::FinOrden;
using connectors::JsonError;
using connectors::JsonValue;
using connectors::OrderPull;
using db::Decimal;

// Shape of the store's own API: shipping in total_shipping and the buyer in billing_address. A
// missing name member is not caught, there is no commission discount, and keys are trimmed.
const ViaPedidos kViaDirecta{.campoEnvio = "total_shipping",
                             .campoFacturacion = "billing_address",
                             .nombreTolerante = false,
                             .descuentoPorComision = false,
                             .claveSinRecortar = false};
// Shape of the relay pages: shipping_total and billing. A name that can't be read becomes empty,
// and each line's discount is its total minus its commission. Keys are kept with their spaces.
const ViaPedidos kViaRelevo{.campoEnvio = "shipping_total",
                            .campoFacturacion = "billing",
                            .nombreTolerante = true,
                            .descuentoPorComision = true,
                            .claveSinRecortar = true};

namespace {

// The tests expect this hint once for each rejected order: after the missing-article lines, or
// alone for an order without lines.
const char* const kNotaAsociacion =
    "*Para asociar un artículo existente en WooCommerce con uno en Ordaxis debe asignar la misma clave de "
    "WooCommerce a una de las claves del artículo en Ordaxis.*";

// Every failure in this file ends here; its text becomes the order's error line after "Error al
// procesar documento <id>: ".
[[noreturn]] void falla(const std::string& texto) { throw std::runtime_error(texto); }

struct ArticuloNombre {
    int64_t id = 0;
    std::string nombre;
};

// Reads only the first row. It returns its id and, when the query selects a second column, that
// column as the name. No row gives id 0, which the caller treats as not found.
ArticuloNombre consulta(db::Transaction& tr, const std::string& sql,
                        const std::vector<std::pair<std::string, db::Value>>& params) {
    db::Query q(tr, sql);
    for (const auto& [nombre, valor] : params) q.setParam(nombre, valor);
    q.execute();
    if (!q.next()) return {};
    ArticuloNombre r{q.field(0).asInt(), {}};
    if (q.fieldCount() > 1) r.nombre = q.field(1).asString();
    return r;
}

// Link lookup for this SKU under this store line. The caller treats 0 as "no link" and anything
// from 1 up as the article.
int64_t enlace(OrderPull& run, const std::string& sku) {
    return connectors::articuloEnlazado(run.tr(), run.tiendaLineaId, sku);
}


std::string reparado(const JsonValue& objeto, std::string_view nombre) {
    return RepararUTF8LeidoComoANSI_SiAplica(objeto.trimmed(nombre));
}

// Adds a prefix for the step that failed. For a ticket the Detalle text passes through as the
// writer gave it. pedido switches Detalle and Terminar to the sales-order wording.
std::string textoFallo(const ResultadoOrden& r, bool pedido) {
    switch (r.paso) {
    case PasoOrden::Cliente: return "Consignatario: " + r.error;
    case PasoOrden::Encabezado: return "Inicio del documento: " + r.error;
    case PasoOrden::Detalle:
        return pedido ? "Ocurrió al agregar el detalle del pedido \rError: " + r.error : r.error;
    case PasoOrden::Folio: return "Ocurrió un error al aplicar el documento. \rError: " + r.error;
    case PasoOrden::Terminar:
        return pedido ? "Ocurrió un error al aplicar la factura. \rError: " + r.error
                      : "Ocurrió un error al aplicar el documento. \rError: " + r.error;
    default: return r.error;
    }
}

// The shipping amount: 0 when the member is missing or not a number.
Decimal montoEnvio(const JsonValue& pedido, const char* campo) {
    try {
        return pedido.decimal(campo);
    } catch (const JsonError&) {
        return Decimal();
    }
}

// Whole-number count text as the relay sends it ("37", " 37 \r\n"); anything else is 0.
int64_t conteo(std::string texto) {
    // Cleaned first and then trimmed, so " 37 \r\n" becomes "37", which gives 37. "3a" or "" gives
    // 0.
    LimpiarCadena(texto);
    const std::string t = text::trim(texto);
    // At most 12 digits, so std::stoll can't go out of range; a longer digit string counts as 0.
    if (t.empty() || t.size() > 12) return 0;
    for (char c : t)
        if (c < '0' || c > '9') return 0;
    return std::stoll(t);
}

connectors::PullConfig configuracion(const WooCommerceSettings& cfg, int cuenta, int cuentaMensajes) {
    // One attempt: a dropped connection ends the run like any other failure (rolled back, the
    // no-response line); its orders stay for the next run.
    connectors::PullConfig config;
    // The store code is built from the account number; the customer and the document type come
    // from the account's settings.
    config.cuenta = {.tienda = std::string(storeCode(StoreKind::WooCommerce, cuenta)),
                     .clienteId = cfg.ClienteID,
                     .tipoDocto = cfg.TipoDocto};
    config.textos.plataforma = "WooCommerce";
    config.textos.tiempoAgotado = mensajeTiempoAgotado(cuentaMensajes);
    const std::string sinRespuesta = mensajeSinRespuesta(cuentaMensajes);
    // Every run failure logs the same no-response line, whatever its error text.
    config.lineaFalloCorrida = [sinRespuesta](OrderPull&, const std::string&) { return sinRespuesta; };
    return config;
}

// Particular fields are fetched only when at least one of their field names is configured.
bool conParticulares(const WooCommerceSettings& cfg) { return !cfg.CPRFC.empty() || !cfg.CPColonia.empty(); }

}  // namespace

std::string mensajeSinRespuesta(int cuenta) {
    // The account number is shown only above 1: account 2 gives "... Woocommerce cuenta 2.",
    // account 1 gives no suffix.
    const std::string c = cuenta > 1 ? " cuenta " + std::to_string(cuenta) : "";
    return "Documentos: Sin respuesta de Woocommerce" + c + ". Inténtelo nuevamente más tarde.";
}

std::string mensajeTiempoAgotado(int cuenta) {
    const std::string c = cuenta > 1 ? " cuenta " + std::to_string(cuenta) : "";
    return "Se agoto el tiempo de espera con WooCommerce" + c +
           ", utilice un periodo de búsqueda de documentos mas corto.";
}

std::string urlOrdenes(const WooCommerceSettings& cfg, const std::string& fechaIni, const std::string& fechaFin) {
    // Covers the first day from 00:00:00 to the last day at 23:59:59, with limit -1 and only
    // completed and processing orders.
    return urlDirecta(cfg, "wc-api/v3/orders?filter[created_at_min]>=" + fechaIni +
                               "T00:00:00&filter[created_at_max]<=" + fechaFin +
                               "T23:59:59&filter%5Blimit%5D=-1&status=completed,processing&");
}

CamposParticulares leeParticulares(OrderPull& run, const WooCommerceSettings& cfg, const std::string& respuesta) {
    CamposParticulares campos;
    // A reply that isn't JSON gives empty fields with no error line; JSON that isn't an object
    // fails the order.
    const std::optional<JsonValue> json = JsonValue::tryParse(respuesta);
    if (!json) return campos;
    if (!json->isObject()) falla("La respuesta de los campos particulares de WooCommerce no es un objeto JSON.");
    const JsonValue& billing = json->object("billing");
    auto lee = [&](const std::string& nombre, std::string& valor) {
        // An empty name means the field isn't configured: it is neither read nor reported.
        if (nombre.empty()) return;
        try {
            // A configured field missing from billing is logged and left empty; it doesn't fail
            // the order.
            valor = RepararUTF8LeidoComoANSI_SiAplica(billing.text(nombre));
        } catch (const JsonError&) {
            valor.clear();
            run.linea("No se encontró el campo " + nombre + " particular en Woocommerce");
        }
    };
    lee(cfg.CPRFC, campos.rfc);
    lee(cfg.CPColonia, campos.colonia);
    return campos;
}

FinOrden pedidoADocumento(OrderPull& run, const JsonValue& pedido, const std::string& id, const Decimal& envio,
                          const WooCommerceSettings& cfg, int cuenta, const ViaPedidos& via,
                          const ObtenerParticulares& particulares) {
    // Returns Escrito when written and Rechazado when the order is skipped with only log lines.
    // Anything thrown fails this order alone.
    db::Transaction& tr = run.tr();
    const StoreSettings& tiendas = run.ctx().stores;

    // The processed check came first (in the routine): an order already written ends silently even
    // when it could no longer be written.
    if (tiendas.gArtFleteID == 0 && envio > Decimal())
        falla("Para procesar este documento es requerido asignar un artículo flete en el configurador. \rError: ");
    // Progress goes to the log only after the freight check has passed.
    run.lineaProgreso(id);

    // Lines: each mapped to an article by its SKU and staged with tax included.
    int encontrados = 0, faltantes = 0;
    // Every line is visited even after one is missing, so each missing article is logged before
    // the order is rejected.
    for (const JsonValue& linea : pedido.array("line_items").items()) {
        const std::string sku = linea.text("sku");
        int64_t articulo = enlace(run, sku);
        if (articulo == 0) {
            // The key lookup cuts the SKU to 20 characters. A 25-character SKU therefore matches a
            // key made of its first 20 characters.
            const ArticuloNombre ordaxis = consulta(tr,
                                                    "SELECT A.ARTICULO_ID, B.NOMBRE FROM CLAVES_ARTICULOS A "
                                                    "INNER JOIN ARTICULOS B ON (A.ARTICULO_ID = B.ARTICULO_ID) "
                                                    "WHERE CLAVE_ARTICULO = :CLAVE_ARTICULO",
                                                    {{"CLAVE_ARTICULO", text::CortaTexto(sku, 20)}});
            if (ordaxis.id >= 1) {
                const std::string nombre = linea.trimmed("name");
                try {
                    // Stores the link for this SKU; the tests find it in ZELTAR_ARTICULOS_ENVIADOS
                    // with sent stock 0.
                    ProcesarArticulos(tr, "N", run.tiendaLineaId, static_cast<int>(ordaxis.id), sku, Decimal());
                    run.linea("  El artículo " + text::citaRespuesta(nombre) +
                              " de WooCommerce se asigno correctamente al artículo " +
                              text::citaRespuesta(ordaxis.nombre) + " de Ordaxis.");
                } catch (const std::exception&) {
                    run.linea("  No fue posible asignar el artículo " + text::citaRespuesta(nombre) +
                              " de WooCommerce al artículo " + text::citaRespuesta(ordaxis.nombre) + " de Ordaxis.");
                }
                // Read back through the link rather than taking ordaxis.id, so a line maps only if
                // its link was really stored.
                articulo = enlace(run, sku);
            }
        }
        if (articulo < 1) {
            run.linea("  artículo no encontrado en Ordaxis: ");
            run.linea("    Nombre: " + text::citaRespuesta(linea.trimmed("name")));
            run.linea("    Clave:  " + text::citaRespuesta(text::trim(sku)));
            ++faltantes;
            continue;
        }
        ++encontrados;
        // Example from the tests: price 50 and subtotal tax 16 stage 66 as the price. Total 100
        // plus total tax 16 gives 116, and subtotal 100 plus 16 gives a commission of 116.
        const Decimal impuestoSubtotal = linea.decimal("subtotal_tax");
        run.stage(id, FilaPreparada{.articuloId = articulo,
                                    .precioUnitario = linea.decimal("price") + impuestoSubtotal,
                                    .unidades = linea.decimal("quantity"),
                                    .totalPartida = linea.decimal("total") + linea.decimal("total_tax"),
                                    .comisionTienda = linea.decimal("subtotal") + impuestoSubtotal,
                                    .skuVenta = text::trim(sku)});
    }
    // One missing line, or no lines at all, rejects the order; the tests show that links made
    // while reading it aren't kept either.
    if (faltantes != 0 || encontrados == 0) {
        run.linea(kNotaAsociacion);
        return FinOrden::Rechazado;
    }

    // Fetched only after all lines mapped, so a rejected order makes no particular-fields request.
    const CamposParticulares campos = conParticulares(cfg) ? particulares(run, id) : CamposParticulares{};

    // Consignee.
    const JsonValue& fact = pedido.object(via.campoFacturacion);
    DatosConsignatario datos;
    // Only the relay tolerates an unreadable name. The direct form lets the JsonError leave this
    // function.
    if (via.nombreTolerante) {
        try {
            datos.NombreConsig = reparado(fact, "first_name") + " " + reparado(fact, "last_name");
        } catch (const JsonError&) {
            datos.NombreConsig.clear();
        }
    } else {
        datos.NombreConsig = reparado(fact, "first_name") + " " + reparado(fact, "last_name");
    }
    run.linea(text::citaRespuesta(datos.NombreConsig));
    datos.Tipo = cfg.NueCliConsig;
    datos.Pais = reparado(fact, "country");
    // Only an exact "MX" is rewritten. The tests keep "mx" and "Mexico" as sent.
    if (datos.Pais == "MX") datos.Pais = "México";
    datos.Estado = reparado(fact, "state");
    // Rewrites the state in place. In the tests "MX-JAL" and "JA" become Jalisco, while "MX-GUA"
    // stays as sent.
    EstadosClaves(datos.Estado);
    datos.Ciudad = reparado(fact, "city");
    // The street line and the colonia are joined by a carriage return; the colonia is empty when
    // it isn't configured.
    datos.Direccion = reparado(fact, "address_1") + "\r" + campos.colonia;
    datos.Cp = fact.trimmed("postcode");
    datos.Tel1 = fact.trimmed("phone");
    datos.Email = fact.trimmed("email");
    datos.RFC = campos.rfc;
    datos.Colonia = campos.colonia;
    datos.TipoClienteID = cfg.TipoClienteID;

    // Each order starts from the account's customer: what Consignatario finds, creates or clears
    // stays with this order.
    int64_t cliente = cfg.ClienteID;
    // An address with this consignee name under the customer is reused; Consignatario runs only
    // when none is found.
    int64_t dirCliId = connectors::direccionPorNombre(tr, cliente, datos.NombreConsig);
    if (dirCliId == 0) {
        std::string error;
        run.escritor().Consignatario(datos, cliente, dirCliId, error);
        // A writer error fails the order with the Consignatario prefix, for example when a trigger
        // rejects the address.
        if (!error.empty()) falla("Consignatario: " + error);
    }
    // Still 0 with no error means the mode creates nothing, as with NueCliConsig "X" in the tests.
    // The order is rejected with one log line.
    if (dirCliId == 0) {
        run.linea("No existe el consignatario: " + text::citaRespuesta(datos.NombreConsig));
        return FinOrden::Rechazado;
    }

    const std::string tipo = text::trim(cfg.TipoDocto);
    // The writer also knows 'V' and 'R'; a WooCommerce account writes only 'O' and 'P'.
    if (tipo != "O" && tipo != "P") return FinOrden::Rechazado;
    // Only 'P' adds the sales-order fields below and selects the sales-order error wording.
    const bool pedidoVenta = tipo == "P";

    OrdenDocumento orden;
    orden.tiendaLineaId = run.tiendaLineaId;
    orden.tienda = std::string(storeCode(StoreKind::WooCommerce, cuenta));
    orden.plataforma = "WooCommerce";
    orden.tipoDocto = cfg.TipoDocto;
    orden.idTienda = id;
    orden.tipoDescuento = "I";
    orden.clienteId = cliente;
    orden.dirCliId = dirCliId;
    // Every row staged for this order id during this run becomes one document line.
    for (const FilaPreparada& fila : run.staged(id)) {
        std::string clave = fila.skuVenta;
        // The direct form trims the key, while the relay keeps its spaces.
        if (!via.claveSinRecortar) clave = text::trim(clave);
        // A line without SKU takes the article's first key in the configured role.
        if (clave.empty()) {
            db::Query q(tr,
                        "SELECT FIRST 1 CLAVE_ARTICULO FROM CLAVES_ARTICULOS "
                        "WHERE ARTICULO_ID = :ARTICULO_ID AND ROL_CLAVE_ART_ID = :ROL_CLAVE_ART_ID");
            q.setParam("ARTICULO_ID", fila.articuloId);
            q.setParam("ROL_CLAVE_ART_ID", cfg.RolClaveID);
            q.execute();
            if (q.next()) clave = q.field(0).asString();
            if (!via.claveSinRecortar) clave = text::trim(clave);
        }
        // Zero units would make the division below divide by zero. The tests show
        // compruebaUnidades failing negative counts with its own text, for example -5.
        if (fila.unidades.isZero())
            falla("La partida del artículo " + text::citaRespuesta(clave) + " tiene 0 unidades; no es posible calcular su precio unitario.");
        connectors::compruebaUnidades(clave, fila.unidades);
        Decimal descuento;
        // Worked numbers: a total of 120 against a commission of 100 gives a discount of 20, while
        // 116 against 120 would be -4 and is held at 0.
        if (via.descuentoPorComision) {
            descuento = fila.totalPartida - fila.comisionTienda;
            if (descuento < Decimal()) descuento = Decimal();
        }
        orden.renglones.push_back({.articuloId = fila.articuloId,
                                   .claveArticulo = clave,
                                   .unidades = fila.unidades,
                                   .precioUnitario = fila.totalPartida.divide(fila.unidades, 6),
                                   .descuento = descuento,
                                   .importeTotal = fila.totalPartida});
    }
    orden.fleteArticuloId = tiendas.gArtFleteID;
    orden.fleteClave = tiendas.gArtFleteCla;
    orden.fleteImporte = envio;
    orden.almacenId = cfg.IdAlmacen;
    orden.cajaId = cfg.CajaID;
    orden.cajeroId = cfg.CajeroID;
    orden.referencia = id;
    if (pedidoVenta) {
        // Both fields carry the store's order id, as the tests show on DOCTOS_VE.
        orden.descripcion = id;
        orden.ordenCompra = id;
        orden.serie = cfg.Serie;
        orden.vendedorId = run.vendedorId();
        orden.viaEmbarqueId = run.viaEmbarqueId();
        orden.comprometerUnidades = cfg.CompUni;
        orden.registrarSerieLote = cfg.AgregarSerieLote;
    }

    const ResultadoOrden r = run.escritor().EscribeOrden(orden);
    // An order the writer already processed ends silently: no error line, even when it could no
    // longer be written.
    if (r.estado == ResultadoOrden::Estado::YaProcesada) return FinOrden::Rechazado;
    // Any other failure is thrown with the text for the step that failed.
    if (!r.ok()) falla(textoFallo(r, pedidoVenta));
    return FinOrden::Escrito;
}

connectors::ResultadoPull DocumentosWooCommerce(EngineContext& ctx, int cuenta, int lTipo) {
    // The account number counts from 1; at() throws for 0 or for a number past the configured
    // accounts.
    const WooCommerceSettings& cfg = ctx.stores.wooCommerce.at(cuenta - 1);
    OrderPull pull(ctx, configuracion(cfg, cuenta, cuenta));
    const ObtenerParticulares particulares = [&](OrderPull& run, const std::string& id) {
        // The id goes into the request's path: only a plain id may.
        if (!esIdSimple(id))
            falla("El identificador del pedido no es válido para consultar sus campos particulares.");
        run.linea("campos cp...  ");
        // One request per order, sent only when particular fields are configured.
        return leeParticulares(run, cfg, ctx.requests.GetGenerico(urlDirecta(cfg, "wp-json/wc/v3/orders/" + id + "?&")));
    };
    return pull.run(lTipo, [&](OrderPull& run) {
        run.linea("Esperando respuesta de WooCommerce...  ");
        // One request returns the whole period, since the URL asks for limit -1.
        const JsonValue respuesta =
            JsonValue::parse(ctx.requests.GetGenerico(urlOrdenes(cfg, run.fechaIni(), run.fechaFin())));
        for (const JsonValue& pedido : respuesta.array("orders").items()) {
            const std::string id = pedido.trimmed("id");
            // Orders without an id are skipped without a log line.
            if (id.empty()) continue;
            // The shipping amount is read before run.orden so the order closure gets it; a missing
            // or non-numeric amount counts as 0.
            const Decimal envio = montoEnvio(pedido, kViaDirecta.campoEnvio);
            run.orden(id, [&](OrderPull& r) {
                return pedidoADocumento(r, pedido, id, envio, cfg, cuenta, kViaDirecta, particulares);
            });
        }
    });
}

connectors::ResultadoPull DocumentosWooCommerceOAuth(EngineContext& ctx, int cuenta, int lTipo) {
    const WooCommerceSettings& cfg = ctx.stores.wooCommerce.at(cuenta - 1);
    // Messages are built as account 1, so relay runs never show the " cuenta N" suffix.
    OrderPull pull(ctx, configuracion(cfg, cuenta, 1));
    const ObtenerParticulares particulares = [&](OrderPull& run, const std::string& id) {
        return leeParticulares(run, cfg, ctx.requests.GetGenerico(urlRelevo(cfg, "v1/campospart.php", {{"ID", id}})));
    };
    return pull.run(lTipo, [&](OrderPull& run) {
        const std::vector<std::pair<std::string, std::string>> periodo = {
            {"INI", run.fechaIni() + "T00:00:00"}, {"FIN", run.fechaFin() + "T23:59:59"}};

        std::string texto = ctx.requests.GetGenerico(urlRelevo(cfg, "v1/paginas_orden.php", periodo));
        // Saved because the fallback request overwrites gRespuestaPost.
        const long estado1 = ctx.requests.gRespuestaPost;
        if (texto.empty()) {
            // Tried only when the first count reply is empty.
            texto = ctx.requests.GetGenerico(urlRelevo(cfg, "v1/paginas_orden_1.php", periodo));
            // Both count paths down is an outage, not a period without orders.
            if (estado1 != 200 && ctx.requests.gRespuestaPost != 200)
                falla("El servicio de relevo no respondió al número de pedidos.");
        }
        const int64_t pedidos = conteo(texto);
        // A zero or unreadable count ends the run with one line and no page requests.
        if (pedidos == 0) {
            run.linea("No se encontraron documentos en el periodo indicado. ");
            return;
        }

        // Pages of 10 are assumed: 37 orders give 4 pages, and 40 give 5, the last of which may
        // hold no orders.
        const int64_t paginas = pedidos / 10 + 1;
        for (int64_t n = 1; n <= paginas; ++n) {
            run.linea("Esperando respuesta de WooCommerce...  ");
            auto pagina = periodo;
            pagina.emplace_back("P", std::to_string(n));
            const std::string cuerpo = ctx.requests.GetGenerico(urlRelevo(cfg, "v1/ordenes.php", pagina));
            // A failed page is logged and skipped while the run goes on with the next page.
            if (ctx.requests.gRespuestaPost != 200) {
                run.linea("Servidor no disponible, inténtelo nuevamente más tarde.");
                ctx.pump();
                continue;
            }
            run.linea("Asignando...  ");
            const JsonValue respuesta = JsonValue::parse(cuerpo);
            // A page that parses but isn't a list fails the whole run, not just one order.
            if (!respuesta.isArray()) falla("La página de pedidos del servicio de relevo no es una lista.");
            for (const JsonValue& pedido : respuesta.items()) {
                const std::string id = pedido.trimmed("id");
                if (id.empty()) continue;
                const Decimal envio = montoEnvio(pedido, kViaRelevo.campoEnvio);
                run.orden(id, [&](OrderPull& r) {
                    return pedidoADocumento(r, pedido, id, envio, cfg, cuenta, kViaRelevo, particulares);
                });
            }
            ctx.pump();
        }
    });
}

}  // namespace sorvex::engine::woocommerce
