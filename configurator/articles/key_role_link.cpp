/*
 * Links the store products that a download left without an article to the articles whose key
 * matches their SKU, and can create the articles that are missing. VinculaProductos runs the
 * refusal checks and the confirmation, reads the account into a Cuenta, loads the working rows
 * with filasSinArticulo and hands each row to one Vinculacion. Vinculacion checks the SKU, looks
 * it up by key or creates it under a savepoint, then writes the link, logging and counting each
 * product in the shared ResultadoVinculacion. Every query goes through the single transaction
 * passed in, which is committed only after the last product.
 */
#include "configurator/articles/key_role_link.h"

#include <exception>
#include <optional>

#include "configurator/articles/selection.h"
#include "platform/text/characters.h"
#include "platform/text/trim.h"
#include "shared/article_list.h"
#include "shared/crea_articulo.h"
#include "shared/gencatid.h"
#include "shared/store_codes.h"
#include "shared/transacciones.h"

namespace sorvex::articles {

namespace {

// Message texts keep their trailing spaces and " | " separators because procesa concatenates
// several of them into one log line.
const char* const kSoloAmazonML = "Esta opción solo está disponible para Amazon y Mercado Libre. ";
const char* const kSoloGrupos =
    "Esta opción solo está disponible cuando la opción de sincronización es por Grupos,\r modifique esta "
    "opción desde la pantalla de “Artículos a sincronizar” ";
const char* const kSinRol = "Seleccione un Rol de clave para continuar. ";
const char* const kSkuExcede = "El SKU del atributo excede los 20 caracteres permitidos por Ordaxis. | ";
const char* const kVinculado = "El producto Ordaxis se vinculo por el SKU: ";
// The user the link run writes the selection rows as.
const char* const kUsuario = "SYSDBA";
// The longest key Ordaxis keeps, and the form in which the downloads hand over a longer SKU (its
// first 15 characters followed by this mark).
constexpr size_t kLargoClave = 20;
// Fifteen characters plus these five make exactly kLargoClave, so a key of that length ending in
// the mark is treated as shortened.
constexpr std::string_view kMarcaRecorte = "..+20";

// The account settings a run needs; every field stays 0 or empty when the column is NULL or the
// account row is missing.
struct Cuenta {
    int64_t tiendaLineaId = 0;
    std::string opcion;
    int64_t rol = 0;
    std::string nombreRol;
    int64_t precioEmpresaId = 0;
};

// A missing account gives an empty opcion, which the groups check then refuses.
Cuenta leeCuenta(db::Transaction& tr, int64_t tiendaLineaId) {
    db::Query q(tr,
                "SELECT A.TIENDA_LINEA_ID, A.OPCION_SINCRONIZAR, A.ROL_CLAVE_ART_ID, A.PRECIO_EMPRESA_ID, "
                "R.NOMBRE AS NOMBRE_ROL "
                "FROM ZELTAR_TIENDAS_LINEA A "
                "LEFT JOIN ROLES_CLAVES_ARTICULOS R ON (R.ROL_CLAVE_ART_ID = A.ROL_CLAVE_ART_ID) "
                "WHERE A.TIENDA_LINEA_ID = :TIENDA_LINEA_ID");
    q.setParam("TIENDA_LINEA_ID", tiendaLineaId);
    q.execute();
    Cuenta c;
    if (!q.next()) return c;
    c.tiendaLineaId = q.field("TIENDA_LINEA_ID").asInt();
    c.opcion = q.field("OPCION_SINCRONIZAR").isNull() ? "" : text::trim(q.field("OPCION_SINCRONIZAR").asString());
    c.rol = q.field("ROL_CLAVE_ART_ID").isNull() ? 0 : q.field("ROL_CLAVE_ART_ID").asInt();
    c.nombreRol = q.field("NOMBRE_ROL").isNull() ? "" : q.field("NOMBRE_ROL").asString();
    c.precioEmpresaId = q.field("PRECIO_EMPRESA_ID").isNull() ? 0 : q.field("PRECIO_EMPRESA_ID").asInt();
    return c;
}

// id is the working row's ROL_CLAVE_ART_ID, the row that vincula updates once the product is
// linked.
struct FilaTrabajo {
    int64_t id = 0;
    std::string sku;
    std::string nombre;
    db::Decimal precio{};
};

// NULL becomes empty and other values are trimmed, so " TAZA-1 " is looked up as "TAZA-1".
std::string textoDe(const db::Query& q, const char* campo) {
    return q.field(campo).isNull() ? std::string() : text::trim(q.field(campo).asString());
}

// The account's products without an article, in the order the download wrote them.
std::vector<FilaTrabajo> filasSinArticulo(db::Transaction& tr, int64_t tiendaLineaId) {
    db::Query q(tr,
                "SELECT A.ROL_CLAVE_ART_ID, A.SKU_WEB, A.NOMBRE_WEB, A.VALOR_ADICIONAL "
                "FROM ZELTAR_ROLES_CLAVE_ARTS A "
                "WHERE A.TIENDA_ID = :TIENDA_ID AND A.NOMBRE_WEB IS NOT NULL AND A.ARTICULO_ID IS NULL "
                "ORDER BY A.ROL_CLAVE_ART_ID");
    q.setParam("TIENDA_ID", tiendaLineaId);
    q.execute();
    std::vector<FilaTrabajo> filas;
    while (q.next()) {
        FilaTrabajo f;
        f.id = q.field("ROL_CLAVE_ART_ID").asInt();
        f.sku = textoDe(q, "SKU_WEB");
        f.nombre = textoDe(q, "NOMBRE_WEB");
        // An empty or unparsable VALOR_ADICIONAL becomes a zero Decimal instead of failing the
        // row.
        f.precio = db::Decimal::tryParse(textoDe(q, "VALOR_ADICIONAL")).value_or(db::Decimal{});
        filas.push_back(std::move(f));
    }
    return filas;
}

// A SKU that Ordaxis cannot keep as a key: longer than a key, or the shortened form of one.
bool skuExcede(const std::string& sku) {
    const size_t largo = text::CuentaCaracteres(sku);
    // A 21-character SKU is refused; a 20-character SKU is refused only when it ends in "..+20",
    // as "ABCDEFGHIJKLMNO..+20" does; "TAZA-1" passes.
    return largo > kLargoClave || (largo == kLargoClave && sku.ends_with(kMarcaRecorte));
}

// The article of the first key `sku` (of role `rol`, or of any role when nullopt); 0 when none.
int64_t articuloDeClave(db::Transaction& tr, const std::string& sku, std::optional<int64_t> rol) {
    // FIRST 1 picks any one match when several keys share the text, so the result holds no
    // particular order.
    db::Query q(tr, std::string("SELECT FIRST 1 ARTICULO_ID FROM CLAVES_ARTICULOS WHERE CLAVE_ARTICULO = :CLAVE") +
                        (rol ? " AND ROL_CLAVE_ART_ID = :ROL" : ""));
    q.setParam("CLAVE", sku);
    if (rol) q.setParam("ROL", *rol);
    q.execute();
    return q.next() ? q.field(0).asInt() : 0;
}

// Whether a table of the account (fixed names from this file) holds the article.
bool cuentaTiene(db::Transaction& tr, const char* tabla, int64_t tiendaLineaId, int64_t articuloId) {
    db::Query q(tr, std::string("SELECT FIRST 1 1 FROM ") + tabla +
                        " WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID AND ARTICULO_ID = :ARTICULO_ID");
    q.setParam("TIENDA_LINEA_ID", tiendaLineaId);
    q.setParam("ARTICULO_ID", articuloId);
    q.execute();
    return q.next();
}

// Processes one product at a time for a run. It holds references to the caller's transaction,
// account and result, so it must not outlive VinculaProductos' stack frame.
class Vinculacion {
public:
    // The list's avisar throws instead of showing a box, so any list failure reaches
    // VinculaProductos' catch and rolls the whole run back; ahora stamps list rows with the UI
    // clock.
    Vinculacion(db::Transaction& tr, ui::UiServices& ui, const std::string& tienda, const Cuenta& cuenta,
                bool crea, ResultadoVinculacion& r)
        : tr_(tr),
          ui_(ui),
          cuenta_(cuenta),
          crea_(crea),
          r_(r),
          lista_(ListaArticulos::Entorno{
              .tr = tr,
              // A failed list operation ends the run like any other database error.
              .avisar = [](const std::string& texto) { throw db::Error(texto); },
              .ahora = [&ui] { return aTimestamp(ui.now()); },
              .tienda = tienda,
              .variantesEnTodos = true,
              .validadoAlInsertar = true,
          }) {}

