#pragma once
// Workbooks of the configurator's spreadsheet imports and exports.
//
// Reading gives the first sheet as text cells, addressed by row and column from 0 (row 0 is the
// sheet's first row, column 0 is column A), between the first and the last row that holds a value.
// A name ending in .xlsx, .xlsm or .zip is read as an Office Open XML workbook (minizip + pugixml:
// shared strings with rich-text runs, inline strings, numbers, booleans, the cached value of a
// formula); any other name as an Excel 97-2003 .xls (freexl, which gives formula cells empty).
// Numbers read in their shortest form of at most 15 significant digits (12345 reads "12345", 12.5
// reads "12.5"); a date in a .xlsx reads as its serial number, in a .xls as freexl prints it
// ("2024-02-02"). Text is UTF-8.
//
// Writing makes a .xlsx of text cells whose only sheet is "Sheet1". The file is written under a
// temporary name in the target's folder and renamed over the target at the end, so a failed write
// leaves no partial file and an existing target is replaced only by a complete one.
//
// Failures throw ErrorLibro with a Spanish text for the user.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace sorvex::workbook {

class ErrorLibro : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Hoja {
public:
    // First and last used row; when the sheet is empty, ultimaFila() < primeraFila().
    int primeraFila() const { return primera_; }
    int ultimaFila() const { return primera_ + static_cast<int>(filas_.size()) - 1; }
    bool vacia() const { return filas_.empty(); }
    // The cell's text; "" outside the used rows or columns.
    const std::string& celda(int fila, int columna) const;

    // Used by the readers: a value at (fila, columna); empty texts are not stored.
    void pon(int fila, int columna, std::string texto);

private:
    int primera_ = 0;
    std::vector<std::vector<std::string>> filas_;
};

// The first sheet of the workbook at `ruta`, by its extension (see above).
Hoja leePrimeraHoja(const std::filesystem::path& ruta);
Hoja leeXlsx(const std::filesystem::path& ruta);
Hoja leeXls(const std::filesystem::path& ruta);

// The number's shortest printed form of at most 15 significant digits.
std::string numeroComoTexto(double valor);

// Writes `filas` (row 0 into the sheet's first row, column 0 into column A) as a .xlsx at `ruta`,
// whatever its extension. Empty texts leave their cell empty.
void escribeXlsx(const std::filesystem::path& ruta, const std::vector<std::vector<std::string>>& filas);

}  // namespace sorvex::workbook
