#pragma once
// The Mercado Libre catalogue listings and duplicate listings of one seller account
// (ZELTAR_CATALOGOS_ML, ZELTAR_DUPLICADOS_ML): one model over the two tables, whose differences are
// data. An import stores the account's catalogue listings (or the plain listings that share a SKU)
// with the Ordaxis key of the account's key role that equals their SKU; the link pass retries the
// rows the last import left without a usable key; a row may be deleted for good.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "configurator/articles/row_set.h"
#include "configurator/listings/ml_listings.h"
#include "platform/db/db.h"
#include "configurator/rest/rest_helpers.h"
#include "platform/ui/ui_services.h"

namespace sorvex::listings {

enum class TipoListaML { Catalogos, Duplicados };

// What tells the two dialogs apart.
struct DatosListaML {
    ImportacionML importacion;
    const char* tabla;
    const char* id;
    const char* orden;           // ORDER BY of the list
    const char* aviso;           // warning before an import or a link pass
    const char* sinNuevos;       // no row created
    const char* creados;         // "Se crearon " + n + this
    const char* sinVinculados;   // no row linked
    const char* vinculados;      // "Se vincularon " + n + this
    const char* preguntaBorrar;
    bool muestraErrorVinculo;    // an error of the link pass outside a row is shown with its message
};
const DatosListaML& datosLista(TipoListaML tipo);

class ListaPublicacionesML {
    configurator::RestPrincipal& rest_;
    ui::UiServices& ui_;
    const DatosListaML& datos_;
    std::unique_ptr<db::Transaction> tr_;

public:
    // The imports' requests go through the main window's web client `rest`, the boxes through its UI.
    ListaPublicacionesML(db::Connection& conexion, configurator::RestPrincipal& rest, TipoListaML tipo);

    int TiendaLineaId = 0;
    int Contador = 0;
    // The status label and the enabled state of the import and link buttons.
    std::string Label1;
    bool Button1 = true;
    bool btnVincular = true;
    // The log memo and its showing (the link log dialog).
    std::vector<std::string> mLog;
    std::function<void()> muestraLog;
    // The configurator's clock, for the change time the link pass sets.
    std::function<db::Timestamp()> relojEstacion;
    // Hands the import to the caller before it runs (tests script its GET).
    std::function<void(ImportaPublicacionesML&)> preparaImportacion;

    // Rows of the account with the Ordaxis key and name (CLAVE_QDX, NOMBRE_QDX) when the key is one
    // of the account's key role.
    articles::ConjuntoFilas lista;

    // Showing the dialog and the refresh after every operation.
    void Refresca();
    // "Importar ...": the warning, the import, the refresh and the count of created rows.
    void Button1Click();
    // "Vincular": the warning, the link pass, the refresh and the count of linked rows.
    void btnVincularClick();
    // "Eliminar": after the confirmation the current row goes, committed.
    bool Eliminar();

    void Importa();
    void Vincula();

    db::Transaction& transaccion() { return *tr_; }
    ui::UiServices& ui() { return ui_; }

private:
    struct Clave {
        std::string clave;  // empty: no usable key
        std::string razon;  // the reason line when there is none
    };
    Clave buscaClave(const std::string& sku, int64_t rol);
    void registra(const std::string& id, const std::string& nombre, const std::string& sku, int64_t rol,
                  ContadoresML& c);
    void registraPublicacion(ImportaPublicacionesML& imp, const std::string& id, bool catalogo);
    void lineaLog(const std::string& nombre, const std::string& id, const std::string& sku, const std::string& razon);
    void pasoDuplicados(ImportaPublicacionesML& imp);
    int64_t rolCuenta(int64_t* precio = nullptr);
    // The button handlers: warning, operation, refresh, and the closing message with the count; an
    // operation that failed has said so in its own box, and is not told as one that found nothing.
    void corre(void (ListaPublicacionesML::*operacion)(), const char* ninguno, const char* prefijo, const char* sufijo);
    bool fallida_ = false;
};

}  // namespace sorvex::listings
