/*
 * Builds the window that chooses which articles a store account syncs, plus a small about box and
 * the two openers that run them. DialogoArticulos lays out six tabs of grids, each bound to a row
 * set of one SeleccionArticulos. Every button, radio and tab change passes its work to that model,
 * usually under conAviso, and then calls refresca, which rebuilds columns, delegates, visibility
 * and choices from the model's current store view. inicia must run before exec so the model knows
 * the store and account. done always calls the model's Cierra. AbreTForm2 gets or creates the
 * session's models, wires the dialog's actions to the session's other windows, runs it modally and
 * then detaches the URL callbacks.
 */
#include "configurator/app/articles_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "configurator/app/connection_watch.h"
#include "configurator/app/dialog_launcher_qt.h"
#include "configurator/app/editable_grid.h"
#include "configurator/app/import_windows.h"
#include "configurator/app/selection_frame.h"

#include <QKeyEvent>

namespace sorvex::configurator::app {

namespace {

using articles::Rejilla;

// Copies the store view's columns in order. The third field is true only for CLAVE_CATEGORIA and
// CLASIFICADOR.
std::vector<ColumnaRejilla> columnasLista(const articles::VistaTienda& v) {
    std::vector<ColumnaRejilla> out;
    for (const auto& c : v.columnas)
        out.push_back({c.campo, c.titulo, c.campo == "CLAVE_CATEGORIA" || c.campo == "CLASIFICADOR"});
    return out;
}

}  // namespace

DialogoArticulos::DialogoArticulos(articles::SeleccionArticulos& modelo, ui::UiServices& ui, QWidget* padre)
    : QDialog(padre), m_(modelo), ui_(ui) {
    setObjectName(QStringLiteral("TForm2"));
    setWindowTitle(QStringLiteral("Artículos a sincronizar"));
    auto* raiz = new QVBoxLayout(this);

    // The shared frame supplies the all/group radios, the tab widget and the Aceptar button, all
    // placed in raiz.
    const MarcoSeleccion marco = armaMarcoSeleccion(this, raiz, false);
    todos_ = marco.todos;
    grupo_ = marco.grupo;
    pestanas_ = marco.pestanas;

    // Pairs a tab title with the model's row set and the columns its grid shows.
    struct Pestana {
        const char* titulo;
        articles::ConjuntoFilas* conjunto;
        std::vector<ColumnaRejilla> columnas;
    };
    const std::vector<ColumnaRejilla> nombre = {{"NOMBRE", "Nombre", true}};
    const std::vector<ColumnaRejilla> articulo = {{"CLAVE_ARTICULO", "Artículo", true}, {"NOMBRE", "Nombre", true}};
    // The order matters: the first four indices equal the Rejilla values, and enfoca, elige and
    // eventFilter use them as both tab index and vistas_ index. The list tab starts with no
    // columns because refresca sets them from the store view.
    const Pestana pestanas[] = {
        {"Grupos de líneas", &m_.gruposLineas, nombre},
        {"Líneas de artículos", &m_.lineasArt, nombre},
        {"Artículos", &m_.articulos, articulo},
        {"Excluir artículos", &m_.articulosExc, articulo},
        {"Lista de artículos", &m_.listaArt, {}},
        {"Lista Líneas", &m_.listaLinea, {{"NOMBRE", "Línea", false}, {"INFO_ADICIONAL_1", "Tipo de producto", true}}},
    };
    for (size_t i = 0; i < 6; ++i) {
        auto* pagina = new QWidget(pestanas_);
        auto* lp = new QVBoxLayout(pagina);
        auto* vista = new RejillaConjunto(*pestanas[i].conjunto, pestanas[i].columnas, ui, pagina);
        // The object names map indices 0..5 to wwDBGrid4, 1, 2, 3, 5 and 6.
        vista->setObjectName(QStringLiteral("wwDBGrid%1").arg(i == 0 ? 4 : i == 1 ? 1 : i == 2 ? 2 : i == 3 ? 3 : i + 1));
        // Only the four selection grids accept new rows; the two list tabs do not.
        vista->altas = i < 4;
        // A refused cell's name, when one is given, brings its grid's tab forward and gives it
        // focus.
        vista->alRechazar = [this](const std::string& celda) {
            if (!celda.empty()) enfoca(celda);
        };
        vistas_[i] = vista;
        auto* fila = new QHBoxLayout;
        fila->addWidget(vista, 1);
        lp->addLayout(fila, 1);
        // Only the list tab gets the side buttons for export, import, copy and keys.
        if (i == 4) {
            auto* lado = new QVBoxLayout;
            auto* copia = new QPushButton(QStringLiteral("Copiar de una Marketplace"), pagina);
            copia->setObjectName(QStringLiteral("bgDerechoCopiar"));
            claves_ = new QPushButton(QStringLiteral("Claves artículos"), pagina);
            claves_->setObjectName(QStringLiteral("ButtonGroup1"));
            auto* exporta = new QPushButton(QStringLiteral("Exportar a Excel "), pagina);
            exporta->setObjectName(QStringLiteral("bgDerechoItems1"));
            auto* importa = new QPushButton(QStringLiteral("Importar de Excel"), pagina);
            importa->setObjectName(QStringLiteral("bgDerechoItems2"));
            lado->addWidget(exporta);
            lado->addWidget(importa);
            lado->addWidget(copia);
            lado->addWidget(claves_);
            connect(exporta, &QPushButton::clicked, this, [this] {
                // Both Excel actions need a URL model set through usaModelos. They also post the
                // list's pending edit first, and nothing happens if that post is refused.
                if (urls_ && vistas_[4]->postea()) conAviso(ui_, [this] { urls_->ExportaURLs(); });
            });
            // The grids are not reloaded: the imported rows show at the list's next refresh.
            connect(importa, &QPushButton::clicked, this, [this] {
                if (urls_ && vistas_[4]->postea()) conAviso(ui_, [this] { urls_->ImportaURLs(); });
            });
            lado->addStretch(1);
            fila->addLayout(lado);
            // The windows these open read the database as they open.
            conectaConAviso(copia, &QPushButton::clicked, this, ui_, [this] {
                if (acciones.copia) acciones.copia(m_.Tienda, m_.TiendaLineaId);
            });
            conectaConAviso(claves_, &QPushButton::clicked, this, ui_, [this] {
                ArticuloDeLista a;
                // The keys window opens only when the model offers keys for this store and the
                // list has a current row.
                if (m_.ofreceClaves() && articuloDeLista(a) && acciones.claves) acciones.claves(a);
            });
            connect(vista, &QTableView::doubleClicked, this,
                    [this](const QModelIndex& celda) { conAviso(ui_, [&] { dobleClicLista(celda); }); });
            // A single click acts only on cells whose UserRole is OPCION. It shows the description
            // of the category in that row's CLAVE_CATEGORIA.
            connect(vista, &QTableView::clicked, this, [this](const QModelIndex& celda) {
                if (celda.data(Qt::UserRole).toString() != QStringLiteral("OPCION")) return;
                const auto& fila = m_.listaArt.fila(static_cast<size_t>(celda.row()));
                std::string descripcion;
                if (conAviso(ui_, [&] { descripcion = m_.descripcionCategoria(fila.texto("CLAVE_CATEGORIA")); }) &&
                    acciones.descripcion)
                    acciones.descripcion(descripcion);
            });
        }
        // The list tab also gets the two assignment panels. refresca decides which of them are
        // shown.
        if (i == 4) {
            panelCategorias_ = new QGroupBox(
                QStringLiteral("Asignación de categorías en base al nombre del artículo"), pagina);
            panelCategorias_->setObjectName(QStringLiteral("PanelCategorias"));
            panel8_ = new QGroupBox(QStringLiteral("Asignación de parámetros en base a la clave del artículo."), pagina);
            panel8_->setObjectName(QStringLiteral("Panel8"));
            // Each panel holds two radios (all, or only the selected article), a Procesar button,
            // a progress bar and a note. "All" starts checked.
            const auto armaPanel = [](QWidget* panel, const char* todos, const char* una, const char* boton,
                                            const char* barra, QRadioButton*& rTodos, QRadioButton*& rUna,
                                            QPushButton*& procesa, QProgressBar*& progreso) {
                auto* columna = new QVBoxLayout(panel);
                auto* lo = new QHBoxLayout;
                rTodos = new QRadioButton(QString::fromUtf8(todos), panel);
                rUna = new QRadioButton(QString::fromUtf8(una), panel);
                procesa = new QPushButton(QStringLiteral("Procesar"), panel);
                procesa->setObjectName(QString::fromLatin1(boton));
                auto* proceso = new QGroupBox(QStringLiteral("Proceso de asignación"), panel);
                auto* lp = new QVBoxLayout(proceso);
                progreso = new QProgressBar(proceso);
                progreso->setObjectName(QString::fromLatin1(barra));
                progreso->setValue(0);
                lp->addWidget(progreso);
                auto* radios = new QVBoxLayout;
                radios->addWidget(rTodos);
                radios->addWidget(rUna);
                lo->addLayout(radios);
                lo->addWidget(procesa);
                lo->addWidget(proceso, 1);
                columna->addLayout(lo);
                auto* nota = new QLabel(QStringLiteral("   Nota: Dar doble clic sobre el articulo para agregar el URL "
                                                       "de las imágenes que se deseen agregar al producto."),
                                        panel);
                nota->setObjectName(QStringLiteral("Nota"));
                nota->setWordWrap(true);
                columna->addWidget(nota);
                rTodos->setChecked(true);
            };
            armaPanel(panelCategorias_, "Asignar categoría a todos los artículos sin categorizar",
                      "Asignar categoría al artículo seleccionado", "Button1", "ProgressBar1", categoriaTodos_,
                      categoriaUna_, procesaCategorias_, progresoCategorias_);
            armaPanel(panel8_, "Asignar parametros a todos los artículos", "Asignar parametros al artículo seleccionado",
                      "btnProcesaSahopify", "ProgressBar2", parametrosTodos_, parametrosUna_, procesaParametros_,
                      progresoParametros_);
            // Both buttons go through asigna and differ only in the model step and the bar they
            // drive.
            connect(procesaCategorias_, &QPushButton::clicked, this, [this] {
                asigna(procesaCategorias_, progresoCategorias_, &articles::AsignacionParametros::AsignaCategoriasML);
            });
            connect(procesaParametros_, &QPushButton::clicked, this, [this] {
                asigna(procesaParametros_, progresoParametros_, &articles::AsignacionParametros::AsignaParametrosShopify);
            });
            lp->addWidget(panelCategorias_);
            lp->addWidget(panel8_);
        }
        pestanas_->addTab(pagina, QString::fromUtf8(pestanas[i].titulo));
        if (i == 5) tabListaLineas_ = pagina;
    }

    QPushButton* aceptar = marco.aceptar;
    // A database error of these handlers (a lock conflict is ordinary) is shown; the window stays
    // open with its transaction, nothing committed.
    connect(aceptar, &QPushButton::clicked, this, [this, &ui] {
        conAviso(ui, [this] {
            // When Aceptar refuses, each of the four grids that reports a focus cell is focused in
            // turn. The last such grid in order Grupos, Lineas, Articulos, Excluidos ends up as
            // the current tab.
            if (!m_.Aceptar()) {
                for (size_t i = 0; i < 4; ++i)
                    if (!m_.rejilla(static_cast<Rejilla>(i)).foco().empty())
                        enfoca(m_.rejilla(static_cast<Rejilla>(i)).foco());
            }
        });
        // refresca runs outside conAviso, so the window shows the model's state even after an
        // error.
        refresca();
    });
    connect(todos_, &QRadioButton::clicked, this, [this, &ui] {
        conAviso(ui, [this] { m_.eligeTodos(true); });
        refresca();
    });
    connect(grupo_, &QRadioButton::clicked, this, [this, &ui] {
        conAviso(ui, [this] { m_.eligeTodos(false); });
        refresca();
    });
    // The group and line cells take an existing name from a drop-down list; the article cells resolve
    // the typed key or name when they are left.
    const auto elige = [this](Rejilla r) {
        return [this, r](int fila, int i) {
            RejillaConjunto* v = vistas_[static_cast<size_t>(r)];
            v->protege([&] {
                if (m_.rejilla(r).actual() != fila && !m_.rejilla(r).mueveA(fila)) return false;
                const auto& opciones = r == Rejilla::Grupos ? m_.grupos() : m_.lineas();
                const int64_t id = opciones.at(static_cast<size_t>(i)).id;
                if (r == Rejilla::Grupos)
                    m_.eligeGrupo(id);
                else
                    m_.eligeLinea(id);
                return true;
            });
        };
    };
    // Lists the option names in the model's order, so a drop-down index maps straight back to an
    // id in elige.
    const auto nombres = [this](Rejilla r) {
        return [this, r] {
            QStringList l;
            for (const auto& o : r == Rejilla::Grupos ? m_.grupos() : m_.lineas()) l << QString::fromStdString(o.nombre);
            return l;
        };
    };
    for (Rejilla r : {Rejilla::Grupos, Rejilla::Lineas})
        vistas_[static_cast<size_t>(r)]->setItemDelegateForColumn(
            0, new DelegadoLista(nombres(r), elige(r), vistas_[static_cast<size_t>(r)]));
    // When an editor commits in the article grids, column 0 resolves a key and any other column
    // resolves a name. If no match is found, the edit goes back to the same cell.
    for (Rejilla r : {Rejilla::Articulos, Rejilla::Excluidos}) {
        RejillaConjunto* v = vistas_[static_cast<size_t>(r)];
        v->setItemDelegate(new DelegadoCelda(
            [this, r, v](int fila, int columna, const QString& texto) {
                bool encontrado = true;
                v->protege([&] {
                    if (m_.rejilla(r).actual() != fila && !m_.rejilla(r).mueveA(fila)) return false;
                    encontrado = columna == 0 ? m_.dejaCeldaClave(r, texto.toStdString())
                                              : m_.dejaCeldaNombre(r, texto.toStdString());
                    return encontrado;
                });
                if (!encontrado) vuelveACelda(v, fila, columna);
            },
            this, v));
        // The filter catches F4 in these two grids.
        v->installEventFilter(this);
    }
    // This delegate for the category drop-down is installed on list column 2 only by refresca, and
    // only for stores whose view has the category panel.
    categorias_ = new DelegadoLista(
        [this] {
            QStringList l;
            for (const auto& c : m_.categorias()) l << QString::fromStdString(c);
            return l;
        },
        [this](int fila, int i) {
            vistas_[4]->protege([&] {
                if (m_.listaArt.actual() != fila && !m_.listaArt.mueveA(fila)) return false;
                m_.listaArt.pon("CLAVE_CATEGORIA", m_.categorias().at(static_cast<size_t>(i)));
                return true;
            });
        },
        vistas_[4]);
    // Entering Lista Líneas only calls EntraListaLineas. Any other tab first posts each grid's
    // pending edit, stops at the first refusal, and only then refreshes the list.
    connect(pestanas_, &QTabWidget::currentChanged, this, [this, &ui](int i) {
        conAviso(ui, [&] {
            if (pestanas_->widget(i) == tabListaLineas_) {
                m_.EntraListaLineas();
                return;
            }
            // Pending edits are posted first, as when their grid is left; a refused one keeps the
            // sets as they are.
            for (RejillaConjunto* v : vistas_)
                if (!v->postea()) return;
            m_.RefrescaLista();
        });
        refresca();
    });
}

// Either pointer may be null. Export, import and asigna then do nothing.
void DialogoArticulos::usaModelos(articles::UrlsImagenes* urls, articles::AsignacionParametros* asignacion) {
    urls_ = urls;
    asignacion_ = asignacion;
}

// Posts the list's pending edit, then copies both panels' radio choices, whichever button was
// pressed. The step runs with its button disabled and a progress callback that sets the bar's
// maximum and value. The callback is cleared afterwards so the model keeps no hold on this bar.
void DialogoArticulos::asigna(QPushButton* boton, QProgressBar* barra, void (articles::AsignacionParametros::*paso)()) {
    if (!asignacion_ || !vistas_[4]->postea()) return;
    asignacion_->categoriaATodos = categoriaTodos_->isChecked();
    asignacion_->parametrosATodos = parametrosTodos_->isChecked();
    asignacion_->progreso = [barra](int posicion, int maximo) {
        barra->setMaximum(maximo);
        barra->setValue(posicion);
    };
    boton->setEnabled(false);
    (asignacion_->*paso)();
    asignacion_->progreso = nullptr;
    boton->setEnabled(true);
    refresca();
}

// The store and account must be set before Inicializa. The first tab is shown again on every call.
void DialogoArticulos::inicia(const std::string& tienda, int tiendaLineaId) {
    m_.Tienda = tienda;
    m_.TiendaLineaId = tiendaLineaId;
    m_.Inicializa();
    pestanas_->setCurrentIndex(0);
    refresca();
}

// Rebuilds the whole window from the model's current store view. Every handler calls this after
// acting, even after an error.
void DialogoArticulos::refresca() {
    const articles::VistaTienda v = m_.vista();
    vistas_[4]->modelo()->setColumnas(columnasLista(v));
    for (auto* vista : vistas_) {
        vista->modelo()->recarga();
        vista->refleja();
    }
    // Only Mercado Libre's third list column is the category cell.
    vistas_[4]->setItemDelegateForColumn(2, v.panelCategorias ? categorias_ : nullptr);
    claves_->setVisible(v.botonClaves);
    claves_->setEnabled(v.botonClaves);
    todos_->setChecked(m_.todos());
    grupo_->setChecked(!m_.todos());
    // The four selection grids are enabled only when the model allows it.
    for (size_t i = 0; i < 4; ++i) vistas_[i]->setEnabled(m_.rejillasHabilitadas());
    if (asignacion_) {
        // The radio buttons' choice carries over between uses.
        (asignacion_->categoriaATodos ? categoriaTodos_ : categoriaUna_)->setChecked(true);
        (asignacion_->parametrosATodos ? parametrosTodos_ : parametrosUna_)->setChecked(true);
    }
    panelCategorias_->setVisible(v.panelCategorias);
    panel8_->setVisible(v.parametrosShopify);
    panel8_->setFixedHeight(v.alturaPanel8);
    const int indice = pestanas_->indexOf(tabListaLineas_);
    // The Lista Líneas tab is hidden unless the store view asks for it.
    pestanas_->setTabVisible(indice, v.listaLineas);
}

// Maps a cell name to its grid: dblkpcGruposLineas to Grupos, dblkpcLineasArt to Lineas, any other
// name ending in '1' to Excluidos, and the rest to Articulos. For example, a name ending in '1'
// brings tab 3 forward. Callers pass only non-empty names.
void DialogoArticulos::enfoca(const std::string& celda) {
    const Rejilla r = celda == "dblkpcGruposLineas" ? Rejilla::Grupos
                      : celda == "dblkpcLineasArt"  ? Rejilla::Lineas
                      : celda.back() == '1'         ? Rejilla::Excluidos
                                                    : Rejilla::Articulos;
    pestanas_->setCurrentIndex(static_cast<int>(r));
    vistas_[static_cast<size_t>(r)]->setFocus();
}

bool DialogoArticulos::eventFilter(QObject* objeto, QEvent* evento) {
    // F4 in a key or name cell of the article grids, on the grid or in the cell's editor: the look-up
    // with the cell's text (the editor's, as typed). Its result is resolved into the row at once, as
    // when the cell is left; the editor was closed before the search opened.
    if (evento->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(evento)->key() != Qt::Key_F4 ||
        !m_.rejillasHabilitadas())
        return QDialog::eventFilter(objeto, evento);
    auto* w = qobject_cast<QWidget*>(objeto);
    // A key event can come from the grid itself or from a child such as the open editor, so
    // ancestry is checked.
    const bool enArticulos = w && (w == vistas_[2] || vistas_[2]->isAncestorOf(w));
    if (!enArticulos && !(w && (w == vistas_[3] || vistas_[3]->isAncestorOf(w))))
        return QDialog::eventFilter(objeto, evento);
    const Rejilla r = enArticulos ? Rejilla::Articulos : Rejilla::Excluidos;
    RejillaConjunto* vista = vistas_[static_cast<size_t>(r)];
    articles::ConjuntoFilas& filas = m_.rejilla(r);
    // The look-up reads column 1. It moves the set to the row before applying the choice, which is
    // resolved by key or by name.
    vista->protege([&] {
        buscaEnCelda(
            *vista, 1, m_.transaccion(), ui_, [&](int fila) { return filas.actual() == fila || filas.mueveA(fila); },
            [&](bool porClave, const std::string& elegido) {
                return porClave ? m_.dejaCeldaClave(r, elegido) : m_.dejaCeldaNombre(r, elegido);
            });
        return true;
    });
    refresca();
    // Returning true consumes F4 so the grid does not act on it as well.
    return true;
}

QTableView* DialogoArticulos::lista() const { return vistas_[4]; }

// Returns false when the list has no current row. Otherwise it fills the store, account, article
// id and name.
bool DialogoArticulos::articuloDeLista(ArticuloDeLista& a) const {
    const int fila = m_.listaArt.actual();
    if (fila < 0) return false;
    const auto& f = m_.listaArt.fila(static_cast<size_t>(fila));
    a = {m_.Tienda, m_.TiendaLineaId, f.entero("ARTICULO_ID"), f.texto("NOMBRE")};
    return true;
}

void DialogoArticulos::dobleClicLista(const QModelIndex& celda) {
    // OPCION cells are left to the single-click handler.
    if (celda.data(Qt::UserRole).toString() == QStringLiteral("OPCION")) return;
    ArticuloDeLista a;
    if (!vistas_[4]->postea() || !articuloDeLista(a)) return;
    if (acciones.imagenes) acciones.imagenes(a);
}

void DialogoArticulos::done(int resultado) {
    // Closing by any way rolls back what "Aceptar" did not commit.
    alCerrar(ui_, [this] { m_.Cierra(); });
    QDialog::done(resultado);
}

// The about box is a frameless 367×243 picture painted in code: a gradient with two centred lines
// of text.
AcercaDe::AcercaDe(QWidget* padre) : QDialog(padre, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("TForm3"));
    QPixmap arte(367, 243);
    {
        QPainter p(&arte);
        QLinearGradient fondo(0, 0, 367, 243);
        fondo.setColorAt(0, QColor(18, 52, 86));
        fondo.setColorAt(1, QColor(32, 128, 160));
        p.fillRect(arte.rect(), fondo);
        p.setPen(Qt::white);
        QFont letra = p.font();
        letra.setPointSize(28);
        letra.setBold(true);
        p.setFont(letra);
        p.drawText(QRect(0, 60, 367, 60), Qt::AlignCenter, QStringLiteral("Sorvex"));
        letra.setPointSize(11);
        letra.setBold(false);
        p.setFont(letra);
        p.drawText(QRect(0, 130, 367, 30), Qt::AlignCenter, QStringLiteral("ConfigSorvex"));
    }
    auto* imagen = new QLabel(this);
    imagen->setObjectName(QStringLiteral("Image1"));
    imagen->setPixmap(arte);
    imagen->setScaledContents(true);
    imagen->setCursor(Qt::PointingHandCursor);
    auto* lo = new QVBoxLayout(this);
    lo->setContentsMargins(0, 0, 0, 0);
    lo->addWidget(imagen);
    setFixedSize(367, 243);
}

