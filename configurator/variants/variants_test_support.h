#pragma once
// One company database with the schema per test program, shared by its tests: each test makes its
// own store accounts and names, so what one commits does not meet another's checks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/db.h"
#include "tests/support/fake_ui.h"
#include "tests/support/schema_db.h"
#include "tests/support/shared_db_test.h"
#include "tests/support/seed.h"

namespace sorvex::variants::test {

namespace seed = testkit::seed;

class VariantesDb : public testkit::BaseCompartidaTest {
protected:
    db::Connection& con() { return *con_; }
    testkit::FakeUi ui;

    void ejecuta(const std::string& sql) {
        sembrar([&](db::Transaction& tr) { tr.executeImmediate(sql); });
    }
    // A committed store account with VARIANTES_PARCIALES and REUTILIZAR_SKU_VAR. The store code is
    // unique in the table, so each account gets a code of its own; the models go by the row id. TIENDA
    // holds three characters: the codes go round "100".."999", each taken from the account that held
    // it nine hundred accounts before (its own rows stay, under an id nothing reuses), so a program run
    // many times over in one process never runs out of them.
    int64_t cuenta(const std::string& parciales = "S", const std::string& reutiliza = "") {
        static int n = 0;
        const std::string code = std::to_string(100 + n++ % 900);
        int64_t id = 0;
        sembrar([&](db::Transaction& tr) {
            db::Query libera(tr, "DELETE FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = :T");
            libera.setParam("T", code);
            libera.execute();
            id = seed::newId(tr);
            db::Query q(tr,
                        "INSERT INTO ZELTAR_TIENDAS_LINEA (TIENDA_LINEA_ID, HABILITAR, TIENDA, CALCULAR_EXISTENCIA, "
                        "OPCION_ALMACEN, INDICAR_DESCRIPCION, VENDER_SIN_EXISTENCIA, VARIANTES_PARCIALES, "
                        "REUTILIZAR_SKU_VAR) VALUES (:ID, 'S', :T, 'N', 'P', 'NA', 'N', :P, :R)");
            q.setParam("ID", id);
            q.setParam("T", code);
            q.setParam("P", parciales);
            q.setParam("R", reutiliza);
            q.execute();
        });
        return id;
    }
    // A committed article with that key (and a name made from it).
    int64_t articulo(const std::string& clave) {
        int64_t id = 0;
        sembrar([&](db::Transaction& tr) {
            seed::ArticleSpec a;
            a.key = clave;
            a.name = "Artículo " + clave;
            id = seed::article(tr, a);
        });
        return id;
    }
    // An insert with integer and text values in a committed transaction; returns the first value.
    int64_t fila(const std::string& tabla, const std::vector<std::pair<std::string, db::Value>>& valores) {
        sembrar([&](db::Transaction& tr) { filaEn(tr, tabla, valores); });
        return std::get<int64_t>(valores.front().second);
    }
    static void filaEn(db::Transaction& tr, const std::string& tabla,
                       const std::vector<std::pair<std::string, db::Value>>& valores) {
        std::string cols, pars;
        for (const auto& [n, v] : valores) {
            cols += (cols.empty() ? "" : ", ") + n;
            pars += (pars.empty() ? ":" : ", :") + n;
        }
        db::Query q(tr, "INSERT INTO " + tabla + " (" + cols + ") VALUES (" + pars + ")");
        for (const auto& [n, v] : valores) q.setParam(n, v);
        q.execute();
    }
    int64_t nuevoId() {
        int64_t id = 0;
        sembrar([&](db::Transaction& tr) { id = seed::newId(tr); });
        return id;
    }
    // The first column of every row, as text ("null" for NULL), read in a fresh transaction.
    std::vector<std::string> columna(const std::string& sql) {
        db::Transaction tr(*con_);
        tr.start();
        db::Query q(tr, sql);
        q.execute();
        std::vector<std::string> v;
        while (q.next()) v.push_back(q.field(0).isNull() ? "null" : q.field(0).asString());
        return v;
    }
    int64_t cuantos(const std::string& sql) {
        const auto v = columna(sql);
        return v.empty() ? 0 : std::stoll(v.front());
    }
    // A name no other test uses.
    static std::string unico(const std::string& base) {
        static int n = 0;
        return base + " " + std::to_string(++n) + " " +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
};

}  // namespace sorvex::variants::test
