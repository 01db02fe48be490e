/*
 * Pulls one Mercado Libre account's paid and confirmed orders into Ordaxis documents, and routes
 * the worker's catalog, article, duplicate and variant pushes to their account-aware functions.
 * PullMercadoLibre fills an OrderPull configuration with the account's texts, a check that copies
 * the validation ids, and an after-commit hook. The pull then calls recorre, which reads the order
 * count, walks the search pages of 50 and hands each order to procesa and then convierte.
 * convierte gathers the shipment, the commission, the staged lines, the customer and the address,
 * then writes the document, throwing when the writer fails. The mensajes_, atendidos_ and
 * escritas_ sets are reset per attempt so each pack is messaged once, and only after a commit.
 */
#include "engine/connectors/mercadolibre/mercadolibre_worker.h"

#include "engine/connectors/mercadolibre/mercadolibre_variants.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/connectors/common/json_reader.h"
#include "engine/connectors/common/order_document.h"
#include "engine/connectors/mercadolibre/mercadolibre_account.h"
#include "engine/connectors/mercadolibre/mercadolibre_articles.h"
#include "engine/connectors/mercadolibre/mercadolibre_items.h"
#include "engine/connectors/mercadolibre/mercadolibre_lines.h"
#include "engine/connectors/mercadolibre/mercadolibre_lookups.h"
#include "engine/core/document_writer.h"
#include "platform/net/http_client.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"
#include "shared/plain_id.h"

namespace sorvex::engine::mercadolibre {

using connectors::FinOrden;
using connectors::JsonValue;
using connectors::OrderPull;
using db::Decimal;

namespace {

// Zero amount with scale 4, used for empty discounts, shipping costs and line discounts.
const Decimal kCero(0, 4);
// Page size of the order search; the page count is derived from it.
constexpr int kPorPagina = 50;

// What differs between the accounts besides their settings record and store code.
struct DiferenciasCuenta {
    std::string_view sinConfiguracion;
};
// Indexed by cuenta - 1 for accounts 1 to 3; the texts differ only in trailing spaces.
constexpr DiferenciasCuenta kDiferencias[] = {
    {"No fue posible sincronizar documentos, revise su configuración.  "},
    {"No fue posible sincronizar documentos, revise su configuración. "},
    {"No fue posible sincronizar documentos, revise su configuración.  "},
};

// The values of one order read from the search results.
struct ValoresOrden {
    std::string orderId;  // order_id of the last payment; empty: the order has no payments
    std::string pagoId;   // id of the last payment, the order id when empty
    std::string pagos;    // every payment id, joined with ","
    std::string packId;   // pack_id, the order id when empty or absent
};

// An absent member gives an empty string; a present one gives its trimmed text.
std::string textoOpcional(const JsonValue& v, std::string_view nombre) {
    const JsonValue* m = v.find(nombre);
    return m ? text::trim(m->asText()) : std::string();
}

// Example: payments [{id:7, order_id:9}, {id:8, order_id:9}] give pagos "7,8", orderId "9", pagoId
// "8", and packId set to pack_id, or to "9" when pack_id is blank.
ValoresOrden leeValores(const JsonValue& orden) {
    ValoresOrden v;
    const JsonValue* lista = orden.find("payments");
    // Absent, null or empty payments leave every value empty, and procesa then skips the order.
    if (!lista || lista->isNull()) return v;
    const auto& pagos = lista->items();
    if (pagos.empty()) return v;
    for (const JsonValue& pago : pagos) {
        if (!v.pagos.empty()) v.pagos += ",";
        v.pagos += textoOpcional(pago, "id");
    }
    v.orderId = textoOpcional(pagos.back(), "order_id");
    v.pagoId = textoOpcional(pagos.back(), "id");
    if (v.pagoId.empty()) v.pagoId = v.orderId;
    // A pack_id that cannot be read as text is treated as empty, which then falls back to the
    // order id.
    try {
        v.packId = orden.text("pack_id");
    } catch (const std::exception&) {
        v.packId.clear();
    }
    if (text::trimView(v.packId).empty()) v.packId = v.orderId;
    return v;
}

// An amount in the shortest form: 30.50 gives "30.5", 99.0000 gives "99".
std::string textoGeneral(const Decimal& importe) {
    // Zeros are trimmed only when there is a decimal point, so "100" keeps its zeros.
    std::string texto = importe.toString();
    if (texto.find('.') != std::string::npos) {
        texto.erase(texto.find_last_not_of('0') + 1);
        if (texto.back() == '.') texto.pop_back();
    }
    return texto;
}

// The writer's failure as the per-order line tells it.
std::string textoFallo(const ResultadoOrden& r, bool puntoDeVenta) {
    // Point-of-sale documents change the Detalle text (the bare error) and the Terminar text
    // ("documento" instead of "factura").
    switch (r.paso) {
        case PasoOrden::Encabezado: return "Inicio del documento: " + r.error;
        case PasoOrden::Detalle:
            return puntoDeVenta ? r.error : "Ocurrió un error al agregar el detalle del pedido \rError: " + r.error;
        case PasoOrden::Folio: return "Ocurrió un error al aplicar el documento. \rError: " + r.error;
        case PasoOrden::Terminar:
            return puntoDeVenta ? "Ocurrió un error al aplicar el documento. \rError: " + r.error
                                : "Ocurrió un error al aplicar la factura. \rError: " + r.error;
        default: return r.error;
    }
}

// The customer's main address, 0 when none.
int64_t direccionPrincipal(db::Transaction& tr, int64_t clienteId) {
    // FIRST 1 keeps a single address if the customer has more than one marked as main.
    db::Query q(tr, "SELECT FIRST 1 DIR_CLI_ID FROM DIRS_CLIENTES WHERE CLIENTE_ID = :CLIENTE_ID AND ES_DIR_PPAL = 'S'");
    q.setParam("CLIENTE_ID", clienteId);
    q.execute();
    return q.next() ? q.field(0).asInt() : 0;
}

class PullMercadoLibre {
public:
    // cuentaML's result is dereferenced here, so the entry point rejects an account without
    // settings before constructing the pull.
    PullMercadoLibre(EngineContext& ctx, int cuenta)
        : ctx_(ctx), cuenta_(cuenta), s_(*cuentaML(ctx, cuenta)), tienda_(storeCode(StoreKind::MercadoLibre, cuenta)) {}

