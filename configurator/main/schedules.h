#pragma once
// The two run schedules of the General tab, without widgets: articles ('A', group "Artículos ") and
// documents ('P', group "Pedidos "), each "Sincronizar cada" n minutes or "Sincronizar a las
// siguientes horas" with its grid of hours, in the schedule transaction (trFrecuencias).
//
// A missing schedule row is made at load with a new id and option 'M', and exists only in the model
// until the first successful save. Hours are posted into trFrecuencias as the grid is left, so the
// counters under the grids count posted but uncommitted hours; a save commits them with both rows.
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "configurator/main/principal.h"
#include "configurator/schema/schedule_datasets.h"

namespace sorvex::configurator {

// The most minutes "Sincronizar cada" takes: what the schedule's INTEGER column holds.
inline constexpr int64_t kMaximoMinutos = 2147483647;

// "1 sincronizacion" (no accent), "n sincronizaciones".
std::string TextoSincronizaciones(int64_t cuantas);

struct Horario {
    explicit Horario(std::string tipo) : tipo(std::move(tipo)) {}
    std::string tipo;  // 'A' or 'P'
    schema::Frecuencia frecuencia;
    std::unique_ptr<schema::HorasFrecuencia> horas;
    std::set<size_t> editadas;  // stored hour rows changed and not posted yet

    // The controls.
    bool cada = true;       // "Sincronizar cada"
    bool aLasHoras = false; // "Sincronizar a las siguientes horas"
    std::string minutos;    // the minutes edit (TIEMPO)
    bool gridHabilitado = false;
    std::string contador = TextoSincronizaciones(0);
};

// The rules of the schedule options (they write nothing): clicking "Sincronizar a las siguientes horas"
// and leaving "Sincronizar cada" enable or disable the grid; true when the grid takes the focus.
bool ClicEnHoras(Horario& h);
bool SaleDeCada(Horario& h);

class Frecuencias {
public:
    // Registers its loader on the start-up model (after the store pages) and its closing.
    explicit Frecuencias(Principal& principal);

    Horario articulos{"A"};
    Horario pedidos{"P"};

    // CargaFrecuencias.
    void Carga();
    // GuardaFrecuencias: true when saved and committed; a failure shows "Error al guardar datos.".
    bool Guarda();
    void Cierra() { grupo_.Cierra(); }

    // Counts both schedules' hours into their counters (also on entering or leaving the articles' grid).
    void MuestraFrecuencias();
    // Counts the documents' hours (on entering or leaving the documents' grid).
    void MuestraFrecuenciasPedidos();

    // Throws "No hay conexión con la base de datos." when the schedule's hours were never loaded.
    void exigeHoras(const Horario& h) const;
    // The hours grid: a new row, a changed hour, a deleted row (deleted in trFrecuencias at once).
    // Each, and postHoras, first asks exigeHoras.
    void agregaHora(Horario& h, const std::string& hora = {});
    void cambiaHora(Horario& h, size_t indice, const std::string& hora);
    void eliminaHora(Horario& h, size_t indice);
    // Posts the grid's pending rows, as leaving the grid does; a bad or repeated hour shows its message
    // and throws schema::PostCancelado.
    void postHoras(Horario& h);

    db::Transaction* tr() { return grupo_.tr(); }

private:
    void cargaHorario(Horario& h);
    void guardaHorario(Horario& h);
    void cuenta(Horario& h);

    Principal& principal_;
    TransaccionGrupo grupo_;
};

}  // namespace sorvex::configurator
