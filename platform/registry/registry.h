#pragma once
// Stand-in for the few machine registry keys the engine's small dialogs use (connection profiles,
// printer choice, module preferences): a JSON file in the user's configuration folder.
//
// Keys are paths such as "SOFTWARE\Ordaxis\Conexiones\Local" (backslash separated; leading and
// trailing backslashes and empty segments are ignored). Key and value names are matched without
// regard to case, as the readers spell them in mixed case; a name keeps the spelling it was first
// written with. A key exists once a value was written under it or under one of its sub-keys.
// Every change re-reads the file and replaces it atomically (temporary file + rename).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvex::registry {

// $XDG_CONFIG_HOME/sorvex, or ~/.config/sorvex when the variable is unset or empty.
std::filesystem::path defaultFolder();

class Registry {
public:
    // The file is `folder`/registry.json; the folder is created on the first write.
    explicit Registry(std::filesystem::path folder);

    const std::filesystem::path& file() const { return file_; }

    // The value's text; nullopt when the key or the value does not exist (or the file cannot be read).
    std::optional<std::string> readString(std::string_view key, std::string_view name) const;

    // Writes the value, creating the key when missing. Throws std::runtime_error (Spanish text) when the
    // file cannot be written, or when it exists but cannot be read, so that nothing in it is lost.
    void writeString(std::string_view key, std::string_view name, std::string_view data);

    // Names of the key's direct sub-keys, in alphabetical order regardless of case; empty when the key
    // does not exist.
    std::vector<std::string> subKeyNames(std::string_view key) const;

    bool keyExists(std::string_view key) const;

    // Removes the value; false when it did not exist. The key itself stays. Throws like writeString.
    bool deleteValue(std::string_view key, std::string_view name);

    // Removes the key with its values and all its sub-keys; false when it did not exist. A parent that
    // held nothing else stops existing with it. Throws like writeString.
    bool deleteKey(std::string_view key);

private:
    std::filesystem::path file_;
};

}  // namespace sorvex::registry
