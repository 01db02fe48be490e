/*
 * Builds the store account pages from the store descriptors and drives their loading and saving on
 * transactions shared within a group. PaginasTienda makes one GrupoPaginas for each distinct
 * transaction name and registers that group's loader and closing with Principal. A group makes its
 * transaction and one PaginaCuenta per matching descriptor the first time, and again whenever
 * Principal's generation changes. Each load rolls back, starts afresh, reads the catalogues and
 * opens every page's account, warehouses and counter. Pages copy row values into control state
 * (fijaControles) and write them back (post). A save commits one page under a savepoint, or posts
 * all marketplace pages and commits once.
 */
#include "configurator/main/store_pages.h"

#include <algorithm>

#include "configurator/main/page_rules.h"
#include "configurator/schema/column_lengths.h"

namespace sorvex::configurator {

using schema::Familia;

namespace {

// Returns the first column of each row as text, in the order the query gives.
std::vector<std::string> nombres(db::Transaction& tr, const char* sql) {
    db::Query q(tr, sql);
    q.execute();
    std::vector<std::string> v;
    while (q.next()) v.push_back(q.field(0).asString());
    return v;
}

// Trims spaces, tabs and line breaks at both ends; text that is all blank gives "".
std::string recorta(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

bool en(Familia f, std::initializer_list<Familia> familias) {
    return std::find(familias.begin(), familias.end(), f) != familias.end();
}

}  // namespace

Catalogos LeeCatalogos(db::Transaction& tr) {
    Catalogos c;
    c.precios = nombres(tr, "SELECT NOMBRE FROM PRECIOS_EMPRESA ORDER BY NOMBRE");
    c.cajas = nombres(tr, "SELECT NOMBRE FROM CAJAS ORDER BY NOMBRE");
    c.cajeros = nombres(tr, "SELECT NOMBRE FROM CAJEROS ORDER BY NOMBRE");
    // The clients, the series and the plain warehouse list have no ORDER BY, so they come in
    // whatever order the database returns.
    c.clientes = nombres(tr, "SELECT NOMBRE FROM CLIENTES");
    c.seriesPedido = nombres(tr, "SELECT SERIE FROM FOLIOS_VENTAS WHERE TIPO_DOCTO = 'P'");
    c.seriesRemision = nombres(tr, "SELECT SERIE FROM FOLIOS_VENTAS WHERE TIPO_DOCTO = 'R'");
    c.almacenes = nombres(tr, "SELECT NOMBRE FROM ALMACENES");
    c.almacenesLista = nombres(tr, "SELECT NOMBRE FROM ALMACENES ORDER BY ES_PREDET DESC, NOMBRE");
    c.formasCobro = nombres(tr, "SELECT NOMBRE FROM FORMAS_COBRO ORDER BY NOMBRE");
    c.monedas = nombres(tr, "SELECT NOMBRE FROM MONEDAS ORDER BY NOMBRE");
    return c;
}

// ---------------------------------------------------------------------------------------------

PaginaCuenta::PaginaCuenta(const schema::DescriptorTienda& desc, db::Transaction& tr)
    : d(desc), cuenta(desc, tr), almacenes(desc, tr), tr_(tr) {}

void PaginaCuenta::fijaControles() {
    const auto& f = cuenta.fila;
    auto& e = estado;
    const auto& c = d.c;
    const Familia fam = d.familia;

    // A control name left empty in the descriptor means the page has no such control, so nothing
    // is set for it.
    auto nombre = [&](const std::string& control, const char* columna) {
        if (!control.empty()) e.texto[control] = f.texto(columna);
    };
    nombre(c.cliCombo, "CLIENTE");
    nombre(c.almacen, "ALMACEN");
    nombre(c.precio, "PRECIO");
    nombre(c.caja, "CAJA");
    nombre(c.cajero, "CAJERO");
    if (d.nombresCompletos || d.nombresFormaCobro) nombre(c.formaCobro, "FORMA_COBRO");
    if (d.nombresCompletos) {
        nombre(c.moneda, "MONEDA");
        nombre(c.almFull, "ALMACEN_FULL");
        nombre(c.cliFull, "CLIENTE_FULL");
        nombre(c.vmCombo, "CLIENTE_VM");
    }
    e.texto[c.tipoDocto] = f.texto("TIPO_DOCTO");

    const std::string opcion = f.texto("OPCION_ALMACEN");
    // Only P, T or L marks a warehouse radio; any other value leaves the three radios as the reset
    // in cargaCuentas left them.
    const std::initializer_list<std::string> radiosAlmacen = {c.almPedidos, c.almTodos, c.almLista};
    if (opcion == "P") e.marcaRadio(c.almPedidos, radiosAlmacen);
    if (opcion == "T") e.marcaRadio(c.almTodos, radiosAlmacen);
    if (opcion == "L") e.marcaRadio(c.almLista, radiosAlmacen);
    ReglaAlmacenes(d, e);  // the grid follows the option from the start, not only on a click
    // D selects the available-stock radio; any other value, including empty, selects existence.
    if (fam != Familia::ClaroShop)
        e.marcaRadio(f.texto("TIPO_STOCK") == "D" ? c.stockDisp : c.stockExist, {c.stockExist, c.stockDisp});

    auto cliente = [&](const char* columna, const std::string& consig, const std::string& combo,
                       const std::string& nuevo) {
        const std::string v = f.texto(columna);
        // N or empty means a new client: the combo is cleared and disabled, and the radio is
        // marked only when pasos.unRadioCliente is not set. C selects consignment and enables the
        // combo, and any other value changes nothing.
        if (v == "N" || v.empty()) {
            if (!d.pasos.unRadioCliente) e.marcaRadio(nuevo, {consig, nuevo});
            e.texto[combo] = "";
            e.habilitado[combo] = false;
        } else if (v == "C") {
            e.marcaRadio(consig, {consig, nuevo});
            e.habilitado[combo] = true;
        }
    };
    if (fam != Familia::ClaroShop) cliente("OPCION_CLIENTE_PED", c.cliConsig, c.cliCombo, c.cliNuevo);
    if (d.pasos.clientePV) cliente("OPCION_CLIENTE_VM", c.vmConsig, c.vmCombo, c.vmNuevo);

    // The pages without a description check show "No actualizar " for a row that does not send
    // descriptions; the others show that in their check (bound to NO_SINC_DESCRI_ART).
    const bool sinDescripcion = f.texto("NO_SINC_DESCRI_ART") == "S";
    if (!c.descripcion.empty())
        e.texto[c.descripcion] = sinDescripcion ? "NO" : f.texto("INDICAR_DESCRIPCION");
    else if (fam != Familia::ClaroShop)
        e.texto[control("dbcDescripcion")] = f.texto("INDICAR_DESCRIPCION");
    if (en(fam, {Familia::WooCommerce, Familia::Shopify, Familia::PrestaShop, Familia::Amazon, Familia::MercadoLibre})) {
        const std::string titulo = f.texto("TITULO_ARTICULO");
        // An empty title shows as "NA".
        e.texto[control("dbcTitulo")] = titulo.empty() ? "NA" : titulo;
    }
    if (fam == Familia::Shopify) {
        const std::string acceso = f.texto("TIPO_ACCESO");
        e.texto[c.tipoAcceso] = acceso;
        // Only T or C changes the access layout: T shows the token field, C the client-id and
        // secret fields. Any other value leaves the layout as it was.
        if (acceso == "T" || acceso == "C") disposicionAcceso(acceso == "T");
    }
    // The default S is written into the row itself, not only into the control state, so it travels
    // with the row.
    if (en(fam, {Familia::Shopify, Familia::MercadoLibre}) && f.texto("CREAR_PRODUCTOS_TIENDA").empty())
        cuenta.fila.pon("CREAR_PRODUCTOS_TIENDA", std::string("S"));
    if (en(fam, {Familia::Amazon, Familia::MercadoLibre})) e.habilitado[c.moneda] = f.texto("PRECIO_EN_TIENDA") == "S";
    if (fam == Familia::WooCommerce)
        e.marcaRadio(f.texto("ARTICULOS_BLOQUES") == "S" ? c.bloques : control("rbIndividual"),
                     {c.bloques, control("rbIndividual")});
    if (fam == Familia::Amazon) {
        // Verified needs a non-empty client identifier, a non-empty token and ACCESS_TOKEN equal
        // to S.
        const bool verificada = !f.texto("CLIENTE_IDENTIFICADOR").empty() && !f.texto("TOKEN").empty() &&
                                f.texto("ACCESS_TOKEN") == "S";
        e.texto[control("lVerificacion")] = verificada ? "Cuenta verificada" : "La cuenta no se ha verificado";
    }
    if (fam == Familia::Ebay)
        e.texto[control("lVerificacion")] =
            recorta(f.texto("TOKEN")).empty() ? "Tienda sin verificar." : "Tienda verificada.";

    // The document groups that follow the document type.
    const std::string tipo = f.texto("TIPO_DOCTO");
    const std::string pv = GrupoPuntoVenta(d), pedidos = GrupoPedidos(d);
    // The document type picks the enabled groups per family. In the Shopify case, O or V enables
    // point of sale and disables orders, and V alone enables the additional group. In the default
    // case only O enables point of sale and the orders group is left untouched.
    switch (fam) {
        case Familia::Shopify:
            if (tipo == "O" || tipo == "V") {
                e.habilitado[pv] = true;
                e.habilitado[pedidos] = false;
                e.habilitado[GrupoAdicional(d)] = tipo == "V";
            } else {
                e.habilitado[pv] = false;
                e.habilitado[pedidos] = true;
            }
            break;
        case Familia::PrestaShop:
        case Familia::Linio:
            e.habilitado[pv] = tipo == "O";
            e.habilitado[pedidos] = tipo != "O";
            break;
        case Familia::MercadoLibre:
        case Familia::Amazon: e.habilitado[pv] = tipo == "O" || tipo == "V"; break;
        default: e.habilitado[pv] = tipo == "O"; break;
    }
}

void PaginaCuenta::saleDelControlDePaginas() {
    // Leaving the page control applies one rule to every family: O or V enables point of sale,
    // only P enables orders, so any other type disables both.
    const std::string tipo = estado.textoDe(d.c.tipoDocto);
    estado.habilitado[GrupoPuntoVenta(d)] = tipo == "O" || tipo == "V";
    estado.habilitado[GrupoPedidos(d)] = tipo == "P";
}

void PaginaCuenta::cuentaAlmacenes() {
    // The count is taken on this page's transaction for the account id and copied into the
    // lAlmacenes label.
    contador = schema::TextoAlmacenes(schema::CuentaAlmacenes(tr_, cuenta.id()));
    estado.texto[control("lAlmacenes")] = contador;
}

void PaginaCuenta::agregaAlmacen(ui::UiServices& ui) {
    auto& a = almacenes;
    // A pending current row is posted before another is added; if that post throws, no row is
    // added.
    if (a.actual >= 0 && a.filas[a.actual].pendiente) {
        const auto& f = a.filas[a.actual];
        // A new row still without its warehouse is the row to choose in: no second one, nothing written.
        if (!f.almacenada && f.almacen.empty()) return;
        a.post(cuenta.id(), ui);
    }
    a.agrega();
}

bool PaginaCuenta::mueveAlmacen(int fila, ui::UiServices& ui) {
    auto& a = almacenes;
    // A target out of range, or the current row itself, needs no move and counts as success.
    if (fila < 0 || fila >= static_cast<int>(a.filas.size()) || fila == a.actual) return true;
    if (a.actual >= 0 && a.filas[a.actual].pendiente) {
        const auto& pendiente = a.filas[a.actual];
        if (!pendiente.almacenada && pendiente.almacen.empty()) {
            // An empty new row is dropped instead of posted, and a later target shifts down, e.g.
            // moving from row 2 to row 4 removes row 2 and lands on row 3.
            a.filas.erase(a.filas.begin() + a.actual);
            if (fila > a.actual) --fila;
        } else {
            // Whatever refuses the row (a save check, the database, another attachment's lock), the
            // user stays on it with what was typed; the failed statement left the transaction usable.
            try {
                a.post(cuenta.id(), ui);
            } catch (const schema::PostCancelado&) {
                return false;
            } catch (const std::exception& error) {
                ui.information(error.what());
                return false;
            }
        }
    }
    a.actual = fila;
    cuentaAlmacenes();
    return true;
}

void PaginaCuenta::eliminaAlmacen() {
    almacenes.eliminaActual();
    cuentaAlmacenes();
}

void PaginaCuenta::post(ui::UiServices& ui) {
    // The bound combos write their codes into the row.
    auto enlaza = [&](const std::string& control, const char* columna) {
        // Only controls that exist and have a state entry write their column; the row keeps its
        // value for the rest.
        if (!control.empty() && estado.texto.count(control)) cuenta.fila.pon(columna, estado.texto.at(control));
    };
    enlaza(d.c.tipoDocto, "TIPO_DOCTO");
    enlaza(control("dbcTitulo"), "TITULO_ARTICULO");
    // No description chosen keeps the stored one.
    if (!estado.textoDe(control("dbcDescripcion")).empty()) enlaza(control("dbcDescripcion"), "INDICAR_DESCRIPCION");
    if (d.pasos.acceso == schema::PasosCheck::Acceso::Fila) enlaza(d.c.tipoAcceso, "TIPO_ACCESO");

    // The account row is posted before its id is read for the pending warehouse row, the
    // particular fields and cierraParaGuardar.
    cuenta.post(estado, ui);
    const int64_t id = cuenta.id();
    if (almacenes.actual >= 0 && almacenes.filas[almacenes.actual].pendiente) almacenes.post(id, ui);
    for (auto& campo : campos) schema::GuardaCampoParticular(tr_, campo);
    almacenes.cierraParaGuardar(id, ui);
}

// ---------------------------------------------------------------------------------------------

GrupoPaginas::GrupoPaginas(std::string transaccion, std::vector<std::string> ordenCarga, Principal& principal)
    : transaccion_(std::move(transaccion)), ordenCarga_(std::move(ordenCarga)), principal_(principal) {}

bool GrupoPaginas::tiene(const std::string& codigo) const {
    return std::find(ordenCarga_.begin(), ordenCarga_.end(), codigo) != ordenCarga_.end();
}

PaginaCuenta& GrupoPaginas::pagina(const std::string& codigo) {
    for (auto& p : paginas_)
        if (p->d.codigo == codigo) return *p;
    throw std::logic_error("La página " + codigo + " no se ha cargado.");
}

bool GrupoPaginas::cargado() const {
    // The connection first: a transaction of a connection since closed is not to be touched.
    return tr_ && generacion_ == principal_.generacion() && principal_.conectado() && tr_->isActive();
}

PaginaCuenta& GrupoPaginas::cargada(const std::string& codigo) {
    if (!cargado()) throw std::runtime_error(std::string(textos::kSinConexionBase));
    return pagina(codigo);
}

const schema::DescriptorTienda& GrupoPaginas::primera() const {
    for (const auto& d : schema::descriptores())
        if (d.transaccion == transaccion_) return d;
    throw std::logic_error("Transacción sin páginas: " + transaccion_);
}

void GrupoPaginas::preparaTransaccion() {
    // The transaction is kept while the generation matches. Otherwise the pages, which hold
    // references to the old transaction, are cleared before it is replaced, and then rebuilt on
    // the new one.
    if (tr_ && generacion_ == principal_.generacion()) return;
    if (!principal_.conexion()) throw std::runtime_error(std::string(textos::kSinConexionBase));
    paginas_.clear();
    tr_ = std::make_unique<db::Transaction>(*principal_.conexion(), opcionesTransaccion());
    generacion_ = principal_.generacion();
    for (const auto& d : schema::descriptores())
        if (d.transaccion == transaccion_) paginas_.push_back(std::make_unique<PaginaCuenta>(d, *tr_));
}

void GrupoPaginas::cargaCuentas() {
    preparaTransaccion();
    // Work left from an earlier load or failed marketplace save is rolled back, so each load reads
    // on a freshly started transaction.
    if (tr_->isActive()) tr_->rollback();
    tr_->start();
    const Catalogos catalogos = LeeCatalogos(*tr_);
    // The catalogues are read once and copied to every page of the group, including pages outside
    // the load order.
    for (auto& p : paginas_) p->catalogos = catalogos;
    for (const auto& codigo : ordenCarga_) {
        PaginaCuenta& p = pagina(codigo);
        p.estado = schema::EstadoPagina();
        // When abre finds no account row, a default one is inserted in this transaction.
        if (!p.cuenta.abre()) p.cuenta.insertaPredeterminada();
        p.fijaControles();
        const int64_t id = p.cuenta.id();
        if (p.d.familia == Familia::WooCommerce) {
            schema::AseguraCamposParticulares(*tr_, p.d.tablaCampos, id, p.d.camposParticulares);
            p.campos = schema::LeeCamposParticulares(*tr_, id);
            p.largoCampos = schema::largoColumna(*tr_, p.d.tablaCampos, "NOMBRE_WEB");
        }
        p.almacenes.abre(id);
        p.cuentaAlmacenes();
    }
}

void GrupoPaginas::Carga() {
    if (principal_.terminando()) return;
    const auto& primera = schema::descriptor(ordenCarga_.front());
    // A group whose first page is a later account (cuenta above 1) of that family shows a load
    // failure in an OK/Cancel box naming the account and goes no further. Every other group lets
    // the failure reach its caller.
    if (primera.familia == Familia::WooCommerce && primera.cuenta > 1) {
        try {
            cargaCuentas();
        } catch (const std::exception& error) {
            principal_.ui().informationOkCancel("Consulta woocommerce cuenta " + std::to_string(primera.cuenta) + ". " +
                                                error.what());
        }
        return;
    }
    cargaCuentas();
}

bool GrupoPaginas::guardaUna(PaginaCuenta& p) {
    auto& ui = principal_.ui();
    // The warehouse rows and current index are copied so that a failed save restores the grid as
    // it was.
    const auto filasAntes = p.almacenes.filas;
    const int actualAntes = p.almacenes.actual;
    try {
        // The savepoint lets a failure undo only the writes of this save.
        tr_->savepoint("Guardar");
        p.post(ui);
        // Shopify 1's particular fields exist once, and only for a saved account.
        if (p.d.familia == Familia::Shopify && !p.d.camposParticulares.empty())
            schema::AseguraCamposParticulares(*tr_, p.d.tablaCampos, p.cuenta.id(), p.d.camposParticulares);
        if (tr_->isActive()) tr_->commit();
        return true;
    } catch (const std::exception& error) {
        try {
            // A failing rollback is ignored so that the original error is still the one reported.
            if (tr_->isActive()) tr_->rollbackToSavepoint("Guardar");
        } catch (const std::exception&) {
        }
        p.almacenes.filas = filasAntes;
        p.almacenes.actual = actualAntes;
        schema::InformaFallo(ui, p.d.fallo, error);
        return false;
    }
}

// No savepoint: what was posted before a failure stays pending in trTrans until the next marketplace
// save commits it or the next marketplace load rolls it back.
bool GrupoPaginas::guardaMarketplace() {
    try {
        for (auto& p : paginas_) p->post(principal_.ui());
        tr_->commit();
        return true;
    } catch (const std::exception& error) {
        schema::InformaFallo(principal_.ui(), primera().fallo, error);
        return false;
    }
}

bool GrupoPaginas::Guarda() {
    if (principal_.terminando()) return false;
    if (!cargado()) {
        // Nothing was loaded (no connection): the page says so rather than saving nothing in silence.
        const auto& d = primera();
        principal_.ui().information(d.fallo + "\r" + std::string(textos::kSinConexionBase));
        return false;
    }
    // The trTrans group holds the marketplace pages, saved together with one commit; every other
    // group saves its single page.
    return transaccion_ == "trTrans" ? guardaMarketplace() : guardaUna(*paginas_.front());
}

void GrupoPaginas::Aceptar() {
    // After a successful save the group is loaded again, so the page shows what was stored; the
    // success text appears only if the program is not ending.
    if (!Guarda()) return;
    Carga();
    if (!principal_.terminando()) principal_.ui().information(primera().exito);
}

void GrupoPaginas::Cierra() {
    // Whatever was posted and not committed is discarded on closing.
    if (tr_ && tr_->isActive()) tr_->rollback();
}

// ---------------------------------------------------------------------------------------------

PaginasTienda::PaginasTienda(Principal& principal) {
    // Groups follow the order of the descriptors. trTrans gets the fixed load order, and every
    // other transaction gets the code of the first descriptor that names it.
    for (const auto& d : schema::descriptores()) {
        const bool existe = std::any_of(grupos_.begin(), grupos_.end(),
                                        [&](const auto& g) { return g->transaccion() == d.transaccion; });
        if (existe) continue;
        std::vector<std::string> orden;
        if (d.transaccion == "trTrans")
            orden = {"AM", "C", "E", "L", "M", "M2", "M3"};
        else
            orden = {d.codigo};
        grupos_.push_back(std::make_unique<GrupoPaginas>(d.transaccion, orden, principal));
    }
    for (auto& g : grupos_) {
        GrupoPaginas* grupo = g.get();
        // Loaders and closings are registered in group order, only after every group exists.
        principal.agregaCargador([grupo] { grupo->Carga(); });
        principal.agregaAlCerrar([grupo] { grupo->Cierra(); });
    }
}

GrupoPaginas& PaginasTienda::grupo(const std::string& codigo) {
    for (auto& g : grupos_)
        if (g->tiene(codigo)) return *g;
    // A code in no group's load order throws out_of_range.
    throw std::out_of_range("Código de tienda desconocido: " + codigo);
}



void DisposicionAcceso(const schema::DescriptorTienda& d, schema::EstadoPagina& e, bool token) {
    auto control = [&](const char* prefijo) { return prefijo + d.codigo; };
    // In token mode the token field is shown and enabled and the client-id and secret fields are
    // hidden and disabled; otherwise the reverse.
    e.texto[control("lAcceso")] = token ? "Token: " : "Cliente ID: ";
    e.visible[control("eToken")] = e.habilitado[control("eToken")] = token;
    for (const char* p : {"eClienteId", "eSecreto", "lSecreto"}) e.visible[control(p)] = e.habilitado[control(p)] = !token;
}

void ReglaTipoAcceso(const schema::DescriptorTienda& d, schema::EstadoPagina& e, bool alCerrar) {
    const std::string acceso = e.textoDe(d.c.tipoAcceso);
    // On leaving the field every value applies, with anything but T taken as client id; on closing
    // only T or C changes the layout.
    if (!alCerrar || acceso == "T" || acceso == "C") DisposicionAcceso(d, e, acceso == "T");
}

void PaginaCuenta::disposicionAcceso(bool token) { DisposicionAcceso(d, estado, token); }

void PaginaCuenta::cierraTipoAcceso() { ReglaTipoAcceso(d, estado, true); }

void PaginaCuenta::saleDeTipoAcceso() { ReglaTipoAcceso(d, estado, false); }

}  // namespace sorvex::configurator
