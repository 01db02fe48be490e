// The variant editor model over each store's tables: its checks, its matrix and its save.
#include "configurator/variants/editor.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <tuple>
#include <vector>

#include "configurator/variants/variants_test_support.h"

namespace sorvex::variants::test {
namespace {

// Fixture for the editor: it opens editors over the test database and seeds committed groups for
// them to load. `ui` collects every message box in `texts()`, and each case that checks messages
// assigns a fresh FakeUi so only its own boxes are compared.
class Editor : public VariantesDb {
protected:
    // Both TiendaLineaId and PGeneralId get the same store, so the editor's store id is right
    // whatever the type (Portal reads PGeneralId, the others TiendaLineaId). With `enc` left at 0
    // the tests treat the editor as holding a new header. Muestra has loaded and built the matrix
    // before the editor is returned.
    std::unique_ptr<EditorVariante> abre(TipoEditor tipo, int64_t tienda, int64_t enc = 0) {
        auto ed = std::make_unique<EditorVariante>(descriptorEditor(tipo), con(), ui);
        ed->VarianteEncId = enc;
        ed->TiendaLineaId = tienda;
        ed->PGeneralId = tienda;
        ed->Muestra();
        return ed;
    }
    // Adds an attribute with its values through the grids, as the user does.
    static bool atributo(EditorVariante& ed, const std::string& nombre, const std::vector<std::string>& valores) {
        // The attribute row is posted by saleDeAtributos, where the per-store attribute limit is
        // checked. Each value row is posted by itself, and the last step posts the value grid and
        // then the matrix. The helper returns false at the first refusal, so the caller reads the
        // reason from ultimo().
        ed.atributos.inserta();
        ed.atributos.pon("NOMBRE", nombre);
        if (!ed.saleDeAtributos()) return false;
        for (const auto& v : valores) {
            ed.valores.inserta();
            ed.valores.pon("NOMBRE", v);
            if (!ed.valores.post()) return false;
        }
        return ed.saleDeValores();
    }
    // A committed full-editor header of the store with one attribute of these values and its
    // detail rows (v, 0, 0), the first `articulos.size()` linked.
    int64_t grupo(const TablasVariante& t, int64_t tienda, const std::string& nombre, int valores,
                  const std::vector<int64_t>& articulos = {}) {
        // Rows are committed outside any editor, so the editor later loads them as existing data.
        // With valores 3 and articulos {art}, the detail rows are T0 (linked, key "K0"), T1 and T2
        // (unlinked). VALOR_ID_2 and VALOR_ID_3 are 0 because the group has only one attribute.
        const int64_t enc = nuevoId();
        sembrar([&](db::Transaction& tr) {
            filaEn(tr, t.encabezado, {{"VARIANTE_ENC_ID", enc}, {"NOMBRE", nombre}, {"TIENDA_ID", tienda}});
            const int64_t a = seed::newId(tr);
            filaEn(tr, t.atributos, {{"ATRIBUTO_ID", a}, {"VARIANTE_ENC_ID", enc}, {"NOMBRE", std::string("Talla")}});
            for (int i = 0; i < valores; ++i) {
                const int64_t v = seed::newId(tr);
                filaEn(tr, t.valores, {{"VALOR_ID", v}, {"ATRIBUTO_ID", a}, {"NOMBRE", "T" + std::to_string(i)}});
                std::vector<std::pair<std::string, db::Value>> det{{"VARIANTE_DET_ID", seed::newId(tr)},
                                                                   {"VARIANTE_ENC_ID", enc},
                                                                   {"VALOR_ID_1", v},
                                                                   {"VALOR_ID_2", int64_t{0}},
                                                                   {"VALOR_ID_3", int64_t{0}},
                                                                   {"VALIDADO", std::string("S")}};
                // Only the first articulos.size() rows get an article and key; every later row is
                // left unlinked.
                if (i < static_cast<int>(articulos.size())) {
                    det.emplace_back("ARTICULO_ID", articulos[static_cast<size_t>(i)]);
                    det.emplace_back("CLAVE_ARTICULO", std::string("K") + std::to_string(i));
                }
                filaEn(tr, t.detalle, det);
            }
        });
        return enc;
    }
    // A committed detail-only header with detail rows of these attribute texts.
    int64_t grupoDetalle(const std::string& sufijo, int64_t tienda, const std::vector<std::string>& atributos,
                         const std::string& extra = "") {
        // Table names come from the suffix, so "ML" writes ZELTAR_VARIANTES_ML_ENC and
        // ZELTAR_VARIANTES_ML_DET. The header name goes through unico so repeated headers do not
        // collide.
        const int64_t enc = nuevoId();
        sembrar([&](db::Transaction& tr) {
            filaEn(tr, "ZELTAR_VARIANTES_" + sufijo + "_ENC",
                   {{"VARIANTE_ENC_ID", enc}, {"NOMBRE", unico("Grupo")}, {"TIENDA_ID", tienda}});
            int n = 0;
            for (const auto& a : atributos) {
                std::vector<std::pair<std::string, db::Value>> det{{"VARIANTE_DET_ID", seed::newId(tr)},
                                                                   {"VARIANTE_ENC_ID", enc},
                                                                   {"ATRIBUTOS", a}};
                // When an extra column is named, rows are numbered "0", "1", … in order; with
                // "PS_DET_ID" and {"", "Rojo"} the blank row gets "0".
                if (!extra.empty()) det.emplace_back(extra, std::to_string(n++));
                filaEn(tr, "ZELTAR_VARIANTES_" + sufijo + "_DET", det);
            }
        });
        return enc;
    }
    // Gives the last message shown, or "" when none was shown, so a case that expects acceptance
    // can compare against an empty message.
    std::string ultimo() const { return ui.texts().empty() ? "" : ui.texts().back(); }
};

// The limits come from each store's descriptor: Shopify and WooCommerce take 3 attributes and
// Portal takes 6. For Portal, A0…A5 are accepted and the seventh is refused with "Solo se permiten
// 6 atributos por variante.".
TEST_F(Editor, LimiteDeAtributosPorTienda) {
    for (auto [tipo, maximo] : {std::pair{TipoEditor::Shopify, 3}, {TipoEditor::WooCommerce, 3}, {TipoEditor::Portal, 6}}) {
        ui = testkit::FakeUi();
        auto ed = abre(tipo, cuenta());
        for (int i = 0; i < maximo; ++i) ASSERT_TRUE(atributo(*ed, "A" + std::to_string(i), {"x"})) << i;
        EXPECT_TRUE(ui.texts().empty());
        // No values are given, so the refusal can only come from posting the attribute row itself.
        EXPECT_FALSE(atributo(*ed, "Otro", {}));
        EXPECT_EQ(ultimo(), "Solo se permiten " + std::to_string(maximo) + " atributos por variante.");
        // On refusal, focus is sent back to the attribute grid.
        EXPECT_EQ(ed->atributos.foco(), "dbgAtributos");
        ed->Cierra();
    }
}

// The group starts with 99 values. Editing value 10 keeps the count at 99 and passes; inserting a
// 100th is refused. It is the only box shown.
TEST_F(Editor, NoventaYNueveValoresPorAtributo) {
    const int64_t tienda = cuenta();
    const int64_t enc = grupo(tablasShopify(), tienda, unico("Playera"), 99);
    auto ed = abre(TipoEditor::Shopify, tienda, enc);
    ASSERT_EQ(ed->valores.cuantas(), 99u);
    ed->valores.mueveA(10);
    ed->valores.pon("NOMBRE", std::string("Editado"));
    EXPECT_TRUE(ed->valores.post());
    ed->valores.inserta();
    ed->valores.pon("NOMBRE", std::string("Cien"));
    EXPECT_FALSE(ed->valores.post());
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"Solo puede registrar 99 valores por Atributo."}));
}

