// The article-list rebuild of one store account over a 20,000-article catalogue, timed beside a plain
// loop of prepared statements doing the same work through the data-access layer in the same run:
// option 'T' on an empty list (every article added), 'T' again (every article confirmed), 'G' with 5
// groups of 10 lines; then the switch to 'G' with 5 and with 50 groups selected, per article.
// Target: the rebuild runs at 70 % or more of the plain loop's rate; the switch's time per article with
// 50 groups stays under twice that with 5. The portal's general price list is rebuilt under 'T' over
// the same catalogue (first and second run), beside the same plain loop on its tables, with the same
// 70 % target.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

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
};

Catalogo siembra(db::Connection& con) {
    db::Transaction tr(con);
    tr.start();
    Catalogo c;
    std::vector<int64_t> lineas;
    for (int g = 0; g < kGrupos; ++g) c.grupos.push_back(seed::lineGroup(tr, "Grupo " + std::to_string(g)));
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

void ejecuta(db::Transaction& tr, const std::string& sql) {
    db::Query q(tr, sql);
    q.execute();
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
double bucle(db::Transaction& tr, int cuenta, const std::vector<int>& articulos,
             const TablasLista& t = kTablasTienda) {
    const auto t0 = Clock::now();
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
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void informa(const char* caso, int n, double t, int sentencias, double tPlano) {
    const double tasa = n / t, plana = n / tPlano;
    std::printf("%-28s %6d art.  %9.0f art./s  %5.2f sent./art.  bucle plano %9.0f art./s  razón %3.0f %%\n", caso, n,
                tasa, static_cast<double>(sentencias) / n, plana, 100.0 * tasa / plana);
}

}  // namespace

int main() {
    testkit::SchemaDatabase base;
    auto con = base.connect();
    std::printf("sembrando %d artículos...\n", kArticulos);
    const Catalogo c = siembra(*con);

    // 'T' first and second run, each beside the plain loop on a copy of the same state.
    for (const char* caso : {"'T' primera (todo nuevo)", "'T' segunda (todo confirmado)"}) {
        double tPlano = 0;
        {
            db::Transaction tr(*con);
            tr.start();
            tPlano = bucle(tr, c.cuenta, c.articulos);
            tr.rollback();
        }
        db::Transaction tr(*con);
        tr.start();
        auto l = lista(tr);
        const auto t0 = Clock::now();
        l.BuscarArticulosLocales(c.cuenta);
        const double t = std::chrono::duration<double>(Clock::now() - t0).count();
        informa(caso, kArticulos, t, l.sentencias(), tPlano);
        tr.commit();
    }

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
        for (const char* caso : {"general 'T' primera", "general 'T' segunda"}) {
            double tPlano = 0;
            {
                db::Transaction tr(*con);
                tr.start();
                tPlano = bucle(tr, pg, c.articulos, kTablasPortalGeneral);
                tr.rollback();
            }
            db::Transaction tr(*con);
            tr.start();
            auto l = lista(tr, kTablasPortalGeneral);
            const auto t0 = Clock::now();
            l.BuscarArticulosLocales(pg);
            informa(caso, kArticulos, std::chrono::duration<double>(Clock::now() - t0).count(), l.sentencias(), tPlano);
            tr.commit();
        }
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
        const int n = kArticulos * 5 / kGrupos;
        const std::vector<int> elegidos(c.articulos.begin(), c.articulos.begin() + n);
        double tPlano = 0;
        {
            db::Transaction t2(*con);
            t2.start();
            tPlano = bucle(t2, c.cuenta, elegidos);
            t2.rollback();
        }
        db::Transaction t3(*con);
        t3.start();
        auto l = lista(t3);
        const auto t0 = Clock::now();
        l.BuscarArticulosLocales(c.cuenta);
        informa("'G' 5 grupos de 10 líneas", n, std::chrono::duration<double>(Clock::now() - t0).count(),
                l.sentencias(), tPlano);
        t3.rollback();
    }

    // The switch to 'G' from a full list, with 5 and with 50 groups selected.
    double porArticulo[2] = {0, 0};
    for (int caso = 0; caso < 2; ++caso) {
        const int grupos = caso == 0 ? 5 : 50;
        db::Transaction tr(*con);
        tr.start();
        for (int g = 5; g < grupos; ++g)
            ejecuta(tr, "INSERT INTO ZELTAR_GRUPOS_LINEAS (ZELTAR_GRUPO_LINEA_ID, GRUPO_LINEA_ID, TIENDA_LINEA_ID) "
                        "VALUES (GEN_ID(ID_CATALOGOS, 1), " + std::to_string(c.grupos[g]) + ", " +
                            std::to_string(c.cuenta) + ")");
        auto l = lista(tr);
        const auto t0 = Clock::now();
        l.CambiaAGrupo(c.cuenta);
        const double t = std::chrono::duration<double>(Clock::now() - t0).count();
        porArticulo[caso] = t / kArticulos;
        std::printf("cambio a 'G' con %2d grupos    %8.1f µs/art.  %5.2f sent./art.\n", grupos, 1e6 * porArticulo[caso],
                    static_cast<double>(l.sentencias()) / kArticulos);
        tr.rollback();
    }
    std::printf("cambio a 'G': 50 grupos / 5 grupos = %.2f (meta: menos de 2)\n", porArticulo[1] / porArticulo[0]);
    return 0;
}
