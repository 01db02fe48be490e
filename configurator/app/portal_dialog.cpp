#include "configurator/app/portal_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "configurator/app/connection_watch.h"
#include "configurator/app/editable_grid.h"
#include "configurator/app/import_windows.h"
#include "configurator/app/selection_frame.h"

namespace sorvex::configurator::app {

using articles::Rejilla;

DialogoPortal::DialogoPortal(articles::SeleccionPortal& modelo, ui::UiServices& ui, QWidget* padre)
    : QDialog(padre), m_(modelo), ui_(ui) {
    setObjectName(m_.portal() == articles::Portal::Cliente ? QStringLiteral("TForm7") : QStringLiteral("TForm9"));
    setWindowTitle(QStringLiteral("Artículos a sincronizar"));
    auto* raiz = new QVBoxLayout(this);

    const MarcoSeleccion marco = armaMarcoSeleccion(this, raiz, true);
    todos_ = marco.todos;
    grupo_ = marco.grupo;
    pestanas_ = marco.pestanas;

    const std::vector<ColumnaRejilla> nombre = {{"NOMBRE", "Nombre", true}};
    const std::vector<ColumnaRejilla> articulo = {{"CLAVE_ARTICULO", "Artículo", true}, {"NOMBRE", "Nombre", true}};
    const std::vector<ColumnaRejilla> lista = {{"CLAVE_ARTICULO", "Artículo", false}, {"NOMBRE", "Nombre", false}};
    struct Pestana {
        const char* titulo;
        const char* rejilla;
        articles::ConjuntoFilas* conjunto;
        std::vector<ColumnaRejilla> columnas;
    };
    const Pestana pestanas[] = {
        {"Grupos de líneas", "wwDBGrid4", &m_.gruposLineas, nombre},
        {"Líneas de artículos", "wwDBGrid1", &m_.lineasArt, nombre},
        {"Artículos", "wwDBGrid2", &m_.articulos, articulo},
        {"Excluir artículos", "wwDBGrid3", &m_.articulosExc, articulo},
        {"Lista de artículos", "wwDBGrid5", &m_.listaArt, lista},
    };
    for (size_t i = 0; i < 5; ++i) {
        auto* pagina = new QWidget(pestanas_);
        auto* lp = new QHBoxLayout(pagina);
        QTableView* vista = nullptr;
        if (i == 2 || i == 3) {
            // The article grids keep to one row at a time: moving to another row or leaving the grid
            // for another control of this window posts the pending row, and a refusal keeps the user
            // on it. The window adds and deletes rows itself (Insert, Delete).
            auto* rejilla = new RejillaConjunto(*pestanas[i].conjunto, pestanas[i].columnas, ui_, pagina);
            rejilla->altas = false;
            modelos_[i] = rejilla->modelo();
            vista = rejilla;
        } else {
            // A group or line row is posted when its entry is chosen, and one left without an entry is
            // dropped by "Aceptar": moving off it checks nothing.
            vista = new QTableView(pagina);
            modelos_[i] = new ModeloConjunto(*pestanas[i].conjunto, pestanas[i].columnas, vista);
            vista->setModel(modelos_[i]);
            vista->horizontalHeader()->setStretchLastSection(true);
            // Tab goes to the window's next control (in a cell editor it still moves to the next cell).
            vista->setTabKeyNavigation(false);
        }
        vista->setObjectName(QString::fromUtf8(pestanas[i].rejilla));
        vistas_[i] = vista;
        if (i < 2) {
            // Leaving the grid for another control of this window posts its pending row.
            const Rejilla r = static_cast<Rejilla>(i);
            alSalirDeRejilla(vista, [this, r] {
                bool hecho = false;
                conAviso(ui_, [&] { hecho = m_.rejilla(r).post(); });
                refresca();
                return hecho;
            });
        }
        lp->addWidget(vista, 1);
        if (i < 2) {
            // The group or line cell: a drop-down of the existing names; the chosen name is posted at
            // once. An empty row's list starts with nothing chosen, so only a choice fills it.
            const bool grupos = i == 0;
            const auto opciones = [this, grupos]() -> const std::vector<articles::OpcionNombre>& {
                return grupos ? m_.grupos() : m_.lineas();
            };
            vista->setItemDelegateForColumn(
                0, new DelegadoLista(
                       [opciones] {
                           QStringList l;
                           for (const auto& o : opciones()) l << QString::fromStdString(o.nombre);
                           return l;
                       },
                       [this, grupos, opciones](int fila, int elegida) {
                           conAviso(ui_, [&] {
                               articles::ConjuntoFilas& c = m_.rejilla(grupos ? Rejilla::Grupos : Rejilla::Lineas);
                               // A row whose post was refused keeps the user: the choice made on another
                               // row is dropped.
                               if (c.actual() != fila && !c.mueveA(fila)) return;
                               const std::string nombre = opciones().at(static_cast<size_t>(elegida)).nombre;
                               if (grupos)
                                   m_.eligeGrupo(nombre);
                               else
                                   m_.eligeLinea(nombre);
                               c.post();
                           });
                           refresca();
                       },
                       vista));
        }
        if (i < 4) vista->installEventFilter(this);
        if (i == 2 || i == 3) {
            // A typed key or name is resolved when its cell is left; one that names no article keeps
            // the user on the cell (F4 searches).
            const Rejilla r = static_cast<Rejilla>(i);
            vista->setItemDelegate(new DelegadoCelda(
                [this, r, vista](int fila, int columna, const QString& texto) {
                    bool encontrado = true;
                    conAviso(ui_, [&] {
                        articles::ConjuntoFilas& c = m_.rejilla(r);
                        if (c.actual() != fila && !c.mueveA(fila)) return;
                        encontrado = columna == 0 ? m_.dejaCeldaClave(r, texto.toStdString())
                                                  : m_.dejaCeldaNombre(r, texto.toStdString());
                    });
                    // The grids are read again once the editor has closed (not under its commit).
                    QMetaObject::invokeMethod(this, [this] { refresca(); }, Qt::QueuedConnection);
                    if (!encontrado) vuelveACelda(vista, fila, columna);
                },
                nullptr, vista));
        }
        if (i == 4) {
            // The list grid is read-only; its buttons export and import it.
            vista->setEditTriggers(QAbstractItemView::NoEditTriggers);
            auto* botones = new QGroupBox(pagina);
            botones->setObjectName(QStringLiteral("bgDerecho"));
            auto* lb = new QVBoxLayout(botones);
            auto* exporta = new QPushButton(QStringLiteral("Exportar a Excel "), botones);
            auto* importa = new QPushButton(QStringLiteral("Importar de Excel"), botones);
            lb->addWidget(exporta);
            lb->addWidget(importa);
            lb->addStretch(1);
            lp->addWidget(botones);
            connect(exporta, &QPushButton::clicked, this, [this] {
                conAviso(ui_, [this] { m_.ExportaArticulos(); });
                refresca();
            });
            connect(importa, &QPushButton::clicked, this, [this] {
                conAviso(ui_, [this] { m_.ImportaArticulos(); });
                refresca();
            });
        }
        pestanas_->addTab(pagina, QString::fromUtf8(pestanas[i].titulo));
    }

    QPushButton* aceptar = marco.aceptar;
    // A database error of these handlers (a lock conflict is ordinary) is shown; the window stays
    // open with its transaction.
    connect(aceptar, &QPushButton::clicked, this, [this] {
        conAviso(ui_, [this] {
            if (!m_.Aceptar()) {
                for (int i = 0; i < 4; ++i) {
                    const std::string& foco = m_.rejilla(static_cast<Rejilla>(i)).foco();
                    if (!foco.empty()) enfoca(foco);
                }
            }
        });
        refresca();
    });
    connect(todos_, &QRadioButton::clicked, this, [this] {
        conAviso(ui_, [this] { m_.eligeTodos(true); });
        refresca();
    });
    connect(grupo_, &QRadioButton::clicked, this, [this] {
        conAviso(ui_, [this] { m_.eligeTodos(false); });
        refresca();
    });
    connect(pestanas_, &QTabWidget::currentChanged, this, [this](int) {
        conAviso(ui_, [this] { m_.RefrescaLista(); });
        refresca();
    });
}

void DialogoPortal::inicia() {
    m_.Inicializa();
    pestanas_->setCurrentIndex(0);
    refresca();
}

void DialogoPortal::refresca() {
    for (size_t i = 0; i < modelos_.size(); ++i) recargaEnSuFila(*vistas_[i], *modelos_[i]);
    todos_->setChecked(m_.todos());
    grupo_->setChecked(!m_.todos());
    for (size_t i = 0; i < 4; ++i) vistas_[i]->setEnabled(m_.rejillasHabilitadas());
}

void DialogoPortal::enfoca(const std::string& celda) {
    const Rejilla r = celda.back() == '1' ? Rejilla::Excluidos : Rejilla::Articulos;
    pestanas_->setCurrentIndex(static_cast<int>(r));
    vistas_[static_cast<size_t>(r)]->setFocus();
}

bool DialogoPortal::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() != QEvent::KeyPress || !m_.rejillasHabilitadas()) return QDialog::eventFilter(objeto, evento);
    const int tecla = static_cast<QKeyEvent*>(evento)->key();
    size_t i = 0;
    while (i < 4 && vistas_[i] != objeto) ++i;
    if (i == 4) return QDialog::eventFilter(objeto, evento);
    const Rejilla r = static_cast<Rejilla>(i);
    articles::ConjuntoFilas& c = m_.rejilla(r);
    QTableView* vista = vistas_[i];
    const bool esF4 = tecla == Qt::Key_F4 && (r == Rejilla::Articulos || r == Rejilla::Excluidos);
    if (tecla != Qt::Key_Insert && tecla != Qt::Key_Delete && !esF4) return QDialog::eventFilter(objeto, evento);
    conAviso(ui_, [&] {
        const QModelIndex celda = vista->currentIndex();
        if (tecla == Qt::Key_Insert) {
            c.inserta();
        } else if (tecla == Qt::Key_Delete) {
            if (celda.isValid() && c.mueveA(celda.row()) && ui_.confirm("¿Eliminar el registro?")) c.borra();
        } else {
            // A row whose post was refused keeps the user: F4 on another row does nothing. F4 on the row
            // being edited (a new empty one too) checks it only with the choice.
            buscaEnCelda(
                *vista, 1, m_.transaccion(), ui_, [&](int fila) { return c.actual() == fila || c.mueveA(fila); },
                [&](bool porClave, const std::string& elegido) {
                    return porClave ? m_.dejaCeldaClave(r, elegido) : m_.dejaCeldaNombre(r, elegido);
                });
        }
    });
    refresca();
    return true;
}

