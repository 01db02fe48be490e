#pragma once
// What the tests of the configurator's web requests share: one company database per test program, a
// transaction per test (rolled back), store rows, and a client that reaches the fakes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "configurator/rest/rest_helpers.h"
#include "tests/support/fake_store.h"
#include "tests/support/fake_ui.h"
#include "tests/support/schema_db.h"
#include "tests/support/shared_db_test.h"
#include "tests/support/test_ca.h"

namespace sorvex::configurator::test {

struct CuentaPrueba {
    int64_t id;
    std::string tienda;
    std::string url{}, key{}, secret{}, accessToken{}, tipoAcceso{}, esOauth{};
};

class BaseCompartida : public testkit::BaseCompartidaTest {
protected:
    void SetUp() override { tr.start(); }
    void TearDown() override {
        if (tr.isActive()) tr.rollback();
    }

    static void insertaCuenta(db::Transaction& t, const CuentaPrueba& c) {
        db::Query q(t,
                    "INSERT INTO ZELTAR_TIENDAS_LINEA (TIENDA_LINEA_ID, TIENDA, HABILITAR, CALCULAR_EXISTENCIA, "
                    "OPCION_ALMACEN, INDICAR_DESCRIPCION, VENDER_SIN_EXISTENCIA, URL, KEY, SECRET, ACCESS_TOKEN, "
                    "TIPO_ACCESO, ES_OAUTH) VALUES (:ID, :TIENDA, 'N', 'N', 'P', 'N', 'N', :URL, :KEY, :SECRET, "
                    ":ACCESS_TOKEN, :TIPO_ACCESO, :ES_OAUTH)");
        q.setParam("ID", c.id);
        q.setParam("TIENDA", c.tienda);
        q.setParam("URL", c.url);
        q.setParam("KEY", c.key);
        q.setParam("SECRET", c.secret);
        q.setParam("ACCESS_TOKEN", c.accessToken);
        q.setParam("TIPO_ACCESO", c.tipoAcceso);
        q.setParam("ES_OAUTH", c.esOauth);
        q.execute();
    }
    void inserta(const CuentaPrueba& c) { insertaCuenta(tr, c); }

    static net::HttpClient cliente(std::vector<std::string> connectTo, long timeoutMs = 5000) {
        return net::HttpClient({.caFile = testkit::testCaFile(), .timeoutMs = timeoutMs, .connectTo = std::move(connectTo)});
    }
    // A connect-to entry for `host` towards a loopback port nobody listens on.
    static std::string rechazado(const std::string& host) {
        testkit::FakeStore cerrado({.tls = true});
        const std::string entrada = cerrado.connectTo(host);
        cerrado.stop();
        return entrada;
    }

    db::Transaction tr{*con_};
    testkit::FakeUi ui;
};

// True when no text holds any of the secrets.
inline ::testing::AssertionResult sinSecretos(const std::vector<std::string>& textos, const std::vector<std::string>& secretos) {
    for (const auto& t : textos)
        for (const auto& s : secretos)
            if (!s.empty() && t.find(s) != std::string::npos) return ::testing::AssertionFailure() << "\"" << t << "\" muestra un secreto";
    return ::testing::AssertionSuccess();
}

}  // namespace sorvex::configurator::test
