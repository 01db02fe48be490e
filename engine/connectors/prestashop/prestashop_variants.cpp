/*
 * Pushes the PrestaShop variant groups changed since a cut-off. PushVariantes::run validates the
 * account, opens the webservice and collects the changed groups. It hands each group to grupo,
 * which sends each linked combination's stock and then one price. After the loop it deletes the
 * run's snapshot rows and commits. paso_ holds the current step marker, so VariantesPrestaShop can
 * name the failing step when an exception escapes, before it rolls back and mails the notice.
 * DatosProcesarVariantesPS reads one article's stock and price and turns any exception into false.
 */
#include "engine/connectors/prestashop/prestashop_variants.h"

#include <string>
#include <vector>

#include "engine/connectors/common/number_text.h"
#include "engine/connectors/prestashop/prestashop_webservice.h"
#include "engine/core/article_data.h"
#include "engine/core/settings_checks.h"
#include "platform/text/reply_quote.h"
#include "platform/text/trim.h"
#include "shared/transacciones.h"

namespace sorvex::engine::prestashop {

using db::Decimal;

namespace {

// One detail row of a group: the linked article (0 or less when unlinked), its attribute text, and
// the shop ids of the product, the combination and the stock_available, each trimmed.
struct Combinacion {
    int articulo = 0;
    std::string atributos;
    std::string psId;
    std::string psDetId;
    std::string psDetStockId;
};

// Holds the state of one run: the account values filled by ValidacionesV2, the webservice, the
// step marker and the counters returned in r_.
class PushVariantes {
public:
    explicit PushVariantes(EngineContext& ctx) : ctx_(ctx), tr_(*ctx.trTrans) {}

    // Read by VariantesPrestaShop after an exception, so it reports the last marker set before the
    // throw.
    const std::string& paso() const { return paso_; }

    ResultadoVariantesPS run(const db::Timestamp& FechaCorte) {
        paso_ = "2000";
        Inicializar_Transacciones(tr_, "S");
        std::string error;
        // ValidacionesV2 fills PrecioID_, IdTienda_, AlmacenId_ and OpcionAlm_. A false return or
        // an error of "S" returns r_ with ok false, before any commit.
        if (!ValidacionesV2(ctx_, "PS", PrecioID_, IdTienda_, AlmacenId_, OpcionAlm_, &error) || error == "S")
            return r_;
        paso_ = "2001";
        ws_ = servicioWebDeCuenta(tr_);
        // All groups are read first, so this result set is closed before grupo runs its own
        // queries on the same transaction.
        std::vector<std::pair<int, std::string>> grupos;
        {
            db::Query q(tr_,
                        "SELECT VARIANTE_ENC_ID, NOMBRE_VARIANTE NOMBRE FROM ZELTAR_VARIANTES_MODIFICADOS_PS(:TIENDA_ID, "
                        ":FECHA_HORA) GROUP BY VARIANTE_ENC_ID, NOMBRE_VARIANTE");
            q.setParam("TIENDA_ID", IdTienda_);
            q.setParam("FECHA_HORA", FechaCorte);
            q.execute();
            while (q.next())
                grupos.emplace_back(static_cast<int>(q.field("VARIANTE_ENC_ID").asInt()), q.field("NOMBRE").asString());
        }
        for (const auto& [id, nombre] : grupos) {
            grupo(id, nombre);
            ctx_.pump();
        }
        {
            // Runs even when no group changed. Only the rows of this run's process and this
            // account are deleted, and rows of other processes stay.
            db::Query q(tr_, "DELETE FROM ZELTAR_PRODUCTOS_TEMP WHERE PROCESO = :PROCESO AND TIENDA = :TIENDA");
            q.setParam("PROCESO", ctx_.gProceso);
            q.setParam("TIENDA", IdTienda_);
            q.execute();
        }
        paso_ = "2029";
        // Commits only when a transaction is running.
        if (tr_.isActive()) tr_.commit();
        if (r_.procesadas == 0) {
            linea("No se encontraron variantes con cambios en el periodo indicado.");
        } else {
            linea("Variantes procesadas " + std::to_string(r_.procesadas) + ".");
            linea("Se modificaron " + std::to_string(r_.modificadas) + " variantes.");
        }
        r_.ok = true;
        return r_;
    }

private:
    void linea(const std::string& texto) { ctx_.mEventos.add(texto); }

