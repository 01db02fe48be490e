// The Mercado Libre article push of 2,000 changed articles (half of them with a seller-warehouse
// location) from the loopback fake on a fresh company database, against the work it cannot avoid:
// the same DatosProcesarArtV2 calls on another fresh copy plus the very requests the push sent but
// those the gatherer sent itself, sent again bare to the same fake (which counts both sides; the
// program fails when the counts differ). Prints both rates per article, their ratio and the push's
// statements per article. Target: at least 70%.
// Then the variant push of 300 changed groups of 5 variations (warehouse option 'L', 3 warehouses),
// against the same DatosProcesarVarianteML calls plus the variant push's own requests sent again; both
// rates per group, their ratio and the statements per detail row. Both for each of 3 rounds, then the
// verdict on the median round of each (bench/verdict.h): each at least 70%.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/fresh_company.h"
#include "bench/replay.h"
#include "bench/stopwatch.h"
#include "bench/verdict.h"
#include "engine/connectors/mercadolibre/mercadolibre_articles.h"
#include "engine/connectors/mercadolibre/mercadolibre_variants.h"
#include "engine/core/article_data.h"
#include "fixtures/ordaxis/seed.h"
#include "tests/support/fake_mercadolibre.h"
#include "tests/support/fake_ui.h"
#include "tests/support/store_rows.h"
#include "tests/support/test_ca.h"

using namespace sorvex;
using db::Decimal;
using testkit::FakeMercadoLibre;
namespace seed = fixture::seed;

