/*
 * Writes one incoming store order into the ERP's tables, all through the single transaction held
 * by EscritorDocumentos. Types O and V become a point-of-sale document; types P and R become a
 * sales document. EscribeOrden runs the steps in a fixed order: the duplicate check, the optional
 * consignee, the header, one detail row per line plus an optional freight row, then the finishing
 * step, and last the processed mark. Every step returns zero, false or an error string, and
 * escribeOrden turns that into a failed result that names the step. Folios come from counters
 * advanced with UPDATE … RETURNING and are built into at most nine characters. Serial or batch
 * breakdowns and kit components follow each detail row, and CreaArticulo creates catalogue
 * articles on its own.
 */
#include "engine/core/document_writer.h"

#include <charconv>
#include <exception>
#include <stdexcept>

#include "engine/core/store_settings.h"
#include "platform/text/reply_quote.h"
#include "shared/crea_articulo.h"
#include "shared/gencatid.h"
#include "shared/text_cleaning.h"

namespace sorvex::engine {

namespace {

using db::Decimal;

const Decimal kCero = Decimal::fromInt(0);
// kCien turns a discount-to-gross ratio into a percentage in CreaDetallePV and DetallePedido.
const Decimal kCien = Decimal::fromInt(100);

// Ids of zero or below become SQL NULL, so optional references such as seller or shipping route
// stay empty instead of pointing at id 0.
db::Value idONulo(int64_t id) { return id > 0 ? db::Value(id) : db::Value(); }

// Returns the first column of the first row, or 0 when the query returns nothing. Callers read 0
// as "not found", so a real id of 0 looks the same as a missing row.
int64_t primerId(db::Query& q) {
    q.execute();
    if (!q.next()) return 0;
    const int64_t id = q.field(0).asInt();
    q.close();
    return id;
}

// Same as primerId but for text: an empty string when there is no row.
std::string primerTexto(db::Query& q) {
    q.execute();
    if (!q.next()) return {};
    std::string texto = q.field(0).asString();
    q.close();
    return texto;
}

// The discount columns of a header: an amount ('I') or a percentage, or none.
struct DescuentoEncabezado {
    std::string tipo;
    Decimal porcentaje;
    Decimal importe;
};

// A positive discount goes to importe when the type is "I" and to porcentaje for any other type.
// Zero or negative gives "P" with both values zero. Example: 15 with "I" gives {"I", 0, 15}; 15
// with "X" gives {"P", 15, 0}.
DescuentoEncabezado descuentoEncabezado(const Decimal& descuento, const std::string& tipoDescuento) {
    if (descuento > kCero) {
        if (tipoDescuento == "I") return {"I", kCero, descuento};
        return {"P", descuento, kCero};
    }
    return {"P", kCero, kCero};
}

// A folio's series may have up to three characters and the counter must fit the room left. Point-of-
// sale folios upper-case the series; sales folios keep it as the series row has it.
std::string folioDeSerie(const std::string& serie, int64_t consecutivo, bool mayusculas = true) {
    // A series of four or more characters is refused here with a message. RellenaFolio would only
    // return an empty string for it.
    if (CuentaCaracteres(serie) >= 4)
        throw std::runtime_error("La serie \"" + text::citaRespuesta(serie) +
                                 "\" tiene más de tres caracteres; el folio no puede formarse.");
    // Callers pass the value the counter held before their own increment. A negative one is
    // refused here rather than turned into a folio with a minus sign.
    if (consecutivo < 0)
        throw std::runtime_error("El consecutivo " + std::to_string(consecutivo) + " de la serie \"" +
                                 text::citaRespuesta(serie) + "\" no es válido.");
    // RellenaFolio upper-cases the series and pads the digits with zeros to fill nine characters.
    std::string folio = RellenaFolio(serie, consecutivo);
    // For sales folios the upper-cased prefix is swapped back for the series as stored. Example:
    // series "ab" with counter 42 gives "AB0000042", which becomes "ab0000042".
    if (!mayusculas) folio.replace(0, MayusculasCorta(serie, 3).size(), serie);
    // Padding only fills up to nine characters; it never cuts digits. A counter longer than the
    // room left therefore gives a longer folio, which is refused here. Example: "ABC" leaves six
    // digits, so 1234567 would give the ten-character "ABC1234567".
    if (CuentaCaracteres(folio) > 9)
        throw std::runtime_error("El consecutivo " + std::to_string(consecutivo) + " de la serie \"" +
                                 text::citaRespuesta(serie) + "\" no cabe en un folio de 9 caracteres.");
    return folio;
}

// "dd/mm/yyyy" (the system's short date format) or "yyyy-mm-dd"; nullopt when it does not convert.
std::optional<db::Timestamp> leeFecha(const std::string& texto) {
    const std::string t = Recorta(texto);
    if (t.empty()) return std::nullopt;
    // Text without a slash goes to Timestamp::parse, and any time part is dropped.
    if (t.find('/') == std::string::npos) {
        auto fecha = db::Timestamp::parse(t);
        if (!fecha) return std::nullopt;
        return fecha->dateOnly();
    }
    int partes[3] = {0, 0, 0};
    size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        // The first two parts end at the next '/', and the third runs to the end of the text. A
        // missing slash or an empty part, as in "1//2024", gives nullopt.
        const size_t fin = i < 2 ? t.find('/', pos) : t.size();
        if (fin == std::string::npos || fin == pos) return std::nullopt;
        // from_chars must use up the whole part. So "1a", " 1" or a third part like "2024/5" (from
        // "01/02/2024/5") are rejected.
        auto r = std::from_chars(t.data() + pos, t.data() + fin, partes[i]);
        if (r.ec != std::errc() || r.ptr != t.data() + fin) return std::nullopt;
        pos = fin + 1;
    }
    // The parts are passed in reverse order, year first, because the text is day/month/year.
    db::Timestamp fecha = db::Timestamp::date(partes[2], partes[1], partes[0]);
    // A combination that isValid rejects gives nullopt, the same as unreadable text.
    if (!fecha.isValid()) return std::nullopt;
    return fecha;
}

// The same value without trailing decimal zeros (2.00000 -> 2), so products of quantities and
// prices keep a small scale.
Decimal sinCerosFinales(Decimal valor) {
    // A Decimal is read as an integer of units plus a scale. Each trailing zero digit removes one
    // factor of ten and lowers the scale by one.
    int64_t unidades = valor.units();
    int escala = valor.scale();
    // Example: 2.50000 is 250000 at scale 5 and becomes 25 at scale 1, which is 2.5. Zero at any
    // scale ends as 0 at scale 0. A value at scale 0 is returned unchanged.
    while (escala > 0 && unidades % 10 == 0) {
        unidades /= 10;
        --escala;
    }
    return Decimal(unidades, escala);
}

// A quantity for a message: no trailing zeros ("3", "2.5").
std::string textoCantidad(const Decimal& cantidad) {
    std::string texto = cantidad.toString();
    // Zeros are trimmed only after a decimal point, so "100" stays as it is. "2.500" becomes "2.5"
    // and "3.000" becomes "3".
    if (texto.find('.') != std::string::npos) {
        while (texto.back() == '0') texto.pop_back();
        if (texto.back() == '.') texto.pop_back();
    }
    return texto;
}

}  // namespace

std::string RellenaFolio(std::string_view Serie, int64_t Consecutivo) {
    // Characters, not bytes: the folio column holds ISO-8859-1, where "Ñ" is one character.
    const size_t largoSerie = CuentaCaracteres(Serie);
    // A series of four or more characters gives an empty folio. folioDeSerie turns that case into
    // an error before it gets here.
    if (largoSerie >= 4) return {};
    // Only the first three characters are kept, upper-cased.
    std::string folio = MayusculasCorta(Serie, 3);
    const std::string digitos = std::to_string(Consecutivo);
    // The number of digits is nine minus the length of the series. Example: series "A" with
    // counter 7 gives width 8 and "A00000007". An empty series gives nine digits.
    const size_t ancho = 9 - largoSerie;
    if (digitos.size() < ancho) folio.append(ancho - digitos.size(), '0');
    return folio + digitos;
}

EscritorDocumentos::EscritorDocumentos(db::Transaction& tr, EventLog& eventos, OpcionesEscritor opciones)
    : tr_(tr), eventos_(eventos), opciones_(std::move(opciones)) {
    // With no clock supplied, HoraLocal is used, so every later opciones_.reloj() call can be made
    // without a check.
    if (!opciones_.reloj) opciones_.reloj = HoraLocal;
}

// ---------------------------------------------------------------------------------------------
// The whole order

