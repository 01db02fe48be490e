/*
 * Qt windows over the variant models. The editor dialog shows header boxes, attribute and value
 * grids when the descriptor is complete, and a detail grid; every edit, key and button goes to the
 * `EditorVariante` model, and `refresca` then reads the model back into the widgets. The list
 * dialog runs its commands the same way, and runs the import and the "Vincular" pass under
 * `CorridaVentana`, which keeps the commands off and refuses a close until the run ends.
 * `AbreListaVariantes` builds the list and editor models on the main connection, wires the store
 * imports, and has the list open a modal editor window on each open or new row. Each window's
 * `done` rolls its model back through `Cierra`.
 */
#include "configurator/app/variant_dialogs.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "configurator/app/connection_watch.h"
#include "configurator/app/editable_grid.h"
#include "configurator/app/picture_dialogs.h"
#include "configurator/app/search_dialog.h"
#include "configurator/articles/selection.h"
#include "configurator/schema/column_lengths.h"
#include "configurator/rest/rest_helpers.h"
#include "configurator/variants/import_amazon.h"
#include "configurator/variants/import_prestashop.h"
#include "configurator/variants/import_shopify.h"
#include "configurator/variants/import_woocommerce.h"

namespace sorvex::configurator::app {

namespace {

// Converts a model string for Qt; `fromStdString` reads the bytes as UTF-8.
QString q(const std::string& s) { return QString::fromStdString(s); }

// Maps the model's detail columns to grid columns. Only the key and name columns get the third
// flag set; these are the two columns whose left cells the delegate resolves into an article.
std::vector<ColumnaRejilla> rejilla(const std::vector<articles::ColumnaLista>& columnas) {
    std::vector<ColumnaRejilla> v;
    for (const auto& c : columnas) v.push_back({c.campo, c.titulo, c.campo == "CLAVE_ARTICULO" || c.campo == "ARTICULO"});
    return v;
}

// The model is reparented to the view, so the view's deletion also deletes the model. The object
// name is what `findChild` looks up in the tests.
QTableView* vista(const char* nombre, ModeloConjunto* modelo, QWidget* padre) {
    auto* v = new QTableView(padre);
    v->setObjectName(QString::fromLatin1(nombre));
    modelo->setParent(v);
    v->setModel(modelo);
    v->horizontalHeader()->setStretchLastSection(true);
    // Tab goes to the window's next control (in a cell editor it still moves to the next cell).
    v->setTabKeyNavigation(false);
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Editor

VentanaEditorVariante::VentanaEditorVariante(variants::EditorVariante& modelo, QWidget* padre)
    : QDialog(padre), m_(modelo) {
    // `at` throws for an editor type that has no entry in this map; each of the six types has a
    // window name here.
    const auto& d = m_.descriptor();
    static const std::map<variants::TipoEditor, const char*> nombres = {
        {variants::TipoEditor::Shopify, "TfmVariantes"},       {variants::TipoEditor::WooCommerce, "TfmVarianteWC"},
        {variants::TipoEditor::Portal, "TfmVariantesVistaB2B"}, {variants::TipoEditor::MercadoLibre, "TfmVarianteML"},
        {variants::TipoEditor::PrestaShop, "TfmVariantePS"},    {variants::TipoEditor::Amazon, "TfmVarianteAmazon"}};
    setObjectName(QString::fromLatin1(nombres.at(d.tipo)));
    setWindowTitle(q(d.titulo));
    auto* raiz = new QVBoxLayout(this);

    auto* cab = new QHBoxLayout();
    cab->addWidget(new QLabel(QStringLiteral("Nombre:"), this));
    nombre_ = new QLineEdit(this);
    nombre_->setObjectName(QStringLiteral("dbeNomVariante"));
    // Only complete descriptors post the header, so for the others the name is shown but cannot be
    // edited.
    nombre_->setReadOnly(!d.completo);
    cab->addWidget(nombre_, 1);
    // The second box exists only when the descriptor names a header column; its object name
    // depends on whether that column is SKU.
    if (!d.columnaEncabezado.empty()) {
        cab->addWidget(new QLabel(q(d.etiquetaEncabezado), this));
        extra_ = new QLineEdit(this);
        extra_->setObjectName(d.columnaEncabezado == "SKU" ? QStringLiteral("DBEdit1") : QStringLiteral("dbeProveedor"));
        cab->addWidget(extra_, 1);
    }
    raiz->addLayout(cab);
    // Both boxes share this post, so leaving either one writes both texts into the current header
    // row before `saleDeEncabezado`. An incomplete editor, or a header set with no row, posts
    // nothing.
    auto enviaEncabezado = [this] {
        if (!m_.descriptor().completo || m_.encabezado.vacio()) return;
        m_.encabezado.pon("NOMBRE", nombre_->text().toStdString());
        if (extra_) m_.encabezado.pon(m_.descriptor().columnaEncabezado, extra_->text().toStdString());
        m_.saleDeEncabezado();
    };
    // The post runs through the model's ui services, as every handler here does, so a failure
    // surfaces there and not in Qt's event loop.
    conectaConAviso(nombre_, &QLineEdit::editingFinished, this, m_.ui(), enviaEncabezado);
    if (extra_) conectaConAviso(extra_, &QLineEdit::editingFinished, this, m_.ui(), enviaEncabezado);

    if (d.completo) {
        auto* ops = new QHBoxLayout();
        auto* ga = new QGroupBox(QStringLiteral("Atributos:"), this);
        auto* la = new QVBoxLayout(ga);
        // The value grid's title starts as "Sin atributo" and is replaced by `tituloValores` once
        // an attribute is chosen.
        modAtributos_ = new ModeloConjunto(m_.atributos, {{"NOMBRE", "Nombre", true}});
        atributos_ = vista("dbgAtributos", modAtributos_, ga);
        la->addWidget(atributos_);
        auto* gv = new QGroupBox(QStringLiteral("Valores:"), this);
        auto* lv = new QVBoxLayout(gv);
        modValores_ = new ModeloConjunto(m_.valores, {{"NOMBRE", "Sin atributo", true}});
        valores_ = vista("dbgValores", modValores_, gv);
        lv->addWidget(valores_);
        ops->addWidget(ga);
        ops->addWidget(gv);
        raiz->addLayout(ops);
        // The filter handles Insert on these two grids; see `eventFilter`.
        atributos_->installEventFilter(this);
        valores_->installEventFilter(this);
        // Leaving the attribute or the value grid for another control of this window posts its row and
        // reads the grids again.
        alSalir(atributos_, [this] { return m_.saleDeAtributos(); });
        alSalir(valores_, [this] { return m_.saleDeValores(); });
        connect(atributos_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex& actual) {
                    // A move to the row the model already holds does nothing, so putting the view
                    // back on the model's row does not choose the attribute again.
                    if (actual.isValid() && actual.row() != m_.atributos.actual()) {
                        conAviso(m_.ui(), [&] { m_.eligeAtributo(actual.row()); });
                        // Choosing an attribute changes which values belong in the grid and the
                        // title they show under, so the column is renamed and the grid is read
                        // again.
                        modValores_->setColumnas({{"NOMBRE", m_.tituloValores(), true}});
                        modValores_->recarga();
                    }
                });
    }

    raiz->addWidget(new QLabel(QStringLiteral("Variantes:"), this));
    // The detail grid keeps to one row at a time, as the other grids: moving to another row posts the
    // pending one, and a refusal keeps the user on it. Leaving the grid posts it where the store's
    // editor does.
    detalle_ = new RejillaConjunto(m_.detalle, {}, m_.ui(), this);
    detalle_->setObjectName(QStringLiteral("dbgDetVariantes"));
    detalle_->altas = false;
    detalle_->publica = [this] { return m_.saleDeDetalle(); };
    modDetalle_ = detalle_->modelo();
    // The filter handles F4 in this grid.
    detalle_->installEventFilter(this);
    raiz->addWidget(detalle_, 1);
    // A key or name typed into a cell is resolved to its article when the cell is left, on its own
    // row; one that names no article, or whose row is refused, keeps the user on the cell.
    detalle_->setItemDelegate(new DelegadoCelda(
        [this](int fila, int columna, const QString& texto) {
            const auto& columnas = m_.columnasDetalle();
            // A column index outside the model's current columns is ignored. The grid can show a
            // layout the model has since changed.
            if (columna < 0 || columna >= static_cast<int>(columnas.size())) return;
            const std::string campo = columnas[static_cast<size_t>(columna)].campo;
            bool hecho = true;
            conAviso(m_.ui(), [&] {
                // The edited row is made current first; if `mueveA` refuses to leave the pending
                // row, neither look-up runs.
                hecho = m_.detalle.actual() == fila || m_.detalle.mueveA(fila);
                if (hecho && campo == "CLAVE_ARTICULO") hecho = m_.saleDeClave(texto.toStdString());
                if (hecho && campo == "ARTICULO") hecho = m_.saleDeNombre(texto.toStdString());
            });
            // Back to the row refused, in the cell left.
            if (!hecho) vuelveACelda(detalle_, m_.detalle.actual(), columna);
        },
        nullptr, detalle_));
    conectaConAviso(detalle_, &QTableView::doubleClicked, this, m_.ui(), [this] { m_.dobleClicDetalle(); });
    // The note is shown only to editors whose descriptor enables pictures.
    if (d.imagenes) {
        auto* nota = new QLabel(QStringLiteral("Nota: Dar doble clic sobre el artículo para agregar el URL de las "
                                               "imágenes que se deseen agregar al producto por variante. "),
                                this);
        nota->setObjectName(QStringLiteral("Label5"));
        nota->setWordWrap(true);
        raiz->addWidget(nota);
    }

    auto* botones = new QHBoxLayout();
    botones->addStretch(1);
    auto* guardar = new QPushButton(QStringLiteral("Guardar"), this);
    guardar->setObjectName(QStringLiteral("Button1"));
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelar->setObjectName(QStringLiteral("Button2"));
    botones->addWidget(guardar);
    botones->addWidget(cancelar);
    raiz->addLayout(botones);
    // Calls the member `guardar`; the local pointer named `guardar` shadows it inside the
    // constructor.
    connect(guardar, &QPushButton::clicked, this, [this] { this->guardar(); });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);

