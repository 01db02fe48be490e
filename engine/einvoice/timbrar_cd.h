#pragma once
// The message types of the CFDI stamping web service (interface "TimbrarSoap": genera_dotnet,
// genera_ut8, saldo, acuseSAT), with the writer and reader of their document/literal body elements.
//
// A request or response is one element named like its type in the service namespace, holding the
// type's fields as child elements in the order declared here. An optional field has a flag beside it
// (`empresa_Specified`): its setter sets the flag, the writer writes the element only when the flag
// is set, and the reader sets the flag of each element present. Required fields (`dt6`, `saldo`) have
// no flag and are always written. Bytes travel as standard Base64 (xsd:base64Binary), date-times as
// xsd:dateTime, integers as xsd:int.
//
// The program has no client of the service: these types are registered at start (registraTimbrarCD)
// and nothing sends them. The service's address belongs to a deployment; the namespace below has a
// placeholder scheme and host with the service's fixed path "/Timbrar/".
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "platform/db/db.h"

namespace sorvex::einvoice {

class RegistroSoap;

inline constexpr const char* kTimbrarNamespace = "https://timbrado.invalid/Timbrar/";

// A message body that cannot be read: another element, a date-time, integer or Base64 text that is
// not one.
class ErrorTimbrado : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

#define SORVEX_CAMPO_OPCIONAL(Tipo, nombre)                                \
    Tipo nombre{};                                                         \
    bool nombre##_Specified = false;                                       \
    void set_##nombre(Tipo valor) {                                        \
        nombre = std::move(valor);                                         \
        nombre##_Specified = true;                                         \
    }

// A value of xsd:dateTime; a new response holds 0001-01-01T00:00:00.
inline constexpr db::Timestamp kFechaHoraVacia{1, 1, 1, 0, 0, 0, 0};

// Field kinds of the visitors below.
struct Bytes {
    std::string datos;  // the bytes as they are
    bool operator==(const Bytes&) const = default;
};

struct genera_dotnet {
    static constexpr const char* nombreTipo = "genera_dotnet";
    SORVEX_CAMPO_OPCIONAL(std::string, empresa)
    SORVEX_CAMPO_OPCIONAL(std::string, pwd)
    SORVEX_CAMPO_OPCIONAL(std::string, fe_xml)
    template <class V> void visita(V& v) {
        v.texto("empresa", empresa, empresa_Specified);
        v.texto("pwd", pwd, pwd_Specified);
        v.texto("fe_xml", fe_xml, fe_xml_Specified);
    }
};

struct genera_dotnetResponse {
    static constexpr const char* nombreTipo = "genera_dotnetResponse";
    SORVEX_CAMPO_OPCIONAL(std::string, genera_dotnetResult)
    SORVEX_CAMPO_OPCIONAL(std::string, fe_xml_timbrada)
    SORVEX_CAMPO_OPCIONAL(std::string, uuid)
    db::Timestamp dt6 = kFechaHoraVacia;
    SORVEX_CAMPO_OPCIONAL(std::string, sello_sat)
    SORVEX_CAMPO_OPCIONAL(std::string, serie_sat)
    SORVEX_CAMPO_OPCIONAL(std::string, cadena)
    int32_t saldo = 0;
    SORVEX_CAMPO_OPCIONAL(std::string, xml_tim)
    template <class V> void visita(V& v) {
        v.texto("genera_dotnetResult", genera_dotnetResult, genera_dotnetResult_Specified);
        v.texto("fe_xml_timbrada", fe_xml_timbrada, fe_xml_timbrada_Specified);
        v.texto("uuid", uuid, uuid_Specified);
        v.fechaHora("dt6", dt6);
        v.texto("sello_sat", sello_sat, sello_sat_Specified);
        v.texto("serie_sat", serie_sat, serie_sat_Specified);
        v.texto("cadena", cadena, cadena_Specified);
        v.entero("saldo", saldo);
        v.texto("xml_tim", xml_tim, xml_tim_Specified);
    }
};

struct genera_ut8 {
    static constexpr const char* nombreTipo = "genera_ut8";
    SORVEX_CAMPO_OPCIONAL(std::string, empresa)
    SORVEX_CAMPO_OPCIONAL(std::string, pwd)
    SORVEX_CAMPO_OPCIONAL(Bytes, xml_in)
    template <class V> void visita(V& v) {
        v.texto("empresa", empresa, empresa_Specified);
        v.texto("pwd", pwd, pwd_Specified);
        v.bytes("xml_in", xml_in, xml_in_Specified);
    }
};

