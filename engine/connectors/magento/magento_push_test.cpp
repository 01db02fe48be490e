/*
 * Drives the Magento connector against a scripted fake store and a seeded test database, checking
 * the account check, the token call, the product, stock and picture requests of a push, the link
 * rows it writes and the lines it logs. Each test sets settings through cfg() or columnaCuenta,
 * queues articles with enLista, optionally links or gives pictures to them, runs valida() or
 * empuja(), then inspects the recorded requests, the fake store's state, database rows and
 * ctx.mEventos. tienda.script queues replies per route, so a test can refuse one request and still
 * let the ones before it pass.
 */
#include "engine/connectors/common/pull_test_support.h"
#include "engine/connectors/magento/magento_test_support.h"

namespace sorvex::engine::magento::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

using R = FakeMagento::Route;

// ---- Account check and token -------------------------------------------------------------------

TEST_F(MagentoTest, MissingSettingsGiveTheirLinesAndNoTokenRequest) {
    struct Caso {
        const char* nombre;
        std::vector<std::pair<std::string, db::Value>> columnas;
        const char* linea;
    };
    // Each case zeroes or changes one account column; the push must then fail before it asks for a
    // token.
    const Caso casos[] = {
        {"sin lista", {{"PRECIO_EMPRESA_ID", int64_t{0}}}, "El precio de lista a utilizar no se ha configurado."},
        {"sin almacén", {{"ALMACEN_ID", int64_t{0}}}, "Seleccione un almacén para el calculo de existencias."},
        {"sin almacenes", {{"OPCION_ALMACEN", std::string("L")}}, "Seleccione los almacenes para el calculo de existencias."},
    };
    enLista({art1});
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Restores all three settings to valid values first, so only the case's own column is
        // missing in each pass.
        ejecuta("UPDATE ZELTAR_TIENDAS_LINEA SET PRECIO_EMPRESA_ID = :L, ALMACEN_ID = :A, OPCION_ALMACEN = 'P' "
                "WHERE TIENDA_LINEA_ID = :T",
                {{"L", lista}, {"A", almacen}, {"T", idTienda}});
        for (const auto& [columna, valor] : c.columnas) columnaCuenta(columna, valor);
        ctx.mEventos.clear();
        // Seeded with a non-empty value so the check can show that a failed validation clears the
        // token.
        token = "de antes";
        const ResultadoValidacionMagento v = valida();
        EXPECT_EQ(v.Error, "S");
        EXPECT_EQ(token, "");
        EXPECT_TRUE(registrada(c.linea)) << eventos();
        // The start line comes first even when validation fails, ahead of the missing-setting
        // line.
        EXPECT_THAT(ctx.mEventos.lines()[0], HasSubstr("Inicia sincronización con Magento. "));
        EXPECT_FALSE(empuja().ok);
        // No request at all reaches the store, the token call included.
        EXPECT_TRUE(tienda.store().requests().empty());
    }
}

TEST_F(MagentoTest, TheTokenCallSendsTheCredentialsAndKeepsTheToken) {
    // The quote in the password checks that the token body escapes it as a JSON string, as the
    // exact body below expects.
    cfg().Contrasena = "se\"creto";
    tienda.setCredentials("admin", "se\"creto", "tok-1");
    const ResultadoValidacionMagento v = valida();
    EXPECT_EQ(v.Error, "");
    EXPECT_EQ(v.IdMagento, idTienda);
    EXPECT_EQ(v.PrecioID, lista);
    EXPECT_EQ(v.OpcionAlm, "P");
    EXPECT_EQ(v.AlmacenId, almacen);
    EXPECT_EQ(token, "tok-1");
    const auto pedidos = tienda.requestsOf(R::Token);
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].body, R"({"username": "admin","password": "se\"creto"})");
    // The token call's header has no space after the colon, unlike the product calls checked
    // later, so the exact text matters.
    EXPECT_THAT(pedidos[0].headerLines, testing::Contains("Content-Type:application/json; charset=UTF-8"));
}

