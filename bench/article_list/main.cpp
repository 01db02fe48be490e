// The article-list rebuild of one store account over a 20,000-article catalogue, timed beside a plain
// loop of prepared statements doing the same work through the data-access layer in the same run:
// option 'T' on an empty list (every article added), 'T' again (every article confirmed), 'G' with 5
// groups of 10 lines; then the switch to 'G' with 5 and with 50 groups selected, per article, the same
// articles kept in both (the 45 further groups have no lines), so both switches do the same work.
// Target: the rebuild runs at 70 % or more of the plain loop's rate; the switch's time per article with
// 50 groups stays under twice that with 5 (the program fails otherwise). The portal's general price list is rebuilt under 'T' over
// the same catalogue (first and second run), beside the same plain loop on its tables, with the same
// 70 % target.
// Each side runs 3 times, alternating; each round's ratio is taken and the median round is judged
// (bench/verdict.h), both targets on it. The process's CPU time (the embedded engine runs inside it)
// is printed beside the wall time and is the steadier of the two.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/stopwatch.h"
#include "bench/verdict.h"
#include "platform/db/db.h"
#include "shared/article_list.h"
#include "shared/gencatid.h"
#include "tests/support/schema_db.h"
#include "tests/support/seed.h"

using namespace sorvex;
namespace seed = testkit::seed;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kArticulos = 20000, kLineas = 500, kGrupos = 50;  // 40 articles a line, 10 lines a group

struct Catalogo {
    int cuenta = 0;
    std::vector<int> articulos;
    std::vector<int64_t> grupos;
    std::vector<int64_t> gruposVacios;  // groups without lines: selecting them changes no article
};

Catalogo siembra(db::Connection& con) {
    db::Transaction tr(con);
    tr.start();
    Catalogo c;
    std::vector<int64_t> lineas;
    for (int g = 0; g < kGrupos; ++g) c.grupos.push_back(seed::lineGroup(tr, "Grupo " + std::to_string(g)));
    for (int g = 5; g < kGrupos; ++g) c.gruposVacios.push_back(seed::lineGroup(tr, "Vacío " + std::to_string(g)));
    for (int l = 0; l < kLineas; ++l)
        lineas.push_back(seed::line(tr, "Línea " + std::to_string(l), c.grupos[l / (kLineas / kGrupos)]));
    for (int a = 0; a < kArticulos; ++a)
        c.articulos.push_back(static_cast<int>(
            seed::article(tr, {.name = "Artículo " + std::to_string(a), .lineId = lineas[a / (kArticulos / kLineas)]})));
    c.cuenta = static_cast<int>(seed::newId(tr));
    db::Query q(tr, "INSERT INTO ZELTAR_TIENDAS_LINEA (TIENDA_LINEA_ID, HABILITAR, TIENDA, CALCULAR_EXISTENCIA, "
                    "OPCION_ALMACEN, INDICAR_DESCRIPCION, VENDER_SIN_EXISTENCIA, OPCION_SINCRONIZAR) "
                    "VALUES (:ID, 'S', 'L', 'N', 'P', 'NA', 'N', 'T')");
    q.setParam("ID", c.cuenta);
    q.execute();
    tr.commit();
    return c;
}

ListaArticulos lista(db::Transaction& tr, const TablasLista& tablas = kTablasTienda) {
    return ListaArticulos({.tr = tr,
                           .avisar = [](const std::string& m) { std::fprintf(stderr, "aviso: %s\n", m.c_str()); },
                           .ahora = [] { return db::Timestamp{2026, 1, 1, 0, 0, 0, 0}; },
                           .tienda = &tablas == &kTablasTienda ? "L" : "",
                           .variantesEnTodos = true,
                           .validadoAlInsertar = true,
                           .tablas = &tablas});
}

