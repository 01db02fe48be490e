// The Mercado Libre variant list: the import of the seller's listings with variations, the link pass
// by SKU, deleting a group and opening one in the editor.
#include "configurator/listings/ml_variants.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "configurator/listings/listings_test_support.h"

namespace sorvex::listings::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::UnorderedElementsAre;

// Each test starts from empty variant, exclusion and category tables and from no keys beginning
// with "VAR-", so the counts asserted below start at zero.
class VariantesMLTest : public CuentaMLTest {
protected:
    std::vector<int> pausas;
    std::vector<std::vector<std::string>> logsMostrados;

    VariantesMLTest() {
        ejecuta("DELETE FROM CLAVES_ARTICULOS WHERE CLAVE_ARTICULO STARTING WITH 'VAR-'");
        ejecuta("DELETE FROM ZELTAR_VARIANTES_ML_DET");
        ejecuta("DELETE FROM ZELTAR_VARIANTES_ML_ENC");
        ejecuta("DELETE FROM ZELTAR_ARTICULOS_EXCLUIDOS");
        ejecuta("DELETE FROM ZELTAR_CATEGORIAS_ARTICULOS");
    }

    // Gives a model whose pauses are recorded instead of slept, whose clock is fixed, whose shown
    // logs are captured, and whose list is already loaded for the test account.
    std::unique_ptr<ListaVariantesML> modelo() {
        auto m = std::make_unique<ListaVariantesML>(*con, rest);
        m->lista.TiendaLineaId = tienda;
        m->pausa = [this](int ms) { pausas.push_back(ms); };
        m->relojEstacion = [] { return db::Timestamp{2026, 5, 1, 10, 0, 0, 0}; };
        m->muestraLog = [this](const variants::LogVinculacion& l) { logsMostrados.push_back(l.lineas); };
        m->Muestra();
        return m;
    }

    // A listing with variations, each given as (variation id, attribute values); a variation without
    // values has no attribute_combinations.
    static json conVariaciones(const std::string& titulo,
                               const std::vector<std::pair<std::string, std::vector<std::string>>>& variaciones) {
        json vs = json::array();
        for (const auto& [id, valores] : variaciones) {
            // Ids are sent as JSON numbers, the form Mercado Libre uses, to check that they are
            // stored as text.
            json v = {{"id", std::stoll(id)}};
            if (!valores.empty()) {
                json combos = json::array();
                for (const auto& valor : valores) combos.push_back({{"id", "COLOR"}, {"value_name", valor}});
                v["attribute_combinations"] = combos;
            }
            vs.push_back(v);
        }
        return {{"title", titulo}, {"catalog_listing", false}, {"variations", vs}, {"attributes", json::array()}};
    }
    void skuVariacion(const std::string& publicacion, const std::string& variacion, const std::string& sku) {
        // The seller SKU is given as a SELLER_SKU attribute of the variation read.
        ml.atributosVariacion(publicacion, variacion, json::array({{{"id", "SELLER_SKU"}, {"value_name", sku}}}));
    }