TEST_F(MagentoTest, ARefusedTokenCallGivesItsLineAndThePushSendsNothing) {
    enLista({art1});
    struct Caso {
        Reply respuesta;
        std::string error;
    };
    // The first reply's message is logged as it stands, the second known message is replaced by a
    // Spanish text, and a non-JSON 500 body gets an "Error 1001 - " prefix.
    const Caso casos[] = {
        {Reply::json(401, R"({"message":"The account sign-in was incorrect."})"),
         "Código: 401.\r Problema: The account sign-in was incorrect."},
        {Reply::json(401, R"({"message":"The consumer isn't authorized to access %resources."})"),
         "Código: 401.\r Problema: Usuario no autorizado para acceder a los recursos de Magento."},
        {Reply::json(500, "<html>caída</html>"), "Código: 500.\r Problema: Error 1001 - <html>caída</html>"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.error);
        ctx.mEventos.clear();
        // Requests are cleared each pass so the emptiness check sees only this case's push.
        tienda.store().clearRequests();
        tienda.script(R::Token, {c.respuesta});
        const ResultadoPush r = empuja();
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(registrada("Error al solicitar el acceso a Magento: " + c.error)) << eventos();
        EXPECT_TRUE(tienda.storeRequests().empty());
    }
    // After a refused token call, valida() keeps the store's bare message in Error2.
    tienda.script(R::Token, {Reply::json(401, R"({"message":"x"})")});
    const ResultadoValidacionMagento v = valida();
    EXPECT_EQ(v.Error2, "x");
}

// ---- Push texts and values ---------------------------------------------------------------------

TEST_F(MagentoTest, WithoutArticlesTheEndLineFollowsTheCommit) {
    const ResultadoPush r = empuja();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(ctx.mEventos.lines().back(), "No se encontraron artículos con cambios en el periodo indicado.");
    // The test expects the transaction to still be active after the end line is logged.
    EXPECT_TRUE(ctx.trTrans->isActive());
}

TEST_F(MagentoTest, ACreationSendsProductStockAndWritesTheLink) {
    enLista({art1});
    const ResultadoPush r = empuja();
    EXPECT_EQ(r.creados, 1);
    EXPECT_EQ(r.procesados, 1);
    const auto creacion = tienda.requestsOf(R::Create);
    ASSERT_EQ(creacion.size(), 1u);
    // Only the "product" object is compared; the creation carries no gallery entries, since
    // pictures go by their own requests.
    const Json producto = Json::parse(creacion[0].body)["product"];
    EXPECT_EQ(producto["sku"], "SKU-1");
    EXPECT_EQ(producto["name"], "Playera");
    EXPECT_EQ(producto["price"], 116);
    EXPECT_FALSE(producto.contains("media_gallery_entries"));
    EXPECT_THAT(creacion[0].headerLines,
                testing::IsSupersetOf({"Content-Type: application/json; charset=UTF-8", "Authorization: Bearer tok-magento"}));
    // A creation sets stock without first deleting a source item.
    EXPECT_TRUE(tienda.requestsOf(R::StockDelete).empty());
    EXPECT_EQ(tienda.quantity("SKU-1"), "5");
    EXPECT_EQ(tienda.requestsOf(R::StockSet)[0].body,
              R"({"sourceItems": [{"sku": "SKU-1","source_code": "default","quantity": 5,"status": 1}]})");
    // The link row keeps the store key, the stock sent with five decimals and the article id.
    EXPECT_THAT(filas("SELECT ID_TIENDA, STOCK_ENVIADO, ARTICULO_ID FROM ZELTAR_ARTICULOS_ENVIADOS"),
                ElementsAre("SKU-1 | 5.00000 | " + std::to_string(art1)));
    EXPECT_TRUE(registrada("  El artículo Playera se creó correctamente."));
    EXPECT_THAT(ctx.mEventos.lines(), testing::IsSupersetOf({"artículos procesados 1.", "Se crearon 1 artículos",
                                                              "Se modificaron 0 artículos ."}));
}

TEST_F(MagentoTest, SkippedArticlesAreLoggedAndCounted) {
    // Seeds an article with only a name, so it has no main key.
    const int64_t sinClave = [&] {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        const int64_t id = seed::article(tr, {.name = "Sin clave"});
        tr.commit();
        return id;
    }();
    // With pictures on, art1 has no picture and is skipped too; both skips still count as
    // processed.
    cfg().NoSincImg = "N";
    enLista({sinClave, art1});
    const ResultadoPush r = empuja();
    EXPECT_EQ(r.procesados, 2);
    EXPECT_TRUE(registrada("  El artículo no cuenta con una clave principal."));
    EXPECT_TRUE(registrada("  Debe asignar al menos una imagen al artículo."));
    // Neither skipped article yields a store request.
    EXPECT_TRUE(tienda.storeRequests().empty());
    EXPECT_TRUE(registrada("artículos procesados 2."));
}

TEST_F(MagentoTest, StockFollowsTheWarehouseOption) {
    auto c = database.connect();
    {
        db::Transaction tr(*c);
        tr.start();
        seed::stock(tr, art1, almacen2, seed::dec("3"));  // almacen already holds 5
        seed::stock(tr, art1, almacen3, seed::dec("10"));
        tr.commit();
    }
    // The row is deleted and reseeded so almacen holds exactly 4 for the sums checked below.
    ejecuta("DELETE FROM SALDOS_IN WHERE ARTICULO_ID = :A AND ALMACEN_ID = :W", {{"A", art1}, {"W", almacen}});
    {
        db::Transaction tr(*c);
        tr.start();
        seed::stock(tr, art1, almacen, seed::dec("4"));
        tr.commit();
    }
    enLista({art1});
    struct Caso {
        const char* opcion;
        const char* cantidad;
    };
    // Worked example: after the reseed below, almacen holds 4, almacen2 3 and almacen3 10. Option
    // T sums every warehouse, 4+3+10=17; L sums the account's list, almacen and almacen2, 4+3=7; P
    // uses only almacen, 4.
    almacenesCuenta({almacen, almacen2});
    // A list row without a warehouse adds nothing (warehouse 0 would be every warehouse).
    ejecuta("INSERT INTO ZELTAR_TIENDAS_ALMACENES (TIENDA_ALMACEN_ID, TIENDA_LINEA_ID, ALMACEN_ID) "
            "VALUES (GEN_ID(ID_CATALOGOS, 1), :T, NULL)",
            {{"T", idTienda}});
    for (const Caso& caso : {Caso{"T", "17"}, Caso{"L", "7"}, Caso{"P", "4"}}) {
        SCOPED_TRACE(caso.opcion);
        columnaCuenta("OPCION_ALMACEN", std::string(caso.opcion));
        empuja();
        EXPECT_EQ(tienda.quantity("SKU-1"), caso.cantidad);
    }
}

TEST_F(MagentoTest, NegativeStockIsSentAndStoredAsZero) {
    {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        seed::stock(tr, art1, almacen, seed::dec("-8"));
        tr.commit();
    }
    enLista({art1});
    // The link starts with a stored stock of 5, so the push has to overwrite it with 0.
    enlace(art1, "SKU-1", "5");
    tienda.addProduct("SKU-1");
    empuja();
    EXPECT_EQ(tienda.quantity("SKU-1"), "0");
    // The negative figure becomes zero both in the request and in the STOCK_ENVIADO column.
    EXPECT_EQ(uno("SELECT STOCK_ENVIADO FROM ZELTAR_ARTICULOS_ENVIADOS"), "0.00000");
}

TEST_F(MagentoTest, NamesAreEscapedInTheBodyPlainInTheLogAndNeverRefilled) {
    // Quotes test JSON escaping; the bracketed text must reach the body and the log unchanged.
    ejecuta("UPDATE ARTICULOS SET NOMBRE = :N WHERE ARTICULO_ID = :A", {{"N", std::string("Taza \"XL\" [PRECIO]")}, {"A", art1}});
    enLista({art1});
    empuja();
    const auto creacion = tienda.requestsOf(R::Create);
    ASSERT_EQ(creacion.size(), 1u);
    // The raw body holds the quotes backslash-escaped, while parsing it and the log line give them
    // plain.
    EXPECT_THAT(creacion[0].body, HasSubstr(R"("name": "Taza \"XL\" [PRECIO]",)"));
    EXPECT_EQ(Json::parse(creacion[0].body)["product"]["name"], "Taza \"XL\" [PRECIO]");
    EXPECT_TRUE(contiene(": Procesando artículo Taza \"XL\" [PRECIO]"));
}

// ---- Push bodies -------------------------------------------------------------------------------

TEST_F(MagentoTest, UpdateBodiesFollowTheSettings) {
    enLista({art1});
    enlace(art1, "SKU-1");
    tienda.addProduct("SKU-1");
    struct Caso {
        const char* nombre;
        const char* precioEnTienda;
        const char* noSincDesc;
        bool precio, textos;
    };
    // Each case turns off one part: a store-kept price drops "price", and NoSincDesc "S" drops
    // both the name and any description.
    for (const Caso& c : {Caso{"todo", "N", "N", true, true}, Caso{"precio en tienda", "S", "N", false, true},
                          Caso{"sin textos", "N", "S", true, false}}) {
        SCOPED_TRACE(c.nombre);
        tienda.store().clearRequests();
        cfg().PrecioEnTienda = c.precioEnTienda;
        cfg().NoSincDesc = c.noSincDesc;
        const ResultadoPush r = empuja();
        EXPECT_EQ(r.actualizados, 1);
        // requestsTo filters by method and exact target, so exactly one update of SKU-1 is
        // expected per run.
        const auto put = tienda.store().requestsTo("PUT", "/rest/all/V1/products/SKU-1");
        ASSERT_EQ(put.size(), 1u);
        const Json p = Json::parse(put[0].body)["product"];
        EXPECT_EQ(p.contains("price"), c.precio);
        EXPECT_EQ(p.contains("name"), c.textos);
        EXPECT_EQ(put[0].body.find("description") != std::string::npos, c.textos);
        // The update body carries is_recurring in every case, whatever the settings.
        EXPECT_THAT(put[0].body, HasSubstr("is_recurring"));
        EXPECT_FALSE(p.contains("media_gallery_entries"));
        // In updates each stock set is paired with a stock delete, unlike a creation.
        EXPECT_EQ(tienda.requestsOf(R::StockDelete).size(), tienda.requestsOf(R::StockSet).size());
    }
    EXPECT_TRUE(registrada("  El artículo Playera se actualizo correctamente."));
}

TEST_F(MagentoTest, ACreationAlwaysHasNameAndPriceAndSendsStockWhenTheStoreKeepsIt) {
    // All three settings that trim an update are on, yet the creation still needs name and price.
    cfg().PrecioEnTienda = "S";
    cfg().NoSincDesc = "S";
    cfg().StockTienda = "S";
    enLista({art1});
    empuja();
    const Json p = Json::parse(tienda.requestsOf(R::Create).at(0).body)["product"];
    EXPECT_EQ(p["name"], "Playera");
    EXPECT_EQ(p["price"], 116);
    EXPECT_EQ(tienda.requestsOf(R::Create).at(0).body.find("description"), std::string::npos);
    EXPECT_EQ(tienda.quantity("SKU-1"), "5");
    // The link row is written even when the store keeps stock.
    EXPECT_EQ(cuantas("ZELTAR_ARTICULOS_ENVIADOS"), 1);
}

TEST_F(MagentoTest, AKeyIsOnePathSegment) {
    // A key with a slash and a space must be percent-encoded as a single segment of the URL.
    ejecuta("UPDATE CLAVES_ARTICULOS SET CLAVE_ARTICULO = 'A/B 1' WHERE ARTICULO_ID = :A", {{"A", art1}});
    enLista({art1});
    enlace(art1, "A/B 1");
    tienda.addProduct("A/B 1");
    cfg().NoSincImg = "N";
    imagen(art1, archivo("f.jpg", jpeg()));
    empuja();
    EXPECT_EQ(tienda.requestsOf(R::Update).at(0).target, "/rest/all/V1/products/A%2FB%201");
    // The product update goes under /rest/all/V1 while the picture upload goes under /rest/V1.
    EXPECT_EQ(tienda.requestsOf(R::MediaAdd).at(0).target, "/rest/V1/products/A%2FB%201/media");
}

// ---- Pictures ----------------------------------------------------------------------------------

TEST_F(MagentoTest, PicturesGoInOrderWithTheirRolesNamesAndTypes) {
    cfg().NoSincImg = "N";
    enLista({art1});
    // The name has two dots and the second file an upper-case extension, to check the name is kept
    // whole and the MIME type follows the extension's case.
    const std::string a = archivo("fotos/a.b.jpg", jpeg());
    const std::string b = archivo("fotos/foto.PNG", png());
    imagen(art1, a);
    imagen(art1, b);
    empuja();
    const Json galeria = tienda.gallery("SKU-1");
    ASSERT_EQ(galeria.size(), 2u);
    EXPECT_EQ(galeria[0]["position"], 1);
    // Only the first picture gets the three roles; later ones carry just "image".
    EXPECT_EQ(galeria[0]["types"], Json({"image", "small_image", "thumbnail"}));
    EXPECT_EQ(galeria[0]["content"]["name"], "a.b.jpg");
    EXPECT_EQ(galeria[0]["content"]["type"], "image/jpeg");
    EXPECT_EQ(galeria[0]["content"]["base64EncodedData"], base64Encode(jpeg()));
    EXPECT_EQ(galeria[1]["position"], 2);
    EXPECT_EQ(galeria[1]["types"], Json({"image"}));
    EXPECT_EQ(galeria[1]["content"]["type"], "image/PNG");

    // The next run finds the gallery filled and sends no picture again.
    tienda.store().clearRequests();
    empuja();
    // The second run reads the gallery once per run, two in all, and adds nothing because both
    // files are already there.
    EXPECT_EQ(tienda.requestsOf(R::MediaGet).size(), 2u);
    EXPECT_EQ(tienda.gallery("SKU-1").size(), 2u);
    EXPECT_EQ(tienda.requestsOf(R::MediaAdd).size(), 2u);  // those of the first run
}

// The pictures sent to the store in this push: name and position of each, in order.
std::vector<std::string> enviadas(const std::vector<testkit::RecordedRequest>& peticiones) {
    // Only POSTs to a path ending in /media are uploads; others, like the product and stock calls,
    // are skipped.
    std::vector<std::string> out;
    for (const auto& p : peticiones) {
        if (p.method != "POST" || !p.path().ends_with("/media")) continue;
        const Json e = Json::parse(p.body)["entry"];
        // Three types mark the picture given the roles, shown as a " roles" suffix.
        out.push_back(e["content"]["name"].get<std::string>() + "@" + std::to_string(e["position"].get<int>()) +
                      (e["types"].size() == 3 ? " roles" : ""));
    }
    return out;
}

// An upload that stopped half-way is completed by the next run, each picture at its place in the
// article's list; what the gallery already holds is not sent again.
TEST_F(MagentoTest, PicturesMissingFromTheGalleryAreSentByALaterRun) {
    cfg().NoSincImg = "N";
    enLista({art1});
    const std::string a = archivo("a.jpg", jpeg());
    const std::string b = (database.folder() / "b.jpg").string();  // not there on the first run
    const std::string c = archivo("c.jpg", jpeg());
    // The article's list holds a, b and c in that order, so their positions are 1, 2 and 3.
    for (const std::string& ruta : {a, b, c}) imagen(art1, ruta);
    const auto corrida = [&] {
        tienda.store().clearRequests();
        empuja();
        return enviadas(tienda.store().requests());
    };
    // The missing b stops the upload, so c is not sent in the first run either.
    EXPECT_THAT(corrida(), ElementsAre("a.jpg@1 roles"));
    EXPECT_TRUE(registrada("Error al agregar la imagen en Magento, ruta: " + b + ", error:La imagen no existe."));

    archivo("b.jpg", jpeg());
    // Positions follow the article's list, not the gallery count: b goes at 2 and c at 3 although
    // the gallery holds only a.
    EXPECT_THAT(corrida(), ElementsAre("b.jpg@2", "c.jpg@3"));
    // A third run finds all three in the gallery and uploads nothing.
    EXPECT_THAT(corrida(), IsEmpty());
    imagen(art1, archivo("d.png", png()));
    EXPECT_THAT(corrida(), ElementsAre("d.png@4"));
    EXPECT_EQ(tienda.gallery("SKU-1").size(), 4u);
}

// A gallery entry matches by the last segment of its stored path, letter case ignored, with the
// store's renaming of uploads.
TEST_F(MagentoTest, AGalleryEntryMatchesThePictureTheStoreRenamed) {
    struct Caso {
        const char* archivo;
        const char* guardado;
        bool enviada;
    };
    // Worked examples: spaces and symbols become underscores and an "_1" suffix is accepted, so
    // "Foto roja.jpg" matches "Foto_roja_1.jpg" and "a+b (2).png" matches "a_b_2_.png";
    // "fotos.jpg" or "foto_x1.jpg" do not match "foto.jpg". A name without ASCII letters matches
    // "file_2.jpg" but not "file_x2.jpg" or a different extension, and "año.jpg" keeps its letters
    // so "file.jpg" is not it.
    const Caso casos[] = {
        {"Foto roja.jpg", "/f/o/Foto_roja_1.jpg", false},
        {"Foto roja.jpg", "/f/o/Foto_roja.jpg", false},
        {"FOTO.JPG", "/f/o/foto.jpg", false},
        {"a+b (2).png", "/a/_/a_b_2_.png", false},
        {"foto.jpg", "/f/o/fotos.jpg", true},
        {"foto.jpg", "/f/o/foto_x1.jpg", true},
        {"ñ.jpg", "/f/i/file_2.jpg", false},
        {"ñ.jpg", "/f/i/file_x2.jpg", true},
        {"ñ.jpg", "/f/i/file.png", true},
        {"año.jpg", "/f/i/file.jpg", true},
    };
    cfg().NoSincImg = "N";
    enLista({art1});
    enlace(art1, "SKU-1");
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.archivo + std::string(" / ") + k.guardado);
        // Picture rows are removed each pass so the article holds only the case's file.
        ejecuta("DELETE FROM ZELTAR_IMAGENES_ARTICULOS");
        imagen(art1, archivo(k.archivo, jpeg()));
        // The product starts with one gallery entry holding the case's stored path.
        tienda.addProduct("SKU-1", Json::array({{{"id", 1}, {"position", 1}, {"file", k.guardado}}}));
        tienda.store().clearRequests();
        empuja();
        EXPECT_EQ(enviadas(tienda.store().requests()).size(), k.enviada ? 1u : 0u) << eventos();
    }
}

