#pragma once
// The Mercado Libre API and the Mercado Pago payments API as tests meet them: one HTTPS fake (test CA)
// that answers for api.mercadolibre.com and api.mercadopago.com under their real names, reached through
// the client's connect-to map, so the code under test keeps the real addresses.
//
//   FakeMercadoLibre ml;
//   ml.aplicacion({.clientId = "cli", .secret = "sec", .token = "APP-1", .userId = "123"});
//   ml.ordenes("123", {FakeMercadoLibre::orden({.id = "2000001"})});
//   EngineContext ctx{ui, ml.clientSettings()};
//   ... the pull ...
//   EXPECT_EQ(ml.solicitudes(FakeMercadoLibre::Ruta::Busqueda).size(), 2u);
//
// Routes (every GET must carry "Content-Type:application/json"; the routes marked * answer 401 to a
// missing or unknown `access_token`):
//   POST /oauth/token?grant_type=client_credentials&client_id&client_secret   token and user id
//   GET  /orders/search?seller&...&offset&limit*                               paging.total, results[]
//   GET  /orders/{order}/shipments*, /orders/{order}/discounts*, /orders/{order}*
//   GET  /items?ids=                                                           [{code, body:{attributes}}]
//   GET  /v1/payments/{payment}* (host api.mercadopago.com only)
//   POST /marketplace/messages/packs/{pack}*                                   201
//   GET  /users/{user}/items/search?search_type=scan[&scroll_id][&limit]*      paging.total, scroll_id, results[]
//   GET  /items/{item}/variations/{variation}*                                 id, attributes[]
// and the listing routes of the article pushes (data from listado() and stockUsuario()):
//   GET  /users/{user}/items/search?seller_sku*                                results[] (ids)
//   GET  /items?ids=          also the listing's facts (title, sold_quantity, shipping, status, ...)
//   GET  /items/{item}        token optional (a wrong one: 401)   title, price, variations, attributes,
//                                                                 user_product_id
//   GET  /items/{item}/description*                                            plain_text
//   GET  /user-products/{up}/stock*                                            locations[], "x-version"
//   PUT  /user-products/{up}/stock/type/seller_warehouse*  needs the current "x-version" (else 409)
//   PUT  /items/{item}*                                                        200 {id}
//   POST /items*                                                               201 {id}
// and the public category predictor (no token; data from categoriaPredicha()):
//   GET  /sites/MLM/domain_discovery/search?limit&q                           [{domain_id, category_id, ...}]
// A PUT or POST whose body is not JSON gets 400 "body.invalid_field_types".
// Anything of a route can be scripted ahead of its normal answers with guion(): 429, 500, a delay, a
// dropped connection, a reply cut short, a malformed body, an empty page.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <deque>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/net/http_client.h"
#include "tests/support/fake_store.h"
#include "tests/support/route_scripts.h"

namespace sorvex::testkit {

class FakeMercadoLibre {
public:
    enum class Ruta {
        Token, Busqueda, Envio, Descuentos, Orden, Publicaciones, Pago, Mensaje,
        BusquedaSku, Item, Descripcion, Stock, StockPut, ItemPut, ItemPost, Escaneo, Variacion,
        Categoria
    };

    // An application allowed to ask for tokens, and the seller account its token stands for.
    struct Aplicacion {
        std::string clientId{};
        std::string secret{};
        std::string token{};  // the access_token every token request of this application gets
        std::string userId{};  // the seller's user id (sent as a JSON number when it is all digits)
    };

    // One order line (an element of order_items). Numbers go out as JSON numbers.
    struct Linea {
        std::string itemId = "MLM100";
        std::string sku = "A-1";  // seller_sku; empty: null
        std::string titulo = "Playera de algodón";
        double precio = 100;      // unit_price
        double cantidad = 1;      // quantity
        double bruto = 0;         // gross_price
        std::string elementId = "1";
        double comision = 10;     // sale_fee
    };

    // One order of the search results. Ids made of digits go out as JSON numbers.
    struct Orden {
        std::string id = "2000001234567";  // payments[].order_id
        std::string packId{};              // empty: null
        std::string sellerId = "123456";
        std::vector<std::string> pagos = {"9000001"};  // payments[].id in order; none: an empty array
        std::string payerId = "555001";
        std::vector<Linea> lineas = {Linea{}};
    };

    // One listing of a seller, as the listing routes give it.
    struct Listado {
        std::string id = "MLM100";
        std::string userId{};       // seller user id (the SKU search)
        std::string sku{};          // seller_sku it is found by; empty: not found by SKU
        std::string titulo = "Publicación";
        int vendidos = 0;           // sold_quantity
        std::string logistica = "drop_off";
        std::string moneda = "MXN";
        std::string estado = "active";
        std::string categoria = "MLM1055";
        bool oferta = false;        // deal_ids non-empty
        int variaciones = 0;
        double precio = 100;
        nlohmann::json atributos = nlohmann::json::array();
        std::string userProduct{};  // user_product_id; empty: null
        std::string descripcion{};
        std::vector<std::string> etiquetas{};  // tags ("lightning_deal")
    };

    FakeMercadoLibre();

