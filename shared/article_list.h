#pragma once
// The article list of a store account (ZELTAR_CATEGORIAS_ARTICULOS), brought up to date with the
// account's selection: every active Ordaxis article (option 'T'), or the chosen line groups, lines
// and single articles less the excluded ones (option 'G'). Articles of an option-variant group of the
// account are left to the variant pushes: they are recorded as excluded (user "VARIANTE") and kept
// out of the list (Shopify account 1, WooCommerce account 1, Mercado Libre accounts 1-3).
//
// Rows are never rebuilt from scratch: a kept row keeps its id and the columns the configurator fills.
// VALIDADO is a mark-and-sweep flag: every row of the account is marked 'N', rows of the selection are
// confirmed 'S', new rows are inserted 'S' (the configurator) or without a value (the engine; NULL
// survives the sweep too), and the rows still 'N' are deleted. Everything runs in the caller's
// transaction; nothing is committed here.
//
// The engine's article pushes and the configurator's article-selection dialog use this one builder;
// they differ only in the Entorno they give it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/db.h"

namespace sorvex {

// The variant header and detail tables whose members stay out of a list.
struct TablasVariantes {
    const char* enc;
    const char* det;
};

// The tables one kind of article list is kept in. Names are fixed in the code, never from outside.
struct TablasLista {
    const char* lista;          // the list: ZELTAR_CATEGORIAS_ARTICULOS
    const char* listaId;        // its row id
    const char* dueno;          // the owner column of the list and of every selection table
    const char* cuentas;        // the owner's table, which holds OPCION_SINCRONIZAR
    const char* grupos;         // chosen line groups, with their row id
    const char* gruposId;
    const char* lineas;         // chosen lines
    const char* lineasId;
    const char* articulos;      // chosen single articles
    const char* articulosId;
    const char* excluidos;      // excluded articles
    const char* excluidosId;
    const char* procedimiento;  // selectable procedure (owner id) -> ARTICULO_ID of the selection
    const char* listaLineas;    // the lines of the listed articles (nullptr: none kept)
    const char* listaLineasId;
    // The variant tables of a store code (nullptr: no article of that code belongs to a variant).
    const TablasVariantes* (*variantes)(std::string_view tienda);
    // The list has the column VALIDADO (mark and sweep); without it a kept row is left as it is.
    bool validado = true;
    // The articles of "Todos los artículos" (condition on ARTICULOS A).
    const char* candidatos = "A.ESTATUS = 'A'";
    // The switch to 'G' looks only at the candidates (else at every article, any status).
    bool aGrupoSoloCandidatos = false;
    // The rebuild takes an empty option as 'T', and inserts a chosen single article that is missing
    // (else it only confirms a row already listed).
    bool vacioEsTodos = false;
    bool sueltosInsertan = false;
};

// The store accounts' list (ZELTAR_ tables, owner TIENDA_LINEA_ID).
extern const TablasLista kTablasTienda;
// The portal's lists: per Ordaxis customer (owner CLIENTE_ID, no VALIDADO, candidates also with
// SEGUIMIENTO 'N') and the general price list (owner DUNAPORT_PGENERAL_ID). Neither has variants.
extern const TablasLista kTablasPortalCliente;
extern const TablasLista kTablasPortalGeneral;

// A statement over a table set: the marks {LISTA}, {LISTA_ID}, {DUENO}, {CUENTAS}, {GRUPOS},
// {GRUPOS_ID}, {LINEAS}, {LINEAS_ID}, {ARTICULOS}, {ARTICULOS_ID}, {EXCLUIDOS}, {EXCLUIDOS_ID},
// {PROCEDIMIENTO}, {CANDIDATOS} (and {LISTA_LINEAS}, {LISTA_LINEAS_ID}) become the set's names.
std::string sqlDeTablas(const TablasLista& t, std::string texto);

class ListaArticulos {
public:
    struct Entorno {
        db::Transaction& tr;
        // Reports an operation that failed (its work was rolled back to its savepoint) with the
        // error's text; the caller goes on.
        std::function<void(const std::string&)> avisar;
        // The workstation's clock, for the times of the exclusion rows.
        std::function<db::Timestamp()> ahora;
        // The account's store code when the caller knows it (the configurator's dialog); empty: read
        // from the account's row.
        std::string tienda{};
        // The configurator checks the variants of every article a group or line step touches, and
        // inserts list rows confirmed ('S'); the engine checks only the articles it adds, and leaves
        // VALIDADO empty on insert.
        bool variantesEnTodos = false;
        bool validadoAlInsertar = false;
        // Failures of the line-list rebuild; empty: `avisar`.
        std::function<void(const std::string&)> avisarLineas{};
        const TablasLista* tablas = &kTablasTienda;
    };

