// The stored-row guard of the dialogs, on a company database with the schema installed.
#include "configurator/main/dialog_launcher.h"

#include <gtest/gtest.h>

#include <map>

#include "configurator/main/dialog_buttons.h"
#include "configurator/main/dialog_launcher_test_support.h"
#include "configurator/main/main_test_support.h"

namespace sorvex::configurator::test {
namespace {

using testkit::FakeUi;

// Each test gets a fresh database with the schema installed, plus a connection and a fake UI that
// records every box shown.
class GuardaTiendaTest : public ::testing::Test {
protected:
    // A minimal account row of that code, in `tr` (committed by the caller or not).
    static void insertaCuenta(db::Transaction& tr, const std::string& codigo, int64_t id) {
        // Only the listed columns are filled, with fixed 'N' and 'P' values; the test cares only
        // about the id and the code.
        db::Query q(tr,
                    "INSERT INTO ZELTAR_TIENDAS_LINEA (TIENDA_LINEA_ID, TIENDA, HABILITAR, CALCULAR_EXISTENCIA, "
                    "OPCION_ALMACEN, INDICAR_DESCRIPCION, VENDER_SIN_EXISTENCIA) VALUES (:ID, :TIENDA, 'N', 'N', 'P', "
                    "'N', 'N')");
        q.setParam("ID", id);
        q.setParam("TIENDA", codigo);
        q.execute();
    }

