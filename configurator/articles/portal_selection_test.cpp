// The portal's article selection per customer and for the general price list: the option and its
// switch, the selection events and the list they keep in step, "Aceptar", and the general list's
// rebuild.
#include "configurator/articles/portal_selection.h"

#include "configurator/articles/articles_test_support.h"

namespace sorvex::articles::test {
namespace {

const db::Timestamp kPrimera{2026, 3, 1, 9, 30, 0, 0};
const db::Timestamp kSegunda{2026, 3, 2, 17, 45, 10, 0};

class PortalTest : public ArticulosDbTest {
protected:
    // Group "Ferretería" holds the lines Martillos (a1, a2, tracked t1, inactive x1) and Clavos (n1);
    // group "Jardín" holds the line Palas (p1); the line Pinzas (b1) and c1 (no line) are in no group;
    // v1 has status 'V'.
    int64_t ferreteria = 0, jardin = 0, martillos = 0, clavos = 0, palas = 0, pinzas = 0;
    int64_t a1 = 0, a2 = 0, t1 = 0, x1 = 0, n1 = 0, p1 = 0, b1 = 0, c1 = 0, v1 = 0;
    int fechasLeidas = 0;
    db::Timestamp fecha = kPrimera;
    SelectorImportacion selector{ui};
    LogImportacion log{ui, std::filesystem::temp_directory_path()};

    PortalTest() {
        sembrar([&](db::Transaction& tr) {
            ferreteria = seed::lineGroup(tr, "Ferretería");
            jardin = seed::lineGroup(tr, "Jardín");
            martillos = seed::line(tr, "Martillos", ferreteria);
            clavos = seed::line(tr, "Clavos", ferreteria);
            palas = seed::line(tr, "Palas", jardin);
            pinzas = seed::line(tr, "Pinzas");
            a1 = seed::article(tr, {.key = "MAR-1", .name = "Martillo uña", .lineId = martillos});
            a2 = seed::article(tr, {.key = "MAR-2", .name = "Martillo bola", .lineId = martillos});
            t1 = seed::article(tr, {.key = "MAR-S", .name = "Martillo con serie", .lineId = martillos, .tracking = 'S'});
            x1 = seed::article(tr, {.key = "MAR-9", .name = "Martillo viejo", .lineId = martillos, .status = "B"});
            n1 = seed::article(tr, {.key = "CLA-1", .name = "Clavo", .lineId = clavos});
            p1 = seed::article(tr, {.key = "PAL-1", .name = "Pala", .lineId = palas});
            b1 = seed::article(tr, {.key = "PIN-1", .name = "Pinza corte", .lineId = pinzas});
            c1 = seed::article(tr, {.key = "SUE-1", .name = "Suelto"});
            v1 = seed::article(tr, {.key = "VEN-1", .name = "Vendible", .status = "V"});
        });
    }

    std::unique_ptr<SeleccionPortal> abre(Portal portal, int dueno) {
        auto s = std::make_unique<SeleccionPortal>(*con, ui, portal, selector, log);
        if (portal == Portal::Cliente) {
            s->ClienteId = dueno;
            s->NombreCliente = "Ferretería Díaz";
        } else {
            s->PGeneralId = dueno;
        }
        s->fechaServidor = [this](db::Transaction&) {
            ++fechasLeidas;
            return fecha;
        };
        s->Inicializa();
        return s;
    }

    // The general list's option row, committed.
    int listaGeneral(const std::string& opcion) {
        int id = 0;
        sembrar([&](db::Transaction& tr) {
            id = static_cast<int>(seed::newId(tr));
            db::Query q(tr, "INSERT INTO DUNAPORT_PGENERALES (DUNAPORT_PGENERAL_ID, OPCION_SINCRONIZAR) VALUES (:I, :O)");
            q.setParam("I", id);
            q.setParam("O", opcion);
            q.execute();
        });
        return id;
    }

