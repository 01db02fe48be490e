/*
 * Fixture for the Mercado Libre article-push tests, built on the connector fixture. The
 * constructor seeds a price list and a warehouse, then sets up accounts 1 to 3 for article runs;
 * their store-line ids stay in `tiendas` for every later insert and query. Tests add articles with
 * `articulo`, put listings in the fake with `listado`, and may pre-link them with `enlace`. They
 * then run `articulos` or `catalogos` and check the queue with `pares`, the links with `enlaces`
 * and the sent bodies with `cuerpos`.
 */
#pragma once
// Test fixture of the Mercado Libre article pushes: the connector fixture plus accounts set up for
// article runs (price list, key role, title and notes sources), articles in the account's list with
// their category, pictures and a queued stock change for every account, and listings in the fake.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/connectors/mercadolibre/mercadolibre_articles.h"
#include "engine/connectors/mercadolibre/mercadolibre_test_support.h"

namespace sorvex::engine::mercadolibre::test {

using ojson = nlohmann::ordered_json;

// Fixed cutoff timestamp passed to every article and catalog run.
inline const db::Timestamp kCorte = db::Timestamp::date(2000, 1, 1);

class PushTest : public MercadoLibreTest {
protected:
    int64_t lista = 0, almacen = 0;
    int tiendas[3] = {0, 0, 0};

    // The price list is seeded before the accounts because `cuentaArticulos` puts `lista` into
    // each account. `tiendas[c - 1]` holds the store-line id of account `c`.
    PushTest() {
        lista = seed::priceList(tr());
        almacen = seed::warehouse(tr(), "General");
        for (int c = 1; c <= 3; ++c) tiendas[c - 1] = cuentaArticulos(c);
        ctx.gProcesoLog = 700;
    }

    // Store code of an account: account 1 is "M", account 2 is "M2", account 3 is "M3".
    static std::string codigo(int cuenta) { return cuenta == 1 ? "M" : "M" + std::to_string(cuenta); }

    // Validates the account with the price list and principal key role and applies the default
    // settings. It returns the account's store-line id, looked up by its store code.
    int cuentaArticulos(int cuenta) {
        cuentaValida(cuenta, {{"PRECIO_EMPRESA_ID", lista}, {"ROL_CLAVE_ART_ID", seed::kPrincipalKeyRole}});
        ajustes(cuenta);
        return static_cast<int>(escalar("SELECT TIENDA_LINEA_ID FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = :T",
                                        {{"T", codigo(cuenta)}}));
    }
    // The article settings every test starts from.
    void ajustes(int cuenta) {
        // Accounts are 1-based, so account 1 is element 0.
        MercadoLibreSettings& s = ctx.stores.mercadoLibre[cuenta - 1];
        s.RolClaveID = static_cast<int>(seed::kPrincipalKeyRole);
        s.TipoStock = "A";
        s.SincTitulo = "NA";
        s.AgregaNotas = "NV";
        s.NoSincImg = "N";
        s.PrecioEnTienda = "N";
        s.StockTienda = "N";
        s.CrearArtEnTienda = "N";
    }
    // Lets a test override one account's settings after `ajustes`, as the reliability test does
    // with CrearArtEnTienda.
    MercadoLibreSettings& s(int cuenta) { return ctx.stores.mercadoLibre[cuenta - 1]; }

    struct Art {
        std::string key;
        std::string name = "Playera";
        const char* price = "100";
        const char* stock = "5";
        std::string categoria = "MLM1055";
        int imagenes = 1;
        std::string notas = "Algodón";
    };
    // An article in the list of account `cuenta` (category, pictures) with a queued stock change for
    // every account.
    int64_t articulo(int cuenta, const Art& a) {
        const int64_t id = seed::article(tr(), {.key = a.key, .name = a.name, .price = dec(a.price), .priceListId = lista,
                                                .taxId = 0, .salesNotes = a.notas});
        seed::stock(tr(), id, almacen, dec(a.stock));
        // An empty `categoria` stores NULL as the category instead of an empty string.
        ejecuta("INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID, "
                "CLAVE_CATEGORIA) VALUES (:ID, :A, :T, :C)",
                {{"ID", seed::newId(tr())}, {"A", id}, {"T", tiendas[cuenta - 1]},
                 {"C", a.categoria.empty() ? db::Value() : db::Value(a.categoria)}});
        // Inserts `imagenes` picture rows, each named from the article key and its index, so key
        // "F-1" with one picture gives a single name ending in "F-1-0.jpg".
        for (int i = 0; i < a.imagenes; ++i)
            ejecuta("INSERT INTO ZELTAR_IMAGENES_ARTICULOS (ZELTAR_IMAGEN_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID, "
                    "IMAGEN) VALUES (:ID, :A, :T, :I)",
                    {{"ID", seed::newId(tr())}, {"A", id}, {"T", tiendas[cuenta - 1]},
                     {"I", "https://img.example/" + a.key + "-" + std::to_string(i) + ".jpg"}});
        // Exactly one queued pair per account (the stock movement's trigger queues its own).
        ejecuta("DELETE FROM ZELTAR_ARTMOD_SALDOS_IN WHERE ARTICULO_ID = :A", {{"A", id}});
        // One queued row for each of the three accounts, so runs for one account can be checked
        // against the untouched rows of the others.
        for (int t : tiendas)
            ejecuta("INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) VALUES (-1, :A, :T)",
                    {{"A", id}, {"T", t}});
        return id;
    }

