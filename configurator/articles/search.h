#pragma once
// The two article look-ups of the article grids: by key (one row per key of an active article) and
// by name (one row per active article, with its main key). Each lives for the whole run, so its
// check boxes carry over between look-ups; it reads in the caller's transaction and never writes.
// The typed text is always a bound parameter: a "%" or "_" typed acts as a wildcard, never as SQL.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/db.h"

namespace sorvex::articles {

struct ArticuloEncontrado {
    int64_t articuloId = 0;
    std::string clave;
    std::string nombre;
    std::string linea;
};

class BusquedaArticulo {
public:
    enum class Por { Clave, Nombre };
    explicit BusquedaArticulo(Por por) : por_(por) {}

    // "&Coincidir mayúsculas y minúsculas" and "&Palabras en cualquier posición".
    bool coincidirMayusculas = false;
    bool cualquierPosicion = false;
    // eClave: the search text, as typed.
    std::string texto;

    // The caller's calling order: the cell's text, the search, then the showing.
    void prepara(const std::string& textoCelda) {
        texto = textoCelda;
        resultado_.clear();
    }
    // "&Buscar" (and the opening): runs the search in the caller's transaction. An empty text finds
    // nothing; a text of any length runs (a full-length key with its "%" included). A database error
    // raises and leaves the list empty.
    void busca(db::Transaction& tr);
    const std::vector<ArticuloEncontrado>& filas() const { return filas_; }
    // The control the focus goes to after a search: the grid when something was found.
    std::string foco() const { return filas_.empty() ? "eClave" : "dbgBusc"; }

    // Accepting row `fila` (empty list or no row: an empty result); cancelling or Escape.
    void acepta(int fila);
    void cancela() { resultado_.clear(); }
    // ClaveSeleccionada / NombreSeleccionado.
    const std::string& resultado() const { return resultado_; }

    // Where a key pressed in a control moves the focus: "" when the dialog closes without a result
    // (Escape), "acepta" when it accepts, else the control's name.
    static std::string tecla(const std::string& control, const std::string& tecla);

private:
    Por por_;
    std::vector<ArticuloEncontrado> filas_;
    std::string resultado_;
};

}  // namespace sorvex::articles
