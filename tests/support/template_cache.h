#pragma once
// Test databases are copies of templates built once per build: test programs run in parallel, so the
// first one that needs a template builds it under an exclusive lock on a file beside it, and the
// others wait and use it. Templates sit in bin/test-templates.
#include <filesystem>
#include <functional>
#include <string>

namespace sorvex::testkit {

// The template named `name` (+ ".fdb"); `build` writes it at the path it is given when it is missing
// (the file is renamed into place only once `build` returned).
std::filesystem::path cachedTemplate(const std::string& name,
                                     const std::function<void(const std::filesystem::path&)>& build);

}  // namespace sorvex::testkit
