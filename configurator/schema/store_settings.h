#pragma once
// The store-settings datasets of the configurator: one account row of ZELTAR_TIENDAS_LINEA per store
// code, the account's warehouse list (ZELTAR_TIENDAS_ALMACENES), the WooCommerce and Shopify
// particular fields, and the save checks that turn a page's choices into codes and ids.
//
// The sixteen accounts differ only in data: each has one row of the descriptor table below (its
// transaction group, joins, written columns, default row, control names, texts, check steps). A
// dataset is a row buffer plus parameterised statements; the store code, like every other value, is
// a bound parameter. Nothing here talks to widgets: a page's state is plain data keyed by the
// control names the window gives its widgets (objectName).
//
// Every statement runs in the caller's transaction (the page group's), so a row locked by another
// attachment fails at once when that transaction was started with NO WAIT.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db.h"
#include "platform/ui/ui_services.h"

namespace sorvex::schema {

// ---------------------------------------------------------------------------------------------
// Descriptors

enum class Familia { WooCommerce, Magento, Shopify, PrestaShop, Amazon, ClaroShop, Ebay, Linio, MercadoLibre };

// The controls a save check reads, by role (empty: the page has no such control).
struct ControlesCuenta {
    std::string almPedidos, almTodos, almLista;     // "El almacén de pedidos" / "Todos" / "Una lista"
    std::string stockExist, stockDisp;              // "Existentes" / "Disponibles"
    std::string cliConsig, cliCombo, cliNuevo;      // orders' customer
    std::string vmConsig, vmCombo, vmNuevo;         // point-of-sale (occasional) customer
    std::string almacen, precio, caja, cajero, moneda;
    std::string almFull, cliFull;                   // Mercado Full
    std::string tipoDocto, formaCobro, tipoAcceso;  // mapped combos (codes) and the payment form
    std::string bloques;                            // "Enviar artículos por bloques"
    std::string almacenGrid;                        // the warehouse list's combo
    std::string descripcion;                        // the description combo of a page without a check
};

// Which steps of the save-check family an account runs (the fullest member is Mercado Libre 1).
struct PasosCheck {
    bool clientePV = false;          // point-of-sale customer (AM: one radio, 'C' only)
    bool unRadioCliente = false;     // AM: one radio per customer option
    bool monedaLookup = false;       // currency look-up and default currency
    bool mercadoFull = false;
    bool ventaMostrador = false;     // 'V' needs a payment form (and its references)
    bool formaCobroLibre = false;    // Magento: an unknown payment form warns and the post goes on
    std::vector<std::string> referencias;  // required payment-form references
    std::string mensajeReferencias;
    bool tituloEnVenta = false;      // 'NA' title and emptied description only for 'V'
    bool tituloSiempre = false;      // 'NA' title always, before the document-type test
    bool descripcionSiempre = false; // NO_SINC_DESCRI_ART emptied always (with tituloSiempre for M3)
    bool descripcionAlFinal = false; // Shopify: NO_SINC_DESCRI_ART emptied last
    bool tituloTrasSincroniza = false; // WooCommerce, PrestaShop: 'NA' title when empty
    bool precioMoneda = false;       // PRECIO_EN_TIENDA 'S' needs a currency
    std::string mensajeMoneda;
    enum class Acceso { Ninguno, Combo, Fila } acceso = Acceso::Ninguno;
    bool soloCuatroLookups = false;  // eBay, Linio, ClaroShop
    bool sinRadiosCliente = false;   // ClaroShop: customer from its combo, without radios
    bool sinStock = false;           // ClaroShop
};

struct DescriptorTienda {
    std::string codigo;        // TIENDA: "S2"
    Familia familia;
    int cuenta = 1;            // 1..4 within the family
    std::string transaccion;   // "trTrans", "trTransSHCta2", ...
    std::string nombre;        // the page's caption: "Shopify cuenta 2"
    std::vector<std::string> columnas;        // written columns, key excluded
    std::vector<std::string> fueraDelUpdate;  // written on insert only (AM: the link check's columns)
    bool nombresFormaCobro = false;           // FORMAS_COBRO join
    bool nombresCompletos = false;            // Mercado Libre and Amazon joins
    bool traduceErrorIndice = true;           // warehouse list's duplicate becomes the plain text
    std::vector<std::string> camposParticulares;  // WooCommerce: RFC, COLONIA; Shopify 1: the pair
    std::string tablaCampos;                      // their table
    std::string exito;         // shown after a successful save
    std::string fallo;         // the saver's failure text, before CR + what failed
    ControlesCuenta c;
    PasosCheck pasos;
};

// The sixteen accounts, in the marketplace saver's order last: O, O2, O3, O4, G, S, S2, S3, PS,
// C, E, L, M, M2, M3, AM.
const std::vector<DescriptorTienda>& descriptores();
const DescriptorTienda& descriptor(std::string_view codigo);  // throws std::out_of_range

// ---------------------------------------------------------------------------------------------
// Page state and row buffer

// The page's controls that are not bound to a column, by control name.
struct EstadoPagina {
    std::map<std::string, bool> marcado;         // radio buttons and check boxes
    std::map<std::string, std::string> texto;    // combo text; the code for mapped combos; labels
    std::map<std::string, bool> habilitado;      // only the controls a rule sets
    std::map<std::string, bool> visible;