    // Runs the checks in order: length, key of the saved role, key of another role, creation or
    // not found, then account duplicates. Each product ends with exactly one "Producto:" line,
    // followed by either an error line or a link line.
    void procesa(const FilaTrabajo& f) {
        std::string error;
        std::string vinculo;
        int64_t articulo = 0;
        if (skuExcede(f.sku)) {
            error = kSkuExcede;
        } else {
            // The saved role is always passed here, so a key of another role is found only by the
            // second lookup.
            articulo = articuloDeClave(tr_, f.sku, cuenta_.rol);
            if (articulo == 0) {
                // A key of another role is reported even with creation on, so a new article never
                // duplicates a known key.
                if (articuloDeClave(tr_, f.sku, std::nullopt) != 0)
                    error += "El SKU del producto " + f.sku + " existe en Ordaxis en un Rol de clave distinto al seleccionado. | ";
                else if (crea_ && !f.sku.empty())
                    articulo = crea(f, error);
                else
                    error += "El SKU del producto " + f.sku + " no existe en Ordaxis. | ";
            }
        }
        if (articulo != 0 && error.empty()) {
            if (cuentaTiene(tr_, "ZELTAR_ARTICULOS", cuenta_.tiendaLineaId, articulo))
                error += "El artículo ya se encuentra registrado. | ";
            // Not chained to the previous check: an article that is both already registered and a
            // variant gets both messages on one error line.
            if (lista_.esVariante(static_cast<int>(articulo), static_cast<int>(cuenta_.tiendaLineaId))) {
                error += "El artículo ya fue registrado como variante. | ";
                // Excluded as 'VARIANTE' and taken out of the list.
                lista_.RegistrarDatosA("I", static_cast<int>(articulo), static_cast<int>(cuenta_.tiendaLineaId));
            }
        }
        // When the account's category table already holds the article, no rows are written, yet
        // the product is still logged and counted as linked.
        if (articulo != 0 && error.empty()) {
            if (!cuentaTiene(tr_, "ZELTAR_CATEGORIAS_ARTICULOS", cuenta_.tiendaLineaId, articulo)) vincula(f, articulo);
            vinculo = kVinculado + f.sku;
        }

        r_.log.push_back("Producto: " + f.nombre + " SKU: " + f.sku);
        if (!error.empty()) {
            r_.log.push_back("--*Error : " + error);
            ++r_.conErrores;
        } else if (!vinculo.empty()) {
            r_.log.push_back("---Vinculado : " + vinculo);
            ++r_.vinculados;
        }
        ++r_.procesados;
    }

private:
    // A new article for the product; 0 with `error` set when it was not created, none of its rows
    // left behind.
    int64_t crea(const FilaTrabajo& f, std::string& error) {
        // Everything CreaArticuloFilas writes lies after this savepoint, so one failed creation is
        // undone without losing the products processed earlier.
        tr_.savepoint("GUARDAR");
        int64_t articulo = 0;
        // The name first: a product Ordaxis already has by name is told so whatever else is missing.
        const std::string nombre = text::MayusculasCorta(f.nombre, 200);
        std::string motivo = NombreRegistrado(tr_, nombre);
        // The default tax is looked up only when the name is free, so a taken name is reported
        // first even if the tax and the price list are missing as well.
        const int64_t impuesto = motivo.empty() ? ImpuestoPredeterminado(tr_) : 0;
        if (!motivo.empty()) {
            // told below
        } else if (impuesto < 1) {
            motivo = "Indique un impuesto predeterminado en Ordaxis";
        } else if (cuenta_.precioEmpresaId == 0) {
            motivo = "El precio de lista no ha sido configurado.";
        } else {
            ArticuloNuevo a;
            a.nombre = nombre;
            a.notasVentas = "";
            a.impuestoId = impuesto;
            a.precioEmpresaId = cuenta_.precioEmpresaId;
            a.precio = f.precio;
            a.fecha = aTimestamp(ui_.now());
            a.sku = f.sku;
            a.rolClaveArtId = cuenta_.rol;
            // Failures that CreaArticuloFilas reports go to a box through the UI; motivo may stay
            // empty then, and the log line ends with "Producto no creado:   | ".
            a.avisaFallo = [this](const std::string& texto) { ui_.information(texto); };
            articulo = CreaArticuloFilas(tr_, a, motivo);
        }
        // Either a reason or a zero id counts as failure, so a partial creation never survives the
        // savepoint.
        if (!motivo.empty() || articulo == 0) {
            error = "Producto no creado:  " + motivo + " | ";
            tr_.rollbackToSavepoint("GUARDAR");
            return 0;
        }
        return articulo;
    }