ResultadoOrden EscritorDocumentos::EscribeOrden(const OrdenDocumento& o) {
    // Exceptions that escape escribeOrden, for example from building a message, become an error
    // with no step or state set.
    try {
        return escribeOrden(o);
    } catch (const std::exception& e) {
        // Every step reports its own failures; this only keeps the promise of no exceptions.
        ResultadoOrden r;
        r.error = e.what();
        return r;
    }
}

ResultadoOrden EscritorDocumentos::escribeOrden(const OrdenDocumento& o) {
    // The result starts with the order's own customer and address. Consignatario may replace both
    // before they are checked.
    ResultadoOrden r;
    r.clienteId = o.clienteId;
    r.dirCliId = o.dirCliId;
    // Marks the result Fallida, stores the step and the message, and returns a copy of r. Any id
    // or folio already filled in goes back with the failure.
    auto falla = [&r](PasoOrden paso, std::string error) {
        r.estado = ResultadoOrden::Estado::Fallida;
        r.paso = paso;
        r.error = std::move(error);
        return r;
    };

    try {
        // revisada_ is set by OrdenRevisada. When it names this same pair, the duplicate query is
        // skipped. It is cleared either way, so it only ever covers the next order.
        const bool revisada = revisada_ && revisada_->first == o.tiendaLineaId && revisada_->second == o.idTienda;
        revisada_.reset();
        // An order already marked is reported as YaProcesada, not as a failure, and nothing is
        // written.
        if (!revisada && YaProcesada(o.tiendaLineaId, o.idTienda)) {
            r.estado = ResultadoOrden::Estado::YaProcesada;
            return r;
        }
    } catch (const std::exception& e) {
        // A database error during the duplicate check fails the order under the Registro step.
        return falla(PasoOrden::Registro, e.what());
    }

    std::string error;
    if (o.consignatario) {
        // The consignee step resolves or creates the customer and address into r. Failure is
        // judged by the error text, not by the return value.
        Consignatario(*o.consignatario, r.clienteId, r.dirCliId, error);
        if (!error.empty()) return falla(PasoOrden::Cliente, error);
    }
    // A document always belongs to a customer address: without one (a customer option that is neither
    // 'C' nor 'N', or an order that brings neither an address nor a consignee) nothing is written and
    // the order gets no processed mark, so a later run can write it once the setting is right.
    if (r.dirCliId <= 0)
        return falla(PasoOrden::Cliente,
                     "El pedido " + o.idTienda +
                         " no tiene dirección de cliente; no se escribió el documento. Revise la opción de "
                         "cliente de la tienda en el configurador.");

    const std::string tipo = Recorta(o.tipoDocto);
    // Freight is added only with an article id of 1 or more and a positive amount.
    const bool hayFlete = o.fleteArticuloId >= 1 && o.fleteImporte > kCero;
    // The freight row is one unit at its full amount with no discount.
    const Decimal uno = Decimal::fromInt(1);

    if (tipo == "O" || tipo == "V") {
        // The header writes its folio into r.folio, so the final mark carries the point-of-sale
        // folio.
        r.doctoId = CrearEncabezadoPV(o.idTienda, o.tipoDocto, o.descripcion, o.tipoDescuento, o.cajaId, o.cajeroId,
                                      r.clienteId, r.dirCliId, o.almacenFullId, o.descuento, r.folio, error);
        if (r.doctoId <= 0) return falla(PasoOrden::Encabezado, error);
        // The step stops at the first row that fails; rows written before it are not removed here.
        for (const RenglonDocumento& renglon : o.renglones) {
            if (CreaDetallePV(renglon.claveArticulo, r.doctoId, renglon.articuloId, o.almacenId, renglon.unidades,
                              renglon.precioUnitario, renglon.importeTotal, renglon.descuento, error) <= 0)
                return falla(PasoOrden::Detalle, error);
        }
        // The freight row comes after the order lines, so it is the last detail row of the
        // document.
        if (hayFlete && CreaDetallePV(o.fleteClave, r.doctoId, o.fleteArticuloId, o.almacenId, uno, o.fleteImporte,
                                      o.fleteImporte, kCero, error) <= 0)
            return falla(PasoOrden::Detalle, error);
        // The trimmed type decides whether payments are written (V) or the document is only
        // applied (O).
        if (!TerminaOrdenVenta(r.doctoId, o.formaCobroId, o.referencia, o.referencia2, tipo, o.etiquetaCobro, error))
            return falla(PasoOrden::Terminar, error);
    } else if (tipo == "P" || tipo == "R") {
        // This header leaves a temporary folio in r.folio; the series folio replaces it later in
        // the flow.
        r.doctoId = EncabezadoVentas(o.tienda, o.serie, o.descripcion, o.ordenCompra, o.fechaVigenciaEntrega, tipo,
                                     o.tipoDescuento, r.clienteId, r.dirCliId, o.almacenId, o.vendedorId,
                                     o.viaEmbarqueId, o.descuento, error, r.folio, o.opcionClienteShopifyCta1,
                                     o.conservarDirPrincipal);
        if (r.doctoId <= 0) return falla(PasoOrden::Encabezado, error);
        for (const RenglonDocumento& renglon : o.renglones) {
            // DetallePedido takes the discount before the line total, the reverse of
            // CreaDetallePV's order.
            if (DetallePedido(r.doctoId, renglon.articuloId, o.almacenId, renglon.unidades, renglon.precioUnitario,
                              renglon.descuento, renglon.importeTotal, renglon.claveArticulo, o.comprometerUnidades,
                              o.registrarSerieLote, error) <= 0)
                return falla(PasoOrden::Detalle, error);
        }
        if (hayFlete && DetallePedido(r.doctoId, o.fleteArticuloId, o.almacenId, uno, o.fleteImporte, kCero,
                                      o.fleteImporte, o.fleteClave, o.comprometerUnidades, o.registrarSerieLote,
                                      error) <= 0)
            return falla(PasoOrden::Detalle, error);
        // AsignaFolioFacVe returns an empty string on failure, so the error text is the only sign
        // that it failed.
        r.folio = AsignaFolioFacVe(r.doctoId, o.serie, tipo, error);
        if (!error.empty()) return falla(PasoOrden::Folio, error);
        // The "N" is passed as the SoloLectura argument of the totals procedure; the update also
        // replaces the temporary folio with the series folio.
        if (!AplicaDoctoVe(r.doctoId, "N", r.folio, error)) return falla(PasoOrden::Terminar, error);
    } else {
        // Any other type, including an empty one, fails before anything is written.
        return falla(PasoOrden::Encabezado, "El tipo de documento \"" + o.tipoDocto +
                                                "\" no es válido; use O, V, P o R en el configurador.");
    }

    // The processed mark is written last. An order that fails at any earlier step gets no mark and
    // is tried again on a later run. The type is recorded untrimmed, as it came in the order.
    if (!RegistroDoctos(o.tiendaLineaId, o.idTienda, r.folio, o.tipoDocto, o.plataforma, error))
        return falla(PasoOrden::Registro, error);
    r.estado = ResultadoOrden::Estado::Escrita;
    return r;
}

bool EscritorDocumentos::YaProcesada(int64_t IdTiendaBase, const std::string& OV_EnTienda) {
    // Any row for the pair of store line and store order id counts as processed. Query errors
    // propagate to escribeOrden, which reports them as the Registro step.
    db::Query q(tr_,
                "SELECT FIRST 1 VENTA_PROCESADA_ID FROM ZELTAR_VENTAS_PROCESADAS "
                "WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID AND ID_TIENDA = :ID_TIENDA");
    q.setParam("TIENDA_LINEA_ID", IdTiendaBase);
    q.setParam("ID_TIENDA", OV_EnTienda);
    q.execute();
    const bool hay = q.next();
    q.close();
    return hay;
}

void EscritorDocumentos::OrdenRevisada(int64_t IdTiendaBase, const std::string& OV_EnTienda) {
    // A caller that has just checked an order with YaProcesada can spare escribeOrden the same
    // query for that order.
    revisada_.emplace(IdTiendaBase, OV_EnTienda);
}

bool EscritorDocumentos::Consignatario(const DatosConsignatario& datos, int64_t& ClienteID, int64_t& DirCliId,
                                       std::string& Errordir) {
    // Uses the writer's own transaction and clock, so a new customer or address falls inside the
    // same savepoint as the document.
    return engine::Consignatario(tr_, datos, ClienteID, DirCliId, Errordir, opciones_.reloj);
}

// ---------------------------------------------------------------------------------------------
// Ids and shared rules