// A name without an ASCII letter or digit is stored as "file.<ext>", then "file_1.<ext>": neither
// picture goes again.
TEST_F(MagentoTest, PicturesTheStoreNamesFileAreNotSentAgain) {
    cfg().NoSincImg = "N";
    enLista({art1});
    imagen(art1, archivo("ñ.jpg", jpeg()));
    imagen(art1, archivo("é.jpg", jpeg()));
    empuja();
    std::vector<std::string> guardados;
    for (const Json& e : tienda.gallery("SKU-1")) guardados.push_back(e["file"].get<std::string>());
    // Both names lack an ASCII letter or digit, so the store numbers the second one.
    EXPECT_THAT(guardados, ElementsAre("/f/i/file.jpg", "/f/i/file_1.jpg"));

    tienda.store().clearRequests();
    empuja();
    EXPECT_THAT(enviadas(tienda.store().requests()), IsEmpty()) << eventos();
    EXPECT_EQ(tienda.gallery("SKU-1").size(), 2u);
}

TEST_F(MagentoTest, AFailedGalleryReadSendsNoPicture) {
    cfg().NoSincImg = "N";
    enLista({art1});
    imagen(art1, archivo("a.jpg", jpeg()));
    // A failed gallery read means the push cannot tell what the store holds, and no upload
    // follows.
    tienda.script(R::MediaGet, {Reply::json(500, R"({"message":"Gallery down"})")});
    empuja();
    EXPECT_TRUE(tienda.requestsOf(R::MediaAdd).empty());
    EXPECT_TRUE(registrada("  Error al solicitar el acceso a Magento:   Código: 500.\r Problema:   Error al consultar "
                           "las imágenes del artículo Playera\rGallery down\r"))
        << eventos();
}

