#pragma once
// What the variant imports share: reading a store's reply (decoded, cleaned and parsed once), reading
// its members as trimmed texts and whole numbers, small statements with bound parameters, and the
// one-transaction-per-page run of the imports that a download calls back page by page.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/db.h"
#include "platform/ui/ui_services.h"

namespace sorvex::variants::importacion {

using json = nlohmann::json;
using db::Parametros;

inline constexpr const char* kPaginaInvalida =
    "La respuesta de la tienda no tiene el formato esperado; no se importaron sus variantes.";
inline constexpr const char* kPaginaFallida = "No fue posible importar la página de variantes: ";
inline constexpr const char* kSinConexionWooCommerce =
    "No fue posible conectarse a WooCommerce, verifique su información en el configurador Sorvex.";

// A reply as the store sent it, as JSON: the bytes are taken as UTF-8 (bytes that are not valid UTF-8
// are read as Latin-1), cleaned with LimpiarCadena and parsed. is_discarded() when it does not parse.
json leeRespuesta(const std::string& bytes);

// The member's text trimmed at both ends; absent or null gives "", a number its digits. Any other
// kind (a list, an object) throws: the reply is not what the store sends.
std::string texto(const json& objeto, const char* clave);
std::string texto(const json& valor);
// A whole number given as a JSON number or as a text of digits; nullopt for anything else.
std::optional<int64_t> entero(const json& valor);
// The member when it is a list; nullptr otherwise.
const json* lista(const json& objeto, const char* clave);

using db::ejecuta;
using db::primerEntero;

// One page of an import in its own transaction: restarted (what was pending is rolled back), the work,
// committed. A failure the work does not handle rolls the whole page back and is shown with its text,
// so nothing of the page is half-written and the next run starts clean: false.
bool corridaPagina(db::Transaction& tr, ui::UiServices& ui, const std::function<void()>& trabajo);

}  // namespace sorvex::variants::importacion
