#pragma once
// The Mercado Libre listing download the variant, catalogue and duplicate imports of a seller account
// share: the account checks and the token, every listing id of the seller through the scan search
// into the snapshot rows (ZELTAR_PRODUCTOS_TEMP, one process number per kind of run), the visit of
// each id under its own savepoint, and the end that removes the snapshot rows, commits and reports.
// What an import does with one listing is its own visitor.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "configurator/rest/ml_scan.h"
#include "platform/db/db.h"
#include "configurator/rest/rest_helpers.h"
#include "platform/ui/ui_services.h"

namespace sorvex::listings {

enum class ImportacionML { Variantes, Catalogos, Duplicados };

using configurator::kProcesoPublicacionesML;
using configurator::ParametrosDescargaML;
using configurator::SkuDeAtributosML;

inline constexpr const char* kSinConexionML =
    "No fue posible conectarse a Mercado libre, verifique su información en el configurador Sorvex.";

// A JSON value of a reply as text: a string's value, a number's digits; empty for anything else.
std::string TextoJsonML(const nlohmann::json& valor);

// No Ordaxis key is longer than this many characters.
inline constexpr size_t kLargoClaveOrdaxis = 20;

struct ContadoresML {
    int descargados = 0;  // ids received from the scan
    int visitados = 0;    // listings visited
    int creados = 0;      // rows created (the dialog's Contador)
    int existentes = 0;   // rows found existing
};

// One import run of a dialog, in the dialog's transaction.
class ImportaPublicacionesML {
public:
    // Every request goes through the main window's web client `rest` (its GetGenericoAviso: a status
    // other than 200 shows its warning and gives an empty text, as does a failed request without one).
    ImportaPublicacionesML(db::Transaction& tr, configurator::RestPrincipal& rest, ImportacionML tipo);

    int TiendaLineaId = 0;
    ParametrosDescargaML parametros;

    // The GET behind every request (the web client's GetGenericoAviso unless replaced).
    std::function<std::string(const std::string& url)> get;
    // The status label and the import button of the dialog.
    std::function<void(const std::string& texto)> estado;
    std::function<void(bool habilitado)> botonImportar;
    // The log memo of the catalogue and duplicate imports (cleared at the start, three summary lines
    // at the end) and the showing of the log dialog after the summary.
    std::function<void()> limpiaLog;
    std::function<void(const std::string& linea)> log;
    std::function<void()> muestraLog;
    // What the import does with one listing id; an exception fails only that listing, whose savepoint
    // "RegistrarDatosG" is rolled back, and is then handed to fallaPublicacion (no message when unset).
    std::function<void(const std::string& id)> visita;
    std::function<void(const std::string& id, const std::exception& error)> fallaPublicacion;
    // The savepoint of each visit ("RegistrarDatosG"; the duplicate import's SKU pass has its own).
    std::string savepointVisita = "RegistrarDatosG";
    // Steps of the import outside any listing's guard: after the download, before the visits; and
    // after the visits, before the snapshot rows go. An error in them undoes the whole run.
    std::function<void()> antesDeVisitar;
    std::function<void()> despuesDeVisitar;

    // The whole run. True when it got to its commit and summary; false when it ended at a check, for
    // want of a token, or on an error (then nothing of it is left).
    bool corre();

    // The `body` of the first element of the multi-get reply for one listing; null when the reply is
    // empty, not JSON or has no body object.
    nlohmann::json LeePublicacionML(const std::string& id);

    ContadoresML contadores;
    // Read from the account row and the token call.
    int64_t rolClave = 0;
    std::string userId, token;

private:
    enum class Inicio { Sigue, Termina };
    Inicio inicia();
    void DescargaPublicacionesML();
    void guardaIds(const nlohmann::json& respuesta);
    void visitaPublicaciones();
    void termina();

    db::Transaction& tr_;
    configurator::RestPrincipal& rest_;
    ui::UiServices& ui_;
    ImportacionML tipo_;
};

}  // namespace sorvex::listings
