/*
 * Loads, checks and saves one online-store account's row in ZELTAR_TIENDAS_LINEA, together with
 * the account's warehouse rows and its custom web field names. FilaDatos holds a row as a map from
 * column to value, and EstadoPagina holds the page's checked and text controls. CuentaTienda::abre
 * reads the row with the names of its linked records, and post calls VerificaCuenta, which copies
 * page choices and looked-up ids into the row before it is inserted or updated and read back.
 * ListaAlmacenes keeps one account's warehouse rows in memory, marks edited rows as pending and
 * writes them one at a time; cierraParaGuardar writes every pending row and drops rows with no
 * warehouse. A failed check is shown through ui and thrown as PostCancelado, which InformaFallo
 * leaves unshown when its mostrado flag is set.
 */
#include "configurator/schema/store_settings.h"

#include <algorithm>

#include "configurator/schema/column_lengths.h"
#include "shared/gencatid.h"

namespace sorvex::schema {

namespace {

// Shared null value that FilaDatos::valor returns by reference for a missing column; it has static
// storage, so the returned reference stays valid after the call.
const db::Value kNulo = std::monostate{};

bool esColumnaEntera(const std::string& nombre) {
    // A Mercado Libre listing or variation id is text ("MLM123"), whatever its column's name says.
    if (nombre == "ML_ID") return false;
    // Any other name is an integer column if it ends in "_ID" and is longer than three characters,
    // or if it contains "_ID_". So "CLIENTE_ID" and "ALMACEN_ID_FULL" are integers, while "_ID"
    // and "NOMBRE" are text.
    return (nombre.size() > 3 && nombre.ends_with("_ID")) || nombre.find("_ID_") != std::string::npos;
}

// Maps a look-up table to its key column. Only these seven tables are accepted, so idPorNombre,
// which puts the table name into SQL text, can only query one of them.
std::string idDeTabla(std::string_view tabla) {
    static const std::map<std::string, std::string, std::less<>> ids = {
        {"CLIENTES", "CLIENTE_ID"}, {"ALMACENES", "ALMACEN_ID"}, {"PRECIOS_EMPRESA", "PRECIO_EMPRESA_ID"},
        {"CAJAS", "CAJA_ID"},       {"CAJEROS", "CAJERO_ID"},    {"MONEDAS", "MONEDA_ID"},
        {"FORMAS_COBRO", "FORMA_COBRO_ID"}};
    const auto it = ids.find(tabla);
    // Any other table stops the look-up with invalid_argument before a query is built.
    if (it == ids.end()) throw std::invalid_argument("Tabla de consulta desconocida: " + std::string(tabla));
    return it->second;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void InformaFallo(ui::UiServices& ui, const std::string& texto, const std::exception& error) {
    // The cast gives null for any other exception type, so any other error is always reported.
    const auto* cancelado = dynamic_cast<const PostCancelado*>(&error);
    if (cancelado && cancelado->mostrado) return;
    // The caller's text and the exception's own message are joined with a carriage return into one
    // message.
    ui.information(texto + "\r" + error.what());
}

bool EstadoPagina::estaMarcado(const std::string& control) const {
    // An empty control name means the page has no such control, so it reads as unchecked; an
    // unknown name is unchecked too.
    if (control.empty()) return false;
    const auto it = marcado.find(control);
    return it != marcado.end() && it->second;
}

std::string EstadoPagina::textoDe(const std::string& control) const {
    // Gives an empty string for an empty or unknown control name, so callers can test a single
    // empty result.
    if (control.empty()) return {};
    const auto it = texto.find(control);
    return it == texto.end() ? std::string() : it->second;
}

// Clears every named control of the group, then checks the chosen one. Because the chosen control
// is written last, it ends up checked even when it is also listed in the group.
void EstadoPagina::marcaRadio(const std::string& control, std::initializer_list<std::string> grupo) {
    for (const auto& otro : grupo)
        if (!otro.empty()) marcado[otro] = false;
    if (!control.empty()) marcado[control] = true;
}

bool FilaDatos::esNulo(const std::string& columna) const {
    const auto it = valores_.find(columna);
    // A column missing from the map counts as null, the same as one read as NULL.
    return it == valores_.end() || std::holds_alternative<std::monostate>(it->second);
}

const db::Value& FilaDatos::valor(const std::string& columna) const {
    const auto it = valores_.find(columna);
    return it == valores_.end() ? kNulo : it->second;
}

std::string FilaDatos::texto(const std::string& columna) const {
    const auto& v = valor(columna);
    // Integers are turned into decimal text; null and any other alternative give an empty string.
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    return {};
}

int64_t FilaDatos::entero(const std::string& columna) const {
    const auto& v = valor(columna);
    if (const auto* i = std::get_if<int64_t>(&v)) return *i;
    // Text is parsed with stoll, which reads leading digits, so "12abc" gives 12. Empty text, text
    // like "MLM123", and numbers out of range all give 0 through the catch.
    if (const auto* s = std::get_if<std::string>(&v)) {
        try {
            return s->empty() ? 0 : std::stoll(*s);
        } catch (const std::exception&) {
            return 0;
        }
    }
    return 0;
}

void FilaDatos::leeDe(const db::Query& q) {
    // Cleared first so that columns of a previously read row cannot survive into this one.
    valores_.clear();
    for (int i = 0; i < q.fieldCount(); ++i) {
        const std::string nombre = q.fieldName(i);
        const auto f = q.field(i);
        // NULL is stored as monostate; otherwise the column name alone decides whether the field
        // is stored as an integer or as text.
        if (f.isNull())
            valores_[nombre] = std::monostate{};
        else if (esColumnaEntera(nombre))
            valores_[nombre] = f.asInt();
        else
            valores_[nombre] = f.asString();
    }
}

// ---------------------------------------------------------------------------------------------

int64_t Consultas::idPorNombre(std::string_view tabla, const std::string& nombre) {
    // The table name is checked before any SQL is built. The result is the id of the first row the
    // server returns for that name, or 0 when no row has that name.
    const std::string id = idDeTabla(tabla);
    db::Query q(tr_, "SELECT A." + id + " FROM " + std::string(tabla) + " A WHERE A.NOMBRE=:NOMBRE");
    q.setParam("NOMBRE", nombre);
    q.execute();
    return q.next() ? q.field(0).asInt() : 0;
}

int64_t Consultas::monedaPredeterminada() {
    // Gives 0 when no currency is flagged 'S'.
    db::Query q(tr_, "SELECT MONEDA_ID FROM MONEDAS WHERE ES_PREDET = 'S' ");
    q.execute();
    return q.next() ? q.field(0).asInt() : 0;
}

bool Consultas::tieneReferencia(int64_t formaCobroId, const std::string& referencia) {
    // The name is matched without regard to case, for the given payment form only. A matching row
    // whose id is 0 counts as missing.
    db::Query q(tr_,
                "SELECT FORMA_COBRO_REFER_ID FROM FORMAS_COBRO_REFER "
                "WHERE UPPER(NOMBRE) = UPPER(:REFERENCIA) AND FORMA_COBRO_ID = :FORMA_COBRO_ID");
    q.setParam("REFERENCIA", referencia);
    q.setParam("FORMA_COBRO_ID", formaCobroId);
    q.execute();
    return q.next() && q.field(0).asInt() != 0;
}

std::optional<std::string> Consultas::opcionSincronizar(int64_t tiendaLineaId) {
    db::Query q(tr_, "SELECT OPCION_SINCRONIZAR FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID");
    q.setParam("TIENDA_LINEA_ID", tiendaLineaId);
    q.execute();
    // nullopt means the account has no stored row yet.
    if (!q.next()) return std::nullopt;
    return q.field(0).asString();
}

// ---------------------------------------------------------------------------------------------
// The save-check family, told on its fullest member (Mercado Libre 1); the descriptor's steps say
// what each account leaves out.

ResultadoCheck VerificaCuenta(const DescriptorTienda& d, const EstadoPagina& e, FilaDatos& fila, Consultas& q) {
    // Reads the page state, writes its choices into fila, and returns r. Each step writes only the
    // columns of its marked option, so a step with nothing marked keeps the stored value.
    const auto& c = d.c;
    const auto& p = d.pasos;
    ResultadoCheck r;
    // Marks the check as failed and returns a copy of r; every caller returns it at once, so no
    // later step runs.
    auto cancela = [&](const std::string& mensaje, const std::string& foco) {
        r.ok = false;
        r.mensaje = mensaje;
        r.foco = foco;
        return r;
    };
    // A look-up runs only when its combo shows a name; an empty combo leaves the id as it was.
    auto busca = [&](const char* columna, std::string_view tabla, const std::string& control) {
        const std::string nombre = e.textoDe(control);
        if (!control.empty() && !nombre.empty()) fila.pon(columna, q.idPorNombre(tabla, nombre));
    };
    // Writes "NA" only when the title is empty; a null title reads as empty through texto.
    auto tituloNA = [&] {
        if (fila.texto("TITULO_ARTICULO").empty()) fila.pon("TITULO_ARTICULO", std::string("NA"));
    };
    auto cliente = [&](const char* opcion, const char* id, const std::string& consig, const std::string& combo,
                       const std::string& nuevo) {
        // Here the consignment radio only sets the option, while the id always follows the combo:
        // an empty combo writes 0, unlike busca, which leaves the id alone.
        if (p.unRadioCliente) {
            // One radio per option: only 'C' is written, and the id always follows the combo.
            if (e.estaMarcado(consig)) fila.pon(opcion, std::string("C"));
            const std::string nombre = e.textoDe(combo);
            fila.pon(id, nombre.empty() ? int64_t{0} : q.idPorNombre("CLIENTES", nombre));
        } else if (e.estaMarcado(consig)) {
            fila.pon(opcion, std::string("C"));
            busca(id, "CLIENTES", combo);
        } else if (e.estaMarcado(nuevo)) {
            fila.pon(opcion, std::string("N"));
            fila.pon(id, int64_t{0});
        }
    };

    // 1. Warehouse option.
    if (e.estaMarcado(c.almPedidos))
        fila.pon("OPCION_ALMACEN", std::string("P"));
    else if (e.estaMarcado(c.almTodos))
        fila.pon("OPCION_ALMACEN", std::string("T"));
    else if (e.estaMarcado(c.almLista))
        fila.pon("OPCION_ALMACEN", std::string("L"));
    // 2. Stock.
    if (!p.sinStock) {
        // As in the warehouse option, the first checked radio wins, and none checked keeps the
        // stored TIPO_STOCK.
        if (e.estaMarcado(c.stockExist))
            fila.pon("TIPO_STOCK", std::string("E"));
        else if (e.estaMarcado(c.stockDisp))
            fila.pon("TIPO_STOCK", std::string("D"));
    }
    // 3. Orders' customer; 4. point-of-sale customer.
    if (p.sinRadiosCliente)
        busca("CLIENTE_ID", "CLIENTES", c.cliCombo);
    else
        cliente("OPCION_CLIENTE_PED", "CLIENTE_ID", c.cliConsig, c.cliCombo, c.cliNuevo);
    // The point-of-sale customer uses the same rule on its own pair of columns.
    if (p.clientePV) cliente("OPCION_CLIENTE_VM", "CLIENTE_ID_VM", c.vmConsig, c.vmCombo, c.vmNuevo);
    // 5. Look-ups; 6. default currency; 7. Mercado Full.
    busca("ALMACEN_ID", "ALMACENES", c.almacen);
    busca("PRECIO_EMPRESA_ID", "PRECIOS_EMPRESA", c.precio);
    busca("CAJA_ID", "CAJAS", c.caja);
    busca("CAJERO_ID", "CAJEROS", c.cajero);
    if (p.monedaLookup) {
        busca("MONEDA_ID", "MONEDAS", c.moneda);
        // Falls back to the default currency when the combo is empty and the stored id is 0, or
        // when the name is not found. A default of 0 leaves the id at 0, which step 10 may reject.
        if (fila.entero("MONEDA_ID") == 0) fila.pon("MONEDA_ID", q.monedaPredeterminada());
    }
    if (p.mercadoFull) {
        busca("ALMACEN_ID_FULL", "ALMACENES", c.almFull);
        busca("CLIENTE_ID_FULL", "CLIENTES", c.cliFull);
    }
    // Only pages that have the blocks control write ARTICULOS_BLOQUES, as "S" or "N".
    if (!c.bloques.empty()) fila.pon("ARTICULOS_BLOQUES", std::string(e.estaMarcado(c.bloques) ? "S" : "N"));
    if (p.tituloSiempre) tituloNA();
    if (p.descripcionSiempre) fila.pon("NO_SINC_DESCRI_ART", std::string());

    // 8. The stored synchronisation option wins over the one loaded with the page: the
    // article-selection dialog writes it by its own statement while the page stays open.
    if (const auto opcion = q.opcionSincronizar(fila.entero("TIENDA_LINEA_ID")))
        fila.pon("OPCION_SINCRONIZAR", *opcion);
    else
        fila.pon("OPCION_SINCRONIZAR", std::string());
    // Runs after the synchronisation option is refreshed, so it also covers accounts that set the
    // title only at that point.
    if (p.tituloTrasSincroniza) tituloNA();
    // Accounts with only the four basic look-ups end here with r unchanged, so no sale or access
    // checks apply to them.
    if (p.soloCuatroLookups) return r;

    // 9. A point-of-sale sale needs its payment form and the form's marketplace references.
    const std::string tipo = e.texto.count(c.tipoDocto) ? e.textoDe(c.tipoDocto) : fila.texto("TIPO_DOCTO");
    if (p.ventaMostrador && tipo == "V") {
        const std::string forma = e.textoDe(c.formaCobro);
        // Focus goes to the payment-form control so the user can pick one.
        if (forma.empty()) return cancela("La forma de cobro no ha sido seleccionada.", c.formaCobro);
        const int64_t formaId = q.idPorNombre("FORMAS_COBRO", forma);
        // With a free payment form, an unknown name only adds a warning and keeps the stored
        // FORMA_COBRO_ID, and the check goes on. Otherwise the id is written even when it is 0,
        // and the first missing reference cancels without a focus control.
        if (p.formaCobroLibre) {
            if (formaId == 0)
                r.avisos.push_back("La forma de cobro seleccionada es incorrecta.");
            else
                fila.pon("FORMA_COBRO_ID", formaId);
        } else {
            fila.pon("FORMA_COBRO_ID", formaId);
            for (const auto& referencia : p.referencias)
                if (!q.tieneReferencia(formaId, referencia)) return cancela(p.mensajeReferencias, {});
        }
        if (p.tituloEnVenta) {
            tituloNA();
            fila.pon("NO_SINC_DESCRI_ART", std::string());
        }
    }
    // Access type: a token account keeps no client credentials, a client-credentials one no token.
    if (p.acceso != PasosCheck::Acceso::Ninguno) {
        // Values other than "C" and "T" leave the access type and all credential columns
        // unchanged.
        const std::string acceso =
            p.acceso == PasosCheck::Acceso::Combo ? e.textoDe(c.tipoAcceso) : fila.texto("TIPO_ACCESO");
        if (acceso == "C") {
            fila.pon("TIPO_ACCESO", std::string("C"));
            fila.pon("ACCESS_TOKEN", std::string());
        } else if (acceso == "T") {
            fila.pon("TIPO_ACCESO", std::string("T"));
            fila.pon("KEY", std::string());
            fila.pon("SECRET", std::string());
        }
    }
    if (p.descripcionAlFinal) fila.pon("NO_SINC_DESCRI_ART", std::string());
    // A page whose only description control is its combo: a source chosen there sends descriptions,
    // so the row the engine reads says the same as the combo ("NO" keeps what was stored).
    if (!c.descripcion.empty()) {
        const std::string fuente = e.textoDe(c.descripcion);
        if (!fuente.empty() && fuente != "NO") fila.pon("NO_SINC_DESCRI_ART", std::string("N"));
    }
    // 10. Prices managed in the store need a currency.
    if (p.precioMoneda && fila.texto("PRECIO_EN_TIENDA") == "S" && fila.entero("MONEDA_ID") == 0)
        return cancela(p.mensajeMoneda, c.moneda);
    // Reached only when no step cancelled; r may still carry warnings for post to show.
    return r;
}

// ---------------------------------------------------------------------------------------------

std::string CuentaTienda::select() const {
    // Builds the account's query with the names of linked records for display; nombresCompletos
    // adds five more names, and nombresFormaCobro adds only the payment form.
    std::string sql = "SELECT A.*, B.NOMBRE CLIENTE, D.NOMBRE ALMACEN, E.NOMBRE PRECIO, F.NOMBRE CAJA, G.NOMBRE CAJERO";
    if (d_.nombresCompletos)
        sql += ", H.NOMBRE ALMACEN_FULL, I.NOMBRE CLIENTE_FULL, J.NOMBRE FORMA_COBRO, K.NOMBRE MONEDA, "
               "VM.NOMBRE CLIENTE_VM";
    else if (d_.nombresFormaCobro)
        sql += ", J.NOMBRE FORMA_COBRO";
    sql +=
        " FROM ZELTAR_TIENDAS_LINEA A"
        " LEFT JOIN CLIENTES B ON (B.CLIENTE_ID = A.CLIENTE_ID)"
        " LEFT JOIN FOLIOS_VENTAS C ON (C.SERIE = A.SERIE_PEDIDO AND C.TIPO_DOCTO = 'P')"
        " LEFT JOIN ALMACENES D ON (D.ALMACEN_ID = A.ALMACEN_ID)"
        " LEFT JOIN PRECIOS_EMPRESA E ON (E.PRECIO_EMPRESA_ID = A.PRECIO_EMPRESA_ID)"
        " LEFT JOIN CAJAS F ON (F.CAJA_ID = A.CAJA_ID)"
        " LEFT JOIN CAJEROS G ON (G.CAJERO_ID = A.CAJERO_ID)";
    if (d_.nombresCompletos)
        sql +=
            " LEFT JOIN ALMACENES H ON (H.ALMACEN_ID = A.ALMACEN_ID_FULL)"
            " LEFT JOIN CLIENTES I ON (I.CLIENTE_ID = A.CLIENTE_ID_FULL)"
            " LEFT JOIN FORMAS_COBRO J ON (J.FORMA_COBRO_ID = A.FORMA_COBRO_ID)"
            " LEFT JOIN MONEDAS K ON (K.MONEDA_ID = A.MONEDA_ID)"
            " LEFT JOIN CLIENTES VM ON (VM.CLIENTE_ID = A.CLIENTE_ID_VM)";
    else if (d_.nombresFormaCobro)
        sql += " LEFT JOIN FORMAS_COBRO J ON (J.FORMA_COBRO_ID = A.FORMA_COBRO_ID)";
    // The WHERE clause comes last, so post can append its own "AND" condition to the text.
    sql += " WHERE A.TIENDA = :TIENDA";
    return sql;
}

void CuentaTienda::leeLargos() {
    // The column lengths are read once per object and reused by later saves.
    if (largos.empty()) largos = largosColumnas(tr_, "ZELTAR_TIENDAS_LINEA");
}

// Fills fila from the first row for the store code. When there is none, fila is reset to empty and
// false is returned.
bool CuentaTienda::abre() {
    leeLargos();
    db::Query q(tr_, select());
    q.setParam("TIENDA", d_.codigo);
    q.execute();
    if (!q.next()) {
        fila = FilaDatos();
        return false;
    }
    fila.leeDe(q);
    return true;
}

// Builds a new row in memory only, with a fresh id from GenCatId. Nothing is written here, so post
// later finds no stored row and inserts it.
void CuentaTienda::insertaPredeterminada() {
    fila = FilaDatos();
    const std::string N = "N";
    fila.pon("TIENDA_LINEA_ID", GenCatId(tr_));
    fila.pon("TIENDA", d_.codigo);
    for (const char* c : {"HABILITAR", "CALCULAR_EXISTENCIA", "INDICAR_DESCRIPCION", "VENDER_SIN_EXISTENCIA"})
        fila.pon(c, N);
    fila.pon("OPCION_ALMACEN", std::string("P"));
    // ClaroShop accounts leave these four columns unset, so post binds them as null.
    if (d_.familia != Familia::ClaroShop) {
        fila.pon("NO_SINC_IMAGEN_ART", N);
        fila.pon("NO_SINC_DESCRI_ART", N);
        fila.pon("TIPO_STOCK", std::string("E"));
        fila.pon("COMPROMETER_UNIDADES", N);
    }
    if (d_.familia == Familia::Shopify) fila.pon("TIPO_ACCESO", std::string("T"));
    if (d_.familia == Familia::WooCommerce) fila.pon("ARTICULOS_BLOQUES", N);
    if (d_.familia == Familia::Amazon)
        for (const char* c : {"CLIENTE_IDENTIFICADOR", "TOKEN", "ACCESS_TOKEN"}) fila.pon(c, std::string());
}

bool CuentaTienda::almacenada() {
    // Checks by id whether the row exists; post uses this to choose between update and insert.
    db::Query q(tr_, "SELECT 1 FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID");
    q.setParam("TIENDA_LINEA_ID", id());
    q.execute();
    return q.next();
}

// Works in this order: check, show warnings, cancel, choose the statement, check lengths, write,
// read back. A cancel happens before any write.
void CuentaTienda::post(const EstadoPagina& estado, ui::UiServices& ui) {
    Consultas consultas(tr_);
    const ResultadoCheck r = VerificaCuenta(d_, estado, fila, consultas);
    for (const auto& aviso : r.avisos) ui.information(aviso);
    if (!r.ok) {
        ui.information(r.mensaje);
        // The message is shown before the throw, and the exception carries the control that should
        // get focus.
        throw PostCancelado(r.mensaje, r.foco);
    }
    std::string sql;
    const bool update = almacenada();
    std::vector<std::string> cols;
    // Columns listed in fueraDelUpdate are left out only when updating; an insert always writes
    // every column.
    for (const auto& c : d_.columnas)
        if (!update || std::find(d_.fueraDelUpdate.begin(), d_.fueraDelUpdate.end(), c) == d_.fueraDelUpdate.end())
            cols.push_back(c);
    if (update) {
        sql = "UPDATE ZELTAR_TIENDAS_LINEA SET ";
        // With cols {"HABILITAR", "TIENDA"}, this gives "UPDATE ZELTAR_TIENDAS_LINEA SET HABILITAR
        // = :HABILITAR, TIENDA = :TIENDA" followed by the WHERE clause.
        for (size_t i = 0; i < cols.size(); ++i) sql += (i ? ", " : "") + cols[i] + " = :" + cols[i];
        sql += " WHERE TIENDA_LINEA_ID = :OLD_TIENDA_LINEA_ID";
    } else {
        // The insert binds the id through the same OLD_TIENDA_LINEA_ID parameter as the update, so
        // one setParam covers both statements.
        std::string nombres = "TIENDA_LINEA_ID", valores = ":OLD_TIENDA_LINEA_ID";
        for (const auto& c : cols) {
            nombres += ", " + c;
            valores += ", :" + c;
        }
        sql = "INSERT INTO ZELTAR_TIENDAS_LINEA (" + nombres + ") VALUES (" + valores + ")";
    }
    leeLargos();
    // Compares the values of the columns about to be written with the cached column lengths, using
    // their labels, before the statement runs.
    exigeLargos(largos, rotulos, fila.valores(), cols);
    db::Query q(tr_, sql);
    // Columns never set in fila bind as null through kNulo.
    for (const auto& c : cols) q.setParam(c, fila.valor(c));
    q.setParam("OLD_TIENDA_LINEA_ID", id());
    q.execute();

    // Read back under the account's own store code.
    db::Query again(tr_, select() + " AND A.TIENDA_LINEA_ID = :TIENDA_LINEA_ID");
    again.setParam("TIENDA", d_.codigo);
    again.setParam("TIENDA_LINEA_ID", id());
    again.execute();
    // When the row cannot be read back under this store code, fila keeps the values just written.
    if (again.next()) fila.leeDe(again);
}

// ---------------------------------------------------------------------------------------------

void ListaAlmacenes::abre(int64_t tiendaLineaId) {
    // Reloads the rows in id order, and the first row becomes current; -1 means the list is empty.
    tiendaLineaId_ = tiendaLineaId;
    filas.clear();
    db::Query q(tr_,
                "SELECT A.TIENDA_ALMACEN_ID, A.TIENDA_LINEA_ID, A.ALMACEN_ID, D.NOMBRE ALMACEN"
                " FROM ZELTAR_TIENDAS_ALMACENES A"
                " LEFT JOIN ALMACENES D ON (D.ALMACEN_ID = A.ALMACEN_ID)"
                " WHERE A.TIENDA_LINEA_ID = :TIENDA_LINEA_ID ORDER BY A.TIENDA_ALMACEN_ID");
    q.setParam("TIENDA_LINEA_ID", tiendaLineaId);
    q.execute();
    while (q.next()) {
        FilaAlmacen f;
        f.tiendaAlmacenId = q.field(0).asInt();
        f.tiendaLineaId = q.field(1).asInt();
        // A NULL warehouse leaves almacenId empty, so post writes NULL back.
        if (!q.field(2).isNull()) f.almacenId = q.field(2).asInt();
        f.almacen = q.field(3).asString();
        // Marks the row as already in the table, so post updates it instead of inserting it.
        f.almacenada = true;
        filas.push_back(f);
    }
    actual = filas.empty() ? -1 : 0;
}

void ListaAlmacenes::agrega() {
    // A new row has id 0 and is not stored; it becomes current and pending.
    FilaAlmacen f;
    f.pendiente = true;
    filas.push_back(f);
    actual = static_cast<int>(filas.size()) - 1;
}

void ListaAlmacenes::eligeAlmacen(const std::string& nombre) {
    // Picking a warehouse with no current row first adds one.
    if (actual < 0) agrega();
    filas[actual].almacen = nombre;
    filas[actual].pendiente = true;
}

bool ListaAlmacenes::hayPendiente() const {
    return std::any_of(filas.begin(), filas.end(), [](const FilaAlmacen& f) { return f.pendiente; });
}

void ListaAlmacenes::post(int64_t tiendaLineaIdCuenta, ui::UiServices& ui) {
    // Writes only the current row; with no current row it does nothing.
    if (actual < 0) return;
    FilaAlmacen& f = filas[actual];
    // Id 0 marks a row never written; it gets a new id and the account's id once, and those are
    // kept on later saves.
    if (f.tiendaAlmacenId == 0) {
        f.tiendaAlmacenId = GenCatId(tr_);
        f.tiendaLineaId = tiendaLineaIdCuenta;
    }
    // An empty name keeps the previous almacenId; an unknown name writes 0.
    if (!f.almacen.empty()) {
        Consultas consultas(tr_);
        f.almacenId = consultas.idPorNombre("ALMACENES", f.almacen);
    }
    const char* sql = f.almacenada
                          ? "UPDATE ZELTAR_TIENDAS_ALMACENES SET TIENDA_LINEA_ID = :TIENDA_LINEA_ID, "
                            "ALMACEN_ID = :ALMACEN_ID WHERE TIENDA_ALMACEN_ID = :TIENDA_ALMACEN_ID"
                          : "INSERT INTO ZELTAR_TIENDAS_ALMACENES (TIENDA_ALMACEN_ID, TIENDA_LINEA_ID, ALMACEN_ID) "
                            "VALUES (:TIENDA_ALMACEN_ID, :TIENDA_LINEA_ID, :ALMACEN_ID)";
    db::Query q(tr_, sql);
    q.setParam("TIENDA_ALMACEN_ID", f.tiendaAlmacenId);
    q.setParam("TIENDA_LINEA_ID", f.tiendaLineaId);
    if (f.almacenId)
        q.setParam("ALMACEN_ID", *f.almacenId);
    else
        q.setNull("ALMACEN_ID");
    try {
        q.execute();
    } catch (const db::Error& error) {
        // Only the unique-index error is turned into a message, and only when the descriptor asks
        // for it; the row stays pending. Any other database error is rethrown unchanged.
        if (d_.traduceErrorIndice && std::string(error.what()).find("ZELTAR_TIENDAS_ALMACENES_IDX1") != std::string::npos) {
            const std::string texto = "El almacén ya se encuentra registrado.";
            ui.information(texto);
            throw PostCancelado(texto);
        }
        throw;
    }
    // Cleared only after a successful write, so a failed row stays pending for the next save.
    f.almacenada = true;
    f.pendiente = false;
}

void ListaAlmacenes::eliminaActual() {
    if (actual < 0) return;
    // Only stored rows need a DELETE; an unsaved row is just removed from the list.
    if (filas[actual].almacenada) {
        db::Query q(tr_, "DELETE FROM ZELTAR_TIENDAS_ALMACENES WHERE TIENDA_ALMACEN_ID = :TIENDA_ALMACEN_ID");
        q.setParam("TIENDA_ALMACEN_ID", filas[actual].tiendaAlmacenId);
        q.execute();
    }
    filas.erase(filas.begin() + actual);
    // The current row moves to the next one, or to the new last row. With three rows and actual 2,
    // actual becomes 1; removing the only row gives min(0, -1) = -1.
    actual = std::min(actual, static_cast<int>(filas.size()) - 1);
}

void ListaAlmacenes::cierraParaGuardar(int64_t tiendaLineaIdCuenta, ui::UiServices& ui) {
    // Every edited row that names a warehouse is written; a row without one is never kept, in the
    // list or in the table (the stock calculation reads every row of the account).
    for (size_t i = 0; i < filas.size(); ++i) {
        // An exception from post stops this loop, so later rows stay unwritten and the clean-up
        // below does not run.
        if (!filas[i].pendiente || filas[i].almacen.empty()) continue;
        actual = static_cast<int>(i);
        post(tiendaLineaIdCuenta, ui);
    }
    // Removes rows with no warehouse or an id of 0 or less, such as a row whose name was not
    // found, from the list and from the table.
    const auto sinAlmacen = [](const FilaAlmacen& f) { return !f.almacenId || *f.almacenId <= 0; };
    filas.erase(std::remove_if(filas.begin(), filas.end(), sinAlmacen), filas.end());
    db::Query q(tr_,
                "DELETE FROM ZELTAR_TIENDAS_ALMACENES WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID"
                " AND (ALMACEN_ID IS NULL OR ALMACEN_ID <= 0)");
    q.setParam("TIENDA_LINEA_ID", tiendaLineaIdCuenta);
    q.execute();
    // Keeps the current index within the shorter list, or -1 when it is empty.
    actual = filas.empty() ? -1 : std::clamp(actual, 0, static_cast<int>(filas.size()) - 1);
}

int64_t CuentaAlmacenes(db::Transaction& tr, int64_t tiendaLineaId) {
    // Counts only rows with a positive warehouse id, the same rows cierraParaGuardar keeps.
    db::Query q(tr,
                "SELECT COUNT(*)NREG FROM ZELTAR_TIENDAS_ALMACENES A WHERE A.TIENDA_LINEA_ID = :TIENDA_LINEA_ID "
                "AND A.ALMACEN_ID>0");
    q.setParam("TIENDA_LINEA_ID", tiendaLineaId);
    q.execute();
    return q.next() ? q.field(0).asInt() : 0;
}

std::string TextoAlmacenes(int64_t cuantos) {
    // Gives "1 almacén" for one and the plural for every other count, including "0 almacenes".
    return std::to_string(cuantos) + (cuantos == 1 ? " almacén" : " almacenes");
}

// ---------------------------------------------------------------------------------------------

void AseguraCamposParticulares(db::Transaction& tr, const std::string& tabla, int64_t tiendaLineaId,
                               const std::vector<std::string>& campos) {
    // Only these two tables are accepted, because the name is put into SQL text.
    if (tabla != "ZELTAR_CAMPOS_PARTICULARES_WC" && tabla != "ZELTAR_CAMPOS_PARTICULARES_SH")
        throw std::invalid_argument("Tabla de campos particulares desconocida: " + tabla);
    // Inserts a row for each field the account lacks; existing rows are left untouched, and
    // NOMBRE_WEB is not set on insert.
    for (const auto& campo : campos) {
        db::Query q(tr, "SELECT CAMPO_PARTICULAR_ID FROM " + tabla +
                            " WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID AND CAMPO = :CAMPO");
        q.setParam("TIENDA_LINEA_ID", tiendaLineaId);
        q.setParam("CAMPO", campo);
        q.execute();
        if (q.next()) continue;
        db::Query ins(tr, "INSERT INTO " + tabla +
                              " (CAMPO_PARTICULAR_ID, TIENDA_LINEA_ID, CAMPO) VALUES (:ID, :TIENDA_LINEA_ID, :CAMPO)");
        ins.setParam("ID", GenCatId(tr));
        ins.setParam("TIENDA_LINEA_ID", tiendaLineaId);
        ins.setParam("CAMPO", campo);
        ins.execute();
    }
}

// Reads only the WooCommerce table and only the RFC and COLONIA fields, in id order.
std::vector<CampoParticular> LeeCamposParticulares(db::Transaction& tr, int64_t tiendaLineaId) {
    db::Query q(tr,
                "SELECT CAMPO_PARTICULAR_ID, CAMPO, NOMBRE_WEB FROM ZELTAR_CAMPOS_PARTICULARES_WC"
                " WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID AND ((CAMPO = 'RFC') OR (CAMPO = 'COLONIA'))"
                " ORDER BY CAMPO_PARTICULAR_ID");
    q.setParam("TIENDA_LINEA_ID", tiendaLineaId);
    q.execute();
    std::vector<CampoParticular> campos;
    while (q.next()) campos.push_back({q.field(0).asInt(), q.field(1).asString(), q.field(2).asString()});
    return campos;
}

void GuardaCampoParticular(db::Transaction& tr, const CampoParticular& campo) {
    // The column length is read on each call; an over-long name stops the save with excedeLargo's
    // message before the update runs.
    if (const auto rechazo =
            excedeLargo(campo.campo, largoColumna(tr, "ZELTAR_CAMPOS_PARTICULARES_WC", "NOMBRE_WEB"), campo.nombreWeb))
        throw std::runtime_error(*rechazo);
    db::Query q(tr, "UPDATE ZELTAR_CAMPOS_PARTICULARES_WC SET NOMBRE_WEB = :NOMBRE_WEB WHERE CAMPO_PARTICULAR_ID = :ID");
    q.setParam("NOMBRE_WEB", campo.nombreWeb);
    q.setParam("ID", campo.campoParticularId);
    q.execute();
}

}  // namespace sorvex::schema
