#pragma once
// The account check every Mercado Libre worker starts with, and what the workers share about an
// account: its settings record, its store code, the request addresses.
//
// The check reads the account's ZELTAR_TIENDAS_LINEA row in the main transaction (enabled or not),
// verifies the settings a worker cannot do without, and then asks Mercado Libre for a fresh token
// (client credentials) and the seller's user id, which it puts into the account's Access_token and
// UserID. Nothing is cached: every call asks again. Each failed setting is one line in the event log
// and in the store log, and every check runs (they do not stop at the first failure). A refused token
// request is reported in `Error`; an unexpected failure (the database, a token reply that cannot be
// read, the transport) writes the step reached and the reason to both logs, leaves the token empty and
// sends the failed-run mail. Nothing but CorridaCancelada leaves it.
#include <string>
#include <string_view>

#include "engine/core/engine_context.h"
#include "engine/core/store_settings.h"

namespace sorvex::engine::mercadolibre {

namespace textos {
inline constexpr std::string_view kInicia = "Inicia sincronización con Mercado Libre. ";
inline constexpr std::string_view kSinPrecio = "El precio de lista utilizar no se ha configurado.";
inline constexpr std::string_view kSinFormaCobro =
    "La forma de cobro no ha sido indicada. Agreguela en las preferencias de MercadoLibre en el configurador de "
    "Sorvex.";
inline constexpr std::string_view kSinAlmacenFull =
    "El almacén para Mercado Full no ha sido indicado. Agreguelo en las preferencias de MercadoLibre en el "
    "configurador de Sorvex.";
inline constexpr std::string_view kSinClienteFull =
    "El cliente para Mercado Full no ha sido indicado. Agreguelo en las preferencias de MercadoLibre en el "
    "configurador de Sorvex.";
inline constexpr std::string_view kSinAlmacen = "Seleccione un almacén para el calculo de existencias.";
inline constexpr std::string_view kSinAlmacenes = "Seleccione los almacenes para el calculo de existencias.";
inline constexpr std::string_view kCredencialesInvalidas = "Client_id o Secret no válidos.";
inline constexpr std::string_view kRespuestaIncorrecta = "Respuesta incorrecta.";
}  // namespace textos

// The settings record of account 1, 2 or 3; nullptr for any other number.
MercadoLibreSettings* cuentaML(EngineContext& ctx, int cuenta);

// A line for the event log and, followed by a carriage return, the store log.
void registraML(EngineContext& ctx, std::string_view linea);

// Addresses under the Mercado Libre and Mercado Pago API bases ("orders/search?..." gives
// "https://api.mercadolibre.com/orders/search?...").
std::string urlML(std::string_view ruta);
std::string urlMP(std::string_view ruta);

struct ValidacionML {
    int IdMercadoLibre = 0;  // TIENDA_LINEA_ID of the account row (0 without a row)
    int PrecioID = 0;        // its PRECIO_EMPRESA_ID
    int AlmacenId = 0;       // its ALMACEN_ID when the warehouse option is 'P', else 0
    std::string OpcionAlm;   // its OPCION_ALMACEN
    // Empty: the worker may go on. "S": a settings check failed. Otherwise the refused token request:
    // "Código: " + status + "." + CR + " Problema: " + Error2.
    std::string Error;
    std::string Error2;  // the refusal's reason
};

// The account check of account `cuenta` (1-3; store code M, M2, M3). The caller judges by Error and by
// the account's token.
ValidacionML ValidacionesMercadoLibre(EngineContext& ctx, int cuenta);

}  // namespace sorvex::engine::mercadolibre