    FakeStore& store() { return store_; }
    // Client settings with the test CA and both hosts mapped to this fake.
    net::HttpClientSettings clientSettings(long timeoutMs = 5000) const;
    std::vector<std::string> connectTo() const;

    // ---- What the fake knows ------------------------------------------------------------------
    void aplicacion(Aplicacion app);
    // The orders the search gives for a seller id, in this order (replaces earlier ones).
    void ordenes(const std::string& sellerId, std::vector<nlohmann::json> results);
    // With only a count: `total` orders whose own page is empty (the paging test).
    void totalOrdenes(const std::string& sellerId, int total);
    void envio(const std::string& orderId, nlohmann::json shipment);
    void descuentos(const std::string& orderId, nlohmann::json reply);
    void detalleOrden(const std::string& orderId, nlohmann::json order);
    // attributes: [{"id":..., "value_name":...}, ...]
    void publicacion(const std::string& itemId, nlohmann::json attributes);
    void pago(const std::string& paymentId, nlohmann::json payment);
    // The listing ids of a seller that the scan search gives (GET /users/{id}/items/search*, 
    // search_type=scan, then scroll_id pages of `limit`, 50 by default), in this order; `total` replaces
    // paging.total (sent as text, as Mercado Libre does) when given.
    void publicacionesVendedor(const std::string& userId, std::vector<std::string> ids,
                               std::optional<std::string> total = std::nullopt);
    // The whole body of a listing for GET /items?ids= (title, catalog_listing, variations, attributes);
    // it wins over publicacion().
    void cuerpoPublicacion(const std::string& itemId, nlohmann::json body);
    // The attributes of one variation of a listing for GET /items/{item}/variations/{variation}
    // (answered with the variation's id; an unknown variation gets 404).
    void atributosVariacion(const std::string& itemId, const std::string& variationId, nlohmann::json attributes);
    void listado(Listado listado);
    // The stock locations of a user product and the version its stock read gives.
    void stockUsuario(const std::string& userProduct, nlohmann::json locations, const std::string& version = "7");
    static nlohmann::json ubicacionVendedor(const std::string& storeId = "ST1", const std::string& nodeId = "NN1");
    // Ids given to created listings: "MLM9000001", "MLM9000002", ...
    // The category the predictor gives for a query text `q` (compared once decoded); another text gets [].
    void categoriaPredicha(const std::string& q, const std::string& categoryId);

    // The next requests of a route get these replies, in order, before its normal answers resume; a
    // sigue() among them lets that request have its normal answer.
    void guion(Ruta ruta, std::vector<Reply> replies);
    static Reply sigue();
    // Called with every request of a route as it arrives, before it is answered (on the fake's thread):
    // what the code under test had made durable by then.
    void alRecibir(Ruta ruta, std::function<void(const RecordedRequest&)> aviso);

    // ---- Builders ---------------------------------------------------------------------------
    static nlohmann::json orden(const Orden& o);
    static nlohmann::json linea(const Linea& l);
    // A shipment with a logistic type, a shipping option and a receiver address.
    static nlohmann::json envioNormal(const std::string& logisticType = "drop_off");
    // A payment whose charges_details are the given (type, from, to, original) charges.
    struct Cargo {
        std::string tipo = "fee";
        std::string de = "payer";
        std::string para = "collector";
        double importe = 0;
    };
    static nlohmann::json pagoConCargos(const std::vector<Cargo>& cargos);

    // Replies of the failure kinds every route can script.
    static Reply cortada(std::string body);  // Content-Length announces more than the body holds
    static Reply tardia(std::chrono::milliseconds delay, std::string body = "{}");
    static Reply html(int status);           // an HTML error page

    // ---- What it received ---------------------------------------------------------------------
    std::vector<RecordedRequest> solicitudes(Ruta ruta) const;
    // The decoded client_secret of every token request, in order.
    std::vector<std::string> secretosRecibidos() const;

private:
    Reply responde(Ruta ruta, const RecordedRequest& request);
    Reply normal(Ruta ruta, const RecordedRequest& request, const std::string& id);
    bool tokenValido(const RecordedRequest& request) const;

    FakeStore store_;
    mutable std::mutex mutex_;
    std::vector<Aplicacion> apps_;
    std::map<std::string, std::vector<nlohmann::json>> ordenes_;
    std::map<std::string, int> totales_;
    std::map<std::string, nlohmann::json> envios_, descuentos_, detalles_, publicaciones_, pagos_;
    std::map<std::string, std::pair<std::vector<std::string>, std::optional<std::string>>> vendedores_;
    std::map<std::string, nlohmann::json> cuerpos_;
    std::map<std::string, nlohmann::json> variaciones_;  // by "item/variation"
    std::map<std::string, Listado> listados_;
    std::map<std::string, std::string> categorias_;
    std::map<std::string, std::pair<nlohmann::json, std::string>> stocks_;
    int creados_ = 0;
    RouteScripts<Ruta> guiones_;
    std::map<Ruta, std::function<void(const RecordedRequest&)>> avisos_;
    std::vector<std::pair<Ruta, RecordedRequest>> recibidas_;
};

}  // namespace sorvex::testkit
