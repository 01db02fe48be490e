#pragma once
// The store settings pages without widgets: one page per store account, grouped by the transaction
// the accounts share (each eCommerce account has its own; every marketplace account shares trTrans).
// A group's loader opens its pickers, its account rows (a default row when the code has none), the
// page controls that follow from the row, the particular fields and the warehouse lists; its saver
// posts through the save checks and commits. The window copies its widgets into a page's state and
// row buffer and shows what the page holds; it holds no rule of its own.
//
// Names of the unbound controls a loader sets (besides the check's controls of the descriptor): the
// document groups and the warehouse grid as page_rules.h names them (GrupoPuntoVenta, GrupoPedidos,
// GrupoAdicional, GridAlmacenes), and with the store code appended:
// "dbcTitulo" (title source, code), "dbcDescripcion" (description source, code), "chkDescripcion"
// (the description check box), "lVerificacion" (Amazon and eBay), "lAcceso", "eToken", "eClienteId",
// "eSecreto" (Shopify access), "rbIndividual" (WooCommerce), "lAlmacenes" (the warehouse counter).
#include <memory>
#include <string>
#include <vector>

#include "configurator/main/principal.h"
#include "configurator/schema/store_settings.h"

namespace sorvex::configurator {

// What the pickers of a page list (names, as the combos show them).
struct Catalogos {
    std::vector<std::string> precios, cajas, cajeros, clientes, seriesPedido, seriesRemision, almacenes,
        almacenesLista, formasCobro, monedas;
};
Catalogos LeeCatalogos(db::Transaction& tr);

// The items of the title and description combos: shown text and code.
struct ItemCodigo {
    const char* texto;
    const char* codigo;
};
inline constexpr ItemCodigo kItemsTitulo[] = {{"Nombre del artículo", "NA"},
                                              {"Notas de venta del artículo", "NV"},
                                              {"Notas de compra del artículo", "CO"},
                                              {"No actualizar ", "NO"}};

// Shopify's access layout on a page's state alone (see PaginaCuenta::disposicionAcceso): it acts on
// controls only, so it also serves a page that was never loaded.
void DisposicionAcceso(const schema::DescriptorTienda& d, schema::EstadoPagina& e, bool token);
// `alCerrar`: the drop-down closed (PaginaCuenta::cierraTipoAcceso); otherwise the combo left.
void ReglaTipoAcceso(const schema::DescriptorTienda& d, schema::EstadoPagina& e, bool alCerrar);

class PaginaCuenta {
public:
    PaginaCuenta(const schema::DescriptorTienda& d, db::Transaction& tr);

    const schema::DescriptorTienda& d;
    schema::CuentaTienda cuenta;
    schema::ListaAlmacenes almacenes;
    schema::EstadoPagina estado;
    std::vector<schema::CampoParticular> campos;  // WooCommerce: RFC and COLONIA
    int largoCampos = 0;                          // the characters of their web names
    Catalogos catalogos;
    std::string contador;                         // "0 almacenes"

    // A control name of this page: prefix + store code ("gbPV" + "S2").
    std::string control(const std::string& prefijo) const { return prefijo + d.codigo; }

    // Sets the unbound controls from the account row.
    void fijaControles();
    // Leaving the Marketplace (account 1) or the multi-account (account 2) page control: the
    // point-of-sale group for 'O' and 'V', "Pedidos / Remisiones" only for 'P'.
    void saleDelControlDePaginas();
    void cuentaAlmacenes();

    // Shopify's "Tipo de acceso: " combo (its code in the state under d.c.tipoAcceso). The token layout:
    // caption "Token: ", the token edit shown and enabled, the client id and secret edits and the
    // "Secreto: " label ("lSecreto") hidden and disabled; the client layout: the other way round, with the
    // caption "Cliente ID: ".
    void disposicionAcceso(bool token);
    // Closing its drop-down: 'T' the token layout, 'C' the client layout, anything else no change.
    void cierraTipoAcceso();
    // Leaving it: the token layout for 'T', the client layout for anything else.
    void saleDeTipoAcceso();

    // The warehouse grid: a new row (the pending one is posted first, as leaving a grid row does).
    void agregaAlmacen(ui::UiServices& ui);
    void eligeAlmacen(const std::string& nombre) { almacenes.eligeAlmacen(nombre); }
    // Moving to another row of the grid posts the pending row first, as a data-aware grid does; a new
    // row left without a warehouse is dropped. A refused post, whatever refused it (its message shown),
    // keeps the current row: false.
    bool mueveAlmacen(int fila, ui::UiServices& ui);
    // "Eliminar": deletes the current row in the page's transaction ("Aceptar" makes it permanent).
    void eliminaAlmacen();

    // Saver steps 2, 3, 5 and 6 (and 4 and 7 for WooCommerce): may throw.
    void post(ui::UiServices& ui);

private:
    db::Transaction& tr_;
};

class GrupoPaginas {
public:
    GrupoPaginas(std::string transaccion, std::vector<std::string> ordenCarga, Principal& principal);

    const std::string& transaccion() const { return transaccion_; }
    // The loader; WooCommerce 2-4 catch and show their own failures, the others let them pass.
    void Carga();
    // The saver: true when saved (and committed).
    bool Guarda();
    // "Aceptar": save, load again, show the success text.
    void Aceptar();
    // Rolls back when active ("Cancelar", "Salir", closing).
    void Cierra();

    bool tiene(const std::string& codigo) const;
    PaginaCuenta& pagina(const std::string& codigo);
    // Loaded on the current connection, with its transaction open: the only state a handler may
    // act on a page in.
    bool cargado() const;
    // The page when loaded; otherwise throws "No hay conexión con la base de datos.".
    PaginaCuenta& cargada(const std::string& codigo);
    db::Transaction* tr() { return tr_.get(); }
    const std::vector<std::unique_ptr<PaginaCuenta>>& paginas() const { return paginas_; }

private:
    void preparaTransaccion();
    // The first account of the saver's order, also before anything was loaded.
    const schema::DescriptorTienda& primera() const;
    void cargaCuentas();
    bool guardaUna(PaginaCuenta& p);
    bool guardaMarketplace();

    std::string transaccion_;
    std::vector<std::string> ordenCarga_;
    Principal& principal_;
    int generacion_ = -1;
    std::unique_ptr<db::Transaction> tr_;
    std::vector<std::unique_ptr<PaginaCuenta>> paginas_;  // in the saver's order
};

// Every store page, with its loader registered on the start-up model, which runs them in this order:
// WooCommerce 1-4, Magento, Shopify 1-3, PrestaShop, the marketplace accounts.
class PaginasTienda {
public:
    explicit PaginasTienda(Principal& principal);

    GrupoPaginas& grupo(const std::string& codigo);
    PaginaCuenta& pagina(const std::string& codigo) { return grupo(codigo).pagina(codigo); }
    PaginaCuenta& cargada(const std::string& codigo) { return grupo(codigo).cargada(codigo); }
    std::vector<std::unique_ptr<GrupoPaginas>>& grupos() { return grupos_; }

private:
    std::vector<std::unique_ptr<GrupoPaginas>> grupos_;
};

}  // namespace sorvex::configurator
