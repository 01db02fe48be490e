#pragma once
// A grid over an editable row set, as the configurator's dialogs edit their tables: moving to another
// row posts the pending edit (a refusal keeps the user on the row, current and selected), and so does
// the focus leaving the grid for another control of its window (alSalirDeRejilla); Tab leaves the grid
// for the window's next control; Insert adds a row, Down on the last row appends one, Ctrl+Delete
// deletes the current row after the grid's own confirmation, Escape drops the pending edit. A refused
// post or delete keeps the row where it was, in editing, and hands the cell its check named to
// `alRechazar`. A database error no check catches is shown as an error box.
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <string>

#include "configurator/app/guarded_handler.h"
#include "configurator/app/row_set_model.h"
#include "platform/db/db.h"
#include "platform/ui/ui_services.h"

namespace sorvex::configurator::app {

class RejillaConjunto : public QTableView {
public:
    RejillaConjunto(articles::ConjuntoFilas& conjunto, std::vector<ColumnaRejilla> columnas, ui::UiServices& ui,
                    QWidget* padre = nullptr);

    ModeloConjunto* modelo() const { return modelo_; }
    articles::ConjuntoFilas& conjunto() { return modelo_->conjunto(); }

    // Rows may be added and deleted (the list grids only edit).
    bool altas = true;
    // A refusal's cell ("" when the check named none).
    std::function<void(const std::string& celda)> alRechazar;
    // How the pending edit is posted when the grid is left or a window's command asks (postea): by
    // default the set's post; a window whose rules post only some edits on leaving gives its own,
    // answering false when refused. Moving to another row always posts the row, as the set does.
    std::function<bool()> publica;

    // Shows the set as it is now (after the model changed it), keeping its current row.
    void refleja();
    // Posts the pending edit; false when refused. One check at a time: asked again while its own box is
    // up, or while a window or popup is over the grid, or until a refused row has the user back, it
    // refuses without a check or a box. A refusal takes the user back to the row's cell.
    bool postea();
    // Runs an action of the row set; a database error becomes an error box. False when it failed.
    bool protege(const std::function<bool()>& accion);

protected:
    // A cell's edit goes to the row set here; what the database refuses becomes an error box.
    void commitData(QWidget* editor) override;
    void keyPressEvent(QKeyEvent* evento) override;
    void currentChanged(const QModelIndex& actual, const QModelIndex& anterior) override;

private:
    void rechazado();
    // A check of the pending row (a post or a move), one at a time; see postea.
    bool compruebaFila(const std::function<bool()>& comprueba);
    ModeloConjunto* modelo_;
    ui::UiServices& ui_;
    bool moviendo_ = false;
    bool comprobando_ = false;
};

// A cell edited with a drop-down list of fixed entries: `opciones` gives the texts when the list
// opens, `elige` takes the row and the position of the entry picked.
class DelegadoLista : public QStyledItemDelegate {
public:
    DelegadoLista(std::function<QStringList()> opciones, std::function<void(int fila, int elegida)> elige,
                  QObject* padre = nullptr)
        : QStyledItemDelegate(padre), opciones_(std::move(opciones)), elige_(std::move(elige)) {}

    QWidget* createEditor(QWidget* padre, const QStyleOptionViewItem& opcion, const QModelIndex& indice) const override;
    void setEditorData(QWidget* editor, const QModelIndex& indice) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* modelo, const QModelIndex& indice) const override;

private:
    std::function<QStringList()> opciones_;
    std::function<void(int, int)> elige_;
};

}  // namespace sorvex::configurator::app

namespace sorvex::configurator::app {

// A typed cell whose text goes to `deja` (row, column, text) when the editor is left, in place of the
// model: the article cells resolve a key or a name there.
class DelegadoCelda : public QStyledItemDelegate {
public:
    // `teclas`, when given, also watches the keys of every editor (F4 opens a search there).
    DelegadoCelda(std::function<void(int fila, int columna, const QString& texto)> deja, QObject* teclas = nullptr,
                  QObject* padre = nullptr)
        : QStyledItemDelegate(padre), deja_(std::move(deja)), teclas_(teclas) {}
    QWidget* createEditor(QWidget* padre, const QStyleOptionViewItem& opcion, const QModelIndex& indice) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* modelo, const QModelIndex& indice) const override;

private:
    std::function<void(int, int, const QString&)> deja_;
    QObject* teclas_;
};

// Gives the focus back to a cell of `vista` once its editor has closed (a key or name that named no
// article keeps the user there), showing its tab again when the user had gone to another one. Until
// then the grid is on its way back: a post it is asked for meanwhile (the focus or the tab moving on
// in the same user action) is refused without a second check or box.
void vuelveACelda(QTableView* vista, int fila, int columna);
// Whether `vista` is on its way back to a refused cell.
bool volviendoACelda(const QTableView& vista);

// Reads `modelo`'s set again (`lee`; by default a plain reload), which resets the model and with it
// the view's current cell, then makes the cell on the set's current row current again, in the column
// the user was in: a refused post keeps the user on its row, and what is typed next goes there.
void recargaEnSuFila(QTableView& vista, ModeloConjunto& modelo, const std::function<void()>& lee = {});

// Whether a modal window other than `w`'s own (a box or a search over it) or a popup (a combo's list)
// is up: the focus then left for that window, not for another control of `w`'s window, and nothing is
// checked for it.
bool modalEncima(const QWidget& w);

// When the focus leaving a grid checks its row, for every grid: `sale` runs when the focus has gone
// from `vista` (or its cell editor) to another control of the grid's own window. Not for what the grid
// opened or what sits over the window (a combo's list or any popup, a box, the search, a file picker,
// another window), nor for no focus (the window closing or deactivated). It runs from the event loop
// after the focus moved, never inside the focus change, only when no modal window or popup is up
// then, and once for the focus moves of one user action. `sale` answers false when it refused the
// row (its check showed why): the user is taken back to the row, still pending in the grid's row set.
// Moving to another row and the window's own buttons check the row by their own paths.
void alSalirDeRejilla(QTableView* vista, std::function<bool()> sale);

// The article search of a key (`porClave`) or name cell, from `texto`: the chosen key or name, empty
// when cancelled.
using BuscaArticulo = std::function<std::string(bool porClave, const std::string& texto)>;

// F4 or the search button of an article's key or name cell of `vista` (`columnaNombre` searches by
// name, any other cell by key): an editor open in the cell is closed first, without committing it,
// then the cell's row is made the current one (`llega`; false when a refused post keeps the user on
// another row: its one box was shown, and nothing opens), the search opens with the cell's text (the
// editor's when one was open) and what it gives, empty when cancelled, goes to `deja` (by key or by
// name) at once; `deja` answers false when that named no article, and the focus stays in the grid.
// The search is `busca` when given, else the search window over `vista`'s window, reading in `tr`.
// Database errors reach the caller.
void buscaEnCelda(QAbstractItemView& vista, int columnaNombre, db::Transaction& tr, ui::UiServices& ui,
                  const std::function<bool(int fila)>& llega,
                  const std::function<bool(bool porClave, const std::string& elegido)>& deja,
                  const BuscaArticulo& busca = {});

}  // namespace sorvex::configurator::app
