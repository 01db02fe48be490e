#pragma once
// A program of the build started as a child process, as a user starts it: this process's environment
// with some variables replaced (QT_QPA_PLATFORM=offscreen, ...), its standard output and error
// written to one file (or error to a second one), no arguments.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace sorvex::testkit {

// Starts `programa`; `entorno` holds "NAME=value" entries that replace the variables of those names.
// Standard error goes to `errores` when given, else to `salida` with standard output.
// Throws std::runtime_error when it cannot start.
pid_t lanzaPrograma(const std::string& programa, const std::vector<std::string>& entorno, const std::string& salida,
                    const std::string& errores = {});

// Waits up to `limite` for the child: true, with its wait status, when it ended.
bool esperaHijo(pid_t pid, std::chrono::milliseconds limite, int& estado);

}  // namespace sorvex::testkit
