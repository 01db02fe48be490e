/*
 * Keeps an INI file as a list of raw Latin-1 lines and answers each lookup or edit by rescanning
 * those lines, so any line not edited goes back out byte for byte. parse splits text into lines
 * and load feeds a file's bytes to it. find and write walk the lines, tracking whether the current
 * header names the wanted section. text joins the lines with CRLF, and save writes that text to a
 * temporary file that is renamed over the target. Names and values cross the API as UTF-8 and are
 * converted to Latin-1 before being compared or stored; matching folds case on the Latin-1 bytes.
 */
#include "platform/ini/ini_file.h"

#include "platform/text/latin1.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace sorvex::ini {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Only space and tab count as blanks, so any other control byte stays part of a name or value.
std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Case folding of ISO-8859-1 letters: ASCII and the accented capitals (but not the multiplication sign).
unsigned char fold(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    // Latin-1 capitals in this range sit 32 below their small letters, as ASCII letters do, so one
    // offset serves both ranges.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    return c;
}

bool sameName(std::string_view a, std::string_view b) {
    // Folding never changes the byte count, so names of different length cannot match.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// "[name]" gives name; any other line nothing.
std::optional<std::string_view> sectionOf(std::string_view line) {
    line = trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    line.remove_prefix(1);
    // Text after the first ']' is ignored, and a header without ']' uses the rest of the line: "[
    // A ]x" and "[A" both give "A".
    if (const auto end = line.find(']'); end != std::string_view::npos) line = line.substr(0, end);
    return trim(line);
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

// "key = value" gives both trimmed; comments, headers and lines without a key give nothing.
std::optional<KeyLine> keyOf(std::string_view line) {
    const auto t = trim(line);
    // A line starting with '[' is never a key, even without ']', because sectionOf already claims
    // it as a header.
    if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
    // The first '=' splits the line, so "k=a=b" gives key "k" and value "a=b".
    const auto eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const auto key = trim(t.substr(0, eq));
    if (key.empty()) return std::nullopt;
    return KeyLine{key, trim(t.substr(eq + 1))};
}

bool isQuote(char c) { return c == '"' || c == '\''; }

// Both ends must be the same quote character, so a lone quote or "'x\"" is kept as it is.
bool wrappedInQuotes(std::string_view v) { return v.size() >= 2 && isQuote(v.front()) && v.front() == v.back(); }

std::string_view unquote(std::string_view v) { return wrappedInQuotes(v) ? v.substr(1, v.size() - 2) : v; }

// The text to put after "key=" so that reading it back gives value exactly.
std::string encodeValue(std::string_view utf8) {
    std::string oneLine;
    oneLine.reserve(utf8.size());
    for (const char c : utf8)
        if (c != '\r' && c != '\n') oneLine.push_back(c);
    std::string v = text::utf8ToLatin1(oneLine);
    // Quotes are added whenever trimming or unquoting on read would change the value: " a " is
    // written as "\" a \"", and "'x'" as "\"'x'\"" so that the read strips only the outer pair.
    if (!v.empty() && (isBlank(v.front()) || isBlank(v.back()) || wrappedInQuotes(v))) v = '"' + v + '"';
    return v;
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

std::string sectionName(std::string_view utf8) {
    const auto name = trim(utf8);
    // The name is trimmed the way the reader trims it. It is refused when the reader could not
    // find it again, because a line break would split it and ']' would end the header early.
    if (name.empty() || hasLineBreak(name) || name.find(']') != std::string_view::npos)
        throw std::invalid_argument("Nombre de sección no válido en archivo INI: \"" + std::string(utf8) + "\"");
    return text::utf8ToLatin1(name);
}

std::string keyName(std::string_view utf8) {
    const auto name = trim(utf8);
    // A '=' in a key would split the line at the wrong place, and a leading ';' or '[' would make
    // the line read as a comment or a header.
    if (name.empty() || hasLineBreak(name) || name.find('=') != std::string_view::npos || name.front() == ';' ||
        name.front() == '[')
        throw std::invalid_argument("Nombre de clave no válido en archivo INI: \"" + std::string(utf8) + "\"");
    return text::utf8ToLatin1(name);
}

std::string errnoText() { return std::strerror(errno); }

}  // namespace

// Each '\n' ends a line and one '\r' before it is dropped, so "[A]\nk=1\n" and "[A]\r\nk=1\r\n"
// both give ["[A]", "k=1"]. A final line end adds no empty line, and empty text gives no lines.
IniDocument IniDocument::parse(std::string_view text) {
    IniDocument doc;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        doc.lines_.emplace_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return doc;
}

IniDocument IniDocument::load(const std::filesystem::path& file) {
    const auto fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file reads as empty, which lets writeString create it; any other open failure
        // throws.
        if (errno == ENOENT) return {};
        throw std::runtime_error("No se pudo leer el archivo " + file.string() + ": " + errnoText());
    }
    std::string content;
    char buffer[8192];
    for (;;) {
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR) continue;
            // errno is captured before close, which may overwrite it.
            const auto why = errnoText();
            ::close(fd);
            throw std::runtime_error("No se pudo leer el archivo " + file.string() + ": " + why);
        }
        content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return parse(content);
}