    // The model's look-up hooks open the search dialog over this window, on the editor's own
    // transaction. The test replaces `buscaClave` after `muestra` to capture the text instead.
    m_.buscaClave = [this](const std::string& texto) {
        return DialogoBusqueda::busca(busquedaPorClave(), articles::BusquedaArticulo::Por::Clave, m_.transaccion(),
                                      texto, m_.ui(), this);
    };
    m_.buscaNombre = [this](const std::string& texto) {
        return DialogoBusqueda::busca(busquedaPorNombre(), articles::BusquedaArticulo::Por::Nombre, m_.transaccion(),
                                      texto, m_.ui(), this);
    };
    // Fixed starting size; the detail grid takes the extra height (stretch 1).
    resize(760, 560);
}

VentanaEditorVariante::~VentanaEditorVariante() {
    // The header boxes and the grids outlive this object's own part while the dialog tears them down:
    // leaving a header box then must not post the header of a window that is going.
    nombre_->disconnect(this);
    if (extra_) extra_->disconnect(this);
    // Nor must a detail cell's editor, committed as the grid goes, resolve its text in this window.
    detalle_->setItemDelegate(nullptr);
}

void VentanaEditorVariante::muestra() {
    // The model loads first: the column lengths and `refresca` below read what `Muestra` loaded.
    m_.Muestra();
    // The header boxes hold no more than their columns: a longer title or vendor cannot be typed.
    const auto limita = [this](QLineEdit* caja, const std::string& columna) {
        // A length of 0 leaves the box without a limit.
        if (const int largo = schema::largoColumna(m_.transaccion(), m_.descriptor().tablas.encabezado, columna))
            caja->setMaxLength(largo);
    };
    limita(nombre_, "NOMBRE");
    if (extra_) limita(extra_, m_.descriptor().columnaEncabezado);
    refresca();
    // Focus starts in the name box even when that box is read-only.
    nombre_->setFocus();
}

void VentanaEditorVariante::refresca() {
    // With no header row the boxes keep whatever text they had.
    if (!m_.encabezado.vacio()) {
        const auto& f = m_.encabezado.filaActual();
        nombre_->setText(q(f.texto("NOMBRE")));
        if (extra_) extra_->setText(q(f.texto(m_.descriptor().columnaEncabezado)));
    }
    // Setting the columns reads the grid again too.
    if (modAtributos_) {
        recargaEnSuFila(*atributos_, *modAtributos_);
        recargaEnSuFila(*valores_, *modValores_, [this] { modValores_->setColumnas({{"NOMBRE", m_.tituloValores(), true}}); });
    }
    // The detail columns are rebuilt on every refresh, so a change to the attributes shows up as
    // new columns here.
    recargaEnSuFila(*detalle_, *modDetalle_, [this] { modDetalle_->setColumnas(rejilla(m_.columnasDetalle())); });
}

void VentanaEditorVariante::alSalir(QTableView* vista, std::function<bool()> sale) {
    // The wrapper returns whether the post went through. `refresca` runs either way, so a refused
    // post still shows the model's state.
    alSalirDeRejilla(vista, [this, sale = std::move(sale)] {
        // The click that left the grid may have gone into a detail cell: the post may rebuild the
        // matrix, and it is still that cell that takes what the user types next.
        const std::optional<CeldaDetalle> clic = celdaDetalle();
        bool hecho = false;
        conAviso(m_.ui(), [&] { hecho = sale(); });
        refresca();
        if (hecho && clic) vuelveADetalle(*clic);
        return hecho;
    });
}

std::optional<VentanaEditorVariante::CeldaDetalle> VentanaEditorVariante::celdaDetalle() const {
    const QWidget* foco = QApplication::focusWidget();
    const QModelIndex celda = detalle_->currentIndex();
    const auto& columnas = m_.columnasDetalle();
    // No cell is returned when the focus is outside the grid and its cell editors, when there is
    // no current index, or when that index lies beyond the model's rows or columns.
    if (!foco || (foco != detalle_ && !detalle_->isAncestorOf(foco)) || !celda.isValid() ||
        celda.row() >= static_cast<int>(m_.detalle.cuantas()) || celda.column() >= static_cast<int>(columnas.size()))
        return std::nullopt;
    return CeldaDetalle{m_.detalle.fila(static_cast<size_t>(celda.row())).entero("VARIANTE_DET_ID"),
                        columnas[static_cast<size_t>(celda.column())].campo};
}

// The row is found again by its VARIANTE_DET_ID and the column by its field. For example, id 42 in
// the ARTICULO column, now in row 3 with ARTICULO third, gives index (3, 2). If either is gone,
// the current cell stays where it is.
void VentanaEditorVariante::vuelveADetalle(const CeldaDetalle& celda) {
    const auto& columnas = m_.columnasDetalle();
    const auto columna =
        std::find_if(columnas.begin(), columnas.end(), [&](const auto& c) { return c.campo == celda.campo; });
    const auto& filas = m_.detalle.filas();
    const auto fila = std::find_if(filas.begin(), filas.end(),
                                   [&](const auto& f) { return f.entero("VARIANTE_DET_ID") == celda.id; });
    if (columna == columnas.end() || fila == filas.end()) return;
    // The grid keeps its set on the row it makes current.
    detalle_->setCurrentIndex(modDetalle_->index(static_cast<int>(fila - filas.begin()),
                                                 static_cast<int>(columna - columnas.begin())));
}

bool VentanaEditorVariante::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        // F4 acts only in the detail grid and only when it has rows; the event is consumed in that
        // case, whatever the search finds.
        if (objeto == detalle_ && tecla == Qt::Key_F4 && !m_.detalle.vacio()) {
            const auto& columnas = m_.columnasDetalle();
            int nombre = -1;
            // `nombre` ends as the index of the ARTICULO column, or -1 when there is none;
            // `buscaEnCelda` gets it so it can tell a name cell from a key cell.
            for (size_t i = 0; i < columnas.size(); ++i)
                if (columnas[i].campo == "ARTICULO") nombre = static_cast<int>(i);
            // A database error (a lost connection) is shown; the editor stays open with its transaction.
            conAviso(m_.ui(), [&] {
                buscaEnCelda(
                    *detalle_, nombre, m_.transaccion(), m_.ui(),
                    [this](int fila) { return m_.detalle.actual() == fila || m_.detalle.mueveA(fila); },
                    [this](bool porClave, const std::string& elegido) {
                        // The chosen text is written into the row first, then resolved the way a
                        // typed key or name would be.
                        m_.detalle.pon(porClave ? "CLAVE_ARTICULO" : "ARTICULO", elegido);
                        return porClave ? m_.saleDeClave(elegido) : m_.saleDeNombre(elegido);
                    },
                    // The editor's own look-ups (the search windows over this one).
                    [this](bool porClave, const std::string& texto) {
                        const auto& busca = porClave ? m_.buscaClave : m_.buscaNombre;
                        // With no hook set, the cell's own text comes back as the choice.
                        return busca ? busca(texto) : texto;
                    });
            });
            refresca();
            return true;
        }
        // Insert adds a row to the set behind the grid that has the key, not to the detail.
        if ((objeto == atributos_ || objeto == valores_) && tecla == Qt::Key_Insert) {
            auto* vista = static_cast<QTableView*>(objeto);
            articles::ConjuntoFilas& filas = objeto == atributos_ ? m_.atributos : m_.valores;
            conAviso(m_.ui(), [&] { filas.inserta(); });
            refresca();
            // The new row is the current cell: what is typed next goes into it.
            if (filas.actual() >= 0) vista->setCurrentIndex(vista->model()->index(filas.actual(), 0));
            vista->setFocus();
            return true;
        }
    }
    // Every other event, and any key on another object, goes to the base filter.
    return QDialog::eventFilter(objeto, evento);
}

