// Writes 1,000 store orders (or the first argument) of 5 rows (types 'O', 'V', 'P' and 'R' in turn,
// selling a catalogue of 500 articles in turn) into a fresh company database through the document
// writer, and in the same run replays the same statements (the same SQL texts, look-ups included, in
// the same order) as one plain loop over statements prepared once and held open. Prints orders per
// second for both and their ratio; then both again after 3,000 earlier orders (or the second
// argument), and the per-order cost at both points.
// Judged (bench/verdict.h): the writer reaches at least 70% of the plain loop's rate at each point,
// the median of 3 rounds. The growth with the history, which both share, is printed beside it with
// the statements it is in (a pass of its own); it is the ERP's and has no target.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/document_writer.h"
#include "fixtures/ordaxis/seed.h"
#include "platform/db/db.h"
#include "tests/support/schema_db.h"
#include "bench/fresh_company.h"
#include "bench/statement_clock.h"
#include "bench/stopwatch.h"
#include "bench/verdict.h"

using namespace sorvex;
using db::Decimal;
using Clock = std::chrono::steady_clock;
namespace seed = fixture::seed;

namespace {

// Orders per run, replaced by the first argument. main rejects values below 1, since the per-order
// figures divide by it.
int gOrders = 1000;  // the first argument
constexpr int kRowsPerOrder = 5;
using bench::kRounds;  // per side, after one warm-up round each
// Replaced by the second argument. 0 is accepted and gives a history point with no earlier orders.
int gHistory = 3000;  // orders processed by earlier runs, for the history point; the second argument
// With 5 rows per order, order i sells articles 5i to 5i+4 modulo 500, so the catalogue is sold
// through once every 100 orders.
constexpr int kCatalogue = 500;  // articles of the company, sold in turn

using bench::Timing;
using bench::Stopwatch;

// What the orders are written against.
struct Company {
    // IDs returned by the seed functions; makeOrders copies them into every OrdenDocumento.
    int64_t almacen = 0, caja = 0, cajero = 0, formaCobro = 0;
    seed::Customer cliente;
    // articulos and claves are filled together in seedCompany, so index a names the same article
    // in both.
    std::vector<int64_t> articulos;  // the catalogue
    std::vector<std::string> claves;
};

using FreshCompany = bench::FreshCompany<Company>;

// Seeds every row the two paths look up: an 'O' register folio and a 'V' one for the point-of-sale
// folio UPDATE, the two payment references pointOfSale looks up by name, and series PE for 'P' and
// RE for 'R' that makeOrders assigns. Each article gets 1,000,000 units. With the default 4,000
// orders, each article is sold in at most 40 rows of at most 3 units.
Company seedCompany(db::Transaction& tr) {
    Company c;
    c.almacen = seed::warehouse(tr, "Tienda en línea", false, seed::kHeadOffice);
    c.caja = seed::cashRegister(tr, {.name = "Caja web", .warehouseId = c.almacen, .docType = 'O', .series = "A", .next = 1});
    seed::cashRegisterFolio(tr, c.caja, 'V', "B", 1);
    c.cajero = seed::cashier(tr, "Cajero web");
    c.cliente = seed::customer(tr, {.name = "Público en general", .key = "PG"});
    c.formaCobro = seed::paymentForm(tr, "Mercado Pago", 'O');
    seed::paymentForm(tr, "Efectivo", 'E');
    seed::paymentReference(tr, c.formaCobro, "MercadoLibreID");
    seed::paymentReference(tr, c.formaCobro, "MercadoPagoID");
    seed::salesSeries(tr, "PE", 'P', 1);
    seed::salesSeries(tr, "RE", 'R', 1);
    for (int i = 0; i < kCatalogue; ++i) {
        const std::string clave = "ART-" + std::to_string(i + 1);
        const int64_t id = seed::article(tr, {.key = clave, .name = "Artículo " + std::to_string(i + 1)});
        seed::stock(tr, id, c.almacen, Decimal::fromInt(1000000));
        c.articulos.push_back(id);
        c.claves.push_back(clave);
    }
    return c;
}

// Cycles by order index: i = 6 gives i % 4 = 2, which is "P". Point-of-sale types ('O', 'V') and
// sales types ('P', 'R') come in equal shares when the count is a multiple of 4.
const char* tipoDe(int i) {
    static const char* const tipos[] = {"O", "V", "P", "R"};
    return tipos[i % 4];
}

// The article of row r of order i: the orders sell the whole catalogue in turn, as a shop's orders do.
// Were every order to sell the same five articles, the ERP's stock procedure, which reads every
// earlier sales row of the article sold, would read 1,500 rows for each row after the history, and
// its cost would hide the writer's.
int articuloDe(int i, int r) { return (i * kRowsPerOrder + r) % kCatalogue; }

// The prefix keeps history orders ("H-") apart from timed ones ("T-"). order() and main's count
// checks depend on no timed idTienda matching a mark the history left. tiendaLineaId 1 matches the
// staged rows that writeHistory inserts.
std::vector<engine::OrdenDocumento> makeOrders(const Company& c, const std::string& prefix, int count) {
    std::vector<engine::OrdenDocumento> orders;
    orders.reserve(count);
    for (int i = 0; i < count; ++i) {
        engine::OrdenDocumento o;
        o.tiendaLineaId = 1;
        o.tienda = "M";
        o.plataforma = "Mercado Libre";
        o.tipoDocto = tipoDe(i);
        o.idTienda = prefix + std::to_string(i);
        o.descripcion = "Orden " + o.idTienda;
        o.clienteId = c.cliente.id;
        o.dirCliId = c.cliente.mainAddressId;
        o.almacenId = c.almacen;
        o.cajaId = c.caja;
        o.cajeroId = c.cajero;
        o.formaCobroId = c.formaCobro;
        o.etiquetaCobro = "M";
        o.referencia = o.idTienda;
        o.referencia2 = "PAGO-" + std::to_string(i);
        // Only sales() reads the series, so 'O' and 'V' orders carry an unused "RE".
        o.serie = o.tipoDocto == "P" ? "PE" : "RE";
        o.ordenCompra = o.idTienda;
        o.fechaVigenciaEntrega = "";
        o.comprometerUnidades = "S";
        for (int r = 0; r < kRowsPerOrder; ++r) {
            // Units cycle 1, 2, 3, 1, 2 across the five rows. The last field of each row is its
            // total, price times units, which sales() stores as PRECIO_TOTAL_NETO.
            const Decimal unidades = Decimal::fromInt(1 + r % 3);
            const Decimal precio = Decimal(11600 + 116 * r, 2);
            const int a = articuloDe(i, r);
            o.renglones.push_back({c.articulos[a], c.claves[a], unidades, precio, Decimal(), precio * unidades});
        }
        orders.push_back(std::move(o));
    }
    return orders;
}

// ---- The writer --------------------------------------------------------------------------------

Timing runWriter(db::Connection& conn, const std::vector<engine::OrdenDocumento>& orders) {
    db::Transaction tr(conn);
    engine::EventLog eventos;
    engine::OpcionesEscritor opciones;
    // Set to 'S' for the writer. The plain loop inserts a ZELTAR_DOCTOS_X_NOTIFICAR row for every
    // order it writes.
    opciones.notificaDoctos = "S";
    // The stopwatch starts before tr.start, so the start, the writer's construction, every order
    // and the commit are timed, as in runPlain.
    Stopwatch sw;
    tr.start();
    engine::EscritorDocumentos escritor(tr, eventos, opciones);
    for (const auto& o : orders) {
        // One savepoint per order. Rolling back to it undoes only a failed order's partial writes;
        // earlier orders stay for the single commit. A failure is printed, and main's counts then
        // come out short.
        tr.savepoint("GUARDAR");
        const engine::ResultadoOrden r = escritor.EscribeOrden(o);
        if (!r.ok()) {
            std::fprintf(stderr, "order %s failed: %s\n", o.idTienda.c_str(), r.error.c_str());
            tr.rollbackToSavepoint("GUARDAR");
        }
    }
    tr.commit();
    return sw.stop();
}

// What 3,000 orders of earlier runs leave behind: their documents and processed marks (written by the
// writer) and their staged rows (5 per order under the process id of their run, 100 orders a run),
// none of which is ever deleted. Their sales orders stay pending.
void writeHistory(db::Connection& conn, const Company& c) {
    // The history goes through the writer itself, on the same connection, before anything is
    // timed. The call throws unless its wall time came out positive.
    if (runWriter(conn, makeOrders(c, "H-", gHistory)).wall <= 0) throw std::runtime_error("history not written");
    db::Transaction tr(conn);
    tr.start();
    // One Query, prepared once, serves all gHistory × 5 inserts.
    db::Query q(tr,
                "INSERT INTO ZELTAR_DOCTOS_DET_TEMP (DOCTOS_DET_ID, TIENDA_LINEA_ID, PROCESO_ID, ID_TIENDA, ARTICULO_ID, "
                "PRECIO_UNITARIO, UNIDADES, TOTAL_PARTIDA, COMISION_TIENDA) "
                "VALUES (-1, 1, :PROCESO_ID, :ID_TIENDA, :ARTICULO_ID, 116, 1, 116, 0)");
    for (int i = 0; i < gHistory; ++i) {
        for (int r = 0; r < kRowsPerOrder; ++r) {
            // One process id, as text, per 100 orders: orders 0 to 99 get "1000" and 100 to 199
            // get "1001", so 3,000 orders spread over 30 ids, 1000 to 1029.
            q.setParam("PROCESO_ID", std::to_string(1000 + i / 100));
            q.setParam("ID_TIENDA", "H-" + std::to_string(i));
            q.setParam("ARTICULO_ID", c.articulos[articuloDe(i, r)]);
            q.execute();
        }
    }
    tr.commit();
}

// ---- The plain loop: the writer's statements, prepared once and held open ------------------------

struct Plain {
    // Holds the statements of one transaction, so a Plain must not outlive tr; runPlain destroys
    // it before the commit.
    explicit Plain(db::Transaction& tr) : tr(tr) {}
    db::Transaction& tr;
    // Keyed by SQL text, so each distinct statement is prepared once per Plain and then reused. A
    // different spelling of the same SQL would prepare a second statement.
    std::map<std::string, std::unique_ptr<db::Query>> statements;