TEST_F(MagentoTest, AMissingOrUnreadablePictureStopsTheUpload) {
    cfg().NoSincImg = "N";
    enLista({art1, art2});
    const std::string falta = (database.folder() / "no-esta.jpg").string();
    // The missing file comes first, so the readable b.jpg after it is not sent either.
    imagen(art1, falta);
    imagen(art1, archivo("b.jpg", jpeg()));
    // A file that exists but holds text checks the conversion error path for art2.
    const std::string texto = archivo("x.jpg", "esto no es una imagen");
    imagen(art2, texto);
    empuja();
    EXPECT_TRUE(registrada("Error al agregar la imagen en Magento, ruta: " + falta + ", error:La imagen no existe."))
        << eventos();
    EXPECT_TRUE(contiene("Error al agregar la imagen en Magento, ruta: " + texto +
                         ", error:No fue posible convertir la imagen: "));
    // Neither article uploads a picture.
    EXPECT_TRUE(tienda.requestsOf(R::MediaAdd).empty());
}

TEST_F(MagentoTest, WithPicturesOffNoneIsCountedOrSent) {
    cfg().NoSincImg = "S";
    enLista({art1});
    imagen(art1, archivo("a.jpg", jpeg()));
    const ResultadoPush r = empuja();
    EXPECT_EQ(r.creados, 1);
    // With pictures off the gallery is not even read.
    EXPECT_TRUE(tienda.requestsOf(R::MediaGet).empty());
    EXPECT_TRUE(tienda.requestsOf(R::MediaAdd).empty());
}

