/*
 * Builds the list model for each store kind from a fixed descriptor table and runs its commands in
 * one transaction that the model owns. The list query comes from the descriptor and its editor's
 * header table. Each refresh rolls that transaction back and starts it again before reopening the
 * rows, so anything uncommitted is dropped. Opening passes a header id (0 for a new group) to the
 * caller's editor and refreshes afterwards. Deleting removes a group children first and commits.
 * An import runs the caller's download with commands blocked, then reports its count.
 */
#include "configurator/variants/list.h"

#include <exception>

#include "configurator/main/principal.h"

namespace sorvex::variants {

namespace {

// Entries follow DescriptorLista's field order: type, title, editor, extra columns, ordered,
// columns, nuevo, vincular, caption, start warning, caught failure and by store line. Only the
// Shopify entry catches a failing run, and only the portal filters by its general list id.
std::vector<DescriptorLista> descriptores() {
    std::vector<DescriptorLista> v;
    v.push_back({TipoLista::Shopify, "Variantes Shopify", TipoEditor::Shopify, "", true,
                 {{"NOMBRE", 60, "Nombre"}}, true, false, "Importar artículos variantes de Shopify", true, true, true});
    v.push_back({TipoLista::Portal, "Variantes B2B", TipoEditor::Portal, "", false, {{"NOMBRE", 60, "Nombre"}}, true,
                 false, "Importar artículos variantes de Shopify", false, false, false});
    v.push_back({TipoLista::WooCommerce, "Variantes Woocommerce", TipoEditor::WooCommerce, ", SKU", true,
                 {{"NOMBRE", 60, "Nombre"}, {"SKU", 20, "SKU"}}, true, false,
                 "Importar artículos variantes de Woocommerce", true, false, true});
    v.push_back({TipoLista::PrestaShop, "Variantes PrestaShop", TipoEditor::PrestaShop, ", PS_ID, SKU_PS, COMBINACIONES",
                 true, {{"NOMBRE", 60, "Nombre"}}, false, false, "Importar artículos variantes de PrestaShop", true,
                 false, true});
    // The PrestaShop editor saves no group of its own making (they come from the import): with none
    // listed there is nothing to open.
    v.back().abreVacia = false;
    v.push_back({TipoLista::Amazon, "Variantes Amazon", TipoEditor::Amazon, "", true, {{"NOMBRE", 80, "Nombre"}},
                 false, true, "Importar artículos variantes de Amazon", true, false, true});
    return v;
}

articles::DefinicionConjunto defLista(const DescriptorLista& d) {
    // Extra columns start with a comma, so for WooCommerce the text is SELECT VARIANTE_ENC_ID,
    // NOMBRE, TIENDA_ID, SKU FROM the editor's header table WHERE TIENDA_ID = :TIENDA_ID ORDER BY
    // NOMBRE. The portal's query has no ORDER BY. Rows are keyed by VARIANTE_ENC_ID.
    return {"SELECT VARIANTE_ENC_ID, NOMBRE, TIENDA_ID" + d.columnasExtra + " FROM " +
                descriptorEditor(d.editor).tablas.encabezado + " WHERE TIENDA_ID = :TIENDA_ID" +
                (d.ordenado ? " ORDER BY NOMBRE" : ""),
            "", "VARIANTE_ENC_ID", {}, {}};
}

// Clears the running flag however the run ends.
struct EnCurso {
    bool& bandera;
    // The flag is set on entry, and the destructor also runs when an exception leaves the scope.
    explicit EnCurso(bool& b) : bandera(b) { bandera = true; }
    ~EnCurso() { bandera = false; }
};

}  // namespace

const DescriptorLista& descriptorLista(TipoLista tipo) {
    // Built once on the first call, so the references it returns stay valid. A kind without an
    // entry, such as TipoLista::MercadoLibre, gets the first one.
    static const std::vector<DescriptorLista> todos = descriptores();
    for (const auto& d : todos)
        if (d.tipo == tipo) return d;
    return todos.front();
}

ListaVariantes::ListaVariantes(const DescriptorLista& d, db::Connection& conexion, ui::UiServices& ui)
    : d_(d),
      ui_(ui),
      trTrans_(std::make_unique<db::Transaction>(conexion, configurator::opcionesTransaccion())),
      lista(*trTrans_, defLista(d)) {}

ListaVariantes::~ListaVariantes() = default;

// The refresh filters on TiendaLineaId or PGeneralId, so those must be set before this call.
void ListaVariantes::Muestra() {
    etiqueta.clear();
    RefrescaLista();
}

void ListaVariantes::RefrescaLista() {
    // Rolling back first drops whatever this transaction holds uncommitted, and lets start() read
    // a fresh view of committed data.
    if (trTrans_->isActive()) trTrans_->rollback();
    trTrans_->start();
    if (d_.tipo == TipoLista::Shopify || d_.tipo == TipoLista::Amazon) etiqueta.clear();
    if (d_.tipo == TipoLista::PrestaShop) {
        // The webservice key travels in its own header line, never inside the address.
        db::Query q(*trTrans_, "SELECT URL FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = :TIENDA");
        q.setParam("TIENDA", std::string("PS"));
        q.execute();
        UrlTienda = q.next() && !q.field(0).isNull() ? "https://" + q.field(0).asString() : std::string();
    }
    lista.abre({{"TIENDA_ID", tiendaId()}});
}

void ListaVariantes::abreEditor(int64_t varianteEncId) {
    // Without an editor nothing opens and the list is not refreshed.
    if (editor == nullptr) return;
    if (d_.tipo == TipoLista::Shopify || d_.tipo == TipoLista::WooCommerce) editor->Tienda = Tienda;
    editor->VarianteEncId = varianteEncId;
    if (d_.porTiendaLinea)
        editor->TiendaLineaId = TiendaLineaId;
    else
        editor->PGeneralId = PGeneralId;
    if (muestraEditor) muestraEditor(*editor);
    // The modal editor has returned, so reloading shows a saved, new or renamed group.
    RefrescaLista();
}

void ListaVariantes::Nuevo() {
    if (!d_.nuevo || enCurso_) return;
    abreEditor(0);
}

void ListaVariantes::Abrir() {
    if (enCurso_) return;
    // An empty list has no current row, so Abrir can only start a new group, and only where
    // abreVacia allows it.
    if (lista.vacio()) {
        if (d_.abreVacia) abreEditor(0);
        return;
    }
    abreEditor(lista.filaActual().entero("VARIANTE_ENC_ID"));
}

// Children go before parents: values through the group's attributes, then each article's
// exclusions, then the attributes, detail rows and header. Nothing is committed here.
void ListaVariantes::borraGrupo(int64_t enc) {
    const DescriptorEditor& e = descriptorEditor(d_.editor);
    db::Transaction& tr = *trTrans_;
    auto ejecuta = [&](const std::string& sql, const std::vector<std::pair<std::string, db::Value>>& params) {
        db::Query q(tr, sql);
        for (const auto& [n, v] : params) q.setParam(n, v);
        q.execute();
    };
    // Reads all the ids, skipping nulls, before the deletes that use them.
    auto ids = [&](const std::string& sql) {
        std::vector<int64_t> v;
        db::Query q(tr, sql);
        q.setParam("E", enc);
        q.execute();
        while (q.next())
            if (!q.field(0).isNull()) v.push_back(q.field(0).asInt());
        return v;
    };
    // Only editors marked completo have attribute and value tables.
    if (e.completo)
        for (int64_t a : ids("SELECT ATRIBUTO_ID FROM " + e.tablas.atributos + " WHERE VARIANTE_ENC_ID = :E"))
            ejecuta("DELETE FROM " + e.tablas.valores + " WHERE ATRIBUTO_ID = :A", {{"A", a}});
    for (int64_t art : ids("SELECT ARTICULO_ID FROM " + e.tablas.detalle + " WHERE VARIANTE_ENC_ID = :E")) {
        if (d_.porTiendaLinea)
            // Every exclusion of the article for the account, whoever made it: it takes part again.
            ejecuta("DELETE FROM ZELTAR_ARTICULOS_EXCLUIDOS WHERE ARTICULO_ID = :A AND TIENDA_LINEA_ID = :T",
                    {{"A", art}, {"T", TiendaLineaId}});
        else
            // Only the portal list's own variant exclusions; the per-customer ones belong to other dialogs.
            ejecuta("DELETE FROM DUNAPORT_PG_ARTICULOS_EXCLUIDOS WHERE ARTICULO_ID = :A "
                    "AND DUNAPORT_PGENERAL_ID = :P AND USUARIO_CREADOR = 'VARIANTE'",
                    {{"A", art}, {"P", PGeneralId}});
    }
    if (e.completo) ejecuta("DELETE FROM " + e.tablas.atributos + " WHERE VARIANTE_ENC_ID = :E", {{"E", enc}});
    ejecuta("DELETE FROM " + e.tablas.detalle + " WHERE VARIANTE_ENC_ID = :E", {{"E", enc}});
    ejecuta("DELETE FROM " + e.tablas.encabezado + " WHERE VARIANTE_ENC_ID = :E", {{"E", enc}});
}

bool ListaVariantes::Eliminar() {
    if (enCurso_) return false;
    if (!ui_.confirm("¿Desea eliminar permanentemente la variante seleccionada?")) return false;
    // With no row the id is 0; the test expects an empty list to report success and leave the
    // header count unchanged.
    const int64_t enc = lista.vacio() ? 0 : lista.filaActual().entero("VARIANTE_ENC_ID");
    try {
        borraGrupo(enc);
        // On a db::Error the deletes stay uncommitted and the list is not reloaded.
        if (trTrans_->isActive()) trTrans_->commit();
    } catch (const db::Error& e) {
        ui_.error(e.what());
        return false;
    }
    RefrescaLista();
    return true;
}

void ListaVariantes::Importa() {
    if (enCurso_) return;
    if (d_.avisoInicio)
        ui_.warning("Se está iniciando la descarga de variantes,\r este proceso puede tardar varios minutos, por favor "
                    "espere. ");
    {
        // While this guard lives, both command getters report false. The block closes before
        // RefrescaLista, so the reload and the messages run with commands enabled.
        EnCurso corriendo(enCurso_);
        if (d_.tipo == TipoLista::Shopify) etiqueta = "Procesando...";
        // Clears the last run's page, count and failure mark.
        PaginaJSON.clear();
        Contador = 0;
        fallida_ = false;
        try {
            if (descarga) descarga(*this);
        } catch (const std::exception& e) {
            // Kinds without fallaAtrapada pass the exception on, and the guard still clears
            // enCurso_. The rest show the reason and return before the count message, so a run
            // that created 2 groups and then threw reports only its failure.
            if (!d_.fallaAtrapada) throw;
            ui_.information(std::string(kImportacionFallida) + e.what());
            etiqueta.clear();
            return;
        }
    }
    RefrescaLista();
    // A failed run has said so in its own box: it tells what it created, never that nothing was found.
    if (Contador > 0)
        ui_.information("Se crearon " + std::to_string(Contador) + " variantes. ");
    else if (!fallida_)
        ui_.information("No se han encontrado nuevas variantes. ");
    etiqueta.clear();
}

// Drops uncommitted work before the row set closes.
void ListaVariantes::Cierra() {
    if (trTrans_->isActive()) trTrans_->rollback();
    lista.cierra();
}

// Built on first use and shared by every caller.
const Aviso& avisoAyuda() {
    static const Aviso a{
        "Ayuda",
        "Uso de descuentos por tipo de cliente. Para hacer uso de esta opción, es necesario que exista el tipo de "
        "cliente en Ordaxis según la plataforma a utilizar por ejemplo: \"Shopify\" \"MercadoLibre\" \"Woocommerce\". "
        "Para que los descuentos se apliquen en las plataformas, se necesitará que como mínimo exista un cliente "
        "asignado a ese tipo de cliente. \n\nAdemas con este tipo se darán de alta los clientes que se generen en "
        "cada plataforma."};
    return a;
}

const Aviso& avisoClienteEventual() {
    static const Aviso a{"Información ",
                         "Si utiliza un cliente eventual para crear documentos en el módulo de punto de venta el "
                         "sistema no registrará los datos del comprador en la plataforma."};
    return a;
}

}  // namespace sorvex::variants