    // The list tab, reopened as entering it does.
    static std::set<int64_t> lista(SeleccionPortal& s) {
        s.RefrescaLista();
        std::set<int64_t> out;
        for (const auto& f : s.listaArt.filas()) out.insert(f.entero("ARTICULO_ID"));
        return out;
    }
    std::set<int64_t> listaConfirmada(const char* tabla, const char* dueno, int id) {
        db::Transaction tr(*con);
        tr.start();
        db::Query q(tr, std::string("SELECT ARTICULO_ID FROM ") + tabla + " WHERE " + dueno + " = :D");
        q.setParam("D", id);
        q.execute();
        std::set<int64_t> out;
        while (q.next()) out.insert(q.field(0).asInt());
        return out;
    }

    // A group or line row by its name, or an article row by its key, posted.
    static bool agregaNombre(SeleccionPortal& s, Rejilla r, const std::string& nombre) {
        ConjuntoFilas& c = s.rejilla(r);
        c.inserta();
        c.pon("NOMBRE", nombre);
        return c.post();
    }
    static bool agregaClave(SeleccionPortal& s, Rejilla r, const std::string& clave) {
        s.rejilla(r).inserta();
        return s.dejaCeldaClave(r, clave);
    }
    // Moves to the row of that article (or group/line name) and deletes it.
    static bool borra(SeleccionPortal& s, Rejilla r, const std::string& columna, const db::Value& valor) {
        ConjuntoFilas& c = s.rejilla(r);
        for (size_t i = 0; i < c.cuantas(); ++i)
            if (c.fila(i).valor(columna) == valor) {
                c.mueveA(static_cast<int>(i));
                return c.borra();
            }
        ADD_FAILURE() << "no row";
        return false;
    }
};

TEST_F(PortalTest, FirstOpeningOfACustomerListsTheCandidatesAndCancelLeavesNothing) {
    auto s = abre(Portal::Cliente, 501);
    EXPECT_TRUE(s->todos());
    EXPECT_FALSE(s->rejillasHabilitadas());
    EXPECT_EQ(lista(*s), (std::set<int64_t>{a1, a2, n1, p1, b1, c1}));
    EXPECT_EQ(escalar(s->transaccion(), "SELECT OPCION_SINCRONIZAR FROM DUNAPORT_CLIENTES WHERE CLIENTE_ID = 501"), "T");
    EXPECT_TRUE(ui.texts().empty());
    s->Cierra();
    db::Transaction tr(*con);
    tr.start();
    EXPECT_EQ(escalar(tr, "SELECT COUNT(*) FROM DUNAPORT_CLIENTES"), "0");
    EXPECT_EQ(escalar(tr, "SELECT COUNT(*) FROM DUNAPORT_CLIENTES_ARTICULOS"), "0");
}

TEST_F(PortalTest, SwitchingTrimsToTheSelectionAndBackAddsTheCandidatesKeepingOtherRows) {
    auto s = abre(Portal::Cliente, 502);
    s->eligeTodos(false);
    EXPECT_TRUE(lista(*s).empty());
    // A group adds the active, not excluded articles of all its lines, tracked ones included.
    ASSERT_TRUE(agregaNombre(*s, Rejilla::Grupos, "Ferretería"));
    EXPECT_EQ(lista(*s), (std::set<int64_t>{a1, a2, t1, n1}));
    s->eligeTodos(true);
    EXPECT_EQ(lista(*s), (std::set<int64_t>{a1, a2, t1, n1, p1, b1, c1}));
    // Back to 'G' with the group: the tracked article is no candidate and stays; the others follow the
    // selection.
    s->eligeTodos(false);
    EXPECT_EQ(lista(*s), (std::set<int64_t>{a1, a2, t1, n1}));
    ASSERT_TRUE(s->Aceptar());
    EXPECT_FALSE(s->todos());
    EXPECT_EQ(listaConfirmada("DUNAPORT_CLIENTES_ARTICULOS", "CLIENTE_ID", 502), (std::set<int64_t>{a1, a2, t1, n1}));
}

TEST_F(PortalTest, ChangingAGroupExcludingAndRestoringFollowTheSelection) {
    auto s = abre(Portal::Cliente, 503);
    s->eligeTodos(false);
    ASSERT_TRUE(agregaNombre(*s, Rejilla::Grupos, "Ferretería"));
    ASSERT_TRUE(agregaNombre(*s, Rejilla::Articulos, "") == false);  // no article: refused
    s->rejilla(Rejilla::Articulos).cancela();
    ASSERT_TRUE(agregaClave(*s, Rejilla::Articulos, "PIN-1"));
    EXPECT_EQ(lista(*s), (std::set<int64_t>{a1, a2, t1, n1, b1}));

    // The group row becomes "Jardín": Ferretería's articles go, Palas' come.
    ConjuntoFilas& g = s->rejilla(Rejilla::Grupos);
    g.mueveA(0);
    s->eligeGrupo("Jardín");
    ASSERT_TRUE(g.post());
    EXPECT_EQ(lista(*s), (std::set<int64_t>{p1, b1}));

    // Excluding removes; deleting the exclusion restores only what the selection still holds,
    // whatever its status.
    ASSERT_TRUE(agregaClave(*s, Rejilla::Excluidos, "PAL-1"));
    ASSERT_TRUE(agregaClave(*s, Rejilla::Excluidos, "SUE-1"));
    EXPECT_EQ(lista(*s), (std::set<int64_t>{b1}));
    ASSERT_TRUE(borra(*s, Rejilla::Excluidos, "ARTICULO_ID", p1));
    ASSERT_TRUE(borra(*s, Rejilla::Excluidos, "ARTICULO_ID", c1));
    EXPECT_EQ(lista(*s), (std::set<int64_t>{p1, b1}));
    ASSERT_TRUE(agregaClave(*s, Rejilla::Articulos, "MAR-9"));  // inactive, chosen singly
    ASSERT_TRUE(agregaClave(*s, Rejilla::Excluidos, "MAR-9"));
    ASSERT_TRUE(borra(*s, Rejilla::Excluidos, "ARTICULO_ID", x1));
    EXPECT_EQ(lista(*s), (std::set<int64_t>{p1, b1, x1}));

    // Under 'T' no selection event touches the list.
    s->eligeTodos(true);
    const auto antes = lista(*s);
    ASSERT_TRUE(borra(*s, Rejilla::Grupos, "GRUPO_LINEA_ID", jardin));
    ASSERT_TRUE(borra(*s, Rejilla::Articulos, "ARTICULO_ID", b1));
    EXPECT_EQ(lista(*s), antes);
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"Indique un artículo  antes de continuar."});
}

