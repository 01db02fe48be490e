/*
 * Moves a store account's picture addresses between the database and three-column workbooks.
 * ExportaURLs queries the account's listed articles with their pictures and hands the rows to
 * exportaLibro, which settles the file and writes the workbook. ImportaURLs reads the first sheet
 * and sends every row through two passes. colocaArticulo puts the named article into the account's
 * single articles and list, then agregaImagen validates the address and inserts it as a picture.
 * All queries run in the dialog's trAux, which both entry points roll back and restart first.
 * Problems go to log_ row by row, and only an import that gets through the whole sheet commits.
 */
#include "configurator/articles/image_urls.h"

#include <filesystem>
#include <fstream>
#include <utility>

#include "platform/text/latin1.h"
#include "platform/text/trim.h"
#include "platform/workbook/workbook.h"
#include "shared/gencatid.h"
#include "platform/text/characters.h"

namespace sorvex::articles {

namespace {

// Maps an account code to the store name used in the export file name; nombreTiendaUrls takes the
// first exact, case-sensitive match, so a code absent here, such as "O2" or "PS", gives an empty
// name.
const std::pair<const char*, const char*> kNombres[] = {
    {"AM", "Amazon"},
    {"C", "ClaroShop"},
    {"E", "eBay"},
    {"L", "Linio"},
    {"M", "Mercado libre"},
    {"M2", "Mercado libre cuenta 2"},
    {"M3", "Mercado libre cuenta 3"},
    {"O", "Woocommerce"},
    {"G", "Magento"},
    {"S", "Shopify"},
    {"S2", "Shopify cuenta 2"},
    {"S3", "Shopify cuenta 3"},
};

// The length of ZELTAR_IMAGENES_ARTICULOS.IMAGEN.
constexpr size_t kLargoImagen = 200;

// Prefix of each log line; the two passes pass different numbers for the same sheet row (see
// ImportaURLs).
std::string renglon(int r) { return "Renglón " + std::to_string(r) + ": "; }
std::string entreComillas(const std::string& s) { return "\"" + s + "\""; }
// Only statuses "A" and "V" pass; any other, such as a seeded "B", makes the row bad in both
// passes.
bool estatusValido(const std::string& e) { return e == "A" || e == "V"; }

// Runs `sql` with the account and the article; true when it gives a row.
bool hay(db::Transaction& tr, const char* sql, int tienda, int64_t articulo) {
    db::Query q(tr, sql);
    q.setParam("T", tienda);
    q.setParam("A", articulo);
    q.execute();
    // Only whether a first row exists matters; its value is never read.
    return q.next();
}

}  // namespace

std::string nombreTiendaUrls(const std::string& tienda) {
    for (const auto& [codigo, nombre] : kNombres)
        if (tienda == codigo) return nombre;
    return {};
}

std::string nombreExportacionUrls(const std::string& tienda) {
    // With no store name the result is "URLs_Articulos_.xlsx".
    return "URLs_Articulos_" + nombreTiendaUrls(tienda) + ".xlsx";
}

void exportaLibro(ui::UiServices& ui, std::string ruta, const std::function<FilasLibro()>& lee) {
    try {
        FilasLibro filas;
        // An empty path means the save dialog was cancelled: `lee` is not called, `filas` stays
        // empty and the user gets the no-data message, the same as for a list with no rows.
        if (!ruta.empty()) {
            // Only a missing extension is supplied, so "exportado" becomes "exportado.xlsx"; a
            // path with any extension keeps it.
            if (std::filesystem::path(ruta).extension().empty()) ruta += ".xlsx";
            filas = lee();
        }
        if (filas.empty()) {
            ui.information("No hay información ha exportar.");
            return;
        }
        // The wait cursor covers only the write; `lee` runs before it, and both are inside the
        // try, so any failure reaches the catch, which resets the cursor.
        ui.setWaitCursor(true);
        workbook::escribeXlsx(ruta, filas);
        ui.setWaitCursor(false);
        ui.information("La información se exportó correctamente.");
    } catch (const std::exception& e) {
        ui.setWaitCursor(false);
        ui.information(std::string("Sucedió un error al exportar URLs.\rError: ") + e.what());
    }
}

void UrlsImagenes::ExportaURLs() {
    exportaLibro(ui_, ui_.chooseSaveFile({kFiltroExportacion, "", nombreExportacionUrls(d_.Tienda)}), [&] {
        db::Transaction& tr = d_.trAux();
        // Anything pending in trAux is discarded so the query runs in a fresh transaction; the
        // export never commits.
        if (tr.isActive()) tr.rollback();
        tr.start();
        FilasLibro filas;
        // The LEFT JOIN from the list gives one row per picture of each listed article and one row
        // with an empty third cell for an article without pictures; no title row is added.
        db::Query q(tr, "SELECT (SELECT K.CLAVE_ARTICULO FROM GET_CLAVE_ART(C.ARTICULO_ID) K), A.NOMBRE, I.IMAGEN "
                        "FROM ZELTAR_CATEGORIAS_ARTICULOS C "
                        "JOIN ARTICULOS A ON A.ARTICULO_ID = C.ARTICULO_ID "
                        "LEFT JOIN ZELTAR_IMAGENES_ARTICULOS I ON I.ARTICULO_ID = C.ARTICULO_ID "
                        "AND I.TIENDA_LINEA_ID = C.TIENDA_LINEA_ID "
                        "WHERE C.TIENDA_LINEA_ID = :T");
        q.setParam("T", d_.TiendaLineaId);
        q.execute();
        while (q.next()) filas.push_back({q.field(0).asString(), q.field(1).asString(), q.field(2).asString()});
        return filas;
    });
}

void UrlsImagenes::ImportaURLs() {
    db::Transaction& tr = d_.trAux();
    if (tr.isActive()) tr.rollback();
    // Restarting trAux before the picker discards whatever an earlier failed import left
    // uncommitted, so the commit below covers only this import.
    tr.start();
    selector_.titulo = "Importar URLs";
    selector_.conUrl = true;
    selector_.muestra();
    if (muestraSelector) muestraSelector();
    // The log is cleared even when the pick is then cancelled, so old lines never mix with this
    // import's.
    log_.limpia();
    if (!selector_.aceptado()) return;

    ui_.setWaitCursor(true);
    const std::string ruta = selector_.ruta;
    std::error_code ec;
    // The path must still name a regular file and must open for reading; a file removed after the
    // pick gets the warning, and no log is shown.
    if (!std::filesystem::is_regular_file(ruta, ec) || !std::ifstream(ruta, std::ios::binary)) {
        ui_.warning("Verifique que el archivo exista o esté disponible.");
        ui_.setWaitCursor(false);
        return;
    }
    bool mostrar = false;
    try {
        // A damaged workbook throws here, before any row is touched, so nothing is inserted and
        // the log is not shown.
        const workbook::Hoja hoja = workbook::leePrimeraHoja(ruta);
        // Every used row is data, a title row included: a sheet starting with "Clave" gets that
        // row reported as an unknown article.
        for (int r = hoja.primeraFila(); r <= hoja.ultimaFila(); ++r) {
            const Fila f{hoja.celda(r, 0), hoja.celda(r, 1), hoja.celda(r, 2)};
            // The first pass runs first so the article is listed when the second checks it. The
            // passes number rows differently: the third row (r = 2) shows as "Renglón 2" from
            // colocaArticulo and "Renglón 3" from agregaImagen.
            if (!colocaArticulo(f, r)) mostrar = true;
            if (!agregaImagen(f, r + 1)) mostrar = true;
        }
        // Committing here keeps the added articles and pictures even if the dialog is then
        // cancelled; an exception from a row skips the commit and leaves those inserts pending in
        // trAux until its next rollback.
        if (tr.isActive()) tr.commit();
        log_.agrega("La importación finalizo correctamente.");
        // Any import that reaches this point shows the log, at least with its closing line.
        mostrar = true;
    } catch (const std::exception& e) {
        ui_.setWaitCursor(false);
        ui_.information(std::string("Sucedió un error al importar URLs.\rError: ") + e.what());
        return;
    }
    ui_.setWaitCursor(false);
    if (mostrar && muestraLog) muestraLog();
}

bool UrlsImagenes::listado(db::Transaction& tr, int64_t articulo) {
    return hay(tr, "SELECT FIRST 1 1 FROM ZELTAR_CATEGORIAS_ARTICULOS WHERE TIENDA_LINEA_ID = :T AND ARTICULO_ID = :A",
               d_.TiendaLineaId, articulo);
}

bool UrlsImagenes::colocaArticulo(const Fila& f, int r) {
    db::Transaction& tr = d_.trAux();
    // An empty address makes the row bad here without a log line; agregaImagen is the pass that
    // reports it.
    bool buena = !f.url.empty();
    // The name limit affects only this pass's result: agregaImagen never checks the name, so a row
    // with a 201-character name still gets its picture.
    if (text::CuentaCaracteres(text::trim(f.nombre)) > 200) {
        log_.agrega(renglon(r) + "El artículo " + entreComillas(f.clave) + " excede el tamaño máximo de 200 caracteres");
        buena = false;
    }
    std::string clave = f.clave;
    if (text::CuentaCaracteres(text::trim(clave)) > 20) {
        log_.agrega(renglon(r) + "La clave " + entreComillas(clave) + " excede el tamaño máximo de 20 caracteres");
        buena = false;
        // The key is cut to 20 characters before the lookup, the same cut agregaImagen makes, so a
        // 21-character key is searched by its first 20.
        clave = text::CortaTexto(clave, 20);
    }
    const ArticuloDeLibro a = buscaArticuloDeLibro(tr, clave, f.nombre);
    // An unknown article ends this pass without a log line; agregaImagen reports it.
    if (a.articuloId == 0) return false;
    if (!estatusValido(a.estatus)) buena = false;
    // Whatever else is wrong with the row, the article it names joins the account's single articles
    // and list. A row that another transaction holds (the dialog's own, not yet accepted) fails at once.
    try {
        if (!hay(tr, "SELECT FIRST 1 1 FROM ZELTAR_ARTICULOS WHERE TIENDA_LINEA_ID = :T AND ARTICULO_ID = :A",
                 d_.TiendaLineaId, a.articuloId)) {
            db::Query q(tr, "INSERT INTO ZELTAR_ARTICULOS (ZELTAR_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID, "
                            "USUARIO_CREADOR, FECHA_HORA_CREACION, USUARIO_ULT_MODIF, FECHA_HORA_ULT_MODIF) "
                            "VALUES (:ID, :A, :T, :U, :F, :U, :F)");
            q.setParam("ID", GenCatId(tr));
            q.setParam("A", a.articuloId);
            q.setParam("T", d_.TiendaLineaId);
            // Creator and last modifier share one user, and both timestamps share one server time.
            q.setParam("U", d_.usuario());
            q.setParam("F", d_.fechaServidor());
            q.execute();
        }
        // The list row gets only the current timestamp; VALIDADO is left unset.
        if (!listado(tr, a.articuloId)) {
            db::Query q(tr, "INSERT INTO ZELTAR_CATEGORIAS_ARTICULOS (ZELTAR_CATEGORIA_ARTICULO_ID, ARTICULO_ID, "
                            "TIENDA_LINEA_ID, FECHA_HORA_ULT_MODIF) VALUES (:ID, :A, :T, CURRENT_TIMESTAMP)");
            q.setParam("ID", GenCatId(tr));
            q.setParam("A", a.articuloId);
            q.setParam("T", d_.TiendaLineaId);
            q.execute();
        }
    } catch (const db::Error&) {
        // After a database error the article may stay unlisted, and agregaImagen then refuses its
        // picture.
        return false;
    }
    return buena && listado(tr, a.articuloId);
}

bool UrlsImagenes::agregaImagen(const Fila& f, int r) {
    db::Transaction& tr = d_.trAux();
    bool buena = true;
    // The cut key, or the name when the key is empty, names the article in this pass's messages.
    const std::string clave = text::CortaTexto(f.clave, 20);
    const std::string articulo = entreComillas(clave.empty() ? f.nombre : clave);
    // Length as counted by text::CuentaCaracteres: 200 fits, 201 does not.
    const bool cabe = text::CuentaCaracteres(f.url) <= kLargoImagen;
    if (f.url.empty()) {
        log_.agrega(renglon(r) + "El artículo " + entreComillas(f.clave) + " no tiene una URL correcta.");
        buena = false;
    } else if (!cabe) {
        // IMAGEN holds 200 characters: a longer address is this row's problem, not the whole file's.
        log_.agrega(renglon(r) + "La URL del artículo " + articulo + " excede el tamaño máximo de 200 caracteres");
        buena = false;
    }
    const ArticuloDeLibro a = buscaArticuloDeLibro(tr, clave, f.nombre);
    // An unknown article ends the row at once, skipping the status, list and duplicate checks.
    if (a.articuloId == 0) {
        log_.agrega(renglon(r) + "El artículo " + articulo + " no existe en Ordaxis");
        return false;
    }
    if (!estatusValido(a.estatus)) {
        log_.agrega(renglon(r) + "El estatus del artículo " + articulo + " no es valido.");
        buena = false;
    }
    // The first pass normally listed the article; this fails when that pass hit a database error.
    if (!listado(tr, a.articuloId)) {
        log_.agrega(renglon(r) + "El artículo " + articulo +
                    " no se encuentra dentro de la lista de artículos configurados. ");
        buena = false;
    }
    if (cabe) {  // a longer address cannot be stored already
        // Earlier inserts of this import are seen through the same transaction, so a repeated row
        // is refused after its first copy is added.
        db::Query q(tr, "SELECT FIRST 1 1 FROM ZELTAR_IMAGENES_ARTICULOS WHERE TIENDA_LINEA_ID = :T "
                        "AND ARTICULO_ID = :A AND IMAGEN = CAST(:I AS VARCHAR(8000))");
        q.setParam("T", d_.TiendaLineaId);
        q.setParam("A", a.articuloId);
        q.setParam("I", f.url);
        q.execute();
        if (q.next()) {
            log_.agrega(renglon(r) + "El artículo " + articulo + " ya tiene registrada la imagen que se quiere importar. ");
            buena = false;
        }
    }
    // Every check runs before this point so each problem of the row is logged; nothing is inserted
    // if any failed.
    if (!buena) return false;
    db::Query q(tr, "INSERT INTO ZELTAR_IMAGENES_ARTICULOS (ZELTAR_IMAGEN_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID, "
                    "IMAGEN) VALUES (:ID, :A, :T, :I)");
    q.setParam("ID", GenCatId(tr));
    q.setParam("A", a.articuloId);
    q.setParam("T", d_.TiendaLineaId);
    q.setParam("I", f.url);
    q.execute();
    return true;
}

}  // namespace sorvex::articles
