/*
 * Every row a test or the writer adds lives inside tr, and the read helpers query through tr as
 * well, so they see those rows before any commit. The writer is built on tr, the fixture's event
 * log and a clock over ahora, so a test that changes ahora changes the writer's notion of now
 * without rebuilding it. Subclasses must call EscritorTest::SetUp first. nuevoEscritor can be
 * called again to swap in a writer with other options.
 */
#pragma once
// Shared set-up of the document writer's tests: a fresh company database with the schema, the main
// transaction started, a writer on a fixed workstation clock, and short ways to read rows back.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/document_writer.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"

namespace sorvex::engine::prueba {

namespace seed = fixture::seed;
using db::Decimal;

// Amounts are compared as parsed Decimal values, not as the column's text.
inline Decimal D(const std::string& texto) { return Decimal::parse(texto); }

using Fila = std::map<std::string, std::string>;  // column -> text (NULL reads "<null>")
using Parametros = std::vector<std::pair<std::string, db::Value>>;

class EscritorTest : public ::testing::Test {
protected:
    testkit::SchemaDatabase database;
    // Members are built in declaration order: database first, then conn from it, then tr on conn.
    // Moving any of these lines would use an object before it exists.
    std::unique_ptr<db::Connection> conn = database.connect();
    db::Transaction tr{*conn};
    EventLog eventos;
    db::Timestamp ahora{2026, 3, 10, 12, 30, 0, 0};
    std::unique_ptr<EscritorDocumentos> escritor;

    void SetUp() override {
        // The transaction is started before the writer is built and before any subclass seeding.
        tr.start();
        nuevoEscritor("N");
    }

    void nuevoEscritor(const std::string& notifica, DescripcionArticuloML* descripciones = nullptr) {
        OpcionesEscritor opciones;
        opciones.notificaDoctos = notifica;
        // The lambda captures this, so it returns ahora as it stands at each call, not as it stood
        // at construction.
        opciones.reloj = [this] { return ahora; };
        opciones.descripciones = descripciones;
        escritor = std::make_unique<EscritorDocumentos>(tr, eventos, std::move(opciones));
    }

    std::vector<Fila> filas(const std::string& sql, const Parametros& parametros = {}) {
        db::Query q(tr, sql);
        for (const auto& [nombre, valor] : parametros) q.setParam(nombre, valor);
        q.execute();
        std::vector<Fila> resultado;
        while (q.next()) {
            Fila f;
            // Each column is read as text, so tests that compare amounts wrap the value in D.
            for (int i = 0; i < q.fieldCount(); ++i)
                f[q.fieldName(i)] = q.field(i).isNull() ? std::string("<null>") : q.field(i).asString();
            resultado.push_back(std::move(f));
        }
        return resultado;
    }

    Fila fila(const std::string& sql, const Parametros& parametros = {}) {
        auto todas = filas(sql, parametros);
        // Exactly one row is expected. Otherwise a non-fatal failure naming the SQL is recorded,
        // and the first row is returned, or an empty Fila when there is none, so the test goes on.
        EXPECT_EQ(todas.size(), 1u) << sql;
        return todas.empty() ? Fila{} : todas.front();
    }

    int64_t cuenta(const std::string& tabla) {
        // If fila returned an empty Fila, ["N"] yields an empty string and std::stoll throws
        // std::invalid_argument.
        return std::stoll(fila("SELECT COUNT(*) AS N FROM " + tabla)["N"]);
    }

    // The counts of every table the writer writes, to show that nothing was left behind.
    std::map<std::string, int64_t> conteos() {
        std::map<std::string, int64_t> c;
        // Two snapshots compared with == show that no table in this list gained or lost a row.
        for (const char* t : {"CLIENTES", "DIRS_CLIENTES", "PAISES", "ESTADOS", "CIUDADES", "DOCTOS_PV", "DOCTOS_PV_DET",
                              "DOCTOS_PV_COBROS", "DOCTOS_PV_COBROS_REFER", "DOCTOS_VE", "DOCTOS_VE_DET",
                              "DESGLOSE_EN_DISCRETOS_PV", "DESGLOSE_EN_DISCRETOS_VE", "ARTICULOS", "IMPUESTOS_ARTICULOS",
                              "PRECIOS_ARTICULOS", "CLAVES_ARTICULOS", "ZELTAR_VENTAS_PROCESADAS",
                              "ZELTAR_DOCTOS_X_NOTIFICAR"})
            c[t] = cuenta(t);
        return c;
    }

    // A Mercado Libre account row (CreaArticulo reads its price list).
    void cuentaMercadoLibre(int64_t precioEmpresaId) {
        db::Query q(tr,
                    "INSERT INTO ZELTAR_TIENDAS_LINEA (TIENDA_LINEA_ID, HABILITAR, TIENDA, CALCULAR_EXISTENCIA, "
                    "OPCION_ALMACEN, INDICAR_DESCRIPCION, VENDER_SIN_EXISTENCIA, PRECIO_EMPRESA_ID) "
                    "VALUES (:ID, 'S', 'M', 'N', 'T', 'N', 'N', :PRECIO_EMPRESA_ID)");
        q.setParam("ID", seed::newId(tr));
        q.setParam("PRECIO_EMPRESA_ID", precioEmpresaId);
        q.execute();
    }
};

}  // namespace sorvex::engine::prueba
