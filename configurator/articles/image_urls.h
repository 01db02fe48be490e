#pragma once
// The picture addresses of a store account's article list, exchanged with workbooks from the list tab
// of the store article selection dialog ("Exportar a Excel ", "Importar de Excel").
//
// Layout of both (first sheet, no title row, every used row is data): A the article's main key, B its
// name, C one picture address. The export writes one row per picture of each listed article (one row
// with C empty for an article without pictures). The import adds each good row's address as a picture
// of the account and, on the way, puts every article it finds into the account's single articles and
// its list.
//
// Both work in the dialog's second transaction (trAux), which the import commits itself: what it
// added stays even when the dialog is then cancelled. The import keeps the article's existing
// pictures; an address the article already has is refused, so re-importing an export changes nothing.
//
//   UrlsImagenes urls(seleccion, ui, selector, log);
//   urls.muestraSelector = [&] { ... shows the picker ... };
//   urls.muestraLog = [&] { ... shows the log ... };
//   urls.ImportaURLs();
#include <functional>
#include <string>
#include <vector>

#include "configurator/articles/import_picker.h"
#include "configurator/articles/selection.h"
#include "platform/ui/ui_services.h"

namespace sorvex::articles {

// The store's name in the proposed export file name ("Mercado libre cuenta 2"); empty for the
// accounts that have none (WooCommerce 2-4, PrestaShop).
std::string nombreTiendaUrls(const std::string& tienda);
// "URLs_Articulos_" + that name + ".xlsx".
std::string nombreExportacionUrls(const std::string& tienda);

// The list exports' common end. With a chosen file (`ruta` not empty; without an extension it gets
// ".xlsx") reads the rows with `lee` and writes them as a workbook, saying "La información se exportó
// correctamente."; without rows, or without a file, writes nothing and says "No hay información ha
// exportar."; a failure says "Sucedió un error al exportar URLs." with its text.
using FilasLibro = std::vector<std::vector<std::string>>;
void exportaLibro(ui::UiServices& ui, std::string ruta, const std::function<FilasLibro()>& lee);

class UrlsImagenes {
public:
    UrlsImagenes(SeleccionArticulos& dialogo, ui::UiServices& ui, SelectorImportacion& selector, LogImportacion& log)
        : d_(dialogo), ui_(ui), selector_(selector), log_(log) {}

    // The window's picker and log (TfmImpPartidas, TfmLogErrorExcel), shown modally.
    std::function<void()> muestraSelector;
    std::function<void()> muestraLog;

    static constexpr const char* kFiltroExportacion = "Libro de Excel|*.xlsx";

    void ExportaURLs();
    void ImportaURLs();

private:
    struct Fila {
        std::string clave, nombre, url;
    };
    // The two passes over one sheet row; true when the row was good.
    bool colocaArticulo(const Fila& f, int renglon);
    bool agregaImagen(const Fila& f, int renglon);
    bool listado(db::Transaction& tr, int64_t articulo);

    SeleccionArticulos& d_;
    ui::UiServices& ui_;
    SelectorImportacion& selector_;
    LogImportacion& log_;
};

}  // namespace sorvex::articles