void VentanaEditorVariante::guardar() {
    bool cierra = false;
    // If `Guardar` throws, `cierra` stays false and the window refreshes instead. A complete
    // editor stays open after a successful save so editing can continue.
    conAviso(m_.ui(), [this, &cierra] { cierra = m_.Guardar() && !m_.descriptor().completo; });
    if (cierra) {
        accept();
        return;
    }
    refresca();
}

void VentanaEditorVariante::done(int resultado) {
    // Closing by any way rolls back what "Guardar" did not commit.
    alCerrar(m_.ui(), [this] { m_.Cierra(); });
    // The base `done` runs whatever `alCerrar` reports. The closing test shows a failing close
    // still hides its window and says the error once.
    QDialog::done(resultado);
}

// ---------------------------------------------------------------------------------------------
// List

void CorridaVentana::corre(const std::vector<QWidget*>& comandos, const std::function<void()>& trabajo) {
    // Each non-null command is stored with its enabled state. The `QPointer` turns null if the
    // widget is deleted during the run, so a deleted widget is not touched afterwards.
    std::vector<std::pair<QPointer<QWidget>, bool>> antes;
    for (QWidget* w : comandos)
        if (w) {
            antes.emplace_back(w, w->isEnabled());
            w->setEnabled(false);
        }
    activa_ = true;
    // `Fin`'s destructor ends the run and restores each command even when `trabajo` throws. A
    // command that was already off stays off.
    struct Fin {
        CorridaVentana& c;
        std::vector<std::pair<QPointer<QWidget>, bool>>& antes;
        ~Fin() {
            c.activa_ = false;
            for (auto& [w, habilitado] : antes)
                if (w) w->setEnabled(habilitado);
        }
    } fin{*this, antes};
    // `trabajo` may process events; while it runs, `activa()` is true.
    trabajo();
}

