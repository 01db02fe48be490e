/*
 * Starts a program of the build with posix_spawn and polls for its end. The child receives this
 * process's environment, with the entries named in `entorno` replaced. Its standard output goes to
 * a truncated file, and its standard error goes either to a second file or into the same one. The
 * caller starts the program with lanzaPrograma and then calls esperaHijo with the pid it gets
 * back.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace sorvex::testkit {

pid_t lanzaPrograma(const std::string& programa, const std::vector<std::string>& entorno, const std::string& salida,
                    const std::string& errores) {
    std::vector<std::string> variables;
    // An inherited variable is dropped when some entry of `entorno` begins with the same "NAME=",
    // so each name appears only once in the child's environment.
    for (char** e = environ; *e; ++e) {
        const std::string_view var(*e);
        bool reemplazada = false;
        for (const auto& nueva : entorno)
            if (var.starts_with(std::string_view(nueva).substr(0, nueva.find('=') + 1))) reemplazada = true;
        if (!reemplazada) variables.emplace_back(var);
    }
    variables.insert(variables.end(), entorno.begin(), entorno.end());
    std::vector<char*> envp;
    // The pointers refer into `variables`, which must stay alive and unchanged until posix_spawn
    // has copied them.
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    // File actions run in order: fd 1 is opened first, so the dup2 below copies the already opened
    // output file onto fd 2.
    posix_spawn_file_actions_addopen(&acciones, 1, salida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errores.empty())
        posix_spawn_file_actions_adddup2(&acciones, 1, 2);
    else
        posix_spawn_file_actions_addopen(&acciones, 2, errores.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* argv[] = {const_cast<char*>(programa.c_str()), nullptr};
    pid_t pid = 0;
    // The plain posix_spawn does not search PATH, so `programa` must be a path to the program.
    const int error = ::posix_spawn(&pid, programa.c_str(), &acciones, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&acciones);
    if (error != 0) throw std::runtime_error("No se pudo iniciar " + programa);
    return pid;
}

bool esperaHijo(pid_t pid, std::chrono::milliseconds limite, int& estado) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fin) {
        // With WNOHANG, waitpid returns 0 while the child still runs. A limit of zero or less
        // returns false without checking even once.
        if (::waitpid(pid, &estado, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace sorvex::testkit