struct genera_ut8Response {
    static constexpr const char* nombreTipo = "genera_ut8Response";
    SORVEX_CAMPO_OPCIONAL(std::string, genera_ut8Result)
    SORVEX_CAMPO_OPCIONAL(Bytes, xml_timbre)
    int32_t saldo = 0;
    template <class V> void visita(V& v) {
        v.texto("genera_ut8Result", genera_ut8Result, genera_ut8Result_Specified);
        v.bytes("xml_timbre", xml_timbre, xml_timbre_Specified);
        v.entero("saldo", saldo);
    }
};

struct saldo {
    static constexpr const char* nombreTipo = "saldo";
    SORVEX_CAMPO_OPCIONAL(std::string, empresa)
    SORVEX_CAMPO_OPCIONAL(std::string, pwd)
    template <class V> void visita(V& v) {
        v.texto("empresa", empresa, empresa_Specified);
        v.texto("pwd", pwd, pwd_Specified);
    }
};

struct saldoResponse {
    static constexpr const char* nombreTipo = "saldoResponse";
    SORVEX_CAMPO_OPCIONAL(std::string, saldoResult)
    int32_t saldo = 0;
    template <class V> void visita(V& v) {
        v.texto("saldoResult", saldoResult, saldoResult_Specified);
        v.entero("saldo", saldo);
    }
};

struct acuseSAT {
    static constexpr const char* nombreTipo = "acuseSAT";
    SORVEX_CAMPO_OPCIONAL(std::string, rfc)
    SORVEX_CAMPO_OPCIONAL(std::string, pwd)
    SORVEX_CAMPO_OPCIONAL(std::string, uuid)
    template <class V> void visita(V& v) {
        v.texto("rfc", rfc, rfc_Specified);
        v.texto("pwd", pwd, pwd_Specified);
        v.texto("uuid", uuid, uuid_Specified);
    }
};

struct acuseSATResponse {
    static constexpr const char* nombreTipo = "acuseSATResponse";
    SORVEX_CAMPO_OPCIONAL(std::string, acuseSATResult)
    SORVEX_CAMPO_OPCIONAL(Bytes, acuse)
    template <class V> void visita(V& v) {
        v.texto("acuseSATResult", acuseSATResult, acuseSATResult_Specified);
        v.bytes("acuse", acuse, acuse_Specified);
    }
};

#undef SORVEX_CAMPO_OPCIONAL

// ---- Writing and reading body elements --------------------------------------------------------

namespace detalle {

struct Escritor {
    pugi::xml_node elemento;
    void texto(const char* nombre, const std::string& valor, bool especificado);
    void bytes(const char* nombre, const Bytes& valor, bool especificado);
    void fechaHora(const char* nombre, const db::Timestamp& valor);
    void entero(const char* nombre, int32_t valor);
};

struct Lector {
    pugi::xml_node elemento;
    void texto(const char* nombre, std::string& valor, bool& especificado);
    void bytes(const char* nombre, Bytes& valor, bool& especificado);
    void fechaHora(const char* nombre, db::Timestamp& valor);
    void entero(const char* nombre, int32_t& valor);
};

// A new element named `tipo` in the service namespace (declared as its default namespace), last
// child of `cuerpo`.
pugi::xml_node nuevoElemento(pugi::xml_node cuerpo, const char* tipo);
// The element named `tipo` (local name) in the service namespace: `nodo` itself or its first such
// child. None: ErrorTimbrado.
pugi::xml_node elementoDe(pugi::xml_node nodo, const char* tipo);

}  // namespace detalle

// Appends the message element of `mensaje` to `cuerpo` (a SOAP Body, or any element) and returns it.
template <class T>
pugi::xml_node EscribeMensaje(pugi::xml_node cuerpo, const T& mensaje) {
    detalle::Escritor escritor{detalle::nuevoElemento(cuerpo, T::nombreTipo)};
    T copia = mensaje;  // the visitor walks the fields by reference; the writer only reads them
    copia.visita(escritor);
    return escritor.elemento;
}

// Reads a message from its element, or from a body that holds it. Fields absent from the element keep
// their initial values (flags false).
template <class T>
T LeeMensaje(pugi::xml_node nodo) {
    T mensaje;
    detalle::Lector lector{detalle::elementoDe(nodo, T::nombreTipo)};
    mensaje.visita(lector);
    return mensaje;
}

// Standard Base64 back to bytes; blanks and line breaks are skipped. Anything else that is not Base64:
// ErrorTimbrado.
std::string base64Decode(std::string_view texto);

// Registers "TimbrarSoap" (namespace, "utf-8", document/literal, the SOAP action of each operation,
// "parameters" as the argument name of each) and the eight types, each in the service namespace with
// the literal-parameter option.
void registraTimbrarCD(RegistroSoap& registro);

}  // namespace sorvex::einvoice
