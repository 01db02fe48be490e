#pragma once
// The variant list dialog as a model: the variant groups of one store account (or of the portal),
// opened in the store's editor, deleted with what hangs on them, and filled by an import run. One
// model serves every store; what differs between them is the descriptor's data.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "configurator/variants/editor.h"

namespace sorvex::variants {

enum class TipoLista { Shopify, Portal, WooCommerce, PrestaShop, Amazon, MercadoLibre };

// A run that failed says so, with its reason after this text.
inline constexpr std::string_view kImportacionFallida = "No se pudieron importar las variantes.\r";

struct DescriptorLista {
    TipoLista tipo;
    std::string titulo;
    TipoEditor editor;
    std::string columnasExtra;          // further columns of the list's select
    bool ordenado = true;               // ORDER BY NOMBRE
    std::vector<ColumnaLista> columnas;
    bool nuevo = true;                  // "Nuevo" (and a double click opens)
    bool vincular = false;              // "Vincular"
    std::string botonImportar;          // the import button's caption
    bool avisoInicio = true;            // the warning before a run
    bool fallaAtrapada = false;         // a failing run ends with kImportacionFallida and its reason
    bool porTiendaLinea = true;         // false: the portal's general list id
    bool abreVacia = true;              // "Abrir" on an empty list starts a new group in the editor
};

const DescriptorLista& descriptorLista(TipoLista tipo);

class ListaVariantes {
    const DescriptorLista& d_;
    ui::UiServices& ui_;
    std::unique_ptr<db::Transaction> trTrans_;  // before the row set, which holds it

public:
    ListaVariantes(const DescriptorLista& d, db::Connection& conexion, ui::UiServices& ui);
    ~ListaVariantes();

    const DescriptorLista& descriptor() const { return d_; }
    ui::UiServices& ui() { return ui_; }

    // Set by the main window before each showing.
    int64_t TiendaLineaId = 0;
    int64_t PGeneralId = 0;
    std::string Tienda;
    // The import's page and count of groups created in the run.
    std::string PaginaJSON;
    int Contador = 0;
    // PrestaShop: the store's webservice address.
    std::string UrlTienda;

    // The store's editor and how the window shows it modally (the editor's Muestra() first).
    EditorVariante* editor = nullptr;
    std::function<void(EditorVariante&)> muestraEditor;
    // The run's download; it hands each page to the import, which raises Contador. Throws on a
    // failure that the run reports.
    std::function<void(ListaVariantes&)> descarga;
    // The download and the import call it once they have shown why the run (or a page of it) failed:
    // the run then says how many groups it created, if any, but not that it found nothing new.
    void falla() { fallida_ = true; }

    ConjuntoFilas lista;
    db::Transaction& transaccion() { return *trTrans_; }

    void Muestra();  // FormShow
    void RefrescaLista();
    void Nuevo();
    void Abrir();
    // "Eliminar": asks, then deletes the current group; false when nothing was committed.
    bool Eliminar();
    // The import button.
    void Importa();
    void Cierra();

    // What the window shows.
    std::string etiqueta;  // the progress label
    bool botonImportarHabilitado() const { return !enCurso_; }
    // "Nuevo", "Abrir", "Eliminar" and "Vincular" share the run's transaction: off during a run.
    bool comandosHabilitados() const { return !enCurso_; }
    bool enCurso() const { return enCurso_; }

private:
    int64_t tiendaId() const { return d_.porTiendaLinea ? TiendaLineaId : PGeneralId; }
    void abreEditor(int64_t varianteEncId);
    void borraGrupo(int64_t varianteEncId);

    bool enCurso_ = false;
    bool fallida_ = false;
};

// The link log (TfmLog): the caller clears it at the start of its run and adds one line per event;
// the dialog shows the lines it holds until the next run clears them.
struct LogVinculacion {
    std::vector<std::string> lineas;
    void limpia() { lineas.clear(); }
    void agrega(std::string linea) { lineas.push_back(std::move(linea)); }
};

// The texts of the notice dialogs.
struct Aviso {
    std::string titulo;
    std::string texto;
};
const Aviso& avisoAyuda();           // TfmAyuda
const Aviso& avisoClienteEventual();  // TfmMnsjClienteEv

}  // namespace sorvex::variants