    void grupo(int varianteId, const std::string& nombre) {
        // Every group is counted, including one with no linked combination or with every send
        // failed.
        ++r_.procesadas;
        std::string psIdGrupo;
        {
            db::Query q(tr_, "SELECT PS_ID FROM ZELTAR_VARIANTES_PS_ENC WHERE VARIANTE_ENC_ID = :VARIANTE_ENC_ID");
            q.setParam("VARIANTE_ENC_ID", varianteId);
            q.execute();
            // psIdGrupo only decides whether a failed stock PUT gets a line. The price goes to the
            // last combination's product, not to this id.
            if (q.next()) psIdGrupo = text::trim(q.field(0).asString());
        }
        paso_ = "2002";
        // Starts at zero and takes the highest price sent: with prices 100, 120 and 90 it ends at
        // 120. If it stays zero, no price is sent.
        Decimal maximo;
        paso_ = "2003";
        linea("Enviado variante: " + text::citaRespuesta(text::trim(nombre)));
        paso_ = "2005";
        std::vector<Combinacion> combinaciones;
        {
            db::Query q(tr_,
                        "SELECT A.VARIANTE_DET_ID, A.VARIANTE_ENC_ID, A.ARTICULO_ID, A.CLAVE_ARTICULO, A.ATRIBUTOS, "
                        "PS_ID, PS_DET_ID, PS_DET_STOCK_ID, B.NOMBRE AS ARTICULO FROM ZELTAR_VARIANTES_PS_DET A INNER "
                        "JOIN ARTICULOS B ON (B.ARTICULO_ID = A.ARTICULO_ID) WHERE VARIANTE_ENC_ID = :VARIANTE_ENC_ID "
                        "ORDER BY A.VARIANTE_DET_ID");
            q.setParam("VARIANTE_ENC_ID", varianteId);
            q.execute();
            while (q.next())
                combinaciones.push_back({static_cast<int>(q.field("ARTICULO_ID").asInt()),
                                         q.field("ATRIBUTOS").asString(), text::trim(q.field("PS_ID").asString()),
                                         text::trim(q.field("PS_DET_ID").asString()),
                                         text::trim(q.field("PS_DET_STOCK_ID").asString())});
        }
        int enviadas = 0, actualizadas = 0;
        std::string psIdUltimo;
        for (const Combinacion& c : combinaciones) {
            // An unlinked combination is skipped without a line and is not counted as sent.
            if (c.articulo <= 0) continue;
            linea(" Atributo: " + text::citaRespuesta(c.atributos));
            paso_ = "2006";
            Decimal unidades, precio;
            if (!DatosProcesarVariantesPS(ctx_, OpcionAlm_, "PS", ctx_.stores.prestaShop.TipoStock, IdTienda_,
                                          AlmacenId_, c.articulo, PrecioID_, unidades, precio)) {
                linea("  No fue posible leer las existencias y el precio de la combinación " +
                      text::citaRespuesta(c.atributos) + ", no se envió.");
                continue;
            }
            // Negative stock is sent as 0: a stock of -3 gives quantity 0.
            if (unidades.isNegative()) unidades = Decimal();
            // A combination that could not be read was skipped above, so its price never counts.
            if (precio > maximo) maximo = precio;
            // The fields are, in order: stock_available id, product id, combination id and the
            // quantity text.
            const std::string xml = XmlStockPS({c.psDetStockId, c.psId, c.psDetId, connectors::textoDecimal(unidades)});
            const net::HttpResponse r = enviaPS(ctx_, ws_, urlStockPS(ws_, c.psDetStockId), xml);
            paso_ = "2015";
            // A group without a shop product id gets no line for a failed stock PUT.
            if (!psIdGrupo.empty() && r.status != 200) linea("El atributo no se encuentra o esta inactivo.");
            if (r.status == 200) {
                paso_ = "2022";
                linea("El atributo se actualizo correctamente.");
                ++actualizadas;
                paso_ = "2028";
            }
            // Every attempted PUT counts, whatever its status. A request that throws leaves with
            // paso_ still "2006".
            ++enviadas;
            // With combinations of several products, only the last one's product gets the price.
            psIdUltimo = c.psId;
            paso_ = "2008";
        }
        // A group counts as modified when at least one stock PUT returned 200.
        if (actualizadas > 0) ++r_.modificadas;
        if (enviadas == 0)
            linea("  -Sin artículos configurados");
        else
            linea("  -Se actualizaron " + std::to_string(actualizadas) + " para la variante");
        paso_ = "2010";
        if (maximo > Decimal()) {
            // maximo can only be above zero once a combination has been sent, so psIdUltimo is set
            // here. Half-up rounding to four places turns 120 into "120.0000".
            const std::string xml = ActualizaPrecioVariantePS(ctx_, ws_, psIdUltimo, maximo.roundHalfUp(4).toString(), "", "");
            const net::HttpResponse r = enviaPS(ctx_, ws_, urlProductoPS(ws_, psIdUltimo), xml);
            paso_ = "2015_2";
            if (r.status == 200) {
                paso_ = "2022_2";
                linea("El precio de la variante se actualizo correctamente.");
                paso_ = "2028_2";
            } else {
                // paso_ is "2015_2" at this point, so the line ends in "cod:2015_2".
                linea("El atributo no se encuentra o esta inactivo. cod:" + paso_);
            }
        }
    }

