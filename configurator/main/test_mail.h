#pragma once
// "Probar conexión" of the SMTP page: a test mail from the account on the screen to itself, through
// the same sender the engine's notices use. Nothing is saved. The password never reaches a box: a
// failure shows the server's reply, from which the sender has removed it.
#include <string>
#include <string_view>

#include "configurator/main/general_params.h"
#include "platform/ui/ui_services.h"

namespace sorvex::configurator {

namespace textos {
inline constexpr std::string_view kFaltanDatosCorreo =
    "No fue posible establecer conexión al servidor de correo, faltan datos por registrar.\rVerifique su información.";
inline constexpr std::string_view kConfirmaCorreo = "Se enviará un correo a la cuenta configurada, ¿Desea continuar?";
inline constexpr std::string_view kCorreoEnviado = "Conexión exitosa, se ha enviado un correo a la cuenta configurada.";
inline constexpr std::string_view kCorreoFallido =
    "No fue posible establecer la conexión al servidor de correo. \rVerifique su información.\rError: ";
inline constexpr std::string_view kErrorProbarCorreo = "Error al probar E-mail: ";
inline constexpr std::string_view kRemitentePrueba = "Prueba de configurador Sorvex.";
inline constexpr std::string_view kAsuntoPrueba = "Prueba de configuración.";
inline constexpr std::string_view kCuerpoPrueba = "La cuenta se ha configurado correctamente.";
}  // namespace textos

// The port as typed, as a whole number; throws std::runtime_error with a Spanish text otherwise.
int PuertoCorreo(const std::string& texto);

// Sends the test mail with the SMTP fields of `valores` (SERVIDOR_SMTP, MAIL_EMISOR, PUERTO, USERNAME,
// PASS_EMISOR, SSL, TLS). `archivoCA`: the PEM bundle the server must chain to; empty = system store.
void PruebaCorreo(const ValoresParametros& valores, ui::UiServices& ui, const std::string& archivoCA = {});

}  // namespace sorvex::configurator