    // "listing variation ATRIBUTOS SKU article-key VALIDADO" of every variation row, as committed.
    std::vector<std::string> filas() {
        // Reads through a second connection, so only committed data is seen, as another user would
        // see it.
        auto otra = database->connect();
        db::Transaction t(*otra);
        t.start();
        db::Query q(t, "SELECT E.ML_ID, D.ML_ID, D.ATRIBUTOS, D.ML_CLAVE_SKU, D.CLAVE_ARTICULO, D.VALIDADO "
                       "FROM ZELTAR_VARIANTES_ML_DET D JOIN ZELTAR_VARIANTES_ML_ENC E "
                       "ON E.VARIANTE_ENC_ID = D.VARIANTE_ENC_ID ORDER BY E.ML_ID, D.ML_ID");
        q.execute();
        std::vector<std::string> v;
        while (q.next()) {
            std::string f;
            // A NULL column shows as "-", which is how an unlinked row's article key appears.
            for (int i = 0; i < 6; ++i) f += (i ? " " : "") + (q.field(i).isNull() ? std::string("-") : q.field(i).asString());
            v.push_back(f);
        }
        return v;
    }
    std::vector<std::string> columna(const std::string& sql) {
        auto otra = database->connect();
        db::Transaction t(*otra);
        t.start();
        db::Query q(t, sql);
        q.execute();
        std::vector<std::string> v;
        while (q.next()) v.push_back(q.field(0).isNull() ? "-" : q.field(0).asString());
        return v;
    }
    // By default the key has the principal key role; a test can pass another role.
    int64_t articulo(const std::string& clave, int64_t rolClave = seed::kPrincipalKeyRole) {
        db::Transaction t(*con);
        t.start();
        const int64_t a = seed::article(t, {.name = "Artículo " + clave});
        seed::articleKey(t, a, clave, rolClave);
        t.commit();
        return a;
    }
    // A row of the account for an article: `sql` inserts it with :ID, :A (the article) and :T (the account).
    void filaDeCuenta(const std::string& sql, int64_t articulo) {
        db::Transaction t(*con);
        t.start();
        db::Query q(t, sql);
        q.setParam("ID", seed::newId(t));
        q.setParam("A", articulo);
        q.setParam("T", tienda);
        q.execute();
        t.commit();
    }
    // An exclusion of the article made by someone else than the variant lists.
    void excluido(int64_t articulo) {
        // USUARIO_CREADOR 'SYSDBA' sets this exclusion apart from the 'VARIANTE' ones that the
        // link pass writes.
        filaDeCuenta("INSERT INTO ZELTAR_ARTICULOS_EXCLUIDOS (ZELTAR_ARTICULO_EXC_ID, ARTICULO_ID, TIENDA_LINEA_ID, "
                     "USUARIO_CREADOR) VALUES (:ID, :A, :T, 'SYSDBA')",
                     articulo);
    }
    // A group with its variation rows (id, SKU), committed; returns the group id.
    int64_t grupo(const std::string& mlId, const std::vector<std::pair<std::string, std::string>>& variaciones,
                  int64_t cuenta = 0) {
        db::Transaction t(*con);
        t.start();
        const int64_t enc = seed::newId(t);
        db::Query q(t, "INSERT INTO ZELTAR_VARIANTES_ML_ENC (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID, ML_ID) "
                       "VALUES (:E, :N, :T, :M)");
        q.setParam("E", enc);
        q.setParam("N", " Publicación " + mlId + " ");
        q.setParam("T", cuenta ? cuenta : tienda);
        q.setParam("M", mlId);
        q.execute();
        for (const auto& [id, sku] : variaciones) {
            db::Query d(t, "INSERT INTO ZELTAR_VARIANTES_ML_DET (VARIANTE_DET_ID, VARIANTE_ENC_ID, ML_ID, VALIDADO, "
                           "ATRIBUTOS, ML_CLAVE_SKU) VALUES (:D, :E, :M, 'S', :A, :S)");
            d.setParam("D", seed::newId(t));
            d.setParam("E", enc);
            d.setParam("M", id);
            d.setParam("A", "Rojo->" + id);
            d.setParam("S", sku);
            d.execute();
        }
        t.commit();
        return enc;
    }
};

// MLM2 has no variations, so it gets no group. MLM3's variations have no combinations, so it gets
// a group with no rows. That makes two groups created out of three listings.
TEST_F(VariantesMLTest, ImportStoresEachListingWithVariationsAsAGroup) {
    const std::string largo(300, 'x');
    ml.publicacionesVendedor("123", {"MLM1", "MLM2", "MLM3"});
    ml.cuerpoPublicacion("MLM1", conVariaciones("Playera", {{"11", {"Rojo", " M "}}, {"12", {largo, largo}}}));
    ml.cuerpoPublicacion("MLM2", {{"title", "Sin variaciones"}, {"variations", json::array()}});
    ml.cuerpoPublicacion("MLM3", conVariaciones("Sin combinaciones", {{"31", {}}, {"32", {}}}));
    skuVariacion("MLM1", "11", " VAR-R-M ");
    ml.atributosVariacion("MLM1", "12", json::array({{{"id", "MODEL"}, {"value_name", "VAR-MOD"}}}));
    auto m = modelo();
    m->Button1Click();

    // One pause for each listing read.
    EXPECT_EQ(pausas, (std::vector<int>{1000, 1000, 1000}));
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{
                              "Se está iniciando la descarga de variantes,\r este proceso puede tardar varios minutos, "
                              "por favor espere. ",
                              "Artículos nuevos: 2\rArtículos Existentes: 0\rArtículos procesados: 3",
                              "Se crearon 2 variantes. "}));
    // 300 characters, "->", and 300 more make 602, which are cut to 500.
    const std::string cortado = (largo + "->" + largo).substr(0, 500);
    // The SKU " VAR-R-M " is trimmed, and a MODEL attribute also yields a SKU.
    EXPECT_THAT(filas(), ElementsAre("MLM1 11 Rojo->M VAR-R-M - S", "MLM1 12 " + cortado + " VAR-MOD - S"));
    EXPECT_THAT(columna("SELECT ML_ID || ' ' || NOMBRE FROM ZELTAR_VARIANTES_ML_ENC ORDER BY ML_ID"),
                ElementsAre("MLM1 Playera", "MLM3 Sin combinaciones"));
    EXPECT_EQ(m->lista.lista.cuantas(), 2u);
    EXPECT_EQ(filasVisibles(), 0);
    EXPECT_TRUE(m->Button1 && m->Button2);
    EXPECT_EQ(m->lista.etiqueta, "");
    // The variation reads carry the token percent-encoded in the query.
    const auto lecturas = ml.solicitudes(FakeMercadoLibre::Ruta::Variacion);
    // Only the two variations with combinations are read; MLM3's 31 and 32 cause no reads.
    ASSERT_EQ(lecturas.size(), 2u);
    EXPECT_EQ(lecturas[0].path(), "/items/MLM1/variations/11");
    EXPECT_THAT(lecturas[0].target, HasSubstr("access_token=APP-1%2F%2Bx"));
}

