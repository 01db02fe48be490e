// The first sheet of an Excel 97-2003 workbook through freexl. freexl gives text as UTF-8, dates as
// "yyyy-mm-dd" and formula cells as empty.
#include <freexl.h>

#include "platform/workbook/workbook.h"

namespace sorvex::workbook {

namespace {

// Maps a freexl return code to the end of the error sentence. Any code not listed here gets the
// message for a file that is not a valid or intact .xls.
std::string motivo(int codigo) {
    switch (codigo) {
        case FREEXL_FILE_NOT_FOUND: return "no existe o no se puede abrir.";
        case FREEXL_INSUFFICIENT_MEMORY: return "no cabe en la memoria disponible.";
        case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return "no tiene hojas.";
        case FREEXL_UNSUPPORTED_CHARSET:
        case FREEXL_INVALID_CHARACTER: return "usa un juego de caracteres que no se puede leer.";
        default: return "no es un libro de Excel 97-2003 (.xls) válido o está dañado.";
    }
}

}  // namespace

Hoja leeXls(const std::filesystem::path& ruta) {
    const std::string error = "El archivo \"" + ruta.filename().string() + "\" ";
    const void* h = nullptr;
    // Cierre holds a reference to h, so the handle that freexl_open stores is closed on every exit
    // from here, whether by a throw from any later step or by the return. A null h is left alone.
    struct Cierre {
        const void*& h;
        ~Cierre() {
            if (h) freexl_close(h);
        }
    } cierre{h};
    if (const int r = freexl_open(ruta.c_str(), &h); r != FREEXL_OK) throw ErrorLibro(error + motivo(r));
    if (const int r = freexl_select_active_worksheet(h, 0); r != FREEXL_OK) throw ErrorLibro(error + motivo(r));
    unsigned int filas = 0;
    unsigned short columnas = 0;
    if (const int r = freexl_worksheet_dimensions(h, &filas, &columnas); r != FREEXL_OK)
        throw ErrorLibro(error + motivo(r));
    Hoja out;
    // Every position inside the reported dimensions is stored at zero-based row f and column c.
    // Blank positions are stored too, as an empty string.
    for (unsigned int f = 0; f < filas; ++f) {
        for (unsigned short c = 0; c < columnas; ++c) {
            FreeXL_CellValue v;
            if (const int r = freexl_get_cell_value(h, f, c, &v); r != FREEXL_OK) throw ErrorLibro(error + motivo(r));
            std::string texto;
            switch (v.type) {
                case FREEXL_CELL_INT: texto = std::to_string(v.value.int_value); break;
                case FREEXL_CELL_DOUBLE: texto = numeroComoTexto(v.value.double_value); break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    // A null text pointer leaves the cell as an empty string instead of being
                    // copied.
                    if (v.value.text_value) texto = v.value.text_value;
                    break;
                // Any other cell type, such as a blank cell, is stored as an empty string.
                default: break;
            }
            out.pon(static_cast<int>(f), c, std::move(texto));
        }
    }
    return out;
}

}  // namespace sorvex::workbook
