/*
 * Edits which groups, lines, articles and excluded articles a portal owner syncs, in four
 * selection grids plus an article list, all on the one transaction trTrans_. The portal kind picks
 * the table set (TablasLista) whose names fill every SQL text, and kTablas gives each grid its key
 * column, catalog, duplicate index names and message. The hooks installed by configura stamp ids
 * and audit columns before each post and report every insert, removal or key change to
 * ListaArticulos through operacion. Inicializa runs first, restarting the transaction, building
 * lista_, reading the sync option and reopening the grids; GuardaSeleccion then posts and commits
 * under a savepoint.
 */
#include "configurator/articles/portal_selection.h"

#include "configurator/main/principal.h"
#include "shared/gencatid.h"

namespace sorvex::articles {

// A selection grid of the portal dialogs: its table and key (from the table set), the unique index a
// duplicate names in each portal and its message, and the look-up of a group or line cell's name.
struct SeleccionPortal::Tabla {
    // tabla() and id() pick this grid's table and id column from the TablasLista. Excluidos falls
    // through to the value after the switch.
    Rejilla rejilla;
    const char* clave;
    const char* indice[2];  // customer, general list
    const char* duplicado;
    const char* catalogo;   // GRUPOS_LINEAS / LINEAS_ARTICULOS; nullptr for the article grids
    const char* tabla(const TablasLista& t) const {
        switch (rejilla) {
            case Rejilla::Grupos: return t.grupos;
            case Rejilla::Lineas: return t.lineas;
            case Rejilla::Articulos: return t.articulos;
            case Rejilla::Excluidos: break;
        }
        return t.excluidos;
    }
    const char* id(const TablasLista& t) const {
        switch (rejilla) {
            case Rejilla::Grupos: return t.gruposId;
            case Rejilla::Lineas: return t.lineasId;
            case Rejilla::Articulos: return t.articulosId;
            case Rejilla::Excluidos: break;
        }
        return t.excluidosId;
    }
};

namespace {

const char* const kSinArticulo = "Indique un artículo  antes de continuar.";

// The order is used by position: the constructor passes entries 0 to 3 as groups, lines, articles
// and excluded. The hooks keep references to these entries, which live as long as the program.
const SeleccionPortal::Tabla kTablas[] = {
    {Rejilla::Grupos, "GRUPO_LINEA_ID", {"DUNAPORT_GRUPOS_LINEAS_IDX1", "DUNAPORT_PG_GRUPOS_LINEAS_IDX1"},
     "El grupo ya se encuentra registrado.", "GRUPOS_LINEAS"},
    {Rejilla::Lineas, "LINEA_ARTICULO_ID", {"DUNAPORT_LINEAS_ARTICULOS_IDX1", "DUNAPORT_PG_LINEAS_ARTICUL_IDX1"},
     "La línea ya se encuentra registrada.", "LINEAS_ARTICULOS"},
    {Rejilla::Articulos, "ARTICULO_ID", {"DUNAPORT_ARTICULO_IDX1", "DUNAPORT_PG_ARTICULO_IDX1"},
     "El artículo ya se encuentra registrado.", nullptr},
    {Rejilla::Excluidos, "ARTICULO_ID", {"DUNAPORT_ARTICULO_EXCLUIDO_IDX1", "DUNAPORT_PG_ARTICULOS_EXCL_IDX1"},
     "El artículo ya se encuentra registrado.", nullptr},
};

// A selection grid's rows: the creation columns are written only with a new row.
DefinicionConjunto definicion(const TablasLista& t, const SeleccionPortal::Tabla& g) {
    // Group and line grids take NOMBRE from their catalog join and sort by it. Article grids take
    // the name from ARTICULOS and the key from GET_CLAVE_ART, sorting by name and then column 9,
    // the CLAVE_ARTICULO column. The update list leaves out the creator columns.
    const std::string tabla = g.tabla(t), id = g.id(t);
    std::string select = "SELECT Z." + id + ", Z." + g.clave + ", Z." + t.dueno +
                         ", Z.USUARIO_CREADOR, Z.FECHA_HORA_CREACION, Z.USUARIO_ULT_MODIF, Z.FECHA_HORA_ULT_MODIF, ";
    if (g.catalogo)
        select += std::string("C.NOMBRE FROM ") + tabla + " Z JOIN " + g.catalogo + " C ON C." + g.clave + " = Z." +
                  g.clave + " WHERE Z." + t.dueno + " = :DUENO ORDER BY C.NOMBRE";
    else
        select += "A.NOMBRE, (SELECT K.CLAVE_ARTICULO FROM GET_CLAVE_ART(Z.ARTICULO_ID) K) AS CLAVE_ARTICULO FROM " +
                  tabla + " Z JOIN ARTICULOS A ON A.ARTICULO_ID = Z.ARTICULO_ID WHERE Z." + t.dueno +
                  " = :DUENO ORDER BY A.NOMBRE, 9";
    std::vector<std::string> insertadas = {id, g.clave, t.dueno, "USUARIO_CREADOR", "FECHA_HORA_CREACION",
                                           "USUARIO_ULT_MODIF", "FECHA_HORA_ULT_MODIF"};
    return {select, tabla, id, insertadas, {g.clave, t.dueno, "USUARIO_ULT_MODIF", "FECHA_HORA_ULT_MODIF"}, true};
}

// sqlDeTablas fills {LISTA_ID}, {LISTA} and {DUENO} from the table set. The definition names no
// table and no columns to write.
DefinicionConjunto definicionLista(const TablasLista& t) {
    return {sqlDeTablas(t, "SELECT C.{LISTA_ID}, C.ARTICULO_ID, A.NOMBRE, "
                           "(SELECT K.CLAVE_ARTICULO FROM GET_CLAVE_ART(C.ARTICULO_ID) K) AS CLAVE_ARTICULO "
                           "FROM {LISTA} C JOIN ARTICULOS A ON A.ARTICULO_ID = C.ARTICULO_ID "
                           "WHERE C.{DUENO} = :DUENO ORDER BY A.NOMBRE"),
            "", t.listaId, {}, {}, false};
}

}  // namespace

SeleccionPortal::SeleccionPortal(db::Connection& conexion, ui::UiServices& ui, Portal portal,
                                 SelectorImportacion& selector, LogImportacion& log)
    : conexion_(conexion),
      ui_(ui),
      portal_(portal),
      t_(portal == Portal::Cliente ? kTablasPortalCliente : kTablasPortalGeneral),
      trTrans_(std::make_unique<db::Transaction>(conexion, configurator::opcionesTransaccion())),
      gruposLineas(*trTrans_, definicion(t_, kTablas[0])),
      lineasArt(*trTrans_, definicion(t_, kTablas[1])),
      articulos(*trTrans_, definicion(t_, kTablas[2])),
      articulosExc(*trTrans_, definicion(t_, kTablas[3])),
      listaArt(*trTrans_, definicionLista(t_)),
      selector_(selector),
      log_(log) {
    // The upper-cased user name is read once for the audit columns, and each grid gets its hooks
    // from its own kTablas entry.
    usuario_ = usuarioMayusculas(conexion_);
    for (const Tabla& t : kTablas) configura(rejilla(t.rejilla), t);
}

std::string SeleccionPortal::sql(std::string texto) const { return sqlDeTablas(t_, std::move(texto)); }

ConjuntoFilas& SeleccionPortal::rejilla(Rejilla r) {
    switch (r) {
        case Rejilla::Grupos: return gruposLineas;
        case Rejilla::Lineas: return lineasArt;
        case Rejilla::Articulos: return articulos;
        case Rejilla::Excluidos: break;
    }
    return articulosExc;
}

// Reports a change for the grid's kind: modo "I" on insert and "E" on removal. The id is narrowed
// to int, and saliente is the row id of the outgoing entry; the excluded-articles call takes none.
bool SeleccionPortal::operacion(const Tabla& t, const std::string& modo, int64_t id, std::optional<int64_t> saliente) {
    const int i = static_cast<int>(id);
    switch (t.rejilla) {
        case Rejilla::Grupos: return lista_->RegistrarDatosG(modo, i, dueno(), saliente);
        case Rejilla::Lineas: return lista_->RegistrarDatosL(modo, i, dueno(), saliente);
        case Rejilla::Articulos: return lista_->RegistrarDatosA(modo, i, dueno(), saliente);
        case Rejilla::Excluidos: break;
    }
    return lista_->RegistrarDatosAE(modo, i, dueno());
}

// Returns the id of the first row with that NOMBRE, or 0 when none matches.
int64_t SeleccionPortal::idPorNombre(const char* tabla, const char* id, const std::string& nombre) {
    db::Query q(*trTrans_, std::string("SELECT FIRST 1 ") + id + " FROM " + tabla + " WHERE NOMBRE = :NOMBRE");
    q.setParam("NOMBRE", nombre);
    q.execute();
    return q.next() ? q.field(0).asInt() : 0;
}

void SeleccionPortal::configura(ConjuntoFilas& c, const Tabla& t) {
    c.antesDePost = [this, &t](FilaDatos& fila, const FilaDatos& anterior, bool nueva) {
        if (todos_) return;
        if (!t.catalogo && fila.entero("ARTICULO_ID") < 1) {
            ui_.information(kSinArticulo);
            throw PostCancelado(kSinArticulo, celdaArticulo(t.rejilla, true));
        }
        // A row counts as new when the grid says so or when its id is still zero.
        if (nueva || fila.entero(t.id(t_)) == 0) {
            fila.pon(t.id(t_), GenCatId(*trTrans_));
            fila.pon("USUARIO_CREADOR", usuario_);
            fila.pon("FECHA_HORA_CREACION", sello_);
        }
        fila.pon(t_.dueno, static_cast<int64_t>(dueno()));
        // A group or line cell holds a name; the row takes the id of the first entry of that name.
        if (t.catalogo) fila.pon(t.clave, idPorNombre(t.catalogo, t.clave, fila.texto("NOMBRE")));
        fila.pon("USUARIO_ULT_MODIF", usuario_);
        // sello_ is read once by Inicializa, so every row posted in a session shares one stamp.
        fila.pon("FECHA_HORA_ULT_MODIF", sello_);
        if (anterior.tiene(t.clave) && !anterior.esNulo(t.clave) && anterior.entero(t.clave) != fila.entero(t.clave))
            operacion(t, "E", anterior.entero(t.clave), anterior.entero(t.id(t_)));
    };
    c.despuesDePost = [this, &t](const FilaDatos& fila) {
        if (!todos_) operacion(t, "I", fila.entero(t.clave), std::nullopt);
    };
    c.antesDeBorrar = [this, &t](const FilaDatos& fila) {
        if (!todos_) operacion(t, "E", fila.entero(t.clave), fila.entero(t.id(t_)));
    };
    // A database error that names this grid's unique index for the current portal becomes the
    // grid's duplicate message and a PostCancelado. Any other error is left alone.
    c.errorDePost = [this, &t](const db::Error& e) {
        if (todos_) return;
        if (std::string(e.what()).find(t.indice[portal_ == Portal::Cliente ? 0 : 1]) != std::string::npos) {
            ui_.information(t.duplicado);
            throw PostCancelado(t.duplicado);
        }
    };
}

void SeleccionPortal::Inicializa() {
    if (trTrans_->isActive()) trTrans_->rollback();
    trTrans_->start();
    lista_ = std::make_unique<ListaArticulos>(ListaArticulos::Entorno{
        .tr = *trTrans_,
        .avisar = [this](const std::string& m) { ui_.information("Error al insertar datos.\r" + m); },
        .ahora = nullptr,
        .variantesEnTodos = true,
        .validadoAlInsertar = true,
        .tablas = &t_,
    });
    // The list counts as complete for the customer portal; for the general portal
    // BuscarArticulosLocales decides.
    listaCompleta_ = portal_ != Portal::General || lista_->BuscarArticulosLocales(dueno());

    // The stamp and the catalogs are loaded before the grids open, so the hooks and name lists are
    // ready for the first edit.
    sello_ = fechaServidor(*trTrans_);
    auto nombres = [this](const char* texto) {
        std::vector<OpcionNombre> out;
        db::Query q(*trTrans_, texto);
        q.execute();
        while (q.next()) out.push_back({q.field(0).asInt(), q.field(1).asString()});
        return out;
    };
    grupos_ = nombres("SELECT GRUPO_LINEA_ID, NOMBRE FROM GRUPOS_LINEAS");
    lineas_ = nombres("SELECT LINEA_ARTICULO_ID, NOMBRE FROM LINEAS_ARTICULOS");
    const Parametros duenoParam = {{"DUENO", static_cast<int64_t>(dueno())}};
    for (ConjuntoFilas* c : {&gruposLineas, &lineasArt, &articulos, &articulosExc, &listaArt}) c->abre(duenoParam);

    std::optional<std::string> guardada = opcionGuardada();
    // A customer account with no row gets one with an empty option, which the next step treats
    // like "T".
    if (!guardada && portal_ == Portal::Cliente) {
        db::Query q(*trTrans_, "INSERT INTO DUNAPORT_CLIENTES (DUNAPORT_CLIENTE_ID, CLIENTE_ID, OPCION_SINCRONIZAR) "
                               "VALUES (:ID, :CLIENTE_ID, '')");
        q.setParam("ID", GenCatId(*trTrans_));
        q.setParam("CLIENTE_ID", ClienteId);
        q.execute();
    }
    const std::string opcion = guardada.value_or("");
    if (opcion == "T" || opcion.empty())
        eligeTodos(true);
    else if (opcion == "G")
        eligeTodos(false);
    AplicaOpcion();
}

std::optional<std::string> SeleccionPortal::opcionGuardada() {
    db::Query q(*trTrans_, sql("SELECT OPCION_SINCRONIZAR FROM {CUENTAS} WHERE {DUENO} = :DUENO"));
    q.setParam("DUENO", dueno());
    q.execute();
    if (!q.next()) return std::nullopt;
    return q.field(0).asString();
}

void SeleccionPortal::escribeOpcion(const std::string& opcion) {
    db::Query q(*trTrans_, sql("UPDATE {CUENTAS} SET OPCION_SINCRONIZAR = :O WHERE {DUENO} = :DUENO"));
    q.setParam("O", opcion);
    q.setParam("DUENO", dueno());
    q.execute();
}

void SeleccionPortal::eligeTodos(bool todos) {
    cambiaOpcion(*trTrans_, todos_, todos, [this] { AplicaOpcion(); });
}

// ListaArticulos is switched only when the stored option differs from the current mode, so
// applying the same mode twice calls neither CambiaAGrupo nor CambiaATodos. The option is written
// and the list reloaded either way.
void SeleccionPortal::AplicaOpcion() {
    const std::string elegida = todos_ ? "T" : "G";
    if (opcionGuardada().value_or("") != elegida) {
        if (elegida == "G")
            lista_->CambiaAGrupo(dueno());
        else
            lista_->CambiaATodos(dueno());
    }
    escribeOpcion(elegida);
    RefrescaLista();
}

void SeleccionPortal::RefrescaLista() { listaArt.abre({{"DUENO", static_cast<int64_t>(dueno())}}); }

bool SeleccionPortal::GuardaSeleccion() {
    db::Transaction& tr = *trTrans_;
    tr.savepoint("Guardar");
    // A refused post has shown its own message; the save ends there.
    auto postea = [](ConjuntoFilas& c) { return !c.editando() || c.post(); };
    // The current row of a grid left without its group, line or article is dropped.
    auto descarta = [](ConjuntoFilas& c, const char* clave) {
        if (!c.vacio() && c.filaActual().entero(clave) == 0) c.borra();
    };
    try {
        bool bien = true;
        // The first post of a group or line grid lets antesDePost turn the chosen name into an id.
        // A name with no match leaves a zero key, which descarta then deletes before a second
        // post.
        for (auto* c : {&gruposLineas, &lineasArt}) {
            const char* clave = c == &gruposLineas ? "GRUPO_LINEA_ID" : "LINEA_ARTICULO_ID";
            bien = bien && postea(*c);
            if (bien) descarta(*c, clave);
            bien = bien && postea(*c);
        }
        // Article grids are trimmed and then posted. Once a step fails, bien skips every later
        // post.
        for (auto* c : {&articulos, &articulosExc}) {
            if (bien) descarta(*c, "ARTICULO_ID");
            bien = bien && postea(*c);
        }
        if (!bien) {
            tr.rollbackToSavepoint("Guardar");
            return false;
        }
        // The commit runs only while the transaction is still active.
        if (tr.isActive()) tr.commit();
        return true;
    } catch (const std::exception& e) {
        if (tr.isActive()) {
            try {
                tr.rollbackToSavepoint("Guardar");
            } catch (const std::exception&) {
                // The box below names the first failure.
            }
        }
        ui_.information(std::string("Error al guardar datos.\r") + e.what());
        return false;
    }
}

// listaCompleta_ is read before Inicializa recomputes it. The message reports a complete list only
// when it was complete both before and after the reload.
bool SeleccionPortal::Aceptar() {
    if (!GuardaSeleccion()) return false;
    const bool completa = listaCompleta_;
    Inicializa();
    ui_.information(textoAceptado(completa && listaCompleta_));
    return true;
}

// Drops uncommitted changes and closes every grid, the list included.
void SeleccionPortal::Cierra() {
    if (trTrans_->isActive()) trTrans_->rollback();
    for (ConjuntoFilas* c : {&gruposLineas, &lineasArt, &articulos, &articulosExc, &listaArt}) c->cierra();
}

// Puts the current row in edit mode when needed and writes only the name; idPorNombre resolves the
// id at post time.
void SeleccionPortal::eligeGrupo(const std::string& nombre) {
    if (!gruposLineas.editando()) gruposLineas.edita();
    gruposLineas.filaActual().pon("NOMBRE", nombre);
}

void SeleccionPortal::eligeLinea(const std::string& nombre) {
    if (!lineasArt.editando()) lineasArt.edita();
    lineasArt.filaActual().pon("NOMBRE", nombre);
}

// Shared handling for leaving an article cell, by key when porClave is set and by name otherwise;
// foco_ is passed along to the helper.
bool SeleccionPortal::dejaCelda(Rejilla r, const std::string& texto, bool porClave) {
    return dejaCeldaArticulo(*trTrans_, ui_, rejilla(r), r, texto, porClave, foco_);
}

bool SeleccionPortal::dejaCeldaClave(Rejilla r, const std::string& texto) { return dejaCelda(r, texto, true); }
bool SeleccionPortal::dejaCeldaNombre(Rejilla r, const std::string& texto) { return dejaCelda(r, texto, false); }

}  // namespace sorvex::articles