TEST_F(VariantesMLTest, ASecondImportKeepsLinksRefreshesSkusAndDropsVariationsTheListingLost) {
    const int64_t a11 = articulo("VAR-11");
    articulo("VAR-12");
    ml.publicacionesVendedor("123", {"MLM1"});
    ml.cuerpoPublicacion("MLM1", conVariaciones("Playera", {{"11", {"Rojo"}}, {"12", {"Azul"}}, {"13", {"Verde"}}}));
    skuVariacion("MLM1", "11", "VAR-11");
    skuVariacion("MLM1", "12", "VAR-12");
    skuVariacion("MLM1", "13", "VAR-13");
    auto m = modelo();
    m->Button1Click();
    // VAR-13 has no article, so row 13 stays unlinked after the pass.
    ASSERT_TRUE(m->VinculaVariantesML());
    ASSERT_THAT(filas(), ElementsAre("MLM1 11 Rojo VAR-11 VAR-11 S", "MLM1 12 Azul VAR-12 VAR-12 S",
                                     "MLM1 13 Verde VAR-13 - S"));

    // 12 left the listing, 11 has a new SKU, 13 lost its attribute_combinations but is still there.
    ml.cuerpoPublicacion("MLM1", conVariaciones("Otro título", {{"11", {"Rojo", "M"}}, {"13", {}}}));
    skuVariacion("MLM1", "11", "VAR-11-N");
    m->Button1Click();
    // The listing already has its group, so it counts as existing, and no groups are created.
    EXPECT_EQ(ui.texts().back(), "No se han encontrado nuevas variantes. ");
    EXPECT_EQ(ui.texts()[ui.texts().size() - 2], "Artículos nuevos: 0\rArtículos Existentes: 1\rArtículos procesados: 1");
    // Row 12 is gone, 11 keeps its article under a new SKU and attribute text, and 13 keeps its
    // old text because it is still in the listing.
    EXPECT_THAT(filas(), ElementsAre("MLM1 11 Rojo->M VAR-11-N VAR-11 S", "MLM1 13 Verde VAR-13 - S"));
    // The group keeps the title it was created with.
    EXPECT_THAT(columna("SELECT NOMBRE FROM ZELTAR_VARIANTES_ML_ENC"), ElementsAre("Playera"));
    EXPECT_THAT(columna("SELECT ARTICULO_ID FROM ZELTAR_VARIANTES_ML_DET WHERE ML_ID = '11'"),
                ElementsAre(std::to_string(a11)));

    // A listing whose read is answered 500 keeps its group's rows and links.
    ml.guion(FakeMercadoLibre::Ruta::Publicaciones, {testkit::Reply::json(500, "{}")});
    m->Button1Click();
    EXPECT_THAT(ui.texts(), testing::Contains("Código: 500.\r Problema: Datos no encontrados."));
    EXPECT_THAT(filas(), ElementsAre("MLM1 11 Rojo->M VAR-11-N VAR-11 S", "MLM1 13 Verde VAR-13 - S"));
}

