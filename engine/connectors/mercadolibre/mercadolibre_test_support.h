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

#include "engine/connectors/mercadolibre/mercadolibre_account.h"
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
        ctx.mail.gSMTP = sink->host();
        ctx.mail.gPUERTO = std::to_string(sink->port());
        ctx.mail.gCORREO = "avisos@empresa.mx";
        ctx.mail.gMAILS_RECEPTOR = "ventas@empresa.mx";
        ctx.mailer.setTimeoutMs(10000);
    }

    // The ZELTAR_TIENDAS_LINEA row of a store code (replacing an earlier one), with the given columns.
    int filaTienda(const std::string& code, const Columnas& columnas = {}) {
        return testkit::storeRow(tr(), code, columnas);
    }

    void almacenDeTienda(int tiendaId, int64_t almacenId) {
        db::Query q(tr(), "INSERT INTO ZELTAR_TIENDAS_ALMACENES (TIENDA_ALMACEN_ID, TIENDA_LINEA_ID, ALMACEN_ID) "
                          "VALUES (:ID, :T, :A)");
        q.setParam("ID", seed::newId(tr()));
        q.setParam("T", tiendaId);
        q.setParam("A", almacenId);
        q.execute();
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

}  // namespace sorvex::engine::mercadolibre::test