    // Both are references: the context must outlive the push, and ctx.trTrans must be non-null
    // when the push is constructed.
    EngineContext& ctx_;
    db::Transaction& tr_;
    ServicioWebPS ws_;
    std::string paso_ = "2000";
    int PrecioID_ = 0, IdTienda_ = 0, AlmacenId_ = 0;
    std::string OpcionAlm_;
    ResultadoVariantesPS r_;
};

}  // namespace

// Both outputs are reset to 0 first, so a failure leaves them at 0.
bool DatosProcesarVariantesPS(EngineContext& ctx, const std::string& OpcionAlm, const std::string& /*Tienda*/,
                              const std::string& TipoStock, int IdTienda, int AlmacenId, int ArticuloID, int PrecioID,
                              Decimal& UnidadesArt, Decimal& PrecioArt) {
    UnidadesArt = Decimal();
    PrecioArt = Decimal();
    try {
        const Decimal unidades = ExistenciasArticulo(ctx, OpcionAlm, IdTienda, AlmacenId, ArticuloID, TipoStock);
        int monedaId = 0;
        {
            db::Query q(*ctx.trTrans,
                        "SELECT B.CLAVE_FISCAL, A.MONEDA_ID FROM PRECIOS_ARTICULOS A INNER JOIN MONEDAS B ON "
                        "(A.MONEDA_ID = B.MONEDA_ID) WHERE A.PRECIO_EMPRESA_ID = :PRECIO_EMPRESA_ID AND "
                        "A.ARTICULO_ID = :ARTICULO_ID");
            q.setParam("PRECIO_EMPRESA_ID", PrecioID);
            q.setParam("ARTICULO_ID", ArticuloID);
            q.execute();
            // monedaId stays 0 when the price list has no row for the article.
            if (q.next()) monedaId = static_cast<int>(q.field("MONEDA_ID").asInt());
        }
        const Decimal precio = PrecioConImpuestos(ctx, ArticuloID, PrecioID, monedaId);
        // Both values are rounded half-even here, while the price sent later is rounded half-up.
        UnidadesArt = unidades.roundHalfEven(4);
        PrecioArt = precio.roundHalfEven(4);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

ResultadoVariantesPS VariantesPrestaShop(EngineContext& ctx, const db::Timestamp& FechaCorte) {
    // Checked before PushVariantes is built, because its constructor dereferences trTrans.
    if (!ctx.trTrans) {
        ctx.mEventos.add("Error al sincronizar artículos variantes: COD: 2000 - No hay conexión con la base de datos.");
        return {};
    }
    PushVariantes push(ctx);
    try {
        return push.run(FechaCorte);
    } catch (const std::exception& e) {
        const std::string mensaje = e.what();
        ctx.mEventos.add("Error al sincronizar artículos variantes: COD: " + push.paso() + " - " + mensaje);
        try {
            if (ctx.trTrans->isActive()) ctx.trTrans->rollback();
        } catch (const std::exception&) {
            // The connection may be gone: nothing of the push can stay either way.
        }
        // Only the message is mailed, not the step marker.
        ctx.mailer.NotificaFalloCorrida(mensaje);
    }
    // A failed run returns the default result: ok false and both counters 0.
    return {};
}

}  // namespace sorvex::engine::prestashop