TEST_F(VariantesMLTest, AListingThatFailsIsRolledBackAndReportedWhileTheImportGoesOn) {
    // A 201-character title is refused at the group insert, so the warning carries step 14.
    const std::string titulo(201, 't');
    ml.publicacionesVendedor("123", {"MLM1", "MLM2"});
    ml.cuerpoPublicacion("MLM1", conVariaciones(titulo, {{"11", {"Rojo"}}}));
    ml.cuerpoPublicacion("MLM2", conVariaciones("Taza", {{"21", {"Azul"}}}));
    skuVariacion("MLM2", "21", "VAR-21");
    auto m = modelo();
    m->Button1Click();
    EXPECT_THAT(ui.texts(), testing::Contains("14: No fue posible importar el artìculo " + titulo + ": MLM1"));
    // The failing listing is undone and MLM2 is still imported, so one group is created.
    EXPECT_EQ(ui.texts().back(), "Se crearon 1 variantes. ");
    EXPECT_THAT(filas(), ElementsAre("MLM2 21 Azul VAR-21 - S"));
}

TEST_F(VariantesMLTest, AListingRolledBackAfterItsHeaderIsWrittenCountsOnlyAsVisited) {
    // The variation's id is longer than its column: the row is refused after the group's insert.
    const std::string id(60, '9');
    ml.publicacionesVendedor("123", {"MLM1"});
    ml.cuerpoPublicacion("MLM1", {{"title", "Larga"},
                                  {"variations", json::array({{{"id", id},
                                                               {"attribute_combinations",
                                                                json::array({{{"value_name", "Rojo"}}})}}})}});
    auto m = modelo();
    m->Button1Click();
    EXPECT_THAT(ui.texts(), testing::Contains("18: No fue posible importar el artìculo Larga: MLM1"));
    // The undone listing counts only as processed, neither new nor existing.
    EXPECT_THAT(ui.texts(), testing::Contains("Artículos nuevos: 0\rArtículos Existentes: 0\rArtículos procesados: 1"));
    EXPECT_EQ(ui.texts().back(), "No se han encontrado nuevas variantes. ");
    EXPECT_TRUE(columna("SELECT ML_ID FROM ZELTAR_VARIANTES_ML_ENC").empty());
}

TEST_F(VariantesMLTest, AnImportInterruptedOutsideAListingLeavesNothing) {
    grupo("MLM1", {{"11", "VAR-11"}});
    ml.publicacionesVendedor("123", {"MLM1", "MLM2"});
    ml.cuerpoPublicacion("MLM2", conVariaciones("Taza", {{"21", {"Azul"}}}));
    // The first page is read; the scan then answers without scroll_id.
    ml.guion(FakeMercadoLibre::Ruta::Escaneo,
             {FakeMercadoLibre::sigue(), testkit::Reply::json(200, R"({"results":["MLM2"]})")});
    auto m = modelo();
    m->Button1Click();
    // The failure's box is the run's last: nothing says that nothing new was found.
    EXPECT_EQ(ui.texts().size(), 2u);
    EXPECT_EQ(ui.texts().back(), kSinConexionML);
    // The group that existed before the run is untouched.
    EXPECT_THAT(filas(), ElementsAre("MLM1 11 Rojo->11 VAR-11 - S"));
    EXPECT_EQ(filasVisibles(), 0);
    EXPECT_TRUE(m->Button1 && m->Button2);
}