TEST_F(PortalTest, DeletingAGroupKeepsWhatALineOrASingleArticleStillSelects) {
    for (Portal portal : {Portal::Cliente, Portal::General}) {
        SCOPED_TRACE(portal == Portal::Cliente ? "cliente" : "general");
        auto s = abre(portal, portal == Portal::Cliente ? 504 : listaGeneral("G"));
        s->eligeTodos(false);
        ASSERT_TRUE(agregaNombre(*s, Rejilla::Grupos, "Ferretería"));
        ASSERT_TRUE(agregaNombre(*s, Rejilla::Lineas, "Clavos"));
        ASSERT_TRUE(agregaClave(*s, Rejilla::Articulos, "MAR-2"));
        ASSERT_TRUE(borra(*s, Rejilla::Grupos, "GRUPO_LINEA_ID", ferreteria));
        EXPECT_EQ(lista(*s), (std::set<int64_t>{a2, n1}));
        s->Cierra();
    }
}

TEST_F(PortalTest, AuditStampsComeFromOneReadingPerOpeningAndAnEditKeepsTheCreation) {
    auto s = abre(Portal::Cliente, 505);
    s->eligeTodos(false);
    ASSERT_TRUE(agregaClave(*s, Rejilla::Articulos, "MAR-1"));
    ASSERT_TRUE(agregaNombre(*s, Rejilla::Lineas, "Pinzas"));
    EXPECT_EQ(fechasLeidas, 1);
    EXPECT_EQ(escalar(s->transaccion(),
                      "SELECT COUNT(*) FROM (SELECT FECHA_HORA_CREACION FROM DUNAPORT_ARTICULOS UNION "
                      "SELECT FECHA_HORA_ULT_MODIF FROM DUNAPORT_ARTICULOS UNION SELECT FECHA_HORA_CREACION "
                      "FROM DUNAPORT_LINEAS_ARTICULOS UNION SELECT FECHA_HORA_ULT_MODIF FROM DUNAPORT_LINEAS_ARTICULOS)"),
              "1");
    fecha = kSegunda;
    ASSERT_TRUE(s->Aceptar());
    EXPECT_EQ(fechasLeidas, 2);
    // The row's article changes: the creation columns stay, the change is stamped with the new reading.
    ConjuntoFilas& a = s->rejilla(Rejilla::Articulos);
    a.mueveA(0);
    ASSERT_TRUE(s->dejaCeldaClave(Rejilla::Articulos, "MAR-2"));
    const FilaDatos& f = a.filaActual();
    EXPECT_EQ(f.entero("ARTICULO_ID"), a2);
    db::Query q(s->transaccion(), "SELECT USUARIO_CREADOR, FECHA_HORA_CREACION, USUARIO_ULT_MODIF, FECHA_HORA_ULT_MODIF "
                                  "FROM DUNAPORT_ARTICULOS");
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(0).asString(), "SYSDBA");
    EXPECT_EQ(q.field(1).asTimestamp(), kPrimera);
    EXPECT_EQ(q.field(2).asString(), "SYSDBA");
    EXPECT_EQ(q.field(3).asTimestamp(), kSegunda);
    EXPECT_EQ(lista(*s), (std::set<int64_t>{a2, b1}));
}

