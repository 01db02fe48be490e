/*
 * Writes and reads the stamping service's SOAP message fields with pugixml, decodes Base64, and
 * registers the service's interface and message types. nuevoElemento creates a message element
 * that declares the service namespace as its default, and Escritor appends fields to it as
 * unprefixed children. When reading, elementoDe finds the message element by local name and
 * resolved namespace, and Lector then reads its fields by local name only. Malformed integers,
 * dates or Base64 raise ErrorTimbrado.
 */
#include "engine/einvoice/timbrar_cd.h"

#include <charconv>
#include <cstdio>

#include "engine/einvoice/registro_soap.h"
#include "shared/text_cleaning.h"

namespace sorvex::einvoice {
namespace {

std::string_view localDe(std::string_view nombre) {
    // Splits at the first ':', so "s:Body" gives "Body" and an unprefixed name is returned whole.
    const auto dos = nombre.find(':');
    return dos == std::string_view::npos ? nombre : nombre.substr(dos + 1);
}

// The namespace of an element from the declarations in scope.
std::string uriDe(pugi::xml_node elemento) {
    const std::string_view nombre = elemento.name();
    const auto dos = nombre.find(':');
    // An unprefixed element looks for a default declaration; a prefixed one looks for
    // xmlns:prefix.
    const std::string atributo =
        dos == std::string_view::npos ? std::string("xmlns") : "xmlns:" + std::string(nombre.substr(0, dos));
    // Walks outwards from the element, so the nearest declaration wins. The walk stops at the
    // document node, and with no declaration found the result is empty.
    for (pugi::xml_node n = elemento; n && n.type() == pugi::node_element; n = n.parent())
        if (const pugi::xml_attribute a = n.attribute(atributo.c_str())) return a.value();
    return {};
}

pugi::xml_node hijo(pugi::xml_node elemento, const char* nombre) {
    for (pugi::xml_node n : elemento.children())
        if (n.type() == pugi::node_element && localDe(n.name()) == nombre) return n;
    return {};
}

void agrega(pugi::xml_node elemento, const char* nombre, const std::string& valor) {
    // The fields are unqualified children of the message element, which declares the service
    // namespace as default: they take its namespace without a prefix.
    elemento.append_child(nombre).text().set(valor.c_str());
}

std::string xsdFechaHora(const db::Timestamp& t) {
    char texto[32];
    // Produces the fixed form YYYY-MM-DDThh:mm:ss with no fraction and no zone; snprintf keeps the
    // text inside the 32-byte buffer.
    std::snprintf(texto, sizeof texto, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return texto;
}

// xsd:dateTime with or without a fraction and a zone ("Z", "+hh:mm", "-hh:mm"); the clock time is kept
// as written.
db::Timestamp leeFechaHora(const char* campo, std::string_view texto) {
    std::string_view sinZona = texto;
    // A trailing Z is dropped without shifting the time.
    if (!sinZona.empty() && (sinZona.back() == 'Z' || sinZona.back() == 'z')) sinZona.remove_suffix(1);
    if (sinZona.size() > 6) {
        const std::string_view cola = sinZona.substr(sinZona.size() - 6);
        // A zone is recognized only when ':' is the fourth of the last six characters. This keeps
        // the trailing "-MM-DD" of a plain date from being taken as "-hh:mm".
        if ((cola[0] == '+' || cola[0] == '-') && cola[3] == ':') sinZona.remove_suffix(6);
    }
    const auto t = db::Timestamp::parse(sinZona);
    // The error names the field and gives the text as received, zone included.
    if (!t) throw ErrorTimbrado("Fecha y hora no válida en " + std::string(campo) + ": " + std::string(texto));
    return *t;
}

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    // '=' and any other character outside the alphabet give -1, which base64Decode rejects unless
    // the character is accepted padding.
    return -1;
}

}  // namespace

std::string base64Decode(std::string_view texto) {
    std::string limpio;
    // Blanks, tabs and line breaks anywhere are ignored, so line-wrapped Base64 decodes; empty
    // input decodes to empty text.
    for (char c : texto)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') limpio += c;
    // The length is counted after whitespace is removed, and a length that is not a multiple of
    // four cannot form complete quads.
    if (limpio.size() % 4 != 0) throw ErrorTimbrado("Texto Base64 no válido.");
    std::string out;
    for (size_t i = 0; i < limpio.size(); i += 4) {
        int v[4];
        int relleno = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = limpio[i + k];
            // '=' counts as padding only in the third or fourth place of the final quad; anywhere
            // else it reaches sextet and fails.
            if (c == '=' && i + 4 == limpio.size() && k >= 2) {
                v[k] = 0;
                ++relleno;
            } else {
                v[k] = sextet(c);
                // relleno > 0 rejects a data character after padding, as in "TW=E".
                if (v[k] < 0 || relleno > 0) throw ErrorTimbrado("Texto Base64 no válido.");
            }
        }
        // Four 6-bit values make 24 bits. For "TWE=" (19, 22, 4, padding 0) the block is 0x4D6100,
        // which gives "M" and "a"; the third byte is skipped because relleno is 1.
        const unsigned bloque = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out += static_cast<char>((bloque >> 16) & 0xFF);
        if (relleno < 2) out += static_cast<char>((bloque >> 8) & 0xFF);
        if (relleno < 1) out += static_cast<char>(bloque & 0xFF);
    }
    return out;
}