    connectors::ResultadoPull run(int lTipo) {
        connectors::PullConfig config;
        config.cuenta = {tienda_, s_.ClienteID, s_.TipoDocto};
        config.textos.plataforma = std::string(textos::kPlataforma);
        config.textos.sinConfiguracion = std::string(kDiferencias[cuenta_ - 1].sinConfiguracion);
        config.textos.tiempoAgotado = std::string(textos::kTiempoAgotado);
        config.opciones.intentos = kIntentosPedidos;
        config.opciones.bitacoraTienda = true;
        config.descripciones = &descripciones_;
        // The buyer messages go out right after the commit: a restarted or rolled-back attempt sends
        // none, and the attempt that commits messages each pack it wrote an order of once, unless an
        // order of that pack had been written by an earlier run (which messaged it then).
        config.trasConfirmar = [this](OrderPull&) {
            for (const std::string& pack : mensajes_)
                if (!atendidos_.contains(pack)) NotificacionPushML(ctx_, pack, s_.MensajePushML, cuenta_);
            mensajes_.clear();
        };
        // Returns true in every case; a validation problem travels in the error text, together
        // with the store line, price, warehouse and warehouse option ids it sets.
        config.verificar = [this](OrderPull& pull, std::string& error) {
            const ValidacionML v = ValidacionesMercadoLibre(ctx_, cuenta_);
            pull.tiendaLineaId = v.IdMercadoLibre;
            pull.precioId = v.PrecioID;
            pull.almacenId = v.AlmacenId;
            pull.opcionAlmacen = v.OpcionAlm;
            error = v.Error;
            return true;
        };
        OrderPull pull(ctx_, std::move(config));
        return pull.run(lTipo, [this](OrderPull& p) { recorre(p); });
    }

private:
    // The seller and the token, percent-encoded, for the shipment query.
    std::string consultaCuenta() const {
        return "seller=" + net::percentEncode(s_.UserID) + "&access_token=" + net::percentEncode(s_.Access_token);
    }

