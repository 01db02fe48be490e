// The spreadsheet import and export of the portal dialogs' list tab: column A the article key,
// column B its name, one article per row from the first sheet's first used row, no title row.
#include <fstream>

#include "configurator/articles/image_urls.h"
#include "configurator/articles/portal_selection.h"
#include "platform/text/latin1.h"
#include "platform/text/trim.h"
#include "platform/workbook/workbook.h"
#include "shared/gencatid.h"
#include "platform/text/characters.h"

namespace sorvex::articles {

namespace {

// Shown as one warning when reading the workbook or any query of the row loop throws; rows already
// inserted before the failure are not undone here and stay in the dialog's open transaction.
const char* const kErrorImportacion =
    "Sucedió un error al importar los Artículos, .\r"
    "Verifique que su archivo no contenga celdas vacías en ninguna de las columnas utilizadas e inténtelo "
    "nuevamente.\r"
    "Si el problema persiste cree un nuevo archivo. ";

}  // namespace

// The general list always gets one fixed name; a customer's name has each "/" replaced, so "A/B"
// gives "URLs_Articulos_A_B.xlsx".
std::string SeleccionPortal::nombreExportacion() const {
    if (portal_ == Portal::General) return "URLs_Articulos_PGenerales.xlsx";
    // A "/" would name a folder here.
    std::string nombre = NombreCliente;
    for (char& c : nombre)
        if (c == '/') c = '_';
    return "URLs_Articulos_" + nombre + ".xlsx";
}

// Pairs of label and pattern for the save dialog; the general list adds a third pair for *.xls.
const char* SeleccionPortal::filtroExportacion() const {
    return portal_ == Portal::General ? "Excel|*.xlsx|Todos|*.*|Excel|*.xls" : "Excel|*.xlsx|Todos|*.*";
}

// The log is cleared even when the picker is cancelled, so a later log never shows lines of an
// earlier import.
void SeleccionPortal::ImportaArticulos() {
    selector_.titulo = "Importar artículos";
    selector_.conUrl = false;
    selector_.muestra();
    if (muestraSelector) muestraSelector();
    log_.limpia();
    if (!selector_.aceptado()) return;

    ui_.setWaitCursor(true);
    // Opening the path for binary reading is the only existence check; a path that cannot be
    // opened ends the import before the workbook is read.
    if (!std::ifstream(selector_.ruta, std::ios::binary)) {
        ui_.warning("Verifique que el archivo exista o esté disponible.");
        ui_.setWaitCursor(false);
        return;
    }
    db::Transaction& tr = *trTrans_;
    // The customer's dialog looks the cells up as they are; the general list's, trimmed.
    const bool recorta = portal_ == Portal::General;
    // Each row runs, in order, through the two length checks, the lookup, the status check, the
    // skip when the article is already listed, and then the selection row and the list row.
    try {
        const workbook::Hoja hoja = workbook::leePrimeraHoja(selector_.ruta);
        for (int n = hoja.primeraFila(); n <= hoja.ultimaFila(); ++n) {
            const std::string& clave = hoja.celda(n, 0);
            const std::string& nombre = hoja.celda(n, 1);
            const std::string renglon = "Renglón " + std::to_string(n) + ": ";
            bool marcada = false;
            // Limits are counted on the trimmed text by CuentaCaracteres, and both checks run
            // before the skip, so a row with a 201-character name and a 21-character key logs two
            // lines.
            if (text::CuentaCaracteres(text::trim(nombre)) > 200) {
                log_.agrega(renglon + "El artículo \"" + clave + "\" excede el tamaño máximo de 200 caracteres");
                marcada = true;
            }
            if (text::CuentaCaracteres(text::trim(clave)) > 20) {
                log_.agrega(renglon + "La clave \"" + clave + "\" excede el tamaño máximo de 20 caracteres");
                marcada = true;
            }
            if (marcada) continue;

            const ArticuloDeLibro hallado =
                buscaArticuloDeLibro(tr, recorta ? text::trim(clave) : clave, recorta ? text::trim(nombre) : nombre);
            // An articuloId of 0 means the key and name matched no article.
            if (hallado.articuloId == 0) {
                log_.agrega(renglon + "El artículo \"" + clave + "\" no existe en Ordaxis");
                continue;
            }
            // Only status 'A' or 'V' pass; an article with status 'B' is logged and skipped.
            if (hallado.estatus != "A" && hallado.estatus != "V") {
                log_.agrega(renglon + "El estatus del artículo \"" + clave + "\" no es valido.");
                continue;
            }
            const int64_t articulo = hallado.articuloId;
            // Binds the owner and the article; sql() fills the {…} placeholders from this dialog's
            // table set.
            auto existe = [&](const char* texto) {
                db::Query q(tr, sql(texto));
                q.setParam("DUENO", dueno());
                q.setParam("ARTICULO_ID", articulo);
                q.execute();
                return q.next();
            };
            // Already listed: nothing is written, so importing the same workbook twice adds no
            // rows.
            if (existe("SELECT 1 FROM {LISTA} WHERE {DUENO} = :DUENO AND ARTICULO_ID = :ARTICULO_ID")) continue;
            // An article already chosen singly (and so excluded, as it is not listed) only comes back
            // to the list.
            if (!existe("SELECT 1 FROM {ARTICULOS} WHERE {DUENO} = :DUENO AND ARTICULO_ID = :ARTICULO_ID")) {
                // The creation and change columns both take sello_, read once at initialisation,
                // so every row of one import carries the same stamp.
                db::Query q(tr, sql("INSERT INTO {ARTICULOS} ({ARTICULOS_ID}, ARTICULO_ID, {DUENO}, USUARIO_CREADOR, "
                                    "FECHA_HORA_CREACION, USUARIO_ULT_MODIF, FECHA_HORA_ULT_MODIF) "
                                    "VALUES (:ID, :ARTICULO_ID, :DUENO, :USUARIO, :FECHA, :USUARIO, :FECHA)"));
                q.setParam("ID", GenCatId(tr));
                q.setParam("ARTICULO_ID", articulo);
                q.setParam("DUENO", dueno());
                q.setParam("USUARIO", usuario_);
                q.setParam("FECHA", sello_);
                q.execute();
            }
            // The list row is written here directly, with only its id, the article and the owner.
            db::Query q(tr, sql("INSERT INTO {LISTA} ({LISTA_ID}, ARTICULO_ID, {DUENO}) VALUES (:ID, :ARTICULO_ID, :DUENO)"));
            q.setParam("ID", GenCatId(tr));
            q.setParam("ARTICULO_ID", articulo);
            q.setParam("DUENO", dueno());
            q.execute();
        }
    } catch (const std::exception&) {
        ui_.setWaitCursor(false);
        ui_.warning(kErrorImportacion);
        // Refreshed on failure too, so the grids show the rows added before the exception.
        articulos.refresca();
        listaArt.refresca();
        return;
    }
    ui_.setWaitCursor(false);
    articulos.refresca();
    listaArt.refresca();
    // The success line and the log window come only on this path, never after the warning above.
    log_.agrega("La importación finalizo correctamente.");
    if (muestraLog) muestraLog();
}

void SeleccionPortal::ExportaArticulos() {
    // The callback builds the rows from the list as the open transaction sees it, uncommitted
    // changes included.
    exportaLibro(ui_, ui_.chooseSaveFile({filtroExportacion(), "", nombreExportacion()}), [&] {
        FilasLibro filas;
        // Column A takes the key from GET_CLAVE_ART, column B the name from ARTICULOS, one row per
        // list row of this owner.
        db::Query q(*trTrans_, sql("SELECT (SELECT K.CLAVE_ARTICULO FROM GET_CLAVE_ART(C.ARTICULO_ID) K), A.NOMBRE "
                                   "FROM {LISTA} C JOIN ARTICULOS A ON A.ARTICULO_ID = C.ARTICULO_ID "
                                   "WHERE C.{DUENO} = :DUENO"));
        q.setParam("DUENO", dueno());
        q.execute();
        while (q.next()) filas.push_back({q.field(0).asString(), q.field(1).asString()});
        return filas;
    });
}

}  // namespace sorvex::articles
