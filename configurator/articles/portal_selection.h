#pragma once
// The portal's article selection dialogs as one model: per Ordaxis customer (TForm7) and for the
// portal's general price list (TForm9). Each keeps an option (all articles or a group), the selection
// that makes the group (line groups, lines, single articles, exclusions) and the resulting article
// list that the portal reads, kept in step row by row through the shared article-list builder with
// the portal's table set. The two differ only as their table sets do:
//   - customer: owner CLIENTE_ID; the option row DUNAPORT_CLIENTES is created when missing; the
//     list has no VALIDADO and is never rebuilt; "Todos los artículos" means ESTATUS 'A' and
//     SEGUIMIENTO 'N';
//   - general list: owner DUNAPORT_PGENERAL_ID; the option row DUNAPORT_PGENERALES is only read and
//     updated; the list is rebuilt at every initialisation; "Todos los artículos" means ESTATUS 'A'.
//
// Unlike the store dialog the list follows a selection row after it is stored (AfterPost) when it
// adds, and before it is changed or deleted when it removes; a removal keeps the articles that the
// other selection rows still hold. Every selection event acts only under "Un grupo de artículos".
//
// The model lives for the whole run; each showing starts its own transaction on the company
// connection, "Aceptar" commits it, closing rolls it back. The spreadsheet import and export of the
// list tab (portal_spreadsheet.cpp) work in the same transaction.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "configurator/articles/import_picker.h"
#include "configurator/articles/row_set.h"
#include "configurator/articles/selection.h"
#include "platform/db/db.h"
#include "platform/ui/ui_services.h"
#include "shared/article_list.h"

namespace sorvex::articles {

enum class Portal { Cliente, General };

class SeleccionPortal {
    db::Connection& conexion_;
    ui::UiServices& ui_;
    Portal portal_;
    const TablasLista& t_;
    std::unique_ptr<db::Transaction> trTrans_;

public:
    SeleccionPortal(db::Connection& conexion, ui::UiServices& ui, Portal portal, SelectorImportacion& selector,
                    LogImportacion& log);
    struct Tabla;

    // Set by the caller before each showing: TForm7.ClienteId and TForm7.NombreCliente, or
    // TForm9.PGeneralId.
    int ClienteId = 0;
    std::string NombreCliente;
    int PGeneralId = 0;
    int dueno() const { return portal_ == Portal::Cliente ? ClienteId : PGeneralId; }
    Portal portal() const { return portal_; }

    // The audit stamp, read once at each initialisation (FECHA + HORA of FECHA_SERVIDOR); tests fix it.
    std::function<db::Timestamp(db::Transaction&)> fechaServidor = leeFechaServidor;
    // Show the import picker and the import log modally (the windows set them; tests script them).
    std::function<void()> muestraSelector;
    std::function<void()> muestraLog;

    void Inicializa();
    // "Aceptar": saves; on success initialises again and says so. False when the save failed.
    bool Aceptar();
    bool GuardaSeleccion();
    // "Cancelar" and closing: everything not committed is rolled back.
    void Cierra();

    bool todos() const { return todos_; }
    void eligeTodos(bool todos);
    void AplicaOpcion();
    bool rejillasHabilitadas() const { return !todos_; }
    // Entering any tab reopens the list.
    void RefrescaLista();

    ConjuntoFilas& rejilla(Rejilla r);
    ConjuntoFilas gruposLineas, lineasArt, articulos, articulosExc, listaArt;
    const std::vector<OpcionNombre>& grupos() const { return grupos_; }
    const std::vector<OpcionNombre>& lineas() const { return lineas_; }
    // The drop-down of the group (line) cell closed on a name; the id is resolved when the row posts.
    void eligeGrupo(const std::string& nombre);
    void eligeLinea(const std::string& nombre);
    // Leaving a key or name cell of the article or exclusion grid; false (after the F4 message) when
    // no article has that text, and foco() names the cell to take the focus back.
    bool dejaCeldaClave(Rejilla r, const std::string& texto);
    bool dejaCeldaNombre(Rejilla r, const std::string& texto);
    const std::string& foco() const { return foco_; }

    // "Importar de Excel" and "Exportar a Excel ".
    void ImportaArticulos();
    // For a picker shown elsewhere: the workbook it accepted ("" when cancelled).
    void aceptaLibro(const std::string& ruta) {
        selector_.ruta = ruta;
        if (!ruta.empty()) selector_.importa();
    }
    void ExportaArticulos();
    std::string nombreExportacion() const;
    const char* filtroExportacion() const;

    db::Transaction& transaccion() { return *trTrans_; }
    ListaArticulos& lista() { return *lista_; }
    db::Timestamp sello() const { return sello_; }

private:
    void configura(ConjuntoFilas& c, const Tabla& t);
    bool operacion(const Tabla& t, const std::string& modo, int64_t id, std::optional<int64_t> saliente);
    std::optional<std::string> opcionGuardada();
    void escribeOpcion(const std::string& opcion);
    bool dejaCelda(Rejilla r, const std::string& texto, bool porClave);
    std::string sql(std::string texto) const;
    int64_t idPorNombre(const char* tabla, const char* id, const std::string& nombre);

    SelectorImportacion& selector_;
    LogImportacion& log_;
    std::unique_ptr<ListaArticulos> lista_;
    bool todos_ = true;
    db::Timestamp sello_{};
    std::string usuario_;
    std::vector<OpcionNombre> grupos_, lineas_;
    std::string foco_;
    bool listaCompleta_ = true;  // the last rebuild ran every step
};

}  // namespace sorvex::articles
