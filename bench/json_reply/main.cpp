// Reading store replies: the time and the peak memory, per MB of reply, of JsonValue::parse over two
// 5 MB replies. The first is a catalogue page the way the stores send them (products with variants,
// images and options); the second has the same size but is nested as deep as a reply may go, with
// long keys, the shape where the cost of a reader that keeps each value's place as text grows with the
// square of the depth. Each reply is parsed in a child process of its own, so that the peak resident
// size it reports (VmHWM) is that parse's alone, less the resident size just before it. Three rounds;
// judged (bench/verdict.h): the deep reply costs no more time and no more memory per MB than the
// catalogue page (at most 100 % of the catalogue's), the median round; a reply that fails to parse
// fails the run.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/stopwatch.h"
#include "bench/verdict.h"
#include "engine/connectors/common/json_reader.h"

using sorvex::engine::connectors::JsonError;
using sorvex::engine::connectors::JsonValue;

namespace {

constexpr size_t kTamano = 5u << 20;

std::string catalogo() {
    std::string s = "{\"products\":[";
    for (int p = 0; s.size() < kTamano; ++p) {
        const std::string id = std::to_string(7000000 + p);
        if (p) s += ',';
        s += "{\"id\":" + id + ",\"title\":\"Artículo de prueba número " + id +
             "\",\"body_html\":\"<p>Descripción larga del artículo, con sus medidas y su material.</p>\","
             "\"vendor\":\"Proveedor\",\"product_type\":\"Ropa\",\"handle\":\"articulo-" + id +
             "\",\"status\":\"active\",\"tags\":\"verano, algodón\",\"variants\":[";
        for (int v = 0; v < 4; ++v) {
            if (v) s += ',';
            s += "{\"id\":" + id + std::to_string(v) + ",\"product_id\":" + id + ",\"title\":\"Talla " +
                 std::to_string(v) + "\",\"price\":\"149.90\",\"sku\":\"SKU-" + id + "-" + std::to_string(v) +
                 "\",\"inventory_quantity\":" + std::to_string(v * 3) +
                 ",\"inventory_item_id\":" + id + std::to_string(v) + ",\"weight\":0.35,\"taxable\":true,"
                 "\"barcode\":null,\"option1\":\"" + std::to_string(v) + "\"}";
        }
        s += "],\"options\":[{\"name\":\"Talla\",\"values\":[\"0\",\"1\",\"2\",\"3\"]}],"
             "\"images\":[{\"id\":" + id + "9,\"src\":\"https://cdn.example.com/files/" + id + ".jpg\"}]}";
    }
    return s + "]}";
}

// 500 levels of objects under keys long enough to fill 5 MB.
std::string profunda() {
    constexpr int kNiveles = 500;
    const std::string llave(kTamano / kNiveles - 8, 'k');
    std::string s;
    for (int i = 0; i < kNiveles; ++i) s += "{\"" + llave + "\":";
    s += "1";
    s.append(kNiveles, '}');
    return s;
}

long kbDe(const char* campo) {
    std::ifstream f("/proc/self/status");
    std::string linea;
    while (std::getline(f, linea))
        if (linea.rfind(campo, 0) == 0) return std::stol(linea.substr(std::strlen(campo)));
    return 0;
}

// What one parse cost, per MB of reply.
struct Costo {
    double wall = 0, cpu = 0, memoria = 0;  // seconds and peak MB, per MB
    bool ok = false;
};

// Parses the reply `genera` makes in a child process, prints its line and gives its cost.
Costo mide(const char* nombre, std::string (*genera)()) {
    std::fflush(stdout);
    int tubo[2];
    if (pipe(tubo) != 0) return {};
    const pid_t hijo = fork();
    if (hijo == 0) {
        close(tubo[0]);
        const std::string texto = genera();
        const long antes = kbDe("VmRSS:");
        const sorvex::bench::Stopwatch reloj;
        std::string error;
        try {
            const JsonValue v = JsonValue::parse(texto);
        } catch (const JsonError& e) {
            error = e.what();
        }
        const sorvex::bench::Timing t = reloj.stop();
        const double mb = texto.size() / 1048576.0;
        const Costo c{t.wall / mb, t.cpu / mb, (kbDe("VmHWM:") - antes) / 1024.0 / mb, error.empty()};
        std::printf("%-10s %5.1f MB  %8.3f s/MB (CPU %8.3f s/MB)  %8.1f MB de memoria pico por MB%s%s\n", nombre, mb,
                    c.wall, c.cpu, c.memoria, error.empty() ? "" : "  ", error.c_str());
        std::fflush(stdout);
        const ssize_t escrito = write(tubo[1], &c, sizeof c);
        _exit(escrito == static_cast<ssize_t>(sizeof c) ? 0 : 1);
    }
    close(tubo[1]);
    Costo c;
    if (read(tubo[0], &c, sizeof c) != static_cast<ssize_t>(sizeof c)) c = {};
    close(tubo[0]);
    int estado = 0;
    waitpid(hijo, &estado, 0);
    return c;
}

}  // namespace

int main() {
    sorvex::bench::Verdict verdict("deep reply / catalogue page, time per MB", {100, true});
    const size_t memoria = verdict.add("deep reply / catalogue page, peak memory per MB", {100, true});
    for (int ronda = 1; ronda <= sorvex::bench::kRounds; ++ronda) {
        const Costo c = mide("catálogo", catalogo);
        const Costo p = mide("profunda", profunda);
        verdict.require(c.ok && p.ok, "a reply was not read");
        verdict.round(100 * p.wall / c.wall);
        verdict.round(100 * p.memoria / c.memoria, "", memoria);
    }
    return verdict.finish();
}