// ---- Failures keep state -----------------------------------------------------------------------

TEST_F(MagentoTest, AFailedStockRequestEndsOnlyThatArticle) {
    enLista({art1, art2});
    enlace(art1, "SKU-1", "9");
    enlace(art2, "SKU-2", "9");
    tienda.addProduct("SKU-1");
    tienda.addProduct("SKU-2");
    // Only the first stock set, art1's, is refused; art2's goes through.
    tienda.script(R::StockSet, {Reply::json(500, R"({"message":"Could not save Source Item"})")});
    const ResultadoPush r = empuja();
    // Both articles count as updated, but only art2 counts as processed, since art1's failed stock
    // ends its handling.
    EXPECT_EQ(r.procesados, 1);
    EXPECT_EQ(r.actualizados, 2);
    // art1's link keeps its old stock of 9, while art2's gets the figure just sent.
    EXPECT_THAT(filas("SELECT ID_TIENDA, STOCK_ENVIADO FROM ZELTAR_ARTICULOS_ENVIADOS ORDER BY ID_TIENDA"),
                ElementsAre("SKU-1 | 9.00000", "SKU-2 | 2.00000"));
    EXPECT_TRUE(registrada("  Error al solicitar el acceso a Magento:   Código: 500.\r Problema:   Error en el stock del "
                           "artículo Playera\rCould not save Source Item\r"))
        << eventos();
}