namespace {

const std::string kUser = "770001";
const std::string kToken = "APP_USR-banco";

struct Company {
    int64_t lista = 0, almacen = 0;
    int tienda = 0;
    std::vector<int64_t> articulos;
};

std::string clave(int i) { return "B-" + std::to_string(i); }
std::string item(int i) { return "MLM" + std::to_string(100000 + i); }
std::string userProduct(int i) { return "UP" + std::to_string(i); }

Company seedCompany(db::Transaction& tr, int n) {
    Company c;
    c.lista = seed::priceList(tr);
    c.almacen = seed::warehouse(tr, "General");
    c.tienda = testkit::storeRow(tr, "M", {{"PRECIO_EMPRESA_ID", c.lista}, {"OPCION_ALMACEN", std::string("T")},
                                           {"ROL_CLAVE_ART_ID", seed::kPrincipalKeyRole}});
    for (int i = 0; i < n; ++i) {
        const int64_t a = seed::article(tr, {.key = clave(i), .name = "Artículo " + std::to_string(i),
                                             .price = Decimal::fromInt(100 + i % 50), .priceListId = c.lista, .taxId = 0});
        seed::stock(tr, a, c.almacen, Decimal::fromInt(5 + i % 7));
        db::Query q(tr, "INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, "
                        "TIENDA_LINEA_ID, CLAVE_CATEGORIA) VALUES (GEN_ID(ID_CATALOGOS, 1), :A, :T, 'MLM1055')");
        q.setParam("A", a);
        q.setParam("T", c.tienda);
        q.execute();
        db::Query f(tr, "INSERT INTO ZELTAR_IMAGENES_ARTICULOS (ZELTAR_IMAGEN_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID, "
                        "IMAGEN) VALUES (GEN_ID(ID_CATALOGOS, 1), :A, :T, :I)");
        f.setParam("A", a);
        f.setParam("T", c.tienda);
        f.setParam("I", "https://img.example/" + clave(i) + ".jpg");
        f.execute();
        c.articulos.push_back(a);
    }
    return c;
}

void scriptFake(FakeMercadoLibre& ml, int n) {
    ml.aplicacion({.clientId = "cliente", .secret = "secreto", .token = kToken, .userId = kUser});
    for (int i = 0; i < n; ++i) {
        FakeMercadoLibre::Listado l;
        l.id = item(i);
        l.userId = kUser;
        l.sku = clave(i);
        l.vendidos = i % 3;
        if (i % 2 == 0) {
            l.userProduct = userProduct(i);
            ml.stockUsuario(l.userProduct, nlohmann::json::array({FakeMercadoLibre::ubicacionVendedor()}));
        }
        ml.listado(l);
    }
}

void settings(engine::MercadoLibreSettings& s) {
    s.enabled = true;
    s.IdenClienteID = "cliente";
    s.Secret = "secreto";
    s.TipoDocto = "O";
    s.RolClaveID = static_cast<int>(seed::kPrincipalKeyRole);
    s.TipoStock = "A";
    s.SincTitulo = "NA";
    s.AgregaNotas = "NV";
    s.NoSincImg = "N";
    s.PrecioEnTienda = "N";
    s.StockTienda = "N";
    s.CrearArtEnTienda = "N";
}

struct Contexto {
    testkit::FakeUi ui;
    engine::EngineContext ctx;
    explicit Contexto(bench::FreshCompany<Company>& fresh, const FakeMercadoLibre& ml)
        : ctx(ui, ml.clientSettings(10000)) {
        ctx.connection = fresh.database.connect();
        ctx.trTrans = std::make_unique<db::Transaction>(*ctx.connection);
        ctx.trTrans->start();
        settings(ctx.stores.mercadoLibre[0]);
    }
};

// DatosProcesarArtV2 for the first `n` articles of the company, in `q`'s transaction, with the token
// and user the push's sign-in leaves (the gatherer asks the store about each item).
bench::Timing articleData(Contexto& q, const Company& c, int n) {
    q.ctx.stores.mercadoLibre[0].Access_token = kToken;
    q.ctx.stores.mercadoLibre[0].UserID = kUser;
    bench::Stopwatch sw;
    for (int i = 0; i < n; ++i) {
        engine::DatosArticuloEntrada e;
        e.OpcionAlm = "T";
        e.Tienda = "M";
        e.IdTienda = c.tienda;
        e.PrecioID = static_cast<int>(c.lista);
        e.ArticuloID = static_cast<int>(c.articulos[static_cast<size_t>(i)]);
        e.RolclaveID = static_cast<int>(seed::kPrincipalKeyRole);
        e.TipoStock = "A";
        e.CategoriaArt = "MLM1055";
        e.cuenta = engine::opcionesCuentaArticulos(q.ctx.stores, "M");
        engine::DatosArticuloResultado d;
        engine::DatosProcesarArtV2(q.ctx, e, d);
    }
    return sw.stop();
}

// ---- The variant push ----

constexpr int kVariaciones = 5;
std::string itemGrupo(int g) { return "MLM" + std::to_string(500000 + g); }

Company seedGrupos(db::Transaction& tr, int grupos) {
    Company c;
    c.lista = seed::priceList(tr);
    c.tienda = testkit::storeRow(tr, "M", {{"PRECIO_EMPRESA_ID", c.lista}, {"OPCION_ALMACEN", std::string("L")}});
    std::vector<int64_t> almacenes;
    for (int w = 0; w < 3; ++w) {
        almacenes.push_back(seed::warehouse(tr, "Almacén " + std::to_string(w)));
        testkit::storeWarehouse(tr, c.tienda, almacenes.back());
    }
    for (int g = 0; g < grupos; ++g) {
        const int64_t enc = seed::newId(tr);
        db::Query e(tr, "INSERT INTO ZELTAR_VARIANTES_ML_ENC (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID, ML_ID) "
                        "VALUES (:I, :N, :T, :M)");
        e.setParam("I", enc);
        e.setParam("N", "Grupo " + std::to_string(g));
        e.setParam("T", c.tienda);
        e.setParam("M", itemGrupo(g));
        e.execute();
        for (int v = 0; v < kVariaciones; ++v) {
            const int64_t a = seed::article(tr, {.key = "G" + std::to_string(g) + "-" + std::to_string(v),
                                                 .price = Decimal::fromInt(100 + v), .priceListId = c.lista});
            for (int64_t w : almacenes) seed::stock(tr, a, w, Decimal::fromInt(2 + v));
            db::Query d(tr, "INSERT INTO ZELTAR_VARIANTES_ML_DET (VARIANTE_DET_ID, VARIANTE_ENC_ID, ARTICULO_ID, ML_ID) "
                            "VALUES (:I, :E, :A, :M)");
            d.setParam("I", seed::newId(tr));
            d.setParam("E", enc);
            d.setParam("A", a);
            d.setParam("M", std::to_string(1000 + v));
            d.execute();
            c.articulos.push_back(a);
        }
    }
    return c;
}

void scriptGrupos(FakeMercadoLibre& ml, int grupos) {
    for (int g = 0; g < grupos; ++g) {
        FakeMercadoLibre::Listado l;
        l.id = itemGrupo(g);
        l.userId = kUser;
        ml.listado(l);
    }
}

// DatosProcesarVarianteML for every variation of the company's groups, in `q`'s transaction.
bench::Timing variantData(Contexto& q, const Company& c, int grupos) {
    bench::Stopwatch sw;
    for (int g = 0; g < grupos; ++g)
        for (int v = 0; v < kVariaciones; ++v) {
            engine::DatosVarianteMLEntrada e;
            e.OpcionAlm = "L";
            e.IdTienda = c.tienda;
            e.PrecioID = static_cast<int>(c.lista);
            e.ArticuloID = static_cast<int>(c.articulos[static_cast<size_t>(g * kVariaciones + v)]);
            e.TipoStock = "D";
            engine::DatosVarianteMLResultado d;
            engine::DatosProcesarVarianteML(q.ctx, e, d);
        }
    return sw.stop();
}

// The floor beside a push of n items: `data()` (the data step over the same items in `q`'s transaction,
// timed) plus the push's requests `sent` but those the data step sent itself, replayed bare. Prints
// both sides per `unidad` and gives the push's rate as a share of the floor's.
template <class Data>
double beside(FakeMercadoLibre& ml, Contexto& q, const std::vector<testkit::RecordedRequest>& sent,
              const bench::Timing& push, int n, const char* unidad, const char* run, const char* piso,
              bench::Verdict& verdict, Data data) {
    ml.store().clearRequests();
    bench::Timing plain = data();
    q.ctx.trTrans->commit();
    const bench::Timing requests = bench::replay(net::HttpClient(ml.clientSettings(10000)),
                                                 bench::besides(sent, ml.store().requests()));
    bench::sameRequests(verdict, sent.size(), ml.store().requests().size(), run);
    plain.wall += requests.wall;
    plain.cpu += requests.cpu;
    std::printf("%-40s %10.3f ms/%s wall %10.3f ms/%s CPU\n", piso, plain.wall / n * 1000, unidad,
                plain.cpu / n * 1000, unidad);
    std::printf("%-40s %10.3f ms/%s wall %10.3f ms/%s CPU\n", run, push.wall / n * 1000, unidad, push.cpu / n * 1000,
                unidad);
    std::printf("%s / combined rate: %.0f%%\n", run, 100 * plain.wall / push.wall);
    return 100 * plain.wall / push.wall;
}

// The variant push's share of the combined rate.
double benchVariantes(FakeMercadoLibre& ml, int grupos, bench::Verdict& verdict) {
    scriptGrupos(ml, grupos);
    bench::FreshCompany<Company> pushDb([grupos](db::Transaction& tr) { return seedGrupos(tr, grupos); });
    Contexto p(pushDb, ml);
    p.ctx.stores.mercadoLibre[0].TipoStock = "D";
    ml.store().clearRequests();
    bench::Stopwatch sw;
    const auto r = engine::mercadolibre::VariantesMercadoLibre(p.ctx, 1, db::Timestamp::date(2000, 1, 1));
    const bench::Timing push = sw.stop();
    const std::vector<testkit::RecordedRequest> sent = ml.store().requests();
    if (!verdict.work("groups updated by the variant push:", r.modificados, grupos))
        std::fprintf(stderr, "%s\n", p.ctx.mEventos.text().c_str());

    bench::FreshCompany<Company> plainDb([grupos](db::Transaction& tr) { return seedGrupos(tr, grupos); });
    Contexto q(plainDb, ml);
    std::printf("%d changed variant groups of %d variations, option 'L' with 3 warehouses\n", grupos, kVariaciones);
    const double parte = beside(ml, q, sent, push, grupos, "group", "variant push", "data step + the push's requests",
                                verdict, [&] { return variantData(q, plainDb.company, grupos); });
    std::printf("variant push statements per detail row: %.2f\n",
                static_cast<double>(r.sentencias) / (grupos * kVariaciones));
    return parte;
}

// The article push's share of the combined rate.
double benchArticulos(FakeMercadoLibre& ml, int n, bench::Verdict& verdict) {
    scriptFake(ml, n);

    // A short run of the gatherer first, not counted and rolled back: the first side of a run would
    // pay the database server's warm-up.
    bench::FreshCompany<Company> plainDb([n](db::Transaction& tr) { return seedCompany(tr, n); });
    {
        Contexto w(plainDb, ml);
        articleData(w, plainDb.company, std::min(n, 20));
        w.ctx.trTrans->rollback();
    }

    // The push.
    bench::FreshCompany<Company> pushDb([n](db::Transaction& tr) { return seedCompany(tr, n); });
    Contexto p(pushDb, ml);
    ml.store().clearRequests();
    bench::Stopwatch sw;
    const auto r = engine::mercadolibre::ArticulosMercadoLibre(p.ctx, 1, db::Timestamp::date(2000, 1, 1));
    const bench::Timing push = sw.stop();
    const std::vector<testkit::RecordedRequest> sent = ml.store().requests();
    if (!verdict.work("articles updated by the push:", r.modificados, n))
        std::fprintf(stderr, "%s\n", p.ctx.mEventos.text().c_str());

    // The gatherer, then the push's requests but those the gatherer sent itself, to the shop as the
    // push found it (each stock update moved its location's version on: sent again unchanged, it
    // would be refused).
    scriptFake(ml, n);
    Contexto q(plainDb, ml);
    std::printf("%d changed articles, half with a seller-warehouse location, from the loopback fake\n", n);
    const double parte = beside(ml, q, sent, push, n, "article", "article push", "gatherer + the push's requests",
                                verdict, [&] { return articleData(q, plainDb.company, n); });
    std::printf("push statements per article: %.1f\n", static_cast<double>(r.sentencias) / n);
    return parte;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int grupos = argc > 2 ? std::atoi(argv[2]) : 300;
    try {
        FakeMercadoLibre ml;
        bench::Verdict verdict("push rate / (data step + its requests) rate", {70});
        for (int round = 1; round <= bench::kRounds; ++round) {
            std::printf("round %d\n", round);
            verdict.round(benchArticulos(ml, n, verdict), "article push");
            verdict.round(benchVariantes(ml, grupos, verdict), "variant push");
        }
        return verdict.finish();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_mercadolibre_push: %s\n", e.what());
        return 1;
    }
}