TEST_F(VariantesMLTest, LinkPassLinksBySkuAndReportsEveryRow) {
    // "VAR-" plus 16 characters makes exactly 20, which is accepted; plus 17 makes 21, which is
    // refused.
    const std::string sku20 = "VAR-" + std::string(16, '2');
    const std::string sku21 = "VAR-" + std::string(17, '1');
    const int64_t aDoble = articulo("VAR-DOBLE");
    const int64_t a20 = articulo(sku20, rol);  // a key of another key role also links
    const int64_t aOtro = articulo("VAR-OTRO");
    const int64_t aExcluido = articulo("VAR-EXC");
    // Both rows of MLM1 carry the same SKU, to test the same-group conflict.
    grupo("MLM1", {{"11", "VAR-DOBLE"}, {"12", "VAR-DOBLE"}});
    grupo("MLM2", {{"21", ""}, {"22", sku21}, {"23", sku20}, {"24", "VAR-NADA"}, {"25", "VAR-EXC"}});
    const int64_t enc3 = grupo("MLM3", {{"31", "VAR-OTRO"}});
    grupo("MLM4", {{"41", "VAR-OTRO"}});
    // 31 is linked already; another account's groups are not this one's.
    ejecuta("UPDATE ZELTAR_VARIANTES_ML_DET SET ARTICULO_ID = " + std::to_string(aOtro) + " WHERE VARIANTE_ENC_ID = " +
            std::to_string(enc3));
    // The excluded article already has an exclusion, made by someone else, and 20 is in the plain list.
    excluido(aExcluido);
    filaDeCuenta("INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID) "
                 "VALUES (:ID, :A, :T)",
                 a20);
    auto m = modelo();
    ASSERT_TRUE(m->VinculaVariantesML());

    ASSERT_EQ(logsMostrados.size(), 1u);
    const auto& log = logsMostrados[0];
    // Pairs each row's "--Atributo" line with the product line before it and the result line after
    // it.
    auto lineasDe = [&](const std::string& atributo) {
        for (size_t i = 0; i + 1 < log.size(); ++i)
            if (log[i] == "--Atributo: Rojo->" + atributo + " ") return log[i - 1] + " | " + log[i + 1];
        return std::string("(ninguna)");
    };
    const std::string vinculado = "---Vinculado : El producto Ordaxis se vinculo por el SKU: ";
    EXPECT_EQ(lineasDe("21"), "Producto: Publicación MLM2 ID_ML: MLM2 | --*Error : El atributo no cuencta con un SKU "
                              "en Mercado Libre | ");
    EXPECT_EQ(lineasDe("22"), "Producto: Publicación MLM2 ID_ML: MLM2 | --*Error : El SKU " + sku21 +
                                  " del atributo excede los 20 caracteres permitidos por Ordaxis. | ");
    EXPECT_EQ(lineasDe("23"), "Producto: Publicación MLM2 ID_ML: MLM2 | " + vinculado + sku20);
    EXPECT_EQ(lineasDe("24"), "Producto: Publicación MLM2 ID_ML: MLM2 | --*Error : El SKU VAR-NADA del atributo no "
                              "existe en Ordaxis. | ");
    EXPECT_EQ(lineasDe("25"), "Producto: Publicación MLM2 ID_ML: MLM2 | " + vinculado + "VAR-EXC");
    EXPECT_EQ(lineasDe("41"), "Producto: Publicación MLM4 ID_ML: MLM4 | --*Error : El artículo ya fue registrado en "
                              "otra variante. | ");
    // Of two variations of one group with one SKU, one is linked and the other refused.
    EXPECT_THAT((std::vector<std::string>{lineasDe("11"), lineasDe("12")}),
                UnorderedElementsAre("Producto: Publicación MLM1 ID_ML: MLM1 | " + vinculado + "VAR-DOBLE",
                                     "Producto: Publicación MLM1 ID_ML: MLM1 | --*Error : El artículo ya se encuentra "
                                     "registrado para esta variante. | "));
    // Eight unlinked rows: 11, 12, 21–25 and 41. Three are linked (one of 11/12, 23 and 25) and
    // five have errors.
    EXPECT_THAT(std::vector<std::string>(log.end() - 3, log.end()),
                ElementsAre("Atributos procesados: 8", "Atributos vinculados: 3", "Atributos con errores: 5"));
    EXPECT_THAT(columna("SELECT ML_ID || ' ' || ARTICULO_ID || ' ' || CLAVE_ARTICULO || ' ' || FECHA_HORA_ULT_MODIF "
                        "FROM ZELTAR_VARIANTES_ML_DET WHERE ARTICULO_ID > 0 AND ML_ID <> '31' ORDER BY ML_ID"),
                testing::AllOf(testing::SizeIs(3), testing::Contains(HasSubstr("23 " + std::to_string(a20) + " " + sku20 +
                                                                              " 2026-05-01 10:00"))));
    // VAR-EXC keeps its one exclusion by SYSDBA; the other two linked articles get new VARIANTE
    // exclusions.
    EXPECT_THAT(columna("SELECT ARTICULO_ID || ' ' || USUARIO_CREADOR FROM ZELTAR_ARTICULOS_EXCLUIDOS ORDER BY 1"),
                UnorderedElementsAre(std::to_string(aDoble) + " VARIANTE", std::to_string(a20) + " VARIANTE",
                                     std::to_string(aExcluido) + " SYSDBA"));
    // a20's category row in the account is removed when it is linked.
    EXPECT_THAT(columna("SELECT COUNT(*) FROM ZELTAR_CATEGORIAS_ARTICULOS"), ElementsAre("0"));
}

