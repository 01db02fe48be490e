/*
 * Builds, for one online store account, a working list that pairs each SKU the store publishes
 * with the article whose key in a chosen key role matches it, and lets the user save that role,
 * export the list or run a linking callback. FormShow clears the working table
 * ZELTAR_ROLES_CLAVE_ARTS and loads the account, its saved role and the list. ActualizaLista picks
 * a store-specific download, each of which writes one working row per SKU through escribeFila and
 * buscaArticulo, then adds the account's articles that no SKU reached and commits. The Mercado
 * Libre and Amazon downloads first store listing ids in ZELTAR_PRODUCTOS_TEMP and then read each
 * listing back. trTrans_ carries the reads and the working rows, while trTrans2_ carries only the
 * role save.
 */
#include "configurator/articles/key_roles.h"

#include <charconv>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "configurator/main/principal.h"
#include "configurator/rest/ml_scan.h"
#include "platform/text/trim.h"
#include "platform/workbook/workbook.h"
#include "shared/mercadolibre_token.h"
#include "shared/plain_id.h"
#include "shared/service_addresses.h"
#include "shared/shopify_token.h"
#include "shared/text_cleaning.h"
#include "platform/text/characters.h"

namespace sorvex::articles {
namespace {

using json = nlohmann::json;
namespace tx = textos_claves;

// Every credential, id and SKU placed in a request URL or form body goes through this
// percent-encoding.
std::string pe(std::string_view v) { return net::percentEncode(v); }


// A SKU as the working row keeps it: itself up to 20 characters, otherwise its first 15 followed by
// "..+20". An Ordaxis key holds 20 characters, so a longer SKU matches nothing, and the working
// table's SKU_WEB column holds 20 as the schema defines it.
std::string skuCorto(const std::string& sku) {
    // Length is counted with text::CuentaCaracteres, not in bytes. A 25-character SKU
    // "ABCDEFGHIJKLMNOPQRSTUVWXY" becomes "ABCDEFGHIJKLMNO..+20", which is 15 + 5 = 20 characters.
    const std::string s = text::trim(sku);
    return text::CuentaCaracteres(s) <= 20 ? s : text::CortaTexto(s, 15) + "..+20";
}

// Numbers keep their JSON text, so 12345 gives "12345". Objects, arrays, booleans and null give
// empty text.
std::string comoTexto(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number()) return v.dump();
    return {};
}

// Gives trimmed text, or empty text when j is no object, the member is absent, or the member is
// neither a string nor a number.
std::string miembro(const json& j, const char* nombre) {
    if (!j.is_object()) return {};
    const auto it = j.find(nombre);
    return it == j.end() ? std::string() : text::trim(comoTexto(*it));
}

// The member at a JSON pointer, or null when the path does not lead anywhere.
json en(const json& j, const char* puntero) {
    // A malformed pointer makes the json_pointer constructor throw, and the catch turns that into
    // null as well.
    try {
        const json::json_pointer p(puntero);
        return j.contains(p) ? j.at(p) : json();
    } catch (const json::exception&) {
        return json();
    }
}

// The whole trimmed text must be one integer: " 42 " gives 42, while "42a", "" and "4.2" give
// nullopt.
std::optional<int64_t> entero(std::string_view texto) {
    texto = text::trimView(texto);
    int64_t n = 0;
    const auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), n);
    if (texto.empty() || ec != std::errc() || fin != texto.data() + texto.size()) return std::nullopt;
    return n;
}

// A store price as the working row keeps it: the number's plain text, "0" when it is no number.
std::string textoPrecio(const json& v) {
    // A string is read with from_chars as a double and must be consumed whole, so "12.50" gives
    // the number's text and "12,50" falls through to "0".
    if (v.is_number()) return workbook::numeroComoTexto(v.get<double>());
    if (v.is_string()) {
        const std::string t = text::trim(v.get<std::string>());
        double d = 0;
        const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
        if (!t.empty() && ec == std::errc() && fin == t.data() + t.size()) return workbook::numeroComoTexto(d);
    }
    return "0";
}

