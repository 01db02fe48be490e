/*
 * Pulls Amazon orders through the relay and writes them as Ordaxis documents. DocumentosAmazon
 * builds a PullAmazon whose run() configures the shared OrderPull (texts, 3 attempts, store log)
 * and gives it paginas as the body of each run. paginas pages orders.php by NextToken, and una
 * filters each order by status and runs it inside OrderPull's order frame. There consignatario
 * settles the client and address, and documento guards escribe, which reads order_items.php,
 * stages each line and writes the document. run.paso markers and ordenActual_ name the step and
 * the order in failure lines.
 */
#include "engine/connectors/amazon/amazon_orders.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "engine/connectors/amazon/amazon_relay.h"
#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/common/order_document.h"
#include "engine/core/customer.h"
#include "engine/core/document_writer.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"
#include "platform/text/characters.h"

namespace sorvex::engine::amazon {

using connectors::FilaPreparada;
using connectors::FinOrden;
using connectors::JsonError;
using connectors::JsonValue;
using connectors::OrderPull;
using db::Decimal;

namespace {

// Handed to OrderPull as the number of attempts of a run.
constexpr int kIntentos = 3;
// At most 501 pages are read per run, even when NextToken keeps coming.
constexpr int kPaginas = 501;

// Shown whenever an order has an unmatched line or no lines at all.
const char* const kNotaAsociacion =
    "*Para asociar un artículo existente en Amazon con uno en Ordaxis debe asignar la misma clave de Amazon a una de "
    "las claves del articulo en Ordaxis.*";
// The 20-character limit matches the truncation used for the SKU lookup.
const char* const kSkuLargo = "  El SKU excede el tamaño máximo de 20 caracteres ";

// A member of an order read leniently: an absent member (or one that is not a text) is "".
std::string suave(const JsonValue* objeto, std::string_view nombre) {
    // Accepting a null pointer lets callers pass an order's optional ShippingAddress directly; for
    // example, a missing address makes every field "".
    if (!objeto || !objeto->isObject()) return {};
    const JsonValue* v = objeto->find(nombre);
    if (!v) return {};
    try {
        return v->asText();
    } catch (const JsonError&) {
        return {};
    }
}

class PullAmazon {
public:
    explicit PullAmazon(EngineContext& ctx) : ctx_(ctx), a_(ctx.stores.amazon) {}

    // lTipo passes through to OrderPull::run unchanged.
    connectors::ResultadoPull run(int lTipo) {
        connectors::PullConfig config;
        config.cuenta = {.tienda = "AM", .clienteId = a_.ClienteID, .tipoDocto = a_.TipoDocto};
        config.textos.plataforma = "Amazon";
        config.textos.tiempoAgotado =
            "Se agoto el tiempo de espera con Amazon, utilice un periodo de búsqueda de documentos mas corto.";
        config.marcadores.inicio = "0";
        config.opciones.intentos = kIntentos;
        config.opciones.bitacoraTienda = true;
        // The lambda captures this; pull lives only inside this call, so the object outlives it.
        // ordenActual_ names the last order una started.
        config.lineaFalloCorrida = [this](OrderPull& run, const std::string& error) {
            return "Error al sincronizar Pedidos: OR:" + text::citaRespuesta(ordenActual_) + "PASO: " + run.paso() + "\r -> " + error;
        };
        config.lineaFalloTienda = [](OrderPull&, const std::string& error) {
            return "Error al sincronizar Pedidos: " + error;
        };
        OrderPull pull(ctx_, std::move(config));
        return pull.run(lTipo, [this](OrderPull& run) { paginas(run); });
    }

private:
    void paginas(OrderPull& run) {
        // Reset at each run body so a failure line never names an order from an earlier run.
        ordenActual_.clear();
        visto_ = false;
        // Without a token, nothing is requested and no line is written.
        if (text::trimView(a_.RefreschToken).empty()) return;
        run.paso("1");
        std::string siguiente;
        // NEXT is empty on the first page and afterwards carries the previous page's NextToken.
        for (int pagina = 0; pagina < kPaginas; ++pagina) {
            postRelevo(ctx_, "orders.php",
                       {{"TK", a_.RefreschToken}, {"FINI", run.fechaIni()}, {"FFIN", run.fechaFin()}, {"NEXT", siguiente}});
            run.paso("2");
            // Clearing it means a page without NextToken ends the loop at the check below.
            siguiente.clear();
            run.paso("3");
            // A refused page (its body, JSON or not, is the relay's error) or one that is not a JSON
            // object ends the paging; the orders already written stay, and a later run reads the rest.
            const auto respuesta = ctx_.requests.gRespuestaPost == 200
                                       ? JsonValue::tryParse(ctx_.requests.gRespuesta)
                                       : std::nullopt;
            if (!respuesta || !respuesta->isObject()) {
                run.linea("No fue posible leer la página " + std::to_string(pagina + 1) +
                          " de pedidos de Amazon; sus pedidos y los de las páginas siguientes quedan para una "
                          "siguiente sincronización.");
                break;
            }
            const JsonValue& payload = respuesta->object("payload");
            siguiente = suave(&payload, "NextToken");
            const JsonValue& ordenes = payload.array("Orders");
            run.paso("4");
            for (const JsonValue& orden : ordenes.items()) una(run, orden);
            // visto_ survives across pages, so this line appears on every page until the run's
            // first order is seen.
            if (!visto_) run.linea("No se encontraron resultados en el periodo indicado.");
            if (siguiente.empty()) break;
            ctx_.pump();
        }
    }