    testkit::SchemaDatabase base;
    std::unique_ptr<db::Connection> con = base.connect();
    FakeUi ui;
};

TEST_F(GuardaTiendaTest, SoloUnaFilaConfirmadaDaSuIdLoDemasMuestraElMensaje) {
    // trAux is never started here, because TiendaAlmacenada starts it on each call.
    db::Transaction trAux(*con);
    {
        // The account is committed before the check, so the guard's fresh transaction can read it.
        db::Transaction tr(*con);
        tr.start();
        insertaCuenta(tr, "S2", 7001);
        tr.commit();
    }
    EXPECT_EQ(TiendaAlmacenada(trAux, ui, "S2"), std::optional<int64_t>(7001));
    // A successful check shows no box.
    EXPECT_TRUE(ui.boxes().empty());

    // A row posted but not committed (a page being saved) and a code without a row are refused.
    db::Transaction pendiente(*con, {db::Isolation::ReadCommitted, false, 0});
    // Left uncommitted while the checks run, so its row stays invisible to trAux.
    pendiente.start();
    insertaCuenta(pendiente, "S3", 7002);
    // "S3" has only that uncommitted row and "M" has no row at all; each refusal adds one message.
    for (const char* codigo : {"S3", "M"}) {
        SCOPED_TRACE(codigo);
        EXPECT_EQ(TiendaAlmacenada(trAux, ui, codigo), std::nullopt);
    }
    EXPECT_EQ(ui.texts(), (std::vector<std::string>(2, std::string(textos::kTiendaNoAlmacenada))));

    // trAux is restarted on every check, so a commit made meanwhile is seen.
    pendiente.commit();
    // The same trAux object now sees 7002, which shows it was restarted rather than reused.
    EXPECT_EQ(TiendaAlmacenada(trAux, ui, "S3"), std::optional<int64_t>(7002));
    // The guard never commits, so trAux stays open after it.
    EXPECT_TRUE(trAux.isActive());
}

TEST_F(GuardaTiendaTest, UnaCuentaCargadaPeroNuncaGuardadaSeRechaza) {
    // Builds the main window from the options in the test database's program folder, then starts
    // it, which loads the store pages.
    Principal principal{opcionesEn(carpetaPrograma(base.path())), ui};
    PaginasTienda paginas{principal};
    principal.Arranca();
    ASSERT_TRUE(ui.boxes().empty());
    // The page holds an id for its account row even though nothing was stored.
    ASSERT_GT(paginas.pagina("PS").cuenta.id(), 0);  // the default row of the page, not stored
    // The guard reads only committed rows, so the page's id is not accepted.
    EXPECT_EQ(TiendaAlmacenada(principal.trAux(), ui, "PS"), std::nullopt);
    EXPECT_EQ(ui.texts(), std::vector<std::string>{std::string(textos::kTiendaNoAlmacenada)});
}

TEST_F(GuardaTiendaTest, CadaBotonAbreSuDialogoConLaCuentaGuardadaYNingunoSinElla) {
    db::Transaction trAux(*con);
    LanzadorGrabador lanzador;
    // Never saved: every button refuses, the variant, catalogue and duplicate buttons too.
    for (const auto& b : BotonesDialogo()) {
        SCOPED_TRACE(std::string(b.boton));
        EXPECT_FALSE(PulsaBotonDialogo(b, trAux, ui, lanzador));
    }
    EXPECT_TRUE(lanzador.peticiones.empty());
    // One message per button, 48 in all.
    EXPECT_EQ(ui.texts(), std::vector<std::string>(BotonesDialogo().size(), std::string(textos::kTiendaNoAlmacenada)));

    std::map<std::string, int64_t> ids;
    {
        db::Transaction tr(*con);
        tr.start();
        // Ids run from 9001 upward, one per store code in the schema descriptors, all inserted in
        // one committed transaction. A code used by the table but missing here would make ids.at
        // throw below.
        int64_t id = 9000;
        for (const auto& d : schema::descriptores()) {
            ids[d.codigo] = ++id;
            insertaCuenta(tr, d.codigo, id);
        }
        tr.commit();
    }
    struct Caso {
        const char* boton;
        Dialogo dialogo;
        const char* tienda;       // in the dialog
        // A non-empty value names the code whose row id the dialog must get.
        const char* tiendaFila;   // whose row id, "" for none
    };
    const Caso casos[] = {
        {"Button10", Dialogo::TForm2, "E", "E"},
        {"Button22", Dialogo::TForm2, "E", "E"},
        {"btnArtML", Dialogo::TForm2, "M", "M"},
        {"Button25", Dialogo::TForm2, "M2", "M2"},
        {"Button28", Dialogo::TForm2, "M3", "M3"},
        {"Button1", Dialogo::TForm2, "L", "L"},
        {"Button7", Dialogo::TForm2, "C", "C"},
        {"btnArtSincronizarAM", Dialogo::TForm2, "AM", "AM"},
        {"Button19", Dialogo::TForm2, "G", "G"},
        {"btnArtSincPS", Dialogo::TForm2, "PS", "PS"},
        {"btnArtSincSH", Dialogo::TForm2, "S", "S"},
        {"btnArtSincSHCta2", Dialogo::TForm2, "S2", "S2"},
        {"btnArtSincSHCta3", Dialogo::TForm2, "S3", "S3"},
        {"Button6", Dialogo::TForm2, "O", "O"},
        {"btnArtSincWOCta2", Dialogo::TForm2, "O2", "O2"},
        {"btnArtSincWOCta3", Dialogo::TForm2, "O3", "O3"},
        {"btnArtSincWOCta4", Dialogo::TForm2, "O4", "O4"},
        {"Button29", Dialogo::TfmClaveOrdaxisTienda, "O", ""},
        {"btnRolClavesWOCta2", Dialogo::TfmClaveOrdaxisTienda, "O2", ""},
        {"btnRolClavesWOCta3", Dialogo::TfmClaveOrdaxisTienda, "O3", ""},
        {"btnRolClavesWOCta4", Dialogo::TfmClaveOrdaxisTienda, "O4", ""},
        {"btnRolArtSH", Dialogo::TfmClaveOrdaxisTienda, "S", ""},
        {"btnRolArtSHCta2", Dialogo::TfmClaveOrdaxisTienda, "S2", ""},
        {"btnRolArtSHCta3", Dialogo::TfmClaveOrdaxisTienda, "S3", ""},
        {"btnRolArtPS", Dialogo::TfmClaveOrdaxisTienda, "PS", ""},
        {"btnRolArtML", Dialogo::TfmClaveOrdaxisTienda, "M", ""},
        {"btnRolArtML_Cta2", Dialogo::TfmClaveOrdaxisTienda, "M2", ""},
        {"btnRolArtML_Cta3", Dialogo::TfmClaveOrdaxisTienda, "M3", ""},
        {"btnRolesClavesAM", Dialogo::TfmClaveOrdaxisTienda, "AM", ""},
        {"Button24", Dialogo::TfmListVariantes, "S", "S"},
        {"Button33", Dialogo::TfmListVariantes, "S2", "S2"},
        {"Button34", Dialogo::TfmListVariantes, "S3", "S3"},
        {"btnVairantesWO", Dialogo::TfmListVariantesWC, "O", "O"},
        {"btnVairantesWOCta2", Dialogo::TfmListVariantesWC, "O2", "O2"},
        {"btnVairantesWOCta3", Dialogo::TfmListVariantesWC, "O3", "O3"},
        {"btnVairantesWOCta4", Dialogo::TfmListVariantesWC, "O4", "O4"},
        {"btnVariantesPS", Dialogo::TfmListVariantesPS, "PS", "PS"},
        {"btnVarsML", Dialogo::TfmListVariantesML, "M", "M"},
        {"btnVarsML_Cta2", Dialogo::TfmListVariantesML, "M2", "M2"},
        {"btnVarsML_Cta3", Dialogo::TfmListVariantesML, "M3", "M3"},
        {"btnVariantesAM", Dialogo::TfmListVariantesAmazon, "AM", "AM"},
        {"btnCatalogosML", Dialogo::TfmCatalogosML, "M", "M"},
        {"btnCatalogosML2", Dialogo::TfmCatalogosML, "M2", "M2"},
        {"btnCatalogosML3", Dialogo::TfmCatalogosML, "M3", "M3"},
        {"btnArtsDupML", Dialogo::TfmDuplicadoML, "M", "M"},
        {"btnArtsDupML2", Dialogo::TfmDuplicadoML, "M2", "M2"},
        {"btnArtsDupML3", Dialogo::TfmDuplicadoML, "M3", "M3"},
        {"Button36", Dialogo::TfmCamposPartSH, "", "S"},
    };
    // Keeps the case list and the table the same length, so a new table row cannot go untested.
    ASSERT_EQ(std::size(casos), BotonesDialogo().size());
    for (const auto& c : casos) {
        SCOPED_TRACE(c.boton);
        lanzador.peticiones.clear();
        EXPECT_TRUE(PulsaBotonDialogo(BotonDialogoDe(c.boton), trAux, ui, lanzador));
        // *c.tiendaFila tests the first character. Button36 expects tienda "" with ids["S"], and
        // Button29 expects tienda "O" with id 0.
        const DatosDialogo esperado{.tienda = c.tienda, .tiendaLineaId = *c.tiendaFila ? ids.at(c.tiendaFila) : 0};
        EXPECT_EQ(lanzador.peticiones, (std::vector<LanzadorGrabador::Peticion>{{c.dialogo, esperado}}));
    }
}

TEST_F(GuardaTiendaTest, ElPortalCreaSuFilaGeneralUnaVezYLaReutiliza) {
    db::Transaction trAux(*con);
    LanzadorGrabador lanzador;
    AbreDialogoPortal(Dialogo::TForm9, trAux, lanzador);
    AbreDialogoPortal(Dialogo::TfmVariantesB2B, trAux, lanzador);
    AbreDialogoPortal(Dialogo::TForm9, trAux, lanzador);
    // Three opens create only one general row, and it has the empty OPCION_SINCRONIZAR.
    EXPECT_EQ(consultaEntero(*con, "SELECT COUNT(*) FROM DUNAPORT_PGENERALES"), 1);
    EXPECT_EQ(consultaEntero(*con, "SELECT COUNT(*) FROM DUNAPORT_PGENERALES WHERE OPCION_SINCRONIZAR = ''"), 1);
    const int64_t id = consultaEntero(*con, "SELECT DUNAPORT_PGENERAL_ID FROM DUNAPORT_PGENERALES");
    EXPECT_GT(id, 0);
    ASSERT_EQ(lanzador.peticiones.size(), 3u);
    // The B2B variants dialog receives only pgeneralId; every other field keeps its default.
    EXPECT_EQ(lanzador.peticiones[1], (LanzadorGrabador::Peticion{Dialogo::TfmVariantesB2B, {.pgeneralId = id}}));
    for (const auto& p : lanzador.peticiones) EXPECT_EQ(p.datos.pgeneralId, id);
    // IdPGeneralPortal commits, so trAux is inactive after the last open.
    EXPECT_FALSE(trAux.isActive());
}

TEST(ArticulosCliente, SinClienteMuestraElMensajeYConUnoAbreConSuNombreEId) {
    FakeUi ui;
    LanzadorGrabador lanzador;
    // Without a customer, the store guard's message is shown and no request reaches the launcher.
    EXPECT_FALSE(AbreArticulosCliente("", 0, ui, lanzador));
    EXPECT_EQ(ui.texts(), std::vector<std::string>{std::string(textos::kTiendaNoAlmacenada)});
    EXPECT_TRUE(AbreArticulosCliente("Ferretería López", 812, ui, lanzador));
    EXPECT_EQ(lanzador.peticiones, (std::vector<LanzadorGrabador::Peticion>{
                                       {Dialogo::TForm7, {.cliente = "Ferretería López", .clienteId = 812}}}));
}

TEST(TitulosDialogos, CadaDialogoTieneSuNombreYSuTitulo) {
    EXPECT_EQ(TituloDialogo(Dialogo::TForm2), "Artículos a sincronizar");
    EXPECT_EQ(TituloDialogo(Dialogo::TfmMnsjClienteEv), "Información ");
    EXPECT_EQ(TituloDialogo(Dialogo::TfmCatalogosML), "Catálogos Mercado Libre");
    EXPECT_EQ(NombreDialogo(Dialogo::TfmVariantesB2B), "TfmVariantesB2B");
    // Walks the integer values from 0 up to the last enumerator, 0 to 15, which covers all 16
    // dialogs because the enumerators take their default contiguous values.
    for (int i = 0; i <= static_cast<int>(Dialogo::TfmVariantesB2B); ++i) {
        EXPECT_FALSE(TituloDialogo(static_cast<Dialogo>(i)).empty()) << i;
        EXPECT_FALSE(NombreDialogo(static_cast<Dialogo>(i)).empty()) << i;
    }
}

}  // namespace
}  // namespace sorvex::configurator::test