void CorridaVentana::correConAviso(ui::UiServices& ui, const std::vector<QWidget*>& comandos,
                                   const std::function<void()>& trabajo, const std::function<void()>& refleja) {
    // `refleja` sits outside `conAviso`, so it runs after a failure that `conAviso` has already
    // shown.
    conAviso(ui, [&] { corre(comandos, trabajo); });
    refleja();
}

void VentanaListaVariantes::corre(const std::function<void()>& trabajo) {
    // Every command in `comandos_` is off for the run, and `refresca` reflects the model
    // afterwards.
    corrida_.correConAviso(m_.ui(), comandos_, trabajo, [this] { refresca(); });
}

VentanaListaVariantes::VentanaListaVariantes(variants::ListaVariantes& modelo, QWidget* padre)
    : QDialog(padre), m_(modelo) {
    const auto& d = m_.descriptor();
    setWindowTitle(q(d.titulo));
    auto* raiz = new QHBoxLayout(this);
    auto* izquierda = new QVBoxLayout();
    std::vector<ColumnaRejilla> columnas;
    // The list grid is read-only: its columns are not flagged and editing is switched off below.
    for (const auto& c : d.columnas) columnas.push_back({c.campo, c.titulo, false});
    modelo_ = new ModeloConjunto(m_.lista, columnas);
    rejilla_ = vista("wwDBGrid2", modelo_, this);
    rejilla_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    izquierda->addWidget(rejilla_, 1);
    auto* abajo = new QHBoxLayout();
    importar_ = new QPushButton(q(d.botonImportar), this);
    importar_->setObjectName(QStringLiteral("Button1"));
    etiqueta_ = new QLabel(this);
    etiqueta_->setObjectName(QStringLiteral("Label1"));
    abajo->addWidget(importar_);
    abajo->addWidget(etiqueta_, 1);
    izquierda->addLayout(abajo);
    raiz->addLayout(izquierda, 1);

    auto* derecha = new QVBoxLayout();
    // The import button is the first command, followed in order by the right-hand buttons as they
    // are made.
    comandos_.push_back(importar_);
    // Each right-hand button is listed as a command so a run turns it off. Its action runs through
    // the model's ui services, then the window refreshes.
    auto boton = [&](const char* texto, auto accion) {
        auto* b = new QPushButton(QString::fromUtf8(texto), this);
        derecha->addWidget(b);
        comandos_.push_back(b);
        connect(b, &QPushButton::clicked, this, [this, accion] {
            conAviso(m_.ui(), accion);
            refresca();
        });
    };
    // "Nuevo", and the double click below, exist only when the descriptor allows new rows.
    if (d.nuevo) boton("Nuevo", [this] { m_.Nuevo(); });
    boton("Abrir", [this] { m_.Abrir(); });
    boton("Eliminar", [this] { m_.Eliminar(); });
    if (d.vincular) {
        vincular_ = new QPushButton(QStringLiteral("Vincular"), this);
        vincular_->setObjectName(QStringLiteral("Button2"));
        derecha->addWidget(vincular_);
        comandos_.push_back(vincular_);
        // The import shares the pass's transaction: off with the other commands while it runs.
        connect(vincular_, &QPushButton::clicked, this, [this] {
            corre([this] {
                if (alVincular) alVincular();
            });
        });
    }
    derecha->addStretch(1);
    raiz->addLayout(derecha);
    if (d.nuevo)
        connect(rejilla_, &QTableView::doubleClicked, this, [this] {
            // A double click during a run is ignored; the grid itself is not one of the disabled
            // commands.
            if (corrida_.activa()) return;
            conAviso(m_.ui(), [this] { m_.Abrir(); });
            refresca();
        });
    connect(rejilla_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& i) {
                // The model's list cursor follows the grid, so "Abrir" and "Eliminar" act on the
                // selected row.
                if (i.isValid()) conAviso(m_.ui(), [&] { m_.lista.mueveA(i.row()); });
            });
    connect(importar_, &QPushButton::clicked, this, [this] { corre([this] { m_.Importa(); }); });
    // The downloads and imports write their progress into the model while the window processes its
    // events between requests; the label follows it.
    auto* progreso = new QTimer(this);
    // The label is polled every 200 ms. The timer fires only when events are processed, such as
    // between a run's requests.
    connect(progreso, &QTimer::timeout, this, [this] { etiqueta_->setText(q(m_.etiqueta)); });
    progreso->start(200);
    resize(620, 420);
}

