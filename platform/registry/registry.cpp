/*
 * Keeps a small case-insensitive store of string values under backslash-separated key paths in one
 * JSON file, read whole on every call and rewritten whole on every change. load parses the file
 * into a Tree keyed by folded path, merging keys and values whose names fold alike. Readers treat
 * a damaged file as empty, while every change goes through loadForChange, which throws instead, so
 * a damaged file is never overwritten. Changes edit the tree, and save writes it to a temporary
 * file beside the target, syncs it and renames it over the original; nothing is cached between
 * calls.
 */
#include "platform/registry/registry.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace sorvex::registry {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Case folding for names: ASCII letters and the Latin-1 letters (À..Þ, written in UTF-8 as C3 80..C3 9E).
std::string folded(std::string_view text) {
    // Works on bytes: A-Z gain 32, and after a C3 lead byte a continuation byte in 80..9E other
    // than 97 gains 0x20, so Ñ (C3 91) becomes ñ (C3 B1); 97 is the multiplication sign, which has
    // no lowercase. All other bytes pass through unchanged.
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = out[i];
        if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            const unsigned char next = out[i + 1];
            if (next >= 0x80 && next <= 0x9E && next != 0x97) out[i + 1] = static_cast<char>(next + 0x20);
            // The byte after C3 is skipped whether or not it changed, so it is never taken for a
            // lead byte; a C3 at the very end is left as is.
            ++i;
        }
    }
    return out;
}

// Splits on backslashes and drops empty pieces, so leading, trailing and doubled separators
// vanish: `\A\\B\` gives A and B, and an empty path gives no segments.
std::vector<std::string> segmentsOf(std::string_view path) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find('\\', pos);
        if (end == std::string_view::npos) end = path.size();
        if (end > pos) out.emplace_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

// Rejoins the first `count` segments with single backslashes; count must not exceed
// segments.size().
std::string joined(const std::vector<std::string>& segments, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += (i ? "\\" : "") + segments[i];
    return out;
}

// The Tree key for a path, so paths that differ only in case or separators share one entry.
std::string foldedPath(const std::vector<std::string>& segments, size_t count) {
    return folded(joined(segments, count));
}

struct Value {
    std::string name;
    std::string data;
};

struct Key {
    std::vector<std::string> segments;  // as first written
    std::vector<Value> values;          // in the order they were first written
};

// Stored keys by folded path. Ancestors of a stored key exist without an entry of their own.
using Tree = std::map<std::string, Key>;

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The errno text becomes the reason load reports for a damaged file.
    if (!in) throw std::runtime_error(std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// nullopt: the file exists but cannot be read or is not ours (damaged); an empty tree when it is missing.
std::optional<Tree> load(const fs::path& file, std::string* why = nullptr) {
    Tree tree;
    std::error_code ec;
    // An error from the exists check counts as a missing file.
    if (!fs::exists(file, ec)) return tree;
    try {
        const Json json = Json::parse(readAll(file));
        if (!json.is_object()) throw std::runtime_error("no es un objeto JSON");
        // Paths that fold alike merge into one Key with the first spelling; repeated value names
        // within it, again compared folded, keep the first spelling and take the last data.
        for (const auto& [path, values] : json.items()) {
            if (!values.is_object()) throw std::runtime_error("la clave " + path + " no es un objeto");
            const auto segments = segmentsOf(path);
            Key& key = tree.try_emplace(foldedPath(segments, segments.size()), Key{segments, {}}).first->second;
            for (const auto& [name, data] : values.items()) {
                if (!data.is_string()) throw std::runtime_error("el valor " + name + " no es texto");
                const std::string f = folded(name);
                auto same = std::find_if(key.values.begin(), key.values.end(),
                                         [&](const Value& v) { return folded(v.name) == f; });
                if (same == key.values.end()) key.values.push_back({name, data.get<std::string>()});
                else same->data = data.get<std::string>();
            }
        }
    } catch (const std::exception& error) {
        // Any parse or shape error, including non-text data, marks the whole file damaged instead
        // of loading part of it.
        if (why) *why = error.what();
        return std::nullopt;
    }
    return tree;
}

// A change must start from the full current content: saving a tree that lacks the unreadable part
// would lose it, so this throws instead.
Tree loadForChange(const fs::path& file) {
    std::string why;
    auto tree = load(file, &why);
    if (!tree) throw std::runtime_error("No se pudo leer el archivo de registro " + file.string() + ": " + why);
    return *tree;
}

void save(const fs::path& file, const Tree& tree) {
    Json json = Json::object();
    for (const auto& [f, key] : tree) {
        Json values = Json::object();
        // Tree order is by folded path, so the file lists keys sorted regardless of case;
        // ordered_json keeps that order and each key's value order.
        for (const auto& value : key.values) values[value.name] = value.data;
        json[joined(key.segments, key.segments.size())] = std::move(values);
    }
    // Two-space indent, non-ASCII left as UTF-8, and invalid UTF-8 replaced instead of making dump
    // throw.
    const std::string text = json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";

    const auto fail = [&](const std::string& what) {
        throw std::runtime_error("No se pudo guardar el archivo de registro " + file.string() + ": " + what);
    };
    std::error_code ec;
    // The folder is created on demand, and a failure here is reported before any temporary file
    // exists.
    fs::create_directories(file.parent_path(), ec);
    if (ec) fail(ec.message());
    // The temporary file sits in the same folder so the rename stays on one filesystem and
    // replaces the file in one step; mkstemp fills the six Xs with a unique suffix.
    std::string temp = (file.parent_path() / (file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) fail(std::strerror(errno));
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        // An interrupted write is retried, and a short write continues from where it stopped.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const std::string what = std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            fail(what);
        }
        written += static_cast<size_t>(n);
    }
    // fsync before rename makes the new content durable before it replaces the old; on any failure
    // the temporary file is removed so none is left beside the registry.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const std::string what = std::strerror(errno);
        ::unlink(temp.c_str());
        fail(what);
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        const std::string what = std::strerror(errno);
        ::unlink(temp.c_str());
        fail(what);
    }
}