    // The listing of an article's key for account `cuenta`.
    FakeMercadoLibre::Listado listado(int cuenta, const std::string& id, const std::string& sku) {
        FakeMercadoLibre::Listado l;
        l.id = id;
        // The listing belongs to the account's application user, so the fake treats it as that
        // seller's listing.
        l.userId = aplicacionDe(cuenta).userId;
        l.sku = sku;
        return l;
    }

    void ejecuta(const std::string& sql, const Columnas& params = {}) {
        db::Query q(tr(), sql);
        for (const auto& [name, value] : params) q.setParam(name, value);
        q.execute();
    }

    // A run may commit or end the transaction. Restarting it here lets the test's following
    // queries, commit or rollback run on an active transaction.
    ResultadoPushML articulos(int cuenta = 1) {
        const ResultadoPushML r = ArticulosMercadoLibre(ctx, cuenta, kCorte);
        if (!tr().isActive()) tr().start();
        return r;
    }
    ResultadoPushML catalogos(int cuenta = 1, ListadosML l = ListadosML::Catalogos) {
        const ResultadoPushML r = CatalogosMercadoLibre(ctx, cuenta, kCorte, l);
        if (!tr().isActive()) tr().start();
        return r;
    }

    // 1 means the article's stock change is still queued for that account; 0 means a run consumed
    // it.
    int64_t pares(int64_t articulo, int cuenta) {
        return escalar("SELECT COUNT(*) FROM ZELTAR_ARTMOD_SALDOS_IN WHERE ARTICULO_ID = :A AND TIENDA_LINEA_ID = :T",
                       {{"A", articulo}, {"T", tiendas[cuenta - 1]}});
    }
    struct Enlace {
        std::string idTienda;
        std::string stock;
    };
    std::vector<Enlace> enlaces(int64_t articulo, int cuenta) {
        db::Query q(tr(), "SELECT ID_TIENDA, STOCK_ENVIADO FROM ZELTAR_ARTICULOS_ENVIADOS "
                          "WHERE ARTICULO_ID = :A AND TIENDA_LINEA_ID = :T");
        q.setParam("A", articulo);
        q.setParam("T", tiendas[cuenta - 1]);
        q.execute();
        std::vector<Enlace> out;
        while (q.next()) out.push_back({q.field(0).asString(), db::Decimal::parse(q.field(1).asString()).toString()});
        return out;
    }
    // Pre-links an article to a listing id as if an earlier run had sent it with `stock`, which
    // defaults to 1.
    void enlace(int64_t articulo, int cuenta, const std::string& idTienda, const char* stock = "1") {
        ejecuta("INSERT INTO ZELTAR_ARTICULOS_ENVIADOS (ARTICULO_ENVIADO_ID, TIENDA_LINEA_ID, ID_TIENDA, STOCK_ENVIADO, "
                "ARTICULO_ID) VALUES (-1, :T, :I, :S, :A)",
                {{"T", tiendas[cuenta - 1]}, {"I", idTienda}, {"S", dec(stock)}, {"A", articulo}});
    }

    // The bodies of a route, parsed keeping their member order.
    std::vector<ojson> cuerpos(Ruta ruta) {
        std::vector<ojson> out;
        // Parsed as ordered_json, so `claves` returns the members in the order the request sent
        // them.
        for (const auto& r : ml.solicitudes(ruta)) out.push_back(ojson::parse(r.body));
        return out;
    }
    static std::vector<std::string> claves(const ojson& j) {
        std::vector<std::string> out;
        for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
        return out;
    }
    // True when the run's event log contains `parte` anywhere.
    bool contiene(const std::string& parte) const { return ctx.mEventos.text().find(parte) != std::string::npos; }
    std::string eventos() const { return ctx.mEventos.text(); }
};

}  // namespace sorvex::engine::mercadolibre::test
