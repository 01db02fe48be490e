/*
 * Edits the product variants of one store: a header row, its attributes and their values, and a
 * detail grid linking articles to value combinations, held in four row sets that share one
 * transaction. descriptorEditor picks a fixed descriptor per marketplace: complete editors own
 * header, attribute and value tables and rebuild the grid with GeneraMatriz, while detail-only
 * editors show a single ATRIBUTOS column. Posting any row runs a check hook that fills missing ids
 * and, on a broken rule, shows a message and throws PostCancelado. Muestra or CargaVariante must
 * run first to start the transaction and open the sets; Guardar commits, and Cierra rolls back and
 * closes everything.
 */
#include "configurator/variants/editor.h"

#include "configurator/main/principal.h"
#include "platform/text/trim.h"
#include "shared/gencatid.h"

namespace sorvex::variants {

namespace {

using articles::DefinicionConjunto;
using articles::PostCancelado;

const char* kGuardado = "La información se ha guardado correctamente.";
const char* kErrorGeneral = "Se ha producido un error general. ";
const char* kClaveRequerida = "La clave del artículo es un campo requerido. ";

// An attribute or value row inserted and left without a name holds nothing the user entered: it is
// dropped rather than stored nameless.
void descartaSinNombre(ConjuntoFilas& filas) {
    if (filas.estado() == ConjuntoFilas::Estado::Insercion && text::trim(filas.filaActual().texto("NOMBRE")).empty())
        filas.cancela();
}

// Builds the _ENC and _DET table names from the suffix, e.g. "ML" gives ZELTAR_VARIANTES_ML_ENC
// and ZELTAR_VARIANTES_ML_DET, and leaves the other names empty and the number zero.
TablasVariante soloDetalle(const std::string& sufijo) {
    return {"ZELTAR_VARIANTES_" + sufijo + "_ENC", "", "", "ZELTAR_VARIANTES_" + sufijo + "_DET", "", 0};
}

// Every complete editor starts with the ZELTAR general list and exclusion tables keyed by
// TIENDA_LINEA_ID; the Portal editor replaces all four below.
DescriptorEditor completo(TipoEditor tipo, std::string titulo, const TablasVariante& tablas) {
    DescriptorEditor d;
    d.tipo = tipo;
    d.titulo = std::move(titulo);
    d.tablas = tablas;
    d.listaGeneral = "ZELTAR_CATEGORIAS_ARTICULOS";
    d.listaGeneralTienda = "TIENDA_LINEA_ID";
    d.exclusiones = "ZELTAR_ARTICULOS_EXCLUIDOS";
    d.exclusionesTienda = "TIENDA_LINEA_ID";
    return d;
}

// Detail-only editors set no exclusion table, so Guardar skips limpiaExclusiones for them, and
// they check an article against the other variants of the same store only.
DescriptorEditor detalleSolo(TipoEditor tipo, std::string titulo, const std::string& sufijo) {
    DescriptorEditor d;
    d.tipo = tipo;
    d.titulo = std::move(titulo);
    d.tablas = soloDetalle(sufijo);
    d.completo = false;
    d.otraVarianteDeLaTienda = true;
    d.listaGeneral = "ZELTAR_CATEGORIAS_ARTICULOS";
    d.listaGeneralTienda = "TIENDA_LINEA_ID";
    d.publicaAlSalirDetalle = false;
    return d;
}

// Six descriptors: Shopify, WooCommerce and Portal are complete; MercadoLibre, PrestaShop and
// Amazon are detail-only.
std::vector<DescriptorEditor> descriptores() {
    std::vector<DescriptorEditor> v;
    {
        auto d = completo(TipoEditor::Shopify, "Variantes", tablasShopify());
        d.columnaEncabezado = "PARAMETRO1";
        d.etiquetaEncabezado = "Proveedor:";
        d.parciales = true;
        d.imagenes = true;
        // Shopify posts its header as soon as the user leaves it (saleDeEncabezado); the others
        // wait for Guardar.
        d.publicaAlSalirEncabezado = true;
        v.push_back(d);
    }
    {
        auto d = completo(TipoEditor::WooCommerce, "Variante", tablasWooCommerce());
        d.columnaEncabezado = "SKU";
        d.etiquetaEncabezado = "SKU:";
        d.skuPorTienda = true;
        d.otraVarianteDeLaTienda = true;
        // With puntoGuardar off, Guardar takes no savepoint before committing.
        d.puntoGuardar = false;
        v.push_back(d);
    }
    {
        auto d = completo(TipoEditor::Portal, "Variantes", tablasPortal());
        d.maxAtributos = 6;
        d.listaGeneral = "DUNAPORT_PGENERALES_ARTICULOS";
        d.listaGeneralTienda = "DUNAPORT_PGENERAL_ID";
        d.exclusiones = "DUNAPORT_PG_ARTICULOS_EXCLUIDOS";
        d.exclusionesTienda = "DUNAPORT_PGENERAL_ID";
        v.push_back(d);
    }
    {
        auto d = detalleSolo(TipoEditor::MercadoLibre, "Variantes", "ML");
        d.reutilizaSku = true;
        d.publicaAlSalirDetalle = true;
        v.push_back(d);
    }
    {
        auto d = detalleSolo(TipoEditor::PrestaShop, "Variante PrestaShop", "PS");
        // Appended as-is after the VARIANTE_ENC_ID condition of the detail query, so it must start
        // with " AND".
        d.filtroDetalle = " AND D.PS_DET_ID > 0";
        v.push_back(d);
    }
    v.push_back(detalleSolo(TipoEditor::Amazon, "Variantes", "AM"));
    return v;
}

// Example for Shopify: "SELECT VARIANTE_ENC_ID, TIENDA_ID, NOMBRE, PARAMETRO1 FROM <header table>
// WHERE VARIANTE_ENC_ID = :VARIANTE_ENC_ID".
std::string encabezadoSelect(const DescriptorEditor& d) {
    return "SELECT VARIANTE_ENC_ID, TIENDA_ID, NOMBRE" +
           (d.columnaEncabezado.empty() ? std::string() : ", " + d.columnaEncabezado) + " FROM " +
           d.tablas.encabezado + " WHERE VARIANTE_ENC_ID = :VARIANTE_ENC_ID";
}

DefinicionConjunto defEncabezado(const DescriptorEditor& d) {
    // Only complete editors get the header table as their write target; the optional column is
    // both inserted and updated.
    DefinicionConjunto def{encabezadoSelect(d), d.completo ? d.tablas.encabezado : "", "VARIANTE_ENC_ID", {}, {}};
    def.insertadas = {"VARIANTE_ENC_ID", "TIENDA_ID", "NOMBRE"};
    def.actualizadas = {"TIENDA_ID", "NOMBRE"};
    if (!d.columnaEncabezado.empty()) {
        def.insertadas.push_back(d.columnaEncabezado);
        def.actualizadas.push_back(d.columnaEncabezado);
    }
    return def;
}

DefinicionConjunto defAtributos(const DescriptorEditor& d) {
    return {"SELECT ATRIBUTO_ID, VARIANTE_ENC_ID, NOMBRE FROM " + d.tablas.atributos +
                " WHERE VARIANTE_ENC_ID = :VARIANTE_ENC_ID ORDER BY ATRIBUTO_ID",
            d.tablas.atributos, "ATRIBUTO_ID", {"ATRIBUTO_ID", "VARIANTE_ENC_ID", "NOMBRE"}, {"NOMBRE"}};
}

DefinicionConjunto defValores(const DescriptorEditor& d) {
    return {"SELECT VALOR_ID, ATRIBUTO_ID, NOMBRE FROM " + d.tablas.valores +
                " WHERE ATRIBUTO_ID = :ATRIBUTO_ID ORDER BY VALOR_ID",
            d.tablas.valores, "VALOR_ID", {"VALOR_ID", "ATRIBUTO_ID", "NOMBRE"}, {"NOMBRE"}};
}

// Complete editors join the values table once per position: with 3 positions the query adds
// D.VALOR_ID_1..3 and V1..V3.NOMBRE as VALOR1..VALOR3. Only ARTICULO_ID and CLAVE_ARTICULO are
// listed as updatable.
DefinicionConjunto defDetalle(const DescriptorEditor& d) {
    std::string columnas = "D.VARIANTE_DET_ID, D.VARIANTE_ENC_ID, D.ARTICULO_ID, D.CLAVE_ARTICULO, A.NOMBRE AS ARTICULO";
    std::string uniones = " LEFT JOIN ARTICULOS A ON A.ARTICULO_ID = D.ARTICULO_ID";
    if (d.completo) {
        for (int i = 1; i <= d.tablas.posiciones; ++i) {
            const std::string n = std::to_string(i);
            columnas += ", D.VALOR_ID_" + n + ", V" + n + ".NOMBRE AS VALOR" + n;
            uniones += " LEFT JOIN " + d.tablas.valores + " V" + n + " ON V" + n + ".VALOR_ID = D.VALOR_ID_" + n;
        }
    } else {
        columnas += ", D.ATRIBUTOS";
    }
    DefinicionConjunto def{"SELECT " + columnas + " FROM " + d.tablas.detalle + " D" + uniones +
                               " WHERE D.VARIANTE_ENC_ID = :VARIANTE_ENC_ID" + d.filtroDetalle +
                               " ORDER BY D.VARIANTE_DET_ID",
                           d.tablas.detalle, "VARIANTE_DET_ID", {}, {"ARTICULO_ID", "CLAVE_ARTICULO"}};
    def.borra = false;
    return def;
}

}  // namespace

// The table is built on first call; a type with no descriptor gets the first one, Shopify.
const DescriptorEditor& descriptorEditor(TipoEditor tipo) {
    static const std::vector<DescriptorEditor> todos = descriptores();
    for (const auto& d : todos)
        if (d.tipo == tipo) return d;
    return todos.front();
}

// All four row sets run on the transaction made here; detail-only editors give attributes and
// values an empty definition and no hooks.
EditorVariante::EditorVariante(const DescriptorEditor& d, db::Connection& conexion, ui::UiServices& ui)
    : d_(d),
      ui_(ui),
      trTrans_(std::make_unique<db::Transaction>(conexion, configurator::opcionesTransaccion())),
      encabezado(*trTrans_, defEncabezado(d)),
      atributos(*trTrans_, d.completo ? defAtributos(d) : DefinicionConjunto{}),
      valores(*trTrans_, d.completo ? defValores(d) : DefinicionConjunto{}),
      detalle(*trTrans_, defDetalle(d)) {
    encabezado.antesDePost = [this](FilaDatos& f, const FilaDatos&, bool) { checaEncabezado(f); };
    if (d.completo) {
        atributos.antesDePost = [this](FilaDatos& f, const FilaDatos&, bool) { checaAtributo(f); };
        // Every posted attribute rebuilds the grid, so its value columns follow the attribute
        // names.
        atributos.despuesDePost = [this](const FilaDatos&) { GeneraMatriz(1); };
        valores.antesDePost = [this](FilaDatos& f, const FilaDatos&, bool) { checaValor(f); };
    }
    detalle.antesDePost = [this](FilaDatos& f, const FilaDatos&, bool) { checaDetalle(f); };
}

EditorVariante::~EditorVariante() = default;

// Shows the message first, then throws so the post hook that called it aborts with the field to
// focus.
void EditorVariante::refusa(const std::string& mensaje, const std::string& foco) {
    ui_.information(mensaje);
    throw PostCancelado(mensaje, foco);
}

// Returns the first column of the first row, or 0 when the query yields no row.
int64_t EditorVariante::cuenta(const std::string& sql, const std::vector<std::pair<std::string, db::Value>>& params) {
    db::Query q(*trTrans_, sql);
    for (const auto& [nombre, valor] : params) q.setParam(nombre, valor);
    q.execute();
    return q.next() ? q.field(0).asInt() : 0;
}

// The column name is spliced into the SQL; a NULL value or a missing store row gives an empty
// string.
std::string EditorVariante::textoTienda(const std::string& columna) {
    db::Query q(*trTrans_, "SELECT " + columna + " FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA_LINEA_ID = :T");
    q.setParam("T", TiendaLineaId);
    q.execute();
    return q.next() && !q.field(0).isNull() ? text::trim(q.field(0).asString()) : std::string();
}

void EditorVariante::Muestra() {
    CargaVariante();
    // Only MercadoLibre reads the reuse flag; a blank setting counts as "N", which keeps the
    // general-list check in checaDetalle.
    if (d_.tipo == TipoEditor::MercadoLibre) {
        ReutilizarSku = textoTienda("REUTILIZAR_SKU_VAR");
        if (ReutilizarSku.empty()) ReutilizarSku = "N";
    }
    if (d_.completo) GeneraMatriz(1);
}

void EditorVariante::CargaVariante() {
    // Rolling back first discards any unsaved edits before reloading from the database.
    if (trTrans_->isActive()) trTrans_->rollback();
    trTrans_->start();
    cerrado_ = false;
    // A complete editor with no variant yet takes a new id and inserts an empty header row for it.
    if (d_.completo && VarianteEncId == 0) VarianteEncId = GenCatId(*trTrans_);
    encabezado.abre({{"VARIANTE_ENC_ID", VarianteEncId}});
    if (d_.completo) {
        if (encabezado.vacio()) encabezado.inserta();
        atributos.abre({{"VARIANTE_ENC_ID", VarianteEncId}});
        GeneraMatriz(0);
    }
    detalle.abre({{"VARIANTE_ENC_ID", VarianteEncId}});
    if (d_.parciales) VariantesParciales = textoTienda("VARIANTES_PARCIALES");
    // Detail-only editors have fixed grid columns, set once here.
    if (!d_.completo) columnas();
}

void EditorVariante::GeneraMatriz(int modo) {
    // Mode 0 only reopens the values for the current attribute, or for id 0 when there is no
    // attribute.
    if (modo == 0) {
        valores.abre({{"ATRIBUTO_ID", atributos.vacio() ? int64_t{0} : atributos.filaActual().entero("ATRIBUTO_ID")}});
        return;
    }
    // Any other mode rebuilds the combinations in the database and reloads the grid before
    // selecting the last attribute and its values.
    variants::GeneraMatriz(*trTrans_, d_.tablas, VarianteEncId);
    detalle.abre({{"VARIANTE_ENC_ID", VarianteEncId}});
    // Like the grid, the attribute list ends on its last row, and the values follow it.
    if (!atributos.vacio() && !atributos.editando()) atributos.mueveA(static_cast<int>(atributos.cuantas()) - 1);
    GeneraMatriz(0);
    columnas();
}

std::vector<std::string> EditorVariante::nombresAtributos() const {
    std::vector<std::string> v;
    for (const auto& f : atributos.filas()) v.push_back(f.texto("NOMBRE"));
    return v;
}

std::string EditorVariante::tituloValores() const {
    if (atributos.vacio() || atributos.actual() < 0) return "Sin atributo";
    const std::string n = atributos.fila(static_cast<size_t>(atributos.actual())).texto("NOMBRE");
    return n.empty() ? "Sin atributo" : n;
}

// One column per named attribute up to the number of positions; unnamed ones are skipped. Example:
// names {"Color", "", "Talla"} give VALOR1 "Color" and VALOR3 "Talla", then the key and name
// columns.
void EditorVariante::columnas() {
    columnas_.clear();
    if (!d_.completo) {
        columnas_ = {{"ATRIBUTOS", 60, "Atributos"}, {"CLAVE_ARTICULO", 10, "Clave "}, {"ARTICULO", 50, "Nombre"}};
        return;
    }
    const auto nombres = nombresAtributos();
    for (int i = 0; i < d_.tablas.posiciones && i < static_cast<int>(nombres.size()); ++i)
        if (!nombres[i].empty()) columnas_.push_back({"VALOR" + std::to_string(i + 1), 20, nombres[i]});
    columnas_.push_back({"CLAVE_ARTICULO", 10, "Clave (Artículo)"});
    columnas_.push_back({"ARTICULO", 35, "Nombre"});
}

void EditorVariante::checaEncabezado(FilaDatos& f) {
    // Ids are filled only when missing, so an existing header keeps its variant and store.
    if (f.entero("VARIANTE_ENC_ID") == 0) f.pon("VARIANTE_ENC_ID", VarianteEncId);
    if (f.entero("TIENDA_ID") == 0) f.pon("TIENDA_ID", tiendaId());
    const std::string nombre = text::trim(f.texto("NOMBRE"));
    if (nombre.empty()) refusa("Ingrese el título de la variante.", "dbeNomVariante");
    const int64_t id = f.entero("VARIANTE_ENC_ID");
    // WooCommerce requires a SKU and treats only the same store, name and SKU as a duplicate,
    // case-insensitively; the other editors require the name to be unique across the whole header
    // table, any store.
    if (d_.skuPorTienda) {
        if (text::trim(f.texto("SKU")).empty()) refusa("Ingrese el SKU de la variante.", "DBEdit1");
        if (cuenta("SELECT COUNT(*) FROM " + d_.tablas.encabezado +
                       " WHERE TIENDA_ID = :T AND UPPER(NOMBRE) = UPPER(:N) AND UPPER(SKU) = UPPER(:S) "
                       "AND VARIANTE_ENC_ID <> :E",
                   {{"T", f.entero("TIENDA_ID")}, {"N", f.texto("NOMBRE")}, {"S", f.texto("SKU")}, {"E", id}}) > 0)
            refusa("El nombre de la variante con el SKU ingresado ya se encuentra registrado.", "dbeNomVariante");
        return;
    }
    if (cuenta("SELECT COUNT(*) FROM " + d_.tablas.encabezado +
                   " WHERE UPPER(NOMBRE) = UPPER(:N) AND VARIANTE_ENC_ID <> :E",
               {{"N", f.texto("NOMBRE")}, {"E", id}}) > 0)
        refusa("El nombre de la variante ya se encuentra registrado.", "dbeNomVariante");
}

void EditorVariante::checaAtributo(FilaDatos& f) {
    // Counts the other attributes of the variant before a new id is given, so with a limit of 6
    // and 6 others already stored the seventh is refused.
    if (cuenta("SELECT COUNT(*) FROM " + d_.tablas.atributos + " WHERE VARIANTE_ENC_ID = :E AND ATRIBUTO_ID <> :A",
               {{"E", VarianteEncId}, {"A", f.entero("ATRIBUTO_ID")}}) >= d_.maxAtributos)
        refusa("Solo se permiten " + std::to_string(d_.maxAtributos) + " atributos por variante.", "dbgAtributos");
    if (f.entero("ATRIBUTO_ID") == 0) f.pon("ATRIBUTO_ID", GenCatId(*trTrans_));
    f.pon("VARIANTE_ENC_ID", VarianteEncId);
    if (cuenta("SELECT COUNT(*) FROM " + d_.tablas.atributos +
                   " WHERE VARIANTE_ENC_ID = :E AND ATRIBUTO_ID <> :A AND UPPER(NOMBRE) = UPPER(:N)",
               {{"E", VarianteEncId}, {"A", f.entero("ATRIBUTO_ID")}, {"N", f.texto("NOMBRE")}}) > 0)
        refusa("El nombre del atributo ya se encuentra registrado.", "dbgAtributos");
}

void EditorVariante::checaValor(FilaDatos& f) {
    // A value names an option of the product: one without a name cannot be offered.
    if (text::trim(f.texto("NOMBRE")).empty()) refusa("Ingrese el nombre del valor.", "dbgValores");
    // The row's own attribute wins; otherwise the current attribute row, or 0 when the list is
    // empty.
    const int64_t atributo = f.entero("ATRIBUTO_ID") != 0 ? f.entero("ATRIBUTO_ID")
                             : atributos.vacio()         ? 0
                                                         : atributos.filaActual().entero("ATRIBUTO_ID");
    // Refuses once 99 other values exist for the attribute, the same way as the attribute limit.
    if (cuenta("SELECT COUNT(*) FROM " + d_.tablas.valores + " WHERE ATRIBUTO_ID = :A AND VALOR_ID <> :V",
               {{"A", atributo}, {"V", f.entero("VALOR_ID")}}) >= 99)
        refusa("Solo puede registrar 99 valores por Atributo.", "dbgValores");
    if (f.entero("VALOR_ID") == 0) f.pon("VALOR_ID", GenCatId(*trTrans_));
    f.pon("ATRIBUTO_ID", atributo);
    if (cuenta("SELECT COUNT(*) FROM " + d_.tablas.valores +
                   " WHERE ATRIBUTO_ID = :A AND VALOR_ID <> :V AND UPPER(NOMBRE) = UPPER(:N)",
               {{"A", atributo}, {"V", f.entero("VALOR_ID")}, {"N", f.texto("NOMBRE")}}) > 0)
        refusa("El valor ingresado ya se encuentra registrado para este atributo. ", "dbgValores");
}

void EditorVariante::checaDetalle(FilaDatos& f) {
    if (d_.completo) {
        if (f.entero("VARIANTE_DET_ID") == 0) f.pon("VARIANTE_DET_ID", GenCatId(*trTrans_));
        f.pon("VARIANTE_ENC_ID", VarianteEncId);
    }
    const std::string clave = text::trim(f.texto("CLAVE_ARTICULO"));
    // A blank key is stored as NULL rather than as an empty string.
    if (clave.empty()) f.ponNulo("CLAVE_ARTICULO");
    const int64_t articulo = f.entero("ARTICULO_ID");
    const int64_t det = f.entero("VARIANTE_DET_ID");
    const std::string& det_ = d_.tablas.detalle;
    if (articulo != 0) {
        if (cuenta("SELECT COUNT(*) FROM " + det_ +
                       " WHERE VARIANTE_ENC_ID = :E AND ARTICULO_ID = :A AND VARIANTE_DET_ID <> :D",
                   {{"E", VarianteEncId}, {"A", articulo}, {"D", det}}) > 0)
            refusa("El artículo ya se encuentra registrado para esta variante. ", "dbClaveArt");
        // An article may belong to one variant only: within the same store when
        // otraVarianteDeLaTienda is set, otherwise anywhere in the detail table.
        const int64_t otras =
            d_.otraVarianteDeLaTienda
                ? cuenta("SELECT COUNT(*) FROM " + det_ + " D JOIN " + d_.tablas.encabezado +
                             " H ON H.VARIANTE_ENC_ID = D.VARIANTE_ENC_ID "
                             "WHERE D.ARTICULO_ID = :A AND D.VARIANTE_ENC_ID <> :E AND H.TIENDA_ID = :T",
                         {{"A", articulo}, {"E", VarianteEncId}, {"T", tiendaId()}})
                : cuenta("SELECT COUNT(*) FROM " + det_ + " WHERE ARTICULO_ID = :A AND VARIANTE_ENC_ID <> :E",
                         {{"A", articulo}, {"E", VarianteEncId}});
        if (otras > 0) refusa("El artículo ya fue registrado en otra variante. ", "dbClaveArt");
        // The general-list check is skipped only for MercadoLibre with reuse set to "S".
        const bool general = !(d_.reutilizaSku && ReutilizarSku == "S");
        if (general && cuenta("SELECT COUNT(*) FROM " + d_.listaGeneral + " WHERE " + d_.listaGeneralTienda +
                                  " = :T AND ARTICULO_ID = :A",
                              {{"T", tiendaId()}, {"A", articulo}}) > 0)
            refusa("El artículo ya se encuentra registrado en la configuración general. ", "dbClaveArt");
    }
    if (d_.parciales) {
        // Counts this variant's other rows whose article exists in ARTICULOS.
        const int64_t enlazadas = cuenta("SELECT COUNT(*) FROM " + det_ + " D JOIN ARTICULOS A ON "
                                         "A.ARTICULO_ID = D.ARTICULO_ID WHERE D.VARIANTE_ENC_ID = :E "
                                         "AND D.VARIANTE_DET_ID <> :D",
                                         {{"E", VarianteEncId}, {"D", det}});
        // At 100 linked rows a row with a key is refused, while a row without a key is accepted
        // even when partial variants are off.
        if (enlazadas >= 100 && !clave.empty())
            refusa("Se ha alcanzado el máximo de 100 artículos por variante.", "dbClaveArt");
        if (VariantesParciales == "N" && enlazadas < 100 && clave.empty()) refusa(kClaveRequerida, "dbClaveArt");
    } else if (clave.empty()) {
        refusa(kClaveRequerida, "dbClaveArt");
    }
}

void EditorVariante::eligeAtributo(int fila) {
    // The values are reloaded only when the move to that row succeeds.
    if (atributos.mueveA(fila)) GeneraMatriz(0);
}

bool EditorVariante::saleDeAtributos() {
    descartaSinNombre(atributos);
    return atributos.post();
}

bool EditorVariante::saleDeValores() {
    descartaSinNombre(valores);
    // A refused value leaves the grid untouched; an accepted one rebuilds it.
    if (!valores.post()) return false;
    GeneraMatriz(1);
    return true;
}

bool EditorVariante::saleDeDetalle() {
    // Only a row being edited is posted; an inserted row or a descriptor without this flag leaves
    // normally.
    if (!d_.publicaAlSalirDetalle || detalle.estado() != ConjuntoFilas::Estado::Edicion) return true;
    return detalle.post();
}

bool EditorVariante::saleDeEncabezado() {
    if (!d_.publicaAlSalirEncabezado || !encabezado.editando()) return true;
    return encabezado.post();
}

int64_t EditorVariante::BuscaArticuloPorClave(const std::string& clave) {
    return articles::resuelveCelda(*trTrans_, clave, true).articuloId;
}

std::pair<int64_t, std::string> EditorVariante::BuscaArticuloPorNombre(const std::string& nombre) {
    const articles::ArticuloCelda a = articles::resuelveCelda(*trTrans_, nombre, false);
    // Any id of 0 or below is reported as {0, ""}.
    if (a.articuloId <= 0) return {0, {}};
    return {a.articuloId, a.clave};
}

bool EditorVariante::saleDeClave(const std::string& texto) {
    if (detalle.vacio()) return true;
    // Clearing the key clears the article as well, without posting.
    if (texto.empty()) {
        detalle.pon("ARTICULO_ID", db::Value{});
        detalle.pon("CLAVE_ARTICULO", texto);
        return true;
    }
    const int64_t id = BuscaArticuloPorClave(texto);
    // An unknown key keeps the focus in the cell by returning false after the hint.
    if (id < 1) {
        ui_.information("Para buscar la refacción por medio de la clave oprima la tecla F4.");
        return false;
    }
    detalle.pon("ARTICULO_ID", id);
    detalle.pon("CLAVE_ARTICULO", texto);
    detalle.pon("ARTICULO", nombreArticulo(id));
    return detalle.post();
}

bool EditorVariante::saleDeNombre(const std::string& texto) {
    if (detalle.vacio()) return true;
    // Clearing the name clears only the article id; the stored key remains.
    if (texto.empty()) {
        detalle.pon("ARTICULO_ID", db::Value{});
        return true;
    }
    const auto [id, clave] = BuscaArticuloPorNombre(texto);
    if (id <= 0) {
        ui_.information("Para buscar la refacción por medio del nombre oprima la tecla F4.");
        return false;
    }
    detalle.pon("ARTICULO_ID", id);
    detalle.pon("CLAVE_ARTICULO", clave);
    detalle.pon("ARTICULO", texto);
    return detalle.post();
}

std::string EditorVariante::nombreArticulo(int64_t id) {
    db::Query q(*trTrans_, "SELECT NOMBRE FROM ARTICULOS WHERE ARTICULO_ID = :A");
    q.setParam("A", id);
    q.execute();
    return q.next() && !q.field(0).isNull() ? q.field(0).asString() : std::string();
}

void EditorVariante::dobleClicDetalle() {
    // Needs an image-capable descriptor, a callback set by the caller and a current row.
    if (!d_.imagenes || !muestraImagenes || detalle.vacio()) return;
    const FilaDatos& f = detalle.filaActual();
    muestraImagenes(Tienda, f.texto("ARTICULO"), TiendaLineaId, f.entero("VARIANTE_DET_ID"));
}

void EditorVariante::limpiaExclusiones() {
    // The 'VARIANTE' exclusions whose article left every group of the store.
    db::Query q(*trTrans_, "DELETE FROM " + d_.exclusiones + " E WHERE E." + d_.exclusionesTienda +
                               " = :T AND E.USUARIO_CREADOR = 'VARIANTE' AND NOT EXISTS (SELECT 1 FROM " +
                               d_.tablas.detalle + " D JOIN " + d_.tablas.encabezado +
                               " H ON H.VARIANTE_ENC_ID = D.VARIANTE_ENC_ID "
                               "WHERE D.ARTICULO_ID = E.ARTICULO_ID AND H.TIENDA_ID = :T2)");
    // The same store id is bound twice, once for the exclusions and once inside the NOT EXISTS
    // subquery.
    q.setParam("T", tiendaId());
    q.setParam("T2", tiendaId());
    q.execute();
}

bool EditorVariante::Guardar() {
    if (d_.completo) {
        // edita forces a post even when the header was not changed, so checaEncabezado always runs
        // before saving.
        encabezado.edita();
        if (!encabezado.post()) return false;
        descartaSinNombre(atributos);
        descartaSinNombre(valores);
        if (atributos.editando() && !atributos.post()) return false;
        if (valores.editando() && !valores.post()) return false;
    }
    // Every grid row is edited and posted in turn so checaDetalle runs on each; the first refusal
    // stops the save and leaves the transaction open.
    for (size_t i = 0; i < detalle.cuantas(); ++i) {
        if (!detalle.mueveA(static_cast<int>(i))) return false;
        detalle.edita();
        if (!detalle.post()) return false;
    }
    if (!detalle.vacio()) detalle.mueveA(0);
    if (!d_.exclusiones.empty()) limpiaExclusiones();
    // The success message only follows a commit that went through: a failed commit keeps everything
    // posted in the open transaction, so the user can try again.
    try {
        if (d_.puntoGuardar) trTrans_->savepoint("GUARDAR");
        trTrans_->commit();
    } catch (const db::Error&) {
        ui_.information(kErrorGeneral);
        if (d_.puntoGuardar && trTrans_->isActive()) {
            try {
                // A failure to return to the savepoint is ignored; the error message has already
                // been shown.
                trTrans_->rollbackToSavepoint("GUARDAR");
            } catch (const db::Error&) {
            }
        }
        return false;
    }
    ui_.information(kGuardado);
    if (!d_.completo) {
        // A detail-only editor closes after saving; a complete one reloads in a fresh transaction
        // and rebuilds its grid.
        Cierra();
        return true;
    }
    try {
        CargaVariante();
        GeneraMatriz(1);
    } catch (const db::Error&) {
        ui_.information(kErrorGeneral);
    }
    return true;
}

void EditorVariante::Cierra() {
    // Closing rolls back anything unsaved, then marks the editor closed until CargaVariante runs
    // again.
    if (trTrans_->isActive()) trTrans_->rollback();
    encabezado.cierra();
    atributos.cierra();
    valores.cierra();
    detalle.cierra();
    cerrado_ = true;
}

}  // namespace sorvex::variants
