#pragma once
// The import of every listing of Mercado Libre account 1 as a new Ordaxis article, in one batch: what
// the utilities window's "Iniciar" does, without the window.
//
// The import works in a transaction of its own on the engine's connection, so nothing of it becomes
// visible before its end: it scans the seller's listings page by page, stages their ids in
// ZELTAR_PRODUCTOS_TEMP (PROCESO 18), then reads each listing and creates an article with tax, price
// and SKU key for every listing that is not a variant and whose name and SKU Ordaxis does not have yet.
// A failing listing is rolled back to its own savepoint and logged; the others go on. At the end the
// staged ids are deleted and everything is committed at once. A failure outside the listings (a token
// request that cannot connect, a scan reply that cannot be read, the database while staging) rolls the
// whole import back and shows the connection box; a refused token ends it quietly.
//
// Boxes go through ctx.ui, lines to ctx.mEventos, the progress bar through `progreso`; the window's
// pending events are processed after every staged and every processed listing.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/connectors/common/json_reader.h"
#include "engine/core/engine_context.h"
#include "platform/db/db.h"

namespace sorvex::engine::mercadolibre {

namespace textosImportacion {
inline constexpr std::string_view kSinImpuesto = "Indique un impuesto predeterminado en Ordaxis.";
inline constexpr std::string_view kSinPrecio =
    "El precio de lista no ha sido configurado, agrégalo desde el ConfigSorvex.exe.";
inline constexpr std::string_view kSinConexion =
    "No fue posible conectarse a Mercado libre, verifique su información en el configurador Sorvex.";
inline constexpr std::string_view kIniciando = "Iniciando proceso...";
inline constexpr std::string_view kDescargando = "Descargando datos...";
inline constexpr std::string_view kNoImportado = "No fue posible importar el artìculo ";
inline constexpr std::string_view kNombreLargo = "El nombre excede el tamaño máximo de 200 caracteres.";
inline constexpr std::string_view kSkuLargo = "El SKU excede el tamaño máximo de 20 caracteres.";
inline constexpr std::string_view kIdNoValido = "El identificador de la publicación no es válido.";
}  // namespace textosImportacion

// The counters of one import.
struct ContadoresImportacion {
    int listados = 0;     // ids the scan gave (staged or not)
    int procesados = 0;   // staged ids read back and looked at
    int nuevos = 0;       // articles created
    int existentes = 0;   // listings whose name Ordaxis already has
    int variantes = 0;    // listings with variations (never created here)
};

class ImportacionArticulosML {
public:
    // The PROCESO number of this import's staged ids.
    static constexpr int kProceso = 18;

    explicit ImportacionArticulosML(EngineContext& ctx);
    ~ImportacionArticulosML();
    ImportacionArticulosML(const ImportacionArticulosML&) = delete;
    ImportacionArticulosML& operator=(const ImportacionArticulosML&) = delete;

    // When the window is shown: the transaction rolled back when active and started again; progress 0.
    void Inicio();
    // When the window closes: what was not committed is rolled back.
    void Cierra();
    // The import ("Iniciar").
    void Importa();

    // The progress bar: its maximum and position, after every change.
    std::function<void(int maximo, int posicion)> progreso;

    const ContadoresImportacion& contadores() const { return contadores_; }
    db::Transaction& transaccion() { return *tr_; }

private:
    struct Cuenta;
    void mueve(int maximo, int posicion);
    bool escanea(const Cuenta& cuenta, const std::string& token, const std::string& usuario);
    void etapa(const std::string& id, int tienda);
    void etapaPagina(const connectors::JsonValue& resultados, int tienda, bool posterior);
    void procesa(const Cuenta& cuenta, const std::string& token, int64_t impuestoId, const std::string& id);

    EngineContext& ctx_;
    std::unique_ptr<db::Transaction> tr_;
    ContadoresImportacion contadores_;
    int maximo_ = 0;
};

}  // namespace sorvex::engine::mercadolibre