TEST_F(MagentoTest, RefusedRequestsLeaveLinksAndPendingChangesAsTheyWere) {
    enLista({art1, art2});
    enlace(art1, "SKU-1", "9");
    tienda.addProduct("SKU-1");
    // Snapshots the link rows and the pending change rows, to compare after each refused run.
    const auto antes = [&] {
        return std::make_pair(filas("SELECT ARTICULO_ENVIADO_ID, ID_TIENDA, STOCK_ENVIADO FROM ZELTAR_ARTICULOS_ENVIADOS "
                                    "ORDER BY 1"),
                              filas("SELECT ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID FROM ZELTAR_ARTMOD_SALDOS_IN ORDER BY 1"));
    };
    const auto inicial = antes();
    // Each case refuses one request of the update of art1 and the stock of the creation of art2, so
    // art2 never gets a link.
    struct Caso {
        const char* nombre;
        R ruta;
        Reply respuesta;
    };
    // A 200 reply held back long enough to count as a timeout for the client.
    Reply lenta = Reply::json(200, "{}");
    lenta.delay = testkit::kLateReply;  // past the client's wait once the upload left its window
    const Reply error500 = Reply::json(500, "{}");
    const Caso casos[] = {
        {"500 producto", R::Update, Reply::json(500, R"({"message":"Internal error"})")},
        {"429 stock", R::StockDelete, Reply::json(429, R"({"message":"Too many requests"})")},
        {"tiempo agotado", R::StockSet, lenta},
        {"conexión caída", R::Update, Reply::dropped()},
        {"respuesta de error", R::StockSet, Reply::json(400, "no es json")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // When the case refuses a stock set, the first one, art1's, gets the case reply and the
        // second, art2's, a 500; otherwise art2's stock set is the only one and takes the 500.
        if (c.ruta == R::StockSet) {
            tienda.script(R::StockSet, {c.respuesta, error500});
        } else {
            tienda.script(c.ruta, {c.respuesta});
            tienda.script(R::StockSet, {error500});
        }
        empuja();
        EXPECT_EQ(antes(), inicial) << eventos();
        // Empty scripts let later requests be answered normally again.
        tienda.script(R::StockSet, {});
        tienda.script(c.ruta, {});
    }
    // The next run creates art2 again and links it.
    empuja();
    // Once nothing is refused, art2 is created and linked alongside art1.
    EXPECT_EQ(cuantas("ZELTAR_ARTICULOS_ENVIADOS"), 2);
}

// A store that stops answering ends the push at once (not an article-long wait each), and what the
// push wrote before stays: the next run updates article 1 instead of creating it again.
TEST_F(MagentoTest, AStoreWithoutAnswerEndsThePushAndKeepsWhatWasCreated) {
    // A third linked-ready article whose requests must never appear, proving the push stops at
    // art2.
    const int64_t art3 = [&] {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        const int64_t id = seed::article(tr, {.key = "SKU-3", .name = "Calcetín", .price = seed::dec("20"),
                                              .priceListId = lista, .stock = seed::dec("1"), .warehouseId = almacen});
        tr.commit();
        return id;
    }();
    cfg().NoSincImg = "N";
    enLista({art1, art2, art3});
    Reply lenta = Reply::json(200, "{}");
    lenta.delay = testkit::kLateReply;
    struct Caso {
        const char* nombre;
        R ruta;
        Reply respuesta;
        const char* transporte;
    };
    const Caso casos[] = {
        {"producto, tiempo agotado", R::Create, lenta, "Connection timeout: "},
        {"producto, conexión caída", R::Create, Reply::dropped(), "Connection lost due to "},
        {"stock, tiempo agotado", R::StockSet, lenta, "Connection timeout: "},
        {"stock, conexión caída", R::StockSet, Reply::dropped(), "Connection lost due to "},
        {"imagen, tiempo agotado", R::MediaAdd, lenta, "Connection timeout: "},
        {"imagen, conexión caída", R::MediaAdd, Reply::dropped(), "Connection lost due to "},
    };
    // n makes each case's picture names new, so the galleries hold none of them yet.
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Links are removed so all three articles go through creation in every case.
        ejecuta("DELETE FROM ZELTAR_ARTICULOS_ENVIADOS");
        // Pictures the galleries do not hold yet.
        ejecuta("DELETE FROM ZELTAR_IMAGENES_ARTICULOS");
        ++n;
        for (int64_t a : {art1, art2, art3})
            imagen(a, archivo("foto" + std::to_string(a) + "-" + std::to_string(n) + ".jpg", jpeg()));
        ctx.mEventos.clear();
        tienda.store().clearRequests();
        tienda.script(c.ruta, {std::nullopt, c.respuesta});  // article 1's request is answered
        empuja();
        const auto peticiones = tienda.storeRequests();
        ASSERT_FALSE(peticiones.empty());
        // The unanswered request, article 2's, is the push's last.
        EXPECT_EQ(peticiones.back().method, "POST");
        EXPECT_THAT(peticiones.back().target + peticiones.back().body, HasSubstr("SKU-2"));
        // art3 is never reached, in the target or the body, once art2's request goes unanswered.
        for (const auto& p : peticiones) EXPECT_THAT(p.target + p.body, Not(HasSubstr("SKU-3")));
        EXPECT_THAT(ctx.mEventos.lines().back(), testing::StartsWith(std::string("Error al sincronizar artículos: ") +
                                                                     c.transporte))
            << eventos();
        // A stopped push logs neither the processed count nor the no-changes line.
        EXPECT_FALSE(contiene("artículos procesados"));
        EXPECT_FALSE(contiene("No se encontraron artículos"));
        // Article 2's link is written once the store took its stock, before its pictures.
        const std::vector<std::string> enlazados =
            c.ruta == R::MediaAdd ? std::vector<std::string>{"SKU-1", "SKU-2"} : std::vector<std::string>{"SKU-1"};
        EXPECT_EQ(filas("SELECT ID_TIENDA FROM ZELTAR_ARTICULOS_ENVIADOS ORDER BY ID_TIENDA"), enlazados);

        tienda.script(c.ruta, {});
        tienda.store().clearRequests();
        empuja();
        // The follow-up run finds SKU-1 linked, so it updates it with one PUT and no creation POST
        // carries SKU-1.
        EXPECT_EQ(tienda.store().requestsTo("PUT", "/rest/all/V1/products/SKU-1").size(), 1u);
        for (const auto& p : tienda.store().requestsTo("POST", "/rest/V1/products"))
            EXPECT_THAT(p.body, Not(HasSubstr("SKU-1")));
    }
}