    bool estaMarcado(const std::string& control) const;
    std::string textoDe(const std::string& control) const;
    // Checks one radio of a group and unchecks the others.
    void marcaRadio(const std::string& control, std::initializer_list<std::string> grupo);
};

// One row of a dataset: column name → value (std::monostate is NULL).
class FilaDatos {
public:
    bool tiene(const std::string& columna) const { return valores_.count(columna) != 0; }
    bool esNulo(const std::string& columna) const;
    std::string texto(const std::string& columna) const;  // NULL reads ""
    int64_t entero(const std::string& columna) const;     // NULL and "" read 0
    const db::Value& valor(const std::string& columna) const;
    void pon(const std::string& columna, db::Value valor) { valores_[columna] = std::move(valor); }
    void ponNulo(const std::string& columna) { valores_[columna] = std::monostate{}; }
    // Every column of the query's current row (integers for *_ID columns, else text).
    void leeDe(const db::Query& q);
    const std::map<std::string, db::Value>& valores() const { return valores_; }

private:
    std::map<std::string, db::Value> valores_;
};

// A post refused by a check or its error handler: the user has seen `what()` already when
// `mostrado` is true.
class PostCancelado : public std::runtime_error {
public:
    PostCancelado(const std::string& mensaje, std::string foco = {}, bool mostrado = true)
        : std::runtime_error(mensaje), foco(std::move(foco)), mostrado(mostrado) {}
    std::string foco;
    bool mostrado;
};

// A save's failure, shown once: `texto` and CR before what failed, except for a refusal whose box the
// user has seen already.
void InformaFallo(ui::UiServices& ui, const std::string& texto, const std::exception& error);

// The look-ups of the checks, run in one transaction.
class Consultas {
public:
    explicit Consultas(db::Transaction& tr) : tr_(tr) {}
    // Id of the first row of `tabla` with exactly that NOMBRE, 0 when none. `tabla` is one of the
    // fixed look-up tables (CLIENTES, ALMACENES, PRECIOS_EMPRESA, CAJAS, CAJEROS, MONEDAS, FORMAS_COBRO).
    int64_t idPorNombre(std::string_view tabla, const std::string& nombre);
    int64_t monedaPredeterminada();
    bool tieneReferencia(int64_t formaCobroId, const std::string& referencia);
    // OPCION_SINCRONIZAR of the stored row; nullopt when the row is not stored.
    std::optional<std::string> opcionSincronizar(int64_t tiendaLineaId);

private:
    db::Transaction& tr_;
};

// ---------------------------------------------------------------------------------------------
// Save check

struct ResultadoCheck {
    bool ok = true;
    std::string mensaje;            // when refused
    std::string foco;               // the control to focus, when the check names one
    std::vector<std::string> avisos;  // shown without refusing (Magento's payment form)
};

// The account's before-post check: reads the page's state, sets fields of the row, writes nothing.
ResultadoCheck VerificaCuenta(const DescriptorTienda& d, const EstadoPagina& estado, FilaDatos& fila,
                              Consultas& consultas);

// ---------------------------------------------------------------------------------------------
// Account dataset

class CuentaTienda {
public:
    CuentaTienda(const DescriptorTienda& d, db::Transaction& tr) : d_(d), tr_(tr) {}

