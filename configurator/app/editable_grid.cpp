#include "configurator/app/editable_grid.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPointer>
#include <QScopeGuard>
#include <QStyle>
#include <QTabWidget>

#include <algorithm>
#include <memory>

#include "configurator/app/search_dialog.h"

namespace sorvex::configurator::app {

RejillaConjunto::RejillaConjunto(articles::ConjuntoFilas& conjunto, std::vector<ColumnaRejilla> columnas,
                                 ui::UiServices& ui, QWidget* padre)
    : QTableView(padre), modelo_(new ModeloConjunto(conjunto, std::move(columnas), this)), ui_(ui) {
    setModel(modelo_);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    horizontalHeader()->setStretchLastSection(true);
    setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed);
    // Tab goes to the window's next control (in a cell editor it still moves to the next cell).
    setTabKeyNavigation(false);
    alSalirDeRejilla(this, [this] {
        postea();  // a refusal takes the user back itself
        return true;
    });
}

void RejillaConjunto::refleja() {
    moviendo_ = true;
    modelo_->sincroniza();
    const int fila = conjunto().actual();
    if (fila >= 0) setCurrentIndex(modelo_->index(fila, std::max(0, currentIndex().column())));
    moviendo_ = false;
}

bool RejillaConjunto::protege(const std::function<bool()>& accion) {
    bool hecho = false;
    conAviso(ui_, [&] { hecho = accion(); });
    refleja();
    return hecho;
}

void RejillaConjunto::rechazado() {
    if (alRechazar) alRechazar(conjunto().foco());
}

bool RejillaConjunto::compruebaFila(const std::function<bool()>& comprueba) {
    if (conjunto().editando() && (comprobando_ || volviendoACelda(*this) || modalEncima(*this))) return false;
    // Until the refusal has been handed on, what it sets off (a tab turned back) checks nothing again.
    comprobando_ = true;
    const auto fin = qScopeGuard([this] { comprobando_ = false; });
    const bool hecho = protege(comprueba);
    if (!hecho) {
        if (conjunto().editando()) vuelveACelda(this, conjunto().actual(), std::max(0, currentIndex().column()));
        rechazado();
    }
    return hecho;
}

bool RejillaConjunto::postea() {
    if (!conjunto().editando()) return true;
    return compruebaFila([this] { return publica ? publica() : conjunto().post(); });
}

void RejillaConjunto::commitData(QWidget* editor) {
    protege([&] {
        QTableView::commitData(editor);
        return true;
    });
}

void RejillaConjunto::currentChanged(const QModelIndex& actual, const QModelIndex& anterior) {
    QTableView::currentChanged(actual, anterior);
    if (moviendo_ || !actual.isValid() || actual.row() == conjunto().actual()) return;
    // The user stays on a row its check refused: the view goes back to the set's row at once, and the
    // way back (vuelveACelda) makes it the selected one again after the click or key that moved it.
    if (!compruebaFila([&] { return conjunto().mueveA(actual.row()); })) refleja();
}

void RejillaConjunto::keyPressEvent(QKeyEvent* evento) {
    const int tecla = evento->key();
    const bool ultima = conjunto().vacio() || conjunto().actual() == static_cast<int>(conjunto().cuantas()) - 1;
    if (altas && (tecla == Qt::Key_Insert || (tecla == Qt::Key_Down && ultima && evento->modifiers() == Qt::NoModifier))) {
        if (!protege([this] {
                conjunto().inserta();
                return conjunto().estado() == articles::ConjuntoFilas::Estado::Insercion;
            }))
            rechazado();
        return;
    }
    if (altas && tecla == Qt::Key_Delete && (evento->modifiers() & Qt::ControlModifier)) {
        if (!conjunto().vacio() && ui_.confirm("¿Eliminar el registro?") &&
            !protege([this] { return conjunto().borra(); }))
            rechazado();
        return;
    }
    if (tecla == Qt::Key_Escape && conjunto().editando()) {
        protege([this] {
            conjunto().cancela();
            return true;
        });
        return;
    }
    QTableView::keyPressEvent(evento);
}

