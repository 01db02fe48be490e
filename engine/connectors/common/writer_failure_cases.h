#pragma once
// The failures of the document writer's steps that the order-pull tests force, one per step for a
// point-of-sale ("O") and a sales ("P") account: header, row, folio (sales only) and application. Each
// case gives the text a pull writes after "Error al procesar documento <id>: ". Where the ERP's own
// message ends the text (its procedure stack included) only the start is fixed.
//
//   porCadaFallo(database, cfg(), art1, [&](const FalloEscritor& f) {
//       ... pull, then
//       EXPECT_THAT(lineaQueEmpieza(lines, "Error al procesar documento 1: "),
//                   coincideCon(f, "Error al procesar documento 1: "));
//   });
#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/db/db.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"

namespace sorvex::engine::connectors::test {

struct FalloEscritor {
    std::string nombre;
    std::string tipo;                               // the account's document type
    std::function<void(db::Transaction&)> fuerza;   // the failure (the account's settings included)
    std::function<void(db::Transaction&)> deshace;  // and its end
    std::string texto;                              // the step's text, whole or its start
    bool exacto = true;
    std::string sigue{};                            // when not whole: what the rest holds
};

namespace detalle {

// A temporary folio beyond the procedure's INTEGER output makes the sales header fail.
inline void avanzaFolioTemporal(db::Transaction& tr, int64_t cuanto) {
    db::Query q(tr, "SELECT GEN_ID(FOLIOS_TEMPORALES, " + std::to_string(cuanto) + ") FROM RDB$DATABASE");
    q.execute();
    q.next();
    q.close();
}

inline void sinFallas(db::Transaction& tr) {
    db::Query q(tr, "DELETE FROM FX_FALLAS");
    q.execute();
}

}  // namespace detalle

// `cfg` is the account's settings (CajaID, Serie); `articulo` the article of the order's only line.
template <class Cuenta>
std::vector<FalloEscritor> fallosEscritor(Cuenta& cfg, int64_t articulo) {
    const std::string mensaje = "Falla del ERP.";
    auto procedimiento = [mensaje](const char* nombre, int64_t articuloId = 0) {
        return [=](db::Transaction& tr) { testkit::seed::failProcedure(tr, nombre, articuloId, mensaje); };
    };
    const int caja = cfg.CajaID;
    const std::string serie = cfg.Serie;
    return {
        {"O encabezado", "O", [&cfg](db::Transaction&) { cfg.CajaID = 999999; },
         [&cfg, caja](db::Transaction&) { cfg.CajaID = caja; },
         "Inicio del documento: La caja 999999 no tiene folios para el tipo de documento \"O\"; indíquelos en "
         "Ordaxis."},
        {"O renglón", "O", procedimiento("PRECIO_CON_IMPTO", articulo), detalle::sinFallas,
         "Ocurrió al agregar el detalle del pedido \rError: Al insertar el detalle de la orden de venta.  \r", false,
         mensaje},
        {"O aplicación", "O", procedimiento("APLICA_DOCTO_PV"), detalle::sinFallas,
         "Ocurrió un error al aplicar el documento. \rError: Error al generar documento de Punto de Ventas. \r"
         "Verifique que la forma de cobro cumpla con las condiciones indicadas en el configurador."},
        {"P encabezado", "P", [](db::Transaction& tr) { detalle::avanzaFolioTemporal(tr, 3000000000LL); },
         [](db::Transaction& tr) { detalle::avanzaFolioTemporal(tr, -3000000000LL); },
         "Inicio del documento: Error al generar el encabezado.\rError: ", false},
        {"P renglón", "P", procedimiento("PRECIO_CON_IMPTO", articulo), detalle::sinFallas,
         "Ocurrió al agregar el detalle del pedido \rError: Al insertar el detalle del pedido.  \r", false, mensaje},
        {"P folio", "P", [&cfg](db::Transaction&) { cfg.Serie = "ZZ"; },
         [&cfg, serie](db::Transaction&) { cfg.Serie = serie; },
         "Ocurrió un error al aplicar el documento. \rError: No existe la serie ZZ."},
        {"P aplicación", "P", procedimiento("CALC_TOTALES_DOCTO_VE"), detalle::sinFallas,
         "Ocurrió un error al aplicar la factura. \rError: ", false, mensaje},
    };
}

// Each case in turn: the account's document type set, the failure forced and committed on a connection
// of its own, `prueba` run with the case, and the failure undone.
template <class Cuenta>
void porCadaFallo(const testkit::SchemaDatabase& database, Cuenta& cfg, int64_t articulo,
                  const std::function<void(const FalloEscritor&)>& prueba) {
    auto confirma = [&database](const std::function<void(db::Transaction&)>& paso) {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        paso(tr);
        tr.commit();
    };
    for (const FalloEscritor& f : fallosEscritor(cfg, articulo)) {
        SCOPED_TRACE(f.nombre);
        cfg.TipoDocto = f.tipo;
        confirma(f.fuerza);
        prueba(f);
        confirma(f.deshace);
    }
}

// The first line that starts with `inicio`; empty when there is none.
inline std::string lineaQueEmpieza(const std::vector<std::string>& lineas, const std::string& inicio) {
    for (const std::string& l : lineas)
        if (l.starts_with(inicio)) return l;
    return {};
}

// A line that is `antes` + the case's text (or starts so and goes on with the ERP's message).
inline ::testing::Matcher<std::string> coincideCon(const FalloEscritor& f, const std::string& antes) {
    const std::string inicio = antes + f.texto;
    if (f.exacto) return ::testing::Eq(inicio);
    return ::testing::AllOf(::testing::StartsWith(inicio), ::testing::SizeIs(::testing::Gt(inicio.size())),
                            ::testing::HasSubstr(f.sigue));
}

}  // namespace sorvex::engine::connectors::test
