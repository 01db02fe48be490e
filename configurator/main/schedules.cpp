#include "configurator/main/schedules.h"

#include <charconv>

#include "configurator/main/general_params.h"
#include "shared/gencatid.h"

namespace sorvex::configurator {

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

Frecuencias::Frecuencias(Principal& principal) : principal_(principal) {
    principal.agregaCargador([this] { Carga(); });
    principal.agregaAlCerrar([this] { Cierra(); });
}

void Frecuencias::preparaTransaccion() {
    if (tr_ && generacion_ == principal_.generacion()) return;
    if (!principal_.conexion()) throw std::runtime_error("No hay conexión con la base de datos.");
    articulos.horas.reset();
    pedidos.horas.reset();
    tr_ = std::make_unique<db::Transaction>(*principal_.conexion(), opcionesTransaccion());
    generacion_ = principal_.generacion();
}

void Frecuencias::Cierra() {
    if (tr_ && tr_->isActive()) tr_->rollback();
}

void Frecuencias::cargaHorario(Horario& h) {
    if (auto f = schema::LeeFrecuencia(*tr_, h.tipo)) {
        h.frecuencia = *f;
    } else {
        h.frecuencia = schema::Frecuencia();
        h.frecuencia.frecuenciaId = GenCatId(*tr_);
        h.frecuencia.tipo = h.tipo;
        h.frecuencia.opcion = "M";
    }
    h.cada = h.frecuencia.opcion == "M";
    h.aLasHoras = !h.cada;
    h.gridHabilitado = h.aLasHoras;
    h.minutos = h.frecuencia.tiempo ? std::to_string(*h.frecuencia.tiempo) : std::string();
    h.horas = std::make_unique<schema::HorasFrecuencia>(*tr_);
    h.horas->abre(h.frecuencia.frecuenciaId);
    h.editadas.clear();
}

void Frecuencias::Carga() {
    preparaTransaccion();
    if (tr_->isActive()) tr_->rollback();
    tr_->start();
    cargaHorario(articulos);
    cargaHorario(pedidos);
    MuestraFrecuencias();
}

void Frecuencias::cuenta(Horario& h) {
    db::Query q(*tr_, "SELECT COUNT(*) FROM ZELTAR_FRECUENCIAS_HORAS WHERE FRECUENCIA_ID = :FRECUENCIA_ID");
    q.setParam("FRECUENCIA_ID", h.frecuencia.frecuenciaId);
    q.execute();
    h.contador = TextoSincronizaciones(q.next() ? q.field(0).asInt() : 0);
}

void Frecuencias::MuestraFrecuencias() {
    if (!tr_ || !tr_->isActive()) return;
    cuenta(articulos);
    cuenta(pedidos);
}

void Frecuencias::MuestraFrecuenciasPedidos() {
    if (!tr_ || !tr_->isActive()) return;
    cuenta(pedidos);
}

void Frecuencias::agregaHora(Horario& h, const std::string& hora) { h.horas->agrega(hora); }

void Frecuencias::cambiaHora(Horario& h, size_t indice, const std::string& hora) {
    auto& fila = h.horas->filas.at(indice);
    if (fila.hora == hora) return;
    fila.hora = hora;
    if (fila.almacenada) h.editadas.insert(indice);
}

void Frecuencias::eliminaHora(Horario& h, size_t indice) {
    h.horas->elimina(indice);
    std::set<size_t> quedan;
    for (size_t i : h.editadas)
        if (i != indice) quedan.insert(i > indice ? i - 1 : i);
    h.editadas = std::move(quedan);
}

void Frecuencias::postHoras(Horario& h) {
    for (size_t i = 0; i < h.horas->filas.size(); ++i) {
        const auto& fila = h.horas->filas[i];
        // An empty new row is what a grid leaves behind when nothing was typed: it is dropped.
        if (!fila.almacenada && fila.hora.empty()) {
            h.horas->elimina(i--);
            continue;
        }
        if (!fila.almacenada || h.editadas.count(i)) {
            h.horas->post(i, h.frecuencia.frecuenciaId, principal_.ui());
            h.editadas.erase(i);
        }
    }
}

void Frecuencias::guardaHorario(Horario& h) {
    if (h.cada)
        h.frecuencia.opcion = "M";
    else if (h.aLasHoras)
        h.frecuencia.opcion = "H";
    if (h.minutos.empty()) {
        h.frecuencia.tiempo.reset();
    } else {
        int64_t minutos = 0;
        const auto [fin, ec] = std::from_chars(h.minutos.data(), h.minutos.data() + h.minutos.size(), minutos);
        if (ec != std::errc() || fin != h.minutos.data() + h.minutos.size())
            throw std::runtime_error("'" + h.minutos + "' no es un número de minutos válido.");
        h.frecuencia.tiempo = minutos;
    }
    schema::GuardaFrecuencia(*tr_, h.frecuencia);
    postHoras(h);
}

bool Frecuencias::Guarda() {
    if (principal_.terminando() || !tr_) return false;
    if (!tr_->isActive()) tr_->start();  // committed by the last save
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
    Antes antesA = toma(articulos), antesP = toma(pedidos);
    try {
        tr_->savepoint("Guardar");
        guardaHorario(articulos);
        guardaHorario(pedidos);
        if (tr_->isActive()) tr_->commit();
        return true;
    } catch (const std::exception&) {
        try {
            if (tr_->isActive()) tr_->rollbackToSavepoint("Guardar");
        } catch (const std::exception&) {
        }
        repone(articulos, antesA);
        repone(pedidos, antesP);
        principal_.ui().information(std::string(textos::kErrorGuardar));
        return false;
    }
}

}  // namespace sorvex::configurator