void VentanaListaVariantes::refresca() {
    modelo_->recarga();
    etiqueta_->setText(q(m_.etiqueta));
    // The imports come with the store downloads; until then the button stays off.
    importar_->setEnabled(m_.botonImportarHabilitado() && static_cast<bool>(m_.descarga));
    // "Vincular" needs both the model's commands to be enabled and a linking run to be set.
    if (vincular_) vincular_->setEnabled(m_.comandosHabilitados() && static_cast<bool>(alVincular));
}

void VentanaListaVariantes::done(int resultado) {
    // Returning without calling the base `done` leaves the dialog open.
    if (corrida_.activa()) return;  // closing would roll the run back under it
    alCerrar(m_.ui(), [this] { m_.Cierra(); });
    QDialog::done(resultado);
}

// ---------------------------------------------------------------------------------------------
// Notices and log

DialogoAviso::DialogoAviso(const variants::Aviso& aviso, const char* nombre, QWidget* padre) : QDialog(padre) {
    setObjectName(QString::fromLatin1(nombre));
    setWindowTitle(q(aviso.titulo));
    // Only the help button is removed from the title bar; the close button remains and closes like
    // "Ok".
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* raiz = new QVBoxLayout(this);
    auto* marco = new QGroupBox(this);
    auto* lm = new QVBoxLayout(marco);
    auto* texto = new QLabel(q(aviso.texto), marco);
    texto->setObjectName(QStringLiteral("Label1"));
    texto->setWordWrap(true);
    lm->addWidget(texto);
    raiz->addWidget(marco, 1);
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    raiz->addWidget(ok, 0, Qt::AlignHCenter);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    resize(420, 220);
}

