#pragma once
// INI files read and written the way the Windows profile functions do, so a file shared with other
// programs (and edited by hand) keeps everything we do not write:
// - section and key names are matched without regard to case; the first match wins;
// - writing a key changes only that key's line; every other line (other keys with their case and
//   order, comments, blank lines, other sections) stays as it was;
// - a key missing from its section goes after the section's last line, a missing section at the end
//   of the file, and a missing file is created;
// - values are one line: line breaks in a value are dropped; blanks around a value are not part of
//   it, so a value with blanks at its ends, or wrapped in quotes, is written inside double quotes
//   (the quotes are taken off again when read, as the Windows reader does);
// - text on disk is ISO-8859-1 (the system's ANSI code page); the program passes UTF-8;
// - CRLF and LF files are read; the file is written with CRLF.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvex::ini {

// How a write leaves the file's permissions.
enum class FileAccess {
    Keep,       // an existing file keeps its mode; a new one gets the default (0666 less the umask)
    OwnerOnly,  // 0600, also for an existing file (files that hold passwords)
};

// The lines of one INI file in memory. Untouched lines are kept byte for byte.
class IniDocument {
public:
    IniDocument() = default;

    // Text as stored on disk (ISO-8859-1, CRLF or LF line ends).
    static IniDocument parse(std::string_view latin1Text);
    // Reads a file; a missing file gives an empty document. Throws std::runtime_error when the file
    // exists but cannot be read.
    static IniDocument load(const std::filesystem::path& file);

    // The value of section/key (UTF-8), or nothing when the section or key is missing.
    std::optional<std::string> find(std::string_view section, std::string_view key) const;
    std::string read(std::string_view section, std::string_view key, std::string_view defaultValue = {}) const;

    // Sets section/key to value (UTF-8). Throws std::invalid_argument for a section or key name that
    // could not be read back (empty, or holding a line break, '=' in a key, ']' in a section).
    void write(std::string_view section, std::string_view key, std::string_view value);

    // The file's text: ISO-8859-1, every line ended by CRLF.
    std::string text() const;

    // Writes the text to file: a new file is written beside it and renamed over it, so a reader never
    // sees half a file. Throws std::runtime_error with the reason when the file cannot be written.
    void save(const std::filesystem::path& file, FileAccess access = FileAccess::Keep) const;

private:
    std::vector<std::string> lines_;  // ISO-8859-1, without line ends
};

// One read or one write against the file, as the Windows profile functions do it.
std::string readString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                       std::string_view defaultValue = {});
void writeString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                 std::string_view value, FileAccess access = FileAccess::Keep);

}  // namespace sorvex::ini