// The spelling of the first `count` segments of `segments` as some stored key already has them,
// segment by segment; new segments keep the given spelling.
std::vector<std::string> existingSpelling(const Tree& tree, std::vector<std::string> segments) {
    // At each depth the first stored key in folded order that shares the folded prefix lends its
    // spelling of that segment, so writing software\x\NEW under a stored SOFTWARE\X gives
    // SOFTWARE\X\NEW.
    for (size_t depth = 1; depth <= segments.size(); ++depth) {
        const std::string prefix = foldedPath(segments, depth);
        for (const auto& [f, key] : tree) {
            if (key.segments.size() >= depth && foldedPath(key.segments, depth) == prefix) {
                segments[depth - 1] = key.segments[depth - 1];
                break;
            }
        }
    }
    return segments;
}

}  // namespace

fs::path defaultFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // An empty XDG_CONFIG_HOME counts as unset; without HOME the current directory is the base.
    if (xdg && *xdg) return fs::path(xdg) / "sorvex";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : ".") / ".config" / "sorvex";
}

// Only the path is kept; nothing is read or created until a call needs it.
Registry::Registry(fs::path folder) : file_(std::move(folder) / "registry.json") {}

std::optional<std::string> Registry::readString(std::string_view key, std::string_view name) const {
    const auto tree = load(file_);
    // A damaged file reads as absent, the same as a missing one.
    if (!tree) return std::nullopt;
    const auto segments = segmentsOf(key);
    const auto it = tree->find(foldedPath(segments, segments.size()));
    if (it == tree->end()) return std::nullopt;
    const std::string f = folded(name);
    for (const auto& value : it->second.values)
        if (folded(value.name) == f) return value.data;
    return std::nullopt;
}

// Reload, add or update, save: a rewritten value keeps the name spelling it was first written with
// and only its data changes.
void Registry::writeString(std::string_view key, std::string_view name, std::string_view data) {
    Tree tree = loadForChange(file_);
    const auto segments = existingSpelling(tree, segmentsOf(key));
    Key& stored = tree.try_emplace(foldedPath(segments, segments.size()), Key{segments, {}}).first->second;
    const std::string f = folded(name);
    auto same = std::find_if(stored.values.begin(), stored.values.end(),
                             [&](const Value& v) { return folded(v.name) == f; });
    if (same == stored.values.end()) stored.values.push_back({std::string(name), std::string(data)});
    else same->data = data;
    save(file_, tree);
}

// A child is any stored key deeper than `key` whose leading segments fold to its path; the next
// segment is its name, and the map drops case duplicates, keeping the first spelling seen, while
// sorting by folded name.
std::vector<std::string> Registry::subKeyNames(std::string_view key) const {
    const auto tree = load(file_);
    if (!tree) return {};
    const auto segments = segmentsOf(key);
    const std::string prefix = foldedPath(segments, segments.size());
    std::map<std::string, std::string> names;  // folded -> spelling, sorted regardless of case
    for (const auto& [f, stored] : *tree) {
        if (stored.segments.size() > segments.size() && foldedPath(stored.segments, segments.size()) == prefix) {
            const std::string& child = stored.segments[segments.size()];
            names.try_emplace(folded(child), child);
        }
    }
    std::vector<std::string> out;
    for (auto& [f, spelling] : names) out.push_back(spelling);
    return out;
}

// True when some stored key equals `key` or lies below it, so ancestors exist without entries of
// their own; an empty key exists whenever any key is stored.
bool Registry::keyExists(std::string_view key) const {
    const auto tree = load(file_);
    if (!tree) return false;
    const auto segments = segmentsOf(key);
    const std::string prefix = foldedPath(segments, segments.size());
    return std::any_of(tree->begin(), tree->end(), [&](const auto& entry) {
        const Key& stored = entry.second;
        return stored.segments.size() >= segments.size() && foldedPath(stored.segments, segments.size()) == prefix;
    });
}

// Only the exact key's entry is searched, and it stays even when its last value goes, so the key
// still exists afterwards.
bool Registry::deleteValue(std::string_view key, std::string_view name) {
    Tree tree = loadForChange(file_);
    const auto segments = segmentsOf(key);
    const auto it = tree.find(foldedPath(segments, segments.size()));
    if (it == tree.end()) return false;
    const std::string f = folded(name);
    auto& values = it->second.values;
    const auto same = std::find_if(values.begin(), values.end(), [&](const Value& v) { return folded(v.name) == f; });
    if (same == values.end()) return false;
    values.erase(same);
    save(file_, tree);
    return true;
}

// Removes the key's entry and every entry below it; ancestors with nothing else under them stop
// existing by themselves, and nothing is saved when nothing matched.
bool Registry::deleteKey(std::string_view key) {
    Tree tree = loadForChange(file_);
    const auto segments = segmentsOf(key);
    // An empty path would match every stored key.
    if (segments.empty()) return false;  // never the whole registry
    const std::string prefix = foldedPath(segments, segments.size());
    const auto removed = std::erase_if(tree, [&](const auto& entry) {
        const Key& stored = entry.second;
        return stored.segments.size() >= segments.size() && foldedPath(stored.segments, segments.size()) == prefix;
    });
    if (removed == 0) return false;
    save(file_, tree);
    return true;
}

}  // namespace sorvex::registry