    // An attempt starts from empty sets, so a restarted attempt neither messages nor counts the
    // packs of the one before.
    void recorre(OrderPull& pull) {
        mensajes_.clear();
        atendidos_.clear();
        escritas_.clear();
        // Without a token (the check could not get one) nothing is requested.
        if (text::trimView(s_.Access_token).empty()) return;
        // The range covers whole days, from 00:00:00 of the start date to 23:59:59 of the end
        // date, at offset -00:00.
        const std::string periodo =
            "orders/search?seller=" + net::percentEncode(s_.UserID) +
            "&order.date_created.from=" + net::percentEncode(pull.fechaIni() + "T00:00:00.000-00:00") +
            "&order.date_created.to=" + net::percentEncode(pull.fechaFin() + "T23:59:59.000-00:00");
        const std::string estado = "&order.status=confirmed,paid&access_token=" + net::percentEncode(s_.Access_token);

        // A count that cannot be read gives one page; the orders past it wait for a later run.
        const std::string conteo = ctx_.requests.GetGenerico(urlML(periodo + "&offset=0&limit=1" + estado));
        int total = 0;
        bool totalLeido = false;
        try {
            const std::string texto = JsonValue::parse(conteo).object("paging").trimmed("total");
            // The whole text must parse and be non-negative; "12x" or "-1" count as unread.
            const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), total);
            totalLeido = error == std::errc() && fin == texto.data() + texto.size() && total >= 0;
        } catch (const connectors::JsonError&) {
            totalLeido = false;
        }
        if (!totalLeido) {
            total = 0;
            pull.linea(
                "No fue posible leer el total de ventas del periodo en Mercado libre; solo se consulta la primera "
                "página y las demás ventas quedan para una siguiente sincronización.");
        }

        bool visto = false;
        // A total of 120 gives 3 pages (offsets 0, 50 and 100). A total of 100 also gives 3, the
        // last one empty. A total of 0, or an unread total, gives 1.
        const int paginas = total / kPorPagina + 1;
        for (int p = 0; p < paginas; ++p) {
            const std::string cuerpo = ctx_.requests.GetGenerico(urlML(periodo + "&offset=" + std::to_string(p * kPorPagina) +
                                                                       "&limit=" + std::to_string(kPorPagina) + estado));
            const auto pagina = JsonValue::tryParse(cuerpo);
            if (pagina && pagina->isObject()) {
                for (const JsonValue& orden : pagina->array("results").items()) {
                    visto = true;
                    procesa(pull, orden);
                }
                // visto carries over pages, so the no-results line repeats only until some page
                // has had an order.
                if (!visto) pull.linea(std::string(textos::kSinResultados));
            } else {
                // An unreadable page is logged and skipped; the next pages are still requested.
                pull.linea("No fue posible leer la página " + std::to_string(p + 1) + " de " +
                           std::to_string(paginas) +
                           " de ventas de Mercado libre; sus ventas quedan para una siguiente sincronización.");
            }
            ctx_.pump();
        }
    }

    void procesa(OrderPull& pull, const JsonValue& orden) {
        ValoresOrden v;
        try {
            v = leeValores(orden);
        } catch (const std::exception& e) {
            // The order's id goes in the failure line only when the order is an object.
            pull.falloOrden(orden.isObject() ? textoOpcional(orden, "id") : std::string(), e.what());
            return;
        }
        // An order without payments is skipped without a line.
        if (v.orderId.empty()) return;  // no payments: not an order to write
        if (!esIdSimple(v.orderId)) {
            pull.falloOrden(v.orderId, std::string(textos::kOrdenNoValida));
            return;
        }
        const connectors::DesenlaceOrden desenlace =
            pull.orden(v.orderId, [&](OrderPull& p) { return convierte(p, orden, v); });
        // An order marked before this run (not one this attempt wrote, seen again on a later page).
        if (desenlace == connectors::DesenlaceOrden::YaProcesada && !escritas_.contains(v.orderId))
            atendidos_.insert(text::trim(v.packId));
    }

