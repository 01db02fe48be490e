// A .xlsx of text cells through libxlsxwriter, written under a temporary name beside the target and
// renamed over it only once complete.
#include <unistd.h>
#include <xlsxwriter.h>

#include <atomic>
#include <system_error>

#include "platform/workbook/workbook.h"

namespace sorvex::workbook {

// Writes filas[f][c] to row f, column c of one sheet named "Sheet1". Empty strings are not
// written, so those cells stay blank, and an empty filas still produces a workbook with one empty
// sheet.
void escribeXlsx(const std::filesystem::path& ruta, const std::vector<std::vector<std::string>>& filas) {
    // The process id plus a counter shared by every call in the process keep concurrent writes to
    // one target apart. For example, the first call for out.xlsx in process 4242 uses
    // "~out.xlsx.4242.0.tmp".
    static std::atomic<unsigned> serie{0};
    const std::filesystem::path temporal =
        ruta.parent_path() / ("~" + ruta.filename().string() + "." + std::to_string(::getpid()) + "." +
                              std::to_string(serie++) + ".tmp");
    auto quitaTemporal = [&] {
        std::error_code ec;
        std::filesystem::remove(temporal, ec);
    };

    lxw_workbook* libro = workbook_new(temporal.c_str());
    if (!libro) throw ErrorLibro("No se pudo crear el libro en \"" + ruta.parent_path().string() + "\".");
    lxw_worksheet* hoja = workbook_add_worksheet(libro, "Sheet1");
    // A sheet that could not be added is reported as an allocation failure, which stops the loop
    // before any write.
    lxw_error fallo = hoja ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    for (size_t f = 0; f < filas.size() && fallo == LXW_NO_ERROR; ++f)
        for (size_t c = 0; c < filas[f].size() && fallo == LXW_NO_ERROR; ++c)
            if (!filas[f][c].empty())
                fallo = worksheet_write_string(hoja, static_cast<lxw_row_t>(f), static_cast<lxw_col_t>(c),
                                               filas[f][c].c_str(), nullptr);
    // The workbook is closed even after a failed write. The earlier write error is then reported
    // instead of the close's result.
    const lxw_error cierre = workbook_close(libro);
    if (fallo == LXW_NO_ERROR) fallo = cierre;
    if (fallo != LXW_NO_ERROR) {
        quitaTemporal();
        throw ErrorLibro(std::string("No se pudo escribir el libro: ") + lxw_strerror(fallo));
    }
    std::error_code ec;
    std::filesystem::rename(temporal, ruta, ec);
    if (ec) {
        quitaTemporal();
        throw ErrorLibro("No se pudo guardar el libro \"" + ruta.string() + "\": " + ec.message());
    }
}

}  // namespace sorvex::workbook