void DialogoPortal::done(int resultado) {
    // Closing by any way rolls back what "Aceptar" did not commit.
    alCerrar(ui_, [this] { m_.Cierra(); });
    QDialog::done(resultado);
}

namespace {

// The customer's and the general portal models belong to the company session; the picker's choice
// reaches them through the session's one picker.
articles::SeleccionPortal& portal(ContextoDialogo& c, articles::Portal cual) {
    SesionEmpresa& sesion = c.principal.sesion();
    const auto crea = [&] {
        return std::make_unique<articles::SeleccionPortal>(sesion.conexion(), sesion.ui(), cual,
                                                           selectorImportacion(sesion), logImportacion(sesion));
    };
    return cual == articles::Portal::Cliente ? sesion.modelo<articles::SeleccionPortal, 0>(crea)
                                             : sesion.modelo<articles::SeleccionPortal, 1>(crea);
}

void abre(ContextoDialogo& c, articles::SeleccionPortal& m) {
    DialogoPortal dlg(m, c.ui, c.padre);
    SesionEmpresa& sesion = c.principal.sesion();
    // The picker's window checks the file; the model hears the accepted path.
    m.muestraSelector = [&m, &sesion, &dlg] {
        m.aceptaLibro(eligeLibroImportacion(sesion, "Importar artículos", false, &dlg));
    };
    m.muestraLog = [&sesion, &dlg] { muestraLogImportacion(sesion, &dlg); };
    dlg.inicia();
    dlg.exec();
    m.muestraSelector = nullptr;
    m.muestraLog = nullptr;
}

}  // namespace

void AbreTForm7(ContextoDialogo& c, const DatosDialogo& d) {
    articles::SeleccionPortal& m = portal(c, articles::Portal::Cliente);
    m.ClienteId = static_cast<int>(d.clienteId);
    m.NombreCliente = d.cliente;
    abre(c, m);
}

void AbreTForm9(ContextoDialogo& c, const DatosDialogo& d) {
    articles::SeleccionPortal& m = portal(c, articles::Portal::General);
    m.PGeneralId = static_cast<int>(d.pgeneralId);
    abre(c, m);
}

}  // namespace sorvex::configurator::app