// A value row left without a name is never stored: one inserted and left empty (by leaving the grid or
// by "Guardar") is dropped like an attribute row, one whose name was cleared is refused.
TEST_F(Editor, UnValorSinNombreNoSeGuarda) {
    const int64_t tienda = cuenta();
    // Each case says whether an existing value is cleared or a new row is left empty, how the grid
    // is left, and which boxes are expected.
    const struct {
        const char* caso;
        bool existente;  // an existing value cleared (else a new row inserted and left empty)
        bool guarda;     // left by "Guardar" (else by leaving the value grid)
        std::vector<std::string> cajas;
    } casos[] = {
        {"nueva, dejada la rejilla", false, false, {}},
        {"nueva, Guardar", false, true, {"La información se ha guardado correctamente."}},
        {"existente borrada, dejada la rejilla", true, false, {"Ingrese el nombre del valor."}},
        {"existente borrada, Guardar", true, true, {"Ingrese el nombre del valor."}},
    };
    // Each case seeds its own two-value group, so no case sees rows another case changed.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        ui = testkit::FakeUi();
        const int64_t enc = grupo(tablasShopify(), tienda, unico("Playera"), 2);
        auto ed = abre(TipoEditor::Shopify, tienda, enc);
        ASSERT_EQ(ed->valores.cuantas(), 2u);
        if (c.existente) {
            ed->valores.mueveA(0);
            // A name of only spaces counts as empty, matching the TRIM in the check below.
            ed->valores.pon("NOMBRE", std::string("  "));
        } else {
            ed->valores.inserta();
        }
        // A new empty row is dropped and the step succeeds (a save still shows its success box). A
        // cleared existing value is refused whichever way the grid is left.
        EXPECT_EQ(c.guarda ? ed->Guardar() : ed->saleDeValores(), !c.existente);
        EXPECT_EQ(ui.texts(), c.cajas);
        // The dropped row does not remain in the grid: the count is back to the two seeded values.
        if (!c.existente) EXPECT_EQ(ed->valores.cuantas(), 2u);
        ed->Cierra();
        // After closing, the committed tables hold no blank-named value for this header, including
        // after the successful save of the "nueva, Guardar" case.
        EXPECT_EQ(cuantos("SELECT COUNT(*) FROM " + tablasShopify().valores + " V JOIN " + tablasShopify().atributos +
                          " A ON A.ATRIBUTO_ID = V.ATRIBUTO_ID WHERE A.VARIANTE_ENC_ID = " + std::to_string(enc) +
                          " AND (V.NOMBRE IS NULL OR TRIM(V.NOMBRE) = '')"),
                  0);
    }
}