// Every section with the requested name is searched, not only the first, so a key under a later
// "[a]" is found; the first matching key line wins. Invalid names throw here just as in write.
std::optional<std::string> IniDocument::find(std::string_view section, std::string_view key) const {
    const auto sec = sectionName(section);
    const auto k = keyName(key);
    bool inSection = false;
    for (const auto& line : lines_) {
        if (const auto name = sectionOf(line)) {
            inSection = sameName(*name, sec);
        } else if (inSection) {
            if (const auto kv = keyOf(line); kv && sameName(kv->key, k))
                return text::latin1ToUtf8(unquote(kv->value));
        }
    }
    return std::nullopt;
}

std::string IniDocument::read(std::string_view section, std::string_view key, std::string_view defaultValue) const {
    if (auto v = find(section, key)) return std::move(*v);
    return std::string(defaultValue);
}

void IniDocument::write(std::string_view section, std::string_view key, std::string_view value) {
    const auto sec = sectionName(section);
    const auto k = keyName(key);
    const auto v = encodeValue(value);

    bool inSection = false;
    // Only the first matching section is tracked, because a missing key is added there even when
    // later sections share its name.
    enum { NotSeen, Inside, Passed } first = NotSeen;  // the first section with this name
    size_t insertAfter = 0;                            // its last non-blank line
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (const auto name = sectionOf(lines_[i])) {
            inSection = sameName(*name, sec);
            if (first == Inside) first = Passed;
            if (inSection && first == NotSeen) {
                first = Inside;
                insertAfter = i;
            }
        } else if (inSection) {
            // A matching key in any section with this name is replaced in place, and the scan
            // ends.
            if (const auto kv = keyOf(lines_[i]); kv && sameName(kv->key, k)) {
                // Blanks around the key and the '=' are not kept, so "  Datos = x" becomes
                // "Datos=y".
                lines_[i] = std::string(kv->key) + "=" + v;  // the key keeps the spelling it has in the file
                return;
            }
            // Blank lines do not move insertAfter, so a new key lands before the blanks that
            // separate the next section. For ["[A]","k=1","","[B]"], insertAfter stays at 1 and
            // the key goes in at index 2.
            if (first == Inside && !trim(lines_[i]).empty()) insertAfter = i;
        }
    }
    if (first != NotSeen) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAfter + 1), k + "=" + v);
    } else {
        // A missing section is appended together with its key, which also covers an empty
        // document.
        lines_.push_back("[" + sec + "]");
        lines_.push_back(k + "=" + v);
    }
}

// Every line, the last one included, gets CRLF, so an LF file or one without a final line end
// comes back with CRLF throughout.
std::string IniDocument::text() const {
    std::string out;
    for (const auto& line : lines_) {
        out += line;
        out += "\r\n";
    }
    return out;
}

void IniDocument::save(const std::filesystem::path& file, FileAccess access) const {
    const auto fail = [&](const std::string& why) {
        return std::runtime_error("No se pudo escribir el archivo " + file.string() + ": " + why);
    };
    // Replace the file a link points to, not the link.
    std::error_code ec;
    std::filesystem::path target = file;
    // If symlink_status fails, the status reports no link and the path is used as given.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec))) {
        // Resolving the link makes the rename replace the file it points to; renaming onto the
        // link path itself would replace the link with a plain file.
        target = std::filesystem::weakly_canonical(file, ec);
        if (ec) throw fail(ec.message());
    }

    std::optional<mode_t> mode;
    if (access == FileAccess::OwnerOnly) {
        mode = S_IRUSR | S_IWUSR;
    } else if (struct stat st{}; ::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    }

    // A new file beside the target (same file system, so the rename is atomic).
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        // The pid and the attempt number make clashes unlikely. O_EXCL turns a clash into EEXIST,
        // which moves on to the next number, up to attempt 100; after that any failure throws.
        tmp = target.string() + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(attempt);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.value_or(0666));
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) throw fail(errnoText());
    }
    // Returns the exception for the caller to throw, after closing and removing the temporary file
    // so a failed save leaves nothing behind.
    const auto abandon = [&](const std::string& why) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail(why);
    };
    // The mode given to open is reduced by the umask, so fchmod sets the exact mode; otherwise a
    // kept 0666 would become 0644 under umask 022.
    if (mode && ::fchmod(fd, *mode) != 0) throw abandon(errnoText());
    const auto content = text();
    for (size_t done = 0; done < content.size();) {
        // write may accept fewer bytes than asked, so the loop resumes from done until every byte
        // is written.
        const auto n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw abandon(errnoText());
        }
        done += static_cast<size_t>(n);
    }
    // The data reaches the disk before the rename, so the name never points at content that is
    // still pending.
    if (::fsync(fd) != 0) throw abandon(errnoText());
    // After a failed close the descriptor is already gone, so abandon, which closes it again, is
    // not used here.
    if (::close(fd) != 0) {
        const auto why = errnoText();
        ::unlink(tmp.c_str());
        throw fail(why);
    }
    // The rename replaces the target in one step, so a reader sees either the old file or the new
    // one.
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        const auto why = errnoText();
        ::unlink(tmp.c_str());
        throw fail(why);
    }
}

std::string readString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                       std::string_view defaultValue) {
    // Each call loads the file again, so it sees changes made by others since the last call.
    return IniDocument::load(file).read(section, key, defaultValue);
}

void writeString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                 std::string_view value, FileAccess access) {
    // The whole file is read, changed in memory and saved whole; lines that are not written stay
    // as they were read.
    auto doc = IniDocument::load(file);
    doc.write(section, key, value);
    doc.save(file, access);
}

}  // namespace sorvex::ini
