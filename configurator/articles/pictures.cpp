/*
 * Keeps the pictures of one article on one store account and the article's keys per account, each
 * in a grid (ConjuntoFilas) bound to its own transaction. Each muestra rolls back, restarts and
 * reopens that transaction. The grid's antesDePost hook does the checks: it fills ids and owner
 * columns, refuses a row by showing a message and throwing PostCancelado, and stamps the server
 * time. GuardaRejilla posts a pending row and commits under a savepoint, after which Aceptar or
 * GuardarYSalir reload through muestra. CopiaImagenes reads another account's pictures in its own
 * transaction, inserts those this account lacks and logs the rest.
 */
#include "configurator/articles/pictures.h"

#include "configurator/main/principal.h"
#include "shared/gencatid.h"
#include "shared/store_codes.h"

namespace sorvex::articles {

// The savepoint is taken before posting, so an exception from post or commit undoes only work done
// since here. Rows posted earlier in the same transaction stay in place.
bool GuardaRejilla(db::Transaction& tr, ConjuntoFilas& rejilla, ui::UiServices& ui) {
    tr.savepoint("Guardar");
    try {
        // When the grid is not in edit mode there is nothing to post and only the commit runs. A
        // post that returns false ends the save without rolling anything back.
        if (rejilla.editando() && !rejilla.post()) return false;
        tr.commit();
        return true;
    } catch (const std::exception& e) {
        // isActive is checked because a failed commit may already have ended the transaction. The
        // "\r" puts the heading and the error text in one box.
        if (tr.isActive()) tr.rollbackToSavepoint("Guardar");
        ui.information(std::string("Error al guardar datos.\r") + e.what());
        return false;
    }
}

namespace {

// The select is filtered by the :TIENDA_LINEA_ID and :ARTICULO_ID parameters that muestra passes.
// The lists after the key column are the columns written on insert and on update. With magento
// set, FECHA_HORA_ULT_MODIF is read but never written; otherwise it joins both lists and
// antesDePost fills it.
DefinicionConjunto definicionImagenes(bool magento) {
    DefinicionConjunto d{"SELECT ZELTAR_IMAGEN_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID, IMAGEN, FECHA_HORA_ULT_MODIF "
                         "FROM ZELTAR_IMAGENES_ARTICULOS "
                         "WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID AND ARTICULO_ID = :ARTICULO_ID",
                         "ZELTAR_IMAGENES_ARTICULOS",
                         "ZELTAR_IMAGEN_ARTICULO_ID",
                         {"ZELTAR_IMAGEN_ARTICULO_ID", "ARTICULO_ID", "TIENDA_LINEA_ID", "IMAGEN"},
                         {"ARTICULO_ID", "TIENDA_LINEA_ID", "IMAGEN"},
                         true};
    if (!magento) {
        d.insertadas.push_back("FECHA_HORA_ULT_MODIF");
        d.actualizadas.push_back("FECHA_HORA_ULT_MODIF");
    }
    return d;
}

}  // namespace

ImagenesArticulo::ImagenesArticulo(db::Connection& conexion, ui::UiServices& ui, bool magento)
    : ui_(ui),
      magento_(magento),
      tr_(std::make_unique<db::Transaction>(conexion, configurator::opcionesTransaccion())),
      imagenes(*tr_, definicionImagenes(magento)) {
    // The default clock asks the server through tr_. Callers may replace it, as the tests do with
    // a fixed time.
    relojServidor = [this] { return db::serverNow(*tr_); };
    // Runs before each post of a row. The checks come in this order: an empty path, ids for a new
    // row, the per-store count limit, then a duplicate path. Each refusal shows its message and
    // throws PostCancelado, so the row is not written.
    imagenes.antesDePost = [this](FilaDatos& fila, const FilaDatos&, bool) {
        // An empty IMAGEN is set to null before the refusal. In magento mode the exception also
        // names the "dbcbRuta" cell.
        if (fila.texto("IMAGEN").empty()) {
            fila.ponNulo("IMAGEN");
            const char* m = magento_ ? "Seleccione una imagen o ingrese una ruta antes de continuar."
                                     : "Ingrese una URL antes de continuar.";
            ui_.information(m);
            throw PostCancelado(m, magento_ ? "dbcbRuta" : "");
        }
        // A zero id marks a row never saved. It takes a new id from GenCatId plus this dialog's
        // account and article; saved rows keep their owner columns.
        if (fila.entero("ZELTAR_IMAGEN_ARTICULO_ID") == 0) {
            fila.pon("ZELTAR_IMAGEN_ARTICULO_ID", GenCatId(*tr_));
            fila.pon("TIENDA_LINEA_ID", static_cast<int64_t>(TiendaLineaId));
            fila.pon("ARTICULO_ID", ArticuloId);
        }
        const Parametros dueno = {{"T", static_cast<int64_t>(TiendaLineaId)}, {"A", ArticuloId}};
        const char* limite = nullptr;
        // The count covers rows already stored for this owner, including the row being changed.
        // When esMercadoLibre accepts the store and magento is off, more than 6 stored refuses:
        // with 6 stored the 7th passes, with 7 stored the 8th fails. In magento mode 15 stored
        // refuses. Other stores have no limit here.
        if (!magento_ && esMercadoLibre(Tienda)) {
            if (db::primerEntero(*tr_, "SELECT COUNT(*) FROM ZELTAR_IMAGENES_ARTICULOS WHERE TIENDA_LINEA_ID = :T AND ARTICULO_ID = :A",
                       dueno) > 6)
                limite = "Para la tienda de Mercado libre solo se soportan 7 imágenes.";
        } else if (magento_) {
            if (db::primerEntero(*tr_, "SELECT COUNT(*) FROM ZELTAR_IMAGENES_ARTICULOS WHERE TIENDA_LINEA_ID = :T AND ARTICULO_ID = :A",
                       dueno) >= 15)
                limite = "Para la tienda de Magento solo se soportan 15 imágenes.";
        }
        if (limite) {
            ui_.errorOkCancel(limite);  // either answer refuses
            throw PostCancelado(limite);
        }
        // The duplicate check skips the row's own id, so saving a row again with the same path
        // passes. A new row already has its fresh id from above.
        Parametros otra = dueno;
        otra.push_back({"I", fila.texto("IMAGEN")});
        otra.push_back({"ID", fila.entero("ZELTAR_IMAGEN_ARTICULO_ID")});
        if (db::primerEntero(*tr_, "SELECT COUNT(*) FROM ZELTAR_IMAGENES_ARTICULOS WHERE TIENDA_LINEA_ID = :T AND ARTICULO_ID = :A "
                         "AND IMAGEN = :I AND ZELTAR_IMAGEN_ARTICULO_ID <> :ID",
                   otra) > 0) {
            const std::string m = "El artículo \"" + Nombre + "\" ya tiene asignada la imagen de la ruta \"" +
                                  fila.texto("IMAGEN") + "\".";
            ui_.information(m);
            throw PostCancelado(m);
        }
        // The stamp is written only outside magento mode, matching the column lists of
        // definicionImagenes.
        if (!magento_) fila.pon("FECHA_HORA_ULT_MODIF", relojServidor());
    };
}

// Uncommitted work from a previous showing is dropped before a fresh transaction starts. The grid
// then reloads for the current TiendaLineaId and ArticuloId, so these are set before calling.
void ImagenesArticulo::muestra() {
    if (tr_->isActive()) tr_->rollback();
    tr_->start();
    imagenes.abre({{"TIENDA_LINEA_ID", static_cast<int64_t>(TiendaLineaId)}, {"ARTICULO_ID", ArticuloId}});
}

// The commit ends the transaction, so muestra starts a new one and reloads before the success box
// appears.
bool ImagenesArticulo::Aceptar() {
    if (!GuardaRejilla(*tr_, imagenes, ui_)) return false;
    muestra();
    ui_.information("La información se guardo correctamente.");
    return true;
}

// Cancelling the edit drops the pending row first. The rollback then discards rows posted but not
// committed.
void ImagenesArticulo::Cancelar() {
    if (imagenes.editando()) imagenes.cancela();
    if (tr_->isActive()) tr_->rollback();
}

// Outside edit mode the file dialog is not opened at all. An empty answer leaves the cell as it
// was.
void ImagenesArticulo::examina() {
    if (!imagenes.editando()) return;
    const std::string ruta = ui_.chooseOpenFile({kFiltroImagenes, carpetaPrograma});
    if (!ruta.empty()) imagenes.pon("IMAGEN", ruta);
}

// Pairs of shown text and store code, in drop-down order. copia uses them only to turn the chosen
// code back into its shown text for a message.
const std::vector<std::pair<std::string, std::string>>& CopiaImagenes::marketplaces() {
    static const std::vector<std::pair<std::string, std::string>> m = {
        {"Linio", "L"}, {"Mercado libre", "M"}, {"Mercado libre cuenta 2", "M2"}, {"Mercado libre cuenta 3", "M3"}};
    return m;
}

CopiaImagenes::CopiaImagenes(db::Connection& conexion, ui::UiServices& ui, LogImportacion& log)
    : ui_(ui), log_(log), trAux_(std::make_unique<db::Transaction>(conexion, configurator::opcionesTransaccion())) {}

// The whole copy runs in trAux_: find the source account by code, read its non-null pictures, then
// insert each article and picture pair this account lacks. There is one commit at the end, so an
// error anywhere leaves nothing copied.
bool CopiaImagenes::copia() {
    db::Transaction& tr = *trAux_;
    // The destructor clears the wait cursor when the try block is left by any path, including an
    // exception.
    struct Cursor {
        ui::UiServices& ui;
        ~Cursor() { ui.setWaitCursor(false); }
    };
    try {
        if (tr.isActive()) tr.rollback();
        tr.start();
        log_.limpia();
        ui_.setWaitCursor(true);
        Cursor cursor{ui_};
        // origen stays 0 when the chosen code matches no account.
        int64_t origen = 0;
        {
            db::Query q(tr, "SELECT A.TIENDA_LINEA_ID FROM ZELTAR_TIENDAS_LINEA A WHERE A.TIENDA = :TIENDA");
            q.setParam("TIENDA", elegida);
            q.execute();
            if (q.next()) origen = q.field(0).asInt();
        }
        // The check compares account ids, so copying onto the same account is refused. The message
        // uses the text paired with the code in marketplaces(), or the code itself when no pair
        // matches.
        if (origen == TiendaLineaId) {
            std::string nombre = elegida;
            for (const auto& [texto, codigo] : marketplaces())
                if (codigo == elegida) nombre = texto;
            ui_.setWaitCursor(false);
            ui_.information("La tienda seleccionada debe ser diferente a " + nombre + ".");
            return false;
        }
        // Source rows are collected and their query closed before the per-row queries and inserts
        // run on the same transaction.
        std::vector<std::pair<int64_t, std::string>> imagenes;
        {
            db::Query q(tr, "SELECT ARTICULO_ID, IMAGEN FROM ZELTAR_IMAGENES_ARTICULOS "
                            "WHERE TIENDA_LINEA_ID = :T AND IMAGEN IS NOT NULL");
            q.setParam("T", origen);
            q.execute();
            while (q.next()) imagenes.push_back({q.field(0).asInt(), q.field(1).asString()});
        }
        for (const auto& [articulo, imagen] : imagenes) {
            std::string nombre;
            {
                db::Query q(tr, "SELECT NOMBRE FROM ARTICULOS WHERE ARTICULO_ID = :A");
                q.setParam("A", articulo);
                q.execute();
                if (q.next()) nombre = q.field(0).asString();
            }
            // A pair already present on this account is logged and skipped. Running the copy twice
            // therefore inserts nothing the second time and logs every pair.
            db::Query q(tr, "SELECT FIRST 1 1 FROM ZELTAR_IMAGENES_ARTICULOS WHERE TIENDA_LINEA_ID = :T "
                            "AND ARTICULO_ID = :A AND IMAGEN = :I");
            q.setParam("T", TiendaLineaId);
            q.setParam("A", articulo);
            q.setParam("I", imagen);
            q.execute();
            if (q.next()) {
                log_.agrega("El artículo " + nombre + " y URL " + imagen + " ya está registrado en esta tienda.");
                continue;
            }
            db::Query ins(tr, "INSERT INTO ZELTAR_IMAGENES_ARTICULOS (ZELTAR_IMAGEN_ARTICULO_ID, ARTICULO_ID, "
                              "TIENDA_LINEA_ID, IMAGEN) VALUES (:ID, :A, :T, :I)");
            // Only the id, article, account and picture are written. FECHA_HORA_ULT_MODIF is left
            // unset here.
            ins.setParam("ID", GenCatId(tr));
            ins.setParam("A", articulo);
            ins.setParam("T", TiendaLineaId);
            ins.setParam("I", imagen);
            ins.execute();
        }
        // The success line is added after any skip lines. muestraLog is optional and runs only
        // after a successful commit.
        tr.commit();
        log_.agrega("El proceso de copiado finalizo correctamente.");
        ui_.setWaitCursor(false);
        if (muestraLog) muestraLog();
        return true;
    } catch (const std::exception& e) {
        ui_.setWaitCursor(false);
        // On any error the whole copy is rolled back, not only back to a savepoint.
        if (tr.isActive()) tr.rollback();
        ui_.information(std::string("Sucedió un error en proceso de copiado de otra Marketplace.\rError: ") + e.what());
        return false;
    }
}

// The grid joins PRECIOS_EMPRESA to show the price list's name as PRECIO. PRECIO is in neither
// write list, so only PRECIO_EMPRESA_ID is stored.
ClavesArticulo::ClavesArticulo(db::Connection& conexion, ui::UiServices& ui)
    : ui_(ui),
      tr_(std::make_unique<db::Transaction>(conexion, configurator::opcionesTransaccion())),
      filas(*tr_,
            {"SELECT D.ARTICULO_CLAVE_DET_ID, D.ARTICULO_ID, D.CLAVE_ARTICULO, D.TIENDA_ID, D.PRECIO_EMPRESA_ID, "
             "D.FECHA_HORA_ULT_MODIF, P.NOMBRE PRECIO FROM ZELTAR_ARTICULOS_CLAVES_DET D "
             "LEFT JOIN PRECIOS_EMPRESA P ON P.PRECIO_EMPRESA_ID = D.PRECIO_EMPRESA_ID "
             "WHERE D.ARTICULO_ID = :ARTICULO_ID AND D.TIENDA_ID = :TIENDA_ID",
             "ZELTAR_ARTICULOS_CLAVES_DET",
             "ARTICULO_CLAVE_DET_ID",
             {"ARTICULO_CLAVE_DET_ID", "ARTICULO_ID", "CLAVE_ARTICULO", "TIENDA_ID", "PRECIO_EMPRESA_ID",
              "FECHA_HORA_ULT_MODIF"},
             {"CLAVE_ARTICULO", "PRECIO_EMPRESA_ID", "FECHA_HORA_ULT_MODIF"},
             true}) {
    relojServidor = [this] { return db::serverNow(*tr_); };
    // A zero id gets a new one before the empty-key check. The owner columns are rewritten from
    // this dialog on every post. The same key for the same article and account under another id is
    // refused.
    filas.antesDePost = [this](FilaDatos& fila, const FilaDatos&, bool) {
        if (fila.entero("ARTICULO_CLAVE_DET_ID") == 0) fila.pon("ARTICULO_CLAVE_DET_ID", GenCatId(*tr_));
        if (fila.texto("CLAVE_ARTICULO").empty()) {
            ui_.errorOkCancel("La clave no ha sido indicada.");
            throw PostCancelado("La clave no ha sido indicada.");
        }
        fila.pon("ARTICULO_ID", ArticuloId);
        fila.pon("TIENDA_ID", static_cast<int64_t>(TiendaLineaId));
        // A zero price id means no list was chosen and is stored as null.
        if (fila.entero("PRECIO_EMPRESA_ID") == 0) fila.ponNulo("PRECIO_EMPRESA_ID");
        // The key is compared through the expression parametroTecleado builds for "C"; the other
        // values are bound as plain parameters.
        db::Query q(*tr_, "SELECT FIRST 1 1 FROM ZELTAR_ARTICULOS_CLAVES_DET WHERE ARTICULO_ID = :A AND TIENDA_ID = :T "
                          "AND CLAVE_ARTICULO = " + parametroTecleado("C") + " AND ARTICULO_CLAVE_DET_ID <> :ID");
        q.setParam("A", ArticuloId);
        q.setParam("T", TiendaLineaId);
        q.setParam("C", fila.texto("CLAVE_ARTICULO"));
        q.setParam("ID", fila.entero("ARTICULO_CLAVE_DET_ID"));
        q.execute();
        if (q.next()) {
            const std::string m = "La clave \"" + fila.texto("CLAVE_ARTICULO") + "\" ya se encuentra registrada.";
            ui_.information(m);
            throw PostCancelado(m);
        }
        fila.pon("FECHA_HORA_ULT_MODIF", relojServidor());
    };
}

// Besides reopening the grid, muestra refills both drop-down lists. claves_ gets the article's
// keys of every role, sorted by key; precios_ gets all price lists, sorted by name.
void ClavesArticulo::muestra() {
    if (tr_->isActive()) tr_->rollback();
    tr_->start();
    filas.abre({{"ARTICULO_ID", ArticuloId}, {"TIENDA_ID", static_cast<int64_t>(TiendaLineaId)}});
    claves_.clear();
    {
        db::Query q(*tr_, "SELECT A.CLAVE_ARTICULO FROM CLAVES_ARTICULOS A "
                          "JOIN ROLES_CLAVES_ARTICULOS R ON R.ROL_CLAVE_ART_ID = A.ROL_CLAVE_ART_ID "
                          "WHERE A.ARTICULO_ID = :A ORDER BY A.CLAVE_ARTICULO");
        q.setParam("A", ArticuloId);
        q.execute();
        while (q.next()) claves_.push_back(q.field(0).asString());
    }
    precios_.clear();
    db::Query q(*tr_, "SELECT PRECIO_EMPRESA_ID, NOMBRE FROM PRECIOS_EMPRESA ORDER BY NOMBRE");
    q.execute();
    while (q.next()) precios_.push_back({q.field(0).asInt(), q.field(1).asString()});
}

void ClavesArticulo::eligePrecio(const std::string& nombre) {
    // Ignored outside edit mode or for a blank name. The name must match exactly; with duplicate
    // names the last match wins, and no match changes nothing.
    if (!filas.editando() || nombre.find_first_not_of(' ') == std::string::npos) return;
    for (const auto& p : precios_)
        if (p.texto == nombre) {
            filas.pon("PRECIO_EMPRESA_ID", p.id);
            filas.pon("PRECIO", p.texto);
        }
}

// Same sequence as ImagenesArticulo::Aceptar: save, reload in a new transaction, then confirm.
bool ClavesArticulo::GuardarYSalir() {
    if (!GuardaRejilla(*tr_, filas, ui_)) return false;
    muestra();
    ui_.information("La información se guardo correctamente.");
    return true;
}

// The pending row is cancelled and every uncommitted post is rolled back, leaving the stored keys
// unchanged.
void ClavesArticulo::Salir() {
    if (filas.editando()) filas.cancela();
    if (tr_->isActive()) tr_->rollback();
}

}  // namespace sorvex::articles
