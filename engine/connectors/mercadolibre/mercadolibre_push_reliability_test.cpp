// Exactly once for the article push: whatever goes wrong with one article, its queued stock change and
// its listing link stay as they were after the run has committed, and the next run sends it again.
#include <gtest/gtest.h>

#include "engine/connectors/mercadolibre/mercadolibre_push_support.h"

namespace sorvex::engine::mercadolibre::test {
namespace {

class FiabilidadTest : public PushTest {};

TEST_F(FiabilidadTest, FailedArticleKeepsItsQueueAndLinkAndIsSentAgain) {
    struct Caso {
        const char* nombre;
        Ruta ruta;
        std::vector<Reply> respuestas;
        bool conUbicacion = false;
        bool crea = false;
    };
    const Caso casos[] = {
        {"validation error", Ruta::ItemPut,
         {Reply::json(400, R"({"message":"Validation error","cause":[{"message":"x"}]})")}},
        {"429", Ruta::ItemPut, {Reply::json(429, R"({"message":"too_many_requests"})")}},
        {"500", Ruta::ItemPut, {FakeMercadoLibre::html(500)}},
        {"stock 409", Ruta::StockPut, {Reply::json(409, R"({"message":"Version mismatch"})")}, true},
        {"dropped item update", Ruta::ItemPut, {Reply::dropped()}},
        {"dropped stock read", Ruta::Stock, {Reply::dropped()}, true},
        {"refused creation", Ruta::ItemPost, {Reply::json(400, R"({"message":"item.price.invalid"})")}, false, true},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ctx.mEventos.clear();
        ejecuta("DELETE FROM ZELTAR_CATEGORIAS_ARTICULOS");
        s(1).CrearArtEnTienda = c.crea ? "S" : "N";
        const std::string clave = "F-" + std::to_string(++n);
        const int64_t art = articulo(1, {.key = clave});
        if (!c.crea) {
            FakeMercadoLibre::Listado l = listado(1, "MLM4" + std::to_string(n), clave);
            if (c.conUbicacion) {
                l.userProduct = "UPF" + std::to_string(n);
                ml.stockUsuario(l.userProduct, json::array({FakeMercadoLibre::ubicacionVendedor()}));
            }
            ml.listado(l);
            enlace(art, 1, l.id, "3");
        }
        tr().commit();
        tr().start();
        const size_t antes = c.crea ? ml.solicitudes(Ruta::ItemPost).size() : ml.solicitudes(Ruta::ItemPut).size();

        ml.guion(c.ruta, c.respuestas);
        articulos(1);
        tr().rollback();  // only what the run committed counts
        tr().start();
        EXPECT_EQ(pares(art, 1), 1) << eventos();
        const auto links = enlaces(art, 1);
        EXPECT_EQ(links.size(), c.crea ? 0u : 1u);
        if (!links.empty()) { EXPECT_EQ(links[0].stock, "3.00000"); }

        // The next run sends it again and now records it.
        articulos(1);
        const size_t despues = c.crea ? ml.solicitudes(Ruta::ItemPost).size() : ml.solicitudes(Ruta::ItemPut).size();
        EXPECT_GT(despues, antes) << eventos();
        EXPECT_EQ(pares(art, 1), 0) << eventos();
        ASSERT_EQ(enlaces(art, 1).size(), 1u);
        EXPECT_EQ(enlaces(art, 1)[0].stock, "5.00000");
        tr().commit();
        tr().start();
    }
}

}  // namespace
}  // namespace sorvex::engine::mercadolibre::test
