/*
 * Reads and writes one schedule row of ZELTAR_FRECUENCIAS and keeps the hour rows of a schedule
 * from ZELTAR_FRECUENCIAS_HORAS in memory, where they are added, posted and deleted one at a time
 * by index. Each row's almacenada flag chooses between UPDATE and INSERT, and it turns true after
 * a read or a successful write. Ids of new rows come from GenCatId inside the same transaction.
 * Hours are checked and rewritten as "HH:MM:SS" by NormalizaHora before a post writes them. abre
 * replaces the list, so indices taken before it no longer apply.
 */
#include "configurator/schema/schedule_datasets.h"

#include <cctype>
#include <cstdio>

#include "shared/gencatid.h"

namespace sorvex::schema {

// There is no ORDER BY, so if several rows share the type, only the first one returned is read. A
// NULL TIEMPO leaves tiempo empty.
std::optional<Frecuencia> LeeFrecuencia(db::Transaction& tr, const std::string& tipo) {
    db::Query q(tr, "SELECT FRECUENCIA_ID, TIPO, OPCION, TIEMPO FROM ZELTAR_FRECUENCIAS WHERE TIPO = :TIPO");
    q.setParam("TIPO", tipo);
    q.execute();
    if (!q.next()) return std::nullopt;
    Frecuencia f;
    f.frecuenciaId = q.field(0).asInt();
    f.tipo = q.field(1).asString();
    f.opcion = q.field(2).asString();
    if (!q.field(3).isNull()) f.tiempo = q.field(3).asInt();
    f.almacenada = true;
    return f;
}

void GuardaFrecuencia(db::Transaction& tr, Frecuencia& f) {
    // An id of 0 means none was ever given. A row not yet stored but carrying a nonzero id is
    // inserted with that id.
    if (f.frecuenciaId == 0) f.frecuenciaId = GenCatId(tr);
    db::Query q(tr, f.almacenada ? "UPDATE ZELTAR_FRECUENCIAS SET TIPO = :TIPO, OPCION = :OPCION, TIEMPO = :TIEMPO "
                                   "WHERE FRECUENCIA_ID = :FRECUENCIA_ID"
                                 : "INSERT INTO ZELTAR_FRECUENCIAS (FRECUENCIA_ID, TIPO, OPCION, TIEMPO) "
                                   "VALUES (:FRECUENCIA_ID, :TIPO, :OPCION, :TIEMPO)");
    q.setParam("FRECUENCIA_ID", f.frecuenciaId);
    q.setParam("TIPO", f.tipo);
    q.setParam("OPCION", f.opcion);
    // An empty tiempo is written as NULL, so a value cleared in memory clears the column.
    if (f.tiempo)
        q.setParam("TIEMPO", *f.tiempo);
    else
        q.setNull("TIEMPO");
    q.execute();
    // After a successful write, a second call on the same struct updates the row instead of
    // inserting it again.
    f.almacenada = true;
}

// Reads up to three parts separated by ':'. Each part takes at most two digits; the first part may
// have one or two, the later ones exactly two. For example, "9:05" becomes "09:05:00", while
// "12:3", "12", "123:00", "12:00:" and an empty string all give nullopt.
std::optional<std::string> NormalizaHora(const std::string& texto) {
    int partes[3] = {0, 0, 0};
    int n = 0;
    size_t i = 0;
    while (n < 3) {
        size_t digitos = 0;
        int valor = 0;
        // The two-digit cap means that in "123:00" the third digit is left over. It then fails the
        // ':' check below.
        while (i < texto.size() && std::isdigit(static_cast<unsigned char>(texto[i])) && digitos < 2) {
            valor = valor * 10 + (texto[i] - '0');
            ++i;
            ++digitos;
        }
        if (digitos == 0 || (n > 0 && digitos != 2)) return std::nullopt;
        partes[n++] = valor;
        // Reaching the end of the text after a part is the only normal exit before three parts are
        // read. Missing seconds stay 0.
        if (i == texto.size()) break;
        if (texto[i] != ':') return std::nullopt;
        ++i;
    }
    // Catches text that goes on after a third part, such as "12:00:00:00", and a bare hour with no
    // minutes.
    if (i != texto.size() || n < 2) return std::nullopt;
    if (partes[0] > 23 || partes[1] > 59 || partes[2] > 59) return std::nullopt;
    // Each part is at most 99 because of the two-digit cap, so the output always fits.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", partes[0], partes[1], partes[2]);
    return std::string(buf);
}

// The rows come back ordered by hour, with the stored value cut to its first five characters to
// match the "HH:MM" form of typed rows. Rows added but never posted are dropped.
void HorasFrecuencia::abre(int64_t frecuenciaId) {
    filas.clear();
    db::Query q(tr_,
                "SELECT A.FRECUENCIA_HORA_ID, A.FRECUENCIA_ID, A.HORA FROM ZELTAR_FRECUENCIAS_HORAS A "
                "WHERE A.FRECUENCIA_ID = :FRECUENCIA_ID ORDER BY A.HORA");
    q.setParam("FRECUENCIA_ID", frecuenciaId);
    q.execute();
    while (q.next()) {
        FilaHora f;
        f.frecuenciaHoraId = q.field(0).asInt();
        f.frecuenciaId = q.field(1).asInt();
        f.hora = q.field(2).asString().substr(0, 5);
        f.almacenada = true;
        filas.push_back(f);
    }
}

// The new row has no id and is not stored, so post will give it ids and insert it.
size_t HorasFrecuencia::agrega(const std::string& hora) {
    FilaHora f;
    f.hora = hora;
    filas.push_back(f);
    return filas.size() - 1;
}

// at() throws std::out_of_range for a bad index before anything is written. All changes are made
// on the copy nueva, so when cancela throws, f keeps its old ids and flag and any generated id
// goes unused.
void HorasFrecuencia::post(size_t indice, int64_t frecuenciaIdDelHorario, ui::UiServices& ui) {
    FilaHora& f = filas.at(indice);
    auto cancela = [&](const std::string& texto) {
        ui.information(texto);
        throw PostCancelado(texto);
    };
    const auto hora = NormalizaHora(f.hora);
    if (!hora) cancela("La hora es incorrecta.");
    FilaHora nueva = f;
    if (nueva.frecuenciaHoraId == 0) {
        nueva.frecuenciaHoraId = GenCatId(tr_);
        nueva.frecuenciaId = frecuenciaIdDelHorario;
    }
    // The choice follows f.almacenada. A stored row keeps its own FRECUENCIA_ID, not
    // frecuenciaIdDelHorario.
    db::Query q(tr_, f.almacenada ? "UPDATE ZELTAR_FRECUENCIAS_HORAS SET FRECUENCIA_ID = :FRECUENCIA_ID, HORA = :HORA "
                                    "WHERE FRECUENCIA_HORA_ID = :FRECUENCIA_HORA_ID"
                                  : "INSERT INTO ZELTAR_FRECUENCIAS_HORAS (FRECUENCIA_HORA_ID, FRECUENCIA_ID, HORA) "
                                    "VALUES (:FRECUENCIA_HORA_ID, :FRECUENCIA_ID, :HORA)");
    q.setParam("FRECUENCIA_HORA_ID", nueva.frecuenciaHoraId);
    q.setParam("FRECUENCIA_ID", nueva.frecuenciaId);
    // The table gets the normalized text, while f.hora keeps what was typed. For example, "9:05"
    // is written as "09:05:00" but stays "9:05" in filas until the next abre.
    q.setParam("HORA", *hora);
    try {
        q.execute();
    } catch (const db::Error& error) {
        const std::string texto = error.what();
        if (texto.find("ZELTAR_FRECUENCIAS_HORAS_IDX1") != std::string::npos) cancela("La hora ya se encuentra registrada.");
        if (texto.find("conversion error") != std::string::npos) cancela("La hora es incorrecta.");
        throw;
    }
    nueva.almacenada = true;
    f = nueva;
}

// Only stored rows reach the database; a row that was never posted is just dropped. The rows after
// it move down one index.
void HorasFrecuencia::elimina(size_t indice) {
    if (filas.at(indice).almacenada) {
        db::Query q(tr_, "DELETE FROM ZELTAR_FRECUENCIAS_HORAS WHERE FRECUENCIA_HORA_ID = :ID");
        q.setParam("ID", filas[indice].frecuenciaHoraId);
        q.execute();
    }
    filas.erase(filas.begin() + static_cast<std::ptrdiff_t>(indice));
}

}  // namespace sorvex::schema