TEST_F(Editor, ElMismoArticuloNoSeRepite) {
    // The article's key is read back from CLAVES_ARTICULOS, so the cell gets the same text a user
    // would type.
    const int64_t art = articulo(unico("K").substr(0, 10));
    const std::string clave = columna("SELECT CLAVE_ARTICULO FROM CLAVES_ARTICULOS WHERE ARTICULO_ID = " +
                                      std::to_string(art))
                                  .front();
    struct Caso {
        TipoEditor tipo;
        const TablasVariante& tablas;
        std::string donde;  // where the article is already
        std::string mensaje;
    };
    const std::string enEsta = "El artículo ya se encuentra registrado para esta variante. ";
    const std::string enOtra = "El artículo ya fue registrado en otra variante. ";
    const std::string enGeneral = "El artículo ya se encuentra registrado en la configuración general. ";
    for (const Caso& c : {Caso{TipoEditor::Shopify, tablasShopify(), "fila", enEsta},
                          Caso{TipoEditor::Shopify, tablasShopify(), "misma tienda", enOtra},
                          Caso{TipoEditor::Shopify, tablasShopify(), "otra tienda", enOtra},
                          Caso{TipoEditor::Shopify, tablasShopify(), "lista general", enGeneral},
                          Caso{TipoEditor::WooCommerce, tablasWooCommerce(), "misma tienda", enOtra},
                          Caso{TipoEditor::WooCommerce, tablasWooCommerce(), "otra tienda", ""},
                          Caso{TipoEditor::Portal, tablasPortal(), "otra tienda", enOtra}}) {
        SCOPED_TRACE(c.donde);
        // Every case gets two fresh stores: the edited one and another, used for the cross-store
        // cases.
        const int64_t tienda = cuenta(), otra = cuenta();
        std::vector<int64_t> ocupado;
        int64_t enc = 0;
        // In "fila", row 0 of the edited group already carries the article, and the same article
        // is then entered on row 1.
        if (c.donde == "fila") {
            enc = grupo(c.tablas, tienda, unico("G"), 2, {art});
        } else {
            // The other cases put the article in a separate one-row group, of this store or the
            // other one, except for "lista general". The edited group has two unlinked rows.
            if (c.donde != "lista general") grupo(c.tablas, c.donde == "otra tienda" ? otra : tienda, unico("G"), 1, {art});
            enc = grupo(c.tablas, tienda, unico("G"), 2);
        }
        // "lista general" registers the article in the store's general list instead of in any
        // variant.
        if (c.donde == "lista general")
            fila("ZELTAR_CATEGORIAS_ARTICULOS",
                 {{"ZELTAR_CATEGORIA_ARTICULO_ID", nuevoId()}, {"ARTICULO_ID", art}, {"TIENDA_LINEA_ID", tienda}});
        ui = testkit::FakeUi();
        auto ed = abre(c.tipo, tienda, enc);
        ed->detalle.mueveA(1);
        // The key is accepted exactly when no message is expected. Only WooCommerce takes an
        // article held by a group of another store; Shopify and Portal refuse it.
        EXPECT_EQ(ed->saleDeClave(clave), c.mensaje.empty());
        EXPECT_EQ(ultimo(), c.mensaje);
        ed->Cierra();
        // The group and the article stay for the next case only in their own accounts.
        sembrar([&](db::Transaction& tr) {
            // The article's links are deleted so the next case can use the same article again.
            tr.executeImmediate("DELETE FROM " + c.tablas.detalle + " WHERE ARTICULO_ID = " + std::to_string(art));
            tr.executeImmediate("DELETE FROM ZELTAR_CATEGORIAS_ARTICULOS WHERE ARTICULO_ID = " + std::to_string(art));
        });
    }
}

