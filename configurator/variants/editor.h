#pragma once
// The variant editor as a model: one header of a store's variant tables, its attributes and values
// (full editors) and its detail rows, each linked to an Ordaxis article. One model serves every
// store; what differs between them is the descriptor's data. Everything happens in the editor's own
// transaction; only "Guardar" commits.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configurator/articles/row_set.h"
#include "configurator/articles/selection.h"
#include "configurator/variants/matrix.h"
#include "platform/db/db.h"
#include "platform/ui/ui_services.h"

namespace sorvex::variants {

using articles::ColumnaLista;
using articles::ConjuntoFilas;
using articles::FilaDatos;

enum class TipoEditor { Shopify, WooCommerce, Portal, MercadoLibre, PrestaShop, Amazon };

// How one store's editor differs from the others.
struct DescriptorEditor {
    TipoEditor tipo = TipoEditor::Shopify;
    std::string titulo;          // the window caption
    TablasVariante tablas;       // attributes, values and matrix empty for the detail-only editors
    bool completo = true;        // attributes, values and the option matrix
    std::string columnaEncabezado;  // PARAMETRO1 ("Proveedor:"), SKU ("SKU:") or none
    std::string etiquetaEncabezado;
    bool skuPorTienda = false;   // the title is unique per store and SKU, and the SKU is required
    int maxAtributos = 3;
    bool otraVarianteDeLaTienda = false;  // detail check 3 looks only at the store's own headers
    std::string listaGeneral, listaGeneralTienda;  // the store's general article list and its store column
    std::string exclusiones, exclusionesTienda;    // the variant exclusions the save cleans ("" none)
    bool parciales = false;      // VARIANTES_PARCIALES and the limit of 100 linked rows
    bool reutilizaSku = false;   // REUTILIZAR_SKU_VAR lets an article of the general list in
    bool puntoGuardar = true;    // the save sets the savepoint "GUARDAR"
    std::string filtroDetalle;   // extra condition on the detail rows shown
    bool imagenes = false;       // double click opens the picture dialog
    bool publicaAlSalirDetalle = true;  // leaving the detail grid posts its row
    bool publicaAlSalirEncabezado = false;  // leaving the title or vendor box posts the header
};

const DescriptorEditor& descriptorEditor(TipoEditor tipo);

class EditorVariante {
    const DescriptorEditor& d_;
    ui::UiServices& ui_;
    std::unique_ptr<db::Transaction> trTrans_;  // before the row sets, which hold it

public:
    EditorVariante(const DescriptorEditor& d, db::Connection& conexion, ui::UiServices& ui);
    ~EditorVariante();

    const DescriptorEditor& descriptor() const { return d_; }
    // The editor's transaction, for the look-up dialogs that read in it.
    db::Transaction& transaccion() { return *trTrans_; }
    // The boxes the editor shows, for its window's own.
    ui::UiServices& ui() { return ui_; }

    // Set by the list dialog before each showing.
    int64_t VarianteEncId = 0;
    int64_t TiendaLineaId = 0;
    int64_t PGeneralId = 0;  // the portal editor's store id
    std::string Tienda;
    // Read by the editor itself.
    std::string VariantesParciales;
    std::string ReutilizarSku = "N";

    // The look-up dialogs (the cell's text in, the chosen key or name out) and the picture dialog
    // (store code, caption, store row id, detail row id); the window supplies them.
    std::function<std::string(const std::string& texto)> buscaClave;
    std::function<std::string(const std::string& texto)> buscaNombre;
    std::function<void(const std::string& tienda, const std::string& articulo, int64_t tiendaLineaId,
                       int64_t varianteDetId)>
        muestraImagenes;

    // Showing: the load, then the matrix.
    void Muestra();
    void CargaVariante();
    // Mode 0: the values of the current attribute; mode 1: rebuild the detail rows and their columns.
    void GeneraMatriz(int modo);
    // "Guardar": true when saved. A detail-only editor is closed afterwards.
    bool Guardar();
    // "Cancelar" and closing: everything not committed is rolled back.
    void Cierra();
    bool cerrado() const { return cerrado_; }

    ConjuntoFilas encabezado;
    ConjuntoFilas atributos;
    ConjuntoFilas valores;
    ConjuntoFilas detalle;

    // Grid events.
    void eligeAtributo(int fila);         // the attribute grid's row changed
    bool saleDeAtributos();               // post the attribute row
    bool saleDeValores();                 // post the value row, then the matrix
    bool saleDeDetalle();                 // post the detail row (where the store does)
    bool saleDeEncabezado();              // leaving the title or vendor box (Shopify only posts)
    // The key and name cells: leaving them with a text (their look-ups are `buscaClave`/`buscaNombre`).
    bool saleDeClave(const std::string& texto);
    bool saleDeNombre(const std::string& texto);
    void dobleClicDetalle();

    // What the window shows.
    const std::vector<ColumnaLista>& columnasDetalle() const { return columnas_; }
    std::string tituloValores() const;
    std::vector<std::string> nombresAtributos() const;

    int64_t BuscaArticuloPorClave(const std::string& clave);
    std::pair<int64_t, std::string> BuscaArticuloPorNombre(const std::string& nombre);

private:
    int64_t tiendaId() const { return d_.tipo == TipoEditor::Portal ? PGeneralId : TiendaLineaId; }
    void refusa(const std::string& mensaje, const std::string& foco = {});
    void checaEncabezado(FilaDatos& fila);
    void checaAtributo(FilaDatos& fila);
    void checaValor(FilaDatos& fila);
    void checaDetalle(FilaDatos& fila);
    int64_t cuenta(const std::string& sql, const std::vector<std::pair<std::string, db::Value>>& params);
    void limpiaExclusiones();
    void columnas();
    std::string textoTienda(const std::string& columna);
    std::string nombreArticulo(int64_t id);

    std::vector<ColumnaLista> columnas_;
    bool cerrado_ = true;
};

}  // namespace sorvex::variants