    FinOrden convierte(OrderPull& pull, const JsonValue& orden, const ValoresOrden& v) {
        const bool descuentoExtra = s_.DsctoExtra == "S";

        // Shipment: Mercado Full and the shipping cost. A shipment refused for good (404, another 4xx)
        // or without a shipping option makes a normal order; one that could not be read for the moment
        // fails the order, which a later run writes to the right customer and warehouse.
        bool full = false;
        Decimal costoEnvio = kCero;
        // A shipment that cannot be parsed gives nothing, which leaves a normal order with zero
        // shipping cost.
        const auto envio = JsonValue::tryParse(ConsultaOrdenML(
            ctx_, urlML("orders/" + v.orderId + "/shipments?" + consultaCuenta()), "el envío de la venta"));
        try {
            if (envio && envio->isObject()) {
                full = envio->trimmed("logistic_type") == "fulfillment";
                if (descuentoExtra) costoEnvio = CostoEnvioML(*envio);
            }
        } catch (const std::exception&) {
            full = false;
        }
        // Mercado Full applies only when the account uses it, whatever the logistic type says.
        if (s_.UsaMercadoFull != "S") full = false;

        // The commission is computed over every payment id and the shipping cost, and only with
        // the extra discount turned on.
        const Decimal comision = descuentoExtra ? ComisionML(ctx_, cuenta_, v.pagos, costoEnvio) : kCero;

        pull.lineaProgreso(v.orderId);
        // PreparaLineasML hands each prepared row to the callback, which stages it under the order
        // id for the rows loop below.
        const LineasML lineas = PreparaLineasML(ctx_, pull.escritor(), cuenta_, s_.CreaProdEnPed == "S", v.orderId,
                                                orden, [&](const connectors::FilaPreparada& fila) {
                                                    pull.stage(v.orderId, fila);
                                                });
        // Any unmatched article, or no matched line at all, rejects the order with the association
        // line.
        if (lineas.faltantes > 0 || lineas.encontradas == 0) {
            pull.linea(std::string(textos::kAsociar));
            return FinOrden::Rechazado;
        }

        const std::string tipo = text::trim(s_.TipoDocto);
        // O and V are point-of-sale documents; P and R are the other two types the writer accepts.
        const bool puntoDeVenta = tipo == "O" || tipo == "V";
        // Only the four document types reach the writer; any other leaves the order silently.
        if (!puntoDeVenta && tipo != "P" && tipo != "R") return FinOrden::Rechazado;

        DatosConsignatario datos;
        BuscaDatosClienteMercLib(ctx_, cuenta_, v.orderId, datos);
        // Without a consignee name, the contact name is used, both for the address lookup and for
        // a new consignee.
        if (text::trimView(datos.NombreConsig).empty()) datos.NombreConsig = datos.Contacto;

        // Customer and address.
        int64_t cliente = full ? s_.ClienteFullID : s_.ClienteID;
        const int64_t almacenVentas = full ? s_.AlmacenFullID : s_.IdAlmacen;
        int64_t dirCliId = 0;
        // At the point of sale, customer type "C" uses the configured customer and its main
        // address. Any other type leaves customer and address at 0, which sends the order through
        // consignee creation.
        if (puntoDeVenta) {
            if (s_.TipoClienteVM == "C") {
                cliente = s_.ClienteIDVM;
                dirCliId = direccionPrincipal(pull.tr(), cliente);
            } else {
                cliente = 0;
            }
        } else {
            dirCliId = connectors::direccionPorNombre(pull.tr(), cliente, datos.NombreConsig);
        }
        std::string errorDir;
        // Without an address, a consignee is created with the generic RFC and without second phone
        // or neighborhood; it sets either dirCliId or errorDir.
        if (dirCliId == 0) {
            datos.Tipo = s_.NueCliConsig;
            datos.Tel2.clear();
            datos.RFC = "XAXX010101000";
            datos.Colonia.clear();
            datos.TipoClienteID = s_.TipoClienteID;
            pull.escritor().Consignatario(datos, cliente, dirCliId, errorDir);
        }
        // Still no address, or an error from the creation, rejects the order with the warning and
        // the quoted consignee name.
        if (dirCliId == 0 || !errorDir.empty()) {
            pull.linea("Aviso: " + errorDir);
            pull.linea(text::citaRespuesta(datos.NombreConsig));
            return FinOrden::Rechazado;
        }

        // The document.
        OrdenDocumento od;
        od.tiendaLineaId = pull.tiendaLineaId;
        od.tienda = tienda_;
        od.plataforma = std::string(textos::kPlataforma);
        od.tipoDocto = s_.TipoDocto;
        od.idTienda = v.orderId;
        // Example: a commission of 30.50 on payment 8 gives "... por el importe de $30.5 del pago
        // 8". Without the discount, non-point-of-sale documents carry the order id, and
        // point-of-sale ones carry no description.
        if (descuentoExtra)
            od.descripcion = "La comisión de Mercado libre fue agregada como descuento extra por el importe de $" +
                             textoGeneral(comision) + " del pago " + v.pagoId;
        else if (!puntoDeVenta)
            od.descripcion = v.orderId;
        od.descuento = comision;
        od.tipoDescuento = "I";
        od.clienteId = cliente;
        od.dirCliId = dirCliId;
        for (const connectors::FilaPreparada& fila : pull.staged(v.orderId)) {
            connectors::compruebaUnidades(fila.claveArticulo, fila.unidades);
            od.renglones.push_back(RenglonDocumento{fila.articuloId, fila.claveArticulo, fila.unidades,
                                                    fila.precioUnitario, kCero, fila.totalPartida});
        }
        const std::string pack = text::trim(v.packId);
        if (puntoDeVenta) {
            // The point-of-sale warehouse is the Full warehouse for Full orders, and 0 otherwise.
            od.almacenFullId = od.almacenId = full ? s_.AlmacenFullID : 0;
            od.cajaId = s_.CajaID;
            od.cajeroId = s_.CajeroID;
            od.formaCobroId = s_.FormaCobro;
            od.etiquetaCobro = "M";
            od.referencia = pack;
            od.referencia2 = v.pagoId;
        } else {
            od.almacenId = almacenVentas;
            od.serie = s_.Serie;
            od.ordenCompra = pack;
            od.vendedorId = pull.vendedorPara(cliente);
            od.viaEmbarqueId = pull.viaEmbarqueId();
            od.comprometerUnidades = s_.CompUni;
            od.registrarSerieLote = s_.AgregarSerieLote;
        }

        const ResultadoOrden r = pull.escritor().EscribeOrden(od);
        // An order the writer finds already processed is rejected, while any other writer failure
        // throws its text so the pull records the order as failed.
        if (r.estado == ResultadoOrden::Estado::YaProcesada) return FinOrden::Rechazado;
        if (!r.ok()) throw std::runtime_error(textoFallo(r, puntoDeVenta));

        ctx_.mEventos.add(std::string(textos::kDocumentoCreado) + r.folio);
        escritas_.insert(v.orderId);
        // Each pack is queued for a buyer message once per attempt, and only when notifications
        // are set to "S".
        if (s_.NotPushML == "S" && std::find(mensajes_.begin(), mensajes_.end(), pack) == mensajes_.end())
            mensajes_.push_back(pack);
        // An empty event line separates orders in the log.
        ctx_.mEventos.add("");
        return FinOrden::Escrito;
    }