TEST_F(Editor, VariantesParcialesYLimiteDeCienArticulos) {
    // This store is made with "N"; the last block uses "S" to show the difference.
    const int64_t tienda = cuenta("N");
    std::vector<int64_t> arts;
    for (int i = 0; i < 100; ++i) arts.push_back(articulo(unico("C").substr(0, 12)));
    const int64_t libre = articulo(unico("L").substr(0, 12));
    const std::string claveLibre =
        columna("SELECT CLAVE_ARTICULO FROM CLAVES_ARTICULOS WHERE ARTICULO_ID = " + std::to_string(libre)).front();
    // 101 value rows with the first 100 linked: rows 0–99 carry an article and row 100 has none.
    const int64_t enc = grupo(tablasShopify(), tienda, unico("Cien"), 101, arts);
    auto ed = abre(TipoEditor::Shopify, tienda, enc);
    ASSERT_EQ(ed->detalle.cuantas(), 101u);
    const std::string requerida = "La clave del artículo es un campo requerido. ";

    // The row without article passes while 100 others carry one; a key beyond them is refused.
    ed->detalle.mueveA(100);
    // Row 100 posts without a key while the 100 other rows are linked. A key on it would make a
    // 101st linked row, so the key is refused.
    ed->detalle.edita();
    EXPECT_TRUE(ed->detalle.post());
    EXPECT_FALSE(ed->saleDeClave(claveLibre));
    EXPECT_EQ(ultimo(), "Se ha alcanzado el máximo de 100 artículos por variante.");
    // The refused edit is cancelled before moving to another row.
    ed->detalle.cancela();

    // With 99 others linked, a row left without key is refused.
    ed->detalle.mueveA(0);
    // Clearing row 0's key leaves 99 other linked rows (100 − 1). Under the limit, the row now
    // needs its key, so the post is refused.
    ed->saleDeClave("");
    EXPECT_FALSE(ed->detalle.post());
    EXPECT_EQ(ultimo(), requerida);
    ed->Cierra();

    // Any other value than 'N' lets a row stay without key.
    const int64_t parcial = cuenta("S");
    // A two-row unlinked group in an "S" store. The box log is cleared after opening, so only the
    // post's boxes are checked.
    auto ed2 = abre(TipoEditor::Shopify, parcial, grupo(tablasShopify(), parcial, unico("Parcial"), 2));
    ui = testkit::FakeUi();
    ed2->detalle.edita();
    EXPECT_TRUE(ed2->detalle.post());
    EXPECT_TRUE(ui.texts().empty());
}

