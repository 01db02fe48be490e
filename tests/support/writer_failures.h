#pragma once
// The writer steps an order pull can fail at, one case each, and the check every store's pull must
// pass for them: the order fails with its store's line, nothing of it is written or marked, and once
// the cause is gone the next run writes it.
//
//   testkit::compruebaFallosEscritor(database, ctx, cfg(), caja, agregaPedido, corre,
//                                    [](const testkit::FalloEscritor& f) { return marcoDeLaTienda(f); });
//
// The steps fail through the fixture: seed::failProcedure for the row (PRECIO_CON_IMPTO), the
// application (APLICA_DOCTO_PV, CALC_TOTALES_DOCTO_VE) and the sales header (the trigger
// FX_DOCTOS_VE_BI this check creates asks FX_FALLAS for "DOCTOS_VE_BI"); a cash register without
// folios for the point-of-sale header (999999), and a series without folios for the sales folio ("ZZ");
// afterwards the account's series is "PE".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine_context.h"
#include "tests/support/rows.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"

namespace sorvex::testkit {

enum class PasoEscritor { Encabezado, Renglon, Folio, Aplicacion };

struct FalloEscritor {
    const char* nombre;
    const char* tipo;  // the account's document type, "O" or "P"
    PasoEscritor paso;
    std::string error;    // the writer's error text; with `mensaje`, its start
    std::string mensaje;  // in the writer's text, after the database server's own wording
};

inline std::vector<FalloEscritor> fallosEscritor() {
    return {
        {"O encabezado", "O", PasoEscritor::Encabezado,
         "La caja 999999 no tiene folios para el tipo de documento \"O\"; indíquelos en Ordaxis.", ""},
        {"O renglón", "O", PasoEscritor::Renglon, "Al insertar el detalle de la orden de venta.  \r", "Sin precio."},
        {"O aplicación", "O", PasoEscritor::Aplicacion,
         "Error al generar documento de Punto de Ventas. \rVerifique que la forma de cobro cumpla con las "
         "condiciones indicadas en el configurador.",
         ""},
        {"P encabezado", "P", PasoEscritor::Encabezado, "Error al generar el encabezado.\rError: Insertar encabezado",
         "Encabezado rechazado."},
        {"P renglón", "P", PasoEscritor::Renglon, "Al insertar el detalle del pedido.  \r", "Sin precio."},
        {"P folio", "P", PasoEscritor::Folio, "No existe la serie ZZ.", ""},
        {"P aplicación", "P", PasoEscritor::Aplicacion, "", "Totales imposibles."},
    };
}

// The store's line for a failure: what stands before the writer's error text and what follows it
// (the line is "Error al procesar documento " + id + ": " + first + error + second).
using MarcoFallo = std::function<std::pair<std::string, std::string>(const FalloEscritor&)>;

// Runs every case on the store's fixture: `cfg` the account's settings (TipoDocto, CajaID, Serie),
// `caja` its cash register, `agregaPedido` adds the n-th order (n from 1) and gives its id, `corre`
// runs one pull and gives the documents created.
template <class Ajustes>
void compruebaFallosEscritor(const SchemaDatabase& database, engine::EngineContext& ctx, Ajustes& cfg, int64_t caja,
                             const std::function<std::string(int)>& agregaPedido, const std::function<int()>& corre,
                             const MarcoFallo& marco) {
    const auto ejecuta = [&](const std::function<void(db::Transaction&)>& f) {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        f(tr);
        tr.commit();
    };
    const auto cuantos = [&](const std::string& sql) { return committedRows(database.params(), sql); };
    const auto documentos = [&] {
        return cuantos("SELECT (SELECT COUNT(*) FROM DOCTOS_PV) + (SELECT COUNT(*) FROM DOCTOS_VE) FROM RDB$DATABASE");
    };
    const auto marcas = [&] { return cuantos("SELECT ID_TIENDA FROM ZELTAR_VENTAS_PROCESADAS"); };
    ejecuta([](db::Transaction& tr) {
        tr.executeImmediate("CREATE TRIGGER FX_DOCTOS_VE_BI FOR DOCTOS_VE BEFORE INSERT AS BEGIN "
                            "EXECUTE PROCEDURE FX_VERIFICA_FALLA('DOCTOS_VE_BI', NULL); END");
    });
    const auto falla = [&](const char* procedimiento, const std::string& mensaje) {
        ejecuta([&](db::Transaction& tr) { seed::failProcedure(tr, procedimiento, 0, mensaje); });
    };
    int n = 0;
    for (const FalloEscritor& f : fallosEscritor()) {
        SCOPED_TRACE(f.nombre);
        cfg.TipoDocto = f.tipo;
        const std::string id = agregaPedido(++n);
        const std::string nombre = f.nombre;
        if (nombre == "O encabezado") cfg.CajaID = 999999;
        if (nombre == "P folio") cfg.Serie = "ZZ";
        if (f.paso == PasoEscritor::Renglon) falla("PRECIO_CON_IMPTO", f.mensaje);
        if (nombre == "P encabezado") falla("DOCTOS_VE_BI", f.mensaje);
        if (nombre == "O aplicación") falla("APLICA_DOCTO_PV", "No aplica.");
        if (nombre == "P aplicación") falla("CALC_TOTALES_DOCTO_VE", f.mensaje);
        const auto antes = documentos();
        ctx.mEventos.clear();
        EXPECT_EQ(corre(), 0) << ctx.mEventos.text();

        const std::string inicio = "Error al procesar documento " + id + ": ";
        const auto& l = ctx.mEventos.lines();
        const auto linea = std::find_if(l.begin(), l.end(), [&](const std::string& x) { return x.starts_with(inicio); });
        ASSERT_NE(linea, l.end()) << ctx.mEventos.text();
        const auto [delante, detras] = marco(f);
        if (f.mensaje.empty()) {
            EXPECT_EQ(*linea, inicio + delante + f.error + detras);
        } else {
            EXPECT_THAT(*linea, ::testing::StartsWith(inicio + delante + f.error));
            EXPECT_THAT(*linea, ::testing::HasSubstr(f.mensaje));
            EXPECT_THAT(*linea, ::testing::EndsWith(detras));
        }
        EXPECT_EQ(documentos(), antes);
        EXPECT_THAT(marcas(), ::testing::Not(::testing::Contains(id)));

        // The cause gone, the next run writes it.
        ejecuta([](db::Transaction& tr) { tr.executeImmediate("DELETE FROM FX_FALLAS"); });
        cfg.CajaID = static_cast<int>(caja);
        cfg.Serie = "PE";
        EXPECT_EQ(corre(), 1) << ctx.mEventos.text();
        EXPECT_THAT(marcas(), ::testing::Contains(id));
    }
}

}  // namespace sorvex::testkit
