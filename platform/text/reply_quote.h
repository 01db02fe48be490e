#pragma once
// A store's reply quoted in a log line, a mail or an error text. A shop that answers with a whole page
// (an HTML error page, a PHP notice before megabytes of JSON) would otherwise put all of it into the
// event log, the stored run log and the window.
#include <cstddef>
#include <string>
#include <string_view>

namespace sorvex::text {

// How many characters of a reply a log line quotes.
inline constexpr std::size_t kCitaRespuesta = 2000;

// `texto` unchanged when it has at most `limite` characters; else its first `limite` characters and
// " … (N bytes)", N being the size of the whole text in bytes. Characters are UTF-8 sequences, so a
// cut never splits one; a byte that starts no valid sequence (a Latin-1 reply) counts as one.
std::string citaRespuesta(std::string_view texto, std::size_t limite = kCitaRespuesta);

// How many characters one line of a log, a mail or the window keeps: a reply quoted at kCitaRespuesta
// and the words around it fit whole, so the quote keeps its own size.
inline constexpr std::size_t kLineaRegistro = 2 * kCitaRespuesta;

// `texto` with every line (the text between CR or LF breaks, which stay as they are) longer than
// `limite` characters cut as citaRespuesta cuts it. The one bound of every stored or shown line,
// whatever built it: a line it already cut is left as it is, so passing a text through it twice
// changes nothing.
std::string acotaLineas(std::string texto, std::size_t limite = kLineaRegistro);

}  // namespace sorvex::text
