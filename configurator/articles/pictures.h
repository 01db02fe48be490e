#pragma once
// The pictures of one article on one store account (ZELTAR_IMAGENES_ARTICULOS): web addresses for
// every store but Magento, local files for Magento; the copy of another account's pictures; and the
// marketplace keys of an article on a Mercado Libre account (ZELTAR_ARTICULOS_CLAVES_DET). Each
// model lives for the whole run and restarts its own transaction (read committed, no wait) on
// every showing.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "configurator/articles/import_picker.h"
#include "configurator/articles/row_set.h"
#include "configurator/articles/selection.h"
#include "platform/db/db.h"
#include "platform/ui/ui_services.h"

namespace sorvex::articles {

// "Aceptar" / "Guardar y Salir" of a one-grid dialog: under the savepoint "Guardar", post the pending
// row and commit. A database error rolls back to the savepoint and is shown as "Error al guardar
// datos." + CR + its text; a refused check ends the save after its own message. False unless committed.
bool GuardaRejilla(db::Transaction& tr, ConjuntoFilas& rejilla, ui::UiServices& ui);

class ImagenesArticulo {
    ui::UiServices& ui_;
    bool magento_;
    std::unique_ptr<db::Transaction> tr_;

public:
    // magento: local files, at most 15, no change time (TfmImgMagento); otherwise addresses (TForm4).
    ImagenesArticulo(db::Connection& conexion, ui::UiServices& ui, bool magento);

    int TiendaLineaId = 0;
    int64_t ArticuloId = 0;  // or a variant detail row's id, treated alike
    std::string Nombre;
    std::string Tienda;
    std::function<db::Timestamp()> relojServidor;
    // Where the file choice starts (the program's folder).
    std::string carpetaPrograma;

    void muestra();
    std::string titulo() const { return "Imágenes del artículo " + Nombre; }
    bool Aceptar();
    void Cancelar();
    // Magento's path-cell button: while the row is being edited, the chosen file becomes IMAGEN.
    void examina();

    ConjuntoFilas imagenes;
    db::Transaction& transaccion() { return *tr_; }
    ui::UiServices& ui() { return ui_; }

    static constexpr const char* kFiltroImagenes = "JPEG Image|*.jpg|Adobe Fireworks PNG File|*.png|JPEG Image|*.jpeg";

};

// "Copiar de una Marketplace".
class CopiaImagenes {
public:
    CopiaImagenes(db::Connection& conexion, ui::UiServices& ui, LogImportacion& log);

    int TiendaLineaId = 0;
    std::string Tienda;
    // The drop-down's entries (shown text, store code); the first is preselected.
    static const std::vector<std::pair<std::string, std::string>>& marketplaces();
    std::string elegida = "L";
    // Shows the log when the copy ends (the log dialog).
    std::function<void()> muestraLog;

    // "Aceptar": copies the chosen account's pictures into this one; false when nothing was copied
    // (the same account, or an error, after its message).
    bool copia();
    ui::UiServices& ui() { return ui_; }

private:
    ui::UiServices& ui_;
    LogImportacion& log_;
    std::unique_ptr<db::Transaction> trAux_;
};

struct OpcionClave {
    int64_t id = 0;
    std::string texto;
};

// "Claves artículos" of one article on a Mercado Libre account.
class ClavesArticulo {
    ui::UiServices& ui_;
    std::unique_ptr<db::Transaction> tr_;

public:
    ClavesArticulo(db::Connection& conexion, ui::UiServices& ui);
    ui::UiServices& ui() { return ui_; }

    int TiendaLineaId = 0;
    int64_t ArticuloId = 0;
    std::string Nombre;
    std::string Tienda;
    std::function<db::Timestamp()> relojServidor;

    void muestra();
    // The drop-down lists: the article's keys (every role) and the price lists.
    const std::vector<std::string>& claves() const { return claves_; }
    const std::vector<OpcionClave>& precios() const { return precios_; }
    void eligePrecio(const std::string& nombre);
    bool GuardarYSalir();
    void Salir();

    ConjuntoFilas filas;
    db::Transaction& transaccion() { return *tr_; }

private:
    std::vector<std::string> claves_;
    std::vector<OpcionClave> precios_;
};

}  // namespace sorvex::articles
