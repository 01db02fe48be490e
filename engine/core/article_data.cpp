/*
 * Gathers what a store push needs for one article or variant: its link row, titles and notes,
 * currency, customer discount, list price with and without the discount (both after taxes), stock
 * units and weight. Every query runs on ctx.trTrans, and each one executed through correr adds one
 * to the caller's Sentencias count. DatosProcesarArtV2 runs the steps in order: link row,
 * texts/currency/customer, discount, prices, stock, store identity, then store-specific clean-up.
 * The other entry points reuse the same helpers with fixed customer or currency choices.
 * ExistenciaEnAlmacen and almacenesListados are also used directly for per-warehouse stock.
 */
#include "engine/core/article_data.h"

#include <stdexcept>

#include "engine/core/article_identity.h"
#include "engine/core/engine_context.h"
#include "engine/core/store_settings.h"
#include "platform/text/trim.h"

namespace sorvex::engine {

namespace {

using db::Decimal;

// The count goes up before execute, so a statement that throws is still counted.
void correr(db::Query& q, int& sentencias) {
    ++sentencias;
    q.execute();
}


// a × b rounded half up to `scale` decimals, through 128 bits: a price times a discount factor must
// not overflow for prices in the millions.
Decimal multiplicar(const Decimal& a, const Decimal& b, int scale) {
    // Example: 1.0005 (units 10005, scale 4) × 0.5050 (5050, scale 4) gives p = 50525250 at s = 8;
    // to scale 6, div = 100, q = 505252, r = 50, and 2r ≥ div rounds to 0.505253. C++ division
    // truncates toward zero, so for a negative product the remainder is negative and the second
    // branch rounds halves away from zero.
    __int128 p = static_cast<__int128>(a.units()) * b.units();
    int s = a.scale() + b.scale();
    if (s > scale) {
        __int128 div = 1;
        for (int i = scale; i < s; ++i) div *= 10;
        const __int128 q = p / div;
        const __int128 r = p % div;
        p = q;
        if (r * 2 >= div) ++p;
        else if (r * 2 <= -div) --p;
        s = scale;
    }
    // The range check comes after rounding. In DatosProcesarArtV2 this throw is caught and logged.
    // The other entry points do not catch it, so it reaches their callers.
    if (p > INT64_MAX || p < INT64_MIN) throw std::overflow_error("El precio calculado no cabe en el rango permitido.");
    // After the rounding block s is never above scale, so the result always carries exactly
    // `scale` decimals. For example, 12.50 × 0.8500 (s = 6) becomes 10.625000.
    return Decimal(static_cast<int64_t>(p), s).rescale(std::max(s, scale));
}

// First customer of the type (no ordering: the first row the database returns), 0 without one.
int primerClienteDelTipo(db::Transaction& tr, int tipoClienteId, int& sentencias) {
    // A non-positive type id skips the query, and the resulting customer 0 is what descuento then
    // receives.
    if (tipoClienteId <= 0) return 0;
    db::Query q(tr,
                "SELECT FIRST 1 CLIENTE_ID "
                "FROM CLIENTES "
                "WHERE TIPO_CLIENTE_ID = :TIPO_CLIENTE_ID ");
    q.setParam("TIPO_CLIENTE_ID", tipoClienteId);
    correr(q, sentencias);
    return q.next() ? static_cast<int>(q.field("CLIENTE_ID").asInt()) : 0;
}

// The total discount percentage of the customer's policies for the article, now.
Decimal descuento(EngineContext& ctx, int clienteId, int articuloId, int& sentencias) {
    // The station clock supplies both values: FECHA gets its date part and HORA the full
    // timestamp.
    const db::Timestamp ahora = ctx.horaEstacion();
    db::Query q(*ctx.trTrans, "EXECUTE PROCEDURE ZELTAR_GET_DSCTO_ART(:CLIENTE_ID, :ARTICULO_ID,:FECHA, :HORA, 1)");
    q.setParam("CLIENTE_ID", clienteId);
    q.setParam("ARTICULO_ID", articuloId);
    q.setParam("FECHA", ahora.dateOnly());
    q.setParam("HORA", ahora);
    correr(q, sentencias);
    // With no row the percentage is a zero Decimal, which makes the factor in precios equal to 1.
    return q.next() ? q.field("DESCUENTO").asDecimal() : Decimal();
}

Decimal conImpuestos(db::Transaction& tr, int articuloId, const Decimal& precio, int& sentencias) {
    db::Query q(tr, "EXECUTE PROCEDURE PRECIO_CON_IMPTO(:ARTICULO_ID, :PRECIO, 'S', 'P', 'N')");
    q.setParam("ARTICULO_ID", articuloId);
    q.setParam("PRECIO", precio);
    correr(q, sentencias);
    // A price the procedure returns no row for becomes zero rather than the untaxed price.
    return q.next() ? q.field("PRECIO").asDecimal() : Decimal();
}

// Both prices have gone through PRECIO_CON_IMPTO.
struct Precios {
    Decimal conDescuento;
    Decimal sinDescuento;
};

// The article's price in the list, in that currency, today; 0 without one.
Decimal precioLista(EngineContext& ctx, int articuloId, int precioId, int monedaId, int& sentencias) {
    // A currency id of 0 is passed through as-is. Callers with no currency, such as
    // DatosProcesarArt and monedaDeTienda, send 0.
    db::Query q(*ctx.trTrans,
                "SELECT PRECIO_UNITARIO "
                "FROM GET_PRECIO_ART (:ARTICULO_ID, :PRECIO_EMPRESA, :MONEDA_ID, :FECHA, 0, 0) ");
    q.setParam("ARTICULO_ID", articuloId);
    q.setParam("PRECIO_EMPRESA", precioId);
    q.setParam("MONEDA_ID", monedaId);
    q.setParam("FECHA", ctx.horaEstacion().dateOnly());
    correr(q, sentencias);
    return q.next() ? q.field("PRECIO_UNITARIO").asDecimal() : Decimal();
}

// The default currency (MONEDAS.ES_PREDET), currency 1 when there is none.
int monedaPredeterminada(db::Transaction& tr, int& sentencias) {
    db::Query q(tr, "SELECT MONEDA_ID FROM MONEDAS WHERE ES_PREDET = 'S' ");
    correr(q, sentencias);
    const int monedaId = q.next() ? static_cast<int>(q.field("MONEDA_ID").asInt()) : 0;
    // A missing row and a stored id of 0 both give currency 1. If several currencies are marked,
    // the first row read wins.
    return monedaId == 0 ? 1 : monedaId;
}

// The list price of the article (0 without one) with and without the discount, each with taxes.
Precios precios(EngineContext& ctx, int articuloId, int precioId, int monedaId, const Decimal& pctDescuento,
                int& sentencias) {
    db::Transaction& tr = *ctx.trTrans;
    const Decimal lista = precioLista(ctx, articuloId, precioId, monedaId, sentencias);
    // Factor (100 - D) / 100, exact; the product goes to the tax procedure with six decimals.
    const Decimal factor = (Decimal::fromInt(100) - pctDescuento).divide(Decimal::fromInt(100), pctDescuento.scale() + 2);
    Precios p;
    // Only the discounted product is rounded to six decimals before taxes. The undiscounted list
    // price goes to the procedure at its stored scale.
    p.conDescuento = conImpuestos(tr, articuloId, multiplicar(lista, factor, 6), sentencias);
    p.sinDescuento = conImpuestos(tr, articuloId, lista, sentencias);
    return p;
}

// The views point into the caller's strings and are only read during the existencias call that
// receives the struct.
struct ExistenciasEntrada {
    std::string_view OpcionAlm;
    int IdTienda = 0;
    int AlmacenId = 0;
    int ArticuloID = 0;
    std::string_view TipoStock;
};

// Units of a stocked article or of complete kits by the warehouse option; `unidades` is kept for an
// article that is neither. `peso`, when given, receives PESO_UNITARIO.
void existencias(EngineContext& ctx, const ExistenciasEntrada& e, Decimal& unidades, Decimal* peso, int& sentencias) {
    db::Transaction& tr = *ctx.trTrans;
    // PESO_UNITARIO is selected only when the caller asked for the weight.
    db::Query art(tr,
                  peso ? "SELECT ES_ALMACENABLE, ES_JUEGO, PESO_UNITARIO "
                         "FROM ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID "
                       : "SELECT ES_ALMACENABLE, ES_JUEGO "
                         "FROM ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID ");
    art.setParam("ARTICULO_ID", e.ArticuloID);
    correr(art, sentencias);
    // If the article row is missing, both flags stay empty, the class is Ninguna, and `unidades`
    // and `peso` keep the caller's values.
    std::string almacenable, juego;
    if (art.next()) {
        almacenable = art.field("ES_ALMACENABLE").asString();
        juego = art.field("ES_JUEGO").asString();
        if (peso) *peso = art.field("PESO_UNITARIO").asDecimal();
    }
    art.close();

    const ClaseExistencia clase = claseExistencia(almacenable, juego);
    if (clase == ClaseExistencia::Ninguna) return;  // a service keeps the caller's value

    ExistenciaEnAlmacen stock(tr, clase, std::string(e.TipoStock));
    // Moves the helper's own statement count into the caller's total and resets it, so each
    // warehouse read is added once.
    auto enAlmacen = [&](int almacenId) {
        const Decimal cifra = stock(e.ArticuloID, almacenId);
        sentencias += stock.sentencias;
        stock.sentencias = 0;
        return cifra;
    };

    // Zeroed before reading, so a stocked article or kit never keeps the caller's value. An empty
    // warehouse list yields 0.
    unidades = Decimal();
    // Any option other than "L" reads only AlmacenId. "L" sums every warehouse listed for the
    // store.
    if (e.OpcionAlm != "L") {
        unidades = enAlmacen(e.AlmacenId);
        return;
    }
    // almacenesListados executes its query directly without counting it, so it is counted here.
    ++sentencias;  // the list's query
    for (const int64_t almacen : almacenesListados(tr, e.IdTienda)) unidades += enAlmacen(static_cast<int>(almacen));
}

// Link row of the article for the account: its key and the units last sent (first row, 0 without).
void filaEnlace(db::Transaction& tr, int idTienda, int articuloId, int& id, Decimal& stockEnviado, int& sentencias) {
    // If several link rows exist, the first returned is used. With none, id 0 and zero units mean
    // the article has no link yet.
    db::Query q(tr,
                "SELECT ARTICULO_ENVIADO_ID, ID_TIENDA, STOCK_ENVIADO "
                "FROM ZELTAR_ARTICULOS_ENVIADOS "
                "WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID "
                "AND ARTICULO_ID = :ARTICULO_ID ");
    q.setParam("TIENDA_LINEA_ID", idTienda);
    q.setParam("ARTICULO_ID", articuloId);
    correr(q, sentencias);
    if (q.next()) {
        id = static_cast<int>(q.field("ARTICULO_ENVIADO_ID").asInt());
        stockEnviado = q.field("STOCK_ENVIADO").asDecimal();
    } else {
        id = 0;
        stockEnviado = Decimal();
    }
}

// Source rule of titles and descriptions.
std::string porFuente(std::string_view fuente, const std::string& notas, const std::string& compras,
                      const std::string& nombre) {
    // Any source other than "NV", "CO" or "NA" (for example "NO") yields an empty text.
    if (fuente == "NV") return notas;
    if (fuente == "CO") return compras;
    if (fuente == "NA") return nombre;
    return {};
}

// Carries choices from textosMonedaCliente to the rest of DatosProcesarArtV2. The defaults
// (customer 0, currency 0, empty title option) stay in force for a store code that function skips.
struct Trabajo {
    bool porUbicacion = false;        // Shopify publishes stock per location
    bool tiendaGuardaPrecios = false; // Shopify keeps its prices in the shop
    std::string opcionTitulo;
    int clienteId = 0;
    int monedaId = 0;
};

// Texts, currency and customer of the store.
void textosMonedaCliente(EngineContext& ctx, const DatosArticuloEntrada& e, DatosArticuloResultado& s, Trabajo& w) {
    const std::string& t = e.Tienda;
    // An unrecognised store code returns here, leaving the texts empty and the copied ClaveMoneda
    // in place.
    const bool conocida = t == "AM" || esMercadoLibre(t) || esWooCommerce(t) || esShopify(t) || t == "PS";
    if (!conocida) return;
    db::Transaction& tr = *ctx.trTrans;
    const OpcionesCuentaArticulos& c = e.cuenta;
    // LINEA_ARTICULO_ID is selected only for Shopify and PS, the only stores that use it.
    const bool conLinea = esShopify(t) || t == "PS";

    db::Query nombres(tr, conLinea ? "SELECT NOMBRE, NOTAS_VENTAS AS NOTA, NOTAS_COMPRAS, LINEA_ARTICULO_ID "
                                     "FROM ARTICULOS "
                                     "WHERE ARTICULO_ID = :ARTICULO_ID "
                                   : "SELECT NOMBRE, NOTAS_VENTAS AS NOTA, NOTAS_COMPRAS "
                                     "FROM ARTICULOS "
                                     "WHERE ARTICULO_ID = :ARTICULO_ID ");
    nombres.setParam("ARTICULO_ID", e.ArticuloID);
    correr(nombres, s.Sentencias);
    std::string nombre, nota, compras;
    int lineaId = 0;
    if (nombres.next()) {
        nombre = nombres.field("NOMBRE").asString();
        nota = nombres.field("NOTA").asString();
        compras = nombres.field("NOTAS_COMPRAS").asString();
        if (conLinea) lineaId = static_cast<int>(nombres.field("LINEA_ARTICULO_ID").asInt());
    }
    nombres.close();
    // NomArtOrdaxis is always the plain article name, whatever title source is configured.
    s.NomArtOrdaxis = nombre;
    w.opcionTitulo = c.SincTitulo;

    // PS uses the sales notes only for "NV" and the name for every other source. The other stores
    // go through porFuente, where an unknown source gives empty text.
    if (t == "PS") {
        s.NotasArt = c.AgregaNotas == "NV" ? nota : nombre;
        s.NombreArt = nombre;
        s.Proveedor.clear();
        s.TipoProd.clear();
    } else {
        s.NotasArt = porFuente(c.AgregaNotas, nota, compras, nombre);
        s.NombreArt = porFuente(c.SincTitulo, nota, compras, nombre);
    }

    w.clienteId = primerClienteDelTipo(tr, c.TipoClienteID, s.Sentencias);

    // No list row for this article and price clears the currency key and leaves currency 0.
    auto monedaDeLista = [&] {
        db::Query q(tr,
                    "SELECT B.CLAVE_FISCAL, A.MONEDA_ID "
                    "FROM PRECIOS_ARTICULOS A "
                    "INNER JOIN MONEDAS B ON (A.MONEDA_ID = B.MONEDA_ID) "
                    "WHERE A.PRECIO_EMPRESA_ID = :PRECIO_EMPRESA_ID "
                    "AND A.ARTICULO_ID = :ARTICULO_ID ");
        q.setParam("PRECIO_EMPRESA_ID", e.PrecioID);
        q.setParam("ARTICULO_ID", e.ArticuloID);
        correr(q, s.Sentencias);
        if (q.next()) {
            s.ClaveMoneda = q.field("CLAVE_FISCAL").asString();
            w.monedaId = static_cast<int>(q.field("MONEDA_ID").asInt());
        } else {
            s.ClaveMoneda.clear();
            w.monedaId = 0;
        }
    };
    // Takes only the currency key from the store row. The currency id stays 0, so the list price
    // is asked for with currency 0.
    auto monedaDeTienda = [&] {
        db::Query q(tr,
                    "SELECT A.MONEDA_ID, B.CLAVE_FISCAL "
                    "FROM ZELTAR_TIENDAS_LINEA A "
                    "LEFT JOIN MONEDAS B ON (B.MONEDA_ID = A.MONEDA_ID) "
                    "WHERE A.TIENDA = :TIENDA ");
        q.setParam("TIENDA", t);
        correr(q, s.Sentencias);
        s.ClaveMoneda = q.next() ? q.field("CLAVE_FISCAL").asString() : std::string();
        w.monedaId = 0;
    };

    // Amazon and MercadoLibre choose by PrecioEnTienda, and only the code "O" takes the list
    // currency. Other codes keep the currency key copied from the input, with currency 0.
    if (t == "AM" || esMercadoLibre(t)) {
        if (c.PrecioEnTienda == "S")
            monedaDeTienda();
        else
            monedaDeLista();
    } else if (t == "O") {
        monedaDeLista();
    }

    if (esShopify(t)) {
        db::Query q(tr,
                    "SELECT PARAMETRO1, CLASIFICADOR "
                    "FROM ZELTAR_CATEGORIAS_ARTICULOS "
                    "WHERE ARTICULO_ID = :ARTICULO_ID "
                    "AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID ");
        q.setParam("ARTICULO_ID", e.ArticuloID);
        q.setParam("TIENDA_LINEA_ID", e.IdTienda);
        correr(q, s.Sentencias);
        // Vendor and product type come from the article's category row for this store, trimmed.
        // With no row, both are cleared.
        if (q.next()) {
            s.Proveedor = text::trim(q.field("PARAMETRO1").asString());
            s.TipoProd = text::trim(q.field("CLASIFICADOR").asString());
        } else {
            s.Proveedor.clear();
            s.TipoProd.clear();
        }
        q.close();
        // The line's category is consulted only when the article has a line and its own category
        // gave no product type.
        if (lineaId > 0 && s.TipoProd.empty()) {
            db::Query l(tr,
                        "SELECT INFO_ADICIONAL_1 "
                        "FROM ZELTAR_CATEGORIAS_LINEAS "
                        "WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID "
                        "AND LINEA_ARTICULO_ID = :LINEA_ARTICULO_ID ");
            l.setParam("TIENDA_LINEA_ID", e.IdTienda);
            l.setParam("LINEA_ARTICULO_ID", lineaId);
            correr(l, s.Sentencias);
            s.TipoProd = l.next() ? l.field("INFO_ADICIONAL_1").asString() : std::string();
        }
        // Only Shopify sets these flags. Per-location stock zeroes UnidadesArt in
        // DatosProcesarArtV2.
        if (c.StockAlmacenSep == "S") w.porUbicacion = true;
        if (c.PrecioEnTienda == "S") w.tiendaGuardaPrecios = true;
    }
}

}  // namespace

// "S" means stocked whatever ES_JUEGO says. A kit needs ES_ALMACENABLE exactly "N" with ES_JUEGO
// "S". Any other pair, including the empty strings of a missing article, gives Ninguna.
ClaseExistencia claseExistencia(std::string_view ES_ALMACENABLE, std::string_view ES_JUEGO) {
    if (ES_ALMACENABLE == "S") return ClaseExistencia::Almacenable;
    if (ES_ALMACENABLE == "N" && ES_JUEGO == "S") return ClaseExistencia::Juego;
    return ClaseExistencia::Ninguna;
}

// The query is prepared once and reused for every (article, warehouse) call. Stocked articles use
// the availability procedure and kits the maximum-assemblies procedure.
ExistenciaEnAlmacen::ExistenciaEnAlmacen(db::Transaction& tr, ClaseExistencia clase, std::string TipoStock)
    : clase_(clase),
      tipoStock_(std::move(TipoStock)),
      q_(tr, clase == ClaseExistencia::Almacenable
                 ? "EXECUTE PROCEDURE CALC_DISP_ARTALM(:ARTICULO_ID, :ALMACEN_ID, :SUCURSAL_ID)"
                 : "EXECUTE PROCEDURE CALC_ENSAMMAX_ARTALM(:ARTICULO_ID, :ALMACEN_ID)") {
    // A class without stock is rejected, so operator() only ever runs one of the two procedures.
    if (clase == ClaseExistencia::Ninguna) throw std::logic_error("El artículo no lleva existencias.");
}

Decimal ExistenciaEnAlmacen::operator()(int64_t ArticuloID, int64_t AlmacenID) {
    const bool almacenable = clase_ == ClaseExistencia::Almacenable;
    q_.setParam("ARTICULO_ID", ArticuloID);
    q_.setParam("ALMACEN_ID", AlmacenID);
    // Only the stocked-article procedure takes a branch, always 0 here.
    if (almacenable) q_.setParam("SUCURSAL_ID", 0);
    correr(q_, sentencias);
    // No row gives zero units. Kits report MAX_ENSAMBLES. For stocked articles, "D" reads the
    // available quantity and any other type the current quantity.
    if (!q_.next()) return Decimal();
    if (!almacenable) return q_.field("MAX_ENSAMBLES").asDecimal();
    return q_.field(tipoStock_ == "D" ? "EXIS_DISP" : "EXIS_ACTUAL").asDecimal();
}

// GROUP BY removes repeated warehouses and ALMACEN_ID > 0 drops placeholder rows, so each
// warehouse is summed once. The query is not counted here.
std::vector<int64_t> almacenesListados(db::Transaction& tr, int64_t TiendaLineaID) {
    db::Query q(tr,
                "SELECT ALMACEN_ID "
                "FROM ZELTAR_TIENDAS_ALMACENES "
                "WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID AND ALMACEN_ID > 0 "
                "GROUP BY ALMACEN_ID ");
    q.setParam("TIENDA_LINEA_ID", TiendaLineaID);
    q.execute();
    std::vector<int64_t> almacenes;
    while (q.next()) almacenes.push_back(q.field("ALMACEN_ID").asInt());
    return almacenes;
}

// Copies the options that apply to the store code. A code that matches no branch, and any option a
// store does not set (such as PrecioEnTienda for WooCommerce), keep their defaults.
OpcionesCuentaArticulos opcionesCuentaArticulos(const StoreSettings& st, std::string_view t) {
    OpcionesCuentaArticulos c;
    if (t == "AM") {
        const AmazonSettings& a = st.amazon;
        c.AgregaNotas = a.AgregaNotas;
        c.SincTitulo = a.SincTitulo;
        c.PrecioEnTienda = a.PrecioEnTienda;
        c.TipoClienteID = a.TipoClienteID;
        c.RefreschToken = a.RefreschToken;
        c.IdenClienteID = a.IdenClienteID;
    } else if (t == "PS") {
        const PrestaShopSettings& p = st.prestaShop;
        c.AgregaNotas = p.AgregaNotas;
        c.SincTitulo = p.SincTitulo;
        c.TipoClienteID = p.TipoClienteID;
    } else if (const int i = accountIndex(t, 'M'); i >= 0) {
        const MercadoLibreSettings& m = st.mercadoLibre[static_cast<size_t>(i)];
        c.AgregaNotas = m.AgregaNotas;
        c.SincTitulo = m.SincTitulo;
        c.PrecioEnTienda = m.PrecioEnTienda;
        c.TipoClienteID = m.TipoClienteID;
        c.UserID = m.UserID;
        c.Access_token = m.Access_token;
    } else if (const int j = accountIndex(t, 'O'); j >= 0) {
        const WooCommerceSettings& w = st.wooCommerce[static_cast<size_t>(j)];
        c.AgregaNotas = w.AgregaNotas;
        c.SincTitulo = w.SincTitulo;
        c.TipoClienteID = w.TipoClienteID;
    } else if (const int k = accountIndex(t, 'S'); k >= 0) {
        const ShopifySettings& sh = st.shopify[static_cast<size_t>(k)];
        c.AgregaNotas = sh.AgregaNotas;
        c.SincTitulo = sh.SincTitulo;
        c.PrecioEnTienda = sh.PrecioEnTienda;
        c.TipoClienteID = sh.TipoClienteID;
        c.StockAlmacenSep = sh.StockAlmacenSep;
        c.URL = sh.URL;
        c.Access_token = sh.Access_token;
    }
    return c;
}

// The result is reset and then pre-filled with the caller's values, so a step that finds nothing
// leaves the input value in place. Every failure inside the try, including price overflow, is
// logged, clears TipoEnvio and returns false.
bool DatosProcesarArtV2(EngineContext& ctx, const DatosArticuloEntrada& e, DatosArticuloResultado& s) {
    s = DatosArticuloResultado{};
    s.UnidadesArt = e.UnidadesArt;
    s.PesoArt = e.PesoArt;
    s.CategoriaArt = e.CategoriaArt;
    s.ClaveArticulos = e.ClaveArticulos;
    s.ClaveMoneda = e.ClaveMoneda;
    s.ParamAdicional = e.ParamAdicional;

    bool resultado = true;
    Trabajo w;
    try {
        db::Transaction& tr = *ctx.trTrans;
        filaEnlace(tr, e.IdTienda, e.ArticuloID, s.ARTICULO_ENVIADO_ID, s.UnidadesEnTienda, s.Sentencias);
        s.IDProdEnTienda.clear();

        textosMonedaCliente(ctx, e, s, w);

        // PS skips the discount procedure, so its discounted price equals its list price with
        // taxes.
        const Decimal pct = e.Tienda == "PS" ? Decimal() : descuento(ctx, w.clienteId, e.ArticuloID, s.Sentencias);
        const Precios p = precios(ctx, e.ArticuloID, e.PrecioID, w.monedaId, pct, s.Sentencias);
        s.PrecioArt = p.conDescuento;
        s.PrecioSinDescto = p.sinDescuento;

        // Shopify accounts that publish stock per location send zero units here and skip the
        // article query, so PesoArt keeps its input value.
        if (w.porUbicacion) {
            s.UnidadesArt = Decimal();
        } else {
            existencias(ctx, {e.OpcionAlm, e.IdTienda, e.AlmacenId, e.ArticuloID, e.TipoStock}, s.UnidadesArt,
                        &s.PesoArt, s.Sentencias);
        }

        IdentidadArticuloEnTienda(ctx, e, s, w.tiendaGuardaPrecios, resultado);

        const std::string& t = e.Tienda;
        // For these stores units are clamped at zero and truncated, so -2 becomes 0 and 7.9
        // becomes 7.
        if (esShopify(t) || esWooCommerce(t) || t == "AM") {
            if (s.UnidadesArt.isNegative()) s.UnidadesArt = Decimal();
            s.UnidadesArt = Decimal::fromInt(s.UnidadesArt.toInt(db::Rounding::Truncate));
            // With title option "NO" the name is sent untrimmed and unchecked. Otherwise an empty
            // trimmed title fails the article but the remaining data stays filled.
            if (w.opcionTitulo != "NO") {
                s.NombreArt = text::trim(s.NombreArt);
                if (s.NombreArt.empty()) {
                    ctx.mEventos.add("   *El título a enviar para el producto esté vacío, verifique su información.");
                    s.TipoEnvio.clear();
                    resultado = false;
                }
            }
        }
    } catch (const std::exception& ex) {
        s.TipoEnvio.clear();
        ctx.mEventos.add(std::string("   *Error general al consultar artículos.") + ex.what());
        return false;
    }
    return resultado;
}

// Prices use customer 0 and currency 0. There is no try block, so a database error or price
// overflow reaches the caller. The function otherwise always returns true.
bool DatosProcesarArt(EngineContext& ctx, const DatosArtEntrada& e, DatosArtResultado& s) {
    s = DatosArtResultado{};
    s.UnidadesArt = e.UnidadesArt;
    s.CategoriaArt = e.CategoriaArt;
    s.ClaveMoneda = e.ClaveMoneda;
    db::Transaction& tr = *ctx.trTrans;

    filaEnlace(tr, e.IdTienda, e.ArticuloID, s.ARTICULO_ENVIADO_ID, s.UnidadesEnTienda, s.Sentencias);
    const Decimal pct = descuento(ctx, 0, e.ArticuloID, s.Sentencias);
    const Precios p = precios(ctx, e.ArticuloID, e.PrecioID, 0, pct, s.Sentencias);
    s.PrecioArt = p.conDescuento;
    s.PrecioSinDescto = p.sinDescuento;
    existencias(ctx, {e.OpcionAlm, e.IdTienda, e.AlmacenId, e.ArticuloID, e.TipoStock}, s.UnidadesArt, &s.PesoArt,
                s.Sentencias);

    {
        db::Query q(tr,
                    "SELECT CLAVE_ARTICULO "
                    "FROM CLAVES_ARTICULOS "
                    "WHERE ARTICULO_ID = :ARTICULO_ID "
                    "AND ROL_CLAVE_ART_ID = :ROL_CLAVE_ART_ID ");
        q.setParam("ARTICULO_ID", e.ArticuloID);
        q.setParam("ROL_CLAVE_ART_ID", e.RolClaveID);
        correr(q, s.Sentencias);
        // Only the first key of the given role is taken. With none, the snapshot lookup below is
        // skipped.
        s.ClaveArticulos = q.next() ? q.field("CLAVE_ARTICULO").asString() : std::string();
    }

    // eBay and the WooCommerce block push: the store id from this run's snapshot. An empty key matches
    // nothing, and rows of earlier runs are not read.
    if ((e.Tienda == "E" || e.Tienda == "O") && !s.ClaveArticulos.empty()) {
        db::Query q(tr,
                    "SELECT ID_PRINCIPAL, ID_SECUNDARIO, OPCION1, ES_VARIANTE, OPCION2 "
                    "FROM ZELTAR_PRODUCTOS_TEMP "
                    "WHERE UPPER(SKU) = UPPER(:SKU) "
                    "AND PROCESO = :PROCESO "
                    "AND TIENDA = :TIENDA ");
        q.setParam("SKU", s.ClaveArticulos);
        q.setParam("PROCESO", e.gProceso);
        q.setParam("TIENDA", e.IdTienda);
        correr(q, s.Sentencias);
        // The SKU match ignores case. Only the first matching snapshot row is used, and with none
        // both store ids stay empty.
        if (q.next()) {
            s.IDProdEnTienda = q.field("ID_PRINCIPAL").asString();
            s.gParent_id = q.field("ID_SECUNDARIO").asString();
        }
    }
    return true;
}

bool DatosProcesarVariante(EngineContext& ctx, const DatosVarianteEntrada& e, DatosVarianteResultado& s) {
    s = DatosVarianteResultado{};
    s.UnidadesArt = e.UnidadesArt;
    db::Transaction& tr = *ctx.trTrans;

    // An empty variant id matches nothing.
    if (!e.NomVar.empty()) {
        db::Query q(tr,
                    "SELECT PRODUCTO_TEMP_ID, ID_PRINCIPAL, ID_SECUNDARIO, SKU, TIENDA, PROCESO, ES_VARIANTE, "
                    "NOMBRE_VARIANTE, ID_AUXILIAR, OPCION3, OPCION4 "
                    "FROM ZELTAR_PRODUCTOS_TEMP "
                    "WHERE TIENDA = :TIENDA "
                    "AND UPPER(ID_SECUNDARIO) = UPPER(:ID_SECUNDARIO) ");
        q.setParam("TIENDA", e.IdTienda);
        q.setParam("ID_SECUNDARIO", e.NomVar);
        correr(q, s.Sentencias);
        // Only the first matching row is read. With none, PRODUCTO_TEMP_ID stays 0 and the ids
        // stay empty.
        if (q.next()) {
            s.PRODUCTO_TEMP_ID = static_cast<int>(q.field("PRODUCTO_TEMP_ID").asInt());
            s.ID_PRINCIPAL = q.field("ID_PRINCIPAL").asString();
            s.ID_SECUNDARIO = q.field("ID_SECUNDARIO").asString();
            s.gPrecioEspShopify = q.field("OPCION3").asString();
            s.gPrecioDescEspShopify = q.field("OPCION4").asString();
        }
    }

    // Variants price in the default currency rather than the price list's currency.
    const int monedaId = monedaPredeterminada(tr, s.Sentencias);

    // Only Shopify and WooCommerce look up a customer of the configured type. Other stores get the
    // discount of customer 0.
    const int clienteId =
        (esShopify(e.Tienda) || esWooCommerce(e.Tienda)) ? primerClienteDelTipo(tr, e.TipoClienteID, s.Sentencias) : 0;
    const Decimal pct = descuento(ctx, clienteId, e.ArticuloID, s.Sentencias);
    const Precios p = precios(ctx, e.ArticuloID, e.PrecioID, monedaId, pct, s.Sentencias);
    s.PrecioArt = p.conDescuento;
    // PrecioDesctoArt receives the price without the discount. Both values include taxes.
    s.PrecioDesctoArt = p.sinDescuento;

    // Per-location Shopify stock zeroes the units. Otherwise the weight is not read for variants.
    if (esShopify(e.Tienda) && e.StockAlmacenSep == "S")
        s.UnidadesArt = Decimal();
    else
        existencias(ctx, {e.OpcionAlm, e.IdTienda, e.AlmacenId, e.ArticuloID, e.TipoStock}, s.UnidadesArt, nullptr,
                    s.Sentencias);
    return true;
}

// Units start at zero, so an article without stock returns 0. The statement count is discarded.
Decimal ExistenciasArticulo(EngineContext& ctx, std::string_view OpcionAlm, int IdTienda, int AlmacenId,
                            int ArticuloID, std::string_view TipoStock) {
    Decimal unidades;
    int sentencias = 0;
    existencias(ctx, {OpcionAlm, IdTienda, AlmacenId, ArticuloID, TipoStock}, unidades, nullptr, sentencias);
    return unidades;
}

// The discount is zero, so this is the list price in the given currency after taxes.
Decimal PrecioConImpuestos(EngineContext& ctx, int ArticuloID, int PrecioID, int MonedaID) {
    int sentencias = 0;
    return precios(ctx, ArticuloID, PrecioID, MonedaID, Decimal(), sentencias).sinDescuento;
}

// MercadoLibre variants skip the discount entirely: the list price in the default currency, after
// taxes, goes to PrecioDesctoArt and no discounted price is computed.
bool DatosProcesarVarianteML(EngineContext& ctx, const DatosVarianteMLEntrada& e, DatosVarianteMLResultado& s) {
    s = DatosVarianteMLResultado{};
    s.UnidadesArt = e.UnidadesArt;
    db::Transaction& tr = *ctx.trTrans;
    const int monedaId = monedaPredeterminada(tr, s.Sentencias);
    s.PrecioDesctoArt =
        conImpuestos(tr, e.ArticuloID, precioLista(ctx, e.ArticuloID, e.PrecioID, monedaId, s.Sentencias), s.Sentencias);
    existencias(ctx, {e.OpcionAlm, e.IdTienda, e.AlmacenId, e.ArticuloID, e.TipoStock}, s.UnidadesArt, nullptr,
                s.Sentencias);
    return true;
}

}  // namespace sorvex::engine
