#pragma once
// The editable row set behind every grid of the configurator's article and variant dialogs: the rows
// of a query, a current row, the Browse/Edit/Insert states, the values the row had before the edit,
// and the hooks the dialogs hang their checks and list maintenance on. Insert, update and delete find
// the row by its id as it was read (the old id).
//
// A hook refuses by throwing schema::PostCancelado (its message already shown through the UI
// services, and the cell that should take the focus); the row then stays in editing with the user's
// values, and the set remembers the cell for the window. A hook and the write it precedes run under
// one savepoint: whatever the hook changed is taken back when the write is refused or fails. A text
// longer than its column never reaches the statement: the write fails with a message that names the
// column (its heading in `rotulos`) and how many characters it holds.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "configurator/schema/store_settings.h"
#include "platform/db/db.h"

namespace sorvex::articles {

using schema::FilaDatos;
using schema::PostCancelado;
using Parametros = std::vector<std::pair<std::string, db::Value>>;

// Runs `trabajo` under a savepoint of its own: a refusal or an error it raises takes back what it
// changed, then reaches the caller. Without an active transaction it only runs.
void enteroONada(db::Transaction& tr, const std::function<void()>& trabajo);

// The option switch of the article dialogs ("Todos los artículos" / "Un grupo de artículos"): sets
// `todos` and, with the transaction active, runs `aplica` whole or nothing; on a failure the flag goes
// back to the stored option and the error reaches the caller.
void cambiaOpcion(db::Transaction& tr, bool& todos, bool elegido, const std::function<void()>& aplica);

struct DefinicionConjunto {
    std::string select;             // with :NAME parameters, given to abre()
    std::string tabla;              // empty: read only
    std::string id;                 // the row id column
    std::vector<std::string> insertadas;    // columns of the insert (the id included)
    std::vector<std::string> actualizadas;  // columns of the update (by the old id)
    bool borra = true;              // rows may be deleted
};

class ConjuntoFilas {
public:
    enum class Estado { Consulta, Edicion, Insercion };

    ConjuntoFilas(db::Transaction& tr, DefinicionConjunto def) : tr_(tr), def_(std::move(def)) {}

    // Runs the select with these parameters; the first row becomes current.
    void abre(Parametros params = {});
    // Runs the select again with the last parameters, keeping the current row by its id.
    void refresca();
    void cierra();
    bool abierto() const { return abierto_; }

    size_t cuantas() const { return filas_.size(); }
    bool vacio() const { return filas_.empty(); }
    int actual() const { return actual_; }
    const FilaDatos& fila(size_t i) const { return filas_.at(i); }
    const std::vector<FilaDatos>& filas() const { return filas_; }
    // The current row (with the edit's values while editing). Throws on an empty set.
    FilaDatos& filaActual();
    // Values of the current row as they were read (before this edit).
    const FilaDatos& anterior() const { return anterior_; }
    Estado estado() const { return estado_; }
    bool editando() const { return estado_ != Estado::Consulta; }

    // Moves to another row; a pending edit is posted first (false when the post was refused).
    bool mueveA(int fila);
    void edita();
    // A new empty row after the current one, in Insercion.
    void inserta();
    // Sets a column of the current row, putting it in editing first.
    void pon(const std::string& columna, db::Value valor);
    // Posts the pending edit: the hooks, then insert or update. False when refused (the row stays in
    // editing). Other database errors reach the caller after errorDePost had its say.
    bool post();
    // Drops the pending edit.
    void cancela();
    // Deletes the current row (after antesDeBorrar). False when refused.
    bool borra();

    // The cell a refusal asked to focus ("" when none) and the refusal's message.
    const std::string& foco() const { return foco_; }
    const std::string& rechazo() const { return rechazo_; }

    // Hooks (each may throw PostCancelado to refuse).
    std::function<void(FilaDatos& fila, const FilaDatos& anterior, bool nueva)> antesDePost;
    std::function<void(const FilaDatos& fila)> despuesDePost;
    std::function<void(const FilaDatos& fila)> antesDeBorrar;
    // A database error of the insert or update: throw PostCancelado to turn it into a refusal, return
    // to let it reach the caller.
    std::function<void(const db::Error& error)> errorDePost;

    const DefinicionConjunto& definicion() const { return def_; }

    // What the user calls a column (its grid heading), for the messages that name it.
    std::map<std::string, std::string> rotulos;

private:
    // A text longer than its column is refused before the statement, naming the column and its length.
    void exigeLargos(const FilaDatos& fila, const std::vector<std::string>& columnas);
    void rechaza(const PostCancelado& p);
    void escribe(const FilaDatos& fila, bool nueva);

    db::Transaction& tr_;
    DefinicionConjunto def_;
    Parametros params_;
    std::vector<FilaDatos> filas_;
    int actual_ = -1;
    Estado estado_ = Estado::Consulta;
    FilaDatos anterior_;
    std::string foco_, rechazo_;
    bool abierto_ = false;
    std::map<std::string, int> largos_;  // declared lengths of the table's text columns, read at the first write
    bool largosLeidos_ = false;
};

}  // namespace sorvex::articles