TEST_F(Editor, TituloRepetido) {
    const int64_t tienda = cuenta();
    const std::string titulo = unico("Sudadera");
    // The title is seeded for a different store, yet it is refused for this Shopify store.
    grupo(tablasShopify(), cuenta(), titulo, 1);
    auto ed = abre(TipoEditor::Shopify, tienda);
    std::string mayus = titulo;
    // The cast to unsigned char keeps toupper defined for every byte. The upper-cased title is
    // still refused, so the comparison ignores case.
    std::transform(mayus.begin(), mayus.end(), mayus.begin(), [](unsigned char c) { return std::toupper(c); });
    ed->encabezado.pon("NOMBRE", mayus);
    // Leaving the title box posts the header for Shopify, which runs the title check.
    EXPECT_FALSE(ed->saleDeEncabezado());
    EXPECT_EQ(ultimo(), "El nombre de la variante ya se encuentra registrado.");
    ed->Cierra();

    // WooCommerce: the title with another SKU of the same store is another group; the SKU is required.
    const int64_t wc = cuenta();
    // A WooCommerce header of the same store with this title and SKU "SKU-1".
    sembrar([&](db::Transaction& tr) {
        filaEn(tr, "ZELTAR_VARIANTES_WC_ENC", {{"VARIANTE_ENC_ID", seed::newId(tr)}, {"NOMBRE", titulo},
                                               {"TIENDA_ID", wc}, {"SKU", std::string("SKU-1")}});
    });
    ui = testkit::FakeUi();
    auto w = abre(TipoEditor::WooCommerce, wc);
    w->encabezado.pon("NOMBRE", titulo);
    // An empty SKU is refused before any duplicate check.
    w->encabezado.pon("SKU", std::string(""));
    EXPECT_FALSE(w->encabezado.post());
    EXPECT_EQ(ultimo(), "Ingrese el SKU de la variante.");
    // "sku-1" collides with the seeded "SKU-1", so SKUs are compared without case too.
    w->encabezado.pon("SKU", std::string("sku-1"));
    EXPECT_FALSE(w->encabezado.post());
    EXPECT_EQ(ultimo(), "El nombre de la variante con el SKU ingresado ya se encuentra registrado.");
    // The same title with another SKU is a different group and posts.
    w->encabezado.pon("SKU", std::string("SKU-2"));
    EXPECT_TRUE(w->encabezado.post());
}

TEST_F(Editor, TituloVacioNoGuardaNada) {
    const int64_t tienda = cuenta();
    auto ed = abre(TipoEditor::Shopify, tienda);
    // The attribute posts although the title is empty; the title is only checked by Guardar.
    ASSERT_TRUE(atributo(*ed, "Talla", {"S"}));
    EXPECT_FALSE(ed->Guardar());
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"Ingrese el título de la variante."}));
    // Closing rolls back the attribute posted earlier, so neither the header nor the attribute is
    // committed.
    ed->Cierra();
    EXPECT_EQ(cuantos("SELECT COUNT(*) FROM ZELTAR_VARIANTES_ENC WHERE TIENDA_ID = " + std::to_string(tienda)), 0);
    // This uses the id the editor gave the new header, read after closing.
    EXPECT_EQ(cuantos("SELECT COUNT(*) FROM ZELTAR_VARIANTES_ATRIBUTOS WHERE VARIANTE_ENC_ID = " +
                      std::to_string(ed->VarianteEncId)),
              0);
}

