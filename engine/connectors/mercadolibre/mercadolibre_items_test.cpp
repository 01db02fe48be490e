// The two item data look-ups: a listing's title, variant flag, price and SKU, and its description.
#include "engine/connectors/mercadolibre/mercadolibre_items.h"

#include <gtest/gtest.h>

#include "engine/connectors/mercadolibre/mercadolibre_test_support.h"

namespace sorvex::engine::mercadolibre::test {
namespace {

class ItemsTest : public MercadoLibreTest {
protected:
    // Every field starts as "previo", so each case shows which outputs the look-up emptied, set or
    // left alone.
    struct Datos {
        std::string sku = "previo", nombre = "previo", importe = "previo", variante = "previo";
    };
    Datos lee(const std::string& id) {
        Datos d;
        // The return value is ignored because it carries nothing.
        DatosArtMercadoLibre(ctx, id, d.sku, d.nombre, d.importe, d.variante);
        return d;
    }
    static json atributo(const char* id, const char* valor) { return {{"id", id}, {"value_name", valor}}; }
};

TEST_F(ItemsTest, TitleVariantPriceAndSkuOfAListing) {
    // The name "Gorra Roja" already exists. Only the case whose title matches it in another letter
    // case should get no price or SKU.
    seed::article(tr(), {.key = "A-1", .name = "Gorra Roja"});
    struct Caso {
        const char* nombre;
        FakeMercadoLibre::Listado listado;
        Datos esperado;
    };
    auto listado = [](const char* titulo, int variaciones, json atributos) {
        FakeMercadoLibre::Listado l;
        l.titulo = titulo;
        l.variaciones = variaciones;
        l.precio = 250.5;
        l.atributos = std::move(atributos);
        return l;
    };
    const std::string largo(201, 'n');
    // The cases are: a variant gets no price or SKU; an existing name gets none; an empty
    // SELLER_SKU falls to the first valued MODEL/GTIN; a valued SELLER_SKU wins over an earlier
    // GTIN and is trimmed; a 201-character title skips the name look-up and is treated as new.
    const Caso casos[] = {
        {"two variations", listado("Playera", 2, json::array({atributo("SELLER_SKU", "X")})), {"", "Playera", "", "S"}},
        {"name already in Ordaxis", listado("GORRA roja", 0, json::array({atributo("SELLER_SKU", "X")})),
         {"", "GORRA roja", "", "N"}},
        {"second pass", listado("Taza", 0,
                                json::array({atributo("MODEL", "M-7"), atributo("SELLER_SKU", ""), atributo("GTIN", "750")})),
         {"M-7", "Taza", "250.5", "N"}},
        {"seller sku trimmed", listado("Vaso", 0, json::array({atributo("GTIN", "750"), atributo("SELLER_SKU", "  V-1 ")})),
         {"V-1", "Vaso", "250.5", "N"}},
        {"title longer than any article name", listado(largo.c_str(), 0, json::array({atributo("SELLER_SKU", "X")})),
         {"X", largo, "250.5", "N"}},
    };
    int n = 0;
    for (Caso c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each case gets its own id so its listing and request can be told apart.
        c.listado.id = "MLM" + std::to_string(++n);
        ml.listado(c.listado);
        const Datos d = lee(c.listado.id);
        EXPECT_EQ(d.sku, c.esperado.sku);
        EXPECT_EQ(d.nombre, c.esperado.nombre);
        EXPECT_EQ(d.importe, c.esperado.importe);
        EXPECT_EQ(d.variante, c.esperado.variante);
        // The listing is read without a token.
        EXPECT_FALSE(ml.solicitudes(Ruta::Item).back().queryParam("access_token").has_value());
    }
}

TEST_F(ItemsTest, UnknownListingKeepsTheCallersTitleAndLogsTheRefusal) {
    // The fake has no MLM404, so its reply is a refusal. The caller's title and variant flag
    // survive, while SKU and price were emptied at entry.
    const Datos d = lee("MLM404");
    EXPECT_EQ(d.nombre, "previo");
    EXPECT_EQ(d.variante, "previo");
    EXPECT_EQ(d.sku, "");
    EXPECT_EQ(d.importe, "");
    // The refusal's status appears in the context's event log.
    EXPECT_NE(ctx.gLogEvento.find("404"), std::string::npos) << ctx.gLogEvento;
}

TEST_F(ItemsTest, DroppedConnectionEmptiesSkuAndTitleWithoutRaising) {
    FakeMercadoLibre::Listado l;
    ml.listado(l);
    // A dropped connection throws inside the look-up. The catch empties SKU and title, but the
    // variant flag is untouched.
    ml.guion(Ruta::Item, {Reply::dropped()});
    const Datos d = lee("MLM100");
    EXPECT_EQ(d.sku, "");
    EXPECT_EQ(d.nombre, "");
    EXPECT_EQ(d.variante, "previo");
}

TEST_F(ItemsTest, DescriptionWithTokenAndAccents) {
    FakeMercadoLibre::Listado l;
    l.descripcion = "Algodón peinado, talla única";
    ml.listado(l);
    std::string descripcion = "previo";
    // Accents must come back unchanged through the description's plain text.
    DescriptArtMercadoLibre(ctx, "MLM100", aplicacionDe(1).token, descripcion);
    EXPECT_EQ(descripcion, "Algodón peinado, talla única");
    // An expired token: 401, empty.
    descripcion = "previo";
    // The fake refuses this token, and the description is empty rather than "previo".
    DescriptArtMercadoLibre(ctx, "MLM100", "APP_USR-vencido", descripcion);
    EXPECT_EQ(descripcion, "");
    // Through the writer's interface.
    DescripcionesML descripciones(ctx);
    EXPECT_EQ(descripciones.DescriptArtMercadoLibre("MLM100", aplicacionDe(1).token), "Algodón peinado, talla única");
}

// The order pull's article creation stores the listing's description in the new article's notes.
class CreaArticuloTest : public PullTest {};

TEST_F(CreaArticuloTest, CreatedArticleTakesTheListingsDescription) {
    // Article creation is turned on for the first Mercado Libre account, so the order's unknown
    // SKU leads to a new article.
    ctx.stores.mercadoLibre[0].CreaProdEnPed = "S";
    FakeMercadoLibre::Listado l;
    l.id = "MLM777";
    l.descripcion = "Descripción con acentos: áéíóú ñ";
    ml.listado(l);
    FakeMercadoLibre::Orden o;
    // The order line points at MLM777, whose description the writer fetches for the new article.
    o.lineas[0].itemId = "MLM777";
    o.lineas[0].sku = "NUEVO-1";
    o.lineas[0].titulo = "Artículo nuevo";
    conTokens();
    pedido(o);
    corre();
    // Exactly one article carries the description, matched with its accents as a parameter.
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM ARTICULOS WHERE NOTAS_VENTAS = :N", {{"N", l.descripcion}}), 1)
        << ctx.mEventos.text();
}

}  // namespace
}  // namespace sorvex::engine::mercadolibre::test