TEST_F(MagentoTest, ADatabaseFailureEndsThePushAndKeepsTheLinksWritten) {
    enLista({art1, art2});
    {
        auto c = database.connect();
        db::Transaction tr(*c);
        tr.start();
        // Makes the price procedure fail for art2 only, so art1 is pushed and linked before the
        // failure.
        seed::failProcedure(tr, "PRECIO_CON_IMPTO", art2, "Impuesto no configurado");
        tr.commit();
    }
    empuja();
    EXPECT_THAT(ctx.mEventos.lines().back(), HasSubstr("Impuesto no configurado")) << eventos();
    EXPECT_THAT(ctx.mEventos.lines().back(), testing::StartsWith("Error al sincronizar artículos: "));
    // The link written for art1 before the failure is kept.
    EXPECT_THAT(filas("SELECT ID_TIENDA FROM ZELTAR_ARTICULOS_ENVIADOS"), ElementsAre("SKU-1"));
}

// ---- Secrets -----------------------------------------------------------------------------------

TEST_F(MagentoTest, NeitherPasswordNorTokenReachTheLog) {
    enLista({art1});
    // A successful run and a refused token run both go through the log check below.
    empuja();
    tienda.script(R::Token, {Reply::json(401, R"({"message":"bad"})")});
    empuja();
    // Neither the password text nor the token may appear in any logged line.
    EXPECT_THAT(eventos(), Not(HasSubstr("secreto")));
    EXPECT_THAT(eventos(), Not(HasSubstr("tok-magento")));
}