int64_t EscritorDocumentos::GenIdDoc() {
    // One generator serves headers, detail rows, payments and breakdown rows alike. Its value is
    // read from the DOCTO_ID output.
    db::Query q(tr_, "EXECUTE PROCEDURE GEN_DOCTO_ID");
    q.execute();
    return q.field("DOCTO_ID").asInt();
}

// Takes the branch linked to the warehouse through the branch catalogue. Without one it falls back
// to the first row of SUCURSALES, and to 0 when there are no branches.
int64_t EscritorDocumentos::SucursalAlmacen(int64_t almacenId) {
    db::Query q(tr_,
                "SELECT FIRST 1 A.SUCURSAL_ID FROM SUCURSALES_CATALOGOS A "
                "INNER JOIN SUCURSALES_CATALOGOS_DET B ON (A.SUCURSAL_CATALOGO_ID = B.SUCURSAL_CATALOGO_ID) "
                "WHERE ELEMENTO_ID = :ALMACEN_ID AND A.NOM_TABLA = 'ALMACENES'");
    q.setParam("ALMACEN_ID", almacenId);
    int64_t sucursal = primerId(q);
    if (sucursal > 0) return sucursal;
    db::Query primera(tr_, "SELECT FIRST 1 SUCURSAL_ID FROM SUCURSALES");
    return primerId(primera);
}

// Takes the customer key whose role is marked principal. It is empty when the customer has none.
std::string EscritorDocumentos::ClavePrincipalCliente(int64_t clienteId) {
    db::Query q(tr_,
                "SELECT FIRST 1 A.CLAVE_CLIENTE FROM CLAVES_CLIENTES A "
                "INNER JOIN ROLES_CLAVES_CLIENTES B ON (A.ROL_CLAVE_CLI_ID = B.ROL_CLAVE_CLI_ID) "
                "WHERE A.CLIENTE_ID = :CLIENTE_ID AND B.ES_PPAL = 'S'");
    q.setParam("CLIENTE_ID", clienteId);
    return primerTexto(q);
}

// The procedure runs with fixed flags, and its PRECIO output is taken as the net price. The input
// is rounded half-even to six decimals first. The same call converts both unit prices and discount
// amounts.
Decimal EscritorDocumentos::PrecioSinImpuesto(int64_t articuloId, const Decimal& precio) {
    db::Query q(tr_, "EXECUTE PROCEDURE PRECIO_CON_IMPTO(:ARTICULO_ID, :PRECIO, 'S', 'Q', 'N')");
    q.setParam("ARTICULO_ID", articuloId);
    q.setParam("PRECIO", precio.roundHalfEven(6));
    q.execute();
    return q.field("PRECIO").asDecimal();
}

EscritorDocumentos::Articulo EscritorDocumentos::datosArticulo(int64_t articuloId) {
    db::Query q(tr_, "SELECT ES_JUEGO, ES_ALMACENABLE, SEGUIMIENTO FROM ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID");
    q.setParam("ARTICULO_ID", articuloId);
    q.execute();
    Articulo a;
    // With no article row the defaults of Articulo are returned, with no error.
    if (q.next()) {
        // A kit that is not stocked itself is sold as its components.
        if (q.field(0).asString() == "S" && q.field(1).asString() == "N") a.rol = 'J';
        // "L" or "S" here makes the detail writers request a serial or batch breakdown.
        a.seguimiento = q.field(2).asString();
        q.close();
    }
    return a;
}

// ---------------------------------------------------------------------------------------------
// Point of sale

int64_t EscritorDocumentos::CrearEncabezadoPV(const std::string& /*NUM_ORDEN*/, const std::string& TipoDocto,
                                              const std::string& lDescrip, const std::string& lTipoDscto,
                                              int64_t CajaID, int64_t CAJERO_ID, int64_t ClienteID,
                                              int64_t /*DirCliId*/, int64_t AlmaceFullID,
                                              const Decimal& DesctoDocto, std::string& FolioQDX, std::string& Error) {
    try {
        // The type is trimmed, so " V" and "V" find the same counter row and status.
        const std::string tipo = Recorta(TipoDocto);
        // The folio is taken and the counter advanced in one statement, so the ERP's own point of
        // sale never gets the same number; a rollback to the order's savepoint gives it back.
        db::Query folioQ(tr_,
                         "UPDATE FOLIOS_CAJAS SET CONSECUTIVO = CONSECUTIVO + 1 "
                         "WHERE CAJA_ID = :CAJA_ID AND TIPO_DOCTO = :TIPO_DOCTO RETURNING SERIE, CONSECUTIVO");
        folioQ.setParam("CAJA_ID", CajaID);
        folioQ.setParam("TIPO_DOCTO", tipo);
        folioQ.execute();
        // No counter row for this cash register and type means there is no folio to take, and the
        // header fails.
        if (folioQ.rowsAffected() == 0)
            throw std::runtime_error("La caja " + std::to_string(CajaID) +
                                     " no tiene folios para el tipo de documento \"" + tipo +
                                     "\"; indíquelos en Ordaxis.");
        // RETURNING gives the counter after the increment. Subtracting one gives the number taken.
        // Example: a stored 41 becomes 42, and with series "A" the folio is "A00000041".
        const std::string folio = folioDeSerie(folioQ.field(0).asString(), folioQ.field(1).asInt() - 1);

        // The cashier's name becomes both the creator and the last modifier of the header. It is
        // empty when the cashier id matches no row.
        db::Query cajero(tr_, "SELECT NOMBRE FROM CAJEROS WHERE CAJERO_ID = :CAJERO_ID");
        cajero.setParam("CAJERO_ID", CAJERO_ID);
        const std::string nombreCajero = primerTexto(cajero);

        int64_t almacen = AlmaceFullID;
        // Without a warehouse from the order, the cash register's own warehouse is used.
        if (almacen < 1) {
            db::Query caja(tr_, "SELECT FIRST 1 ALMACEN_ID FROM CAJAS WHERE CAJA_ID = :CAJA_ID");
            caja.setParam("CAJA_ID", CajaID);
            almacen = primerId(caja);
        }
        // The branch comes from the warehouse actually used, including the one taken from the cash
        // register.
        const int64_t sucursal = SucursalAlmacen(almacen);
        const std::string clave = ClavePrincipalCliente(ClienteID);
        const int64_t id = GenIdDoc();
        const DescuentoEncabezado dscto = descuentoEncabezado(DesctoDocto, lTipoDscto);

        db::Query ins(tr_,
                      "INSERT INTO DOCTOS_PV (DOCTO_PV_ID, CAJA_ID, TIPO_DOCTO, FOLIO, CAJERO_ID, CLAVE_CLIENTE, "
                      "CLIENTE_ID, CLAVE_CLIENTE_FAC, CLIENTE_FAC_ID, DIR_CLI_ID, ALMACEN_ID, MONEDA_ID, "
                      "IMPUESTO_INCLUIDO, TIPO_CAMBIO, TIPO_DSCTO, DSCTO_PCTJE, DSCTO_IMPORTE, ESTATUS, APLICADO, "
                      "IMPORTE_NETO, TOTAL_IMPUESTOS, TOTAL_FPGC, TICKET_EMITIDO, FORMA_EMITIDA, "
                      "FORMA_GLOBAL_EMITIDA, CONTABILIZADO, SISTEMA_ORIGEN, VENDEDOR_ID, CARGAR_SUN, "
                      "USUARIO_CREADOR, USUARIO_ULT_MODIF, SUCURSAL_ID, DESCRIPCION) "
                      "VALUES (:DOCTO_PV_ID, :CAJA_ID, :TIPO_DOCTO, :FOLIO, :CAJERO_ID, :CLAVE_CLIENTE, :CLIENTE_ID, "
                      "NULL, NULL, NULL, :ALMACEN_ID, 1, 'S', 1, :TIPO_DSCTO, :DSCTO_PCTJE, :DSCTO_IMPORTE, "
                      ":ESTATUS, 'S', 0, 0, 0, 'N', 'N', 'N', 'N', 'PV', NULL, 'S', :USUARIO, :USUARIO, "
                      ":SUCURSAL_ID, :DESCRIPCION)");
        ins.setParam("DOCTO_PV_ID", id);
        ins.setParam("CAJA_ID", CajaID);
        ins.setParam("TIPO_DOCTO", tipo);
        ins.setParam("FOLIO", folio);
        ins.setParam("CAJERO_ID", CAJERO_ID);
        // A key that is blank after trimming is stored as NULL instead of an empty string.
        ins.setParam("CLAVE_CLIENTE", Recorta(clave).empty() ? db::Value() : db::Value(clave));
        ins.setParam("CLIENTE_ID", ClienteID);
        ins.setParam("ALMACEN_ID", almacen);
        ins.setParam("TIPO_DSCTO", dscto.tipo);
        ins.setParam("DSCTO_PCTJE", dscto.porcentaje);
        ins.setParam("DSCTO_IMPORTE", dscto.importe);
        // Type V is stored with status "N" and type O with "P".
        ins.setParam("ESTATUS", std::string(tipo == "V" ? "N" : "P"));
        ins.setParam("USUARIO", nombreCajero);
        ins.setParam("SUCURSAL_ID", sucursal);
        ins.setParam("DESCRIPCION", lDescrip);
        ins.execute();

        // The folio goes out only after the insert succeeds. On failure FolioQDX keeps whatever it
        // held before.
        FolioQDX = folio;
        return id;
    } catch (const std::exception& e) {
        Error = e.what();
        return 0;
    }
}

