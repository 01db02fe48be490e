#pragma once
// The schedule datasets of the configurator: the article ('A') and document ('P') schedules of
// ZELTAR_FRECUENCIAS and their fixed hours in ZELTAR_FRECUENCIAS_HORAS, with the hour rows' checks.
// Statements run in the caller's transaction (the schedules' group, trFrecuencias).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "configurator/schema/store_settings.h"
#include "platform/db/db.h"
#include "platform/ui/ui_services.h"

namespace sorvex::schema {

struct Frecuencia {
    int64_t frecuenciaId = 0;
    std::string tipo;    // 'A' articles, 'P' documents
    std::string opcion;  // 'H' fixed hours, else an interval
    std::optional<int64_t> tiempo;
    bool almacenada = false;
};

// The schedule row of one type; nullopt when the table has none.
std::optional<Frecuencia> LeeFrecuencia(db::Transaction& tr, const std::string& tipo);
// Writes TIPO, OPCION and TIEMPO (inserting the row when it is not stored; a new row needs its id).
void GuardaFrecuencia(db::Transaction& tr, Frecuencia& frecuencia);

struct FilaHora {
    int64_t frecuenciaHoraId = 0;
    int64_t frecuenciaId = 0;
    std::string hora;  // "HH:MM" as typed or read
    bool almacenada = false;
};

class HorasFrecuencia {
public:
    explicit HorasFrecuencia(db::Transaction& tr) : tr_(tr) {}

    void abre(int64_t frecuenciaId);
    std::vector<FilaHora> filas;

    // A new row at the end, not posted; returns its index.
    size_t agrega(const std::string& hora = {});
    // Check and post of one row: a new row gets a new id and the schedule's id, a stored one keeps
    // both. An hour that is not a time shows "La hora es incorrecta.", one the schedule has already
    // "La hora ya se encuentra registrada."; both throw PostCancelado and leave the row as it was.
    void post(size_t indice, int64_t frecuenciaIdDelHorario, ui::UiServices& ui);
    void elimina(size_t indice);

private:
    db::Transaction& tr_;
};

// "H:MM", "HH:MM" or "HH:MM:SS" with a real hour of the day, as "HH:MM:SS"; nullopt otherwise.
std::optional<std::string> NormalizaHora(const std::string& texto);

}  // namespace sorvex::schema
