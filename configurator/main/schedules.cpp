/*
 * Keeps the articles' and documents' schedules in step with their frequency rows and hour rows,
 * all on the transaction of one TransaccionGrupo that receives Carga as its callback. Carga resets
 * the group, then loads or makes each schedule row, opens its hours and counts them. The grid
 * operations change hour rows and note which stored rows were edited. Guarda checks the minutes,
 * writes both rows and posts the pending hours inside one group save, and puts the in-memory state
 * back when that save fails.
 */
#include "configurator/main/schedules.h"

#include <charconv>

#include "shared/gencatid.h"

namespace sorvex::configurator {

// Only exactly 1 takes the singular; 0 and every other count take the plural, e.g. 0 gives "0
// sincronizaciones".
std::string TextoSincronizaciones(int64_t cuantas) {
    return std::to_string(cuantas) + (cuantas == 1 ? " sincronizacion" : " sincronizaciones");
}

bool ClicEnHoras(Horario& h) {
    h.gridHabilitado = h.aLasHoras;
    return h.aLasHoras;
}

bool SaleDeCada(Horario& h) {
    h.gridHabilitado = !h.cada;
    return !h.cada;
}

Frecuencias::Frecuencias(Principal& principal) : principal_(principal), grupo_(principal, [this] { Carga(); }) {}

void Frecuencias::cargaHorario(Horario& h) {
    // LeeFrecuencia yields nothing when the type has no row; the model then gets a new id from
    // GenCatId on this transaction and option M.
    if (auto f = schema::LeeFrecuencia(*grupo_.tr(), h.tipo)) {
        h.frecuencia = *f;
    } else {
        h.frecuencia = schema::Frecuencia();
        h.frecuencia.frecuenciaId = GenCatId(*grupo_.tr());
        h.frecuencia.tipo = h.tipo;
        h.frecuencia.opcion = "M";
    }
    // Only option M selects "cada"; any other stored option, such as H, selects the hours and
    // enables the grid.
    h.cada = h.frecuencia.opcion == "M";
    h.aLasHoras = !h.cada;
    h.gridHabilitado = h.aLasHoras;
    // A row with no stored minutes leaves the edit empty rather than showing 0.
    h.minutos = h.frecuencia.tiempo ? std::to_string(*h.frecuencia.tiempo) : std::string();
    // The hours dataset is rebuilt on the current transaction and opened for this id, and edit
    // marks from an earlier load are dropped because their indices no longer apply.
    h.horas = std::make_unique<schema::HorasFrecuencia>(*grupo_.tr());
    h.horas->abre(h.frecuencia.frecuenciaId);
    h.editadas.clear();
}

void Frecuencias::Carga() {
    grupo_.reinicia();  // the hours' datasets are made again on the transaction below
    cargaHorario(articulos);
    cargaHorario(pedidos);
    MuestraFrecuencias();
}

void Frecuencias::cuenta(Horario& h) {
    db::Query q(*grupo_.tr(), "SELECT COUNT(*) FROM ZELTAR_FRECUENCIAS_HORAS WHERE FRECUENCIA_ID = :FRECUENCIA_ID");
    q.setParam("FRECUENCIA_ID", h.frecuencia.frecuenciaId);
    q.execute();
    // A query that returns no row counts as 0.
    h.contador = TextoSincronizaciones(q.next() ? q.field(0).asInt() : 0);
}

void Frecuencias::MuestraFrecuencias() {
    // With no transaction, or one that is not active, the counters keep their previous text.
    if (!grupo_.tr() || !grupo_.tr()->isActive()) return;
    cuenta(articulos);
    cuenta(pedidos);
}

void Frecuencias::MuestraFrecuenciasPedidos() {
    if (!grupo_.tr() || !grupo_.tr()->isActive()) return;
    cuenta(pedidos);
}

void Frecuencias::exigeHoras(const Horario& h) const {
    if (!h.horas) throw std::runtime_error(std::string(textos::kSinConexionBase));
}

void Frecuencias::agregaHora(Horario& h, const std::string& hora) {
    exigeHoras(h);
    h.horas->agrega(hora);
}

void Frecuencias::cambiaHora(Horario& h, size_t indice, const std::string& hora) {
    exigeHoras(h);
    auto& fila = h.horas->filas.at(indice);
    // Typing the same hour is not an edit. Only stored rows are marked, because postHoras posts
    // every new row anyway.
    if (fila.hora == hora) return;
    fila.hora = hora;
    if (fila.almacenada) h.editadas.insert(indice);
}

void Frecuencias::eliminaHora(Horario& h, size_t indice) {
    exigeHoras(h);
    h.horas->elimina(indice);
    std::set<size_t> quedan;
    // Marks above the deleted row move down one place and the deleted row's mark is dropped, e.g.
    // edited {1, 3} minus row 1 gives {2}.
    for (size_t i : h.editadas)
        if (i != indice) quedan.insert(i > indice ? i - 1 : i);
    h.editadas = std::move(quedan);
}

void Frecuencias::postHoras(Horario& h) {
    exigeHoras(h);
    for (size_t i = 0; i < h.horas->filas.size(); ++i) {
        const auto& fila = h.horas->filas[i];
        // An empty new row is what a grid leaves behind when nothing was typed: it is dropped.
        if (!fila.almacenada && fila.hora.empty()) {
            // The decrement keeps the loop on the row that slid into position i.
            h.horas->elimina(i--);
            continue;
        }
        // A post that throws stops the loop, so later rows stay unposted and keep their marks.
        if (!fila.almacenada || h.editadas.count(i)) {
            h.horas->post(i, h.frecuencia.frecuenciaId, principal_.ui());
            h.editadas.erase(i);
        }
    }
}

void Frecuencias::guardaHorario(Horario& h) {
    // With neither option set, the stored option is kept.
    if (h.cada)
        h.frecuencia.opcion = "M";
    else if (h.aLasHoras)
        h.frecuencia.opcion = "H";
    if (h.minutos.empty()) {
        h.frecuencia.tiempo.reset();
    } else {
        int64_t minutos = 0;
        const auto [fin, ec] = std::from_chars(h.minutos.data(), h.minutos.data() + h.minutos.size(), minutos);
        // from_chars must consume the whole text: "12a" stops early, " 12" fails, and "-5" parses
        // but is rejected as negative.
        if (ec != std::errc() || fin != h.minutos.data() + h.minutos.size() || minutos < 0)
            throw std::runtime_error("'" + h.minutos + "' no es un número de minutos válido.");
        // TIEMPO is an INTEGER column.
        if (minutos > kMaximoMinutos)
            throw std::runtime_error("'" + h.minutos + "' no es un número de minutos válido; el máximo es " +
                                     std::to_string(kMaximoMinutos) + ".");
        h.frecuencia.tiempo = minutos;
    }
    schema::GuardaFrecuencia(*grupo_.tr(), h.frecuencia);
    postHoras(h);
}

bool Frecuencias::Guarda() {
    // Either schedule without hours means Carga never loaded it, so nothing is attempted.
    if (!articulos.horas || !pedidos.horas) {
        principal_.ui().information(std::string(textos::kErrorGuardar));
        return false;
    }
    // The rows as they were: a failed save leaves the model as the database has it.
    struct Antes {
        schema::Frecuencia frecuencia;
        std::vector<schema::FilaHora> filas;
        std::set<size_t> editadas;
    };
    auto toma = [](const Horario& h) { return Antes{h.frecuencia, h.horas->filas, h.editadas}; };
    auto repone = [](Horario& h, Antes& a) {
        h.frecuencia = std::move(a.frecuencia);
        h.horas->filas = std::move(a.filas);
        h.editadas = std::move(a.editadas);
    };
    // If guarda returns false, both schedules are put back, including the articles' schedule when
    // only the documents' schedule failed.
    Antes antesA = toma(articulos), antesP = toma(pedidos);
    const bool guardado = grupo_.guarda([this](db::Transaction&) {
        guardaHorario(articulos);
        guardaHorario(pedidos);
    });
    if (!guardado) {
        repone(articulos, antesA);
        repone(pedidos, antesP);
    }
    return guardado;
}

}  // namespace sorvex::configurator
