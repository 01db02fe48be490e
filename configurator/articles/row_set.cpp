/*
 * Loads a query's rows into memory and keeps a current index, an edit state, and the row as it was
 * before the edit. Edits change only the in-memory row until post builds an INSERT or UPDATE from
 * the definition's column lists. The UPDATE finds the row by the id held in anterior_. post and
 * borra run their hooks and the statement under one savepoint from enteroONada, so a refusal also
 * takes back what the hook changed. abre must run before editing. pon calls edita, which starts an
 * insert when there is no current row.
 */
#include "configurator/articles/row_set.h"

#include <stdexcept>
#include <string>
#include <variant>

#include "configurator/articles/selection.h"
#include "configurator/schema/column_lengths.h"

namespace sorvex::articles {

// The parameters are kept for refresca. anterior_ starts as the first row, so a later update of
// that row binds its id as read.
void ConjuntoFilas::abre(Parametros params) {
    params_ = std::move(params);
    filas_.clear();
    db::Query q(tr_, def_.select);
    for (const auto& [nombre, valor] : params_) q.setParam(nombre, valor);
    q.execute();
    while (q.next()) {
        FilaDatos f;
        f.leeDe(q);
        filas_.push_back(std::move(f));
    }
    actual_ = filas_.empty() ? -1 : 0;
    estado_ = Estado::Consulta;
    anterior_ = actual_ >= 0 ? filas_[0] : FilaDatos{};
    abierto_ = true;
}

// The id is taken before abre replaces the rows. With no current row or no id column it is 0, and
// the first row stays current; so it does when the id is no longer found. For example, id 42 at
// index 3 before and at index 1 after sets actual_ to 1.
void ConjuntoFilas::refresca() {
    const int64_t id = actual_ >= 0 && !def_.id.empty() ? filas_[actual_].entero(def_.id) : 0;
    abre(params_);
    for (size_t i = 0; i < filas_.size(); ++i)
        if (id != 0 && filas_[i].entero(def_.id) == id) {
            actual_ = static_cast<int>(i);
            anterior_ = filas_[i];
        }
}

// A pending edit is dropped without cancela. The parameters stay, so a later refresca reruns the
// same select.
void ConjuntoFilas::cierra() {
    filas_.clear();
    actual_ = -1;
    estado_ = Estado::Consulta;
    abierto_ = false;
}

FilaDatos& ConjuntoFilas::filaActual() {
    if (actual_ < 0) throw std::logic_error("conjunto de filas vacío");
    return filas_[actual_];
}

// A pending edit is posted before the range check, so even an out-of-range move posts it. A
// refused post leaves the current row where it was.
bool ConjuntoFilas::mueveA(int fila) {
    if (editando() && !post()) return false;
    if (fila < 0 || fila >= static_cast<int>(filas_.size())) return false;
    actual_ = fila;
    anterior_ = filas_[fila];
    return true;
}

void ConjuntoFilas::edita() {
    if (editando()) return;
    if (actual_ < 0) {
        inserta();
        return;
    }
    anterior_ = filas_[actual_];
    estado_ = Estado::Edicion;
}

void ConjuntoFilas::inserta() {
    if (editando() && !post()) return;
    // The new row goes after the current one, or at the end of an empty set. With current row 2 of
    // 5, it lands at index 3 and becomes current.
    const size_t donde = actual_ < 0 ? filas_.size() : static_cast<size_t>(actual_) + 1;
    filas_.insert(filas_.begin() + static_cast<std::ptrdiff_t>(donde), FilaDatos{});
    actual_ = static_cast<int>(donde);
    anterior_ = FilaDatos{};
    estado_ = Estado::Insercion;
}

void ConjuntoFilas::pon(const std::string& columna, db::Value valor) {
    edita();
    filaActual().pon(columna, std::move(valor));
}

void ConjuntoFilas::rechaza(const PostCancelado& p) {
    foco_ = p.foco;
    rechazo_ = p.what();
}

// Column lengths are read from the schema once per set, at the first check. A read-only set (empty
// table) checks nothing.
void ConjuntoFilas::exigeLargos(const FilaDatos& fila, const std::vector<std::string>& columnas) {
    if (def_.tabla.empty()) return;
    if (!largosLeidos_) largos_ = schema::largosColumnas(tr_, def_.tabla);
    largosLeidos_ = true;
    schema::exigeLargos(largos_, rotulos, fila.valores(), columnas);
}

// Each column becomes a named parameter: {A, B} gives "INSERT INTO T (A, B) VALUES (:A, :B)".
// Columns the row lacks are bound as an empty db::Value. The UPDATE binds :OLD_<id> from
// anterior_, so a row whose id column was edited is still found.
void ConjuntoFilas::escribe(const FilaDatos& fila, bool nueva) {
    const auto& columnas = nueva ? def_.insertadas : def_.actualizadas;
    exigeLargos(fila, columnas);
    std::string sql;
    if (nueva) {
        std::string nombres, valores;
        for (const auto& c : columnas) {
            nombres += (nombres.empty() ? "" : ", ") + c;
            valores += (valores.empty() ? ":" : ", :") + c;
        }
        sql = "INSERT INTO " + def_.tabla + " (" + nombres + ") VALUES (" + valores + ")";
    } else {
        std::string sets;
        for (const auto& c : columnas) sets += (sets.empty() ? "" : ", ") + c + " = :" + c;
        sql = "UPDATE " + def_.tabla + " SET " + sets + " WHERE " + def_.id + " = :OLD_" + def_.id;
    }
    db::Query q(tr_, sql);
    for (const auto& c : columnas) q.setParam(c, fila.tiene(c) ? fila.valor(c) : db::Value{});
    if (!nueva) q.setParam("OLD_" + def_.id, anterior_.valor(def_.id));
    q.execute();
}

void enteroONada(db::Transaction& tr, const std::function<void()>& trabajo) {
    if (!tr.isActive()) {
        trabajo();
        return;
    }
    // Nested uses (a hook posting another set) take names of their own.
    static thread_local int profundidad = 0;
    const std::string punto = "ENTERO_O_NADA_" + std::to_string(++profundidad);
    struct Baja {
        int& p;
        ~Baja() { --p; }
    } baja{profundidad};
    tr.savepoint(punto);
    try {
        trabajo();
    } catch (...) {
        // The rollback is attempted only while the transaction is still active. Its own errors are
        // swallowed so that the original exception is the one rethrown.
        if (tr.isActive()) {
            try {
                tr.rollbackToSavepoint(punto);
                tr.releaseSavepoint(punto);
            } catch (const std::exception&) {
                // The first failure is the one the caller hears of.
            }
        }
        throw;
    }
    tr.releaseSavepoint(punto);
}

// The flag changes before anything is applied. Without an active transaction the change is kept
// and aplica does not run. If aplica throws, the flag is restored and the error is rethrown.
void cambiaOpcion(db::Transaction& tr, bool& todos, bool elegido, const std::function<void()>& aplica) {
    if (elegido == todos) return;
    todos = elegido;
    if (!tr.isActive()) return;
    try {
        enteroONada(tr, aplica);
    } catch (...) {
        todos = !elegido;
        throw;
    }
}

// The hook edits a copy of the row. On a refusal the copy is written back, so values the hook set
// stay, and the state stays in editing. Other exceptions leave the state in editing and the stored
// row without the hook's changes.
bool ConjuntoFilas::post() {
    if (!editando()) return true;
    foco_.clear();
    rechazo_.clear();
    const bool nueva = estado_ == Estado::Insercion;
    FilaDatos fila = filaActual();
    try {
        // A hook's list maintenance belongs to the row it was done for: when the write is refused
        // or fails, both go.
        enteroONada(tr_, [&] {
            // Before the checks too: their look-ups compare the typed text with the column.
            exigeLargos(fila, nueva ? def_.insertadas : def_.actualizadas);
            if (antesDePost) antesDePost(fila, anterior_, nueva);
            try {
                if (!def_.tabla.empty()) escribe(fila, nueva);
            } catch (const db::Error& e) {
                if (errorDePost) errorDePost(e);
                throw;
            }
        });
    } catch (const PostCancelado& p) {
        filaActual() = fila;  // what the check set stays with the user's values
        rechaza(p);
        return false;
    }
    // anterior_ takes the posted values, so the next update binds the id just written.
    filaActual() = fila;
    anterior_ = fila;
    estado_ = Estado::Consulta;
    // This hook runs after the savepoint was released, with the state already back in Consulta.
    if (despuesDePost) despuesDePost(fila);
    return true;
}

// A cancelled insert removes its row; if it was the last row, the row before it becomes current. A
// cancelled edit restores the row from anterior_.
void ConjuntoFilas::cancela() {
    if (estado_ == Estado::Insercion) {
        filas_.erase(filas_.begin() + actual_);
        if (actual_ >= static_cast<int>(filas_.size())) actual_ = static_cast<int>(filas_.size()) - 1;
    } else if (estado_ == Estado::Edicion) {
        filas_[actual_] = anterior_;
    }
    estado_ = Estado::Consulta;
    if (actual_ >= 0) anterior_ = filas_[actual_];
}

// A pending insert is only discarded, and a pending edit is cancelled first, so the delete uses
// the row as stored. After the delete, the next row becomes current, or the last row when the
// deleted one was at the end.
bool ConjuntoFilas::borra() {
    if (actual_ < 0) return false;
    if (estado_ == Estado::Insercion) {
        cancela();
        return true;
    }
    if (estado_ == Estado::Edicion) cancela();
    foco_.clear();
    rechazo_.clear();
    const FilaDatos fila = filas_[actual_];
    try {
        enteroONada(tr_, [&] {
            if (antesDeBorrar) antesDeBorrar(fila);
            if (!def_.tabla.empty()) {
                db::Query q(tr_, "DELETE FROM " + def_.tabla + " WHERE " + def_.id + " = :OLD_ID");
                q.setParam("OLD_ID", fila.valor(def_.id));
                q.execute();
            }
        });
    } catch (const PostCancelado& p) {
        rechaza(p);
        return false;
    }
    filas_.erase(filas_.begin() + actual_);
    if (actual_ >= static_cast<int>(filas_.size())) actual_ = static_cast<int>(filas_.size()) - 1;
    if (actual_ >= 0) anterior_ = filas_[actual_];
    return true;
}

}  // namespace sorvex::articles