// Any click closes the box as accepted.
void AcercaDe::mousePressEvent(QMouseEvent*) { accept(); }

// Each model is created once per session and then reused, so the selection and its radio choices
// carry over between openings.
void AbreTForm2(ContextoDialogo& c, const DatosDialogo& d) {
    SesionEmpresa& sesion = c.principal.sesion();
    ui::UiServices& ui = sesion.ui();
    // The session's selection, the window's own web client (the system's CA store) and the two models
    // of the list tab; the URL import reads the answer of the session's one picker.
    auto& modelo = sesion.modelo<articles::SeleccionArticulos>(
        [&] { return std::make_unique<articles::SeleccionArticulos>(sesion.conexion(), ui); });
    auto& rest = sesion.modelo<configurator::RestPrincipal>(
        [&] { return std::make_unique<configurator::RestPrincipal>(net::HttpClient(), ui); });
    auto& urls = sesion.modelo<articles::UrlsImagenes>([&] {
        return std::make_unique<articles::UrlsImagenes>(modelo, ui, selectorImportacion(sesion), logImportacion(sesion));
    });
    auto& asignacion = sesion.modelo<articles::AsignacionParametros>(
        [&] { return std::make_unique<articles::AsignacionParametros>(modelo, ui, rest); });
    // The actions capture dlg and sesion by reference, so they are valid only while this call
    // runs.
    DialogoArticulos dlg(modelo, ui, c.padre);
    dlg.acciones.imagenes = [&](const ArticuloDeLista& a) { abreImagenes(sesion, a, &dlg); };
    dlg.acciones.copia = [&](const std::string& tienda, int cuenta) { abreCopiaImagenes(sesion, tienda, cuenta, &dlg); };
    dlg.acciones.claves = [&](const ArticuloDeLista& a) { abreClaves(sesion, a, &dlg); };
    dlg.acciones.descripcion = [&](const std::string& texto) {
        DialogoDescripcion descripcion(texto, &dlg);
        descripcion.exec();
    };
    urls.muestraSelector = [&] { eligeLibroImportacion(sesion, "Importar URLs", true, &dlg); };
    urls.muestraLog = [&] { muestraLogImportacion(sesion, &dlg); };
    dlg.usaModelos(&urls, &asignacion);
    dlg.inicia(d.tienda, static_cast<int>(d.tiendaLineaId));
    dlg.exec();
    // The URL model outlives the dialog, so its callbacks that refer to dlg are cleared once exec
    // returns.
    urls.muestraSelector = nullptr;
    urls.muestraLog = nullptr;
}

void AbreTForm3(ContextoDialogo& c, const DatosDialogo&) {
    AcercaDe dlg(c.padre);
    dlg.exec();
}

}  // namespace sorvex::configurator::app