    // visto_ is set even for orders skipped below for status or a missing id.
    void una(OrderPull& run, const JsonValue& orden) {
        visto_ = true;
        const std::string id = suave(&orden, "AmazonOrderId");
        const std::string fecha = suave(&orden, "PurchaseDate");
        const std::string estado = suave(&orden, "OrderStatus");
        ordenActual_ = id;
        run.paso("5");
        // Cancelled and pending orders are only listed, each followed by a blank line, and no
        // document is written.
        if (estado == "Canceled" || estado == "Pending") {
            ctx_.mEventos.add("La venta " + text::citaRespuesta(id) +
                              (estado == "Canceled" ? " se encuentra cancelada." : " se encuentra pendiente."));
            ctx_.mEventos.add("");
            return;
        }
        run.paso("6");
        if (id.empty()) return;

        // The consignee's look-ups fail the whole run, the rest only this order: the run failure is
        // carried out of the routine's order frame and raised again there.
        std::exception_ptr falloCorrida;
        // OrderPull's order frame calls the lambda and uses the returned FinOrden to close the
        // order.
        run.orden(id, [&](OrderPull& r) {
            int64_t cliente = 0, direccion = 0;
            try {
                consignatario(r, orden, id, cliente, direccion);
            } catch (const std::exception&) {
                falloCorrida = std::current_exception();
                // Returning Rechazado lets the frame finish normally; the saved exception is
                // raised again just after, which fails the whole run.
                return FinOrden::Rechazado;
            }
            return documento(r, id, fecha, cliente, direccion);
        });
        if (falloCorrida) std::rethrow_exception(falloCorrida);
    }

    // The consignee is named after the order id, with a fixed address text and RFC; state falls
    // back to city.
    void consignatario(OrderPull& run, const JsonValue& orden, const std::string& id, int64_t& cliente, int64_t& direccion) {
        run.paso("7.1");
        const JsonValue* envio = orden.isObject() ? orden.find("ShippingAddress") : nullptr;
        run.paso("7.2");
        DatosConsignatario datos;
        datos.Tipo = a_.NueCliConsig;
        datos.NombreConsig = id;
        datos.Pais = text::trim(suave(envio, "CountryCode"));
        if (datos.Pais == "MX") datos.Pais = "México";
        datos.Estado = text::trim(suave(envio, "StateOrRegion"));
        datos.Ciudad = text::trim(suave(envio, "City"));
        datos.Cp = text::trim(suave(envio, "PostalCode"));
        if (datos.Estado.empty()) datos.Estado = datos.Ciudad;
        datos.Direccion = "N/A";
        datos.RFC = "XAXX010101000";
        datos.TipoClienteID = a_.TipoClienteID;
        run.paso("8");

        const std::string tipo = text::trim(a_.TipoDocto);
        cliente = a_.ClienteID;
        direccion = 0;
        // For O/V documents the client is ClienteIDVM with its main address when TipoClienteVM is
        // "C", and 0 otherwise. Other types look up an address named after the order under the
        // account's client.
        if (tipo == "O" || tipo == "V") {
            if (a_.TipoClienteVM == "C") {
                cliente = a_.ClienteIDVM;
                direccion = connectors::primerId(run.tr(),
                                                 "SELECT DIR_CLI_ID FROM DIRS_CLIENTES WHERE CLIENTE_ID = :CLIENTE_ID "
                                                 "AND ES_DIR_PPAL = 'S'",
                                                 {{"CLIENTE_ID", cliente}});
            } else {
                cliente = 0;
            }
        } else {
            direccion = connectors::direccionPorNombre(run.tr(), cliente, id);
        }
        run.paso("9");
        std::string error;
        // A new consignee is written only when no address was found; the writer fills cliente and
        // direccion.
        if (direccion == 0) run.escritor().Consignatario(datos, cliente, direccion, error);
        // A failure here is only a warning: the order goes on, and an address still 0 makes
        // escribe return Rechazado after staging its lines.
        if (direccion == 0 || !error.empty()) {
            ctx_.mEventos.add("Aviso: " + error);
            ctx_.mEventos.add(text::citaRespuesta(id));
            run.tr().rollbackToSavepoint("GUARDAR");
            addStoreLog(ctx_.gLogEvento, "Aviso: " + error);
            addStoreLog(ctx_.gLogEvento, text::citaRespuesta(id));
        }
        run.paso("10");
    }