    // The first call with a given text prepares it, and later calls return that same Query.
    // Callers set every parameter before each execute.
    db::Query& q(const char* sql) {
        auto& slot = statements[sql];
        if (!slot) slot = std::make_unique<db::Query>(tr, sql);
        return *slot;
    }
    // Returns 0 when no row comes back, and callers read that as "none": order() takes it as not
    // yet processed, sales() as no shipping method. The cursor is closed only after a row, since a
    // fetch that found none has already reached the end.
    int64_t firstInt(db::Query& query) {
        query.execute();
        int64_t v = 0;
        if (query.next()) {
            v = query.field(0).asInt();
            query.close();
        }
        return v;
    }
    // Like firstInt for text, returning an empty string when there is no row.
    std::string firstText(db::Query& query) {
        query.execute();
        std::string v;
        if (query.next()) {
            v = query.field(0).asString();
            query.close();
        }
        return v;
    }
    // EXECUTE PROCEDURE returns its single output row on execute, so field(0) is read without
    // next().
    int64_t docId() {
        db::Query& g = q("EXECUTE PROCEDURE GEN_DOCTO_ID");
        g.execute();
        return g.field(0).asInt();
    }
    // The price is rounded half-even to 6 places before binding. The first output field is
    // returned unrounded, and each caller rounds it as it needs.
    Decimal sinImpuesto(int64_t articulo, const Decimal& precio) {
        db::Query& p = q("EXECUTE PROCEDURE PRECIO_CON_IMPTO(:ARTICULO_ID, :PRECIO, 'S', 'Q', 'N')");
        p.setParam("ARTICULO_ID", articulo);
        p.setParam("PRECIO", precio.roundHalfEven(6));
        p.execute();
        return p.field(0).asDecimal();
    }
    // The row is fetched and thrown away. It replays the writer's read of the article, so both
    // sides pay for it.
    void articulo(int64_t id) {
        db::Query& a = q("SELECT ES_JUEGO, ES_ALMACENABLE, SEGUIMIENTO FROM ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID");
        a.setParam("ARTICULO_ID", id);
        a.execute();
        if (a.next()) a.close();
    }
    // Takes the first branch whose catalogue lists this warehouse, or 0 when none does.
    int64_t sucursal(int64_t almacen) {
        db::Query& s = q("SELECT FIRST 1 A.SUCURSAL_ID FROM SUCURSALES_CATALOGOS A "
                         "INNER JOIN SUCURSALES_CATALOGOS_DET B ON (A.SUCURSAL_CATALOGO_ID = B.SUCURSAL_CATALOGO_ID) "
                         "WHERE ELEMENTO_ID = :ALMACEN_ID AND A.NOM_TABLA = 'ALMACENES'");
        s.setParam("ALMACEN_ID", almacen);
        return firstInt(s);
    }
    std::string claveCliente(int64_t cliente) {
        db::Query& k = q("SELECT FIRST 1 A.CLAVE_CLIENTE FROM CLAVES_CLIENTES A "
                         "INNER JOIN ROLES_CLAVES_CLIENTES B ON (A.ROL_CLAVE_CLI_ID = B.ROL_CLAVE_CLI_ID) "
                         "WHERE A.CLIENTE_ID = :CLIENTE_ID AND B.ES_PPAL = 'S'");
        k.setParam("CLIENTE_ID", cliente);
        return firstText(k);
    }

