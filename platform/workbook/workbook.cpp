/*
 * Stores a sheet as a vector of rows starting at primera_, each row only as long as its last
 * stored column, so celda answers any address, answering outside cells with one shared empty
 * string. numeroComoTexto prints numbers the same way under any locale, and leePrimeraHoja chooses
 * the reader from the lowercased extension.
 */
#include "platform/workbook/workbook.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace sorvex::workbook {

namespace {
// celda returns a reference, so absent cells share this one string instead of building a new one.
const std::string kVacia;
}

const std::string& Hoja::celda(int fila, int columna) const {
    const int i = fila - primera_;
    if (i < 0 || i >= static_cast<int>(filas_.size()) || columna < 0) return kVacia;
    const auto& f = filas_[static_cast<size_t>(i)];
    return columna < static_cast<int>(f.size()) ? f[static_cast<size_t>(columna)] : kVacia;
}

void Hoja::pon(int fila, int columna, std::string texto) {
    if (texto.empty() || fila < 0 || columna < 0) return;
    if (filas_.empty()) {
        primera_ = fila;
    } else if (fila < primera_) {
        // A row above the first shifts the rest down: with primera_ = 5, writing row 2 inserts 3
        // empty rows in front and primera_ becomes 2.
        filas_.insert(filas_.begin(), static_cast<size_t>(primera_ - fila), {});
        primera_ = fila;
    }
    const auto i = static_cast<size_t>(fila - primera_);
    if (i >= filas_.size()) filas_.resize(i + 1);
    auto& f = filas_[i];
    if (static_cast<size_t>(columna) >= f.size()) f.resize(static_cast<size_t>(columna) + 1);
    f[static_cast<size_t>(columna)] = std::move(texto);
}

std::string numeroComoTexto(double valor) {
    // Fifteen significant digits as "%.15g" gives them, always with a point whatever the locale.
    char buf[40];
    // Precision 15 in general form prints 0.30000000000000004 as "0.3" and 12345.0 as "12345";
    // -0.0 prints "-0", which the next lines turn into "0".
    const auto fin = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::general, 15).ptr;
    std::string s(buf, fin);
    return s == "-0" ? "0" : s;
}

Hoja leePrimeraHoja(const std::filesystem::path& ruta) {
    std::string ext = ruta.extension().string();
    // Lowercasing lets ".XLSX" go to the zip reader too; the lambda takes unsigned char so
    // accented bytes are valid input to tolower.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".xlsx" || ext == ".xlsm" || ext == ".zip") return leeXlsx(ruta);
    return leeXls(ruta);
}

}  // namespace sorvex::workbook
