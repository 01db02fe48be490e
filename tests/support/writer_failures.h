#pragma once
// The writer steps an order pull can fail at, one case each for a point-of-sale ("O") and a sales ("P")
// account (header, row, folio, application), and the check every store's pull must pass for them: the
// order fails with its store's line, nothing of it is written or marked, and once the cause is gone the
// next run writes it.
//
//   testkit::compruebaFallosEscritor(database, ctx, cfg(),
//                                    {.agregaPedido = ..., .corre = ..., .linea = marcoDeLaTienda});
//
// Every step fails through the fixture's FX_FALLAS (seed::failProcedure): the row through
// PRECIO_CON_IMPTO, the application through APLICA_DOCTO_PV and CALC_TOTALES_DOCTO_VE, the headers and
// the sales folio through the fixture's triggers DOCTOS_PV_BI, DOCTOS_VE_BI and FOLIOS_VENTAS_BU.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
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
    const char* falla;  // the procedure or fixture trigger made to fail
    std::string error;  // the writer's text: the whole of it, or its start when the server's message follows
    bool delServidor;   // the database server's message (with the forced text) follows `error`

    // The text the failure is forced with; the server's message carries it.
    std::string forzado() const { return std::string("Falla de prueba: ") + falla + "."; }
};

inline std::vector<FalloEscritor> fallosEscritor() {
    using P = PasoEscritor;
    return {
        {"O encabezado", "O", P::Encabezado, "DOCTOS_PV_BI", "", true},
        {"O renglón", "O", P::Renglon, "PRECIO_CON_IMPTO", "Al insertar el detalle de la orden de venta.  \r", true},
        {"O aplicación", "O", P::Aplicacion, "APLICA_DOCTO_PV",
         "Error al generar documento de Punto de Ventas. \rVerifique que la forma de cobro cumpla con las "
         "condiciones indicadas en el configurador.",
         false},
        {"P encabezado", "P", P::Encabezado, "DOCTOS_VE_BI", "Error al generar el encabezado.\rError: Insertar encabezado",
         true},
        {"P renglón", "P", P::Renglon, "PRECIO_CON_IMPTO", "Al insertar el detalle del pedido.  \r", true},
        {"P folio", "P", P::Folio, "FOLIOS_VENTAS_BU", "", true},
        {"P aplicación", "P", P::Aplicacion, "CALC_TOTALES_DOCTO_VE", "", true},
    };
}

// A store's line for a failure: the whole line up to the writer's text, and what follows the server's
// message (or the writer's whole text); the line is inicio + error [+ the server's message] + fin.
struct LineaDeFallo {
    std::string inicio;
    std::string fin = {};
};

// The step's text most stores put before the writer's: "Inicio del documento: " for the header,
// `detalle` + "\rError: " for the row, "Ocurrió un error al aplicar el documento. \rError: " for the
// folio and the point-of-sale application, "Ocurrió un error al aplicar la factura. \rError: " for the
// sales application.
inline std::string pasoHabitual(const FalloEscritor& f, const std::string& detalle) {
    switch (f.paso) {
    case PasoEscritor::Encabezado: return "Inicio del documento: ";
    case PasoEscritor::Renglon: return detalle + "\rError: ";
    case PasoEscritor::Folio: return "Ocurrió un error al aplicar el documento. \rError: ";
    case PasoEscritor::Aplicacion:
        return std::string(f.tipo) == "O" ? "Ocurrió un error al aplicar el documento. \rError: "
                                          : "Ocurrió un error al aplicar la factura. \rError: ";
    }
    return {};
}

// The store's side of the check.
struct PullConFallos {
    std::function<std::string(int)> agregaPedido;  // adds the n-th order (n from 1) and gives its id
    std::function<int()> corre;                    // one pull; the documents it created
    std::function<LineaDeFallo(const FalloEscritor&, const std::string& id)> linea;
    std::function<void(const FalloEscritor&)> prepara = {};  // the account's settings beyond its type
    // The store's own checks of the failed run (its store log ...), given the failure line.
    std::function<void(const FalloEscritor&, const std::string& id, const std::string& linea)> ademas = {};
    // The customer made for the order's consignee stays when its document fails (it is written before
    // the document's savepoint).
    bool quedaElCliente = false;
};

