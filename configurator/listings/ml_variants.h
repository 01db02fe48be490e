#pragma once
// The Mercado Libre variant list of one seller account: each listing with variations is a group
// (ZELTAR_VARIANTES_ML_ENC) and each of its variations a row (ZELTAR_VARIANTES_ML_DET) with its
// attribute text and SKU, linked to at most one Ordaxis article. The import reads every listing of the
// seller and keeps the groups and rows in step with Mercado Libre without touching a row's link; the
// link pass links the unlinked rows by SKU and keeps each linked article out of the account's plain
// article list. The groups, opening one in the variant editor and deleting one are the variant list's.
#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "configurator/listings/ml_listings.h"
#include "configurator/rest/rest_helpers.h"
#include "configurator/variants/editor.h"
#include "configurator/variants/list.h"
#include "platform/db/db.h"

namespace sorvex::listings {

// Waits that many milliseconds (the pause before each listing read of the import).
using PausaML = std::function<void(int ms)>;

class ListaVariantesML {
    configurator::RestPrincipal& rest_;
    ui::UiServices& ui_;

public:
    ListaVariantesML(db::Connection& conexion, configurator::RestPrincipal& rest);

    // The groups of the account (set lista.TiendaLineaId before showing), "Abrir", "Eliminar", the
    // import's frame and its count of groups created (lista.Contador); lista.etiqueta is the status
    // label.
    variants::ListaVariantes lista;
    // TfmVarianteML, which "Abrir" shows through lista.muestraEditor.
    variants::EditorVariante editor;
    // The link pass's report, shown by muestraLog after a pass that committed.
    variants::LogVinculacion log;
    std::function<void(const variants::LogVinculacion&)> muestraLog;

    // The enabled state of the import and link buttons.
    bool Button1 = true;
    bool Button2 = true;

    // The pause before each listing read (a real sleep unless replaced).
    PausaML pausa;
    // The configurator's clock, for the exclusion rows and the link time.
    std::function<db::Timestamp()> relojEstacion;
    // Hands the import to the caller before it runs.
    std::function<void(ImportaPublicacionesML&)> preparaImportacion;

    // FormShow.
    void Muestra();
    // "Importar artículos variantes de Mercado Libre": the warning, the import, the refresh and the
    // count of groups created; the link button is off meanwhile.
    void Button1Click();
    // "Vincular": the advice, the question and, on Yes, the link pass and the refresh; the import
    // button is off meanwhile.
    void Button2Click();

    // The import; true when it got to its commit.
    bool ImportaVariantesML();
    // The link pass; true when it committed (then the log is shown).
    bool VinculaVariantesML();
    // The SKU Mercado Libre holds for a variation; empty when it cannot be read.
    std::string SkuVariacionML(const std::string& publicacion, const std::string& variacion, const std::string& token);

private:
    void importaPublicacion(ImportaPublicacionesML& imp, const std::string& id);
    // The account's group of the listing, made when missing (`nuevo` then true).
    int64_t grupo(const std::string& id, const std::string& titulo, bool& nuevo);
    void variacion(int64_t grupo, const std::string& publicacion, const nlohmann::json& v, const std::string& token);
    void vincula(int64_t enc, int64_t det, const std::string& sku, std::string& error, std::string& vinculo);

    // The last step a listing reached and its title, for the warning when it fails.
    std::string marca_;
    std::string titulo_;
};

}  // namespace sorvex::listings