DialogoLog::DialogoLog(const variants::LogVinculacion& log, QWidget* padre) : QDialog(padre) {
    setObjectName(QStringLiteral("TfmLog"));
    setWindowTitle(QStringLiteral("Log de vinculación"));
    auto* raiz = new QVBoxLayout(this);
    auto* titulo = new QLabel(QStringLiteral("Log de vinculación"), this);
    titulo->setObjectName(QStringLiteral("Label5"));
    raiz->addWidget(titulo);
    auto* marco = new QGroupBox(QStringLiteral("Log"), this);
    marco->setObjectName(QStringLiteral("GroupBox1"));
    auto* lm = new QVBoxLayout(marco);
    auto* memo = new QPlainTextEdit(marco);
    memo->setObjectName(QStringLiteral("mLog"));
    memo->setReadOnly(true);
    // The log is read line by line into the box when the dialog is built, and the log itself is
    // left unchanged.
    for (const auto& l : log.lineas) memo->appendPlainText(q(l));
    lm->addWidget(memo);
    raiz->addWidget(marco, 1);
    auto* cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    cerrar->setObjectName(QStringLiteral("Button1"));
    raiz->addWidget(cerrar, 0, Qt::AlignRight);
    connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);
    resize(520, 400);
}

void AbreTfmAyuda(ContextoDialogo& c, const DatosDialogo&) {
    // Both notice openers ignore the dialog data and show their fixed text modally over the
    // caller's parent.
    DialogoAviso dlg(variants::avisoAyuda(), "TfmAyuda", c.padre);
    dlg.exec();
}