int64_t EscritorDocumentos::CreaDetallePV(const std::string& CLAVE_ARTICULO, int64_t DOCTO_PV_ID, int64_t ARTICULO_ID,
                                          int64_t AlmacenId, const Decimal& UNIDADES, const Decimal& PRECIO_UNITARIO,
                                          const Decimal& /*PRECIO_TOTAL*/, const Decimal& DESCUENTO,
                                          std::string& Error) {
    try {
        const Articulo articulo = datosArticulo(ARTICULO_ID);
        // Trailing zeros are dropped so that multiplying by the price keeps a small scale.
        const Decimal unidades = sinCerosFinales(UNIDADES);
        // The net unit price is rounded to four decimals before it is used in the gross amount and
        // the total.
        const Decimal precioNeto = PrecioSinImpuesto(ARTICULO_ID, PRECIO_UNITARIO).roundHalfEven(4);
        Decimal descuentoNeto = DESCUENTO;
        Decimal porcentaje = kCero;
        if (DESCUENTO > kCero) {
            const Decimal bruto = (precioNeto * unidades).roundHalfEven(4);
            // The discount arrives as a gross amount and goes through the same conversion as the
            // price, so both sides of the ratio are net.
            descuentoNeto = PrecioSinImpuesto(ARTICULO_ID, DESCUENTO);
            if (bruto.isZero())
                throw std::runtime_error("El renglón no tiene importe al que aplicar el descuento.");
            // Example: net price 100, 2 units and a net discount of 20 give a gross of 200 and
            // 10.0000 percent. A zero gross would divide by zero, so it is refused just above.
            porcentaje = (descuentoNeto * kCien).divide(bruto, 4, db::Rounding::HalfEven);
        }
        // Without a positive discount, DESCUENTO is subtracted as it came in.
        const Decimal total = (precioNeto * unidades - descuentoNeto).roundHalfEven(4);

        const int64_t detId = GenIdDoc();
        db::Query ins(tr_,
                      "INSERT INTO DOCTOS_PV_DET (DOCTO_PV_DET_ID, DOCTO_PV_ID, CLAVE_ARTICULO, ARTICULO_ID, UNIDADES, "
                      "UNIDADES_DEV, PRECIO_UNITARIO, PRECIO_UNITARIO_IMPTO, PCTJE_DSCTO, PRECIO_TOTAL_NETO, "
                      "PRECIO_MODIFICADO, VENDEDOR_ID, PCTJE_COMIS, ROL, POSICION) "
                      "VALUES (:DOCTO_PV_DET_ID, :DOCTO_PV_ID, :CLAVE_ARTICULO, :ARTICULO_ID, :UNIDADES, 0, "
                      ":PRECIO_UNITARIO, :PRECIO_UNITARIO_IMPTO, :PCTJE_DSCTO, :PRECIO_TOTAL_NETO, 'N', NULL, 0, "
                      ":ROL, -1)");
        ins.setParam("DOCTO_PV_DET_ID", detId);
        ins.setParam("DOCTO_PV_ID", DOCTO_PV_ID);
        ins.setParam("CLAVE_ARTICULO", CLAVE_ARTICULO);
        ins.setParam("ARTICULO_ID", ARTICULO_ID);
        // Units are stored as received, not with the zeros stripped.
        ins.setParam("UNIDADES", UNIDADES);
        ins.setParam("PRECIO_UNITARIO", precioNeto);
        // The price as received goes to PRECIO_UNITARIO_IMPTO, and the converted one to
        // PRECIO_UNITARIO.
        ins.setParam("PRECIO_UNITARIO_IMPTO", PRECIO_UNITARIO);
        ins.setParam("PCTJE_DSCTO", porcentaje);
        ins.setParam("PRECIO_TOTAL_NETO", total);
        ins.setParam("ROL", std::string(1, articulo.rol));
        ins.execute();

        // For tracked articles the breakdown covers all the units sold. Shortfalls go to the event
        // log and do not fail the row.
        if (articulo.seguimiento == "L" || articulo.seguimiento == "S")
            desgloseRenglon(true, detId, ARTICULO_ID, AlmacenId, UNIDADES);
        if (articulo.rol == 'J') {
            std::string error;
            // A kit whose components cannot be registered fails this row and the whole order.
            if (!RegistraComponentesPV(detId, error)) throw std::runtime_error(error);
        }
        return detId;
    } catch (const std::exception& e) {
        Error = std::string("Al insertar el detalle de la orden de venta.  \r") + e.what();
        return 0;
    }
}

