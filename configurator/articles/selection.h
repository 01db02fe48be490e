#pragma once
// The store article selection dialog as a model: per store account, the option (all active articles
// or a group), the selection that makes the group (line groups, lines, single articles, exclusions),
// and the resulting article list and line list, kept in step with every change through the shared
// article-list builder. The model lives for the whole run of ConfigSorvex; each showing starts its
// own transaction (read committed, no wait) on the company connection; "Aceptar" commits it, closing
// rolls it back.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "configurator/articles/row_set.h"
#include "platform/db/db.h"
#include "platform/ui/ui_services.h"
#include "shared/article_list.h"

namespace sorvex::articles {

// What the window shows for a store code.
struct ColumnaLista {
    std::string campo;
    int ancho;
    std::string titulo;
    bool operator==(const ColumnaLista&) const = default;
};
struct VistaTienda {
    std::vector<ColumnaLista> columnas;  // the list grid
    bool panelCategorias = false;        // Mercado Libre's category assignment
    bool parametrosShopify = false;      // Shopify's parameter assignment
    int alturaPanel8 = 0;
    bool botonClaves = false;            // "Claves artículos" shown and enabled
    bool listaLineas = false;            // the tab "Lista Líneas"
    bool imagenesLocales = false;        // double click opens the local-file picture dialog
};
VistaTienda vistaDe(const std::string& tienda);

// The four selection grids.
enum class Rejilla { Grupos, Lineas, Articulos, Excluidos };

// What the article dialogs share, each in the dialog's transaction.
// The server's date (FECHA) with its time of day (HORA), from the ERP's FECHA_SERVIDOR.
db::Timestamp leeFechaServidor(db::Transaction& tr);
// The connection's user in upper case, for the audit columns.
std::string usuarioMayusculas(const db::Connection& conexion);
// A time of the workstation's clock as a database timestamp.
db::Timestamp aTimestamp(ui::TimePoint t);
// A key, a name or a search pattern the user typed, as a statement's parameter: cast to
// kLargoTecleado characters, past any key or name column, so a text longer than its column is compared
// (and matches nothing) instead of failing the statement as the column's own type would. A text
// longer still is no key or name: the look-ups find nothing without asking (`cabeTecleado` false).
inline constexpr size_t kLargoTecleado = 8000;
std::string parametroTecleado(const char* nombre);
bool cabeTecleado(const std::string& texto);
// The article a key or name cell names: the first CLAVES_ARTICULOS row with that key, or the first
// ARTICULOS row with that name; the other text is filled from the article (its name, its main key).
// articuloId 0 when none.
struct ArticuloCelda {
    int64_t articuloId = 0;
    std::string clave;
    std::string nombre;
};
ArticuloCelda resuelveCelda(db::Transaction& tr, const std::string& texto, bool porClave);
// The article a workbook row names: the first ARTICULOS row, left-joined with its keys, whose name is
// `nombre` or one of whose keys is `clave`, both compared as given (any length). articuloId 0 when none.
struct ArticuloDeLibro {
    int64_t articuloId = 0;
    std::string estatus;
};
ArticuloDeLibro buscaArticuloDeLibro(db::Transaction& tr, const std::string& clave, const std::string& nombre);
// The cell of an article grid (dbClaveArt, dbNombreArt1, ...).
const char* celdaArticulo(Rejilla r, bool porClave);
// Leaving a key or name cell of an article grid with this text: an empty text clears the row's
// article; a text that names no article shows the F4 message, sets `foco` to the cell and gives false;
// otherwise the row takes the article and is posted at once.
bool dejaCeldaArticulo(db::Transaction& tr, ui::UiServices& ui, ConjuntoFilas& c, Rejilla r, const std::string& texto,
                       bool porClave, std::string& foco);

// What "Aceptar" says once it committed: the success text, or, when a step of the list rebuild
// failed (in the rebuild the commit saved or in the one after it), that the list is still to be
// completed by another "Aceptar".
const char* textoAceptado(bool listaCompleta);

struct OpcionNombre {
    int64_t id;
    std::string nombre;
};

class SeleccionArticulos {
    db::Connection& conexion_;
    ui::UiServices& ui_;
    std::unique_ptr<db::Transaction> trTrans_;
    std::unique_ptr<db::Transaction> trAux_;

public:
    SeleccionArticulos(db::Connection& conexion, ui::UiServices& ui);
    // A selection grid's table, key, messages and list operation.
    struct Tabla;

