#pragma once
// One company database per test suite for the store article dialog's list tab: the articles are
// seeded once; each test takes a store account of its own (option "Un grupo de artículos"), so what
// a test commits never meets another test's rows.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "configurator/articles/selection.h"
#include "tests/support/fake_ui.h"
#include "tests/support/schema_db.h"
#include "tests/support/shared_db_test.h"
#include "tests/support/seed.h"

namespace sorvex::articles::test {

namespace seed = testkit::seed;

class ListaTiendaTest : public testkit::BaseCompartidaTest {
protected:

    // A committed account of `tienda` with the option "G" and these settings (column -> value). An
    // earlier test's account of that code keeps its rows under a code no dialog uses. TIENDA holds three
    // characters, so those codes go round "Z00".."Z99": the account moved aside a hundred accounts ago
    // gives up its code (its own rows stay, under an id nothing reuses), and a program run many times
    // over in one process never runs out of them.
    static int cuenta(const std::string& tienda, const std::map<std::string, std::string>& ajustes = {}) {
        int id = 0;
        sembrar([&](db::Transaction& tr) {
            static int retiradas = 0;
            const std::string aparte = "Z" + std::to_string(100 + retiradas++ % 100).substr(1);
            db::Query libera(tr, "DELETE FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = :R");
            libera.setParam("R", aparte);
            libera.execute();
            db::Query r(tr, "UPDATE ZELTAR_TIENDAS_LINEA SET TIENDA = :R WHERE TIENDA = :T");
            r.setParam("R", aparte);
            r.setParam("T", tienda);
            r.execute();
            id = static_cast<int>(seed::newId(tr));
            std::string columnas, valores;
            for (const auto& [columna, valor] : ajustes) {
                columnas += ", " + columna;
                valores += ", :" + columna;
            }
            db::Query q(tr, "INSERT INTO ZELTAR_TIENDAS_LINEA (TIENDA_LINEA_ID, HABILITAR, TIENDA, CALCULAR_EXISTENCIA, "
                            "OPCION_ALMACEN, INDICAR_DESCRIPCION, VENDER_SIN_EXISTENCIA, OPCION_SINCRONIZAR" +
                                columnas + ") VALUES (:ID, 'S', :T, 'N', 'P', 'NA', 'N', 'G'" + valores + ")");
            q.setParam("ID", id);
            q.setParam("T", tienda);
            for (const auto& [columna, valor] : ajustes) q.setParam(columna, valor);
            q.execute();
        });
        return id;
    }
    // The article chosen singly for the account and in its list, committed; `categoria` its category.
    static void lista(int tienda, int64_t articulo, const std::string& categoria = "") {
        sembrar([&](db::Transaction& tr) {
            db::Query a(tr, "INSERT INTO ZELTAR_ARTICULOS (ZELTAR_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID, "
                            "USUARIO_CREADOR) VALUES (:ID, :A, :T, 'PRUEBA')");
            a.setParam("ID", seed::newId(tr));
            a.setParam("A", articulo);
            a.setParam("T", tienda);
            a.execute();
            db::Query c(tr, "INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, "
                            "TIENDA_LINEA_ID, VALIDADO, CLAVE_CATEGORIA, FECHA_HORA_ULT_MODIF) "
                            "VALUES (:ID, :A, :T, 'S', :C, '2020-01-01 00:00:00')");
            c.setParam("ID", seed::newId(tr));
            c.setParam("A", articulo);
            c.setParam("T", tienda);
            c.setParam("C", categoria.empty() ? db::Value() : db::Value(categoria));
            c.execute();
        });
    }

    // The store article dialog shown for the account.
    std::unique_ptr<SeleccionArticulos> abre(const std::string& tienda, int id) {
        auto s = std::make_unique<SeleccionArticulos>(*con_, ui);
        s->Tienda = tienda;
        s->TiendaLineaId = id;
        s->Inicializa();
        return s;
    }

    // The rows of a query with one :T parameter, each row's columns joined by "|", in a fresh
    // transaction (what is committed) or in `tr`.
    static std::multiset<std::string> filas(db::Transaction& tr, const std::string& sql, int64_t t) {
        db::Query q(tr, sql);
        q.setParam("T", t);
        q.execute();
        std::multiset<std::string> out;
        while (q.next()) {
            std::string fila;
            for (int i = 0; i < q.fieldCount(); ++i) fila += (i ? "|" : "") + q.field(i).asString();
            out.insert(fila);
        }
        return out;
    }
    static std::multiset<std::string> filas(const std::string& sql, int64_t t) {
        db::Transaction tr(*con_);
        tr.start();
        return filas(tr, sql, t);
    }

    testkit::FakeUi ui;
};

}  // namespace sorvex::articles::test