// The plain loop: the same statements, prepared once, for the given articles (with the savepoint each
// added article takes).
void bucle(db::Transaction& tr, int cuenta, const std::vector<int>& articulos, const TablasLista& t) {
    db::Query marca(tr, sqlDeTablas(t, "UPDATE {LISTA} SET VALIDADO = 'N' WHERE {DUENO} = :T"));
    marca.setParam("T", cuenta);
    marca.execute();
    db::Query hay(tr, sqlDeTablas(t, "SELECT {LISTA_ID} FROM {LISTA} WHERE {DUENO} = :T AND ARTICULO_ID = :A"));
    db::Query confirma(tr, sqlDeTablas(t, "UPDATE {LISTA} SET VALIDADO = 'S' WHERE {DUENO} = :T AND ARTICULO_ID = :A"));
    db::Query inserta(tr, sqlDeTablas(t, "INSERT INTO {LISTA} ({LISTA_ID}, ARTICULO_ID, {DUENO}, VALIDADO) "
                                         "VALUES (:ID, :A, :T, 'S')"));
    for (int a : articulos) {
        hay.setParam("T", cuenta);
        hay.setParam("A", a);
        hay.execute();
        if (hay.next()) {
            hay.close();
            confirma.setParam("T", cuenta);
            confirma.setParam("A", a);
            confirma.execute();
        } else {
            // A new article is added under its own savepoint, as the rebuild does.
            tr.savepoint("RegistrarDatosA");
            inserta.setParam("ID", GenCatId(tr));
            inserta.setParam("A", a);
            inserta.setParam("T", cuenta);
            inserta.execute();
            tr.releaseSavepoint("RegistrarDatosA");
        }
    }
    db::Query barre(tr, sqlDeTablas(t, "DELETE FROM {LISTA} WHERE {DUENO} = :T AND VALIDADO <> 'S'"));
    barre.setParam("T", cuenta);
    barre.execute();
}

// Reads every row of the list once, untimed: the engine then removes the versions a rolled-back run
// left behind, which the next run (of either side) would otherwise pay for. Without it the side that
// runs second pays for the first one's garbage, which showed as the rebuild running at 60 % of the
// plain loop although both run the same statements.
void limpia(db::Connection& con, const TablasLista& t) {
    db::Transaction tr(con);
    tr.start();
    // A natural scan and a scan through the owner's index, so that the index entries go too.
    for (const char* sql : {"SELECT COUNT(*) FROM {LISTA}", "SELECT COUNT(*) FROM {LISTA} WHERE {DUENO} > 0"}) {
        db::Query q(tr, sqlDeTablas(t, sql));
        q.execute();
        q.next();
    }
    tr.commit();
}

// Runs 3 times, alternating, the plain loop over `articulos` and the rebuild `reconstruye`, each in a
// transaction of its own that is rolled back (the last rebuild's is committed when `conserva`); each
// round's ratio goes to `verdict` under `caso`.
template <class Reconstruye>
void compara(bench::Verdict& verdict, const char* caso, db::Connection& con, int cuenta,
             const std::vector<int>& articulos, bool conserva, Reconstruye&& reconstruye,
             const TablasLista& t = kTablasTienda) {
    std::vector<double> planoPared, planoCpu, listaPared, listaCpu, razones, razonesCpu;
    int sentencias = 0;
    const int veces = bench::kRounds;
    for (int i = 0; i < veces; ++i) {
        bench::Timing plano;
        {
            db::Transaction tr(con);
            tr.start();
            const bench::Stopwatch reloj;
            bucle(tr, cuenta, articulos, t);
            plano = reloj.stop();
            tr.rollback();
        }
        limpia(con, t);
        db::Transaction tr(con);
        tr.start();
        const bench::Stopwatch reloj;
        sentencias = reconstruye(tr);
        const bench::Timing lista = reloj.stop();
        planoPared.push_back(plano.wall);
        planoCpu.push_back(plano.cpu);
        listaPared.push_back(lista.wall);
        listaCpu.push_back(lista.cpu);
        razones.push_back(100.0 * plano.wall / lista.wall);
        razonesCpu.push_back(100.0 * plano.cpu / lista.cpu);
        verdict.round(razones.back(), caso);
        if (conserva && i == veces - 1)
            tr.commit();
        else
            tr.rollback();
        limpia(con, t);
    }
    const double n = static_cast<double>(articulos.size());
    std::printf("%-30s %6.0f art.  %5.2f sent./art.\n", caso, n, sentencias / n);
    using bench::median;
    std::printf("    pared: %9.0f art./s  bucle plano %9.0f art./s  razón %3.0f %% (medianas)\n", n / median(listaPared),
                n / median(planoPared), median(razones));
    std::printf("    CPU:   %9.0f art./s  bucle plano %9.0f art./s  razón %3.0f %%\n", n / median(listaCpu),
                n / median(planoCpu), median(razonesCpu));
}

}  // namespace