    // Set by the caller before each showing.
    std::string Tienda;
    int TiendaLineaId = 0;

    // The workstation clock (variant exclusion rows) and the server's current time (list-grid
    // edits); tests fix them.
    std::function<db::Timestamp()> relojEstacion;
    std::function<db::Timestamp()> relojServidor;

    // Showing: a new transaction, the rebuild, the datasets, the option from the account row.
    void Inicializa();
    // "Aceptar": saves; on success initialises again and says so. False when a check refused.
    bool Aceptar();
    bool GuardaSeleccion();
    // "Cancelar" and closing the window: everything not committed is rolled back.
    void Cierra();

    // The radio buttons: true is "Todos los artículos". Checking the other one runs AplicaOpcion.
    bool todos() const { return todos_; }
    void eligeTodos(bool todos);
    void AplicaOpcion();
    // The four selection grids take edits only under "Un grupo de artículos".
    bool rejillasHabilitadas() const { return !todos_; }

    ConjuntoFilas& rejilla(Rejilla r);
    ConjuntoFilas gruposLineas, lineasArt, articulos, articulosExc, listaArt, listaLinea;
    const std::vector<OpcionNombre>& grupos() const { return grupos_; }
    const std::vector<OpcionNombre>& lineas() const { return lineas_; }

    // The drop-down list of the group (line) cell closed on an entry.
    void eligeGrupo(int64_t grupoLineaId);
    void eligeLinea(int64_t lineaArticuloId);
    // Leaving a key or name cell of the article or exclusion grid with this text. False when no
    // article has it: the F4 message was shown and foco() names the cell to take the focus back.
    bool dejaCeldaClave(Rejilla r, const std::string& texto);
    bool dejaCeldaNombre(Rejilla r, const std::string& texto);
    const std::string& foco() const { return foco_; }

    int64_t BuscaArticuloClave(const std::string& clave);
    struct ArticuloNombre {
        int64_t articuloId = 0;
        std::string clave;
    };
    ArticuloNombre BuscaArticuloNombre(const std::string& nombre);

    // Entering the tab "Lista Líneas".
    void EntraListaLineas();
    // Showing one of the other tabs: the list and the exclusions read again (a group or line step
    // may have listed, removed or excluded articles).
    void RefrescaLista();
    VistaTienda vista() const { return vistaDe(Tienda); }
    // "Claves artículos" opens the marketplace keys only for the Mercado Libre accounts.
    bool ofreceClaves() const;
    // The category cell's drop-down list: every key of the Mercado Libre category catalogue.
    std::vector<std::string> categorias();
    // The description of a category key, for the category information dialog.
    std::string descripcionCategoria(const std::string& claveCategoria);

    db::Transaction& transaccion() { return *trTrans_; }
    ListaArticulos& lista() { return *lista_; }
    // The dialog's second transaction (same connection, no wait): the spreadsheet imports commit it
    // on their own, apart from "Aceptar".
    db::Transaction& trAux() { return *trAux_; }
    // The server's date and time as read by the last showing, and the connection's user in upper
    // case: the audit columns of the rows the dialog writes.
    db::Timestamp fechaServidor() const { return fechaServidor_; }
    const std::string& usuario() const { return usuario_; }

private:
    void configura(ConjuntoFilas& c, const Tabla& t);
    // Refuses (PostCancelado, its box shown) taking out of the exclusions an article of a variant.
    void rehusaSiVariante(int64_t articulo);
    std::string opcionGuardada();
    void escribeOpcion(const std::string& opcion);
    bool postea(ConjuntoFilas& c);
    void descarta(ConjuntoFilas& c, const char* clave);
    bool operacion(const Tabla& t, const std::string& modo, int64_t id, std::optional<int64_t> saliente);
    bool dejaCelda(Rejilla r, const std::string& texto, bool porClave);
    db::Timestamp sello() const { return fechaServidor_; }

    std::unique_ptr<ListaArticulos> lista_;
    bool todos_ = true;
    db::Timestamp fechaServidor_{};
    std::string usuario_;
    std::vector<OpcionNombre> grupos_, lineas_;
    std::string foco_;
    bool listaCompleta_ = true;  // the last rebuild ran every step
};

}  // namespace sorvex::articles
