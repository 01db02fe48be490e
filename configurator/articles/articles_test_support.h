#pragma once
// A company database with the schema, one committed store account and the ERP rows a test seeds,
// for the article dialogs' models (each of which works in a transaction of its own).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/db/db.h"
#include "tests/support/fake_ui.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"

namespace sorvex::articles::test {

namespace seed = testkit::seed;

class ArticulosDbTest : public ::testing::Test {
protected:
    testkit::SchemaDatabase database;
    std::unique_ptr<db::Connection> con = database.connect();
    testkit::FakeUi ui;

    // Runs `work` in a transaction of its own and commits it.
    void sembrar(const std::function<void(db::Transaction&)>& work) {
        db::Transaction tr(*con);
        tr.start();
        work(tr);
        tr.commit();
    }

    // An account row of `code` with that option, in `tr`.
    static int cuentaEn(db::Transaction& tr, const std::string& code, const std::string& opcion) {
        const int id = static_cast<int>(seed::newId(tr));
        db::Query q(tr,
                    "INSERT INTO ZELTAR_TIENDAS_LINEA (TIENDA_LINEA_ID, HABILITAR, TIENDA, CALCULAR_EXISTENCIA, "
                    "OPCION_ALMACEN, INDICAR_DESCRIPCION, VENDER_SIN_EXISTENCIA, OPCION_SINCRONIZAR) "
                    "VALUES (:ID, 'S', :T, 'N', 'P', 'NA', 'N', :O)");
        q.setParam("ID", id);
        q.setParam("T", code);
        q.setParam("O", opcion);
        q.execute();
        return id;
    }
    // A committed account row of `code` with that option.
    int cuenta(const std::string& code, const std::string& opcion = "") {
        int id = 0;
        sembrar([&](db::Transaction& tr) { id = cuentaEn(tr, code, opcion); });
        return id;
    }

    // A selection row of the account (table and key column from the tests' own literals).
    static int64_t elige(db::Transaction& tr, const std::string& tabla, const std::string& idCol,
                         const std::string& clave, int tienda, int64_t valor) {
        const int64_t id = seed::newId(tr);
        db::Query q(tr, "INSERT INTO " + tabla + " (" + idCol + ", " + clave +
                            ", TIENDA_LINEA_ID, USUARIO_CREADOR) VALUES (:K, :V, :T, 'PRUEBA')");
        q.setParam("K", id);
        q.setParam("V", valor);
        q.setParam("T", tienda);
        q.execute();
        return id;
    }

    // A variant group of the account holding the article ("" Shopify, "ML" Mercado Libre, "WC").
    static void variante(db::Transaction& tr, const std::string& tipo, int tienda, int64_t articulo) {
        const std::string s = tipo.empty() ? "" : "_" + tipo;
        const int64_t enc = seed::newId(tr);
        {
            db::Query q(tr, "INSERT INTO ZELTAR_VARIANTES" + s + "_ENC (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID) "
                                                                 "VALUES (:E, 'Playera', :T)");
            q.setParam("E", enc);
            q.setParam("T", tienda);
            q.execute();
        }
        db::Query q(tr, "INSERT INTO ZELTAR_VARIANTES" + s + "_DET (VARIANTE_DET_ID, VARIANTE_ENC_ID, ARTICULO_ID) "
                                                             "VALUES (:D, :E, :A)");
        q.setParam("D", seed::newId(tr));
        q.setParam("E", enc);
        q.setParam("A", articulo);
        q.execute();
    }

    // Article ids of a table's rows of the account, read in `tr` (or a fresh committed view).
    std::set<int64_t> articulosDe(db::Transaction& tr, const std::string& tabla, int tienda,
                                  const std::string& donde = "") {
        db::Query q(tr, "SELECT ARTICULO_ID FROM " + tabla + " WHERE TIENDA_LINEA_ID = :T" + donde);
        q.setParam("T", tienda);
        q.execute();
        std::set<int64_t> out;
        while (q.next()) out.insert(q.field(0).asInt());
        return out;
    }
    std::set<int64_t> listados(db::Transaction& tr, int tienda) {
        return articulosDe(tr, "ZELTAR_CATEGORIAS_ARTICULOS", tienda);
    }
    std::set<int64_t> listadosConfirmados(int tienda) {
        db::Transaction tr(*con);
        tr.start();
        return listados(tr, tienda);
    }
    // A committed trigger that fails `evento` ("BEFORE UPDATE", ...) on `tabla` when `condicion` holds,
    // with the exception's text `texto`.
    void disparadorQueFalla(const std::string& tabla, const std::string& evento, const std::string& condicion,
                            const std::string& texto) {
        sembrar([&](db::Transaction& tr) { db::Query(tr, "CREATE EXCEPTION PRUEBA_FALLA '" + texto + "'").execute(); });
        sembrar([&](db::Transaction& tr) {
            db::Query(tr, "CREATE TRIGGER PRUEBA_FALLA_TR FOR " + tabla + " " + evento + " AS BEGIN IF (" + condicion +
                              ") THEN EXCEPTION PRUEBA_FALLA; END")
                .execute();
        });
    }
    // Removes the attachment of `c` from another one: its next statement fails with "Connection lost".
    void pierde(db::Connection& c) {
        int64_t id = 0;
        {
            db::Transaction tr(c);
            tr.start();
            id = std::stoll(escalar(tr, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
        }
        auto otra = database.connect();
        db::Transaction k(*otra);
        k.start();
        db::ejecuta(k, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID", {{"ID", id}});
        k.commit();
    }
    std::string escalar(db::Transaction& tr, const std::string& sql) {
        db::Query q(tr, sql);
        q.execute();
        return q.next() ? q.field(0).asString() : "<ninguno>";
    }
};

}  // namespace sorvex::articles::test