    explicit ListaArticulos(Entorno entorno) : e_(std::move(entorno)) {}

    // Rebuilds the list of the account. A failure of the mark, option, single-article or sweep
    // statements raises to the caller. False when a group, line or article step failed (rolled back
    // to its savepoint and told through `avisar`): the sweep of rows not confirmed is then skipped,
    // so no row (nor its category, classifier or parameter) is lost; they wait for the next complete
    // rebuild.
    bool BuscarArticulosLocales(int FTiendaId);

    // Each of these runs under a savepoint of its own name; a failure rolls back to it, goes to
    // `avisar` and returns false.
    //
    // Opcion 'I' adds (or confirms) the active, not excluded articles of one line group / one line;
    // any other value removes them.
    // `saliente`: the selection row that is being deleted or changed (still stored). When given, a
    // removal keeps the articles that the account's other selection rows still hold (see
    // sigueSeleccionado).
    bool RegistrarDatosG(const std::string& Opcion, int ID, int FTiendaId,
                         std::optional<int64_t> saliente = std::nullopt);
    bool RegistrarDatosL(const std::string& Opcion, int ID, int FTiendaId,
                         std::optional<int64_t> saliente = std::nullopt);
    // Opcion 'I' adds article ID (unless it belongs to a variant group of the account), any other
    // value removes it.
    bool RegistrarDatosA(const std::string& Opcion, int ID, int FTiendaId,
                         std::optional<int64_t> saliente = std::nullopt);
    // An exclusion of article ID was added (any Opcion but 'E': the article leaves the list) or is
    // being removed ('E': the article comes back when the selection still holds it).
    bool RegistrarDatosAE(const std::string& Opcion, int ID, int FTiendaId);

    // The line list (the distinct lines of the listed articles), under the savepoint
    // "RegistrarDatosA": kept rows keep their columns, new lines are added, unused lines go.
    bool ReconstruyeListaLineas(int FTiendaId);

    // The option switch of the configurator. To 'G': every article (any status) that the account's
    // selection does not hold leaves the list through RegistrarDatosA 'E' (the selection procedure is
    // read once). To 'T': every active article without a list row goes through RegistrarDatosA 'I'.
    void CambiaAGrupo(int FTiendaId);
    void CambiaATodos(int FTiendaId);

    // True when an article belongs to a variant group of the account (the store code's tables).
    bool esVariante(int articuloId, int FTiendaId);
    // True when a selection row of the account other than `saliente` holds the article: a
    // single-article row, a row of the article's line, or a row of a group that holds that line.
    bool sigueSeleccionado(int articuloId, int FTiendaId, std::optional<int64_t> saliente);

    // Statements run so far (measurements).
    int sentencias() const { return sentencias_; }

private:
    std::string sql(std::string texto) const;
    // RegistrarDatosA; `sabidoSinFila`: the caller has just seen that the article has no list row.
    bool registraA(const std::string& Opcion, int ID, int FTiendaId, std::optional<int64_t> saliente,
                   bool sabidoSinFila);
    void lineaArticulos(bool agregar, int lineaId, int FTiendaId, std::optional<int64_t> saliente);
    bool tieneFila(int articuloId, int FTiendaId);
    void confirmar(int articuloId, int FTiendaId);
    void insertar(int articuloId, int FTiendaId);
    void quitar(int articuloId, int FTiendaId);
    void excluirVariante(int articuloId, int FTiendaId);
    std::string codigoTienda(int FTiendaId);
    void correr(db::Query& q);

    Entorno e_;
    int sentencias_ = 0;
};

}  // namespace sorvex
