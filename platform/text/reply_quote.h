#pragma once
// A store's reply, or any value from outside (a name, a key, a store's error message), quoted in a log
// line, a mail or an error text. A shop that answers with a whole page (an HTML error page, a PHP
// notice before megabytes of JSON) would otherwise put all of it into the event log, the stored run
// log and the window; a buyer name holding a line break would start a line of its own there.
#include <cstddef>
#include <string>
#include <string_view>

namespace sorvex::text {

// How many characters of a reply a log line quotes.
inline constexpr std::size_t kCitaRespuesta = 2000;

// `texto` with its first `limite` characters kept and, when it has more, " ... (N bytes)" after them,
// N being the size of the whole text in bytes. Characters are UTF-8 sequences, so a cut never splits
// one; a byte that starts no valid sequence (a Latin-1 reply) counts as one. Every control character
// kept (C0 and C1, DEL, and the Unicode line and paragraph separators) is shown as one space: a quoted
// value never breaks the line it stands in nor starts one of its own. The marker is ASCII, so the
// ISO8859-1 company database stores it as written.
std::string citaRespuesta(std::string_view texto, std::size_t limite = kCitaRespuesta);

// How many characters one line of a log, a mail or the window keeps: a reply quoted at kCitaRespuesta
// and the words around it fit whole, so the quote keeps its own size.
inline constexpr std::size_t kLineaRegistro = 2 * kCitaRespuesta;

// `texto` with every line (the text between CR or LF breaks, which stay as they are) longer than
// `limite` characters cut as citaRespuesta cuts it; the characters a line keeps stay as they are. The
// one bound of every stored or shown line, whatever built it: a line it already cut is left as it is,
// so passing a text through it twice changes nothing. A cut line is recognised by its marker as
// written now, by the one written before (" … (N bytes)", its ellipsis U+2026) and by that one as the ISO8859-1
// database stored it (" ? (N bytes)").
std::string acotaLineas(std::string texto, std::size_t limite = kLineaRegistro);

}  // namespace sorvex::text