namespace detalle {

void Escritor::texto(const char* nombre, const std::string& valor, bool especificado) {
    // An unspecified optional field is left out of the message rather than written empty.
    if (especificado) agrega(elemento, nombre, valor);
}

void Escritor::bytes(const char* nombre, const Bytes& valor, bool especificado) {
    if (especificado) agrega(elemento, nombre, base64Encode(valor.datos));
}

// Dates and integers have no specified flag, so they are always written.
void Escritor::fechaHora(const char* nombre, const db::Timestamp& valor) {
    agrega(elemento, nombre, xsdFechaHora(valor));
}

void Escritor::entero(const char* nombre, int32_t valor) { agrega(elemento, nombre, std::to_string(valor)); }

void Lector::texto(const char* nombre, std::string& valor, bool& especificado) {
    // A missing element leaves both valor and especificado as the caller set them, so callers must
    // start them at their defaults.
    if (pugi::xml_node n = hijo(elemento, nombre)) {
        valor = n.text().get();
        especificado = true;
    }
}

void Lector::bytes(const char* nombre, Bytes& valor, bool& especificado) {
    if (pugi::xml_node n = hijo(elemento, nombre)) {
        valor.datos = base64Decode(n.text().get());
        especificado = true;
    }
}

void Lector::fechaHora(const char* nombre, db::Timestamp& valor) {
    // A missing date keeps the caller's value, while a present but invalid one throws.
    if (pugi::xml_node n = hijo(elemento, nombre)) valor = leeFechaHora(nombre, n.text().get());
}

void Lector::entero(const char* nombre, int32_t& valor) {
    pugi::xml_node n = hijo(elemento, nombre);
    if (!n) return;
    const std::string_view texto = n.text().get();
    int32_t leido = 0;
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), leido);
    // Rejects empty text, a '+' sign, leading blanks, trailing characters and values outside
    // int32_t.
    if (texto.empty() || error != std::errc() || fin != texto.data() + texto.size())
        throw ErrorTimbrado("Número entero no válido en " + std::string(nombre) + ": " + std::string(texto));
    valor = leido;
}

pugi::xml_node nuevoElemento(pugi::xml_node cuerpo, const char* tipo) {
    pugi::xml_node elemento = cuerpo.append_child(tipo);
    // The default namespace declaration is what places the unprefixed fields written by agrega in
    // the service namespace.
    elemento.append_attribute("xmlns").set_value(kTimbrarNamespace);
    return elemento;
}

pugi::xml_node elementoDe(pugi::xml_node nodo, const char* tipo) {
    auto esMensaje = [&](pugi::xml_node n) {
        return n.type() == pugi::node_element && localDe(n.name()) == tipo && uriDe(n) == kTimbrarNamespace;
    };
    // Accepts the node itself or one of its direct children, so a caller may pass either the
    // message element or its parent; deeper elements are not searched.
    if (esMensaje(nodo)) return nodo;
    for (pugi::xml_node n : nodo.children())
        if (esMensaje(n)) return n;
    throw ErrorTimbrado("El mensaje no contiene el elemento " + std::string(tipo) + " del servicio de timbrado.");
}

}  // namespace detalle

void registraTimbrarCD(RegistroSoap& registro) {
    InterfazSoap timbrar{.nombre = "TimbrarSoap",
                         .espacioNombres = kTimbrarNamespace,
                         .codificacion = "utf-8",
                         .documento = true,
                         .literal = true};
    for (const char* operacion : {"genera_dotnet", "genera_ut8", "saldo", "acuseSAT"})
        timbrar.operaciones.push_back(
            {operacion, operacion, std::string(operacion) + "Response", "parameters"});
    // Registering this interface name again replaces the earlier entry.
    registro.registraInterfaz(std::move(timbrar));
    for (const char* tipo : {genera_dotnet::nombreTipo, genera_dotnetResponse::nombreTipo, genera_ut8::nombreTipo,
                             genera_ut8Response::nombreTipo, saldo::nombreTipo, saldoResponse::nombreTipo,
                             acuseSAT::nombreTipo, acuseSATResponse::nombreTipo})
        registro.registraTipo({tipo, kTimbrarNamespace, true});
}

}  // namespace sorvex::einvoice