TEST_F(PortalTest, RowChecksAndTheirMessages) {
    auto s = abre(Portal::Cliente, 506);
    s->eligeTodos(false);
    // Posting an article row without article.
    ConjuntoFilas& a = s->rejilla(Rejilla::Articulos);
    a.inserta();
    EXPECT_FALSE(a.post());
    EXPECT_TRUE(a.editando());
    EXPECT_EQ(a.foco(), "dbClaveArt");
    // A second row of the same article.
    a.cancela();
    ASSERT_TRUE(agregaClave(*s, Rejilla::Articulos, "MAR-1"));
    a.inserta();
    EXPECT_TRUE(s->dejaCeldaNombre(Rejilla::Articulos, "Martillo uña"));
    EXPECT_TRUE(a.editando());
    // A key that names no article on the exclusion tab.
    a.cancela();
    s->rejilla(Rejilla::Excluidos).inserta();
    EXPECT_FALSE(s->dejaCeldaClave(Rejilla::Excluidos, "NO-EXISTE"));
    EXPECT_EQ(s->foco(), "dbClaveArt1");
    s->rejilla(Rejilla::Excluidos).cancela();
    // A new article row left without article is dropped by "Aceptar" without a message.
    a.inserta();
    const size_t mensajes = ui.texts().size();
    ASSERT_TRUE(s->Aceptar());
    EXPECT_EQ(ui.texts().size(), mensajes + 1);
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"Indique un artículo  antes de continuar.",
                                                    "El artículo ya se encuentra registrado.",
                                                    "Para buscar la refacción por medio de la clave oprima la tecla F4.",
                                                    "La información se guardo correctamente."}));
    EXPECT_EQ(listaConfirmada("DUNAPORT_ARTICULOS", "CLIENTE_ID", 506), (std::set<int64_t>{a1}));
}

TEST_F(PortalTest, AFailedSaveSaysWhyCommitsNothingAndKeepsTheDialogOpen) {
    disparadorQueFalla("DUNAPORT_LINEAS_ARTICULOS", "BEFORE UPDATE", "1 = 1", "linea rechazada");
    auto s = abre(Portal::Cliente, 507);
    s->eligeTodos(false);
    ASSERT_TRUE(agregaNombre(*s, Rejilla::Lineas, "Pinzas"));
    ConjuntoFilas& l = s->rejilla(Rejilla::Lineas);
    s->eligeLinea("Palas");
    EXPECT_TRUE(l.editando());
    EXPECT_FALSE(s->Aceptar());
    ASSERT_FALSE(ui.texts().empty());
    EXPECT_EQ(ui.texts().back().rfind("Error al guardar datos.\r", 0), 0u) << ui.texts().back();
    EXPECT_NE(ui.texts().back().find("linea rechazada"), std::string::npos);
    EXPECT_TRUE(s->transaccion().isActive());
    EXPECT_EQ(lista(*s), (std::set<int64_t>{b1}));
    s->Cierra();
    EXPECT_TRUE(listaConfirmada("DUNAPORT_CLIENTES_ARTICULOS", "CLIENTE_ID", 507).empty());
}

