/*
 * Reruns the current gtest test in a child process, reads the log lines the child echoes and kills
 * it with SIGKILL at the first line that holds a marker. The parent calls runChild. The child,
 * recognised by isChild(), reads its settings with childValue and reports each line through
 * echoLine. Both sides share the tag that marks echoed lines and the environment variables that
 * carry the marker and the values. The child halts in pause() once it has echoed the marker line,
 * so nothing after that line runs, however slowly the parent reacts.
 */
#include "tests/support/child_run.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace sorvex::testkit {

namespace {

const char* const kHijo = "SORVEX_CHILD_RUN";
// The kill marker also starts with "SORVEX_CHILD_", so it is among the variables runChild strips
// from the environment it passes on.
const char* const kMarcador = "SORVEX_CHILD_KILL_AT";
// Echoed lines carry this tag so the parent can tell them apart from gtest's own output on the
// same stdout.
const std::string kEtiqueta = "@@sorvex-child@@ ";

std::string programaActual() {
    char buf[PATH_MAX];
    // readlink does not add a terminator, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) throw std::runtime_error("child run: /proc/self/exe unreadable");
    return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

bool isChild() { return std::getenv(kHijo) != nullptr; }

std::string childValue(const std::string& name) {
    const char* v = std::getenv(("SORVEX_CHILD_" + name).c_str());
    return v ? v : "";
}

void echoLine(const std::string& line) {
    std::string salida = kEtiqueta;
    // Newlines inside a line become spaces, so each call produces exactly one tagged line on the
    // pipe.
    for (char c : line) salida += c == '\n' ? ' ' : c;
    salida += '\n';
    size_t hecho = 0;
    while (hecho < salida.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, salida.data() + hecho, salida.size() - hecho);
        if (n < 0 && errno == EINTR) continue;
        // A failed or zero-length write abandons the rest of the line rather than looping.
        if (n <= 0) break;
        hecho += static_cast<size_t>(n);
    }
    const char* marcador = std::getenv(kMarcador);
    // An empty or missing marker never halts the child.
    if (marcador && *marcador && line.find(marcador) != std::string::npos) {
        for (;;) ::pause();  // the parent kills us here
    }
}

ChildRunResult runChild(const std::string& killAt, const std::map<std::string, std::string>& values,
                        std::chrono::seconds limit) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info) throw std::logic_error("runChild outside a test");
    const std::string programa = programaActual();
    const std::string filtro = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();

    std::vector<std::string> entorno;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        // The child runs one named test: a shard number inherited from CTest would filter it away.
        if (v.rfind("SORVEX_CHILD_", 0) != 0 && v.rfind("GTEST_", 0) != 0) entorno.push_back(v);
    }
    entorno.push_back(std::string(kHijo) + "=1");
    // The marker is passed even when empty, and echoLine then ignores it.
    entorno.push_back(std::string(kMarcador) + "=" + killAt);
    for (const auto& [nombre, valor] : values) entorno.push_back("SORVEX_CHILD_" + nombre + "=" + valor);
    std::vector<char*> envp;
    for (auto& v : entorno) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<char*> argv = {const_cast<char*>(programa.c_str()), const_cast<char*>(filtro.c_str()), nullptr};

    int tubo[2];
    if (::pipe(tubo) != 0) throw std::runtime_error("child run: pipe failed");
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    // The child's stdout becomes the pipe's write end, and both original descriptors are closed in
    // the child.
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&acciones, tubo[0]);
    posix_spawn_file_actions_addclose(&acciones, tubo[1]);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, programa.c_str(), &acciones, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acciones);
    ::close(tubo[1]);
    if (rc != 0) {
        ::close(tubo[0]);
        throw std::runtime_error("child run: spawn failed");
    }

    ChildRunResult resultado;
    std::string pendiente;
    const auto fin = std::chrono::steady_clock::now() + limit;
    bool abierto = true;
    while (abierto && !resultado.killed) {
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
        if (resta.count() <= 0) break;
        pollfd p{tubo[0], POLLIN, 0};
        const int listo = ::poll(&p, 1, static_cast<int>(resta.count()));
        if (listo < 0 && errno == EINTR) continue;
        // A poll timeout or error stops reading, and the child is then killed as past the limit.
        if (listo <= 0) break;
        char buf[4096];
        const ssize_t n = ::read(tubo[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            abierto = false;
            break;
        }
        // Reads may split lines, so bytes are kept until a newline completes a line. A last line
        // without a newline is never recorded.
        pendiente.append(buf, static_cast<size_t>(n));
        size_t fl;
        while ((fl = pendiente.find('\n')) != std::string::npos) {
            std::string linea = pendiente.substr(0, fl);
            pendiente.erase(0, fl + 1);
            if (linea.rfind(kEtiqueta, 0) != 0) continue;  // the child's own test output
            linea.erase(0, kEtiqueta.size());
            resultado.lines.push_back(linea);
            // Example: with killAt "Procesando venta #1101", the line is stored without its tag,
            // SIGKILL follows, and any lines still buffered are discarded.
            if (!killAt.empty() && linea.find(killAt) != std::string::npos) {
                ::kill(pid, SIGKILL);
                resultado.killed = true;
                break;
            }
        }
    }
    // When the pipe reached end of file, the child has closed its output, so it is waited for and
    // not killed.
    if (!resultado.killed && abierto) ::kill(pid, SIGKILL);  // past the limit
    ::close(tubo[0]);
    int estado = 0;
    while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
    // A killed child does not exit normally, so exitCode stays -1.
    if (WIFEXITED(estado)) resultado.exitCode = WEXITSTATUS(estado);
    return resultado;
}

}  // namespace sorvex::testkit