QWidget* DelegadoLista::createEditor(QWidget* padre, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* lista = new QComboBox(padre);
    lista->addItems(opciones_());
    return lista;
}

void DelegadoLista::setEditorData(QWidget* editor, const QModelIndex& indice) const {
    auto* lista = static_cast<QComboBox*>(editor);
    lista->setCurrentIndex(lista->findText(indice.data(Qt::EditRole).toString()));
}

void DelegadoLista::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& indice) const {
    const auto* lista = static_cast<QComboBox*>(editor);
    // An empty choice takes nothing into the row.
    if (lista->currentIndex() < 0 || lista->currentText().trimmed().isEmpty()) return;
    elige_(indice.row(), lista->currentIndex());
}

}  // namespace sorvex::configurator::app

namespace sorvex::configurator::app {

QWidget* DelegadoCelda::createEditor(QWidget* padre, const QStyleOptionViewItem& opcion, const QModelIndex& indice) const {
    QWidget* editor = QStyledItemDelegate::createEditor(padre, opcion, indice);
    if (editor && teclas_) {
        editor->installEventFilter(teclas_);
        // The cell's button opens the search as F4 does.
        if (auto* linea = qobject_cast<QLineEdit*>(editor)) {
            QAction* boton = linea->addAction(linea->style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                              QLineEdit::TrailingPosition);
            boton->setObjectName(QStringLiteral("botonBusqueda"));
            boton->setToolTip(QStringLiteral("Buscar (F4)"));
            QObject::connect(boton, &QAction::triggered, linea, [linea] {
                QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
                QCoreApplication::sendEvent(linea, &f4);
            });
        }
    }
    return editor;
}

void DelegadoCelda::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& indice) const {
    const QByteArray propiedad = editor->metaObject()->userProperty().name();
    deja_(indice.row(), indice.column(), editor->property(propiedad.constData()).toString());
}

namespace {

// Closes the editor open in `celda`, without committing it, and gives its text (the cell's when none
// was open). For a search about to start from the cell (F4 or the cell's button): the search window
// takes the focus, and an editor left open would commit its half-typed text then, resolving it (and
// raising its boxes) while the search is still up, and be deleted under the code that waits for the
// search; the caller resolves the search's result itself, once.
QString cierraEdicionSinGuardar(QAbstractItemView& vista, const QModelIndex& celda) {
    QWidget* editor = celda.isValid() ? vista.indexWidget(celda) : nullptr;
    if (!editor) return celda.isValid() ? celda.data(Qt::EditRole).toString() : QString();
    const QByteArray propiedad = editor->metaObject()->userProperty().name();
    const QString texto = editor->property(propiedad.constData()).toString();
    // The view's own close: it takes the delegate's watch off the editor before hiding it, so the
    // focus leaving it commits nothing; the editor is deleted later, from this event loop.
    emit vista.itemDelegateForIndex(celda)->closeEditor(editor, QAbstractItemDelegate::NoHint);
    return texto;
}

bool dentroDe(const QWidget& vista, const QWidget* w) { return w && (w == &vista || vista.isAncestorOf(w)); }

}  // namespace

bool modalEncima(const QWidget& w) {
    const QWidget* modal = QApplication::activeModalWidget();
    return QApplication::activePopupWidget() || (modal && modal != w.window());
}