    // Each order gets its own "GUARDAR" savepoint. Every exception of escribe is reported here and
    // turned into Rechazado, so only consignee failures end the run.
    FinOrden documento(OrderPull& run, const std::string& id, const std::string& fecha, int64_t cliente,
                       int64_t direccion) {
        run.tr().savepoint("GUARDAR");
        try {
            return escribe(run, id, fecha, cliente, direccion);
        } catch (const JsonError& e) {
            ctx_.mEventos.add("Error al recuperar datos de la venta :" + text::citaRespuesta(id) +
                              ", se procesará en la siguiente sincronización. ");
            addStoreLog(ctx_.gLogEvento, "Error al procesar documento " + text::citaRespuesta(id) + ": " + e.what());
        } catch (const std::exception& e) {
            ctx_.mEventos.add("Error al procesar documento OR:" + text::citaRespuesta(id) + "PASO: " + run.paso() +
                              "\r -> " + e.what());
            addStoreLog(ctx_.gLogEvento, "Error al procesar documento " + text::citaRespuesta(id) + ": " + e.what());
        }
        return FinOrden::Rechazado;
    }

    FinOrden escribe(OrderPull& run, const std::string& id, const std::string& fecha, int64_t cliente, int64_t direccion) {
        // The reply status is not checked; a body that is not JSON throws JsonError, which
        // documento reports as retried next time.
        db::Transaction& tr = run.tr();
        run.paso("11");
        run.lineaProgreso(id);
        run.paso("12");
        postRelevo(ctx_, "order_items.php", {{"TK", a_.RefreschToken}, {"ORDER", id}});
        const JsonValue respuesta = JsonValue::parse(ctx_.requests.gRespuesta);
        run.paso("13");
        const JsonValue& payload = respuesta.object("payload");
        run.paso("14");
        int encontrados = 0, faltantes = 0;
        for (const JsonValue& linea : payload.array("OrderItems").items()) {
            run.paso("15");
            const std::string itemId = linea.text("OrderItemId");
            const std::string sku = linea.text("SellerSKU");
            run.paso("16");
            const std::string skuLimpio = text::trim(sku);
            // A long SKU only warns here; the lookup below uses its first 20 characters.
            if (text::CuentaCaracteres(skuLimpio) > 20) ctx_.mEventos.add(kSkuLargo);
            const Decimal cantidad = linea.decimal("QuantityOrdered");
            run.paso("16.1");
            const Decimal precio = linea.object("ItemPrice").decimal("Amount");
            run.paso("16.2");
            const Decimal impuesto = linea.object("ItemTax").decimal("Amount");
            run.paso("16.3");
            const std::string titulo = text::trim(linea.text("Title"));
            // For example, price 232 and tax 37.12 for 2 units give a total of 269.12 and a unit
            // price of 134.5600, with 4 decimals and half-even rounding.
            const Decimal total = precio + impuesto;
            // Checked before the division; the throw rejects only this order, through documento.
            if (cantidad.isZero())
                throw std::runtime_error("La partida " + text::citaRespuesta(itemId) + " del pedido tiene 0 unidades; no es posible calcular su precio unitario.");
            connectors::compruebaUnidades(skuLimpio, cantidad);
            const Decimal unitario = total.divide(cantidad, 4, db::Rounding::HalfEven);

            run.paso("17");
            // An empty SKU skips the lookup; otherwise the first 20 characters of the untrimmed
            // SKU are matched against article keys.
            int64_t articulo = sku.empty() ? 0 : connectors::articuloPorClave(tr, text::CortaTexto(sku, 20));
            run.paso("18");
            // With CreaProdEnPed "S", an unmatched line is matched by its title (first 200
            // characters) and then created, but only when its SKU fits 20 characters.
            if (a_.CreaProdEnPed == "S" && articulo == 0) {
                run.paso("18.1");
                articulo = connectors::primerId(tr, "SELECT ARTICULO_ID FROM ARTICULOS WHERE NOMBRE = :NOMBRE",
                                                {{"NOMBRE", text::CortaTexto(titulo, 200)}});
                run.paso("19");
                if (articulo < 1) {
                    articulo = 0;
                    run.paso("19.1");
                    if (text::CuentaCaracteres(skuLimpio) <= 20) {
                        run.paso("19.2");
                        const int64_t creado = run.escritor().CreaArticulo(titulo, sku, itemId, "", unitario);
                        // A creation result below 1 leaves the line unmatched.
                        if (creado >= 1) articulo = creado;
                        run.paso("19.3");
                    } else {
                        ctx_.mEventos.add(kSkuLargo);
                        ctx_.mEventos.add("");
                    }
                }
            }
            // The loop goes on after a miss, so every missing line of the order gets listed.
            if (articulo == 0) {
                run.paso("19.5");
                ++faltantes;
                if (!skuLimpio.empty()) {
                    run.linea("  Artículo no encontrado en Ordaxis: ");
                    run.linea("    Nombre: " + text::citaRespuesta(titulo));
                    run.linea("    Clave:  " + text::citaRespuesta(sku));
                } else {
                    run.linea("  El Artículo no cuenta con SKU en Amazon: ");
                    run.linea("    Nombre: " + text::citaRespuesta(titulo));
                }
                continue;
            }
            run.paso("19.4");
            ++encontrados;
            // Matched lines are staged under the order id, with zero store commission.
            run.stage(id, FilaPreparada{.articuloId = articulo,
                                        .precioUnitario = unitario,
                                        .unidades = cantidad,
                                        .totalPartida = total,
                                        .comisionTienda = Decimal()});
        }
        run.paso("20");
        // One missing line rejects the whole order, and nothing is written for it.
        if (faltantes > 0 || encontrados < 1) {
            run.linea(kNotaAsociacion);
            return FinOrden::Rechazado;
        }
        // No commission is known for Amazon orders: the note always says $0.
        const std::string nota =
            "La comisión de Amazon fue agregada como descuento extra por el importe de $0 del pago " + fecha;
        // An address left at 0 by consignatario rejects the order here.
        if (direccion < 1) return FinOrden::Rechazado;

        const std::string tipo = text::trim(a_.TipoDocto);
        const bool puntoDeVenta = tipo == "O" || tipo == "V";
        // Only the four document types reach the writer.
        if (!puntoDeVenta && tipo != "P" && tipo != "R") return FinOrden::Rechazado;

        OrdenDocumento od;
        od.tiendaLineaId = run.tiendaLineaId;
        od.tienda = "AM";
        od.plataforma = "Amazon";
        od.tipoDocto = a_.TipoDocto;
        od.idTienda = id;
        od.tipoDescuento = "I";
        od.clienteId = cliente;
        od.dirCliId = direccion;
        for (const FilaPreparada& fila : run.staged(id))
            od.renglones.push_back(RenglonDocumento{fila.articuloId, fila.claveArticulo, fila.unidades,
                                                    fila.precioUnitario, Decimal(), fila.totalPartida});
        // Point-of-sale documents take the till, cashier and payment form; the other types take
        // series, warehouse, seller and shipping route.
        if (puntoDeVenta) {
            run.paso("20.1");
            // Without DsctoExtra "S", the description is empty for point of sale and the trimmed
            // order id otherwise.
            od.descripcion = a_.DsctoExtra == "S" ? nota : "";
            od.almacenId = 0;
            od.cajaId = a_.CajaID;
            od.cajeroId = a_.CajeroID;
            od.formaCobroId = a_.FormaCobro;
            od.etiquetaCobro = "AM";
            od.referencia = id;
            od.referencia2 = fecha;
        } else {
            run.paso("20.2");
            od.descripcion = a_.DsctoExtra == "S" ? nota : text::trim(id);
            od.ordenCompra = text::trim(id);
            od.serie = a_.Serie;
            od.almacenId = a_.IdAlmacen;
            od.vendedorId = run.vendedorPara(cliente);
            od.viaEmbarqueId = run.viaEmbarqueId();
            od.comprometerUnidades = a_.CompUni;
            od.registrarSerieLote = a_.AgregarSerieLote;
        }
        const ResultadoOrden r = run.escritor().EscribeOrden(od);
        // An order already written before is rejected without a line.
        if (r.estado == ResultadoOrden::Estado::YaProcesada) return FinOrden::Rechazado;
        if (!r.ok()) {
            // A failure on the header keeps the earlier step marker; any other failure moves it to
            // 20.3. The throw is reported by documento.
            if (r.paso != PasoOrden::Encabezado) run.paso("20.3");
            throw std::runtime_error(
                connectors::textoFalloEscritura(r, puntoDeVenta, "Ocurrió al agregar el detalle del pedido "));
        }
        ctx_.mEventos.add("Documento creado: " + r.folio);
        ctx_.mEventos.add("");
        return FinOrden::Escrito;
    }

    EngineContext& ctx_;
    const AmazonSettings& a_;
    std::string ordenActual_;
    bool visto_ = false;
};

}  // namespace

// Each call builds a fresh PullAmazon, so ordenActual_ and visto_ start clear.
connectors::ResultadoPull DocumentosAmazon(EngineContext& ctx, int lTipo) { return PullAmazon(ctx).run(lTipo); }

}  // namespace sorvex::engine::amazon