    // The article as a single selected article of the account and in its list; the working row
    // shows it.
    void vincula(const FilaTrabajo& f, int64_t articulo) {
        // One timestamp serves as both creation and last-modification time of the ZELTAR_ARTICULOS
        // row.
        const db::Timestamp ahora = aTimestamp(ui_.now());
        {
            db::Query q(tr_,
                        "INSERT INTO ZELTAR_ARTICULOS (ZELTAR_ARTICULO_ID, ARTICULO_ID, TIENDA_LINEA_ID, "
                        "USUARIO_CREADOR, FECHA_HORA_CREACION, USUARIO_ULT_MODIF, FECHA_HORA_ULT_MODIF) "
                        "VALUES (:ID, :ARTICULO_ID, :TIENDA_LINEA_ID, :USUARIO, :AHORA, :USUARIO, :AHORA)");
            q.setParam("ID", GenCatId(tr_));
            q.setParam("ARTICULO_ID", articulo);
            q.setParam("TIENDA_LINEA_ID", cuenta_.tiendaLineaId);
            q.setParam("USUARIO", kUsuario);
            q.setParam("AHORA", ahora);
            q.execute();
        }
        // The same call as for a variant; for an article that is not a variant, the tests show it
        // ending up in ZELTAR_CATEGORIAS_ARTICULOS with VALIDADO 'S'.
        lista_.RegistrarDatosA("I", static_cast<int>(articulo), static_cast<int>(cuenta_.tiendaLineaId));
        // Setting ARTICULO_ID takes the working row out of filasSinArticulo's filter, so a later
        // run skips the product.
        db::Query q(tr_,
                    "UPDATE ZELTAR_ROLES_CLAVE_ARTS SET ARTICULO_ID = :ARTICULO_ID, CLAVE_ORDAXIS = :CLAVE "
                    "WHERE ROL_CLAVE_ART_ID = :ID");
        q.setParam("ARTICULO_ID", articulo);
        q.setParam("CLAVE", f.sku);
        q.setParam("ID", f.id);
        q.execute();
    }

