#pragma once
// Test fixture of the Mercado Libre connector: a fresh company database with the schema, the engine
// context on it (main transaction started, workstation clock fixed), the fake Mercado Libre and
// Mercado Pago server reached under the real host names, and short ways to seed an account and read
// rows back. The SMTP sink starts only for the tests that ask for it.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/connectors/common/order_pull.h"
#include "engine/connectors/mercadolibre/mercadolibre_account.h"
#include "engine/connectors/mercadolibre/mercadolibre_worker.h"
#include "engine/core/engine_context.h"
#include "platform/db/db.h"
#include "tests/support/fake_mercadolibre.h"
#include "tests/support/fake_ui.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"
#include "tests/support/smtp_sink.h"
#include "tests/support/store_rows.h"

namespace sorvex::engine::mercadolibre::test {

namespace seed = testkit::seed;
using db::Decimal;
using testkit::FakeMercadoLibre;
using testkit::RecordedRequest;
using testkit::Reply;
using Ruta = FakeMercadoLibre::Ruta;
using Columnas = testkit::StoreColumns;
using json = nlohmann::json;

inline Decimal dec(const char* text) { return Decimal::parse(text); }

// The seller account of each Mercado Libre account in the fake: client id, secret, token, user id.
inline FakeMercadoLibre::Aplicacion aplicacionDe(int cuenta) {
    const std::string n = std::to_string(cuenta);
    return {.clientId = "cliente" + n, .secret = "secreto-" + n, .token = "APP_USR-token-" + n,
            .userId = "77000" + n};
}

class MercadoLibreTest : public ::testing::Test {
protected:
    testkit::SchemaDatabase database;
    FakeMercadoLibre ml;
    testkit::FakeUi ui;
    EngineContext ctx{ui, ml.clientSettings(3000)};
    std::unique_ptr<testkit::SmtpSink> sink;

    MercadoLibreTest() {
        ctx.connection = database.connect();
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        ctx.trTrans->start();
        ctx.gCorridaActiva = true;
        // 2026-03-10 12:30:00 local time on the workstation.
        std::tm local{};
        local.tm_year = 2026 - 1900;
        local.tm_mon = 2;
        local.tm_mday = 10;
        local.tm_hour = 12;
        local.tm_min = 30;
        local.tm_isdst = -1;
        ui.setNow(std::chrono::system_clock::from_time_t(std::mktime(&local)));
        for (int cuenta = 1; cuenta <= 3; ++cuenta) ml.aplicacion(aplicacionDe(cuenta));
    }

    db::Transaction& tr() { return *ctx.trTrans; }

    // Mail through a local SMTP sink (the failed-run mail, the document notices).
    void conCorreo() {
        sink = std::make_unique<testkit::SmtpSink>();
        testkit::pointMailAt(*sink, ctx.mail);
        ctx.mailer.setTimeoutMs(10000);
    }

    // The ZELTAR_TIENDAS_LINEA row of a store code (replacing an earlier one), with the given columns.
    int filaTienda(const std::string& code, const Columnas& columnas = {}) {
        return testkit::storeRow(tr(), code, columnas);
    }

    // The token and seller id of every account, as the account check of a run leaves them.
    void conTokens() {
        for (int cuenta = 1; cuenta <= 3; ++cuenta) {
            ctx.stores.mercadoLibre[cuenta - 1].Access_token = aplicacionDe(cuenta).token;
            ctx.stores.mercadoLibre[cuenta - 1].UserID = aplicacionDe(cuenta).userId;
        }
    }

    // Settings of an account that passes the account check with its fake application: price list row,
    // type 'O', credentials of aplicacionDe(cuenta).
    MercadoLibreSettings& cuentaValida(int cuenta, const Columnas& columnas = {}) {
        Columnas todas = {{"PRECIO_EMPRESA_ID", int64_t{42}}, {"OPCION_ALMACEN", std::string("T")}};
        for (const auto& c : columnas) todas.push_back(c);
        filaTienda(std::string(cuenta == 1 ? "M" : "M" + std::to_string(cuenta)), todas);
        MercadoLibreSettings& s = ctx.stores.mercadoLibre[cuenta - 1];
        s.enabled = true;
        s.TipoDocto = "O";
        s.IdenClienteID = aplicacionDe(cuenta).clientId;
        s.Secret = aplicacionDe(cuenta).secret;
        return s;
    }

    bool registrado(const std::string& linea) const {
        for (const std::string& l : ctx.mEventos.lines())
            if (l == linea) return true;
        return false;
    }
    int64_t escalar(const std::string& sql, const Columnas& params = {}) {
        db::Query q(tr(), sql);
        for (const auto& [name, value] : params) q.setParam(name, value);
        q.execute();
        return q.next() ? q.field(0).asInt() : -1;
    }
};

// A company ready for Mercado Libre orders (cash register with 'O' and 'V' folios, sales series,
// payment form with its references, the account's customer, two articles with keys) and account 1 set
// up for point-of-sale orders; the seeds are committed, as the pull starts by rolling back.
class PullTest : public MercadoLibreTest {
protected:
    int64_t lista = 0, almacen = 0, caja = 0, cajero = 0, formaCobro = 0, tipoCliente = 0;
    int64_t articuloA = 0, articuloB = 0;
    seed::Customer clienteCuenta;
    int tiendaId = 0;
    std::map<std::string, std::vector<json>> ordenesDe;  // by seller user id