TEST_F(PortalTest, GeneralListRebuildsAtEveryShowing) {
    const int pg = listaGeneral("");
    auto s = abre(Portal::General, pg);
    // Empty list, empty option: every active article, tracked ones included, and the option 'T'.
    EXPECT_EQ(lista(*s), (std::set<int64_t>{a1, a2, t1, n1, p1, b1, c1}));
    EXPECT_EQ(escalar(s->transaccion(), "SELECT OPCION_SINCRONIZAR FROM DUNAPORT_PGENERALES"), "T");
    const std::string idA1 = escalar(s->transaccion(),
                                     "SELECT DUNAPORT_PGENERAL_ARTICULO_ID FROM DUNAPORT_PGENERALES_ARTICULOS "
                                     "WHERE ARTICULO_ID = " + std::to_string(a1));
    ASSERT_TRUE(s->Aceptar());
    // Deactivated in Ordaxis while the dialog is open: "Aceptar" commits the list as it was, its
    // rebuild drops the article in the new transaction, and closing discards that.
    sembrar([&](db::Transaction& tr) { db::Query(tr, "UPDATE ARTICULOS SET ESTATUS = 'B' WHERE NOMBRE = 'Clavo'").execute(); });
    ASSERT_TRUE(s->Aceptar());
    EXPECT_FALSE(lista(*s).count(n1));
    s->Cierra();
    EXPECT_TRUE(listaConfirmada("DUNAPORT_PGENERALES_ARTICULOS", "DUNAPORT_PGENERAL_ID", pg).count(n1));
    s->Inicializa();
    EXPECT_FALSE(lista(*s).count(n1));
    // A surviving row keeps its id.
    EXPECT_EQ(escalar(s->transaccion(), "SELECT DUNAPORT_PGENERAL_ARTICULO_ID FROM DUNAPORT_PGENERALES_ARTICULOS "
                                        "WHERE ARTICULO_ID = " + std::to_string(a1)),
              idA1);

    // Under 'G': a single selected article stays even inactive; an excluded one leaves at the exclusion
    // and comes back with the next rebuild.
    s->eligeTodos(false);
    ASSERT_TRUE(agregaNombre(*s, Rejilla::Lineas, "Palas"));
    ASSERT_TRUE(agregaClave(*s, Rejilla::Articulos, "CLA-1"));
    ASSERT_TRUE(agregaClave(*s, Rejilla::Articulos, "PIN-1"));
    ASSERT_TRUE(agregaClave(*s, Rejilla::Excluidos, "PIN-1"));
    EXPECT_EQ(lista(*s), (std::set<int64_t>{p1, n1}));
    ASSERT_TRUE(s->Aceptar());
    EXPECT_EQ(lista(*s), (std::set<int64_t>{p1, n1, b1}));
    EXPECT_EQ(escalar(s->transaccion(), "SELECT COUNT(*) FROM DUNAPORT_PGENERALES_ARTICULOS WHERE VALIDADO = 'S'"), "3");
}

TEST_F(PortalTest, GeneralListWithAnUnknownOptionRebuildsEmpty) {
    const int pg = listaGeneral("T");
    auto s = abre(Portal::General, pg);
    ASSERT_FALSE(lista(*s).empty());
    db::Query(s->transaccion(), "UPDATE DUNAPORT_PGENERALES SET OPCION_SINCRONIZAR = 'X'").execute();
    s->lista().BuscarArticulosLocales(pg);
    EXPECT_TRUE(lista(*s).empty());
}

}  // namespace
}  // namespace sorvex::articles::test