using connectors::test::Salto;

// Parameterized by each Salto, so the same push runs once per kind of line break.
class MagentoPushStoreTexts : public MagentoTest, public ::testing::WithParamInterface<Salto> {};

// An article name and the store's message holding a line break or a tab stand in their lines with the
// break as spaces, through a creation and a refused update.
TEST_P(MagentoPushStoreTexts, StartNoLineOfTheirOwn) {
    using namespace connectors::test;
    // Each parameter supplies the break that conSalto inserts and aplanado flattens.
    const Salto& s = GetParam();
    ejecuta("UPDATE ARTICULOS SET NOMBRE = :N WHERE ARTICULO_ID = :A", {{"N", conSalto("Playera", s)}, {"A", art1}});
    enLista({art1});
    // The creation must still succeed with a name holding a break.
    EXPECT_EQ(empuja().creados, 1) << eventos();
    // The refused update's message carries the break too, so both texts end up in the log.
    tienda.script(R::Update, {Reply::json(500, Json{{"message", conSalto("Fallo", s)}}.dump())});
    empuja();
    // Every logged text must hold the flattened forms and start no line of its own.
    compruebaSinLineasAjenas({ctx.mEventos.text()}, {aplanado("Playera", s), aplanado("Fallo", s)}, s);
}

// Runs the parameterized test once per entry of kSaltos, each named by nombreSalto.
INSTANTIATE_TEST_SUITE_P(Saltos, MagentoPushStoreTexts, ::testing::ValuesIn(connectors::test::kSaltos),
                         connectors::test::nombreSalto);

}  // namespace
}  // namespace sorvex::engine::magento::test
