#pragma once
// Base of the connector test fixtures: a fresh company database with the schema and the ERP rows an
// order pull or an article push needs (articles SKU-1 and SKU-2 with price and stock, a freight
// article, a warehouse, a price list, a cash register with 'O' folios, cashier, sales series "PE",
// shipping method), the scripted UI, and the helpers that read committed rows and the event log. The
// connector's fixture adds its fake store, its EngineContext (returned by contexto()) and its account.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/connectors/common/order_pull.h"
#include "engine/core/engine_context.h"
#include "tests/support/child_run.h"
#include "tests/support/fake_ui.h"
#include "tests/support/rows.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"
#include "tests/support/store_rows.h"
#include "tests/support/test_ca.h"

namespace sorvex::engine::connectors::test {

namespace seed = testkit::seed;

// The event log of an order run: every attempt rolled back after writing documents is followed by
// kIntentoNoGuardado once, after its documents' lines and before anything of the next attempt; an
// attempt that wrote none, or that committed, has no note. `porIntento` holds the documents each
// attempt announced (lines holding `anuncio`), in order; the last attempt committed unless `falla` is
// given, the start of the run's failure line, which then follows the last note at once.
inline void compruebaNotaDeIntentos(const std::vector<std::string>& lineas, const std::vector<int>& porIntento,
                                    const std::string& falla = "", const std::string& anuncio = "Documento creado: ") {
    const std::string nota(kIntentoNoGuardado);
    const auto creado = [&anuncio](const std::string& l) { return l.find(anuncio) != std::string::npos; };
    std::vector<int> conNota;  // the documents of each attempt that was rolled back after writing some
    for (size_t i = 0; i < porIntento.size(); ++i)
        if ((i + 1 < porIntento.size() || !falla.empty()) && porIntento[i] > 0) conNota.push_back(porIntento[i]);
    ASSERT_EQ(static_cast<size_t>(std::count(lineas.begin(), lineas.end(), nota)), conNota.size())
        << ::testing::PrintToString(lineas);
    auto desde = lineas.begin();
    for (const int documentos : conNota) {
        const auto hasta = std::find(desde, lineas.end(), nota);
        EXPECT_EQ(std::count_if(desde, hasta, creado), documentos);
        desde = hasta + 1;
    }
    if (falla.empty()) {
        EXPECT_EQ(std::count_if(desde, lineas.end(), creado), porIntento.back());
    } else if (!conNota.empty()) {
        ASSERT_NE(desde, lineas.end()) << "no failure line after the last note";
        EXPECT_TRUE(desde->starts_with(falla)) << *desde;
    }
}

// ---- Store texts holding a line break ----
// A store's value (a buyer name, an order key, an item title, its own error message) holding a line
// break followed by a line the engine writes itself: shown as received, it would forge that line in
// the run log, the store log or the failure mail.
inline constexpr std::string_view kLineaAjena = "Se crearon 99 documento(s)";

struct Salto {
    const char* nombre;
    std::string_view texto;
};
// The line breaks, and a tab for the other control characters.
inline constexpr Salto kSaltos[] = {{"CR", "\r"}, {"LF", "\n"}, {"CRLF", "\r\n"}, {"Tab", "\t"}};

// The value as the store sends it: `antes`, the break, the forged line.
inline std::string conSalto(std::string_view antes, const Salto& salto) {
    return std::string(antes) + std::string(salto.texto) + std::string(kLineaAjena);
}
// The same value as a line shows it: each character of the break a space.
inline std::string aplanado(std::string_view antes, const Salto& salto) {
    return std::string(antes) + std::string(salto.texto.size(), ' ') + std::string(kLineaAjena);
}

// A case's name: the break's.
inline std::string nombreSalto(const ::testing::TestParamInfo<Salto>& caso) { return caso.param.nombre; }

// `caso(salto, n)` for each break in turn, under the break's name; n ("1", "2", ...) tells apart the
// keys of a fixture that runs every case.
template <class Caso>
void cadaSalto(Caso caso) {
    int n = 0;
    for (const Salto& salto : kSaltos) {
        SCOPED_TRACE(salto.nombre);
        caso(salto, std::to_string(++n));
    }
}

// The texts a run leaves to be read (its run log, store log, mails): no line of them (broken at CR or
// LF, leading blanks aside) begins with the forged line, none holds the break before it, and each of
// `vistos` (values as a line shows them, see aplanado) stands in one of them, so the values did reach
// the logs.
inline void compruebaSinLineasAjenas(const std::vector<std::string>& textos, const std::vector<std::string>& vistos,
                                     const Salto& salto) {
    std::vector<std::string> lineas;
    for (const std::string& texto : textos) {
        EXPECT_EQ(texto.find(std::string(salto.texto) + std::string(kLineaAjena)), std::string::npos) << texto;
        for (std::string_view resto = texto;;) {
            const std::size_t fin = resto.find_first_of("\r\n");
            std::string_view linea = resto.substr(0, fin);
            linea.remove_prefix(std::min(linea.find_first_not_of(' '), linea.size()));
            EXPECT_FALSE(linea.starts_with(kLineaAjena)) << texto;
            lineas.emplace_back(linea);
            if (fin == std::string_view::npos) break;
            resto.remove_prefix(fin + 1);
        }
    }
    for (const std::string& visto : vistos)
        EXPECT_TRUE(std::any_of(lineas.begin(), lineas.end(),
                                [&](const std::string& l) { return l.find(visto) != std::string::npos; }))
            << "\"" << visto << "\" in no line of " << ::testing::PrintToString(textos);
}

// The engine's multi-line message of an article the store sells and Ordaxis lacks, line by line in
// `lineas` (an event log's), the name and the key each quoted in its own line.
inline void compruebaArticuloFaltante(const std::vector<std::string>& lineas, const std::string& encabezado,
                                      const std::string& nombre, const std::string& clave) {
    const auto i = std::find(lineas.begin(), lineas.end(), encabezado);
    ASSERT_NE(i, lineas.end()) << ::testing::PrintToString(lineas);
    ASSERT_LT(std::distance(lineas.begin(), i) + 2, static_cast<std::ptrdiff_t>(lineas.size()));
    EXPECT_EQ(*(i + 1), "    Nombre: " + nombre);
    EXPECT_EQ(*(i + 2), "    Clave:  " + clave);
}

class ConnectorTest : public ::testing::Test {
protected:
    testkit::SchemaDatabase database;
    testkit::FakeUi ui;
    int64_t almacen = 0, lista = 0, art1 = 0, art2 = 0, artFlete = 0, caja = 0, cajero = 0, via = 0;