    PullTest() {
        db::Transaction& t = tr();
        lista = seed::priceList(t);
        almacen = seed::warehouse(t, "Tienda en línea", false, seed::kHeadOffice);
        caja = seed::cashRegister(t, {.name = "Caja ML", .warehouseId = almacen, .docType = 'O', .series = "M", .next = 1});
        seed::cashRegisterFolio(t, caja, 'V', "MV", 1);
        cajero = seed::cashier(t, "Cajero ML");
        formaCobro = seed::paymentForm(t, "Mercado Pago");
        seed::paymentReference(t, formaCobro, "MercadoLibreID");
        seed::paymentReference(t, formaCobro, "MercadoPagoID");
        seed::salesSeries(t, "MP", 'P', 1);
        seed::salesSeries(t, "MR", 'R', 1);
        tipoCliente = seed::customerType(t, "Mercadolibre");
        clienteCuenta = seed::customer(t, {.name = "Cliente Mercado Libre", .key = "CML"});
        articuloA = seed::article(t, {.key = "A-1", .name = "Playera de algodón", .price = dec("100"), .priceListId = lista});
        articuloB = seed::article(t, {.key = "B-2", .name = "Gorra", .price = dec("50"), .priceListId = lista});
        tiendaId = cuentaPedidos(1);
        ctx.dbdtpFechaIni = db::Timestamp{2026, 3, 1, 8, 30, 0, 0};
        ctx.dbdtpFechaFin = db::Timestamp{2026, 3, 10, 18, 0, 0, 0};
        ctx.dbdtpFechaIniMan = db::Timestamp::date(2026, 2, 1);
        ctx.dbdtpFechaFinMan = db::Timestamp::date(2026, 2, 2);
        ctx.gProcesoLog = 501;
        confirma();
    }

    // Account `cuenta` set up for point-of-sale orders ('O'), one customer per buyer; its row id.
    int cuentaPedidos(int cuenta) {
        MercadoLibreSettings& s = cuentaValida(cuenta, {{"PRECIO_EMPRESA_ID", lista}});
        s.TipoDocto = "O";
        s.CajaID = static_cast<int>(caja);
        s.CajeroID = static_cast<int>(cajero);
        s.FormaCobro = static_cast<int>(formaCobro);
        s.ClienteID = static_cast<int>(clienteCuenta.id);
        s.IdAlmacen = static_cast<int>(almacen);
        s.NueCliConsig = "N";
        s.TipoClienteID = static_cast<int>(tipoCliente);
        s.DsctoExtra = "N";
        s.CreaProdEnPed = "N";
        s.UsaMercadoFull = "N";
        return static_cast<int>(escalar("SELECT TIENDA_LINEA_ID FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = :T",
                                        {{"T", std::string(cuenta == 1 ? "M" : "M" + std::to_string(cuenta))}}));
    }

    void confirma() {
        tr().commit();
        tr().start();
    }

    // One order of account `cuenta` in the fake, with its shipment and buyer (name from `comprador`).
    void pedido(FakeMercadoLibre::Orden o, int cuenta = 1, const std::string& comprador = "José Núñez",
                json envio = FakeMercadoLibre::envioNormal()) {
        o.sellerId = aplicacionDe(cuenta).userId;
        const std::string user = o.sellerId;
        ordenesDe[user].push_back(FakeMercadoLibre::orden(o));
        ml.ordenes(user, ordenesDe[user]);
        envio["receiver_address"]["receiver_name"] = comprador;
        ml.envio(o.id, envio);
        const auto blank = comprador.find(' ');
        ml.detalleOrden(o.id, {{"id", o.id},
                               {"buyer", {{"first_name", comprador.substr(0, blank)},
                                          {"last_name", blank == std::string::npos ? "" : comprador.substr(blank + 1)}}}});
    }

    // The order pull of an account; afterwards the main transaction is active again for the checks.
    connectors::ResultadoPull corre(int cuenta = 1, int lTipo = 2) {
        const connectors::ResultadoPull r = DocumentosMercadoLibre(ctx, cuenta, lTipo);
        if (!tr().isActive()) tr().start();
        return r;
    }

    using Fila = std::map<std::string, std::string>;
    std::vector<Fila> filas(const std::string& sql, const Columnas& params = {}) {
        db::Query q(tr(), sql);
        for (const auto& [name, value] : params) q.setParam(name, value);
        q.execute();
        std::vector<Fila> result;
        while (q.next()) {
            Fila f;
            for (int i = 0; i < q.fieldCount(); ++i)
                f[q.fieldName(i)] = q.field(i).isNull() ? std::string("<null>") : q.field(i).asString();
            result.push_back(std::move(f));
        }
        return result;
    }
    int64_t cuenta(const std::string& tabla) { return escalar("SELECT COUNT(*) FROM " + tabla); }
};

}  // namespace sorvex::engine::mercadolibre::test