TEST_F(Editor, GuardarConfirmaLimpiaExclusionesYRecarga) {
    const int64_t tienda = cuenta();
    const int64_t enlazado = articulo(unico("E").substr(0, 12)), suelto = articulo(unico("F").substr(0, 12));
    // Only the first article is linked in the group; the second is linked nowhere.
    const int64_t enc = grupo(tablasShopify(), tienda, unico("Gorra"), 1, {enlazado});
    // Both articles get an exclusion row marked "VARIANTE" for this store.
    for (int64_t a : {enlazado, suelto})
        fila("ZELTAR_ARTICULOS_EXCLUIDOS", {{"ZELTAR_ARTICULO_EXC_ID", nuevoId()}, {"ARTICULO_ID", a},
                                            {"TIENDA_LINEA_ID", tienda}, {"USUARIO_CREADOR", std::string("VARIANTE")}});
    auto ed = abre(TipoEditor::Shopify, tienda, enc);
    std::vector<std::tuple<std::string, std::string, int64_t, int64_t>> imagenes;
    // The store code passed to the picture dialog is the editor's Tienda.
    ed->Tienda = "S";
    ed->muestraImagenes = [&](const std::string& t, const std::string& a, int64_t tl, int64_t det) {
        imagenes.emplace_back(t, a, tl, det);
    };
    // A double click on the current detail row (row 0, the linked one) calls the picture dialog
    // once, with that row's detail id and article text.
    ed->dobleClicDetalle();
    ASSERT_EQ(imagenes.size(), 1u);
    EXPECT_EQ(std::get<3>(imagenes[0]), ed->detalle.filaActual().entero("VARIANTE_DET_ID"));
    EXPECT_EQ(std::get<1>(imagenes[0]), ed->detalle.filaActual().texto("ARTICULO"));

    // A full editor stays open after saving and reloads the same header.
    EXPECT_TRUE(ed->Guardar());
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"La información se ha guardado correctamente."}));
    EXPECT_FALSE(ed->cerrado());
    EXPECT_EQ(ed->VarianteEncId, enc);
    EXPECT_EQ(ed->encabezado.filaActual().entero("VARIANTE_ENC_ID"), enc);
    // Only the linked article's exclusion remains; the save removed the unlinked one's.
    EXPECT_EQ(columna("SELECT ARTICULO_ID FROM ZELTAR_ARTICULOS_EXCLUIDOS WHERE TIENDA_LINEA_ID = " +
                      std::to_string(tienda)),
              (std::vector<std::string>{std::to_string(enlazado)}));
    ed->Cierra();
}

TEST_F(Editor, CancelarDejaLasTablasComoEstaban) {
    const int64_t tienda = cuenta();
    const int64_t enc = grupo(tablasShopify(), tienda, unico("Tenis"), 2);
    // Makes one text row of both whole-table counts and this header's detail ids, joined with "/".
    // If anything was committed, the text changes.
    const std::string antes = "SELECT (SELECT COUNT(*) FROM ZELTAR_VARIANTES_ATRIBUTOS) || '/' || "
                              "(SELECT COUNT(*) FROM ZELTAR_ATRIBUTOS_VALORES) || '/' || "
                              "(SELECT LIST(VARIANTE_DET_ID) FROM ZELTAR_VARIANTES_DET WHERE VARIANTE_ENC_ID = " +
                              std::to_string(enc) + ") FROM RDB$DATABASE";
    const auto previo = columna(antes);
    auto ed = abre(TipoEditor::Shopify, tienda, enc);
    // Color's 2 values against Talla's 2 give a 2 × 2 = 4 row matrix.
    ASSERT_TRUE(atributo(*ed, "Color", {"Rojo", "Azul"}));
    EXPECT_EQ(ed->detalle.cuantas(), 4u);
    ed->Cierra();
    // After closing, the counts and detail ids match the earlier snapshot, so neither the new
    // attribute nor the rebuilt detail rows were committed.
    EXPECT_EQ(columna(antes), previo);
}