    EngineContext& ctx_;
    int cuenta_;
    MercadoLibreSettings& s_;
    std::string tienda_;
    // It is declared after ctx_, so ctx_ is already bound when it is built.
    DescripcionesML descripciones_{ctx_};
    // This attempt's packs: those it wrote an order of (to message after the commit, each once), those
    // with an order marked before the run (messaged by that run), and the orders it wrote.
    std::vector<std::string> mensajes_;
    std::set<std::string> atendidos_;
    std::set<std::string> escritas_;
};

}  // namespace

// An account without settings is refused before the pull is built.
connectors::ResultadoPull DocumentosMercadoLibre(EngineContext& ctx, int cuenta, int lTipo) {
    if (!cuentaML(ctx, cuenta)) throw std::invalid_argument("Cuenta de Mercado Libre fuera de rango.");
    return PullMercadoLibre(ctx, cuenta).run(lTipo);
}

// Each worker step discards its function's result and returns false.
bool MercadoLibreWorker::Documentos(int lTipo) {
    DocumentosMercadoLibre(ctx_, cuenta_, lTipo);
    return false;
}

bool MercadoLibreWorker::Catalogos(const db::Timestamp& fechaCorte) {
    CatalogosMercadoLibre(ctx_, cuenta_, fechaCorte, ListadosML::Catalogos);
    return false;
}

bool MercadoLibreWorker::Articulos(const std::optional<db::Timestamp>& fechaCorte) {
    // Without a cut-off, every change since 1900-01-01 is taken.
    ArticulosMercadoLibre(ctx_, cuenta_, fechaCorte.value_or(db::Timestamp::date(1900, 1, 1)));
    return false;
}

bool MercadoLibreWorker::Duplicados(const db::Timestamp& fechaCorte) {
    CatalogosMercadoLibre(ctx_, cuenta_, fechaCorte, ListadosML::Duplicados);
    return false;
}

bool MercadoLibreWorker::Variantes(const db::Timestamp& fechaCorte) {
    VariantesMercadoLibre(ctx_, cuenta_, fechaCorte);
    return false;
}

}  // namespace sorvex::engine::mercadolibre
