#pragma once
// The built program "sorvex" started as a child process for tests: a copy of it in a folder of its own
// (it reads Conexion.ini beside itself), on Qt's offscreen platform, with its standard output and
// standard error kept in files. The child is killed if a test leaves it running.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shared/conexion_ini.h"
#include "tests/support/child_process.h"

namespace sorvex::engine::app::prueba {

class ProgramaSorvex {
public:
    explicit ProgramaSorvex(std::filesystem::path carpeta) : carpeta_(std::move(carpeta)) {
        std::filesystem::create_directories(carpeta_);
        std::filesystem::copy_file(std::filesystem::path(SORVEX_BINARY_DIR) / "bin" / "sorvex", carpeta_ / "sorvex",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    ~ProgramaSorvex() {
        if (pid_ > 0 && !termino_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ProgramaSorvex(const ProgramaSorvex&) = delete;
    ProgramaSorvex& operator=(const ProgramaSorvex&) = delete;

    const std::filesystem::path& carpeta() const { return carpeta_; }

    // Conexion.ini for a local database file: its folder and name.
    void conexion(const std::filesystem::path& base) {
        ConexionValues v;
        v.usuario = "SYSDBA";
        v.datos = base.parent_path().string() + "/";
        v.empresa = base.filename().string();
        v.lr = "L";
        v.tipoConexion = "TCP";
        conexion(v);
    }
    void conexion(const ConexionValues& v) { GuardaConexion(carpeta_ / "Conexion.ini", v); }

    // Starts the program offscreen; its registry stand-in lives in the test's folder. `entorno` holds
    // further "NAME=value" entries.
    void arranca(std::vector<std::string> entorno = {}) {
        entorno.push_back("QT_QPA_PLATFORM=offscreen");
        entorno.push_back("XDG_CONFIG_HOME=" + (carpeta_ / "config").string());
        pid_ = testkit::lanzaPrograma((carpeta_ / "sorvex").string(), entorno, (carpeta_ / "salida.txt").string(),
                                      (carpeta_ / "errores.txt").string());
    }

    pid_t pid() const { return pid_; }

    // Waits up to `limite` for the program to end; true with its wait status when it did.
    bool espera(std::chrono::milliseconds limite, int& estado) {
        if (!termino_ && testkit::esperaHijo(pid_, limite, estado_)) termino_ = true;
        if (termino_) estado = estado_;
        return termino_;
    }

    // True (with the wait status) once the program has ended.
    bool terminado(int& estado) {
        if (termino_) {
            estado = estado_;
            return true;
        }
        if (::waitpid(pid_, &estado_, WNOHANG) != pid_) return false;
        termino_ = true;
        estado = estado_;
        return true;
    }

    // True once the program has its own handler of `senal` (Linux: the "SigCgt" mask of /proc).
    bool manejaSenal(int senal) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string linea;
        while (std::getline(status, linea)) {
            if (!linea.starts_with("SigCgt:")) continue;
            const unsigned long long mascara = std::stoull(linea.substr(7), nullptr, 16);
            return (mascara >> (senal - 1)) & 1ULL;
        }
        return false;
    }

    std::string errores() const { return lee(carpeta_ / "errores.txt"); }

private:
    static std::string lee(const std::filesystem::path& archivo) {
        std::ifstream in(archivo, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path carpeta_;
    pid_t pid_ = 0;
    bool termino_ = false;
    int estado_ = 0;
};

}  // namespace sorvex::engine::app::prueba