int main() {
    testkit::SchemaDatabase base;
    auto con = base.connect();
    bench::Verdict verdict("rebuild rate / plain loop rate", {70});
    const size_t cambio = verdict.add("switch to 'G': time per article with 50 groups / with 5", {2, true, "x"});
    std::printf("sembrando %d artículos...\n", kArticulos);
    const Catalogo c = siembra(*con);

    const auto reconstruye = [&](db::Transaction& tr) {
        auto l = lista(tr);
        l.BuscarArticulosLocales(c.cuenta);
        return l.sentencias();
    };
    // 'T': the first run adds every article (its list is kept for the second run, which confirms them).
    compara(verdict, "'T' primera (todo nuevo)", *con, c.cuenta, c.articulos, true, reconstruye);
    compara(verdict, "'T' segunda (todo confirmado)", *con, c.cuenta, c.articulos, false, reconstruye);

    // The portal's general price list under 'T': first and second run.
    {
        int pg = 0;
        {
            db::Transaction tr(*con);
            tr.start();
            pg = static_cast<int>(seed::newId(tr));
            db::Query q(tr, "INSERT INTO DUNAPORT_PGENERALES (DUNAPORT_PGENERAL_ID, OPCION_SINCRONIZAR) VALUES (:I, 'T')");
            q.setParam("I", pg);
            q.execute();
            tr.commit();
        }
        const auto general = [&](db::Transaction& tr) {
            auto l = lista(tr, kTablasPortalGeneral);
            l.BuscarArticulosLocales(pg);
            return l.sentencias();
        };
        compara(verdict, "general 'T' primera", *con, pg, c.articulos, true, general, kTablasPortalGeneral);
        compara(verdict, "general 'T' segunda", *con, pg, c.articulos, false, general, kTablasPortalGeneral);
    }

    // 'G' with 5 groups of 10 lines.
    {
        db::Transaction tr(*con);
        tr.start();
        ejecuta(tr, "UPDATE ZELTAR_TIENDAS_LINEA SET OPCION_SINCRONIZAR = 'G'");
        for (int g = 0; g < 5; ++g)
            ejecuta(tr, "INSERT INTO ZELTAR_GRUPOS_LINEAS (ZELTAR_GRUPO_LINEA_ID, GRUPO_LINEA_ID, TIENDA_LINEA_ID) "
                        "VALUES (GEN_ID(ID_CATALOGOS, 1), " + std::to_string(c.grupos[g]) + ", " +
                            std::to_string(c.cuenta) + ")");
        tr.commit();
        const std::vector<int> elegidos(c.articulos.begin(), c.articulos.begin() + kArticulos * 5 / kGrupos);
        compara(verdict, "'G' 5 grupos de 10 líneas", *con, c.cuenta, elegidos, false, reconstruye);
    }

    // The switch to 'G' from a full list, with 5 and with 50 groups selected, 3 rounds of both.
    for (int ronda = 0; ronda < bench::kRounds; ++ronda) {
        double porArticulo[2] = {0, 0};
        for (int caso = 0; caso < 2; ++caso) {
            const int grupos = caso == 0 ? 5 : 50;
            db::Transaction tr(*con);
            tr.start();
            for (int g = 5; g < grupos; ++g)
                ejecuta(tr, "INSERT INTO ZELTAR_GRUPOS_LINEAS (ZELTAR_GRUPO_LINEA_ID, GRUPO_LINEA_ID, TIENDA_LINEA_ID) "
                            "VALUES (GEN_ID(ID_CATALOGOS, 1), " + std::to_string(c.gruposVacios[g - 5]) + ", " +
                                std::to_string(c.cuenta) + ")");
            auto l = lista(tr);
            const auto t0 = Clock::now();
            l.CambiaAGrupo(c.cuenta);
            const double t = std::chrono::duration<double>(Clock::now() - t0).count();
            porArticulo[caso] = t / kArticulos;
            std::printf("cambio a 'G' con %2d grupos    %8.1f µs/art.  %5.2f sent./art.\n", grupos,
                        1e6 * porArticulo[caso], static_cast<double>(l.sentencias()) / kArticulos);
            tr.rollback();
        }
        const double razon = porArticulo[1] / porArticulo[0];
        std::printf("cambio a 'G': 50 grupos / 5 grupos = %.2f\n", razon);
        verdict.round(razon, "", cambio);
    }
    return verdict.finish();
}
