#pragma once
// Test fixture of the settings loader and checks: a fresh company database at the engine's schema
// version, an engine context on it (main transaction created, not started), a fake Shopify shop
// over HTTPS, and helpers that write store rows, general parameters and schedules.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine_context.h"
#include "platform/db/db.h"
#include "tests/support/fake_store.h"
#include "tests/support/fake_ui.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"
#include "tests/support/test_ca.h"

namespace sorvex::engine::settings_test {

using Columns = std::vector<std::pair<std::string, db::Value>>;

// Settings that make an account of `code` pass every required-setting check (a sales order of
// series "A" into warehouse 5, each order creating its customer).
inline Columns completeStore(const std::string& code) {
    Columns c = {{"ROL_CLAVE_ART_ID", int64_t{1}}, {"TIPO_DOCTO", std::string("P")},
                 {"SERIE_PEDIDO", std::string("A")}, {"ALMACEN_ID", int64_t{5}},
                 {"OPCION_CLIENTE_PED", std::string("N")}};
    auto add = [&](const char* column, const char* value) { c.emplace_back(column, std::string(value)); };
    const char family = code[0];
    if (code == "AM") {
        add("CLIENTE_IDENTIFICADOR", "A1SELLER");
        add("TOKEN", "Atzr|refresh");
    } else if (code == "PS") {
        add("URL", "https://tienda-ps.mx");
        add("ACCESS_TOKEN", "PSTOKEN");
    } else if (family == 'M') {
        add("CLIENTE_IDENTIFICADOR", "123456");
        add("SECRET", "ml-secret");
    } else if (family == 'O') {
        add("URL", "https://tienda-wc.mx");
        add("KEY", "ck_1");
        add("SECRET", "cs_1");
    } else if (family == 'S') {
        add("URL", "tienda");
        add("TIPO_ACCESO", "T");
        add("ACCESS_TOKEN", "shpat_guardado");
    } else if (family == 'G') {
        add("URL", "https://magento.mx");
        add("SECRET", "usuario");
        add("KEY", "contrasena");
    } else if (family == 'E') {
        add("TOKEN", "ebay-token");
    } else if (family == 'L') {
        add("SECRET", "linio@x.mx");
        add("URL", "https://sellercenter.linio.mx");
        add("KEY", "linio-key");
    }
    return c;
}

// `base` with the given columns replaced or added.
inline Columns with(Columns base, const Columns& changes) {
    for (const auto& [column, value] : changes) {
        bool replaced = false;
        for (auto& [name, old] : base) {
            if (name == column) {
                old = value;
                replaced = true;
            }
        }
        if (!replaced) base.emplace_back(column, value);
    }
    return base;
}

class SettingsDbTest : public ::testing::Test {
public:
    testkit::SchemaDatabase database;
    testkit::FakeStore shop{{.tls = true}};
    testkit::FakeUi ui;
    EngineContext ctx{ui, net::HttpClientSettings{.caFile = testkit::testCaFile(),
                                                  .timeoutMs = 5000,
                                                  .connectTo = {shop.connectTo("tienda.myshopify.com"),
                                                                shop.connectTo("tienda2.myshopify.com")}}};

    SettingsDbTest() {
        ctx.connection = database.connect();
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
    }

    // Runs `work` in a transaction of its own and commits it.
    template <typename Work>
    auto write(Work&& work) {
        db::Transaction tr(*ctx.connection);
        tr.start();
        if constexpr (std::is_void_v<decltype(work(tr))>) {
            work(tr);
            tr.commit();
        } else {
            auto result = work(tr);
            tr.commit();
            return result;
        }
    }

    // Inserts the store row of `code` (enabled unless told otherwise); returns its TIENDA_LINEA_ID.
    // Column names come from the tests' own literals.
    int64_t store(const std::string& code, const Columns& columns = {}, bool enabled = true) {
        return write([&](db::Transaction& tr) {
            const int64_t id = testkit::seed::newId(tr);
            // The NOT NULL columns get what the configurator writes into a new row.
            const Columns all = with({{"CALCULAR_EXISTENCIA", std::string("N")},
                                      {"OPCION_ALMACEN", std::string("P")},
                                      {"INDICAR_DESCRIPCION", std::string("NA")},
                                      {"VENDER_SIN_EXISTENCIA", std::string("N")}},
                                     columns);
            std::string names = "TIENDA_LINEA_ID, HABILITAR, TIENDA";
            std::string values = ":ID, :HABILITAR, :TIENDA";
            for (const auto& [column, value] : all) {
                names += ", " + (column == "KEY" ? std::string("\"KEY\"") : column);
                values += ", :P_" + column;
            }
            db::Query q(tr, "INSERT INTO ZELTAR_TIENDAS_LINEA (" + names + ") VALUES (" + values + ")");
            q.setParam("ID", id);
            q.setParam("HABILITAR", enabled ? "S" : "N");
            q.setParam("TIENDA", code);
            for (const auto& [column, value] : all) q.setParam("P_" + column, value);
            q.execute();
            return id;
        });
    }

    // Changes columns of an existing store row.
    void update(const std::string& code, const Columns& columns) {
        write([&](db::Transaction& tr) {
            for (const auto& [column, value] : columns) {
                const std::string name = column == "KEY" ? "\"KEY\"" : column;
                db::Query q(tr, "UPDATE ZELTAR_TIENDAS_LINEA SET " + name + " = :V WHERE TIENDA = :TIENDA");
                q.setParam("V", value);
                q.setParam("TIENDA", code);
                q.execute();
            }
        });
    }

    void config(const std::string& nombre, const std::string& valor, bool blob = false) {
        write([&](db::Transaction& tr) {
            db::Query q(tr, std::string("INSERT INTO ZELTAR_CONFIG (ELEM_ID, NOMBRE, ") +
                                (blob ? "VALOR_BLOB" : "VALOR") + ") VALUES (:ID, :NOMBRE, :VALOR)");
            q.setParam("ID", testkit::seed::newId(tr));
            q.setParam("NOMBRE", nombre);
            q.setParam("VALOR", valor);
            q.execute();
        });
    }

    void schedule(const std::string& tipo, const std::string& opcion, db::Value tiempo) {
        write([&](db::Transaction& tr) {
            db::Query q(tr, "INSERT INTO ZELTAR_FRECUENCIAS (FRECUENCIA_ID, TIPO, OPCION, TIEMPO) "
                            "VALUES (:ID, :TIPO, :OPCION, :TIEMPO)");
            q.setParam("ID", testkit::seed::newId(tr));
            q.setParam("TIPO", tipo);
            q.setParam("OPCION", opcion);
            q.setParam("TIEMPO", tiempo);
            q.execute();
        });
    }

    const std::vector<std::string>& lines() const { return ctx.mEventos.lines(); }
    bool logged(const std::string& line) const {
        for (const std::string& l : lines())
            if (l == line) return true;
        return false;
    }
};

}  // namespace sorvex::engine::settings_test
