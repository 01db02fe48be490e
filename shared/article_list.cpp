/*
 * Keeps one owner's article list in the database in step with what the owner has chosen, using one
 * of three table sets whose names are filled into SQL templates. A rebuild marks all of the
 * owner's rows 'N' and reads the account's sync option. It then either walks the chosen groups,
 * lines and single articles or takes every candidate article, confirming existing rows as 'S' and
 * inserting new ones; only when every step succeeded are the rows still not 'S' deleted. Each
 * group, line or article step runs under its own savepoint, so a failing one is rolled back and
 * reported through avisar while the run goes on. Articles found in a store's variant tables are
 * recorded as excluded and kept out of the list. The line list is derived from the article list,
 * and the two mode switches add or remove articles through the same article step.
 */
#include "shared/article_list.h"

#include <unordered_set>
#include <vector>

#include "shared/gencatid.h"
#include "shared/store_codes.h"

namespace sorvex {

namespace {

// Collects one integer column from every remaining row of an executed query, in result order.
std::vector<int> ids(db::Query& q, const char* campo) {
    std::vector<int> out;
    while (q.next()) out.push_back(static_cast<int>(q.field(campo).asInt()));
    return out;
}

// Chooses the variant tables by store code: "S" and "O" by exact match, plus every code
// esMercadoLibre accepts. Any other code, including an empty one, has no tables, so none of its
// articles is a variant. The tables are static, so the returned pointers outlive the call.
const TablasVariantes* variantesTienda(std::string_view tienda) {
    static constexpr TablasVariantes shopify{"ZELTAR_VARIANTES_ENC", "ZELTAR_VARIANTES_DET"};
    static constexpr TablasVariantes woo{"ZELTAR_VARIANTES_WC_ENC", "ZELTAR_VARIANTES_WC_DET"};
    static constexpr TablasVariantes ml{"ZELTAR_VARIANTES_ML_ENC", "ZELTAR_VARIANTES_ML_DET"};
    if (tienda == "S") return &shopify;
    if (tienda == "O") return &woo;
    if (esMercadoLibre(tienda)) return &ml;
    return nullptr;
}

void reemplaza(std::string& texto, std::string_view marca, std::string_view valor) {
    // The search resumes after the inserted value, so a value that itself contains the mark is not
    // replaced again.
    for (size_t p = texto.find(marca); p != std::string::npos; p = texto.find(marca, p + valor.size()))
        texto.replace(p, marca.size(), valor);
}

// Runs `work` under a savepoint of that name; a failure rolls back to it and is reported.
template <typename Work>
bool bajoPuntoDeGuardado(db::Transaction& tr, const char* nombre,
                         const std::function<void(const std::string&)>& avisar, Work&& work) {
    tr.savepoint(nombre);
    try {
        work();
        tr.releaseSavepoint(nombre);
        return true;
    } catch (const std::exception& ex) {
        // Once the transaction is no longer active, the savepoint cannot be reached and only the
        // report is made. Exceptions not derived from std::exception pass through with no rollback
        // and no report.
        if (tr.isActive()) {
            try {
                tr.rollbackToSavepoint(nombre);
                tr.releaseSavepoint(nombre);
            } catch (const std::exception&) {
                // The report below says what failed first.
            }
        }
        if (avisar) avisar(ex.what());
        // Returning false lets a caller go on with its next item while still recording the whole
        // run as incomplete.
        return false;
    }
}

}  // namespace

// The store set is the only one of the three with a line list and variant tables. Fields not named
// here keep TablasLista's defaults.
const TablasLista kTablasTienda{
    .lista = "ZELTAR_CATEGORIAS_ARTICULOS",
    .listaId = "ZELTAR_CATEGORIA_ARTICULO_ID",
    .dueno = "TIENDA_LINEA_ID",
    .cuentas = "ZELTAR_TIENDAS_LINEA",
    .grupos = "ZELTAR_GRUPOS_LINEAS",
    .gruposId = "ZELTAR_GRUPO_LINEA_ID",
    .lineas = "ZELTAR_LINEAS_ARTICULOS",
    .lineasId = "ZELTAR_LINEA_ARTICULO_ID",
    .articulos = "ZELTAR_ARTICULOS",
    .articulosId = "ZELTAR_ARTICULO_ID",
    .excluidos = "ZELTAR_ARTICULOS_EXCLUIDOS",
    .excluidosId = "ZELTAR_ARTICULO_EXC_ID",
    .procedimiento = "ZELTAR_LISTA_ARTICULOS",
    .listaLineas = "ZELTAR_CATEGORIAS_LINEAS",
    .listaLineasId = "ZELTAR_CATEGORIA_LINEA_ID",
    .variantes = &variantesTienda,
};

// The client portal set has no line list or variant tables. Without validado, rows are inserted
// with no VALIDADO value and confirmar does nothing.
const TablasLista kTablasPortalCliente{
    .lista = "DUNAPORT_CLIENTES_ARTICULOS",
    .listaId = "DUNAPORT_CLIENTE_ARTICULO_ID",
    .dueno = "CLIENTE_ID",
    .cuentas = "DUNAPORT_CLIENTES",
    .grupos = "DUNAPORT_GRUPOS_LINEAS",
    .gruposId = "DUNAPORT_GRUPO_LINEA_ID",
    .lineas = "DUNAPORT_LINEAS_ARTICULOS",
    .lineasId = "DUNAPORT_LINEA_ARTICULO_ID",
    .articulos = "DUNAPORT_ARTICULOS",
    .articulosId = "DUNAPORT_ARTICULO_ID",
    .excluidos = "DUNAPORT_ARTICULOS_EXCLUIDOS",
    .excluidosId = "DUNAPORT_ARTICULO_EXC_ID",
    .procedimiento = "DUNAPORT_LISTA_ARTICULOS",
    .listaLineas = nullptr,
    .listaLineasId = nullptr,
    .variantes = nullptr,
    .validado = false,
    .candidatos = "A.ESTATUS = 'A' AND A.SEGUIMIENTO = 'N'",
    .aGrupoSoloCandidatos = true,
};

// Here an empty sync option counts as all articles, and chosen single articles are inserted as
// well as confirmed.
const TablasLista kTablasPortalGeneral{
    .lista = "DUNAPORT_PGENERALES_ARTICULOS",
    .listaId = "DUNAPORT_PGENERAL_ARTICULO_ID",
    .dueno = "DUNAPORT_PGENERAL_ID",
    .cuentas = "DUNAPORT_PGENERALES",
    .grupos = "DUNAPORT_PG_GRUPOS_LINEAS",
    .gruposId = "DUNAPORT_PG_GRUPO_LINEA_ID",
    .lineas = "DUNAPORT_PG_LINEAS_ARTICULOS",
    .lineasId = "DUNAPORT_PG_LINEA_ARTICULO_ID",
    .articulos = "DUNAPORT_PG_ARTICULOS",
    .articulosId = "DUNAPORT_PG_ARTICULO_ID",
    .excluidos = "DUNAPORT_PG_ARTICULOS_EXCLUIDOS",
    .excluidosId = "DUNAPORT_PG_ARTICULO_EXC_ID",
    .procedimiento = "DUNAPORT_PG_LISTA_ARTICULOS",
    .listaLineas = nullptr,
    .listaLineasId = nullptr,
    .variantes = nullptr,
    .validado = true,
    .candidatos = "A.ESTATUS = 'A'",
    .aGrupoSoloCandidatos = true,
    .vacioEsTodos = true,
    .sueltosInsertan = true,
};

// The statements name the tables by marks ({LISTA}, {DUENO}, ...) that the table set fills; the
// owner's parameter is always :DUENO.
std::string ListaArticulos::sql(std::string texto) const { return sqlDeTablas(*e_.tablas, std::move(texto)); }

// The marks are replaced in this order. A mark that starts like another, such as {LISTA} and
// {LISTA_ID}, never matches inside it because of the closing brace. Line-list marks stay in the
// text for sets without a line list; ReconstruyeListaLineas, which uses them, returns first for
// such sets.
std::string sqlDeTablas(const TablasLista& t, std::string texto) {
    reemplaza(texto, "{LISTA}", t.lista);
    reemplaza(texto, "{LISTA_ID}", t.listaId);
    reemplaza(texto, "{DUENO}", t.dueno);
    reemplaza(texto, "{CUENTAS}", t.cuentas);
    reemplaza(texto, "{GRUPOS}", t.grupos);
    reemplaza(texto, "{GRUPOS_ID}", t.gruposId);
    reemplaza(texto, "{LINEAS}", t.lineas);
    reemplaza(texto, "{LINEAS_ID}", t.lineasId);
    reemplaza(texto, "{ARTICULOS}", t.articulos);
    reemplaza(texto, "{ARTICULOS_ID}", t.articulosId);
    reemplaza(texto, "{EXCLUIDOS}", t.excluidos);
    reemplaza(texto, "{EXCLUIDOS_ID}", t.excluidosId);
    reemplaza(texto, "{PROCEDIMIENTO}", t.procedimiento);
    reemplaza(texto, "{CANDIDATOS}", t.candidatos);
    if (t.listaLineas) {
        reemplaza(texto, "{LISTA_LINEAS}", t.listaLineas);
        reemplaza(texto, "{LISTA_LINEAS_ID}", t.listaLineasId);
    }
    return texto;
}

void ListaArticulos::correr(db::Query& q) {
    ++sentencias_;
    q.execute();
}

// Rebuilds the owner's list in three steps whose order matters: every row becomes 'N', the chosen
// sources confirm or add rows, and only if all steps succeeded are the rows not 'S' deleted. On a
// failed step it returns false before the delete, leaving the 'N' marks to the caller's
// transaction.
bool ListaArticulos::BuscarArticulosLocales(int FTiendaId) {
    db::Transaction& tr = e_.tr;
    bool completo = true;
    {
        db::Query q(tr, sql("UPDATE {LISTA} "
                            "SET VALIDADO = 'N' "
                            "WHERE ({DUENO} = :DUENO); "));
        q.setParam("DUENO", FTiendaId);
        correr(q);
    }
    std::string opcion;
    {
        db::Query q(tr, sql("SELECT OPCION_SINCRONIZAR FROM {CUENTAS} WHERE {DUENO} = :DUENO; "));
        q.setParam("DUENO", FTiendaId);
        correr(q);
        // When there is no account row, the option stays empty.
        if (q.next()) opcion = q.field("OPCION_SINCRONIZAR").asString();
    }
    // Any option other than "G" or "T" adds nothing, and so does an empty one unless vacioEsTodos
    // is set. The final delete then removes every row left 'N'.
    if (opcion.empty() && e_.tablas->vacioEsTodos) opcion = "T";

    if (opcion == "G") {
        // Each selection is read whole before it is worked on: the work sets and rolls back savepoints.
        // The account's chosen ids of one selection table.
        auto elegidos = [&](const char* texto, const char* campo) {
            db::Query q(tr, sql(texto));
            q.setParam("DUENO", FTiendaId);
            correr(q);
            return ids(q, campo);
        };
        const std::vector<int> grupos = elegidos(
            "SELECT GRUPO_LINEA_ID "
            "FROM {GRUPOS} "
            "WHERE {DUENO} = :DUENO ",
            "GRUPO_LINEA_ID");
        // The call sits on the left of && so that every group still runs after a failure.
        for (int g : grupos) completo = RegistrarDatosG("I", g, FTiendaId) && completo;
        const std::vector<int> lineas = elegidos(
            "SELECT LINEA_ARTICULO_ID "
            "FROM {LINEAS}  "
            "WHERE {DUENO} = :DUENO ",
            "LINEA_ARTICULO_ID");
        for (int l : lineas) completo = RegistrarDatosL("I", l, FTiendaId) && completo;
        const std::vector<int> articulos = elegidos(
            "SELECT ARTICULO_ID "
            "FROM {ARTICULOS} "
            "WHERE {DUENO} = :DUENO ",
            "ARTICULO_ID");
        // A chosen single article confirms a row already in the list; the portal's general list also
        // adds it when it is missing.
        for (int a : articulos) {
            if (e_.tablas->sueltosInsertan) completo = RegistrarDatosA("I", a, FTiendaId) && completo;
            // Confirmation follows even when the insert step failed, and it does nothing for sets
            // without validado.
            confirmar(a, FTiendaId);
        }
    } else if (opcion == "T") {
        std::vector<int> activos;
        {
            db::Query q(tr, sql("SELECT A.ARTICULO_ID FROM ARTICULOS A WHERE {CANDIDATOS}"));
            correr(q);
            activos = ids(q, "ARTICULO_ID");
        }
        for (int a : activos) {
            // A new article goes through registraA with sabidoSinFila set, which skips a second
            // row lookup.
            if (tieneFila(a, FTiendaId))
                confirmar(a, FTiendaId);
            else
                completo = registraA("I", a, FTiendaId, std::nullopt, true) && completo;
        }
    }
    if (!completo) return false;

    // Rows still 'N' go; rows added by this rebuild are 'S' or hold no value, and stay.
    db::Query q(tr, sql("DELETE FROM {LISTA} "
                        "WHERE {DUENO} = :DUENO "
                        "AND VALIDADO <> 'S' "));
    q.setParam("DUENO", FTiendaId);
    correr(q);
    return true;
}

bool ListaArticulos::tieneFila(int articuloId, int FTiendaId) {
    db::Query q(e_.tr, sql("SELECT {LISTA_ID} "
                           "FROM {LISTA} "
                           "WHERE {DUENO} = :DUENO "
                           "AND ARTICULO_ID = :ARTICULO_ID "));
    q.setParam("DUENO", FTiendaId);
    q.setParam("ARTICULO_ID", articuloId);
    correr(q);
    // True when the owner has at least one row for the article.
    return q.next();
}

void ListaArticulos::confirmar(int articuloId, int FTiendaId) {
    if (!e_.tablas->validado) return;
    db::Query q(e_.tr, sql("UPDATE {LISTA} "
                           "SET VALIDADO = 'S' "
                           "WHERE {DUENO} = :DUENO "
                           "AND ARTICULO_ID = :ARTICULO_ID "));
    q.setParam("DUENO", FTiendaId);
    q.setParam("ARTICULO_ID", articuloId);
    correr(q);
}

// Both forms take their id from GenCatId. Sets without validado tracking insert no VALIDADO value.
// The others write 'S' when validadoAlInsertar is set and NULL otherwise.
void ListaArticulos::insertar(int articuloId, int FTiendaId) {
    if (!e_.tablas->validado) {
        db::Query q(e_.tr, sql("INSERT INTO {LISTA} ({LISTA_ID}, ARTICULO_ID, {DUENO}) "
                               "VALUES (:ID, :ARTICULO_ID, :DUENO)"));
        ++sentencias_;
        q.setParam("ID", GenCatId(e_.tr));
        q.setParam("ARTICULO_ID", articuloId);
        q.setParam("DUENO", FTiendaId);
        correr(q);
        return;
    }
    db::Query q(e_.tr, sql("INSERT INTO {LISTA} "
                           "({LISTA_ID}, ARTICULO_ID, {DUENO}, VALIDADO) "
                           "VALUES (:ID, :ARTICULO_ID, :DUENO, :VALIDADO);"));
    ++sentencias_;
    q.setParam("ID", GenCatId(e_.tr));
    q.setParam("ARTICULO_ID", articuloId);
    q.setParam("DUENO", FTiendaId);
    if (e_.validadoAlInsertar)
        q.setParam("VALIDADO", "S");
    else
        q.setNull("VALIDADO");
    correr(q);
}

// Deletes every row of the owner for the article; having no row is not an error.
void ListaArticulos::quitar(int articuloId, int FTiendaId) {
    db::Query q(e_.tr, sql("DELETE FROM {LISTA} A WHERE A.ARTICULO_ID = :ARTICULO_ID AND "
                           "A.{DUENO} = :DUENO"));
    q.setParam("ARTICULO_ID", articuloId);
    q.setParam("DUENO", FTiendaId);
    correr(q);
}

std::string ListaArticulos::codigoTienda(int FTiendaId) {
    // A store code set in e_ wins over the account's TIENDA column. With no account the code is
    // empty, which variantesTienda maps to no tables.
    if (!e_.tienda.empty()) return e_.tienda;
    db::Query q(e_.tr, sql("SELECT TIENDA "
                           "FROM {CUENTAS} "
                           "WHERE {DUENO} = :DUENO "));
    q.setParam("DUENO", FTiendaId);
    correr(q);
    return q.next() ? q.field("TIENDA").asString() : std::string();
}

bool ListaArticulos::esVariante(int articuloId, int FTiendaId) {
    // An article is a variant when a detail row names it under a header whose TIENDA_ID is this
    // owner. Sets with no chooser have no variants.
    const TablasVariantes* t = e_.tablas->variantes ? e_.tablas->variantes(codigoTienda(FTiendaId)) : nullptr;
    if (!t) return false;
    db::Query q(e_.tr, std::string("SELECT B.ARTICULO_ID "
                                   "FROM ") +
                           t->enc +
                           " A "
                           "INNER JOIN " +
                           t->det +
                           " B ON (A.VARIANTE_ENC_ID = B.VARIANTE_ENC_ID) "
                           "WHERE B.ARTICULO_ID = :ARTICULO_ID "
                           "AND A.TIENDA_ID = :TIENDA_ID ");
    q.setParam("ARTICULO_ID", articuloId);
    q.setParam("TIENDA_ID", FTiendaId);
    correr(q);
    // A row whose ARTICULO_ID is 0 or less does not count.
    return q.next() && q.field("ARTICULO_ID").asInt() > 0;
}

// Tells whether the article is still chosen through another source of the owner: as a single
// article, through its line, or through its line's group, ignoring the choice row whose id is
// saliente. For example, while line row 77 is being removed, saliente 77 hides that row, so an
// article chosen only through it reads as no longer selected and gets removed.
bool ListaArticulos::sigueSeleccionado(int articuloId, int FTiendaId, std::optional<int64_t> saliente) {
    db::Query q(e_.tr, sql("SELECT 1 FROM RDB$DATABASE WHERE "
                           "EXISTS (SELECT 1 FROM {ARTICULOS} Z WHERE Z.ARTICULO_ID = :ARTICULO_ID "
                           "  AND Z.{DUENO} = :DUENO AND Z.{ARTICULOS_ID} <> :SALIENTE) "
                           "OR EXISTS (SELECT 1 FROM ARTICULOS A "
                           "  JOIN {LINEAS} L ON L.LINEA_ARTICULO_ID = A.LINEA_ARTICULO_ID "
                           "  WHERE A.ARTICULO_ID = :ARTICULO_ID AND L.{DUENO} = :DUENO "
                           "  AND L.{LINEAS_ID} <> :SALIENTE) "
                           "OR EXISTS (SELECT 1 FROM ARTICULOS A "
                           "  JOIN LINEAS_ARTICULOS LA ON LA.LINEA_ARTICULO_ID = A.LINEA_ARTICULO_ID "
                           "  JOIN {GRUPOS} G ON G.GRUPO_LINEA_ID = LA.GRUPO_LINEA_ID "
                           "  WHERE A.ARTICULO_ID = :ARTICULO_ID AND G.{DUENO} = :DUENO "
                           "  AND G.{GRUPOS_ID} <> :SALIENTE)"));
    q.setParam("ARTICULO_ID", articuloId);
    q.setParam("DUENO", FTiendaId);
    // Row ids come from one generator and are never 0, so 0 stands for "no row leaves".
    q.setParam("SALIENTE", saliente.value_or(0));
    correr(q);
    return q.next();
}

void ListaArticulos::excluirVariante(int articuloId, int FTiendaId) {
    db::Transaction& tr = e_.tr;
    {
        db::Query q(tr, sql("SELECT A.ARTICULO_ID FROM {EXCLUIDOS} A WHERE A.{DUENO} = "
                            ":DUENO AND ARTICULO_ID = :ARTICULO_ID "));
        q.setParam("DUENO", FTiendaId);
        q.setParam("ARTICULO_ID", articuloId);
        correr(q);
        if (q.next()) return;
    }
    // The time comes from e_.ahora when set and from the server otherwise. Creation and last
    // change get the same value.
    const db::Timestamp ahora = e_.ahora ? e_.ahora() : db::serverNow(tr);
    db::Query q(tr, sql("INSERT INTO {EXCLUIDOS} ({EXCLUIDOS_ID}, ARTICULO_ID, {DUENO}, "
                        "USUARIO_CREADOR, FECHA_HORA_CREACION, "
                        "USUARIO_ULT_MODIF, FECHA_HORA_ULT_MODIF) "
                        "VALUES (:ID, :ARTICULO_ID, :DUENO, :USUARIO_CREADOR, "
                        ":FECHA_HORA_CREACION, "
                        ":USUARIO_ULT_MODIF, :FECHA_HORA_ULT_MODIF); "));
    ++sentencias_;
    q.setParam("ID", GenCatId(tr));
    q.setParam("ARTICULO_ID", articuloId);
    q.setParam("DUENO", FTiendaId);
    q.setParam("USUARIO_CREADOR", "VARIANTE");
    q.setParam("FECHA_HORA_CREACION", ahora);
    q.setParam("USUARIO_ULT_MODIF", "VARIANTE");
    q.setParam("FECHA_HORA_ULT_MODIF", ahora);
    correr(q);
}

// Applies one line's active articles that are not excluded for the owner. Without
// variantesEnTodos, adding confirms listed articles and sends new ones through registraA; its own
// savepoint and ignored result keep one failing article from stopping the line. With
// variantesEnTodos, each article is first checked for variant membership and the others are
// inserted directly. Removal keeps articles still selected elsewhere only when saliente is given;
// without it, every article of the line is removed.
void ListaArticulos::lineaArticulos(bool agregar, int lineaId, int FTiendaId, std::optional<int64_t> saliente) {
    std::vector<int> articulos;
    {
        db::Query q(e_.tr, sql("SELECT A.ARTICULO_ID "
                               "FROM ARTICULOS A "
                               "WHERE A.LINEA_ARTICULO_ID = :LINEA_ARTICULO_ID "
                               "AND A.ESTATUS = 'A' "
                               "AND A.ARTICULO_ID NOT IN(SELECT A.ARTICULO_ID FROM {EXCLUIDOS} A WHERE "
                               "A.{DUENO} = :DUENO) "));
        q.setParam("LINEA_ARTICULO_ID", lineaId);
        q.setParam("DUENO", FTiendaId);
        correr(q);
        articulos = ids(q, "ARTICULO_ID");
    }
    for (int a : articulos) {
        if (!e_.variantesEnTodos && agregar) {
            // The engine: a listed article is confirmed as it is; only a new one is checked.
            if (tieneFila(a, FTiendaId))
                confirmar(a, FTiendaId);
            else
                registraA("I", a, FTiendaId, std::nullopt, true);
            continue;
        }
        // In this mode the variant check runs for every article, removals included.
        if (e_.variantesEnTodos && esVariante(a, FTiendaId)) {
            excluirVariante(a, FTiendaId);
            quitar(a, FTiendaId);
        } else if (agregar) {
            if (tieneFila(a, FTiendaId))
                confirmar(a, FTiendaId);
            else
                insertar(a, FTiendaId);
        } else if (!saliente || !sigueSeleccionado(a, FTiendaId, saliente)) {
            quitar(a, FTiendaId);
        }
    }
}

// All lines of group ID share one savepoint, so a failure in any of them undoes the whole group.
// "I" adds and any other option removes. The group's lines are read from LINEAS_ARTICULOS
// directly, not through the table set.
bool ListaArticulos::RegistrarDatosG(const std::string& Opcion, int ID, int FTiendaId,
                                     std::optional<int64_t> saliente) {
    return bajoPuntoDeGuardado(e_.tr, "RegistrarDatosG", e_.avisar, [&] {
        std::vector<int> lineas;
        {
            db::Query q(e_.tr,
                        "SELECT A.LINEA_ARTICULO_ID "
                        "FROM LINEAS_ARTICULOS A "
                        "WHERE A.GRUPO_LINEA_ID = :GRUPO_LINEA_ID ");
            q.setParam("GRUPO_LINEA_ID", ID);
            correr(q);
            lineas = ids(q, "LINEA_ARTICULO_ID");
        }
        for (int l : lineas) lineaArticulos(Opcion == "I", l, FTiendaId, saliente);
    });
}

bool ListaArticulos::RegistrarDatosL(const std::string& Opcion, int ID, int FTiendaId,
                                     std::optional<int64_t> saliente) {
    return bajoPuntoDeGuardado(e_.tr, "RegistrarDatosL", e_.avisar,
                               [&] { lineaArticulos(Opcion == "I", ID, FTiendaId, saliente); });
}

bool ListaArticulos::RegistrarDatosA(const std::string& Opcion, int ID, int FTiendaId,
                                     std::optional<int64_t> saliente) {
    return registraA(Opcion, ID, FTiendaId, saliente, false);
}

// sabidoSinFila lets a caller that has just seen no row skip the lookup before inserting.
bool ListaArticulos::registraA(const std::string& Opcion, int ID, int FTiendaId, std::optional<int64_t> saliente,
                               bool sabidoSinFila) {
    return bajoPuntoDeGuardado(e_.tr, "RegistrarDatosA", e_.avisar, [&] {
        if (esVariante(ID, FTiendaId)) {
            // A variant member: recorded once as excluded by "VARIANTE", and kept out of the list.
            excluirVariante(ID, FTiendaId);
            quitar(ID, FTiendaId);
        } else if (Opcion == "I") {
            if (sabidoSinFila || !tieneFila(ID, FTiendaId)) insertar(ID, FTiendaId);
        } else if (!saliente || !sigueSeleccionado(ID, FTiendaId, saliente)) {
            quitar(ID, FTiendaId);
        }
    });
}

// Any option other than "E" removes the article's rows. "E" puts a row back when none exists and
// some source of the owner still selects the article, with no choice row ignored.
bool ListaArticulos::RegistrarDatosAE(const std::string& Opcion, int ID, int FTiendaId) {
    return bajoPuntoDeGuardado(e_.tr, "RegistrarDatosAE", e_.avisar, [&] {
        if (Opcion != "E") {
            if (tieneFila(ID, FTiendaId)) quitar(ID, FTiendaId);
        } else if (!tieneFila(ID, FTiendaId) && sigueSeleccionado(ID, FTiendaId, std::nullopt)) {
            insertar(ID, FTiendaId);
        }
    });
}

// Rebuilds the owner's line list from the article list with the same mark, confirm or insert, and
// delete pattern: each line with a listed article ends up 'S', and lines no longer reached are
// deleted. Sets without a line list succeed at once. The whole rebuild shares one savepoint, so a
// failure keeps the previous line list.
bool ListaArticulos::ReconstruyeListaLineas(int FTiendaId) {
    if (!e_.tablas->listaLineas) return true;
    const auto& avisar = e_.avisarLineas ? e_.avisarLineas : e_.avisar;
    return bajoPuntoDeGuardado(e_.tr, "RegistrarDatosA", avisar, [&] {
        db::Transaction& tr = e_.tr;
        {
            db::Query q(tr, sql("UPDATE {LISTA_LINEAS} SET VALIDADO = 'N' WHERE {DUENO} = :DUENO"));
            q.setParam("DUENO", FTiendaId);
            correr(q);
        }
        std::vector<int> lineas;
        {
            // LINEA_ARTICULO_ID > 0 leaves out articles with no line, and the grouping yields each
            // line once.
            db::Query q(tr, sql("SELECT A.LINEA_ARTICULO_ID FROM {LISTA} C "
                                "JOIN ARTICULOS A ON A.ARTICULO_ID = C.ARTICULO_ID "
                                "WHERE C.{DUENO} = :DUENO AND A.LINEA_ARTICULO_ID > 0 "
                                "GROUP BY A.LINEA_ARTICULO_ID"));
            q.setParam("DUENO", FTiendaId);
            correr(q);
            lineas = ids(q, "LINEA_ARTICULO_ID");
        }
        for (int linea : lineas) {
            int64_t fila = 0;
            {
                db::Query q(tr, sql("SELECT {LISTA_LINEAS_ID} FROM {LISTA_LINEAS} "
                                    "WHERE {DUENO} = :DUENO AND LINEA_ARTICULO_ID = :LINEA"));
                q.setParam("DUENO", FTiendaId);
                q.setParam("LINEA", linea);
                correr(q);
                // With no row, fila stays 0, which chooses the insert.
                if (q.next()) fila = q.field(0).asInt();
            }
            if (fila != 0) {
                db::Query q(tr, sql("UPDATE {LISTA_LINEAS} SET VALIDADO = 'S' WHERE {LISTA_LINEAS_ID} = :ID"));
                q.setParam("ID", fila);
                correr(q);
            } else {
                db::Query q(tr, sql("INSERT INTO {LISTA_LINEAS} ({LISTA_LINEAS_ID}, LINEA_ARTICULO_ID, {DUENO}, "
                                    "VALIDADO) VALUES (:ID, :LINEA, :DUENO, 'S')"));
                q.setParam("ID", GenCatId(tr));
                q.setParam("LINEA", linea);
                q.setParam("DUENO", FTiendaId);
                correr(q);
            }
        }
        db::Query q(tr, sql("DELETE FROM {LISTA_LINEAS} WHERE {DUENO} = :DUENO AND VALIDADO <> 'S'"));
        q.setParam("DUENO", FTiendaId);
        correr(q);
    });
}

// Switches to chosen mode. Every article outside the procedure's selection goes through the
// article step with "E", limited to candidates when aGrupoSoloCandidatos is set. That step removes
// the article from the list and, for a variant, also records its exclusion. Each article runs
// under its own savepoint, so failures are reported and skipped.
void ListaArticulos::CambiaAGrupo(int FTiendaId) {
    std::unordered_set<int> seleccion;
    {
        db::Query q(e_.tr, sql("SELECT ARTICULO_ID FROM {PROCEDIMIENTO}(:DUENO)"));
        q.setParam("DUENO", FTiendaId);
        correr(q);
        while (q.next())
            if (const int a = static_cast<int>(q.field(0).asInt()); a != 0) seleccion.insert(a);
    }
    std::vector<int> todos;
    {
        db::Query q(e_.tr, e_.tablas->aGrupoSoloCandidatos ? sql("SELECT A.ARTICULO_ID FROM ARTICULOS A WHERE {CANDIDATOS}")
                                                          : std::string("SELECT ARTICULO_ID FROM ARTICULOS"));
        correr(q);
        todos = ids(q, "ARTICULO_ID");
    }
    for (int a : todos)
        if (!seleccion.count(a)) RegistrarDatosA("E", a, FTiendaId);
}

// Switches to all mode: each candidate with no row yet goes through the article step with "I",
// which keeps variants out and inserts the rest. The results are ignored, so failures are only
// reported.
void ListaArticulos::CambiaATodos(int FTiendaId) {
    std::vector<int> nuevos;
    {
        db::Query q(e_.tr, sql("SELECT A.ARTICULO_ID FROM ARTICULOS A WHERE {CANDIDATOS} "
                               "AND NOT EXISTS (SELECT 1 FROM {LISTA} C WHERE C.ARTICULO_ID = A.ARTICULO_ID "
                               "AND C.{DUENO} = :DUENO)"));
        q.setParam("DUENO", FTiendaId);
        correr(q);
        nuevos = ids(q, "ARTICULO_ID");
    }
    for (int a : nuevos) RegistrarDatosA("I", a, FTiendaId);
}

}  // namespace sorvex