// Runs every case on the store's fixture; `cfg` is the account's settings (TipoDocto).
template <class Ajustes>
void compruebaFallosEscritor(const SchemaDatabase& database, engine::EngineContext& ctx, Ajustes& cfg,
                             const PullConFallos& tienda) {
    const auto ejecuta = [&](const std::function<void(db::Transaction&)>& f) {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        f(tr);
        tr.commit();
    };
    const auto filas = [&](const std::string& sql) { return committedRows(database.params(), sql); };
    const std::string escrito =
        "SELECT (SELECT COUNT(*) FROM DOCTOS_PV) + (SELECT COUNT(*) FROM DOCTOS_PV_DET) + (SELECT COUNT(*) FROM "
        "DOCTOS_VE) + (SELECT COUNT(*) FROM DOCTOS_VE_DET) FROM RDB$DATABASE";
    const auto clientes = [&] { return filas("SELECT COUNT(*) FROM CLIENTES"); };
    const auto marcas = [&] { return filas("SELECT ID_TIENDA FROM ZELTAR_VENTAS_PROCESADAS"); };
    const auto temporales = [&] { return filas("SELECT ID_TIENDA FROM ZELTAR_DOCTOS_DET_TEMP"); };
    int n = 0;
    for (const FalloEscritor& f : fallosEscritor()) {
        SCOPED_TRACE(f.nombre);
        cfg.TipoDocto = f.tipo;
        if (tienda.prepara) tienda.prepara(f);
        const std::string id = tienda.agregaPedido(++n);
        ejecuta([&](db::Transaction& tr) { seed::failProcedure(tr, f.falla, 0, f.forzado()); });
        const auto antes = filas(escrito);
        const auto clientesAntes = clientes();
        ctx.mEventos.clear();
        EXPECT_EQ(tienda.corre(), 0) << ctx.mEventos.text();

        const LineaDeFallo marco = tienda.linea(f, id);
        const auto& l = ctx.mEventos.lines();
        const auto linea = std::find_if(l.begin(), l.end(), [&](const std::string& x) { return x.starts_with(marco.inicio); });
        ASSERT_TRUE(linea != l.end()) << "no line starts with: " << marco.inicio << "\n" << ctx.mEventos.text();
        if (!f.delServidor) {
            EXPECT_EQ(*linea, marco.inicio + f.error + marco.fin);
        } else {
            const std::string inicio = marco.inicio + f.error;
            EXPECT_THAT(*linea, ::testing::StartsWith(inicio));
            EXPECT_THAT(*linea, ::testing::EndsWith(marco.fin));
            // The server's message, between the two, carries the forced text.
            const size_t fuera = inicio.size() + marco.fin.size();
            ASSERT_GT(linea->size(), fuera) << *linea;
            EXPECT_THAT(linea->substr(inicio.size(), linea->size() - fuera), ::testing::HasSubstr(f.forzado()));
        }
        EXPECT_EQ(filas(escrito), antes) << "nothing of the order written";
        if (!tienda.quedaElCliente) { EXPECT_EQ(clientes(), clientesAntes) << "no customer left"; }
        EXPECT_THAT(marcas(), ::testing::Not(::testing::Contains(id)));
        EXPECT_THAT(temporales(), ::testing::Not(::testing::Contains(id)));
        if (tienda.ademas) tienda.ademas(f, id, *linea);

        // The cause gone, the next run writes it.
        ejecuta([](db::Transaction& tr) { tr.executeImmediate("DELETE FROM FX_FALLAS"); });
        EXPECT_EQ(tienda.corre(), 1) << ctx.mEventos.text();
        EXPECT_THAT(marcas(), ::testing::Contains(id));
    }
}

}  // namespace sorvex::testkit
