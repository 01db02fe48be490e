/*
 * Backs an account's article-selection screen, keyed by TiendaLineaId. Four editable grids
 * (groups, lines, articles and excluded articles) and two lists (listaArt and listaLinea) all read
 * and write through the one transaction trTrans_. Inicializa restarts that transaction and
 * GuardaSeleccion commits it. configura gives each grid's ConjuntoFilas hooks, driven by its
 * kTablas entry. These hooks fill in ids and audit columns, refuse duplicates and variant
 * articles, and send the inserts and deletes to ListaArticulos through operacion. The free helpers
 * resolve a typed key or name to an article. lista_ only exists once Inicializa has run, so that
 * call must come before any edit.
 */
#include "configurator/articles/selection.h"

#include <algorithm>
#include <cctype>

#include "configurator/main/principal.h"
#include "platform/text/characters.h"
#include "shared/gencatid.h"
#include "shared/store_codes.h"

namespace sorvex::articles {

namespace {

const char* const kPregunta =
    "Cambio la configuración se eliminaran las imágenes registradas con anterioridad. ¿Desea continuar?";
const char* const kVariante =
    "No se puede eliminar de la lista el artículo seleccionado debido a que pertenece a una variante.";

// The fourth field lists all seven columns and the fifth the same columns without the id; listaArt
// and listaLinea pass an empty fourth field and false instead.
DefinicionConjunto seleccion(const char* tabla, const char* id, const char* clave, const std::string& select) {
    std::vector<std::string> columnas = {id, clave, "TIENDA_LINEA_ID", "USUARIO_CREADOR", "FECHA_HORA_CREACION",
                                         "USUARIO_ULT_MODIF", "FECHA_HORA_ULT_MODIF"};
    return {select, tabla, id, columnas, {columnas.begin() + 1, columnas.end()}, true};
}

// Column 9 of this select is CLAVE_ARTICULO, so articles with the same name are ordered by their
// key.
std::string selectArticulos(const char* tabla, const char* id) {
    return std::string("SELECT Z.") + id +
           ", Z.ARTICULO_ID, Z.TIENDA_LINEA_ID, Z.USUARIO_CREADOR, Z.FECHA_HORA_CREACION, "
           "Z.USUARIO_ULT_MODIF, Z.FECHA_HORA_ULT_MODIF, A.NOMBRE, "
           "(SELECT K.CLAVE_ARTICULO FROM GET_CLAVE_ART(Z.ARTICULO_ID) K) AS CLAVE_ARTICULO "
           "FROM " + tabla + " Z JOIN ARTICULOS A ON A.ARTICULO_ID = Z.ARTICULO_ID "
           "WHERE Z.TIENDA_LINEA_ID = :TIENDA_LINEA_ID ORDER BY A.NOMBRE, 9";
}

}  // namespace

// duration_cast truncates, so a point 1.9 s past the epoch becomes 1 s.
db::Timestamp aTimestamp(ui::TimePoint t) {
    return db::Timestamp::fromSeconds(
        std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
}

// A selection grid: its table, key, messages and list operation.
struct SeleccionArticulos::Tabla {
    Rejilla rejilla;
    const char* tabla;
    const char* id;
    const char* clave;
    const char* foco;           // the cell a missing key sends the focus to
    const char* eligeAntes;     // select-first message
    const char* registrado;     // "El grupo " ... " ya se encuentra registrado."
    const char* fin;
    const char* indice;         // the unique index a duplicate of another attachment names
    const char* duplicado;      // its message
};

namespace {

// configura captures these entries by reference inside the hooks, which works because the array is
// static. Both article grids use ARTICULO_ID as the key column but different tables and focus
// cells.
const SeleccionArticulos::Tabla kTablas[] = {
    {Rejilla::Grupos, "ZELTAR_GRUPOS_LINEAS", "ZELTAR_GRUPO_LINEA_ID", "GRUPO_LINEA_ID", "dblkpcGruposLineas",
     "Seleccione el grupo de líneas antes de continuar.", "El grupo ", " ya se encuentra registrado.",
     "ZELTAR_GRUPOS_LINEAS_IDX1", "El grupo ya se encuentra registrado."},
    {Rejilla::Lineas, "ZELTAR_LINEAS_ARTICULOS", "ZELTAR_LINEA_ARTICULO_ID", "LINEA_ARTICULO_ID", "dblkpcLineasArt",
     "Seleccione la línea de artículos antes de continuar.", "La línea ", " ya se encuentra registrada.",
     "ZELTAR_LINEAS_ARTICULOS_IDX1", "La línea ya se encuentra registrada."},
    {Rejilla::Articulos, "ZELTAR_ARTICULOS", "ZELTAR_ARTICULO_ID", "ARTICULO_ID", "dbNombreArt",
     "Seleccione un artículo antes de continuar.", "El artículo ", " ya se encuentra registrado.",
     "ZELTAR_ARTICULOS_IDX1", "El artículo ya se encuentra registrado."},
    {Rejilla::Excluidos, "ZELTAR_ARTICULOS_EXCLUIDOS", "ZELTAR_ARTICULO_EXC_ID", "ARTICULO_ID", "dbNombreArt1",
     "Seleccione un artículo antes de continuar.", "El artículo ", " ya se encuentra registrado.",
     "ZELTAR_ARTICULOS_EXCLUIDOS_IDX1", "El artículo ya se encuentra registrado."},
};

}  // namespace

// The time is parsed with a placeholder date only to take its hour, minute and second. If HORA
// does not parse, FECHA's own time stays; with no row at all the result is a default Timestamp.
db::Timestamp leeFechaServidor(db::Transaction& tr) {
    db::Query q(tr, "SELECT FECHA, HORA FROM FECHA_SERVIDOR");
    q.execute();
    if (!q.next()) return {};
    db::Timestamp t = q.field("FECHA").asTimestamp();
    if (const auto hora = db::Timestamp::parse("2000-01-01 " + q.field("HORA").asString())) {
        t.hour = hora->hour;
        t.minute = hora->minute;
        t.second = hora->second;
    }
    return t;
}

std::string usuarioMayusculas(const db::Connection& conexion) {
    std::string s = conexion.params().user;
    // The unsigned char cast keeps bytes above 127 inside the range std::toupper accepts.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// For "NOMBRE" this gives "CAST(:NOMBRE AS VARCHAR(n))" with n = kLargoTecleado, so the parameter
// is typed by the text's length rather than by the column it is compared with.
std::string parametroTecleado(const char* nombre) {
    return "CAST(:" + std::string(nombre) + " AS VARCHAR(" + std::to_string(kLargoTecleado) + "))";
}

// Callers treat text that fails this check as matching nothing, without sending it to the
// database.
bool cabeTecleado(const std::string& texto) { return text::CuentaCaracteres(texto) <= kLargoTecleado; }

// Looks up an exact key or an exact name. The typed text is kept as the key (by key) or the name
// (by name), and the other half is filled in from the database. When nothing matches, articuloId
// keeps its default, and dejaCeldaArticulo reads a value below 1 as not found.
ArticuloCelda resuelveCelda(db::Transaction& tr, const std::string& texto, bool porClave) {
    ArticuloCelda r;
    if (porClave) {
        r.clave = texto;
        if (!cabeTecleado(texto)) return r;
        {
            db::Query q(tr, "SELECT ARTICULO_ID FROM CLAVES_ARTICULOS WHERE CLAVE_ARTICULO = " +
                                parametroTecleado("CLAVE_ARTICULO"));
            q.setParam("CLAVE_ARTICULO", texto);
            q.execute();
            if (!q.next()) return r;
            r.articuloId = q.field(0).asInt();
        }
        // If the article row is missing, the typed key also serves as the name.
        r.nombre = texto;
        db::Query q(tr, "SELECT NOMBRE FROM ARTICULOS WHERE ARTICULO_ID = :A");
        q.setParam("A", r.articuloId);
        q.execute();
        if (q.next()) r.nombre = q.field(0).asString();
        return r;
    }
    r.nombre = texto;
    if (!cabeTecleado(texto)) return r;
    {
        db::Query q(tr, "SELECT UNIDAD_VENTA, ARTICULO_ID, NOMBRE FROM ARTICULOS WHERE NOMBRE = " +
                            parametroTecleado("NOMBRE"));
        q.setParam("NOMBRE", texto);
        q.execute();
        // When several articles share the name, only the first row read is used.
        if (!q.next()) return r;
        r.articuloId = q.field("ARTICULO_ID").asInt();
    }
    db::Query q(tr, "SELECT CLAVE_ARTICULO FROM GET_CLAVE_ART(:ARTICULO_ID)");
    q.setParam("ARTICULO_ID", r.articuloId);
    q.execute();
    // An article with no key leaves r.clave empty.
    if (q.next()) r.clave = q.field(0).asString();
    return r;
}

// Finds one article whose name equals nombre or that has a key equal to clave, and returns its id
// and status. The LEFT JOIN lets a keyless article still match by name. If either text is too
// long, the result is empty and no query runs.
ArticuloDeLibro buscaArticuloDeLibro(db::Transaction& tr, const std::string& clave, const std::string& nombre) {
    if (!cabeTecleado(nombre) || !cabeTecleado(clave)) return {};
    db::Query q(tr, "SELECT FIRST 1 A.ARTICULO_ID, A.ESTATUS FROM ARTICULOS A "
                    "LEFT JOIN CLAVES_ARTICULOS C ON C.ARTICULO_ID = A.ARTICULO_ID "
                    "WHERE A.NOMBRE = " + parametroTecleado("NOMBRE") +
                    " OR C.CLAVE_ARTICULO = " + parametroTecleado("CLAVE"));
    // A cell longer than any key or name is bound as null, which equals nothing.
    q.setParam("NOMBRE", cabeTecleado(nombre) ? db::Value(nombre) : db::Value{});
    q.setParam("CLAVE", cabeTecleado(clave) ? db::Value(clave) : db::Value{});
    q.execute();
    if (!q.next()) return {};
    return {q.field("ARTICULO_ID").asInt(), q.field("ESTATUS").asString()};
}

// Called when a grid cell holding a key or a name is left. An unresolved text shows an F4 hint,
// puts that cell's name in foco, returns false and leaves the row as it was. A resolved one writes
// the id, name and key and posts, which runs the hooks from configura; the set is refreshed only
// if the post succeeded.
bool dejaCeldaArticulo(db::Transaction& tr, ui::UiServices& ui, ConjuntoFilas& c, Rejilla r, const std::string& texto,
                       bool porClave, std::string& foco) {
    // foco stays empty unless a failure names the cell to return to.
    foco.clear();
    if (texto.empty()) {
        // An emptied cell (or a search given up) takes the article out of the row, and the key and name
        // with it: a key left on view over a row without its article would be dropped by "Aceptar"
        // without a word.
        c.edita();
        c.filaActual().ponNulo("ARTICULO_ID");
        c.filaActual().pon("CLAVE_ARTICULO", std::string());
        c.filaActual().pon("NOMBRE", std::string());
        return true;
    }
    const ArticuloCelda a = resuelveCelda(tr, texto, porClave);
    if (a.articuloId < 1) {
        ui.information(porClave ? "Para buscar la refacción por medio de la clave oprima la tecla F4."
                                : "Para buscar la refacción por medio del nombre oprima la tecla F4.");
        foco = celdaArticulo(r, porClave);
        return false;
    }
    c.edita();
    c.filaActual().pon("ARTICULO_ID", a.articuloId);
    c.filaActual().pon("NOMBRE", a.nombre);
    c.filaActual().pon("CLAVE_ARTICULO", a.clave);
    if (c.post()) c.refresca();
    return true;
}

// The second text applies when ListaArticulos reported an incomplete build.
const char* textoAceptado(bool listaCompleta) {
    return listaCompleta ? "La información se guardo correctamente."
                         : "La información se guardó, pero la lista de artículos no se pudo actualizar por completo. "
                           "Oprima Aceptar de nuevo para completarla.";
}

const char* celdaArticulo(Rejilla r, bool porClave) {
    const bool excl = r == Rejilla::Excluidos;
    // The excluded grid by key gives "dbClaveArt1"; any other grid by name gives "dbNombreArt".
    return porClave ? (excl ? "dbClaveArt1" : "dbClaveArt") : (excl ? "dbNombreArt1" : "dbNombreArt");
}

// Every store gets the key and name columns; Mercado Libre adds a category column and an option
// column, Shopify adds a product-type column; local images only for store "G".
VistaTienda vistaDe(const std::string& tienda) {
    VistaTienda v;
    v.columnas = {{"CLAVE_ARTICULO", 20, "Artículo"}, {"NOMBRE", 70, "Nombre"}};
    if (esMercadoLibre(tienda)) {
        v.columnas.push_back({"CLAVE_CATEGORIA", 20, "Categoría"});
        v.columnas.push_back({"OPCION", 3, "..."});
        v.panelCategorias = true;
        v.botonClaves = true;
    } else if (esShopify(tienda)) {
        v.columnas.push_back({"CLASIFICADOR", 20, "Tipo de producto"});
        v.parametrosShopify = true;
        v.alturaPanel8 = 138;
        v.botonClaves = true;
        v.listaLineas = true;
    }
    v.imagenesLocales = tienda == "G";
    return v;
}

// Every row set is bound to *trTrans_, so all grid edits go into the transaction Inicializa
// restarts.
SeleccionArticulos::SeleccionArticulos(db::Connection& conexion, ui::UiServices& ui)
    : conexion_(conexion),
      ui_(ui),
      trTrans_(std::make_unique<db::Transaction>(conexion, configurator::opcionesTransaccion())),
      trAux_(std::make_unique<db::Transaction>(conexion, configurator::opcionesTransaccion())),
      gruposLineas(*trTrans_,
                   seleccion("ZELTAR_GRUPOS_LINEAS", "ZELTAR_GRUPO_LINEA_ID", "GRUPO_LINEA_ID",
                             "SELECT Z.ZELTAR_GRUPO_LINEA_ID, Z.GRUPO_LINEA_ID, Z.TIENDA_LINEA_ID, Z.USUARIO_CREADOR, "
                             "Z.FECHA_HORA_CREACION, Z.USUARIO_ULT_MODIF, Z.FECHA_HORA_ULT_MODIF, G.NOMBRE "
                             "FROM ZELTAR_GRUPOS_LINEAS Z JOIN GRUPOS_LINEAS G ON G.GRUPO_LINEA_ID = Z.GRUPO_LINEA_ID "
                             "WHERE Z.TIENDA_LINEA_ID = :TIENDA_LINEA_ID ORDER BY G.NOMBRE")),
      lineasArt(*trTrans_,
                seleccion("ZELTAR_LINEAS_ARTICULOS", "ZELTAR_LINEA_ARTICULO_ID", "LINEA_ARTICULO_ID",
                          "SELECT Z.ZELTAR_LINEA_ARTICULO_ID, Z.LINEA_ARTICULO_ID, Z.TIENDA_LINEA_ID, Z.USUARIO_CREADOR, "
                          "Z.FECHA_HORA_CREACION, Z.USUARIO_ULT_MODIF, Z.FECHA_HORA_ULT_MODIF, L.NOMBRE "
                          "FROM ZELTAR_LINEAS_ARTICULOS Z "
                          "JOIN LINEAS_ARTICULOS L ON L.LINEA_ARTICULO_ID = Z.LINEA_ARTICULO_ID "
                          "WHERE Z.TIENDA_LINEA_ID = :TIENDA_LINEA_ID ORDER BY L.NOMBRE")),
      articulos(*trTrans_, seleccion("ZELTAR_ARTICULOS", "ZELTAR_ARTICULO_ID", "ARTICULO_ID",
                                     selectArticulos("ZELTAR_ARTICULOS", "ZELTAR_ARTICULO_ID"))),
      articulosExc(*trTrans_, seleccion("ZELTAR_ARTICULOS_EXCLUIDOS", "ZELTAR_ARTICULO_EXC_ID", "ARTICULO_ID",
                                        selectArticulos("ZELTAR_ARTICULOS_EXCLUIDOS", "ZELTAR_ARTICULO_EXC_ID"))),
      listaArt(*trTrans_,
               {"SELECT C.ZELTAR_CATEGORIA_ARTICULO_ID, C.ARTICULO_ID, C.CLAVE_CATEGORIA, C.CLASIFICADOR, "
                "C.PARAMETRO1, C.FECHA_HORA_ULT_MODIF, A.NOMBRE, "
                "(SELECT K.CLAVE_ARTICULO FROM GET_CLAVE_ART(C.ARTICULO_ID) K) AS CLAVE_ARTICULO, "
                "(SELECT FIRST 1 M.OPCION FROM ZELTAR_MERCLIBRE_CATEGORIAS M "
                " WHERE M.CLAVE_CATEGORIA = C.CLAVE_CATEGORIA) AS OPCION "
                "FROM ZELTAR_CATEGORIAS_ARTICULOS C JOIN ARTICULOS A ON A.ARTICULO_ID = C.ARTICULO_ID "
                "WHERE C.TIENDA_LINEA_ID = :TIENDA_LINEA_ID ORDER BY A.NOMBRE",
                "ZELTAR_CATEGORIAS_ARTICULOS",
                "ZELTAR_CATEGORIA_ARTICULO_ID",
                {},
                {"CLAVE_CATEGORIA", "CLASIFICADOR", "PARAMETRO1", "FECHA_HORA_ULT_MODIF"},
                false}),
      listaLinea(*trTrans_, {"SELECT C.ZELTAR_CATEGORIA_LINEA_ID, C.LINEA_ARTICULO_ID, C.INFO_ADICIONAL_1, L.NOMBRE "
                             "FROM ZELTAR_CATEGORIAS_LINEAS C "
                             "JOIN LINEAS_ARTICULOS L ON L.LINEA_ARTICULO_ID = C.LINEA_ARTICULO_ID "
                             "WHERE C.TIENDA_LINEA_ID = :TIENDA_LINEA_ID ORDER BY L.NOMBRE",
                             "ZELTAR_CATEGORIAS_LINEAS",
                             "ZELTAR_CATEGORIA_LINEA_ID",
                             {},
                             {"INFO_ADICIONAL_1"},
                             false}) {
    // relojEstacion follows the workstation clock; relojServidor asks the database, and sello and
    // the listaArt hook use it for audit stamps.
    relojEstacion = [this] { return aTimestamp(ui_.now()); };
    relojServidor = [this] { return db::serverNow(*trTrans_); };
    usuario_ = usuarioMayusculas(conexion_);
    // Each of the four grids gets its hooks from its own kTablas entry.
    for (const Tabla& t : kTablas) configura(rejilla(t.rejilla), t);
    // listaArt gets only a server-time stamp on each post, with no id, user or duplicate checks.
    listaArt.antesDePost = [this](FilaDatos& fila, const FilaDatos&, bool) {
        fila.pon("FECHA_HORA_ULT_MODIF", relojServidor());
    };
}

ConjuntoFilas& SeleccionArticulos::rejilla(Rejilla r) {
    switch (r) {
        case Rejilla::Grupos: return gruposLineas;
        case Rejilla::Lineas: return lineasArt;
        case Rejilla::Articulos: return articulos;
        case Rejilla::Excluidos: break;
    }
    // Excluidos and any value outside the enum both fall through to the excluded grid.
    return articulosExc;
}

// Sends "I" (insert) or "E" (delete) for one id to the ListaArticulos method of the grid. saliente
// carries the outgoing row's id on deletes; the id is narrowed to int, and the excluded list takes
// no saliente.
bool SeleccionArticulos::operacion(const Tabla& t, const std::string& modo, int64_t id,
                                   std::optional<int64_t> saliente) {
    const int i = static_cast<int>(id);
    switch (t.rejilla) {
        case Rejilla::Grupos: return lista_->RegistrarDatosG(modo, i, TiendaLineaId, saliente);
        case Rejilla::Lineas: return lista_->RegistrarDatosL(modo, i, TiendaLineaId, saliente);
        case Rejilla::Articulos: return lista_->RegistrarDatosA(modo, i, TiendaLineaId, saliente);
        case Rejilla::Excluidos: break;
    }
    return lista_->RegistrarDatosAE(modo, i, TiendaLineaId);
}

void SeleccionArticulos::configura(ConjuntoFilas& c, const Tabla& t) {
    c.antesDePost = [this, &t](FilaDatos& fila, const FilaDatos& anterior, bool) {
        // Changing an exclusion's article takes the old one out of the exclusions, as a delete does.
        if (t.rejilla == Rejilla::Excluidos && anterior.tiene(t.clave) && !anterior.esNulo(t.clave) &&
            anterior.entero(t.clave) != fila.entero(t.clave))
            rehusaSiVariante(anterior.entero(t.clave));
        if (todos_) return;
        const int64_t clave = fila.entero(t.clave);
        // Zero means no group, line or article was picked; the exception carries the cell to
        // focus.
        if (clave == 0) {
            ui_.information(t.eligeAntes);
            throw PostCancelado(t.eligeAntes, t.foco);
        }
        // A zero id marks a row never saved, which gets a new catalogue id and creation stamps
        // once.
        if (fila.entero(t.id) == 0) {
            fila.pon(t.id, GenCatId(*trTrans_));
            fila.pon("USUARIO_CREADOR", usuario_);
            fila.pon("FECHA_HORA_CREACION", sello());
        }
        fila.pon("TIENDA_LINEA_ID", static_cast<int64_t>(TiendaLineaId));
        fila.pon("USUARIO_ULT_MODIF", usuario_);
        fila.pon("FECHA_HORA_ULT_MODIF", sello());
        {
            // For groups this reads "SELECT FIRST 1 ZELTAR_GRUPO_LINEA_ID FROM
            // ZELTAR_GRUPOS_LINEAS WHERE TIENDA_LINEA_ID = :T AND GRUPO_LINEA_ID = :K AND
            // ZELTAR_GRUPO_LINEA_ID <> :ID". Leaving out the row's own id lets it be saved again.
            db::Query q(*trTrans_, std::string("SELECT FIRST 1 ") + t.id + " FROM " + t.tabla +
                                       " WHERE TIENDA_LINEA_ID = :T AND " + t.clave + " = :K AND " + t.id + " <> :ID");
            q.setParam("T", TiendaLineaId);
            q.setParam("K", clave);
            q.setParam("ID", fila.entero(t.id));
            q.execute();
            if (q.next()) {
                // Gives, for example, El grupo "X" ya se encuentra registrado.
                const std::string m = t.registrado + ("\"" + fila.texto("NOMBRE") + "\"") + t.fin;
                ui_.information(m);
                throw PostCancelado(m);
            }
        }
        const bool teniaClave = !anterior.esNulo(t.clave) && anterior.tiene(t.clave);
        // A changed key deletes the old entry (with the old row id) before inserting the new one;
        // an unchanged key touches nothing; a row with no previous key only inserts.
        if (teniaClave) {
            const int64_t vieja = anterior.entero(t.clave);
            if (vieja != clave) {
                operacion(t, "E", vieja, anterior.entero(t.id));
                operacion(t, "I", clave, std::nullopt);
            }
        } else {
            operacion(t, "I", clave, std::nullopt);
        }
    };
    // A database error naming this table's unique index becomes the duplicate message; other
    // errors are left to ConjuntoFilas.
    c.errorDePost = [this, &t](const db::Error& e) {
        if (todos_) return;
        if (std::string(e.what()).find(t.indice) != std::string::npos) {
            ui_.information(t.duplicado);
            throw PostCancelado(t.duplicado);
        }
    };
    c.antesDeBorrar = [this, &t](const FilaDatos& fila) {
        const int64_t clave = fila.entero(t.clave);
        if (t.rejilla != Rejilla::Excluidos) {
            if (!todos_) operacion(t, "E", clave, fila.entero(t.id));
            return;
        }
        rehusaSiVariante(clave);
        if (!todos_) operacion(t, "E", clave, std::nullopt);
    };
}

void SeleccionArticulos::rehusaSiVariante(int64_t articulo) {
    // An article of a Shopify or Mercado Libre variant of the account stays excluded. Both are
    // checked before anything changes, so a refusal leaves the list as it was.
    static const char* const variantes[][2] = {{"ZELTAR_VARIANTES_ENC", "ZELTAR_VARIANTES_DET"},
                                               {"ZELTAR_VARIANTES_ML_ENC", "ZELTAR_VARIANTES_ML_DET"}};
    // The first pair with a hit stops the loop with the message and an exception.
    for (const auto& v : variantes) {
        db::Query q(*trTrans_, std::string("SELECT FIRST 1 B.ARTICULO_ID FROM ") + v[0] + " A JOIN " + v[1] +
                                   " B ON B.VARIANTE_ENC_ID = A.VARIANTE_ENC_ID "
                                   "WHERE B.ARTICULO_ID = :A AND A.TIENDA_ID = :T");
        q.setParam("A", articulo);
        q.setParam("T", TiendaLineaId);
        q.execute();
        if (q.next()) {
            ui_.information(kVariante);
            throw PostCancelado(kVariante);
        }
    }
}

// Drops any unsaved work and starts a fresh transaction with a new lista_ bound to it. It rebuilds
// the local article list; whether that build was complete is kept for Aceptar. It caches the group
// and line names used by eligeGrupo and eligeLinea, and opens five row sets.
void SeleccionArticulos::Inicializa() {
    if (trTrans_->isActive()) trTrans_->rollback();
    trTrans_->start();
    lista_ = std::make_unique<ListaArticulos>(ListaArticulos::Entorno{
        .tr = *trTrans_,
        .avisar = [this](const std::string& m) { ui_.information("Error al insertar datos.\r" + m); },
        .ahora = [this] { return relojEstacion(); },
        .tienda = Tienda,
        .variantesEnTodos = true,
        .validadoAlInsertar = true,
        .avisarLineas = [this](const std::string& m) { ui_.information("Error al insertar datos lìnea.\r" + m); },
    });
    listaCompleta_ = lista_->BuscarArticulosLocales(TiendaLineaId);

    fechaServidor_ = leeFechaServidor(*trTrans_);
    auto nombres = [this](const char* sql) {
        std::vector<OpcionNombre> out;
        db::Query q(*trTrans_, sql);
        q.execute();
        while (q.next()) out.push_back({q.field(0).asInt(), q.field(1).asString()});
        return out;
    };
    grupos_ = nombres("SELECT GRUPO_LINEA_ID, NOMBRE FROM GRUPOS_LINEAS");
    lineas_ = nombres("SELECT LINEA_ARTICULO_ID, NOMBRE FROM LINEAS_ARTICULOS");
    const Parametros cuenta = {{"TIENDA_LINEA_ID", static_cast<int64_t>(TiendaLineaId)}};
    for (ConjuntoFilas* c : {&gruposLineas, &lineasArt, &articulos, &articulosExc, &listaArt}) c->abre(cuenta);

    const std::string guardada = opcionGuardada();
    if (guardada == "T")
        eligeTodos(true);
    else if (guardada == "G" || guardada.empty())
        eligeTodos(false);
    AplicaOpcion();
    // listaLinea is opened only after the rebuild, so it shows the rebuilt rows.
    lista_->ReconstruyeListaLineas(TiendaLineaId);
    listaLinea.abre(cuenta);
}

void SeleccionArticulos::eligeTodos(bool todos) {
    cambiaOpcion(*trTrans_, todos_, todos, [this] { AplicaOpcion(); });
}

std::string SeleccionArticulos::opcionGuardada() {
    db::Query q(*trTrans_, "SELECT OPCION_SINCRONIZAR FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA_LINEA_ID = :T");
    q.setParam("T", TiendaLineaId);
    q.execute();
    // With no account row the option reads as empty.
    return q.next() ? q.field(0).asString() : std::string();
}

void SeleccionArticulos::escribeOpcion(const std::string& opcion) {
    db::Query q(*trTrans_, "UPDATE ZELTAR_TIENDAS_LINEA SET OPCION_SINCRONIZAR = :O WHERE TIENDA_LINEA_ID = :T");
    q.setParam("O", opcion);
    q.setParam("T", TiendaLineaId);
    q.execute();
}

// Moving to "G" asks first, because it removes registered images. Declining skips CambiaAGrupo,
// but the option is still written and the lists reopened.
void SeleccionArticulos::AplicaOpcion() {
    const std::string elegida = todos_ ? "T" : "G";
    if (opcionGuardada() != elegida) {
        if (elegida == "G") {
            if (ui_.confirm(kPregunta)) lista_->CambiaAGrupo(TiendaLineaId);
        } else {
            lista_->CambiaATodos(TiendaLineaId);
        }
    }
    escribeOpcion(elegida);
    RefrescaLista();
}

// Reopens the two sets that the switch between all and groups can change.
void SeleccionArticulos::RefrescaLista() {
    const Parametros cuenta = {{"TIENDA_LINEA_ID", static_cast<int64_t>(TiendaLineaId)}};
    listaArt.abre(cuenta);
    articulosExc.abre(cuenta);
}

// A set not in edit has nothing pending and counts as posted.
bool SeleccionArticulos::postea(ConjuntoFilas& c) { return !c.editando() || c.post(); }

void SeleccionArticulos::descarta(ConjuntoFilas& c, const char* clave) {
    // A current row with no key is a blank new row and is removed rather than saved.
    if (!c.vacio() && c.filaActual().entero(clave) == 0) c.borra();
}

// Saves grid by grid and stops at the first failed post without committing, leaving the
// transaction open for correction. The option is written before the exclusions are posted, and the
// commit runs only after every post succeeded.
bool SeleccionArticulos::GuardaSeleccion() {
    if (!postea(gruposLineas)) return false;
    descarta(gruposLineas, "GRUPO_LINEA_ID");
    if (!postea(gruposLineas)) return false;
    if (!postea(lineasArt)) return false;
    descarta(lineasArt, "LINEA_ARTICULO_ID");
    if (!postea(lineasArt)) return false;
    if (!postea(listaLinea)) return false;
    descarta(articulos, "ARTICULO_ID");
    if (!postea(articulos)) return false;
    descarta(articulosExc, "ARTICULO_ID");
    escribeOpcion(todos_ ? "T" : "G");
    if (!postea(articulosExc)) return false;
    if (trTrans_->isActive()) trTrans_->commit();
    return true;
}

bool SeleccionArticulos::Aceptar() {
    if (!GuardaSeleccion()) return false;
    // The message says complete only if both the build before saving and the one Inicializa redoes
    // were complete: true then false gives the second text.
    const bool completa = listaCompleta_;
    Inicializa();
    ui_.information(textoAceptado(completa && listaCompleta_));
    return true;
}

void SeleccionArticulos::Cierra() {
    // Rolls back anything unsaved before closing all six sets.
    if (trTrans_->isActive()) trTrans_->rollback();
    for (ConjuntoFilas* c : {&gruposLineas, &lineasArt, &articulos, &articulosExc, &listaArt, &listaLinea})
        c->cierra();
}

// The set stays in edit after this; the post and its checks happen later. An id missing from
// grupos_ leaves NOMBRE as it was.
void SeleccionArticulos::eligeGrupo(int64_t id) {
    if (!gruposLineas.editando()) gruposLineas.edita();
    for (const auto& g : grupos_)
        if (g.id == id) gruposLineas.filaActual().pon("NOMBRE", g.nombre);
    gruposLineas.filaActual().pon("GRUPO_LINEA_ID", id);
}

void SeleccionArticulos::eligeLinea(int64_t id) {
    if (!lineasArt.editando()) lineasArt.edita();
    for (const auto& l : lineas_)
        if (l.id == id) lineasArt.filaActual().pon("NOMBRE", l.nombre);
    lineasArt.filaActual().pon("LINEA_ARTICULO_ID", id);
}

int64_t SeleccionArticulos::BuscaArticuloClave(const std::string& clave) {
    // The id resolveCelda found, or its default when the key matched nothing.
    return resuelveCelda(*trTrans_, clave, true).articuloId;
}

SeleccionArticulos::ArticuloNombre SeleccionArticulos::BuscaArticuloNombre(const std::string& nombre) {
    const ArticuloCelda a = resuelveCelda(*trTrans_, nombre, false);
    return {a.articuloId, a.clave};
}

bool SeleccionArticulos::dejaCelda(Rejilla r, const std::string& texto, bool porClave) {
    // foco_ receives the cell to return to when the text did not resolve.
    return dejaCeldaArticulo(*trTrans_, ui_, rejilla(r), r, texto, porClave, foco_);
}

bool SeleccionArticulos::dejaCeldaClave(Rejilla r, const std::string& texto) { return dejaCelda(r, texto, true); }
bool SeleccionArticulos::dejaCeldaNombre(Rejilla r, const std::string& texto) { return dejaCelda(r, texto, false); }

bool SeleccionArticulos::ofreceClaves() const { return esMercadoLibre(Tienda) && !listaArt.vacio(); }

// Any pending edit is posted before the rebuild so the rebuild sees it.
void SeleccionArticulos::EntraListaLineas() {
    if (listaLinea.editando()) listaLinea.post();
    lista_->ReconstruyeListaLineas(TiendaLineaId);
    listaLinea.abre({{"TIENDA_LINEA_ID", static_cast<int64_t>(TiendaLineaId)}});
}

std::vector<std::string> SeleccionArticulos::categorias() {
    std::vector<std::string> claves;
    db::Query q(*trTrans_, "SELECT CLAVE_CATEGORIA FROM ZELTAR_MERCLIBRE_CATEGORIAS ORDER BY CLAVE_CATEGORIA");
    q.execute();
    while (q.next()) claves.push_back(q.field(0).asString());
    return claves;
}

std::string SeleccionArticulos::descripcionCategoria(const std::string& claveCategoria) {
    db::Query q(*trTrans_, "SELECT DESCRIPCION FROM ZELTAR_MERCLIBRE_CATEGORIAS WHERE CLAVE_CATEGORIA = :C");
    q.setParam("C", claveCategoria);
    q.execute();
    // An unknown category gives an empty description.
    return q.next() ? q.field(0).asString() : std::string();
}

}  // namespace sorvex::articles
