#pragma once
// What the import tests share: the list model of a store account over the suite's database, the
// configurator's web client towards the fakes, and a look at a group's rows.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "configurator/rest/rest_helpers.h"
#include "configurator/variants/list.h"
#include "configurator/variants/variants_test_support.h"
#include "tests/support/test_ca.h"

namespace sorvex::variants::test {

class ImportacionDb : public VariantesDb {
protected:
    std::unique_ptr<ListaVariantes> abreLista(TipoLista tipo, int64_t tienda) {
        auto l = std::make_unique<ListaVariantes>(descriptorLista(tipo), con(), ui);
        l->TiendaLineaId = tienda;
        l->Muestra();
        return l;
    }
    configurator::RestPrincipal rest(std::vector<std::string> connectTo, long timeoutMs = 5000) {
        return configurator::RestPrincipal(
            net::HttpClient({.caFile = testkit::testCaFile(), .timeoutMs = timeoutMs, .connectTo = std::move(connectTo)}), ui);
    }
    // Sets columns of the account row (text values).
    void ajustaCuenta(int64_t tienda, const std::vector<std::pair<std::string, db::Value>>& valores) {
        sembrar([&](db::Transaction& tr) {
            std::string asignaciones;
            for (const auto& [n, v] : valores) asignaciones += (asignaciones.empty() ? "" : ", ") + n + " = :" + n;
            db::Query q(tr, "UPDATE ZELTAR_TIENDAS_LINEA SET " + asignaciones + " WHERE TIENDA_LINEA_ID = :ID_CUENTA");
            for (const auto& [n, v] : valores) q.setParam(n, v);
            q.setParam("ID_CUENTA", tienda);
            q.execute();
        });
    }
    // Everything the account's groups hold, one line per row, sorted: header names (and `extra`
    // columns), attributes with their values, detail rows by their value names and article. Two runs
    // that leave the same rows give the same lines.
    std::vector<std::string> contenido(const std::string& consulta) {
        auto v = columna(consulta);
        std::sort(v.begin(), v.end());
        return v;
    }
};

}  // namespace sorvex::variants::test