    // The entry point for each order. An order whose idTienda already has a processed mark for its
    // account writes nothing. 'O' and 'V' go to pointOfSale and 'P' and 'R' to sales; the folio
    // returned then goes into the mark and the notification, in that order.
    void order(const engine::OrdenDocumento& o) {
        db::Query& ya = q("SELECT FIRST 1 VENTA_PROCESADA_ID FROM ZELTAR_VENTAS_PROCESADAS "
                          "WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID AND ID_TIENDA = :ID_TIENDA");
        ya.setParam("TIENDA_LINEA_ID", o.tiendaLineaId);
        ya.setParam("ID_TIENDA", o.idTienda);
        if (firstInt(ya) != 0) return;
        const std::string folio = (o.tipoDocto == "O" || o.tipoDocto == "V") ? pointOfSale(o) : sales(o);

        db::Query& marca = q("INSERT INTO ZELTAR_VENTAS_PROCESADAS (VENTA_PROCESADA_ID, TIENDA_LINEA_ID, ID_TIENDA, "
                             "FOLIO_ORDAXIS, FECHA_HORA_CREACION, TIPO_DOCTO) VALUES (-1, :TIENDA_LINEA_ID, :ID_TIENDA, "
                             ":FOLIO_ORDAXIS, :FECHA_HORA_CREACION, :TIPO_DOCTO)");
        marca.setParam("TIENDA_LINEA_ID", o.tiendaLineaId);
        marca.setParam("ID_TIENDA", o.idTienda);
        marca.setParam("FOLIO_ORDAXIS", folio);
        // ahora is taken once, when the Plain is built, so every mark of a run carries the same
        // creation time.
        marca.setParam("FECHA_HORA_CREACION", ahora);
        marca.setParam("TIPO_DOCTO", o.tipoDocto);
        marca.execute();
        // The notification id comes from the catalogue generator. GEN_DOCTO_ID numbers the
        // documents, rows and payments instead.
        db::Query& gen = q("EXECUTE PROCEDURE GEN_CATALOGO_ID");
        gen.execute();
        const int64_t avisoId = gen.field(0).asInt();
        db::Query& aviso = q("INSERT INTO ZELTAR_DOCTOS_X_NOTIFICAR (NOTIFICACION_ID, FOLIO, TIPO_DOCTO, PLATAFORMA) "
                             "VALUES (:NOTIFICACION_ID, :FOLIO, :TIPO_DOCTO, :PLATAFORMA)");
        aviso.setParam("NOTIFICACION_ID", avisoId);
        aviso.setParam("FOLIO", folio);
        aviso.setParam("TIPO_DOCTO", o.tipoDocto);
        aviso.setParam("PLATAFORMA", o.plataforma);
        aviso.execute();
    }