bool EscritorDocumentos::TerminaOrdenVenta(int64_t DoctoID, int64_t FormaCobroID, const std::string& ReferenciaOV,
                                           const std::string& ReferenciaOV2, const std::string& TipoDocto,
                                           const std::string& Tienda, std::string& Error) {
    try {
        db::Query totales(tr_,
                          "SELECT IMPORTE_NETO, TOTAL_IMPUESTOS, TOTAL_FPGC, TOTAL_A_PAGAR, DSCTO_EXTRA_IMPORTE, "
                          "DSCTO_EXTRA_PCTJE FROM CALC_TOTALES_DOCTO_PV(:DOCTO_PV_ID,'N','S',1)");
        totales.setParam("DOCTO_PV_ID", DoctoID);
        totales.execute();
        Decimal total = kCero;
        if (totales.next()) {
            // The computed total is net plus taxes plus TOTAL_FPGC, each rounded to four decimals.
            // It stays zero when the procedure returns no row.
            total = totales.field(0).asDecimal().roundHalfEven(4) + totales.field(1).asDecimal().roundHalfEven(4) +
                    totales.field(2).asDecimal().roundHalfEven(4);
            totales.close();
        }

        // The first reference is written to PERSONA for both types, before the type is checked.
        db::Query persona(tr_, "UPDATE DOCTOS_PV SET PERSONA = :PERSONA WHERE DOCTO_PV_ID = :DOCTO_PV_ID");
        persona.setParam("PERSONA", ReferenciaOV);
        persona.setParam("DOCTO_PV_ID", DoctoID);
        persona.execute();

        // Only type V gets payments and references. Type O goes straight to APLICA_DOCTO_PV.
        if (Recorta(TipoDocto) == "V") {
            // The day's collection exchange rate for currency 1 is required. Without it the
            // document is not finished.
            db::Query cambio(tr_, "SELECT TIPO_CAMBIO_COBROS FROM GET_TIPO_CAMBIO_S(1,'TODAY')");
            cambio.execute();
            if (!cambio.next()) throw std::runtime_error("Sin tipo de cambio del día.");
            const Decimal tipoCambio = cambio.field(0).asDecimal().roundHalfEven(4);
            cambio.close();

            db::Query encabezado(tr_,
                                 "SELECT IMPORTE_NETO, TOTAL_IMPUESTOS FROM DOCTOS_PV WHERE DOCTO_PV_ID = :DOCTO_PV_ID");
            encabezado.setParam("DOCTO_PV_ID", DoctoID);
            encabezado.execute();
            if (!encabezado.next()) throw std::runtime_error("El documento no existe.");
            // The payment amount is the header's net plus taxes, rounded to four decimals.
            const Decimal importe =
                (encabezado.field(0).asDecimal() + encabezado.field(1).asDecimal()).roundHalfEven(4);
            encabezado.close();

            const char* insertaCobro =
                "INSERT INTO DOCTOS_PV_COBROS (DOCTO_PV_COBRO_ID, DOCTO_PV_ID, TIPO, FORMA_COBRO_ID, IMPORTE, "
                "TIPO_CAMBIO, IMPORTE_MON_DOC) VALUES (:DOCTO_PV_COBRO_ID, :DOCTO_PV_ID, :TIPO, :FORMA_COBRO_ID, "
                ":IMPORTE, :TIPO_CAMBIO, :IMPORTE_MON_DOC)";
            // The id is kept because the store references below attach to this payment.
            const int64_t cobroId = GenIdDoc();
            {
                db::Query cobro(tr_, insertaCobro);
                cobro.setParam("DOCTO_PV_COBRO_ID", cobroId);
                cobro.setParam("DOCTO_PV_ID", DoctoID);
                cobro.setParam("TIPO", std::string("C"));
                cobro.setParam("FORMA_COBRO_ID", FormaCobroID);
                cobro.setParam("IMPORTE", importe);
                cobro.setParam("TIPO_CAMBIO", tipoCambio);
                // The amount in document currency is the payment times the exchange rate.
                cobro.setParam("IMPORTE_MON_DOC", importe * tipoCambio);
                cobro.execute();
            }

            // The gap between that amount and the computed total is taken as an absolute value.
            // Example: 100.00 at rate 1 against a total of 100.01 gives 0.01.
            const Decimal diferencia = (importe * tipoCambio - total).roundHalfEven(4).abs();
            // A positive gap gets a second payment of type "A" in the first cash payment form for
            // currency 1. That cash form is required once there is a gap.
            if (diferencia > kCero) {
                db::Query efectivo(tr_,
                                   "SELECT FIRST 1 FORMA_COBRO_ID FROM FORMAS_COBRO WHERE TIPO = 'E' AND MONEDA_ID = 1");
                const int64_t formaEfectivo = primerId(efectivo);
                if (formaEfectivo <= 0) throw std::runtime_error("No existe una forma de cobro en efectivo.");
                db::Query cobro(tr_, insertaCobro);
                cobro.setParam("DOCTO_PV_COBRO_ID", GenIdDoc());
                cobro.setParam("DOCTO_PV_ID", DoctoID);
                cobro.setParam("TIPO", std::string("A"));
                cobro.setParam("FORMA_COBRO_ID", formaEfectivo);
                cobro.setParam("IMPORTE", diferencia);
                cobro.setParam("TIPO_CAMBIO", Decimal::fromInt(1));
                cobro.setParam("IMPORTE_MON_DOC", diferencia);
                cobro.execute();
            }

            struct Referencia {
                const char* nombre;
                const std::string* valor;
            };
            std::vector<Referencia> referencias;
            // The store code picks which reference names apply: two for "M" and "AM", one for
            // "SH", none for any other code.
            if (Tienda == "M")
                referencias = {{"MercadoLibreID", &ReferenciaOV}, {"MercadoPagoID", &ReferenciaOV2}};
            else if (Tienda == "AM")
                referencias = {{"AmazonOrderId", &ReferenciaOV}, {"AmazonFechaCompra", &ReferenciaOV2}};
            else if (Tienda == "SH")
                referencias = {{"ShopifyID", &ReferenciaOV}};
            for (const Referencia& ref : referencias) {
                db::Query busca(tr_,
                                "SELECT FORMA_COBRO_REFER_ID FROM FORMAS_COBRO_REFER "
                                "WHERE UPPER(NOMBRE) = UPPER(:NOMBRE) AND FORMA_COBRO_ID = :FORMA_COBRO_ID");
                busca.setParam("NOMBRE", std::string(ref.nombre));
                busca.setParam("FORMA_COBRO_ID", FormaCobroID);
                const int64_t referId = primerId(busca);
                if (referId < 1) continue;  // the payment form does not use that reference
                db::Query ins(tr_,
                              "INSERT INTO DOCTOS_PV_COBROS_REFER (DOCTO_PV_COBRO_ID, FORMA_COBRO_REFER_ID, REFERENCIA) "
                              "VALUES (:DOCTO_PV_COBRO_ID, :FORMA_COBRO_REFER_ID, :REFERENCIA)");
                // References attach only to the main "C" payment, never to the gap payment.
                ins.setParam("DOCTO_PV_COBRO_ID", cobroId);
                ins.setParam("FORMA_COBRO_REFER_ID", referId);
                ins.setParam("REFERENCIA", *ref.valor);
                ins.execute();
            }
        }

        // The document is applied for both types once its rows and payments are in place.
        db::Query aplica(tr_, "EXECUTE PROCEDURE APLICA_DOCTO_PV(:DOCTO_PV_ID)");
        aplica.setParam("DOCTO_PV_ID", DoctoID);
        aplica.execute();
        return true;
    } catch (const std::exception&) {
        // The exception's own text is dropped, and every failure here shows the same fixed
        // message.
        Error =
            "Error al generar documento de Punto de Ventas. \rVerifique que la forma de cobro cumpla con las "
            "condiciones indicadas en el configurador.";
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Sales

std::string EscritorDocumentos::FolioTemPedidos(std::string& Error) {
    try {
        db::Query q(tr_, "EXECUTE PROCEDURE GEN_FOLIO_TEMP");
        q.execute();
        const int64_t numero = q.field("FOLIO_TEMP").asInt();
        std::string digitos = std::to_string(numero);
        // The generated number is padded with zeros to nine digits; longer numbers are not cut.
        // Example: 123 becomes "000000123".
        if (digitos.size() < 9) digitos.insert(0, 9 - digitos.size(), '0');
        return digitos;
    } catch (const std::exception& e) {
        Error = e.what();
        return {};
    }
}

int64_t EscritorDocumentos::EncabezadoVentas(const std::string& tienda, const std::string& /*dSerie*/,
                                             const std::string& dDescripcion, const std::string& dOrdenCompra,
                                             const std::string& dFechaVigenciaEntrega, const std::string& TipoDocto,
                                             const std::string& TipoDescto, int64_t dClienteID, int64_t dDirCliID,
                                             int64_t dAlmacenId, int64_t dVendedorID, int64_t ViaEmbarqueID,
                                             const Decimal& DescuentoImp, std::string& Error, std::string& Folio,
                                             const std::string& opcionClienteShopifyCta1,
                                             const std::string& conservarDirPrincipal) {
    // The header is built in two phases. Failures while looking up data and failures while
    // inserting carry different message texts.
    Error.clear();
    const std::string prefijo = "Error al generar el encabezado.\rError: ";
    int64_t dirCli = dDirCliID;
    std::string clave;
    db::Timestamp entrega;
    int64_t sucursal = 0;
    int64_t viaEmbarque = ViaEmbarqueID;
    db::Value moneda, condicion;
    try {
        // For a store that esShopify accepts, with customer option "C" and the keep-principal
        // setting "S", DIR_CLI_ID becomes the customer's principal address. It becomes 0 when
        // there is none, while DIR_CONSIG_ID keeps the order's address.
        if (esShopify(tienda) && opcionClienteShopifyCta1 == "C" &&
            conservarDirPrincipal == "S") {
            db::Query q(tr_,
                        "SELECT DIR_CLI_ID FROM DIRS_CLIENTES WHERE CLIENTE_ID = :CLIENTE_ID AND ES_DIR_PPAL = 'S'");
            q.setParam("CLIENTE_ID", dClienteID);
            dirCli = primerId(q);
        }
        clave = ClavePrincipalCliente(dClienteID);
        // A delivery date that leeFecha cannot read falls back to two days after the clock's time,
        // with the time dropped.
        if (auto fecha = leeFecha(dFechaVigenciaEntrega))
            entrega = *fecha;
        else
            entrega = opciones_.reloj().addDays(2).dateOnly();
        sucursal = SucursalAlmacen(dAlmacenId);
        // A shipping route of 0 is taken from the order's address, not from the principal address
        // chosen above.
        if (viaEmbarque == 0) {
            db::Query q(tr_, "SELECT VIA_EMBARQUE_ID FROM DIRS_CLIENTES WHERE DIR_CLI_ID = :DIR_CLI_ID");
            q.setParam("DIR_CLI_ID", dDirCliID);
            viaEmbarque = primerId(q);
        }
        db::Query q(tr_, "SELECT C.MONEDA_ID, C.COND_PAGO_ID FROM CLIENTES C WHERE C.CLIENTE_ID = :CLIENTE_ID");
        q.setParam("CLIENTE_ID", dClienteID);
        q.execute();
        // Currency and payment condition stay NULL when the customer row is missing or its columns
        // are null.
        if (q.next()) {
            if (!q.field(0).isNull()) moneda = q.field(0).asInt();
            if (!q.field(1).isNull()) condicion = q.field(1).asInt();
            q.close();
        }
    } catch (const std::exception& e) {
        Error = prefijo + e.what();
        return 0;
    }

    try {
        const int64_t id = GenIdDoc();
        std::string errorFolio;
        // A temporary folio is stored first. AplicaDoctoVe later replaces it with the series folio
        // from AsignaFolioFacVe.
        const std::string folioTemporal = FolioTemPedidos(errorFolio);
        if (!errorFolio.empty()) throw std::runtime_error("Serie: " + errorFolio);
        const DescuentoEncabezado dscto = descuentoEncabezado(DescuentoImp, TipoDescto);

        db::Query ins(tr_,
                      "INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, SUBTIPO_DOCTO, FOLIO, FECHA, CLAVE_CLIENTE, "
                      "CLIENTE_ID, DIR_CLI_ID, DIR_CONSIG_ID, ALMACEN_ID, MONEDA_ID, TIPO_CAMBIO, TIPO_DSCTO, "
                      "DSCTO_PCTJE, DSCTO_IMPORTE, ESTATUS, APLICADO, FECHA_VIGENCIA_ENTREGA, ORDEN_COMPRA, "
                      "FECHA_ORDEN_COMPRA, FOLIO_RECIBO_MERCANCIA, FECHA_RECIBO_MERCANCIA, DESCRIPCION, "
                      "IMPORTE_NETO, FLETES, OTROS_CARGOS, TOTAL_IMPUESTOS, TOTAL_RETENCIONES, PESO_EMBARQUE, "
                      "FORMA_EMITIDA, CONTABILIZADO, ACREDITAR_CXC, SISTEMA_ORIGEN, COND_PAGO_ID, FECHA_DSCTO_PPAG, "
                      "PCTJE_DSCTO_PPAG, VENDEDOR_ID, PCTJE_COMIS, VIA_EMBARQUE_ID, IMPORTE_COBRO, "
                      "DESCRIPCION_COBRO, IMPUESTO_SUSTITUIDO_ID, IMPUESTO_SUSTITUTO_ID, USUARIO_CREADOR, ES_CFD, "
                      "MODALIDAD_FACTURACION, ENVIADO, FECHA_HORA_ENVIO, EMAIL_ENVIO, CFD_ENVIO_ESPECIAL, "
                      "CFDI_CERTIFICADO, FECHA_HORA_CREACION, USUARIO_ULT_MODIF, USUARIO_AUT_CREACION, "
                      "FECHA_HORA_ULT_MODIF, CARGAR_SUN, USUARIO_AUT_MODIF, USUARIO_CANCELACION, "
                      "FECHA_HORA_CANCELACION, USUARIO_AUT_CANCELACION, SUCURSAL_ID) "
                      "VALUES (:DOCTO_VE_ID, :TIPO_DOCTO, 'N', :FOLIO, CURRENT_DATE, :CLAVE_CLIENTE, :CLIENTE_ID, "
                      ":DIR_CLI_ID, :DIR_CONSIG_ID, :ALMACEN_ID, :MONEDA_ID, 1, :TIPO_DSCTO, :DSCTO_PCTJE, "
                      ":DSCTO_IMPORTE, 'P', 'N', :FECHA_VIGENCIA_ENTREGA, :ORDEN_COMPRA, :FECHA_ORDEN_COMPRA, NULL, "
                      "NULL, :DESCRIPCION, 0, 0, 0, 0, 0, 0, 'N', 'N', 'N', 'VE', :COND_PAGO_ID, NULL, 0, "
                      ":VENDEDOR_ID, 0, :VIA_EMBARQUE_ID, 0, NULL, NULL, NULL, 'SYSDBA', 'N', NULL, 'N', NULL, NULL, "
                      "NULL, 'N', LOCALTIMESTAMP, 'SYSDBA', NULL, LOCALTIMESTAMP, 'S', NULL, NULL, NULL, NULL, "
                      ":SUCURSAL_ID)");
        ins.setParam("DOCTO_VE_ID", id);
        ins.setParam("TIPO_DOCTO", TipoDocto);
        ins.setParam("FOLIO", folioTemporal);
        ins.setParam("CLAVE_CLIENTE", clave);
        ins.setParam("CLIENTE_ID", dClienteID);
        ins.setParam("DIR_CLI_ID", dirCli);
        ins.setParam("DIR_CONSIG_ID", dDirCliID);
        ins.setParam("ALMACEN_ID", dAlmacenId);
        ins.setParam("MONEDA_ID", moneda);
        ins.setParam("TIPO_DSCTO", dscto.tipo);
        ins.setParam("DSCTO_PCTJE", dscto.porcentaje);
        ins.setParam("DSCTO_IMPORTE", dscto.importe);
        ins.setParam("FECHA_VIGENCIA_ENTREGA", entrega);
        ins.setParam("ORDEN_COMPRA", dOrdenCompra);
        // The purchase-order date is today's date from the clock, not the database's CURRENT_DATE
        // used for FECHA.
        ins.setParam("FECHA_ORDEN_COMPRA", opciones_.reloj().dateOnly());
        // The description is trimmed and passed to CortaTexto with a limit of 200.
        ins.setParam("DESCRIPCION", CortaTexto(Recorta(dDescripcion), 200));
        ins.setParam("COND_PAGO_ID", condicion);
        ins.setParam("VENDEDOR_ID", idONulo(dVendedorID));
        ins.setParam("VIA_EMBARQUE_ID", idONulo(viaEmbarque));
        ins.setParam("SUCURSAL_ID", sucursal);
        ins.execute();
        // The temporary folio goes out only after the insert succeeds.
        Folio = folioTemporal;
        return id;
    } catch (const std::exception& e) {
        Error = prefijo + "Insertar encabezado" + e.what();
        return 0;
    }
}

int64_t EscritorDocumentos::DetallePedido(int64_t DoctoVeId, int64_t ArticuloId, int64_t AlmacenID,
                                          const Decimal& Unidades, const Decimal& PrecioUnitario,
                                          const Decimal& Descuento, const Decimal& ImpTotal, const std::string& ClaveArt,
                                          const std::string& CompUni, const std::string& AgregaSerieLote,
                                          std::string& Error) {
    try {
        const Articulo articulo = datosArticulo(ArticuloId);
        // Unlike the point-of-sale row, the net price keeps its full scale, with only trailing
        // zeros removed.
        const Decimal precioNeto = sinCerosFinales(PrecioSinImpuesto(ArticuloId, PrecioUnitario));
        Decimal porcentaje = kCero;
        if (Descuento > kCero) {
            // The gross amount here is not rounded.
            const Decimal bruto = precioNeto * sinCerosFinales(Unidades);
            if (bruto.isZero())
                throw std::runtime_error("El renglón no tiene importe al que aplicar el descuento.");
            // The percentage has six decimals. Example: net price 50, 3 units and a net discount
            // of 15 give a gross of 150 and 10.000000 percent.
            porcentaje = (PrecioSinImpuesto(ArticuloId, Descuento) * kCien).divide(bruto, 6, db::Rounding::HalfEven);
        }

        std::string clave = ClaveArt;
        // An empty key from the order is replaced by the article's principal key, or stays empty
        // when there is none.
        if (clave.empty()) {
            db::Query q(tr_,
                        "SELECT FIRST 1 A.CLAVE_ARTICULO FROM CLAVES_ARTICULOS A "
                        "LEFT JOIN ROLES_CLAVES_ARTICULOS B ON (A.ROL_CLAVE_ART_ID = B.ROL_CLAVE_ART_ID) "
                        "WHERE A.ARTICULO_ID = :ARTICULO_ID AND B.ES_PPAL = 'S'");
            q.setParam("ARTICULO_ID", ArticuloId);
            clave = primerTexto(q);
        }

        Decimal comprometidas = kCero;
        // With "S", units are committed up to what is available. Example: 5 ordered with 3
        // available commits 3; an available of -2 commits 0.
        if (CompUni == "S") {
            db::Query q(tr_, "EXECUTE PROCEDURE CALC_DISP_ARTALM(:ARTICULO_ID, :ALMACEN_ID, :SUCURSAL_ID)");
            q.setParam("ARTICULO_ID", ArticuloId);
            q.setParam("ALMACEN_ID", AlmacenID);
            q.setParam("SUCURSAL_ID", int64_t{0});
            q.execute();
            const Decimal disponibles = q.field("EXIS_DISP").asDecimal();
            comprometidas = disponibles >= Unidades ? Unidades : disponibles;
            if (comprometidas.isNegative()) comprometidas = kCero;
        }

        const int64_t detId = GenIdDoc();
        db::Query ins(tr_,
                      "INSERT INTO DOCTOS_VE_DET (DOCTO_VE_DET_ID, DOCTO_VE_ID, CLAVE_ARTICULO, ARTICULO_ID, UNIDADES, "
                      "UNIDADES_COMPROM, UNIDADES_SURT_DEV, UNIDADES_A_SURTIR, PRECIO_UNITARIO, PCTJE_DSCTO, "
                      "PCTJE_DSCTO_CLI, PCTJE_DSCTO_VOL, PCTJE_DSCTO_PROMO, PRECIO_TOTAL_NETO, PCTJE_COMIS, ROL, NOTAS, "
                      "POSICION) VALUES (:DOCTO_VE_DET_ID, :DOCTO_VE_ID, :CLAVE_ARTICULO, :ARTICULO_ID, :UNIDADES, "
                      ":UNIDADES_COMPROM, 0, 0, :PRECIO_UNITARIO, :PCTJE_DSCTO, 0, 0, 0, :PRECIO_TOTAL_NETO, 0, :ROL, "
                      "'', -1)");
        ins.setParam("DOCTO_VE_DET_ID", detId);
        ins.setParam("DOCTO_VE_ID", DoctoVeId);
        ins.setParam("CLAVE_ARTICULO", clave);
        ins.setParam("ARTICULO_ID", ArticuloId);
        ins.setParam("UNIDADES", Unidades);
        ins.setParam("UNIDADES_COMPROM", comprometidas);
        ins.setParam("PRECIO_UNITARIO", precioNeto);
        ins.setParam("PCTJE_DSCTO", porcentaje);
        // The line total is stored as received; it is not recomputed from price, units and
        // discount.
        ins.setParam("PRECIO_TOTAL_NETO", ImpTotal);
        ins.setParam("ROL", std::string(1, articulo.rol));
        ins.execute();

        // The breakdown follows the committed units, not the ordered ones. It only runs when the
        // setting is "S", the article is tracked and something was committed.
        if (AgregaSerieLote == "S" && (articulo.seguimiento == "L" || articulo.seguimiento == "S") &&
            comprometidas > kCero)
            desgloseRenglon(false, detId, ArticuloId, AlmacenID, comprometidas);
        if (articulo.rol == 'J') {
            std::string error;
            if (!RegistraComponentes(detId, error)) throw std::runtime_error(error);
        }
        return detId;
    } catch (const std::exception& e) {
        Error = std::string("Al insertar el detalle del pedido.  \r") + e.what();
        return 0;
    }
}

std::string EscritorDocumentos::AsignaFolioFacVe(int64_t /*DoctoVeId*/, const std::string& Serie,
                                                 const std::string& TipoDocto, std::string& Error) {
    try {
        // A series that is too long is refused before its counter is advanced.
        if (CuentaCaracteres(Serie) >= 4) folioDeSerie(Serie, 0);  // refuses the series with its message
        // Taken and advanced in one statement (see CrearEncabezadoPV).
        db::Query q(tr_,
                    "UPDATE FOLIOS_VENTAS A SET CONSECUTIVO = CONSECUTIVO + 1 "
                    "WHERE A.SERIE = :SERIE AND A.TIPO_DOCTO = :TIPO_DOCTO RETURNING CONSECUTIVO");
        q.setParam("SERIE", Serie);
        q.setParam("TIPO_DOCTO", Recorta(TipoDocto));
        q.execute();
        // No row for series and type means there is nothing to advance, and the folio fails.
        if (q.rowsAffected() == 0) throw std::runtime_error("No existe la serie " + text::citaRespuesta(Serie) + ".");
        const int64_t consecutivo = q.field(0).asInt() - 1;
        // Series "@" builds a folio of nine digits alone. Example: counter 7 gives "000000007".
        // Other series keep their stored letter case.
        return folioDeSerie(Serie == "@" ? std::string() : Serie, consecutivo, false);
    } catch (const std::exception& e) {
        Error = e.what();
        return {};
    }
}

bool EscritorDocumentos::AplicaDoctoVe(int64_t DoctoVeId, const std::string& SoloLectura, const std::string& Folio,
                                       std::string& Error) {
    try {
        // Totals are computed first. A single update then marks the document applied and writes
        // its final folio.
        db::Query totales(tr_, "EXECUTE PROCEDURE CALC_TOTALES_DOCTO_VE( :DOCTO_VE_ID , :SOLO_LECTURA );");
        totales.setParam("DOCTO_VE_ID", DoctoVeId);
        totales.setParam("SOLO_LECTURA", SoloLectura);
        totales.execute();
        db::Query aplica(tr_, "UPDATE DOCTOS_VE SET APLICADO = 'S', FOLIO = :FOLIO WHERE ( DOCTO_VE_ID = :DOCTO_VE_ID )");
        aplica.setParam("FOLIO", Folio);
        aplica.setParam("DOCTO_VE_ID", DoctoVeId);
        aplica.execute();
        return true;
    } catch (const std::exception& e) {
        Error = e.what();
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Kit components and serial and batch rows

bool EscritorDocumentos::RegistraComponentesPV(int64_t DoctoPvDetId, std::string& Error) {
    try {
        // The procedure registers the components of the kit row for the point-of-sale detail.
        db::Query q(tr_, "EXECUTE PROCEDURE ALTA_COMPONENTES_PV( :DOCTO_PV_DET_ID )");
        q.setParam("DOCTO_PV_DET_ID", DoctoPvDetId);
        q.execute();
        return true;
    } catch (const std::exception& e) {
        Error = e.what();
        return false;
    }
}

bool EscritorDocumentos::RegistraComponentes(int64_t DoctoVeDetId, std::string& Error) {
    try {
        // Same as RegistraComponentesPV, for a sales detail row.
        db::Query q(tr_, "EXECUTE PROCEDURE ALTA_COMPONENTES_VE( :DOCTO_VE_DET_ID )");
        q.setParam("DOCTO_VE_DET_ID", DoctoVeDetId);
        q.execute();
        return true;
    } catch (const std::exception& e) {
        Error = e.what();
        return false;
    }
}

bool EscritorDocumentos::RenglonFacturaSeriePV(int64_t DoctoPVDetID, int64_t ArtID, int64_t AlmacenId,
                                               const Decimal& Unidades, std::string& Error) {
    // Returns whether every requested unit was assigned; how many were assigned is discarded.
    Decimal asignadas;
    return desglose(true, DoctoPVDetID, ArtID, AlmacenId, Unidades, asignadas, Error);
}

bool EscritorDocumentos::RenglonFacturaSerieVE(int64_t DoctoVeDetID, int64_t ArtID, int64_t AlmacenId,
                                               const Decimal& Unidades, std::string& Error) {
    Decimal asignadas;
    return desglose(false, DoctoVeDetID, ArtID, AlmacenId, Unidades, asignadas, Error);
}

bool EscritorDocumentos::desglose(bool pv, int64_t detId, int64_t artId, int64_t almacenId, const Decimal& unidades,
                                  Decimal& asignadas, std::string& error) {
    // asignadas counts what was inserted, even when the method returns false partway through.
    asignadas = kCero;
    try {
        // On the sales side, zero or negative units return false with nothing written. The
        // point-of-sale side does not check this.
        if (!pv && unidades <= kCero) return false;
        // One timestamp is used for every stock query, so the total and the item-by-item walk see
        // the same date.
        const db::Timestamp ahora = opciones_.reloj();
        db::Query existencia(tr_,
                             "SELECT CAST(SUM(EXISTENCIA) AS NUMERIC(18,2)) AS CONTENIDO "
                             "FROM LISTA_DISCRETOS(:ART_ID, :ALMACEN_ID, :FECHA) WHERE EXISTENCIA > 0");
        existencia.setParam("ART_ID", artId);
        existencia.setParam("ALMACEN_ID", almacenId);
        existencia.setParam("FECHA", ahora);
        existencia.execute();
        Decimal stock = kCero;
        if (existencia.next()) {
            stock = existencia.field(0).asDecimal();
            existencia.close();
        }
        // With no positive stock the method returns false, with no error and nothing assigned.
        if (stock <= kCero) return false;

        // The request is capped at the total stock. Example: 5 units against a stock of 3 assigns
        // at most 3.
        Decimal porAsignar = (unidades < stock ? unidades : stock).roundHalfEven(4);
        const char* insertaSql =
            pv ? "INSERT INTO DESGLOSE_EN_DISCRETOS_PV (DESGLOSE_DISCRETO_PV_ID, DOCTO_PV_DET_ID, ART_DISCRETO_ID, "
                 "UNIDADES) VALUES (:ID, :DET_ID, :ART_DISCRETO_ID, :UNIDADES)"
               : "INSERT INTO DESGLOSE_EN_DISCRETOS_VE (DESGLOSE_DISCRETO_VE_ID, DOCTO_VE_DET_ID, ART_DISCRETO_ID, "
                 "UNIDADES) VALUES (:ID, :DET_ID, :ART_DISCRETO_ID, :UNIDADES)";
        // Each breakdown row gets a new id and adds its quantity to asignadas.
        auto inserta = [&](int64_t discretoId, const Decimal& cantidad) {
            db::Query ins(tr_, insertaSql);
            ins.setParam("ID", GenIdDoc());
            ins.setParam("DET_ID", detId);
            ins.setParam("ART_DISCRETO_ID", discretoId);
            ins.setParam("UNIDADES", cantidad);
            ins.execute();
            asignadas += cantidad;
        };

        // Items are walked in ascending id order, each query starting after the last id seen, so
        // no item is visited twice.
        int64_t anterior = 0;
        for (;;) {
            db::Query siguiente(tr_,
                                "SELECT FIRST 1 ARTICULO_ID, ART_DISCRETO_ID, EXISTENCIA "
                                "FROM LISTA_DISCRETOS(:ART_ID, :ALMACEN_ID, :FECHA) "
                                "WHERE ART_DISCRETO_ID > :ID AND EXISTENCIA > 0 ORDER BY ART_DISCRETO_ID ASC");
            siguiente.setParam("ART_ID", artId);
            siguiente.setParam("ALMACEN_ID", almacenId);
            siguiente.setParam("FECHA", ahora);
            siguiente.setParam("ID", anterior);
            siguiente.execute();
            // Running out of items returns false, and the rows already inserted stay.
            if (!siguiente.next()) return false;
            const int64_t discretoId = siguiente.field(1).asInt();
            const Decimal enExistencia = siguiente.field(2).asDecimal();
            siguiente.close();
            // When the rest fits in this item it is inserted whole and the method returns true.
            // Example: stock items of 2 and 1 against a capped 3 insert 2 and then 1.
            if (porAsignar <= enExistencia) {
                inserta(discretoId, porAsignar);
                return true;
            }
            // Otherwise this item's full stock is taken and the remainder moves on to the next
            // item.
            const Decimal parte = enExistencia.roundHalfEven(4);
            inserta(discretoId, parte);
            porAsignar -= parte;
            anterior = discretoId;
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

void EscritorDocumentos::desgloseRenglon(bool pv, int64_t detId, int64_t artId, int64_t almacenId,
                                         const Decimal& unidades) {
    Decimal asignadas;
    std::string error;
    // The detail row is already written. The outcome only decides which notice goes to the event
    // log.
    const bool completo = desglose(pv, detId, artId, almacenId, unidades, asignadas, error);
    // The row stays either way; what could not be assigned is said in the event log so that someone
    // assigns it in Ordaxis.
    const std::string renglon = "el renglón " + std::to_string(detId) + " (artículo " + std::to_string(artId) +
                                ", almacén " + std::to_string(almacenId) + ")";
    if (!error.empty()) {
        eventos_.add("Aviso: no se registraron las series o lotes de " + renglon + ": " + error);
    } else if (!completo && asignadas.isZero()) {
        eventos_.add("Aviso: sin existencia de series o lotes para " + renglon + "; quedó sin desglose.");
    } else if (asignadas < unidades) {
        eventos_.add("Aviso: " + textoCantidad(unidades - asignadas) + " de " + textoCantidad(unidades) +
                     " unidades de " + renglon + " quedaron sin serie o lote por falta de existencia.");
    }
}

// ---------------------------------------------------------------------------------------------
// Processed mark and article creation

bool EscritorDocumentos::RegistroDoctos(int64_t IdTiendaBase, const std::string& OV_EnTienda,
                                        const std::string& FolioQDX, const std::string& TipoDocto,
                                        const std::string& TiendaNombre, std::string& Error) {
    revisada_.reset();  // a mark may exist from here on
    try {
        db::Query marca(tr_,
                        "INSERT INTO ZELTAR_VENTAS_PROCESADAS (VENTA_PROCESADA_ID, TIENDA_LINEA_ID, ID_TIENDA, "
                        "FOLIO_ORDAXIS, FECHA_HORA_CREACION, TIPO_DOCTO) VALUES (-1, :TIENDA_LINEA_ID, :ID_TIENDA, "
                        ":FOLIO_ORDAXIS, :FECHA_HORA_CREACION, :TIPO_DOCTO)");
        marca.setParam("TIENDA_LINEA_ID", IdTiendaBase);
        marca.setParam("ID_TIENDA", OV_EnTienda);
        marca.setParam("FOLIO_ORDAXIS", FolioQDX);
        // The creation time comes from the writer's clock, not from the database.
        marca.setParam("FECHA_HORA_CREACION", opciones_.reloj());
        marca.setParam("TIPO_DOCTO", TipoDocto);
        marca.execute();
        // A notification row is added only when notificaDoctos is "S". Its id comes from GenCatId,
        // not from the document generator.
        if (opciones_.notificaDoctos == "S") {
            db::Query aviso(tr_,
                            "INSERT INTO ZELTAR_DOCTOS_X_NOTIFICAR (NOTIFICACION_ID, FOLIO, TIPO_DOCTO, PLATAFORMA) "
                            "VALUES (:NOTIFICACION_ID, :FOLIO, :TIPO_DOCTO, :PLATAFORMA)");
            aviso.setParam("NOTIFICACION_ID", GenCatId(tr_));
            aviso.setParam("FOLIO", FolioQDX);
            aviso.setParam("TIPO_DOCTO", TipoDocto);
            aviso.setParam("PLATAFORMA", TiendaNombre);
            aviso.execute();
        }
        return true;
    } catch (const std::exception& e) {
        Error = e.what();
        return false;
    }
}

int64_t EscritorDocumentos::CreaArticulo(const std::string& NombreProd, const std::string& SKU_Tienda,
                                         const std::string& IDProdTienda, const std::string& Token,
                                         const Decimal& ImporteFloat) {
    // The rows go under their own savepoint (CreaArticuloFilas): an article is created whole or not
    // at all, whatever the caller then does with the order.
    try {
        // Without a default tax no article is created. The reason goes to the event log and 0 is
        // returned.
        const int64_t impuestoId = ImpuestoPredeterminado(tr_);
        if (impuestoId <= 0) {
            eventos_.add("Indique un impuesto predeterminado en Ordaxis");
            return 0;
        }
        // The price list is taken from the first store-line row with TIENDA "M".
        db::Query lista(tr_, "SELECT FIRST 1 PRECIO_EMPRESA_ID FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = 'M'");
        const int64_t precioEmpresaId = primerId(lista);
        if (precioEmpresaId <= 0) {
            eventos_.add("El precio de lista no ha sido configurado, agrégalo desde el ConfigSorvex.exe.");
            return 0;
        }

        std::string descripcion;
        // Fetching the description is optional. Any exception leaves the description empty, and
        // the article is still created.
        if (opciones_.descripciones) {
            try {
                descripcion = opciones_.descripciones->DescriptArtMercadoLibre(IDProdTienda, Token);
            } catch (...) {
                descripcion.clear();
            }
        }
        // The text is cleaned and trimmed before it becomes the sales notes.
        LimpiarCadena(descripcion);
        descripcion = Recorta(descripcion);

        ArticuloNuevo nuevo;
        nuevo.nombre = NombreProd;
        nuevo.notasVentas = descripcion;
        nuevo.impuestoId = impuestoId;
        nuevo.precioEmpresaId = precioEmpresaId;
        nuevo.precio = ImporteFloat;
        nuevo.fecha = opciones_.reloj();
        // A non-empty SKU is trimmed; an empty one stays empty.
        nuevo.sku = SKU_Tienda.empty() ? std::string() : Recorta(SKU_Tienda);
        std::string error;
        const int64_t articuloId = CreaArticuloFilas(tr_, nuevo, error);
        // A result of 0 from CreaArticuloFilas is logged with its error. Every failure path
        // returns 0 and leaves its reason in the event log.
        if (articuloId == 0) eventos_.add("No se pudo crear el artículo \"" + text::citaRespuesta(NombreProd) + "\": " + error);
        return articuloId;
    } catch (const std::exception& e) {
        eventos_.add("No se pudo crear el artículo \"" + text::citaRespuesta(NombreProd) + "\": " + e.what());
        return 0;
    }
}

}  // namespace sorvex::engine