void AbreTfmMnsjClienteEv(ContextoDialogo& c, const DatosDialogo&) {
    DialogoAviso dlg(variants::avisoClienteEventual(), "TfmMnsjClienteEv", c.padre);
    dlg.exec();
}

void EnlazaImagenes(variants::EditorVariante& editor, SesionEmpresa& sesion) {
    // Only editors whose descriptor enables pictures get the hook; for others `muestraImagenes`
    // stays unset.
    if (!editor.descriptor().imagenes) return;
    // `sesion` is captured by reference, so it must outlive the editor that holds this hook.
    editor.muestraImagenes = [&sesion](const std::string& tienda, const std::string& articulo, int64_t tiendaLineaId,
                                       int64_t varianteDetId) {
        // The dialog's parent is the active modal window, so the pictures open over the open
        // editor.
        abreImagenes(sesion, {tienda, static_cast<int>(tiendaLineaId), varianteDetId, articulo},
                     QApplication::activeModalWidget());
    };
}

void AbreListaVariantes(variants::TipoLista tipo, ContextoDialogo& c, const DatosDialogo& d) {
    // Both models share the main connection and the caller's ui services.
    db::Connection& con = *c.principal.conexion();
    const auto& dl = variants::descriptorLista(tipo);
    // The list, the editor, the window, the web client and the log all live on this stack until
    // `exec` returns. The lambdas below capture them by reference and are used only within that
    // time.
    variants::ListaVariantes lista(dl, con, c.ui);
    variants::EditorVariante editor(variants::descriptorEditor(dl.editor), con, c.ui);
    lista.Tienda = d.tienda;
    lista.TiendaLineaId = d.tiendaLineaId;
    lista.PGeneralId = d.pgeneralId;
    // A single editor model serves every editor window the list opens.
    lista.editor = &editor;
    EnlazaImagenes(editor, c.principal.sesion());
    VentanaListaVariantes ventana(lista, c.padre);
    // The store imports and the Amazon link, on a web client of the dialog's own.
    RestPrincipal rest(net::HttpClient(), c.ui);
    // The Shopify import is connected for every list type; the other imports only for their own
    // type.
    variants::ConectaImportacionShopify(lista, rest);
    variants::LogVinculacion log;
    if (tipo == variants::TipoLista::WooCommerce) variants::ConectaImportacionWC(lista, rest);
    if (tipo == variants::TipoLista::PrestaShop) variants::ConectaImportacionPS(lista, rest);
    if (tipo == variants::TipoLista::Amazon) {
        variants::ConectaImportacionAmazon(lista, rest);
        ventana.alVincular = [&] {
            // The link pass fills `log` and calls back to show it in the log dialog over the list
            // window.
            variants::Vincular(lista, c.ui, log, [&] {
                DialogoLog dlg(log, &ventana);
                dlg.exec();
            });
        };
    }
    // Each open makes a new editor window, modal over the list, and closes it on return.
    lista.muestraEditor = [&](variants::EditorVariante& e) {
        VentanaEditorVariante ve(e, &ventana);
        ve.muestra();
        ve.exec();
    };
    // The list loads before the first refresh so the grid and buttons show its state when the
    // window opens.
    lista.Muestra();
    ventana.refresca();
    ventana.exec();
}

}  // namespace sorvex::configurator::app