    db::Transaction& tr_;
    ui::UiServices& ui_;
    const Cuenta& cuenta_;
    bool crea_;
    ResultadoVinculacion& r_;
    ListaArticulos lista_;
};

}  // namespace

// Runs the store-code check before any database access, then the groups, role and confirmation
// checks, each of which returns Rechazada after its message. Only a confirmed run reaches the try
// block's commit or its rollback.
ResultadoVinculacion VinculaProductos(db::Transaction& trTrans, ui::UiServices& ui, const std::string& tienda,
                                      int64_t tiendaLineaId, bool creaProductos,
                                      const std::function<void(const std::string&)>& progreso) {
    ResultadoVinculacion r;
    const auto muestra = [&](const std::string& texto) {
        if (progreso) progreso(texto);
    };
    if (!esMercadoLibre(tienda) && tienda != "AM") {
        ui.information(kSoloAmazonML);
        return r;
    }
    try {
        Inicializar_Transacciones(trTrans, "S");
        const Cuenta cuenta = leeCuenta(trTrans, tiendaLineaId);
        // opcion is trimmed in leeCuenta, so a padded "G" still passes.
        if (cuenta.opcion != "G") {
            ui.information(kSoloGrupos);
            return r;
        }
        // Keys of no role would be written and looked up otherwise.
        if (cuenta.rol < 1) {
            ui.information(kSinRol);
            return r;
        }
        if (!ui.confirm("Se está iniciando la vinculación de productos, se realizará para el Rol de clave grabado: " +
                        cuenta.nombreRol + "\rEste proceso puede tardar varios minutos ¿Desea continuar? "))
            return r;

        // The label changes only after confirmation, so a refused run never touches it.
        muestra("Procesando...");
        Inicializar_Transacciones(trTrans, "N");
        // The account is read again after the second initialisation, and the run uses these
        // values, not those checked before the confirmation.
        const Cuenta vigente = leeCuenta(trTrans, tiendaLineaId);
        Vinculacion run(trTrans, ui, tienda, vigente, creaProductos, r);
        // All working rows are read before the first product is processed, so the rows that
        // vincula updates do not change the loop.
        for (const FilaTrabajo& f : filasSinArticulo(trTrans, vigente.tiendaLineaId)) {
            run.procesa(f);
            // Lets the dialog repaint between products during a long run.
            ui.processEvents();
        }
        r.log.push_back("Artículos procesados: " + std::to_string(r.procesados));
        r.log.push_back("Artículos vinculados: " + std::to_string(r.vinculados));
        r.log.push_back("Artículos con errores: " + std::to_string(r.conErrores));
        trTrans.commit();
        // Restarted straight away, so the caller's transaction is active on return.
        trTrans.start();
        r.fin = FinVinculacion::Completa;
    } catch (const std::exception& e) {
        try {
            // A failure here is swallowed so the original error is the one shown.
            Inicializar_Transacciones(trTrans, "N");
        } catch (const std::exception&) {
            // The connection is gone; the box below says why.
        }
        ui.information("N: " + std::string(e.what()));
        r.fin = FinVinculacion::Fallida;
    }
    // Reached after both completion and failure, never after an early refusal.
    muestra("");
    return r;
}

}  // namespace sorvex::articles