    // Writes one point-of-sale document in this order: folio, look-ups, header, rows, totals, then
    // for 'V' a payment with its two references, and finally APLICA_DOCTO_PV. The rows need the
    // header's id, and the payment amount is read from the header after the totals step.
    std::string pointOfSale(const engine::OrdenDocumento& o) {
        db::Query& f = q("UPDATE FOLIOS_CAJAS SET CONSECUTIVO = CONSECUTIVO + 1 "
                         "WHERE CAJA_ID = :CAJA_ID AND TIPO_DOCTO = :TIPO_DOCTO RETURNING SERIE, CONSECUTIVO");
        f.setParam("CAJA_ID", o.cajaId);
        f.setParam("TIPO_DOCTO", o.tipoDocto);
        f.execute();
        // RETURNING gives the counter after the increment, so the folio uses the value before it.
        // With the register seeded at 1, the first order moves the counter to 2 and gets folio
        // number 1.
        const std::string folio = engine::RellenaFolio(f.field(0).asString(), f.field(1).asInt() - 1);
        db::Query& cajero = q("SELECT NOMBRE FROM CAJEROS WHERE CAJERO_ID = :CAJERO_ID");
        cajero.setParam("CAJERO_ID", o.cajeroId);
        // The cashier's name goes into both user columns of the header.
        const std::string nombreCajero = firstText(cajero);
        db::Query& caja = q("SELECT FIRST 1 ALMACEN_ID FROM CAJAS WHERE CAJA_ID = :CAJA_ID");
        caja.setParam("CAJA_ID", o.cajaId);
        // The warehouse comes from the register, not from the order, and the branch follows from
        // that warehouse.
        const int64_t almacen = firstInt(caja);
        const int64_t suc = sucursal(almacen);
        const std::string clave = claveCliente(o.clienteId);
        const int64_t id = docId();
        db::Query& ins = q("INSERT INTO DOCTOS_PV (DOCTO_PV_ID, CAJA_ID, TIPO_DOCTO, FOLIO, CAJERO_ID, CLAVE_CLIENTE, "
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
        ins.setParam("CAJA_ID", o.cajaId);
        ins.setParam("TIPO_DOCTO", o.tipoDocto);
        ins.setParam("FOLIO", folio);
        ins.setParam("CAJERO_ID", o.cajeroId);
        ins.setParam("CLAVE_CLIENTE", clave);
        ins.setParam("CLIENTE_ID", o.clienteId);
        ins.setParam("ALMACEN_ID", almacen);
        ins.setParam("TIPO_DSCTO", std::string("P"));
        ins.setParam("DSCTO_PCTJE", Decimal());
        ins.setParam("DSCTO_IMPORTE", Decimal());
        // 'V' headers get status "N" and 'O' headers get "P".
        ins.setParam("ESTATUS", std::string(o.tipoDocto == "V" ? "N" : "P"));
        ins.setParam("USUARIO", nombreCajero);
        ins.setParam("SUCURSAL_ID", suc);
        ins.setParam("DESCRIPCION", o.descripcion);
        ins.execute();

        for (const auto& r : o.renglones) {
            articulo(r.articuloId);
            // The net unit price is the price without tax, rounded to 4 places. The row total
            // subtracts the discount after multiplying by the units, then rounds to 4 places
            // again.
            const Decimal neto = sinImpuesto(r.articuloId, r.precioUnitario).roundHalfEven(4);
            const Decimal total = (neto * r.unidades - r.descuento).roundHalfEven(4);
            const int64_t det = docId();
            db::Query& d = q("INSERT INTO DOCTOS_PV_DET (DOCTO_PV_DET_ID, DOCTO_PV_ID, CLAVE_ARTICULO, ARTICULO_ID, "
                             "UNIDADES, UNIDADES_DEV, PRECIO_UNITARIO, PRECIO_UNITARIO_IMPTO, PCTJE_DSCTO, "
                             "PRECIO_TOTAL_NETO, PRECIO_MODIFICADO, VENDEDOR_ID, PCTJE_COMIS, ROL, POSICION) "
                             "VALUES (:DOCTO_PV_DET_ID, :DOCTO_PV_ID, :CLAVE_ARTICULO, :ARTICULO_ID, :UNIDADES, 0, "
                             ":PRECIO_UNITARIO, :PRECIO_UNITARIO_IMPTO, :PCTJE_DSCTO, :PRECIO_TOTAL_NETO, 'N', NULL, 0, "
                             ":ROL, -1)");
            d.setParam("DOCTO_PV_DET_ID", det);
            d.setParam("DOCTO_PV_ID", id);
            d.setParam("CLAVE_ARTICULO", r.claveArticulo);
            d.setParam("ARTICULO_ID", r.articuloId);
            d.setParam("UNIDADES", r.unidades);
            d.setParam("PRECIO_UNITARIO", neto);
            d.setParam("PRECIO_UNITARIO_IMPTO", r.precioUnitario);
            d.setParam("PCTJE_DSCTO", Decimal());
            d.setParam("PRECIO_TOTAL_NETO", total);
            d.setParam("ROL", std::string("N"));
            d.execute();
        }

        db::Query& t = q("SELECT IMPORTE_NETO, TOTAL_IMPUESTOS, TOTAL_FPGC, TOTAL_A_PAGAR, DSCTO_EXTRA_IMPORTE, "
                         "DSCTO_EXTRA_PCTJE FROM CALC_TOTALES_DOCTO_PV(:DOCTO_PV_ID,'N','S',1)");
        t.setParam("DOCTO_PV_ID", id);
        t.execute();
        t.next();
        // The document total adds the net amount, the taxes and the third figure, each rounded to
        // 4 places first. It is used below only to compare with the payment.
        const Decimal total = t.field(0).asDecimal().roundHalfEven(4) + t.field(1).asDecimal().roundHalfEven(4) +
                              t.field(2).asDecimal().roundHalfEven(4);
        t.close();
        // The order's reference is written into PERSONA after the totals.
        db::Query& p = q("UPDATE DOCTOS_PV SET PERSONA = :PERSONA WHERE DOCTO_PV_ID = :DOCTO_PV_ID");
        p.setParam("PERSONA", o.referencia);
        p.setParam("DOCTO_PV_ID", id);
        p.execute();
        if (o.tipoDocto == "V") {
            db::Query& cambio = q("SELECT TIPO_CAMBIO_COBROS FROM GET_TIPO_CAMBIO_S(1,'TODAY')");
            cambio.execute();
            cambio.next();
            // Today's exchange rate, rounded to 4 places.
            const Decimal tc = cambio.field(0).asDecimal().roundHalfEven(4);
            cambio.close();
            db::Query& h = q("SELECT IMPORTE_NETO, TOTAL_IMPUESTOS FROM DOCTOS_PV WHERE DOCTO_PV_ID = :DOCTO_PV_ID");
            h.setParam("DOCTO_PV_ID", id);
            h.execute();
            h.next();
            // The payment is net amount plus taxes as the header holds them now, rounded to 4
            // places. Its amount in the document's currency is that figure times the rate.
            const Decimal importe = (h.field(0).asDecimal() + h.field(1).asDecimal()).roundHalfEven(4);
            h.close();
            const int64_t cobroId = docId();
            db::Query& c = q("INSERT INTO DOCTOS_PV_COBROS (DOCTO_PV_COBRO_ID, DOCTO_PV_ID, TIPO, FORMA_COBRO_ID, IMPORTE, "
                             "TIPO_CAMBIO, IMPORTE_MON_DOC) VALUES (:DOCTO_PV_COBRO_ID, :DOCTO_PV_ID, :TIPO, "
                             ":FORMA_COBRO_ID, :IMPORTE, :TIPO_CAMBIO, :IMPORTE_MON_DOC)");
            c.setParam("DOCTO_PV_COBRO_ID", cobroId);
            c.setParam("DOCTO_PV_ID", id);
            c.setParam("TIPO", std::string("C"));
            c.setParam("FORMA_COBRO_ID", o.formaCobroId);
            c.setParam("IMPORTE", importe);
            c.setParam("TIPO_CAMBIO", tc);
            c.setParam("IMPORTE_MON_DOC", importe * tc);
            c.execute();
            // A difference between the payment and the document total that survives rounding to 4
            // places is only reported on stderr, and the order goes on.
            if (!(importe * tc - total).roundHalfEven(4).abs().isZero()) std::fprintf(stderr, "unexpected change\n");
            // These names match the references seedCompany gave the payment form. The look-up
            // ignores case, and a missing reference binds 0 as its id.
            const std::pair<const char*, const std::string*> refs[] = {{"MercadoLibreID", &o.referencia},
                                                                       {"MercadoPagoID", &o.referencia2}};
            for (const auto& [nombre, valor] : refs) {
                db::Query& b = q("SELECT FORMA_COBRO_REFER_ID FROM FORMAS_COBRO_REFER "
                                 "WHERE UPPER(NOMBRE) = UPPER(:NOMBRE) AND FORMA_COBRO_ID = :FORMA_COBRO_ID");
                b.setParam("NOMBRE", std::string(nombre));
                b.setParam("FORMA_COBRO_ID", o.formaCobroId);
                const int64_t referId = firstInt(b);
                db::Query& ri = q("INSERT INTO DOCTOS_PV_COBROS_REFER (DOCTO_PV_COBRO_ID, FORMA_COBRO_REFER_ID, "
                                  "REFERENCIA) VALUES (:DOCTO_PV_COBRO_ID, :FORMA_COBRO_REFER_ID, :REFERENCIA)");
                ri.setParam("DOCTO_PV_COBRO_ID", cobroId);
                ri.setParam("FORMA_COBRO_REFER_ID", referId);
                ri.setParam("REFERENCIA", *valor);
                ri.execute();
            }
        }
        // Runs for both 'O' and 'V', after the rows and, for 'V', after the payment.
        db::Query& a = q("EXECUTE PROCEDURE APLICA_DOCTO_PV(:DOCTO_PV_ID)");
        a.setParam("DOCTO_PV_ID", id);
        a.execute();
        return folio;
    }

    // Writes a sales document under a temporary folio and adds the rows with their committed
    // units. Then it takes the real folio from the series counter, runs the totals procedure, and
    // marks the header applied with the real folio.
    std::string sales(const engine::OrdenDocumento& o) {
        const std::string clave = claveCliente(o.clienteId);
        // Here the branch follows the order's own warehouse, not one read from a register as in
        // pointOfSale.
        const int64_t suc = sucursal(o.almacenId);
        db::Query& via = q("SELECT VIA_EMBARQUE_ID FROM DIRS_CLIENTES WHERE DIR_CLI_ID = :DIR_CLI_ID");
        via.setParam("DIR_CLI_ID", o.dirCliId);
        const int64_t viaEmbarque = firstInt(via);
        db::Query& cli = q("SELECT C.MONEDA_ID, C.COND_PAGO_ID FROM CLIENTES C WHERE C.CLIENTE_ID = :CLIENTE_ID");
        cli.setParam("CLIENTE_ID", o.clienteId);
        cli.execute();
        cli.next();
        const int64_t moneda = cli.field(0).asInt();
        const int64_t condicion = cli.field(1).asInt();
        cli.close();
        const int64_t id = docId();
        db::Query& ft = q("EXECUTE PROCEDURE GEN_FOLIO_TEMP");
        ft.execute();
        std::string temporal = std::to_string(ft.field(0).asInt());
        // Zero-pads the generated number to 9 characters: 42 becomes "000000042".
        temporal.insert(0, 9 - temporal.size(), '0');
        db::Query& ins = q("INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, SUBTIPO_DOCTO, FOLIO, FECHA, CLAVE_CLIENTE, "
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
        ins.setParam("TIPO_DOCTO", o.tipoDocto);
        ins.setParam("FOLIO", temporal);
        ins.setParam("CLAVE_CLIENTE", clave);
        ins.setParam("CLIENTE_ID", o.clienteId);
        ins.setParam("DIR_CLI_ID", o.dirCliId);
        ins.setParam("DIR_CONSIG_ID", o.dirCliId);
        ins.setParam("ALMACEN_ID", o.almacenId);
        ins.setParam("MONEDA_ID", moneda);
        ins.setParam("TIPO_DSCTO", std::string("P"));
        ins.setParam("DSCTO_PCTJE", Decimal());
        ins.setParam("DSCTO_IMPORTE", Decimal());
        // The delivery date is two days after ahora, and the purchase-order date is ahora's date.
        ins.setParam("FECHA_VIGENCIA_ENTREGA", ahora.addDays(2).dateOnly());
        ins.setParam("ORDEN_COMPRA", o.ordenCompra);
        ins.setParam("FECHA_ORDEN_COMPRA", ahora.dateOnly());
        ins.setParam("DESCRIPCION", o.descripcion);
        ins.setParam("COND_PAGO_ID", condicion);
        ins.setNull("VENDEDOR_ID");
        // A positive shipping-method id is bound as is. 0, which firstInt gives when the address
        // has none, is bound as NULL.
        ins.setParam("VIA_EMBARQUE_ID", viaEmbarque > 0 ? db::Value(viaEmbarque) : db::Value());
        ins.setParam("SUCURSAL_ID", suc);
        ins.execute();

        for (const auto& r : o.renglones) {
            articulo(r.articuloId);
            const Decimal neto = sinImpuesto(r.articuloId, r.precioUnitario);
            db::Query& disp = q("EXECUTE PROCEDURE CALC_DISP_ARTALM(:ARTICULO_ID, :ALMACEN_ID, :SUCURSAL_ID)");
            disp.setParam("ARTICULO_ID", r.articuloId);
            disp.setParam("ALMACEN_ID", o.almacenId);
            // Availability is asked for branch 0, not for the branch found above.
            disp.setParam("SUCURSAL_ID", int64_t{0});
            disp.execute();
            const Decimal disponibles = disp.field("EXIS_DISP").asDecimal();
            // Commits the lesser of units and available, never below zero: 3 units with 2
            // available commit 2, and with -1 available they commit 0.
            Decimal comprometidas = disponibles >= r.unidades ? r.unidades : disponibles;
            if (comprometidas.isNegative()) comprometidas = Decimal();
            const int64_t det = docId();
            db::Query& d = q("INSERT INTO DOCTOS_VE_DET (DOCTO_VE_DET_ID, DOCTO_VE_ID, CLAVE_ARTICULO, ARTICULO_ID, "
                             "UNIDADES, UNIDADES_COMPROM, UNIDADES_SURT_DEV, UNIDADES_A_SURTIR, PRECIO_UNITARIO, "
                             "PCTJE_DSCTO, PCTJE_DSCTO_CLI, PCTJE_DSCTO_VOL, PCTJE_DSCTO_PROMO, PRECIO_TOTAL_NETO, "
                             "PCTJE_COMIS, ROL, NOTAS, POSICION) VALUES (:DOCTO_VE_DET_ID, :DOCTO_VE_ID, "
                             ":CLAVE_ARTICULO, :ARTICULO_ID, :UNIDADES, :UNIDADES_COMPROM, 0, 0, :PRECIO_UNITARIO, "
                             ":PCTJE_DSCTO, 0, 0, 0, :PRECIO_TOTAL_NETO, 0, :ROL, '', -1)");
            d.setParam("DOCTO_VE_DET_ID", det);
            d.setParam("DOCTO_VE_ID", id);
            d.setParam("CLAVE_ARTICULO", r.claveArticulo);
            d.setParam("ARTICULO_ID", r.articuloId);
            d.setParam("UNIDADES", r.unidades);
            d.setParam("UNIDADES_COMPROM", comprometidas);
            d.setParam("PRECIO_UNITARIO", neto);
            d.setParam("PCTJE_DSCTO", Decimal());
            // The stored row total is the order row's total with tax, not the net price times the
            // units.
            d.setParam("PRECIO_TOTAL_NETO", r.importeTotal);
            d.setParam("ROL", std::string("N"));
            d.execute();
        }

        // The counter is taken only after the rows are in. As in pointOfSale, the folio uses the
        // value before the increment.
        db::Query& f = q("UPDATE FOLIOS_VENTAS A SET CONSECUTIVO = CONSECUTIVO + 1 "
                         "WHERE A.SERIE = :SERIE AND A.TIPO_DOCTO = :TIPO_DOCTO RETURNING CONSECUTIVO");
        f.setParam("SERIE", o.serie);
        f.setParam("TIPO_DOCTO", o.tipoDocto);
        f.execute();
        const std::string folio = engine::RellenaFolio(o.serie, f.field(0).asInt() - 1);
        db::Query& t = q("EXECUTE PROCEDURE CALC_TOTALES_DOCTO_VE( :DOCTO_VE_ID , :SOLO_LECTURA );");
        t.setParam("DOCTO_VE_ID", id);
        t.setParam("SOLO_LECTURA", std::string("N"));
        t.execute();
        // Replaces the temporary folio with the real one and marks the document applied.
        db::Query& a = q("UPDATE DOCTOS_VE SET APLICADO = 'S', FOLIO = :FOLIO WHERE ( DOCTO_VE_ID = :DOCTO_VE_ID )");
        a.setParam("FOLIO", folio);
        a.setParam("DOCTO_VE_ID", id);
        a.execute();
        return folio;
    }

    // Initialized when a Plain is built, so all of its orders share this time.
    db::Timestamp ahora = engine::HoraLocal();
};

// With `perfil`, each statement's time goes there.
Timing runPlain(db::Connection& conn, const std::vector<engine::OrdenDocumento>& orders,
                bench::StatementTimes* perfil = nullptr) {
    // When a profile is asked for, the statement clock is built on the connection before the
    // transaction and lives through the whole run.
    std::optional<bench::StatementClock> reloj;
    if (perfil) reloj.emplace(conn, *perfil);
    db::Transaction tr(conn);
    Stopwatch sw;
    tr.start();
    {
        // Scoped so the prepared statements are released before the commit, while their
        // transaction is still active.
        Plain plain(tr);
        for (const auto& o : orders) {
            // One savepoint per order, as runWriter sets, so both sides pay for it. The plain loop
            // never rolls back to it; any exception ends the run.
            tr.savepoint("GUARDAR");
            plain.order(o);
        }
    }
    tr.commit();
    return sw.stop();
}

using bench::median;

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) gOrders = std::atoi(argv[1]);
    if (argc > 2) gHistory = std::atoi(argv[2]);
    // An order count below 1 or a negative history prints the usage and returns 2 before any
    // database is made.
    if (gOrders < 1 || gHistory < 0) {
        std::fprintf(stderr, "usage: bench_document_writer [orders [earlier orders]]\n");
        return 2;
    }
    // The label of the history point, e.g. "after 3000 orders".
    const std::string despues = "after " + std::to_string(gHistory) + " orders";
    try {
        // Target 70. Each round's figure is the writer's rate as a percentage of the plain loop's.
        bench::Verdict verdict("writer rate / plain loop rate", {70});
        std::vector<double> writerWall, writerCpu, plainWall, plainCpu;
        std::vector<double> historyWall, historyCpu, plainHistoryWall, plainHistoryCpu;
        // Round 0 warms the machine up (caches, the template copy) and is not counted.
        for (int round = 0; round <= kRounds; ++round) {
            for (int side = 0; side < 2; ++side) {
                // Round 1 runs the plain loop first, round 2 the writer first, and so on, so
                // neither side always follows the other.
                const bool writerSide = (side + round) % 2 == 0;  // alternate which side goes first
                // Each side gets a new company, so neither meets the other's documents or marks.
                FreshCompany fresh(seedCompany);
                const auto orders = makeOrders(fresh.company, "T-", gOrders);
                const Timing t = writerSide ? runWriter(*fresh.conn, orders) : runPlain(*fresh.conn, orders);
                const std::string lado = writerSide ? "writer" : "plain loop";
                // Each order makes one document, in DOCTOS_PV or in DOCTOS_VE depending on its
                // type, so the sum must equal gOrders.
                verdict.work("documents written by the " + lado + ":", fresh.count(
                    "SELECT (SELECT COUNT(*) FROM DOCTOS_PV) + (SELECT COUNT(*) FROM DOCTOS_VE) FROM RDB$DATABASE"),
                    gOrders);
                verdict.work("processed marks left by the " + lado + ":",
                             fresh.count("SELECT COUNT(*) FROM ZELTAR_VENTAS_PROCESADAS"), gOrders);
                if (round == 0) continue;
                (writerSide ? writerWall : plainWall).push_back(t.wall);
                (writerSide ? writerCpu : plainCpu).push_back(t.cpu);
            }
            // Both sides again, on a company with 3,000 orders of earlier runs.
            for (int side = 0; side < 2; ++side) {
                const bool writerSide = (side + round) % 2 == 0;
                FreshCompany fresh(seedCompany);
                // The history is written before the orders are built and before the timed run
                // starts; only the run itself is timed.
                writeHistory(*fresh.conn, fresh.company);
                const auto orders = makeOrders(fresh.company, "T-", gOrders);
                const Timing t = writerSide ? runWriter(*fresh.conn, orders) : runPlain(*fresh.conn, orders);
                // The history's marks plus the run's: 3,000 and 1,000 by default make 4,000. A
                // timed order skipped as already processed would lower the count.
                verdict.work(std::string("processed marks after the history and the ") +
                                 (writerSide ? "writer:" : "plain loop:"),
                             fresh.count("SELECT COUNT(*) FROM ZELTAR_VENTAS_PROCESADAS"), gHistory + gOrders);
                if (round == 0) continue;
                (writerSide ? historyWall : plainHistoryWall).push_back(t.wall);
                (writerSide ? historyCpu : plainHistoryCpu).push_back(t.cpu);
            }
            if (round == 0) continue;
            // The round's figure at each point: the writer's rate as a share of the plain loop's.
            verdict.round(100 * plainWall.back() / writerWall.back(), "new company");
            verdict.round(100 * plainHistoryWall.back() / historyWall.back(), despues);
            std::printf("round %d: per order, writer %.3f ms, plain loop %.3f ms: %.0f%%; %s: writer %.3f ms, plain "
                        "loop %.3f ms: %.0f%%\n",
                        round, 1000 * writerWall.back() / gOrders, 1000 * plainWall.back() / gOrders,
                        100 * plainWall.back() / writerWall.back(), despues.c_str(), 1000 * historyWall.back() / gOrders,
                        1000 * plainHistoryWall.back() / gOrders, 100 * plainHistoryWall.back() / historyWall.back());
        }

        // Rates are gOrders over the median time of the counted rounds.
        const double ww = gOrders / median(writerWall), wc = gOrders / median(writerCpu);
        const double pw = gOrders / median(plainWall), pc = gOrders / median(plainCpu);
        std::printf("%d orders of %d rows ('O', 'V', 'P', 'R' in turn) into a fresh company database, median of %d "
                    "rounds\n",
                    gOrders, kRowsPerOrder, kRounds);
        std::printf("%-24s %14s %14s\n", "", "orders/s wall", "orders/s CPU");
        std::printf("%-24s %14.0f %14.0f\n", "plain prepared loop", pw, pc);
        std::printf("%-24s %14.0f %14.0f\n", "document writer", ww, wc);
        std::printf("%-24s %13.0f%% %13.0f%%\n", "writer / plain", 100 * ww / pw, 100 * wc / pc);
        // Median cost per order in milliseconds: a 1.5 s median over 1,000 orders gives 1.5 ms.
        auto ms = [](const std::vector<double>& v) { return 1000 * median(v) / gOrders; };
        std::printf("\nper order, wall (CPU)          %22s %28s\n", "new company", (despues + " earlier").c_str());
        std::printf("%-30s %11.3f ms (%.3f ms) %14.3f ms (%.3f ms)\n", "plain prepared loop", ms(plainWall),
                    ms(plainCpu), ms(plainHistoryWall), ms(plainHistoryCpu));
        std::printf("%-30s %11.3f ms (%.3f ms) %14.3f ms (%.3f ms)\n", "document writer", ms(writerWall),
                    ms(writerCpu), ms(historyWall), ms(historyCpu));
        std::printf("%-30s %11.0f%% %27.0f%%\n", "writer / plain (rate)", 100 * ms(plainWall) / ms(writerWall),
                    100 * ms(plainHistoryWall) / ms(historyWall));
        // The growth both sides share: the ERP's, no target. Where it is: the plain loop's statements
        // timed one by one at both points, in a pass of its own.
        std::printf("%-30s %.2f (plain loop %.2f): the growth both share, the ERP's; no target\n",
                    "history / new company", ms(historyWall) / ms(writerWall), ms(plainHistoryWall) / ms(plainWall));
        // Two more plain-loop runs, which the verdict does not judge: one on a new company and one
        // after the history, each timed statement by statement for the growth table.
        bench::StatementTimes nueva, historica;
        {
            FreshCompany fresh(seedCompany);
            runPlain(*fresh.conn, makeOrders(fresh.company, "T-", gOrders), &nueva);
        }
        {
            FreshCompany fresh(seedCompany);
            writeHistory(*fresh.conn, fresh.company);
            runPlain(*fresh.conn, makeOrders(fresh.company, "T-", gOrders), &historica);
        }
        bench::printGrowth(nueva, historica, gOrders);
        return verdict.finish();
    } catch (const std::exception& e) {
        // Exceptions from the database layer, and the one writeHistory throws, end the run here
        // with code 1.
        std::fprintf(stderr, "bench_document_writer: %s\n", e.what());
        return 1;
    }
}
