/*
 * ImportaPublicacionesML::corre drives one run in the dialog's transaction. inicia reads the
 * account row and gets the token. DescargaPublicacionesML pages the scan and guardaIds stores each
 * id as a snapshot row. visitaPublicaciones reads the rows back and hands each id to visita under
 * a savepoint. termina deletes the rows and commits. Any exception outside a visit ends in
 * rollback and the generic kSinConexionML warning; the button is re-enabled on every path.
 */
#include "configurator/listings/ml_listings.h"

#include <stdexcept>
#include <vector>

#include "platform/text/trim.h"
#include "shared/mercadolibre_token.h"
#include "shared/plain_id.h"
#include "shared/service_addresses.h"
#include "platform/text/characters.h"

namespace sorvex::listings {
namespace {

using json = nlohmann::json;

// The run ends here with the generic connection message (everything of it rolled back).
class ErrorImportacion : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace

// A number is dumped, so 7501 gives "7501"; booleans, null, arrays and objects give an empty
// string.
std::string TextoJsonML(const json& valor) {
    if (valor.is_string()) return valor.get<std::string>();
    if (valor.is_number()) return valor.dump();
    return {};
}

ImportaPublicacionesML::ImportaPublicacionesML(db::Transaction& tr, configurator::RestPrincipal& rest,
                                               ImportacionML tipo)
    : tr_(tr), rest_(rest), ui_(rest.ui()), tipo_(tipo) {
    // Default request function; tests and callers may replace get after construction.
    get = [this](const std::string& url) { return rest_.GetGenericoAviso(url); };
}

json ImportaPublicacionesML::LeePublicacionML(const std::string& id) {
    return configurator::LeePublicacionML(get, id, token);
}

ImportaPublicacionesML::Inicio ImportaPublicacionesML::inicia() {
    // The variant import selects no ROL_CLAVE_ART_ID column and keeps rolClave at 0.
    const bool conRol = tipo_ != ImportacionML::Variantes;
    db::Query q(tr_, std::string("SELECT FIRST 1 HABILITAR, CLIENTE_IDENTIFICADOR, SECRET, PRECIO_EMPRESA_ID") +
                         (conRol ? ", ROL_CLAVE_ART_ID" : "") +
                         " FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA_LINEA_ID = :TIENDA_LINEA_ID");
    q.setParam("TIENDA_LINEA_ID", TiendaLineaId);
    q.execute();
    // An account that does not exist is reported by corre as a connection failure.
    if (!q.next()) throw ErrorImportacion("sin cuenta");
    const std::string cliente = text::trim(q.field("CLIENTE_IDENTIFICADOR").asString());
    const std::string secreto = text::trim(q.field("SECRET").asString());
    const int64_t precio = q.field("PRECIO_EMPRESA_ID").asInt();
    rolClave = conRol ? q.field("ROL_CLAVE_ART_ID").asInt() : 0;
    q.close();
    // The price list is checked before the key role, so with both unset only the price message is
    // shown.
    if (precio == 0) {
        ui_.information(tipo_ == ImportacionML::Variantes
                            ? "El precio de lista no ha sido configurado, agrégalo desde el ConfigSorvex.exe."
                            : "El precio de lista no ha sido configurado, agrégalo para continuar.");
        return Inicio::Termina;
    }
    if (conRol && rolClave == 0) {
        ui_.information("El Rol de Clave no ha sido configurado, agrégalo para continuar.");
        return Inicio::Termina;
    }
    TokenML acceso;
    try {
        acceso = GeneraTokenML(rest_.cliente(), cliente, secreto);
    } catch (const net::TransportError&) {
        // Only a transport failure of the token call ends the run with the connection warning; an
        // empty token is handled below.
        throw ErrorImportacion("sin conexión");
    }
    token = text::trim(acceso.token);
    userId = text::trim(acceso.userId);
    if (token.empty()) return Inicio::Termina;  // nothing can be downloaded; the caller reports nothing new
    // The user id goes into the request path.
    if (!esIdSimple(userId)) throw ErrorImportacion("usuario");
    return Inicio::Sigue;
}

void ImportaPublicacionesML::guardaIds(const json& respuesta) {
    for (const std::string& id : configurator::IdsDeEscaneoML(respuesta)) {
        // Counted before the insert, so descargados includes ids that could not be stored and ids
        // the scan returned twice.
        ++contadores.descargados;
        try {
            db::Query q(tr_,
                        "INSERT INTO ZELTAR_PRODUCTOS_TEMP (PRODUCTO_TEMP_ID, ID_PRINCIPAL, PROCESO, TIENDA) "
                        "VALUES (-1, :ID_PRINCIPAL, :PROCESO, :TIENDA)");
            q.setParam("ID_PRINCIPAL", id);
            q.setParam("PROCESO", parametros.proceso);
            q.setParam("TIENDA", TiendaLineaId);
            q.execute();
        } catch (const db::Error&) {
            // One id that cannot be stored (too long) is left out; the others follow.
        }
        // The variant import neither reports progress nor pumps UI events per id.
        if (tipo_ != ImportacionML::Variantes) {
            if (estado) estado("Procesando: " + id + " " + std::to_string(contadores.descargados));
            ui_.processEvents();
        }
    }
}

void ImportaPublicacionesML::DescargaPublicacionesML() {
    configurator::EscaneaPublicacionesML(get, userId, token, parametros,
                                         [this](const json& respuesta, int) { guardaIds(respuesta); });
    ui_.processEvents();
}

void ImportaPublicacionesML::visitaPublicaciones() {
    std::vector<std::string> ids;
    {
        // All ids are read into memory before the first visit, so visitors can write to the same
        // table while no cursor is open.
        db::Query q(tr_, "SELECT ID_PRINCIPAL FROM ZELTAR_PRODUCTOS_TEMP WHERE PROCESO = :PROCESO AND TIENDA = :TIENDA");
        q.setParam("PROCESO", parametros.proceso);
        q.setParam("TIENDA", TiendaLineaId);
        q.execute();
        while (q.next()) ids.push_back(text::trim(q.field(0).asString()));
    }
    for (const std::string& id : ids) {
        // The same savepoint name is set again for every id, so a rollback undoes only the current
        // visit.
        tr_.savepoint(savepointVisita);
        ++contadores.visitados;
        try {
            if (visita) visita(id);
        } catch (const std::exception& e) {
            tr_.rollbackToSavepoint(savepointVisita);
            if (fallaPublicacion) fallaPublicacion(id, e);
        }
        ui_.processEvents();
    }
}

void ImportaPublicacionesML::termina() {
    // Limited to this account and process, so snapshot rows of other accounts or processes stay.
    db::Query q(tr_, "DELETE FROM ZELTAR_PRODUCTOS_TEMP WHERE TIENDA = :TIENDA AND PROCESO = :PROCESO");
    q.setParam("TIENDA", TiendaLineaId);
    q.setParam("PROCESO", parametros.proceso);
    q.execute();
    tr_.commit();
}

bool ImportaPublicacionesML::corre() {
    // Clears the status label and re-enables the import button; called on every return path after
    // the button was disabled.
    auto fin = [this] {
        if (estado) estado("");
        if (botonImportar) botonImportar(true);
    };
    if (estado) estado("Procesando...");
    if (botonImportar) botonImportar(false);
    contadores = {};
    rolClave = 0;
    token.clear();
    userId.clear();
    const bool conLog = tipo_ != ImportacionML::Variantes;
    if (conLog && limpiaLog) limpiaLog();
    try {
        // Any open work of the dialog's transaction is discarded before the run starts its own.
        if (tr_.isActive()) tr_.rollback();
        tr_.start();
        if (inicia() == Inicio::Termina) {
            // Ending at a check or for want of a token shows no summary and leaves nothing
            // written.
            tr_.rollback();
            fin();
            return false;
        }
        DescargaPublicacionesML();
        if (antesDeVisitar) antesDeVisitar();
        visitaPublicaciones();
        if (despuesDeVisitar) despuesDeVisitar();
        termina();
    } catch (const std::exception&) {
        // Whatever failed outside a listing's guard: nothing of the run stays.
        try {
            // The transaction is restarted so the dialog keeps an active one; a failure to restart
            // is swallowed and the warning still shows.
            if (tr_.isActive()) tr_.rollback();
            tr_.start();
        } catch (const std::exception&) {
        }
        ui_.warning(kSinConexionML);
        fin();
        return false;
    }
    // creados and existentes are set by the visitors; visitados by visitaPublicaciones.
    const std::string lineas[] = {"Artículos nuevos: " + std::to_string(contadores.creados),
                                  "Artículos Existentes: " + std::to_string(contadores.existentes),
                                  "Artículos procesados: " + std::to_string(contadores.visitados)};
    // One box with the lines joined by "\r"; the log then gets each line on its own, followed by
    // muestraLog.
    ui_.information(lineas[0] + "\r" + lineas[1] + "\r" + lineas[2]);
    if (conLog) {
        if (log)
            for (const std::string& l : lineas) log(l);
        if (muestraLog) muestraLog();
    }
    fin();
    return true;
}

}  // namespace sorvex::listings
