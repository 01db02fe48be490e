// The Mercado Libre article push of 2,000 changed articles (half of them with a seller-warehouse
// location) from the loopback fake on a fresh company database, against the same work done plainly:
// the same DatosProcesarArtV2 calls plus the same requests (item read, stock read and stock update
// where there is a location, item update) as plain libcurl requests to the same fake. Prints both
// rates per article, their ratio and the push's statements per article. Target: at least 70%.
// Then the variant push of 300 changed groups of 5 variations (warehouse option 'L', 3 warehouses),
// against the same DatosProcesarVarianteML calls plus the same requests (item read, variations
// update) plainly; both rates per group, their ratio and the statements per detail row.
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/fresh_company.h"
#include "bench/plain_curl.h"
#include "bench/stopwatch.h"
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

// One request on a new connection, as the engine's client makes every request.
void plainRequest(const FakeMercadoLibre& ml, const char* method, const std::string& url, const std::string& body,
                  const std::vector<std::string>& extra = {}) {
    std::vector<std::string> headers = {"Content-Type:application/json; charset=UTF-8"};
    headers.insert(headers.end(), extra.begin(), extra.end());
    bench::plainCurlRequest(ml.connectTo(), method, url, body, headers);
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

int benchVariantes(FakeMercadoLibre& ml, int grupos) {
    scriptGrupos(ml, grupos);
    bench::FreshCompany<Company> pushDb([grupos](db::Transaction& tr) { return seedGrupos(tr, grupos); });
    Contexto p(pushDb, ml);
    p.ctx.stores.mercadoLibre[0].TipoStock = "D";
    bench::Stopwatch sw;
    const auto r = engine::mercadolibre::VariantesMercadoLibre(p.ctx, 1, db::Timestamp::date(2000, 1, 1));
    const bench::Timing push = sw.stop();
    if (r.modificados != grupos)
        throw std::runtime_error("the variant push updated " + std::to_string(r.modificados) + " of " +
                                 std::to_string(grupos) + ": " + p.ctx.mEventos.text());

    bench::FreshCompany<Company> plainDb([grupos](db::Transaction& tr) { return seedGrupos(tr, grupos); });
    Contexto q(plainDb, ml);
    const std::string api = "https://api.mercadolibre.com/";
    const std::string token = "?access_token=" + kToken;
    bench::Stopwatch sw2;
    plainRequest(ml, "POST", api + "oauth/token?grant_type=client_credentials&client_id=cliente&client_secret=secreto", "");
    for (int g = 0; g < grupos; ++g) {
        plainRequest(ml, "GET", api + "items/" + itemGrupo(g) + token, "");
        std::string cuerpo = R"({"variations":[)";
        for (int v = 0; v < kVariaciones; ++v) {
            engine::DatosVarianteMLEntrada e;
            e.OpcionAlm = "L";
            e.IdTienda = plainDb.company.tienda;
            e.PrecioID = static_cast<int>(plainDb.company.lista);
            e.ArticuloID = static_cast<int>(plainDb.company.articulos[g * kVariaciones + v]);
            e.TipoStock = "D";
            engine::DatosVarianteMLResultado d;
            engine::DatosProcesarVarianteML(q.ctx, e, d);
            cuerpo += (v ? "," : "") + std::string(R"({"id":)") + std::to_string(1000 + v) +
                      R"(,"price":120.64,"available_quantity":)" + d.UnidadesArt.toString() + "}";
        }
        plainRequest(ml, "PUT", api + "items/" + itemGrupo(g) + token, cuerpo + "]}");
    }
    q.ctx.trTrans->commit();
    const bench::Timing plain = sw2.stop();

    const double pushRate = grupos / push.wall, plainRate = grupos / plain.wall;
    std::printf("%d changed variant groups of %d variations, option 'L' with 3 warehouses\n", grupos, kVariaciones);
    std::printf("%-40s %10.3f ms/group wall %10.3f ms/group CPU\n", "gatherer + plain libcurl requests",
                plain.wall / grupos * 1000, plain.cpu / grupos * 1000);
    std::printf("%-40s %10.3f ms/group wall %10.3f ms/group CPU\n", "variant push", push.wall / grupos * 1000,
                push.cpu / grupos * 1000);
    std::printf("variant push / combined rate: %.0f%% (target: at least 70%%)\n", 100 * pushRate / plainRate);
    std::printf("variant push statements per detail row: %.2f\n",
                static_cast<double>(r.sentencias) / (grupos * kVariaciones));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 2000;
    try {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        FakeMercadoLibre ml;
        scriptFake(ml, n);

        // The push.
        bench::FreshCompany<Company> pushDb([n](db::Transaction& tr) { return seedCompany(tr, n); });
        Contexto p(pushDb, ml);
        bench::Stopwatch sw;
        const auto r = engine::mercadolibre::ArticulosMercadoLibre(p.ctx, 1, db::Timestamp::date(2000, 1, 1));
        const bench::Timing push = sw.stop();
        if (r.modificados != n)
            throw std::runtime_error("the push updated " + std::to_string(r.modificados) + " of " + std::to_string(n));

        // The gatherer and the requests, plainly.
        bench::FreshCompany<Company> plainDb([n](db::Transaction& tr) { return seedCompany(tr, n); });
        Contexto q(plainDb, ml);
        q.ctx.stores.mercadoLibre[0].Access_token = kToken;
        q.ctx.stores.mercadoLibre[0].UserID = kUser;
        const std::string api = "https://api.mercadolibre.com/";
        const std::string token = "?access_token=" + kToken;
        bench::Stopwatch sw2;
        plainRequest(ml, "POST", api + "oauth/token?grant_type=client_credentials&client_id=cliente&client_secret=secreto", "");
        for (int i = 0; i < n; ++i) {
            engine::DatosArticuloEntrada e;
            e.OpcionAlm = "T";
            e.Tienda = "M";
            e.IdTienda = plainDb.company.tienda;
            e.PrecioID = static_cast<int>(plainDb.company.lista);
            e.ArticuloID = static_cast<int>(plainDb.company.articulos[i]);
            e.RolclaveID = static_cast<int>(seed::kPrincipalKeyRole);
            e.TipoStock = "A";
            e.CategoriaArt = "MLM1055";
            e.cuenta = engine::opcionesCuentaArticulos(q.ctx.stores, "M");
            engine::DatosArticuloResultado d;
            engine::DatosProcesarArtV2(q.ctx, e, d);
            plainRequest(ml, "GET", api + "items/" + item(i) + token, "");
            if (i % 2 == 0) {
                plainRequest(ml, "GET", api + "user-products/" + userProduct(i) + "/stock" + token, "");
                plainRequest(ml, "PUT", api + "user-products/" + userProduct(i) + "/stock/type/seller_warehouse" + token,
                             R"({"locations":[{"store_id":"ST1","network_node_id":"NN1","quantity":5}]})",
                             {"x-version:0"});
            }
            plainRequest(ml, "PUT", api + "items/" + item(i) + token,
                         R"({"price":100.00,"pictures":[{"source":"https://img.example/x.jpg"}],"currency_id":"MXN","available_quantity":5})");
        }
        q.ctx.trTrans->commit();
        const bench::Timing plain = sw2.stop();

        const double pushRate = n / push.wall, plainRate = n / plain.wall;
        std::printf("%d changed articles, half with a seller-warehouse location, from the loopback fake\n", n);
        std::printf("%-40s %10.3f ms/article wall %10.3f ms/article CPU\n", "gatherer + plain libcurl requests",
                    plain.wall / n * 1000, plain.cpu / n * 1000);
        std::printf("%-40s %10.3f ms/article wall %10.3f ms/article CPU\n", "article push", push.wall / n * 1000,
                    push.cpu / n * 1000);
        std::printf("push / combined rate: %.0f%% (target: at least 70%%)\n", 100 * pushRate / plainRate);
        std::printf("push statements per article: %.1f\n", static_cast<double>(r.sentencias) / n);
        benchVariantes(ml, argc > 2 ? std::atoi(argv[2]) : 300);
        curl_global_cleanup();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_mercadolibre_push: %s\n", e.what());
        return 1;
    }
}
