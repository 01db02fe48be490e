/*
 * Turns PrestaShop orders, read through the relay, into Ordaxis documents within an OrderPull run.
 * DocumentosPrestaShop sets up the pull's texts and step markers. In its body it clears queued
 * notices, reads the period's order count, then pages ordenesDet.php by offset and hands each
 * order with an id to pedidoADocumento. That function matches every order row to an article by
 * key, collects the consignee through ClientePrestaShop, finds or creates the delivery address,
 * and writes a point-of-sale or sales document. Customer, address, country and state replies are
 * cached per pull in a RespuestasConsignatario keyed by route and id, so orders that share them
 * cost one request each. The run.paso markers record the step a failure is reported at.
 */
#include "engine/connectors/prestashop/prestashop_orders.h"

#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/connectors/common/order_document.h"
#include "engine/connectors/prestashop/prestashop_relay.h"
#include "engine/core/document_writer.h"
#include "platform/text/trim.h"
#include "platform/text/reply_quote.h"

namespace sorvex::engine::prestashop {

using connectors::FilaPreparada;
using connectors::FinOrden;
using connectors::JsonError;
using connectors::JsonValue;
using connectors::OrderPull;
using db::Decimal;

namespace {

// Logged once for each order rejected because a row had no match or the order had no rows.
const char* const kNotaAsociacion =
    "*Para asociar un artículo existente en PrestaShop con uno en Ordaxis debe asignar la misma clave de PrestaShop a "
    "una de las claves del articulo en Ordaxis.*";

// Used to end an order with a message once the writer has failed.
[[noreturn]] void falla(const std::string& texto) { throw std::runtime_error(texto); }

// The last element of the reply's array `lista`, or nullptr when the reply is not an object holding
// a non-empty array of objects.
const JsonValue* ultimo(const std::optional<JsonValue>& respuesta, std::string_view lista) {
    // Returns the last element, not the first. If that element is not an object, the result is
    // nullptr even when earlier elements are objects.
    if (!respuesta || !respuesta->isObject()) return nullptr;
    const JsonValue* arreglo = respuesta->find(lista);
    if (!arreglo || !arreglo->isArray() || arreglo->items().empty()) return nullptr;
    const JsonValue& u = arreglo->items().back();
    return u.isObject() ? &u : nullptr;
}

// A missing member, or one asText cannot render, gives an empty string instead of throwing, so one
// odd field does not stop the other fields from being filled.
std::string suave(const JsonValue& objeto, std::string_view nombre) {
    const JsonValue* v = objeto.find(nombre);
    if (!v) return {};
    try {
        return v->asText();
    } catch (const JsonError&) {
        return {};
    }
}

// The step marker of the writer's step an order stopped at.
const char* pasoDe(PasoOrden paso) {
    // Folio and Terminar share 3020, and any step not listed reports 3015.
    switch (paso) {
    case PasoOrden::Encabezado: return "3016";
    case PasoOrden::Detalle: return "3017";
    case PasoOrden::Folio:
    case PasoOrden::Terminar: return "3020";
    case PasoOrden::Registro: return "3022";
    default: return "3015";
    }
}

}  // namespace

void ClientePrestaShop(EngineContext& ctx, const std::string& clienteId, const std::string& dirId,
                       const std::string& tienda, DatosConsignatario& datos, RespuestasConsignatario* leidas) {
    // The reply of one relay request (by its id, from `leidas` when this pull already read it);
    // nullopt when refused or unanswered, and such a reply is not kept.
    auto pide = [&](const std::string& ruta, const char* parametro, const std::string& id) -> std::optional<std::string> {
        // The cache key joins route and id, for example "pais.php?12", so orders from the same
        // country read it once per pull.
        const std::string clave = ruta + "?" + id;
        if (leidas)
            if (const auto it = leidas->find(clave); it != leidas->end()) return it->second;
        std::string texto;
        try {
            texto = ctx.requests.GetGenerico(urlRelay(ruta, {{"Tienda", tienda}, {parametro, id}}));
        } catch (const std::exception&) {
            return std::nullopt;
        }
        // The status is read from ctx.requests after GetGenerico. A reply other than 200 is not
        // cached, so the next order asks again.
        if (ctx.requests.gRespuestaPost != 200) return std::nullopt;
        if (leidas) (*leidas)[clave] = texto;
        return texto;
    };
    // An address, country or state that cannot be read fails the order: written without it, the order
    // would be marked and never read again.
    auto exige = [&](const std::string& ruta, const char* parametro, const std::string& id, const char* que) {
        std::optional<std::string> texto = pide(ruta, parametro, id);
        if (!texto)
            throw std::runtime_error(std::string("No fue posible leer ") + que +
                                     " del pedido en PrestaShop; se intentará de nuevo en la siguiente sincronización.");
        // Only a failed request throws. A 200 reply that does not parse gives nullopt, and the
        // caller then stops filling datos without failing the order.
        return JsonValue::tryParse(*texto);
    };
    const std::optional<std::string> r = pide("cliente.php", "ClienteID", clienteId);
    const JsonValue* cliente = nullptr;
    const std::optional<JsonValue> rc = r ? JsonValue::tryParse(*r) : std::nullopt;
    // An unreadable or empty customer reply leaves datos as the caller set it, and the address,
    // country and state are not asked.
    if (!(cliente = ultimo(rc, "customers"))) return;
    // With both names missing this gives " ", which the blank checks in pedidoADocumento treat as
    // empty.
    datos.NombreConsig = suave(*cliente, "firstname") + " " + suave(*cliente, "lastname");
    datos.Email = suave(*cliente, "email");

    // The order of steps matters: the address reply supplies the country and state ids that the
    // two later requests need.
    const std::optional<JsonValue> rd = exige("direccion.php", "dirID", dirId, "la dirección de envío");
    const JsonValue* dir = ultimo(rd, "addresses");
    if (!dir) return;
    datos.Direccion = suave(*dir, "address1") + " " + suave(*dir, "address2");
    datos.Cp = suave(*dir, "postcode");
    datos.Ciudad = suave(*dir, "city");
    // Empty ids are still sent, and they still form a cache key such as "pais.php?".
    const std::string pais = suave(*dir, "id_country"), estado = suave(*dir, "id_state");

    const std::optional<JsonValue> rp = exige("pais.php", "PaisID", pais, "el país");
    const JsonValue* p = ultimo(rp, "countries");
    if (!p) return;
    datos.Pais = suave(*p, "name");

    const std::optional<JsonValue> re = exige("estado.php", "EstadoID", estado, "el estado");
    const JsonValue* e = ultimo(re, "states");
    if (!e) return;
    datos.Estado = suave(*e, "name");
}

FinOrden pedidoADocumento(OrderPull& run, const JsonValue& pedido, const std::string& tienda,
                          RespuestasConsignatario* leidas) {
    EngineContext& ctx = run.ctx();
    db::Transaction& tr = run.tr();
    const PrestaShopSettings& cfg = ctx.stores.prestaShop;
    // Both values are trimmed. The reference labels the progress line and the document, and the id
    // keys the staged rows.
    const std::string referencia = pedido.trimmed("reference");
    const std::string id = pedido.trimmed("id");

    // Each run.paso records the step a failure from then on is reported at.
    run.paso("3010");
    run.lineaProgreso(referencia);
    int encontrados = 0, faltantes = 0;
    for (const JsonValue& fila : pedido.object("associations").array("order_rows").items()) {
        run.paso("3011 -1");
        const std::string clave = fila.text("product_reference");
        int64_t articulo = 0;
        // An empty key skips the lookup and leaves articulo at 0. A key that is only spaces is
        // still looked up.
        if (!clave.empty()) articulo = connectors::articuloPorClave(tr, clave);
        run.paso("3011 -2");
        if (articulo > 0) {
            ++encontrados;
            const Decimal precio = fila.decimal("product_price"), unidades = fila.decimal("product_quantity");
            // Rows are staged under the order id, and the total is price × units; for example,
            // 15.50 × 2 gives 31.00. The store commission is left at zero.
            run.stage(id, FilaPreparada{.articuloId = articulo,
                                        .precioUnitario = precio,
                                        .unidades = unidades,
                                        .totalPartida = precio * unidades,
                                        .comisionTienda = Decimal()});
        } else if (!text::trimView(clave).empty()) {
            run.linea("  Artículo no encontrado en Ordaxis: ");
            run.linea("    Nombre: " + text::citaRespuesta(fila.text("product_name")));
            run.linea("    Clave:  " + text::citaRespuesta(clave));
            ++faltantes;
        } else {
            run.linea("  El artículo no cuenta con SKU en PrestaShop: ");
            run.linea("    Nombre: " + text::citaRespuesta(fila.text("product_name")));
            ++faltantes;
        }
    }
    // An order is rejected if even one row is unmatched, and also if it has no rows at all.
    if (faltantes != 0 || encontrados == 0) {
        run.linea(kNotaAsociacion);
        return FinOrden::Rechazado;
    }

    run.paso("3012");
    DatosConsignatario datos;
    // The consignee type comes from settings, but point-of-sale orders replace it with "N" below.
    datos.Tipo = cfg.NueCliConsigPed;
    ClientePrestaShop(ctx, pedido.text("id_customer"), pedido.text("id_address_delivery"), tienda, datos, leidas);
    datos.Contacto = datos.NombreConsig;
    // A blank state falls back to the city.
    if (text::trimView(datos.Estado).empty()) datos.Estado = datos.Ciudad;
    run.linea(text::citaRespuesta(datos.NombreConsig));

    // Each order starts from the account's customer (none for point-of-sale orders); what the
    // look-up finds or creates stays with this order.
    run.paso("3013");
    // The trimmed document type decides the path: "O" is point of sale, "P" is a sales order, and
    // any other value is rejected at 3016, after the address work.
    const std::string tipo = text::trim(cfg.TipoDocto);
    const bool puntoDeVenta = tipo == "O";
    if (puntoDeVenta) datos.Tipo = "N";
    // Point-of-sale orders look up and create addresses under customer 0.
    int64_t cliente = puntoDeVenta ? 0 : cfg.ClienteID;
    // 0 means no address with this consignee name exists for the customer yet.
    int64_t dirCliId = connectors::direccionPorNombre(tr, cliente, datos.NombreConsig);
    std::string error;
    if (dirCliId == 0) {
        // A blank name, including " " when both names were missing, cannot create an address and
        // is reported as having no delivery address.
        if (text::trimView(datos.NombreConsig).empty()) {
            error = "El documento no cuenta con una dirección de envío.";
        } else {
            run.escritor().Consignatario(datos, cliente, dirCliId, error);
            // An error from creation resets the id, so the check below rejects the order.
            if (!error.empty()) dirCliId = 0;
        }
    }
    run.paso("3014");
    run.paso("3015");
    if (dirCliId == 0 || !error.empty()) {
        run.linea("No fue posible agregar la dirección para el cliente: " + text::citaRespuesta(datos.NombreConsig));
        run.linea("Error: " + error);
        run.linea(text::citaRespuesta(datos.NombreConsig));
        return FinOrden::Rechazado;
    }

    // Only point-of-sale and sales orders are written.
    run.paso("3016");
    // For example, a type of "F" is rejected here, even though an address may already have been
    // created above.
    if (!puntoDeVenta && tipo != "P") return FinOrden::Rechazado;

    OrdenDocumento orden;
    orden.tiendaLineaId = run.tiendaLineaId;
    orden.tienda = "PS";
    orden.plataforma = "PrestaShop";
    orden.tipoDocto = cfg.TipoDocto;
    orden.idTienda = id;
    orden.tipoDescuento = "I";
    orden.clienteId = cliente;
    orden.dirCliId = dirCliId;
    // Collects the rows staged above under this order's id.
    orden.renglones = connectors::renglonesPreparados(run, id);
    orden.almacenId = cfg.IdAlmacen;
    if (puntoDeVenta) {
        Decimal descuento;
        try {
            // A missing or unreadable total_discounts becomes zero instead of rejecting the sale.
            descuento = pedido.decimal("total_discounts");
        } catch (const JsonError&) {
            descuento = Decimal();
        }
        orden.descuento = descuento;
        orden.cajaId = cfg.CajaID;
        orden.cajeroId = cfg.CajeroID;
        orden.referencia = referencia;
    } else {
        orden.descripcion = referencia;
        orden.ordenCompra = referencia;
        orden.serie = cfg.Serie;
        orden.vendedorId = run.vendedorPara(cliente);
        orden.viaEmbarqueId = run.viaEmbarqueId();
        orden.comprometerUnidades = cfg.CompUni;
        orden.registrarSerieLote = cfg.AgregarSerieLote;
    }

    const ResultadoOrden r = run.escritor().EscribeOrden(orden);
    // An order the writer has already processed is rejected without a failure.
    if (r.estado == ResultadoOrden::Estado::YaProcesada) return FinOrden::Rechazado;
    if (!r.ok()) {
        // The step marker is set to the writer's step before throwing, so the failure line names
        // where the write stopped.
        run.paso(pasoDe(r.paso));
        falla(connectors::textoFalloEscritura(r, puntoDeVenta, "Ocurrió un problema al agregar el detalle del pedido "));
    }
    run.paso("3022");
    run.linea("Documento creado: " + r.folio);
    run.paso("3023");
    return FinOrden::Escrito;
}

connectors::ResultadoPull DocumentosPrestaShop(EngineContext& ctx, int lTipo) {
    const PrestaShopSettings& cfg = ctx.stores.prestaShop;
    connectors::PullConfig config;
    config.cuenta = {.tienda = "PS", .clienteId = cfg.ClienteID, .tipoDocto = cfg.TipoDocto};
    config.textos.plataforma = "PrestaShop";
    config.textos.tiempoAgotado =
        "Se agoto el tiempo de espera con PrestaShop, utilice un periodo de búsqueda de documentos mas corto.";
    config.marcadores = {.inicio = "3000",
                         .validado = "3001",
                         .guardar = "3009",
                         .ordenTerminada = "3024",
                         .finCorrida = "3028",
                         .avisos = "3029"};
    config.opciones.correoFallo = true;
    config.opciones.codigoDePaso = true;
    config.opciones.cuentaTrasAvisos = true;

    OrderPull pull(ctx, std::move(config));
    return pull.run(lTipo, [&](OrderPull& run) {
        // Notices left queued by earlier runs are dropped: the mail after this run names its own.
        {
            // Only notices for PrestaShop with this document type are removed, inside the run's
            // transaction.
            db::Query q(run.tr(), "DELETE FROM ZELTAR_DOCTOS_X_NOTIFICAR WHERE PLATAFORMA = :PLATAFORMA "
                                  "AND TIPO_DOCTO = :TIPO_DOCTO");
            q.setParam("PLATAFORMA", std::string("PrestaShop"));
            q.setParam("TIPO_DOCTO", cfg.TipoDocto);
            q.execute();
        }
        // The last step is cleared so a failure in this run never quotes a step left over from an
        // earlier run.
        ctx.requests.gUltimoPaso.clear();
        run.paso("3002");
        const std::string tienda = valorTienda(cfg);
        const Consulta periodo = {{"Tienda", tienda}, {"FechaIni", run.fechaIni()}, {"FechaFin", run.fechaFin()}};
        RespuestasConsignatario leidas;

        // An unreadable count, or one without an orders array, leaves total at 0.
        const std::string conteo = ctx.requests.GetGenerico(urlRelay("ordenes.php", periodo));
        run.paso("3002-1");
        size_t total = 0;
        if (conteo != "[]") {
            const std::optional<JsonValue> j = JsonValue::tryParse(conteo);
            if (j && j->isObject())
                if (const JsonValue* o = j->find("orders"); o && o->isArray()) total = o->size();
        }
        // The loop below runs paginas + 1 times. For example, 250 orders give 3 here and four
        // requests, each asked from the number of orders read so far.
        const size_t paginas = total / 100 + 1;
        size_t leidos = 0;
        run.paso("3004");
        for (size_t pagina = 0; pagina <= paginas; ++pagina) {
            run.paso("3005");
            Consulta consulta = periodo;
            consulta.emplace_back("ini", std::to_string(leidos));
            // A page answering "[]" reads nothing, so the next request repeats the same offset.
            const std::string texto = ctx.requests.GetGenerico(urlRelay("ordenesDet.php", consulta));
            if (texto != "[]") {
                // A page that is not JSON throws and ends the run.
                const JsonValue respuesta = JsonValue::parse(texto);
                for (const JsonValue& pedido : respuesta.array("orders").items()) {
                    // The offset counts every order in the reply, including those skipped below
                    // for an empty id.
                    ++leidos;
                    run.paso("3007");
                    // An order without these members ends the run: the reply is not the relay's.
                    pedido.text("reference");
                    pedido.text("id_customer");
                    pedido.text("id_address_delivery");
                    const std::string id = pedido.trimmed("id");
                    run.paso("3008");
                    // An order without an id is skipped without any line.
                    if (id.empty()) continue;
                    // The same cache is shared by every order of this run, and each order is
                    // handled by run.orden with its own result.
                    run.orden(id, [&](OrderPull& r) { return pedidoADocumento(r, pedido, tienda, &leidas); });
                }
            }
            run.paso("3006");
            // Called once per page request, including pages that answered "[]".
            ctx.pump();
        }
    });
}

}  // namespace sorvex::engine::prestashop