// A Shopify product id: a JSON number or its digits.
int64_t idProducto(const json& v) {
    // An unsigned id above INT64_MAX is clamped to INT64_MAX rather than wrapping to a negative
    // value.
    if (v.is_number_unsigned()) {
        const auto u = v.get<uint64_t>();
        return u > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<int64_t>();
    // A string that is not a whole integer gives 0, and so does any other JSON type.
    if (v.is_string()) return entero(v.get<std::string>()).value_or(0);
    return 0;
}

// The LEFT JOIN keeps rows that have no article, whose ARTICULO is then null. Grouping by every
// selected column collapses identical rows into one.
const char* kConsultaLista =
    "SELECT R.SKU_WEB, R.NOMBRE_WEB, R.CLAVE_ORDAXIS, A.NOMBRE AS ARTICULO "
    "FROM ZELTAR_ROLES_CLAVE_ARTS R LEFT JOIN ARTICULOS A ON A.ARTICULO_ID = R.ARTICULO_ID "
    "WHERE R.TIENDA_ID = :TIENDA_ID "
    "GROUP BY R.SKU_WEB, R.NOMBRE_WEB, R.CLAVE_ORDAXIS, A.NOMBRE "
    "ORDER BY A.NOMBRE ASC, R.CLAVE_ORDAXIS DESC";

// Fields map in column order to SKU_WEB, NOMBRE_WEB, CLAVE_ORDAXIS and ARTICULO.
std::vector<FilaClaves> leeLista(db::Transaction& tr, int64_t tiendaId) {
    std::vector<FilaClaves> filas;
    db::Query q(tr, kConsultaLista);
    q.setParam("TIENDA_ID", tiendaId);
    q.execute();
    while (q.next())
        filas.push_back({q.field(0).asString(), q.field(1).asString(), q.field(2).asString(), q.field(3).asString()});
    return filas;
}

// An error that ends the run of "Actualizar lista" with nothing of it kept.
class RespuestaNoValida : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace

// The table is built once, on the first call. Its codes are the TIENDA values read from
// ZELTAR_TIENDAS_LINEA and the codes that ActualizaLista dispatches on.
const std::vector<TiendaClaves>& TiendasClaves() {
    static const std::vector<TiendaClaves> tiendas = {
        {"Amazon", "AM"},
        {"Mercado Libre Cuenta 1", "M"},
        {"Mercado Libre Cuenta 2", "M2"},
        {"Mercado Libre Cuenta 3", "M3"},
        {"Shopify Cuenta 1", "S"},
        {"Shopify Cuenta 2", "S2"},
        {"Shopify Cuenta 3", "S3"},
        {"Woocommerce cuenta 1", "O"},
        {"Woocommerce cuenta 2", "O2"},
        {"Woocommerce cuenta 3", "O3"},
        {"Woocommerce cuenta 4", "O4"},
        {"PrestaShop", "PS"},
    };
    return tiendas;
}

// An unknown code gives an empty name, which then shows in messages and in the export's suggested
// file name "Rol_Claves_.xlsx".
std::string NombreTiendaClaves(std::string_view codigo) {
    for (const auto& t : TiendasClaves())
        if (t.codigo == codigo) return std::string(t.nombre);
    return {};
}

// One ZELTAR_TIENDAS_LINEA row, with its text fields trimmed; when no row exists it keeps id 0,
// rol 0 and empty texts.
struct ClaveOrdaxisTienda::Cuenta {
    int64_t id = 0;
    int64_t rol = 0;  // the saved key role
    std::string secret, key, url, accessToken, tipoAcceso, esOauth, clienteId, token;
};

// The two transactions are separate, so committing or rolling back the role save in trTrans2_
// leaves the uncommitted work in trTrans_ untouched.
ClaveOrdaxisTienda::ClaveOrdaxisTienda(db::Connection& conexion, ui::UiServices& ui, net::HttpClient cliente)
    : conexion_(conexion),
      ui_(ui),
      rest_(std::move(cliente), ui),
      trTrans_(std::make_unique<db::Transaction>(conexion, configurator::opcionesTransaccion())),
      trTrans2_(std::make_unique<db::Transaction>(conexion, configurator::opcionesTransaccion())) {}

ClaveOrdaxisTienda::~ClaveOrdaxisTienda() = default;

// Drops whatever trTrans_ has not committed and begins again; each run of ActualizaLista and its
// error path start here.
void ClaveOrdaxisTienda::reiniciaTrTrans() {
    if (trTrans_->isActive()) trTrans_->rollback();
    trTrans_->start();
}

// Pumps the UI events so the status text repaints while a long download holds the thread.
void ClaveOrdaxisTienda::estado(const std::string& texto) {
    lEvento = texto;
    ui_.processEvents();
}

// Reads through trTrans_, so a caller must have it started. With FIRST 1, only one row is read
// when several share the code.
ClaveOrdaxisTienda::Cuenta ClaveOrdaxisTienda::leeCuenta(const std::string& codigo) {
    Cuenta c;
    db::Query q(*trTrans_,
                "SELECT FIRST 1 TIENDA_LINEA_ID, SECRET, KEY, URL, ACCESS_TOKEN, TIPO_ACCESO, ES_OAUTH, "
                "CLIENTE_IDENTIFICADOR, TOKEN, ROL_CLAVE_ART_ID FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = :TIENDA");
    q.setParam("TIENDA", codigo);
    q.execute();
    if (q.next()) {
        c.id = q.field(0).asInt();
        c.secret = text::trim(q.field(1).asString());
        c.key = text::trim(q.field(2).asString());
        c.url = text::trim(q.field(3).asString());
        c.accessToken = text::trim(q.field(4).asString());
        c.tipoAcceso = text::trim(q.field(5).asString());
        c.esOauth = text::trim(q.field(6).asString());
        c.clienteId = text::trim(q.field(7).asString());
        c.token = text::trim(q.field(8).asString());
        c.rol = q.field(9).asInt();
    }
    return c;
}

void ClaveOrdaxisTienda::FormShow() {
    // The buttons are enabled before the try, so they stay usable even when loading fails.
    Button1 = Button2 = Button3 = true;
    try {
        reiniciaTrTrans();
        // Empties the working table for every account, not only this one, and commits that at
        // once, so each showing of the form starts with no rows.
        db::Query(*trTrans_, "DELETE FROM ZELTAR_ROLES_CLAVE_ARTS").execute();
        trTrans_->commit();
        lEvento.clear();
        Label1.clear();
        reiniciaTrTrans();

        // Tienda must hold the account code before the form is shown; an unconfigured code leaves
        // TiendaLineaId at 0 and the list empty.
        const Cuenta cuenta = leeCuenta(Tienda);
        TiendaLineaId = cuenta.id;
        const int64_t rolGuardado = cuenta.rol;
        TiendaElegida = Tienda;
        roles.clear();
        {
            db::Query q(*trTrans_, "SELECT ROL_CLAVE_ART_ID, NOMBRE FROM ROLES_CLAVES_ARTICULOS ORDER BY NOMBRE");
            q.execute();
            while (q.next()) roles.push_back({q.field(0).asInt(), q.field(1).asString()});
        }
        // A saved role is kept only while it still exists in ROLES_CLAVES_ARTICULOS. For example,
        // a saved role 7 that was deleted gives 0, and 0 blocks GrabaRol and ActualizaLista until
        // a role is chosen.
        RolClaveId = 0;
        if (rolGuardado >= 1)
            for (const RolClave& r : roles)
                if (r.id == rolGuardado) RolClaveId = rolGuardado;
        RecargaLista();
    } catch (const std::exception& e) {
        ui_.information(std::string("Error al cargar datos.\r") + e.what());
    }
}

// Neither the list nor the role is reloaded here; a code with no configured row gives
// TiendaLineaId 0.
void ClaveOrdaxisTienda::CambiaTienda(const std::string& codigo) {
    TiendaElegida = codigo;
    if (!trTrans_->isActive()) trTrans_->start();
    TiendaLineaId = leeCuenta(codigo).id;
}

void ClaveOrdaxisTienda::CambiaRol(int64_t rolId) { RolClaveId = rolId; }

void ClaveOrdaxisTienda::RecargaLista() {
    // The list is read inside trTrans_, so it includes working rows written but not yet committed
    // in that transaction.
    if (!trTrans_->isActive()) trTrans_->start();
    lista = leeLista(*trTrans_, TiendaLineaId);
}

// ---- the role save and the export ----------------------------------------------------------------

void ClaveOrdaxisTienda::GrabaRol() {
    // Reads only the in-memory choice: a role picked in the form but never saved still passes this
    // check.
    if (RolClaveId <= 0) {
        ui_.information(std::string(tx::kSeleccioneRol));
        return;
    }
    const std::string nombreTienda = NombreTiendaClaves(TiendaElegida);
    try {
        // Anything left open in trTrans2_ by an earlier failure is discarded before the save
        // starts.
        if (trTrans2_->isActive()) trTrans2_->rollback();
        trTrans2_->start();
        int64_t id = 0;
        {
            // The row id is read again inside trTrans2_ rather than taken from TiendaLineaId, so
            // the update targets the row as this transaction sees it.
            db::Query q(*trTrans2_, "SELECT FIRST 1 TIENDA_LINEA_ID FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = :TIENDA");
            q.setParam("TIENDA", TiendaElegida);
            q.execute();
            if (q.next()) id = q.field(0).asInt();
        }
        if (id <= 0) {
            trTrans2_->rollback();
            ui_.information("La tienda " + nombreTienda + " no ha sido configurada, guarde sus cambios para continuar. ");
            return;
        }
        std::string nombreRol;
        // nombreRol stays empty when RolClaveId is not among the loaded roles, and the
        // confirmation text then shows no role name.
        for (const RolClave& r : roles)
            if (r.id == RolClaveId) nombreRol = r.nombre;
        if (!ui_.confirm("Se grabará el rol de clave " + nombreRol + " para la tienda " + nombreTienda +
                         " ¿Desea guardar los cambios?")) {
            trTrans2_->rollback();
            return;
        }
        db::Query q(*trTrans2_,
                    "UPDATE ZELTAR_TIENDAS_LINEA SET ROL_CLAVE_ART_ID = :ROL WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID");
        q.setParam("ROL", RolClaveId);
        q.setParam("TIENDA_LINEA_ID", id);
        q.execute();
        trTrans2_->commit();
        ui_.information(std::string(tx::kCambiosGuardados));
    } catch (const std::exception& e) {
        // A failing rollback is swallowed so that the message shows the original error.
        try {
            if (trTrans2_->isActive()) trTrans2_->rollback();
        } catch (const std::exception&) {
        }
        // A role is chosen here: what failed is the database, and the box says so.
        ui_.information(std::string(tx::kErrorGeneral) + e.what());
    }
}

void ClaveOrdaxisTienda::Exporta() {
    // A cancelled dialog gives an empty path, so no rows are read and the "nothing to export"
    // message shows.
    std::string ruta = ui_.chooseSaveFile(
        {"Libro de Excel|*.xlsx", "", "Rol_Claves_" + NombreTiendaClaves(TiendaElegida) + ".xlsx"});
    try {
        std::vector<std::vector<std::string>> filas;
        if (!ruta.empty()) {
            // A name with no extension gets ".xlsx", so "Rol" becomes "Rol.xlsx"; any other
            // extension is kept as typed.
            if (std::filesystem::path(ruta).extension().empty()) ruta += ".xlsx";
            if (!trTrans_->isActive()) trTrans_->start();
            // The rows are read again from the database in trTrans_ rather than taken from the
            // in-memory lista.
            for (const FilaClaves& f : leeLista(*trTrans_, TiendaLineaId))
                filas.push_back({f.skuWeb, f.nombreWeb, f.claveOrdaxis, f.articulo});
        }
        if (filas.empty()) {
            ui_.information(std::string(tx::kNadaQueExportar));
            return;
        }
        ui_.setWaitCursor(true);
        workbook::escribeXlsx(ruta, filas);
        ui_.setWaitCursor(false);
        ui_.information(std::string(tx::kExportado));
    } catch (const std::exception& e) {
        // The wait cursor is reset here too, because escribeXlsx may throw while it is shown.
        ui_.setWaitCursor(false);
        ui_.information(std::string("Sucedió un error al exportar claves.\rError: ") + e.what());
    }
}

void ClaveOrdaxisTienda::Vincular(bool creaProductos) {
    // With no vincula callback set, the method does nothing and leaves the buttons as they are.
    if (!vincula) return;
    Button1 = Button2 = Button3 = false;
    try {
        vincula(creaProductos);
    } catch (const std::exception& e) {
        // Whatever the run left unfinished goes: it commits whole or not at all.
        try {
            reiniciaTrTrans();
        } catch (const std::exception&) {
        }
        ui_.information(std::string(tx::kErrorGeneral) + e.what());
    }
    try {
        // The list is reloaded whether vincula succeeded or not; a failure here gets its own
        // message, and the buttons are enabled again after it.
        RecargaLista();
    } catch (const std::exception& e) {
        ui_.information(std::string(tx::kErrorGeneral) + e.what());
    }
    Button1 = Button2 = Button3 = true;
    Label1.clear();
}

// ---- "Actualizar lista" --------------------------------------------------------------------------

void ClaveOrdaxisTienda::ActualizaLista() {
    // The buttons are disabled even when no role is chosen, and each path re-enables them at the
    // end.
    Button1 = Button2 = Button3 = false;
    if (RolClaveId <= 0) {
        ui_.information(std::string(tx::kSeleccioneRol));
    } else {
        try {
            reiniciaTrTrans();
            // idCuenta_ is the account id that every download helper writes as TIENDA_ID or
            // TIENDA, so it must be set before any of them runs.
            idCuenta_ = leeCuenta(TiendaElegida).id;
            TiendaLineaId = idCuenta_;
            {
                // Only the rows of these downloads: other processes keep their own snapshots.
                db::Query q(*trTrans_, "DELETE FROM ZELTAR_PRODUCTOS_TEMP WHERE TIENDA = :TIENDA AND PROCESO = 0");
                q.setParam("TIENDA", idCuenta_);
                q.execute();
            }
            const std::string& c = TiendaElegida;
            // A code not listed here downloads nothing, but the account's articles are still added
            // below.
            if (c == "S" || c == "S2" || c == "S3") DescargaShopify();
            else if (c == "O" || c == "O2" || c == "O3" || c == "O4") DescargaWooCommerce();
            else if (c == "PS") DescargaPrestaShop();
            else if (c == "M" || c == "M2" || c == "M3") DescargaMercadoLibre();
            else if (c == "AM") DescargaAmazon();
            // This must run after the download, because it adds only the articles that no
            // downloaded SKU already placed in a working row.
            agregaArticulosSinProducto();
            // One commit covers the deletion, the whole download and the added articles. The
            // PrestaShop, Mercado Libre and Amazon downloads catch their own errors and return
            // normally, so rows they wrote before an error are committed here.
            trTrans_->commit();
            RecargaLista();
        } catch (const std::exception& e) {
            try {
                reiniciaTrTrans();
                RecargaLista();
            } catch (const std::exception&) {
            }
            ui_.information(std::string(tx::kErrorGeneral) + e.what());
        }
    }
    Button1 = Button2 = Button3 = true;
    lEvento.clear();
}

void ClaveOrdaxisTienda::borraFilasTrabajo(int64_t tiendaId) {
    // Clears the account's working rows inside trTrans_; each download calls this before it writes
    // any row.
    db::ejecuta(*trTrans_, "DELETE FROM ZELTAR_ROLES_CLAVE_ARTS WHERE TIENDA_ID = :TIENDA_ID", {{"TIENDA_ID", tiendaId}});
}

int64_t ClaveOrdaxisTienda::buscaArticulo(const std::string& sku, bool conClavesMarketplace) {
    // SKUs longer than 20 characters match nothing and give 0 at once.
    if (text::CuentaCaracteres(sku) > 20) return 0;
    // A key of the chosen role counts only when its article is in the account's list.
    const int64_t articulo = db::primerEntero(*trTrans_,
                                              "SELECT FIRST 1 ARTICULO_ID FROM CLAVES_ARTICULOS "
                                              "WHERE ROL_CLAVE_ART_ID = :ROL AND CLAVE_ARTICULO = :CLAVE",
                                              {{"ROL", RolClaveId}, {"CLAVE", sku}});
    if (articulo != 0 && db::primerEntero(*trTrans_,
                                          "SELECT FIRST 1 1 FROM ZELTAR_CATEGORIAS_ARTICULOS "
                                          "WHERE ARTICULO_ID = :ARTICULO_ID AND TIENDA_LINEA_ID = :TIENDA_LINEA_ID",
                                          {{"ARTICULO_ID", articulo}, {"TIENDA_LINEA_ID", idCuenta_}}) != 0)
        return articulo;
    // A role key whose article is not in the account's list falls through to the per-account
    // marketplace keys, but only when the caller allows them. A 0 from primerEntero is read as no
    // match throughout.
    if (!conClavesMarketplace) return 0;
    return db::primerEntero(*trTrans_,
                            "SELECT FIRST 1 ARTICULO_ID FROM ZELTAR_ARTICULOS_CLAVES_DET "
                            "WHERE TIENDA_ID = :TIENDA_ID AND CLAVE_ARTICULO = :CLAVE",
                            {{"TIENDA_ID", idCuenta_}, {"CLAVE", sku}});
}

void ClaveOrdaxisTienda::escribeFila(const std::string& skuLeido, const std::string& nombre, bool conClavesMarketplace,
                                     const std::string* valorAdicional) {
    const std::string sku = text::trim(skuLeido);
    // A blank SKU writes no row, which is how variants and unreadable listings end up with only a
    // status line.
    if (sku.empty()) return;
    const int64_t articulo = buscaArticulo(sku, conClavesMarketplace);
    db::Query q(*trTrans_,
                "INSERT INTO ZELTAR_ROLES_CLAVE_ARTS (ROL_CLAVE_ART_ID, TIENDA_ID, SKU_WEB, NOMBRE_WEB, CLAVE_ORDAXIS, "
                "ARTICULO_ID, VALOR_ADICIONAL) VALUES (-1, :TIENDA_ID, :SKU_WEB, :NOMBRE_WEB, :CLAVE_ORDAXIS, "
                ":ARTICULO_ID, :VALOR_ADICIONAL)");
    q.setParam("TIENDA_ID", idCuenta_);
    // NOMBRE_WEB is cut to 300 characters, and SKU_WEB is shortened as skuCorto describes.
    q.setParam("SKU_WEB", skuCorto(sku));
    q.setParam("NOMBRE_WEB", text::CortaTexto(text::trim(nombre), 300));
    if (articulo > 0) {
        // buscaArticulo returns nothing for SKUs over 20 characters, so when an article is found
        // this cut leaves the SKU whole.
        q.setParam("CLAVE_ORDAXIS", text::CortaTexto(sku, 20));
        q.setParam("ARTICULO_ID", articulo);
    } else {
        // Unmatched rows keep a null key and a null article, which the list query shows with an
        // empty ARTICULO.
        q.setNull("CLAVE_ORDAXIS");
        q.setNull("ARTICULO_ID");
    }
    // Only the marketplace downloads pass a price here; every other caller leaves VALOR_ADICIONAL
    // null.
    if (valorAdicional) q.setParam("VALOR_ADICIONAL", *valorAdicional);
    else q.setNull("VALOR_ADICIONAL");
    q.execute();
}

void ClaveOrdaxisTienda::agregaArticulosSinProducto() {
    // The ids are gathered before the loop so that this query is finished before the per-article
    // queries run.
    std::vector<int64_t> articulos;
    {
        db::Query q(*trTrans_, "SELECT ARTICULO_ID FROM ZELTAR_CATEGORIAS_ARTICULOS WHERE TIENDA_LINEA_ID = :T");
        q.setParam("T", idCuenta_);
        q.execute();
        while (q.next()) articulos.push_back(q.field(0).asInt());
    }
    for (int64_t articulo : articulos) {
        {
            db::Query q(*trTrans_,
                        "SELECT FIRST 1 1 FROM ZELTAR_ROLES_CLAVE_ARTS WHERE TIENDA_ID = :T AND ARTICULO_ID = :A");
            q.setParam("T", idCuenta_);
            q.setParam("A", articulo);
            q.execute();
            if (q.next()) continue;
        }
        std::string clave;
        {
            db::Query q(*trTrans_,
                        "SELECT FIRST 1 CLAVE_ARTICULO FROM CLAVES_ARTICULOS "
                        "WHERE ROL_CLAVE_ART_ID = :ROL AND ARTICULO_ID = :A");
            q.setParam("ROL", RolClaveId);
            q.setParam("A", articulo);
            q.execute();
            // Articles that have no key in the chosen role are skipped. Added rows set no SKU_WEB
            // and no NOMBRE_WEB.
            if (!q.next()) continue;
            clave = q.field(0).asString();
        }
        db::Query q(*trTrans_,
                    "INSERT INTO ZELTAR_ROLES_CLAVE_ARTS (ROL_CLAVE_ART_ID, TIENDA_ID, CLAVE_ORDAXIS, ARTICULO_ID) "
                    "VALUES (-1, :T, :CLAVE, :A)");
        q.setParam("T", idCuenta_);
        q.setParam("CLAVE", clave);
        q.setParam("A", articulo);
        q.execute();
    }
}

// PROCESO 0 marks the rows written by this form, which are the only ones ActualizaLista deletes
// before each run.
void ClaveOrdaxisTienda::guardaSnapshot(const std::string& id) {
    db::Query q(*trTrans_,
                "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, ID_PRINCIPAL, PROCESO, TIENDA) "
                "VALUES (-1, :ID_PRINCIPAL, 0, :TIENDA)");
    q.setParam("ID_PRINCIPAL", id);
    q.setParam("TIENDA", idCuenta_);
    q.execute();
}

std::vector<std::string> ClaveOrdaxisTienda::idsSnapshot() {
    std::vector<std::string> ids;
    db::Query q(*trTrans_,
                "SELECT ID_PRINCIPAL FROM ZELTAR_PRODUCTOS_TEMP WHERE TIENDA = :T AND PROCESO = 0 ORDER BY PRODUCTO_TEMP_ID");
    q.setParam("T", idCuenta_);
    q.execute();
    while (q.next()) ids.push_back(text::trim(q.field(0).asString()));
    return ids;
}

void ClaveOrdaxisTienda::registraPublicacion(int n, const std::string& id, const char* etiquetaId, const Publicacion& p) {
    const std::string numero = std::to_string(n);
    // Variants get only a status line and no working row.
    if (p.variante) {
        estado(numero + " - Variante: " + p.nombre + " " + etiquetaId + ": " + id);
        return;
    }
    estado(numero + " - Nombre: " + p.nombre + " SKU: " + p.sku + " " + etiquetaId + ": " + id);
    try {
        // The price goes into VALOR_ADICIONAL, and marketplace keys are allowed in the lookup. A
        // failed row is reported and the caller's loop goes on with the next listing.
        escribeFila(skuCorto(p.sku), p.nombre, true, &p.precio);
    } catch (const std::exception& e) {
        ui_.information("No fue posible importar el artìculo " + p.nombre + ": " + e.what());
    }
}

// ---- the downloads ---------------------------------------------------------------------------------

void ClaveOrdaxisTienda::DescargaShopify() {
    const Cuenta c = leeCuenta(TiendaElegida);
    std::string token;
    // Access type "T" uses the stored token and "C" generates one from the key and secret. Any
    // other type leaves the token empty and ends here with the credentials message.
    if (c.tipoAcceso == "T") token = c.accessToken;
    else if (c.tipoAcceso == "C") token = GenerarTokenShopify(rest_.cliente(), c.url, c.key, c.secret);
    if (token.empty() || c.tipoAcceso.empty()) {
        ui_.information(std::string(tx::kSinCredencialesShopify));
        return;
    }
    const std::string base =
        "https://" + shopifyHost(c.url) + "/admin/api/" + std::string(configurator::kShopifyApiVersion);
    int64_t conteo = 0;
    {
        // Parsed without exceptions: an unreadable answer or one without a numeric count leaves
        // conteo at 0.
        const json j = json::parse(rest_.GetGenericoShopifyToken(base + "/products/count.json", token), nullptr, false);
        if (j.is_object() && j.contains("count") && j["count"].is_number()) conteo = j["count"].get<int64_t>();
    }
    // A count of 250 gives 3 pages, and the loop runs pages 0 to 3, so 4 requests; requests past
    // the end return an empty product list.
    const int64_t paginas = conteo / 100 + 1;
    borraFilasTrabajo(c.id);
    int64_t ultimo = 0;
    for (int64_t pagina = 0; pagina <= paginas; ++pagina) {
        try {
            // Each request asks for products whose id is above the largest one seen so far; the
            // response comes back through gRespuesta and gRespuestaPost.
            rest_.GetGenericoShopifyToken(base + "/products.json?since_id=" + std::to_string(ultimo) + "&limit=100", token);
        } catch (const std::exception&) {
            ui_.information(std::string(tx::kSinConexionShopify));
            return;
        }
        if (rest_.gRespuestaPost != 200) {
            ui_.information("Error al solicitar el acceso: Código: " + std::to_string(rest_.gRespuestaPost) +
                            ".\r Problema: Error 1001 - " + rest_.gRespuesta);
            return;
        }
        estado("Página: " + std::to_string(pagina) + " de " + std::to_string(paginas));
        const json j = json::parse(rest_.gRespuesta, nullptr, false);
        if (!j.is_object()) throw RespuestaNoValida("La respuesta de Shopify no es un JSON válido.");
        const json productos = j.value("products", json::array());
        if (!productos.is_array()) continue;
        for (const json& producto : productos) {
            if (!producto.is_object()) continue;
            const json variantes = producto.value("variants", json::array());
            if (!variantes.is_array()) continue;
            for (const json& variante : variantes) {
                const std::string sku = miembro(variante, "sku");
                try {
                    // Only variants titled "Default Title" get a row, under the product's title.
                    // Every variant still moves ultimo forward, so paging advances past products
                    // that write nothing.
                    if (miembro(variante, "title") == "Default Title")
                        escribeFila(sku, miembro(producto, "title"), false);
                    if (variante.is_object() && variante.contains("product_id"))
                        ultimo = std::max(ultimo, idProducto(variante["product_id"]));
                } catch (const std::exception& e) {
                    ui_.information("Error: " + sku + "-" + e.what());
                }
            }
            ui_.processEvents();
        }
    }
}

void ClaveOrdaxisTienda::DescargaWooCommerce() {
    const Cuenta c = leeCuenta(TiendaElegida);
    borraFilasTrabajo(c.id);
    // With ES_OAUTH "S", requests go through the relay with the shop URL passed through
    // cifraBase64; otherwise they go to the shop's REST API with the key and secret in the query.
    const bool relevo = c.esOauth == "S";
    const std::string credenciales = "consumer_key=" + pe(c.key) + "&consumer_secret=" + pe(c.secret);
    const std::string consultaRelevo =
        "?Tienda=" + pe(cifraBase64(c.url)) + "&KEY=" + pe(c.key) + "&SECRET=" + pe(c.secret);
    const std::string baseRelevo = std::string(kRelayWooCommerce) + "v1/";

    int64_t paginas = 0;
    if (!relevo) {
        const auto p = rest_.GetPaginasWooCommerce(c.url + "wp-json/wc/v3/products?per_page=100&" + credenciales, true);
        // The page total is read from the first request and one is added; an unreadable total
        // gives 1 + 1 = 2 pages.
        paginas = entero(p.totalPaginas).value_or(1) + 1;
    } else {
        std::string conteo = rest_.GetGenerico(baseRelevo + "paginas.php" + consultaRelevo);
        // An empty answer from paginas.php is retried once against paginas_1.php.
        if (text::trim(conteo).empty()) conteo = rest_.GetGenerico(baseRelevo + "paginas_1.php" + consultaRelevo);
        // An answer of "250" gives 250 / 10 + 1 = 26 pages, and an unreadable one gives 1 / 10 + 1
        // = 1.
        paginas = entero(conteo).value_or(1) / 10 + 1;
    }
    estado("Descargando catálogos...");
    for (int64_t pagina = 1; pagina <= paginas; ++pagina) {
        estado(std::to_string(pagina) + " de " + std::to_string(paginas));
        const std::string p = std::to_string(pagina);
        rest_.GetGenerico(relevo ? baseRelevo + "productos_prueba.php" + consultaRelevo + "&P=" + p
                                 : c.url + "wp-json/wc/v3/products?page=" + p + "&per_page=100&" + credenciales);
        // A refused or unreadable page would leave the list silently short: the run stops instead.
        if (rest_.gRespuestaPost != 200)
            throw RespuestaNoValida("WooCommerce respondió con el código " + std::to_string(rest_.gRespuestaPost) +
                                    " a la página " + p + ".");
        const json j = json::parse(rest_.gRespuesta, nullptr, false);
        if (j.is_discarded()) throw RespuestaNoValida("La página " + p + " de WooCommerce no es un JSON válido.");
        // The shop's own API answers a bare array of products named by `name`; the relay an object
        // whose `products` are named by `title`.
        const json productos = relevo ? (j.is_object() ? j.value("products", json::array()) : json::array()) : j;
        if (!productos.is_array()) continue;
        for (const json& producto : productos) {
            try {
                estado(miembro(producto, "sku"));
                const json variaciones = producto.value("variations", json::array());
                // A product that has variations gets no row at all.
                if (variaciones.is_array() && !variaciones.empty()) continue;
                escribeFila(miembro(producto, "sku"), miembro(producto, relevo ? "title" : "name"), false);
            } catch (const std::exception& e) {
                ui_.information(std::string("Error: ") + e.what());
            }
        }
    }
}

void ClaveOrdaxisTienda::DescargaPrestaShop() {
    try {
        const Cuenta c = leeCuenta(TiendaElegida);
        const std::string tienda = pe(cifraBase64("https://" + c.accessToken + "@" + c.url));
        const std::string base(kRelayPrestaShop);
        borraFilasTrabajo(c.id);
        estado("Contando artículos...");
        int64_t n = 0;
        {
            const json j = json::parse(rest_.GetGenericoRelay(base + "conteoArticulos.php?Tienda=" + tienda), nullptr, false);
            if (j.is_object() && j.contains("products") && j["products"].is_array())
                n = static_cast<int64_t>(j["products"].size());
        }
        estado("Total artículos: " + std::to_string(n));
        // Pages hold 50 products, so a count of 120 gives 120 / 50 + 1 = 3 pages.
        const int64_t paginas = n / 50 + 1;
        // inicio counts the products already read and is sent as the offset of the next page.
        int64_t inicio = 0;
        for (int64_t pagina = 1; pagina <= paginas; ++pagina) {
            estado("Página: " + std::to_string(pagina) + " de " + std::to_string(paginas));
            rest_.GetGenericoRelay(base + "datosArt.php?Tienda=" + tienda + "&ini=" + std::to_string(inicio));
            // A request that failed was reported by the request itself.
            if (rest_.gRespuestaPost == 0) return;
            if (rest_.gRespuestaPost != 200) {
                ui_.information("Error al solicitar el acceso a PrestaShop: Código: " + std::to_string(rest_.gRespuestaPost) +
                                ".\r Problema: Error 1001 - " + rest_.gRespuesta);
                return;
            }
            // This parse throws on invalid JSON, and at("products") throws when the member is
            // missing; both reach the outer catch and its connection message.
            const json j = json::parse(rest_.gRespuesta);
            if (j.is_array()) return;  // "[]": the catalogue ended before the count said
            for (const json& producto : j.at("products")) {
                ++inicio;
                const std::string referencia = miembro(producto, "reference");
                try {
                    escribeFila(referencia, miembro(producto, "name"), false);
                } catch (const std::exception& e) {
                    ui_.information("Error: " + referencia + "-" + e.what());
                }
                ui_.processEvents();
            }
        }
    } catch (const std::exception&) {
        // The error ends the download here, but the method returns normally, so rows already
        // written stay in trTrans_.
        ui_.information(std::string(tx::kSinConexionPrestaShop));
    }
}

void ClaveOrdaxisTienda::DescargaMercadoLibre() {
    try {
        estado("Recuperando productos Mercado Libre cuenta " + TiendaElegida);
        const Cuenta c = leeCuenta(TiendaElegida);
        borraFilasTrabajo(c.id);
        estado("Generando Token");
        // The token is generated from the stored client id and secret; an empty token ends the
        // download quietly after the rows were cleared.
        const TokenML acceso = GeneraTokenML(rest_.cliente(), c.clienteId, c.secret);
        const std::string token = text::trim(acceso.token);
        if (token.empty()) return;
        const std::string userId = text::trim(acceso.userId);
        // The user id goes into the request path.
        if (!esIdSimple(userId)) throw RespuestaNoValida("El usuario de Mercado Libre no es válido.");

        // Every Mercado Libre request is routed through rest_ by this function.
        const configurator::GetML get = [this](const std::string& url) { return rest_.GetGenerico(url); };
        estado("Conteo de productos");
        // The scan calls back once per page of listing ids with that page's number, and each id is
        // stored as a PROCESO 0 snapshot row. The second callback receives the total, which is
        // shown as status.
        configurator::EscaneaPublicacionesML(
            get, userId, token, {.idsPorPagina = 100, .paginasExtra = 3, .proceso = 0},
            [this](const json& respuesta, int numero) {
                if (numero > 0) estado("Descargando datos...");
                for (const std::string& id : configurator::IdsDeEscaneoML(respuesta)) {
                    try {
                        guardaSnapshot(id);
                    } catch (const db::Error& e) {
                        // An id of the first page that cannot be stored is left out quietly.
                        if (numero > 0) ui_.information(std::string("No fue posible importar el artìculo : ") + e.what());
                    }
                    ui_.processEvents();
                }
                if (numero == 0) estado("Iniciando proceso...");
            },
            [this](const std::string& total) { estado("Productos: " + total); });

        int n = 0;
        // The stored ids are read back in order, and each listing is then fetched on its own.
        for (const std::string& id : idsSnapshot()) {
            Publicacion p;
            json cuerpo;
            try {
                cuerpo = configurator::LeePublicacionML(get, id, token);
            } catch (const std::exception&) {
                cuerpo = nullptr;  // an unreadable listing gives no name and no SKU
            }
            if (cuerpo.is_object()) {
                p.nombre = miembro(cuerpo, "title");
                const json variaciones = cuerpo.value("variations", json::array());
                p.variante = variaciones.is_array() && !variaciones.empty();
                // Catalog listings and listings with variations get no price and no SKU, so
                // registraPublicacion writes no row for them.
                const bool catalogo = cuerpo.value("catalog_listing", json()) == json(true);
                if (!p.variante && !catalogo) {
                    p.precio = textoPrecio(cuerpo.value("price", json()));
                    p.sku = configurator::SkuDeAtributosML(cuerpo.value("attributes", json()));
                }
            }
            registraPublicacion(++n, id, "ID_ML", p);
        }
    } catch (const std::exception&) {
        // Any error that escapes the loop, including an invalid user id, ends here with the
        // connection message, and ActualizaLista still commits the rows written so far.
        ui_.information(std::string(tx::kSinConexionML));
    }
}

void ClaveOrdaxisTienda::DescargaAmazon() {
    try {
        estado("Recuperando productos de Amazon...");
        // Always reads the "AM" account. With no stored token, the download ends quietly after the
        // account's rows were cleared.
        const Cuenta c = leeCuenta("AM");
        borraFilasTrabajo(c.id);
        if (c.token.empty()) return;
        const std::string base(kRelayAmazon);
        const std::string tk = "TK=" + pe(c.token);

        estado("Conteo de productos");
        {
            // The answer's results are the seller SKUs; blank entries are skipped and each other
            // SKU is stored as a snapshot row.
            const json j = json::parse(rest_.GetGenericoPostSimple(base + "lista_articulos.php", tk), nullptr, false);
            if (j.is_object() && j.contains("results") && j["results"].is_array())
                for (const json& sku : j["results"]) {
                    const std::string id = text::trim(comoTexto(sku));
                    if (id.empty()) continue;
                    guardaSnapshot(id);
                    ui_.processEvents();
                }
        }
        int n = 0;
        for (const std::string& skuVendedor : idsSnapshot()) {
            Publicacion p;
            try {
                // Each item is fetched with its seller SKU and the account's client id as SELLER.
                const json j = json::parse(rest_.GetGenericoPostSimple(base + "datos_articulo.php",
                                                                       tk + "&SKU=" + pe(skuVendedor) +
                                                                           "&SELLER=" + pe(c.clienteId)),
                                           nullptr, false);
                if (j.is_object()) {
                    p.nombre = text::trim(comoTexto(en(j, "/summaries/0/itemName")));
                    // An item that names a parent SKU counts as a variant and gets only a status
                    // line.
                    p.variante = !en(j, "/attributes/child_parent_sku_relationship/0/parent_sku").is_null();
                    if (!p.variante) {
                        // A missing price path gives null, which textoPrecio turns into "0".
                        p.precio = textoPrecio(en(j, "/attributes/purchasable_offer/0/our_price/0/schedule/0/value_with_tax"));
                        p.sku = miembro(j, "sku");
                    }
                }
            } catch (const std::exception&) {
                // Resetting p makes a partly read item behave like one with no name and no SKU.
                p = {};  // an unreadable item gives no name and no SKU
            }
            registraPublicacion(++n, skuVendedor, "ID_AM", p);
        }
    } catch (const std::exception&) {
        // The message ends the download, and rows already written stay in trTrans_ for
        // ActualizaLista to commit.
        ui_.information(std::string(tx::kSinConexionAmazon));
    }
}

}  // namespace sorvex::articles