TEST_F(Editor, LosEditoresSinParcialesSeDetienenEnLaPrimeraFilaSinClave) {
    for (auto [tipo, t] : {std::pair{TipoEditor::WooCommerce, &tablasWooCommerce()}, {TipoEditor::Portal, &tablasPortal()}}) {
        const int64_t tienda = cuenta();
        const int64_t art = articulo(unico("W").substr(0, 12));
        // Three rows, only the first linked, so row 1 is the first without a key.
        const int64_t enc = grupo(*t, tienda, unico("Chamarra"), 3, {art});
        if (tipo == TipoEditor::WooCommerce)
            ejecuta("UPDATE ZELTAR_VARIANTES_WC_ENC SET SKU = 'CH' WHERE VARIANTE_ENC_ID = " + std::to_string(enc));
        ui = testkit::FakeUi();
        auto ed = abre(tipo, tienda, enc);
        EXPECT_FALSE(ed->Guardar());
        EXPECT_EQ(ui.texts(), (std::vector<std::string>{"La clave del artículo es un campo requerido. "}));
        // The refused save leaves the detail grid on row 1, the first row without a key.
        EXPECT_EQ(ed->detalle.actual(), 1);
        ed->Cierra();
    }
}

TEST_F(Editor, UnaConfirmacionFallidaNoSeAnunciaComoExito) {
    const int64_t tienda = cuenta();
    const std::string titulo = unico("Falla al confirmar");
    // This trigger runs at commit and divides by zero once a header with this title exists, so the
    // posting succeeds but the commit itself fails.
    ejecuta("CREATE TRIGGER PRUEBA_FALLA_CONFIRMAR ACTIVE ON TRANSACTION COMMIT POSITION 0 AS "
            "DECLARE X INTEGER; BEGIN IF (EXISTS(SELECT 1 FROM ZELTAR_VARIANTES_ENC WHERE NOMBRE = '" +
            titulo + "')) THEN X = 1 / 0; END");
    auto ed = abre(TipoEditor::Shopify, tienda);
    ed->encabezado.pon("NOMBRE", titulo);
    EXPECT_FALSE(ed->Guardar());
    // Guardar returns false and shows the general error box, not the success box.
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"Se ha producido un error general. "}));
    // What was posted is still there, in the open transaction.
    EXPECT_EQ(ed->encabezado.filaActual().texto("NOMBRE"), titulo);
    ed->Cierra();
    // The trigger is dropped so no later test fails at commit. Closing has already rolled
    // everything back, so no header of the store remains.
    ejecuta("DROP TRIGGER PRUEBA_FALLA_CONFIRMAR");
    EXPECT_EQ(cuantos("SELECT COUNT(*) FROM ZELTAR_VARIANTES_ENC WHERE TIENDA_ID = " + std::to_string(tienda)), 0);
}

// The Mercado Libre, PrestaShop and Amazon editors look at the headers of their own store only: an
// article of a header of another store is taken; one of another header of the same store is refused.
TEST_F(Editor, LosEditoresDeSoloDetalleMiranLasVariantesDeSuTienda) {
    const std::string enOtra = "El artículo ya fue registrado en otra variante. ";
    struct Caso {
        TipoEditor tipo;
        std::string sufijo;
        bool mismaTienda;
    };
    for (const Caso& c : {Caso{TipoEditor::MercadoLibre, "ML", false}, Caso{TipoEditor::MercadoLibre, "ML", true},
                          Caso{TipoEditor::PrestaShop, "PS", false}, Caso{TipoEditor::PrestaShop, "PS", true},
                          Caso{TipoEditor::Amazon, "AM", false}, Caso{TipoEditor::Amazon, "AM", true}}) {
        SCOPED_TRACE(c.sufijo + (c.mismaTienda ? " misma tienda" : " otra tienda"));
        const int64_t art = articulo(unico("D").substr(0, 12));
        const std::string clave =
            columna("SELECT CLAVE_ARTICULO FROM CLAVES_ARTICULOS WHERE ARTICULO_ID = " + std::to_string(art)).front();
        const int64_t tienda = cuenta(), otra = cuenta();
        // The holding group is in the edited store or in the other store, depending on the case.
        const int64_t ocupado = grupoDetalle(c.sufijo, c.mismaTienda ? tienda : otra, {"Azul"});
        // Every row of the holding group is linked to the article.
        ejecuta("UPDATE ZELTAR_VARIANTES_" + c.sufijo + "_DET SET ARTICULO_ID = " + std::to_string(art) +
                " WHERE VARIANTE_ENC_ID = " + std::to_string(ocupado));
        // PrestaShop's row 0 of a group is its own stock row, which the editor does not show.
        const int64_t enc = c.sufijo == "PS" ? grupoDetalle("PS", tienda, {"", "Rojo"}, "PS_DET_ID")
                                             : grupoDetalle(c.sufijo, tienda, {"Rojo"});
        ui = testkit::FakeUi();
        auto ed = abre(c.tipo, tienda, enc);
        ASSERT_EQ(ed->detalle.cuantas(), 1u);
        ed->detalle.mueveA(0);
        // The key is taken only when its holder belongs to another store.
        EXPECT_EQ(ed->saleDeClave(clave), !c.mismaTienda);
        EXPECT_EQ(ultimo(), c.mismaTienda ? enOtra : "");
        ed->Cierra();
    }
}