    // Selects the store code's row with its names; false (buffer emptied) when there is none.
    bool abre();
    // The default row with a new id, not posted.
    void insertaPredeterminada();
    // Runs the check (boxes through ui; a refusal throws PostCancelado), then inserts the row or
    // updates it by its id, as the transaction holds it, and reads it back under the store code.
    void post(const EstadoPagina& estado, ui::UiServices& ui);

    int64_t id() const { return fila.entero("TIENDA_LINEA_ID"); }
    FilaDatos fila;
    // Characters each text column of the row holds, read with the first load or save: the limits of
    // the page's boxes. A longer text is refused before the statement, naming the column by its
    // caption in `rotulos` (set by the window; the column's own name when none).
    std::map<std::string, int> largos;
    std::map<std::string, std::string> rotulos;

private:
    std::string select() const;
    bool almacenada();
    void leeLargos();
    const DescriptorTienda& d_;
    db::Transaction& tr_;
};

// ---------------------------------------------------------------------------------------------
// Warehouse list

struct FilaAlmacen {
    int64_t tiendaAlmacenId = 0;
    int64_t tiendaLineaId = 0;
    std::optional<int64_t> almacenId;
    std::string almacen;  // the name shown, and what the list's combo shows for the current row
    bool almacenada = false;
    bool pendiente = false;  // inserted or edited, not posted
};

class ListaAlmacenes {
public:
    ListaAlmacenes(const DescriptorTienda& d, db::Transaction& tr) : d_(d), tr_(tr) {}

    void abre(int64_t tiendaLineaId);
    std::vector<FilaAlmacen> filas;
    int actual = -1;

    // A new row at the end, current and pending.
    void agrega();
    // The current row's warehouse name, as the list's combo sets it.
    void eligeAlmacen(const std::string& nombre);
    bool hayPendiente() const;
    // Posts the current row (check: a new id and the account's id for a new row, ALMACEN_ID from
    // the name when there is one). A duplicate warehouse shows the plain text and throws
    // PostCancelado where the account translates it; other errors pass.
    void post(int64_t tiendaLineaIdCuenta, ui::UiServices& ui);
    void eliminaActual();
    // The page's save: posts every edited row that names a warehouse, then drops every row without
    // one, from the list and from the account's stored rows (an empty list stays empty).
    void cierraParaGuardar(int64_t tiendaLineaIdCuenta, ui::UiServices& ui);

private:
    const DescriptorTienda& d_;
    db::Transaction& tr_;
    int64_t tiendaLineaId_ = 0;
};

// Rows with a warehouse of the account, in the transaction (unsaved posts count).
int64_t CuentaAlmacenes(db::Transaction& tr, int64_t tiendaLineaId);
// "1 almacén", "n almacenes".
std::string TextoAlmacenes(int64_t cuantos);

// ---------------------------------------------------------------------------------------------
// Particular fields

struct CampoParticular {
    int64_t campoParticularId = 0;
    std::string campo;
    std::string nombreWeb;
};

// Inserts, in the transaction, each field the account has no row for (a new id, the account, CAMPO).
void AseguraCamposParticulares(db::Transaction& tr, const std::string& tabla, int64_t tiendaLineaId,
                               const std::vector<std::string>& campos);
// The account's rows of those fields in ZELTAR_CAMPOS_PARTICULARES_WC.
std::vector<CampoParticular> LeeCamposParticulares(db::Transaction& tr, int64_t tiendaLineaId);
// Refuses (naming the field) a name longer than its column.
void GuardaCampoParticular(db::Transaction& tr, const CampoParticular& campo);

}  // namespace sorvex::schema
