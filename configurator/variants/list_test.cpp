// The variant list model: opening the editor, deleting a group with what hangs on it, and the
// import run's messages and command states.
#include "configurator/variants/list.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "configurator/variants/variants_test_support.h"

namespace sorvex::variants::test {
namespace {

// Fixture over the test database. abre builds a list for a kind and an account, sets both ids to
// the same value and shows it, so its transaction is started and its rows loaded.
class Lista : public VariantesDb {
protected:
    std::unique_ptr<ListaVariantes> abre(TipoLista tipo, int64_t tienda) {
        auto l = std::make_unique<ListaVariantes>(descriptorLista(tipo), con(), ui);
        l->TiendaLineaId = tienda;
        l->PGeneralId = tienda;
        l->Tienda = "S";
        l->Muestra();
        return l;
    }
    // A committed full group of the store: one attribute, one value, one detail row of the article.
    int64_t grupo(const TablasVariante& t, int64_t tienda, int64_t articulo) {
        const int64_t enc = nuevoId();
        sembrar([&](db::Transaction& tr) {
            const int64_t a = seed::newId(tr), v = seed::newId(tr);
            filaEn(tr, t.encabezado, {{"VARIANTE_ENC_ID", enc}, {"NOMBRE", unico("G")}, {"TIENDA_ID", tienda}});
            filaEn(tr, t.atributos, {{"ATRIBUTO_ID", a}, {"VARIANTE_ENC_ID", enc}, {"NOMBRE", std::string("Talla")}});
            filaEn(tr, t.valores, {{"VALOR_ID", v}, {"ATRIBUTO_ID", a}, {"NOMBRE", std::string("M")}});
            // The detail row points at the value through VALOR_ID_1, the first value position.
            filaEn(tr, t.detalle, {{"VARIANTE_DET_ID", seed::newId(tr)}, {"VARIANTE_ENC_ID", enc}, {"ARTICULO_ID", articulo},
                                   {"VALOR_ID_1", v}});
        });
        return enc;
    }
    // Adds four counts tied to the header: header, attribute, detail and value rows, with values
    // joined through their attribute. A full group from grupo gives 1+1+1+1 = 4 and a fully
    // deleted one gives 0. RDB$DATABASE has one row, so the select returns one number.
    int64_t restos(const TablasVariante& t, int64_t enc) {
        const std::string e = std::to_string(enc);
        return cuantos("SELECT (SELECT COUNT(*) FROM " + t.encabezado + " WHERE VARIANTE_ENC_ID = " + e + ") + (SELECT COUNT(*) FROM " +
                       t.atributos + " WHERE VARIANTE_ENC_ID = " + e + ") + (SELECT COUNT(*) FROM " + t.detalle +
                       " WHERE VARIANTE_ENC_ID = " + e + ") + (SELECT COUNT(*) FROM " + t.valores + " V JOIN " +
                       t.atributos + " A ON A.ATRIBUTO_ID = V.ATRIBUTO_ID WHERE A.VARIANTE_ENC_ID = " + e +
                       ") FROM RDB$DATABASE");
    }
};

// A fresh account has no groups, so Abrir starts a new one. The editor's id 55 is overwritten with
// 0 before muestraEditor sees it, and the Shopify list copies Tienda "S" into the editor.
TEST_F(Lista, AbrirEnUnaListaVaciaAbreUnGrupoNuevo) {
    auto l = abre(TipoLista::Shopify, cuenta());
    EditorVariante ed(descriptorEditor(TipoEditor::Shopify), con(), ui);
    ed.VarianteEncId = 55;
    std::vector<int64_t> abiertos;
    l->editor = &ed;
    l->muestraEditor = [&](EditorVariante& e) { abiertos.push_back(e.VarianteEncId); };
    l->Abrir();
    EXPECT_EQ(abiertos, (std::vector<int64_t>{0}));
    EXPECT_EQ(ed.Tienda, "S");
}

// Its editor saves no group it did not import: a blank one would say "saved" and store nothing.
TEST_F(Lista, AbrirEnUnaListaVaciaDePrestaShopNoAbreNada) {
    auto l = abre(TipoLista::PrestaShop, cuenta());
    // The account is fresh, so the PrestaShop list has no row to open.
    ASSERT_TRUE(l->lista.vacio());
    EditorVariante ed(descriptorEditor(TipoEditor::PrestaShop), con(), ui);
    int abiertos = 0;
    l->editor = &ed;
    l->muestraEditor = [&](EditorVariante&) { ++abiertos; };
    l->Abrir();
    EXPECT_EQ(abiertos, 0);
    // Nothing opens, and no message box is shown either.
    EXPECT_TRUE(ui.boxes().empty());
}

TEST_F(Lista, EliminarEnUnaListaVaciaNoBorraNada) {
    const int64_t tienda = cuenta();
    // The count spans every account, so any header deleted by the call would show.
    const int64_t antes = cuantos("SELECT COUNT(*) FROM ZELTAR_VARIANTES_ENC");
    auto l = abre(TipoLista::Shopify, tienda);
    ui.answerNext(true);
    // An empty list still reports success once the user confirms.
    EXPECT_TRUE(l->Eliminar());
    EXPECT_EQ(cuantos("SELECT COUNT(*) FROM ZELTAR_VARIANTES_ENC"), antes);
}

TEST_F(Lista, EliminarQuitaElGrupoYLasExclusionesDeLaCuenta) {
    // Runs over the Shopify and WooCommerce tables, with a fresh pair of accounts each time.
    for (auto [tipo, t] : {std::pair{TipoLista::Shopify, &tablasShopify()}, {TipoLista::WooCommerce, &tablasWooCommerce()}}) {
        const int64_t tienda = cuenta(), otra = cuenta();
        const int64_t art = articulo(unico("D").substr(0, 12));
        const int64_t enc = grupo(*t, tienda, art);
        // One exclusion made by the variants, one entered by hand; another account's stays.
        for (auto [cuenta_, quien] : {std::pair{tienda, "VARIANTE"}, {otra, "SYSDBA"}})
            fila("ZELTAR_ARTICULOS_EXCLUIDOS", {{"ZELTAR_ARTICULO_EXC_ID", nuevoId()}, {"ARTICULO_ID", art},
                                                {"TIENDA_LINEA_ID", cuenta_}, {"USUARIO_CREADOR", std::string(quien)}});
        auto l = abre(tipo, tienda);
        // Only the group just seeded belongs to this new account.
        ASSERT_EQ(l->lista.cuantas(), 1u);
        ui.answerNext(false);
        // Declining the confirmation returns false, and all four rows remain.
        EXPECT_FALSE(l->Eliminar());
        EXPECT_EQ(restos(*t, enc), 4);
        ui.answerNext(true);
        EXPECT_TRUE(l->Eliminar());
        EXPECT_EQ(restos(*t, enc), 0);
        EXPECT_TRUE(l->lista.vacio());
        // Only the other account's exclusion survives the delete.
        EXPECT_EQ(columna("SELECT TIENDA_LINEA_ID FROM ZELTAR_ARTICULOS_EXCLUIDOS WHERE ARTICULO_ID = " +
                          std::to_string(art)),
                  (std::vector<std::string>{std::to_string(otra)}));
    }
}

TEST_F(Lista, ElPortalSoloLiberaSusExclusionesDeVariante) {
    const int64_t pgeneral = nuevoId();
    const int64_t art = articulo(unico("P").substr(0, 12));
    // A per-customer exclusion on customer 1, outside the portal list.
    const int64_t cliente = 1;
    const int64_t enc = grupo(tablasPortal(), pgeneral, art);
    fila("DUNAPORT_PG_ARTICULOS_EXCLUIDOS", {{"DUNAPORT_PG_ARTICULO_EXC_ID", nuevoId()}, {"ARTICULO_ID", art},
                                             {"DUNAPORT_PGENERAL_ID", pgeneral}, {"USUARIO_CREADOR", std::string("VARIANTE")}});
    fila("DUNAPORT_ARTICULOS_EXCLUIDOS",
         {{"DUNAPORT_ARTICULO_EXC_ID", nuevoId()}, {"ARTICULO_ID", art}, {"CLIENTE_ID", cliente}});
    auto l = abre(TipoLista::Portal, pgeneral);
    ui.answerNext(true);
    EXPECT_TRUE(l->Eliminar());
    // The list's own exclusion, marked VARIANTE for this general list, goes with the group, while
    // the per-customer row in DUNAPORT_ARTICULOS_EXCLUIDOS still counts 1.
    EXPECT_EQ(restos(tablasPortal(), enc), 0);
    EXPECT_EQ(cuantos("SELECT COUNT(*) FROM DUNAPORT_PG_ARTICULOS_EXCLUIDOS WHERE ARTICULO_ID = " + std::to_string(art)), 0);
    EXPECT_EQ(cuantos("SELECT COUNT(*) FROM DUNAPORT_ARTICULOS_EXCLUIDOS WHERE ARTICULO_ID = " + std::to_string(art)), 1);
}

TEST_F(Lista, LaCorridaDeImportacionCuentaYBloqueaLosComandos) {
    const std::string aviso =
        "Se está iniciando la descarga de variantes,\r este proceso puede tardar varios minutos, por favor espere. ";
    // Each case holds the groups the download adds, whether it throws, the expected message texts
    // in order, and whether it marks the run failed through falla().
    struct Caso {
        int creadas;
        bool falla;
        std::vector<std::string> mensajes;
        bool fallaMostrada = false;  // the download showed its own failure box
    };
    // The third case throws after adding 2, so only the failure text follows the warning. The
    // fourth marks a failure with nothing created, so no closing message appears. The fifth marks
    // a failure after creating 2, and the count is still reported.
    for (const Caso& c : {Caso{0, false, {aviso, "No se han encontrado nuevas variantes. "}},
                          Caso{3, false, {aviso, "Se crearon 3 variantes. "}},
                          Caso{2, true, {aviso, "No se pudieron importar las variantes.\rsin conexión"}},
                          Caso{0, false, {aviso}, true},
                          Caso{2, false, {aviso, "Se crearon 2 variantes. "}, true}}) {
        // A fresh fake UI for each case, so message lists do not carry over.
        ui = testkit::FakeUi();
        auto l = abre(TipoLista::Shopify, cuenta());
        bool bloqueados = false;
        l->descarga = [&](ListaVariantes& lv) {
            // Captured inside the run: both getters are false and the Shopify label is set.
            bloqueados = !lv.comandosHabilitados() && !lv.botonImportarHabilitado() && lv.etiqueta == "Procesando...";
            lv.Contador += c.creadas;
            if (c.fallaMostrada) lv.falla();
            if (c.falla) throw std::runtime_error("sin conexión");
        };
        l->Importa();
        EXPECT_TRUE(bloqueados);
        EXPECT_EQ(ui.texts(), c.mensajes);
        // After the run, including the throwing case, commands are enabled again and the label is
        // cleared.
        EXPECT_TRUE(l->comandosHabilitados());
        EXPECT_TRUE(l->botonImportarHabilitado());
        EXPECT_EQ(l->etiqueta, "");
    }
}

}  // namespace
}  // namespace sorvex::variants::test