TEST_F(Editor, EditoresDeSoloDetalle) {
    const int64_t art = articulo(unico("M").substr(0, 12));
    const std::string clave =
        columna("SELECT CLAVE_ARTICULO FROM CLAVES_ARTICULOS WHERE ARTICULO_ID = " + std::to_string(art)).front();

    // Mercado Libre reusing SKUs takes an article of the general list, then closes after saving.
    const int64_t ml = cuenta("S", "S");
    fila("ZELTAR_CATEGORIAS_ARTICULOS",
         {{"ZELTAR_CATEGORIA_ARTICULO_ID", nuevoId()}, {"ARTICULO_ID", art}, {"TIENDA_LINEA_ID", ml}});
    auto ed = abre(TipoEditor::MercadoLibre, ml, grupoDetalle("ML", ml, {"Rojo"}));
    EXPECT_EQ(ed->ReutilizarSku, "S");
    EXPECT_EQ(ed->columnasDetalle().front().titulo, "Atributos");
    // Because SKUs may be reused, an article of the general list is accepted.
    EXPECT_TRUE(ed->saleDeClave(clave));
    EXPECT_TRUE(ed->Guardar());
    // A detail-only editor closes after a successful save, and the link is committed.
    EXPECT_TRUE(ed->cerrado());
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"La información se ha guardado correctamente."}));
    EXPECT_EQ(cuantos("SELECT COUNT(*) FROM ZELTAR_VARIANTES_ML_DET WHERE ARTICULO_ID = " + std::to_string(art)), 1);

    // PrestaShop shows only the store's combinations (its own stock row 0 stays out).
    const int64_t ps = cuenta();
    // Seeded rows get PS_DET_ID 0, 1, 2. Row 0 is hidden, so two rows show, with "Rojo - M" first.
    auto p = abre(TipoEditor::PrestaShop, ps, grupoDetalle("PS", ps, {"", "Rojo - M", "Azul - M"}, "PS_DET_ID"));
    ASSERT_EQ(p->detalle.cuantas(), 2u);
    EXPECT_EQ(p->detalle.fila(0).texto("ATRIBUTOS"), "Rojo - M");
    p->Cierra();

    // Every listing must carry its key before the group is saved.
    const int64_t am = cuenta();
    ui = testkit::FakeUi();
    auto a = abre(TipoEditor::Amazon, am, grupoDetalle("AM", am, {"Chica", "Grande"}));
    // Neither listing has a key. The save stops at row 0, and the editor stays open after the
    // refusal.
    EXPECT_FALSE(a->Guardar());
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"La clave del artículo es un campo requerido. "}));
    EXPECT_EQ(a->detalle.actual(), 0);
    EXPECT_FALSE(a->cerrado());
}

}  // namespace
}  // namespace sorvex::variants::test