void alSalirDeRejilla(QTableView* vista, std::function<bool()> sale) {
    // Owned by the grid: a check queued when the window goes is dropped with it.
    auto* vigia = new QObject(vista);
    auto pendiente = std::make_shared<bool>(false);
    QObject::connect(qApp, &QApplication::focusChanged, vigia,
                     [vista, vigia, pendiente, sale = std::move(sale)](QWidget* antes, QWidget* ahora) {
                         if (*pendiente || !dentroDe(*vista, antes) || dentroDe(*vista, ahora)) return;
                         *pendiente = true;
                         // Where the focus went is read once the focus change is over: a popup, a box or
                         // a window opened by the same action has the focus by then.
                         QMetaObject::invokeMethod(
                             vigia,
                             [vista, pendiente, sale] {
                                 *pendiente = false;
                                 const QPointer<QWidget> foco = QApplication::focusWidget();
                                 if (!foco || dentroDe(*vista, foco) || foco->window() != vista->window() ||
                                     modalEncima(*vista))
                                     return;
                                 if (sale()) return;
                                 auto* modelo = dynamic_cast<ModeloConjunto*>(vista->model());
                                 if (modelo && modelo->conjunto().editando())
                                     vuelveACelda(vista, modelo->conjunto().actual(),
                                                  std::max(0, vista->currentIndex().column()));
                             },
                             Qt::QueuedConnection);
                     });
}

void buscaEnCelda(QAbstractItemView& vista, int columnaNombre, db::Transaction& tr, ui::UiServices& ui,
                  const std::function<bool(int fila)>& llega,
                  const std::function<bool(bool porClave, const std::string& elegido)>& deja,
                  const BuscaArticulo& busca) {
    const QModelIndex celda = vista.currentIndex();
    const bool porClave = !celda.isValid() || celda.column() != columnaNombre;
    // Closed before the row is reached: reaching it may refuse another row with a box, and an editor
    // still open under that box would commit its text to the refused row, checking it a second time.
    const std::string texto = cierraEdicionSinGuardar(vista, celda).toStdString();
    if (celda.isValid() && !llega(celda.row())) return;
    const QPointer<QAbstractItemView> sigue(&vista);
    const std::string elegido =
        busca ? busca(porClave, texto)
              : DialogoBusqueda::busca(porClave ? busquedaPorClave() : busquedaPorNombre(),
                                       porClave ? articles::BusquedaArticulo::Por::Clave
                                                : articles::BusquedaArticulo::Por::Nombre,
                                       tr, texto, ui, vista.window());
    if (!sigue) return;
    if (!deja(porClave, elegido)) vista.setFocus();
}

namespace {
const char* const kVolviendo = "volviendoACelda";
}

void recargaEnSuFila(QTableView& vista, ModeloConjunto& modelo, const std::function<void()>& lee) {
    const int columna = std::max(0, vista.currentIndex().column());
    if (lee)
        lee();
    else
        modelo.recarga();
    const int fila = modelo.conjunto().actual();
    if (fila >= 0 && fila < modelo.rowCount() && modelo.columnCount() > 0)
        vista.setCurrentIndex(modelo.index(fila, std::min(columna, modelo.columnCount() - 1)));
}

void vuelveACelda(QTableView* vista, int fila, int columna) {
    vista->setProperty(kVolviendo, true);
    QMetaObject::invokeMethod(
        vista, [vista, fila, columna] {
            // Made now: the grid may have been read again meanwhile.
            const QModelIndex celda = vista->model()->index(fila, columna);
            // The tab the user clicked gives way to the cell's own.
            for (QWidget* w = vista; w->parentWidget(); w = w->parentWidget())
                if (auto* pestanas = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget());
                    pestanas && pestanas->indexOf(w) >= 0)
                    pestanas->setCurrentWidget(w);
            vista->setProperty(kVolviendo, false);
            // An editor the refused action went on to open in another cell (Tab's move to the next
            // one) holds nothing typed yet: committing it would check the refused row a second time.
            if (const QModelIndex abierta = vista->currentIndex(); abierta.isValid() && abierta != celda)
                cierraEdicionSinGuardar(*vista, abierta);
            vista->setFocus();
            // Current and selected alike: the click or key that tried to leave the row selected the
            // one it went to after the refusal had moved the current cell back.
            vista->setCurrentIndex(celda);
        },
        Qt::QueuedConnection);
}

bool volviendoACelda(const QTableView& vista) { return vista.property(kVolviendo).toBool(); }

}  // namespace sorvex::configurator::app
