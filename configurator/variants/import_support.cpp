/*
 * Turns a store's reply bytes into parsed JSON and reads its members leniently: texts are trimmed,
 * whole numbers are accepted as JSON integers or digit strings, and lists only when they are
 * arrays. corridaPagina runs one page of work in a fresh transaction, committing it on success and
 * rolling it back and reporting on an exception.
 */
#include "configurator/variants/import_support.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <exception>

#include "platform/text/cp1252.h"
#include "platform/text/latin1.h"
#include "platform/text/trim.h"
#include "shared/text_cleaning.h"
#include "platform/text/characters.h"

namespace sorvex::variants::importacion {

json leeRespuesta(const std::string& bytes) {
    // Decoded once: the stores answer in UTF-8; a reply that is not is read byte by byte as Latin-1.
    std::string pagina = text::esUtf8Valido(bytes) ? bytes : text::latin1ToUtf8(bytes);
    LimpiarCadena(pagina);
    // Parsing with exceptions off returns a discarded value rather than throwing, so callers test
    // the result's kind instead of catching.
    return json::parse(pagina, nullptr, false);
}

std::string texto(const json& valor) {
    if (valor.is_null()) return {};
    if (valor.is_string()) return text::trim(valor.get_ref<const std::string&>());
    // Numbers and booleans come back as their JSON text, e.g. 12 gives "12" and true gives "true".
    if (valor.is_number() || valor.is_boolean()) return valor.dump();
    throw std::runtime_error("se esperaba un texto y se recibió " + std::string(valor.type_name()));
}

std::string texto(const json& objeto, const char* clave) {
    if (!objeto.is_object()) throw std::runtime_error("se esperaba un objeto con \"" + std::string(clave) + "\"");
    const auto it = objeto.find(clave);
    return it == objeto.end() ? std::string() : texto(*it);
}

std::optional<int64_t> entero(const json& valor) {
    if (valor.is_number_integer()) return valor.get<int64_t>();
    if (!valor.is_string()) return std::nullopt;
    const std::string s = text::trim(valor.get_ref<const std::string&>());
    int64_t n = 0;
    const auto [fin, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // Trailing text is rejected: " 12a " trims to "12a", from_chars reads 12 but stops before 'a',
    // so the result is nullopt; a value outside int64_t also fails through ec.
    if (s.empty() || ec != std::errc() || fin != s.data() + s.size()) return std::nullopt;
    return n;
}

const json* lista(const json& objeto, const char* clave) {
    if (!objeto.is_object()) return nullptr;
    const auto it = objeto.find(clave);
    return it != objeto.end() && it->is_array() ? &*it : nullptr;
}

bool corridaPagina(db::Transaction& tr, ui::UiServices& ui, const std::function<void()>& trabajo) {
    // Whatever a previous page left pending is discarded, so each page starts its own transaction.
    if (tr.isActive()) tr.rollback();
    tr.start();
    try {
        trabajo();
        if (tr.isActive()) tr.commit();
        return true;
    } catch (const std::exception& e) {
        if (tr.isActive()) tr.rollback();
        // The text shown is kPaginaFallida followed by the exception's message; false lets the
        // caller mark the run as failed.
        ui.information(kPaginaFallida + std::string(e.what()));
        return false;
    }
}

}  // namespace sorvex::variants::importacion