    ConnectorTest() {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        almacen = seed::warehouse(tr, "Almacén general", true);
        lista = seed::priceList(tr);
        art1 = seed::article(tr, {.key = "SKU-1", .name = "Playera", .price = seed::dec("100"), .priceListId = lista,
                                  .stock = seed::dec("5"), .warehouseId = almacen});
        art2 = seed::article(tr, {.key = "SKU-2", .name = "Gorra", .price = seed::dec("50"), .priceListId = lista,
                                  .stock = seed::dec("2"), .warehouseId = almacen});
        artFlete = seed::article(tr, {.key = "FLETE", .name = "Envío"});
        caja = seed::cashRegister(tr, {.name = "Caja en línea", .warehouseId = almacen, .docType = 'O', .series = "A"});
        cajero = seed::cashier(tr);
        seed::salesSeries(tr, "PE", 'P', 1);
        via = seed::shippingMethod(tr, "Paquetería");
        tr.commit();
    }

    virtual const EngineContext& contexto() const = 0;

    // The account row of `codigo` with the fixture's price list and warehouse, committed.
    int cuenta(const std::string& codigo) {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        const int id = testkit::storeRow(tr, codigo, {{"PRECIO_EMPRESA_ID", lista}, {"ALMACEN_ID", almacen}});
        tr.commit();
        return id;
    }
    // The run periods every pull test uses.
    static void periodos(EngineContext& ctx) {
        ctx.dbdtpFechaIni = db::Timestamp{2024, 3, 1, 9, 0, 0, 0};
        ctx.dbdtpFechaFin = db::Timestamp{2024, 3, 3, 9, 0, 0, 0};
        ctx.dbdtpFechaIniMan = db::Timestamp::date(2024, 2, 1);
        ctx.dbdtpFechaFinMan = db::Timestamp::date(2024, 2, 29);
    }

    // A statement in a committed transaction of its own.
    void ejecuta(const std::string& sql, const std::vector<std::pair<std::string, db::Value>>& params = {}) {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        db::Query q(tr, sql);
        for (const auto& [n, v] : params) q.setParam(n, v);
        q.execute();
        tr.commit();
    }
    // Committed rows as "a | b | c", read on a connection of their own.
    std::vector<std::string> filas(const std::string& sql) { return testkit::committedRows(database.params(), sql); }
    std::string uno(const std::string& sql) {
        auto f = filas(sql);
        return f.empty() ? std::string("<ninguna>") : f.front();
    }
    int64_t cuantas(const std::string& tabla) { return std::stoll(uno("SELECT COUNT(*) FROM " + tabla)); }

    // The two halves of a kill test. The parent passes these values to testkit::runChild; the child
    // builds its context on the parent's database, points the web client at the fake store's port for
    // `host`, and takes the parent's cash register, cashier and warehouse (its own fixture made others).
    std::map<std::string, std::string> valoresHijo(int puerto) const {
        return {{"DB", database.path().string()},       {"CA", testkit::testCaFile()},
                {"PUERTO", std::to_string(puerto)},     {"CAJA", std::to_string(caja)},
                {"CAJERO", std::to_string(cajero)},     {"ALMACEN", std::to_string(almacen)}};
    }
    template <class Cuenta>
    void preparaHijo(EngineContext& ctx, Cuenta& cfg, const std::string& host) {
        ctx.trTrans.reset();
        ctx.connection = testkit::attachParentDatabase(database.params());
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        ctx.http = net::HttpClient(net::HttpClientSettings{
            .caFile = testkit::childValue("CA"), .timeoutMs = 3000,
            .connectTo = {host + ":443:127.0.0.1:" + testkit::childValue("PUERTO")}});
        cfg.CajaID = std::stoi(testkit::childValue("CAJA"));
        cfg.CajeroID = std::stoi(testkit::childValue("CAJERO"));
        cfg.IdAlmacen = std::stoi(testkit::childValue("ALMACEN"));
        testkit::echo(ctx.mEventos);
    }

    bool registrada(const std::string& linea) const {
        for (const auto& l : contexto().mEventos.lines())
            if (l == linea) return true;
        return false;
    }
    bool contiene(const std::string& parte) const { return eventos().find(parte) != std::string::npos; }
    std::string eventos() const { return contexto().mEventos.text(); }
};

}  // namespace sorvex::engine::connectors::test