TEST_F(VariantesMLTest, ADatabaseErrorMidPassUndoesThePass) {
    articulo("VAR-A");
    articulo("VAR-B");
    grupo("MLM1", {{"11", "VAR-A"}});
    grupo("MLM2", {{"21", "VAR-B"}});
    ejecuta("CREATE EXCEPTION E_PRUEBA_VINCULO 'vinculo rechazado'");
    // The trigger refuses the VAR-B link, which fails the pass after MLM1's row may already have
    // been linked.
    ejecuta("CREATE TRIGGER PRUEBA_VINCULO FOR ZELTAR_VARIANTES_ML_DET BEFORE UPDATE AS BEGIN "
            "IF (NEW.CLAVE_ARTICULO = 'VAR-B') THEN EXCEPTION E_PRUEBA_VINCULO; END");
    auto m = modelo();
    // This answers Yes to the link question.
    ui.answerNext(true);
    m->Button2Click();
    EXPECT_TRUE(m->Button1);
    EXPECT_EQ(m->lista.etiqueta, "");
    m.reset();
    ejecuta("DROP TRIGGER PRUEBA_VINCULO");
    ejecuta("DROP EXCEPTION E_PRUEBA_VINCULO");

    ASSERT_EQ(ui.texts().size(), 3u);
    EXPECT_THAT(ui.texts()[0], HasSubstr("se recomienda Importar las variantes"));
    EXPECT_EQ(ui.boxes()[1].kind, testkit::FakeUi::Kind::Confirmation);
    // The third box shows the database error's own message.
    EXPECT_THAT(ui.texts()[2], testing::Not(testing::StartsWith("N: ")));  // the error's own text
    EXPECT_THAT(ui.texts()[2], HasSubstr("vinculo rechazado"));
    EXPECT_TRUE(logsMostrados.empty());
    // MLM1's link is undone along with everything else: no row is linked and no exclusion remains.
    EXPECT_THAT(columna("SELECT COUNT(*) FROM ZELTAR_VARIANTES_ML_DET WHERE ARTICULO_ID > 0"), ElementsAre("0"));
    EXPECT_THAT(columna("SELECT COUNT(*) FROM ZELTAR_ARTICULOS_EXCLUIDOS"), ElementsAre("0"));
}

TEST_F(VariantesMLTest, DeletingAGroupFreesItsArticlesAndOpeningAnEmptyListStartsANewGroup) {
    auto m = modelo();
    int64_t abierto = -1;
    m->lista.muestraEditor = [&](variants::EditorVariante& e) { abierto = e.VarianteEncId; };
    m->lista.Abrir();
    // With an empty list, Abrir opens the editor on group id 0, that is, a new group.
    EXPECT_EQ(abierto, 0);

    const int64_t a = articulo("VAR-A");
    const int64_t enc = grupo("MLM1", {{"11", "VAR-A"}});
    // This group belongs to another account, so this account's list neither shows it nor deletes
    // it.
    const int64_t otraCuenta = grupo("MLM9", {}, tienda + 1000);
    ejecuta("UPDATE ZELTAR_VARIANTES_ML_DET SET ARTICULO_ID = " + std::to_string(a) + " WHERE VARIANTE_ENC_ID = " +
            std::to_string(enc));
    excluido(a);
    m->Muestra();
    ASSERT_EQ(m->lista.lista.cuantas(), 1u);
    m->lista.Abrir();
    EXPECT_EQ(abierto, enc);
    ui.answerNext(true);
    ASSERT_TRUE(m->lista.Eliminar());
    EXPECT_TRUE(m->lista.lista.vacio());
    // Deleting the group also removes the exclusion of its linked article, even though that
    // exclusion was made by another user.
    EXPECT_THAT(columna("SELECT COUNT(*) FROM ZELTAR_ARTICULOS_EXCLUIDOS"), ElementsAre("0"));
    EXPECT_THAT(columna("SELECT VARIANTE_ENC_ID FROM ZELTAR_VARIANTES_ML_ENC"), ElementsAre(std::to_string(otraCuenta)));
    EXPECT_TRUE(filas().empty());
}

}  // namespace
}  // namespace sorvex::listings::test
