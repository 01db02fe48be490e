/*
 * Builds the Mercado Libre variant list window over a listings::ListaVariantesML model and
 * forwards its commands to that model. The constructor lays out the import and link buttons, a
 * status label, a read-only grid of the model's groups, and an Open and Delete column. It then
 * gives the model callbacks that show the log and editor dialogs over this window. Import and link
 * run through CorridaVentana, while Open and Delete act on the grid's current row. After each
 * command refleja reloads the grid and the state, and a 100 ms timer keeps the label and buttons
 * in step in between. AbreTfmListVariantesML calls inicia before exec, so the grid opens on the
 * account's groups.
 */
#include "configurator/app/ml_variants_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "configurator/app/connection_watch.h"
#include "configurator/app/editable_grid.h"
#include "configurator/app/ml_window_commands.h"
#include "configurator/app/variant_dialogs.h"

namespace sorvex::configurator::app {

namespace {

QPushButton* boton(const char* nombre, const char* texto, QWidget* padre) {
    auto* b = new QPushButton(QString::fromUtf8(texto), padre);
    b->setObjectName(QString::fromUtf8(nombre));
    return b;
}

}  // namespace

VentanaVariantesML::VentanaVariantesML(listings::ListaVariantesML& modelo, QWidget* padre)
    : QDialog(padre), m_(modelo) {
    setObjectName(QStringLiteral("TfmListVariantesML"));
    setWindowTitle(QStringLiteral("Variantes Mercado Libre"));
    auto* raiz = new QHBoxLayout(this);
    auto* izquierda = new QVBoxLayout;

    importar_ = boton("Button1", "Importar artículos variantes de Mercado Libre", this);
    izquierda->addWidget(importar_);
    estado_ = new QLabel(this);
    estado_->setObjectName(QStringLiteral("Label1"));
    izquierda->addWidget(estado_);

    auto* grupo = new QGroupBox(QStringLiteral("Vincular atributos de las variantes con productos Ordaxis"), this);
    auto* lg = new QHBoxLayout(grupo);
    auto* explica = new QLabel(QString::fromUtf8(
                                   "Se vincularán los atributos de Mercado libre con los productos Ordaxis que tengan el "
                                   "mismo SKU, si el producto existe en la lista de “Artículos a sincronizar” se "
                                   "removerá para ser usado en la Variante.  "),
                               grupo);
    explica->setWordWrap(true);
    lg->addWidget(explica, 1);
    vincular_ = boton("Button2", "Vincular", grupo);
    lg->addWidget(vincular_);
    izquierda->addWidget(grupo);

    vista_ = new QTableView(this);
    vista_->setObjectName(QStringLiteral("wwDBGrid2"));
    // The grid reads the model's own row set, so changes to that set only show after
    // modelo_->recarga.
    modelo_ = new ModeloConjunto(m_.lista.lista, {{"NOMBRE", "Nombre", false}}, vista_);
    vista_->setModel(modelo_);
    vista_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vista_->horizontalHeader()->setStretchLastSection(true);
    izquierda->addWidget(vista_, 1);
    raiz->addLayout(izquierda, 1);

    auto* derecha = new QVBoxLayout;
    auto* abrir = boton("bgDerechoItems0", "Abrir", this);
    auto* eliminar = boton("bgDerechoItems1", "Eliminar", this);
    derecha->addWidget(abrir);
    derecha->addWidget(eliminar);
    derecha->addStretch(1);
    raiz->addLayout(derecha);

    // The model calls these to show its link log and a variant's editor; each is modal over this
    // window and returns only when closed.
    m_.muestraLog = [this](const variants::LogVinculacion& log) {
        DialogoLog dlg(log, this);
        dlg.exec();
    };
    m_.lista.muestraEditor = [this](variants::EditorVariante& e) {
        VentanaEditorVariante ve(e, this);
        ve.muestra();
        ve.exec();
    };
    // The model's label and button states follow into the window whenever events are processed, the
    // long operations included.
    auto* reloj = new QTimer(this);
    reloj->setInterval(100);
    connect(reloj, &QTimer::timeout, this, &VentanaVariantesML::muestraEstado);
    reloj->start();

    // During a run (which processes events) every command is off and the window cannot be closed.
    auto corre = [this, abrir, eliminar](void (listings::ListaVariantesML::*operacion)()) {
        // A member-function pointer lets one lambda serve both Button1Click and Button2Click.
        // correConAviso gets the four commands to switch off and refleja to call afterwards.
        corrida_.correConAviso(m_.lista.ui(), {importar_, vincular_, abrir, eliminar},
                               [&m = m_, operacion] { (m.*operacion)(); }, [this] { refleja(); });
    };
    connect(importar_, &QPushButton::clicked, this, [corre] { corre(&listings::ListaVariantesML::Button1Click); });
    connect(vincular_, &QPushButton::clicked, this, [corre] { corre(&listings::ListaVariantesML::Button2Click); });
    connect(abrir, &QPushButton::clicked, this, [this] { abre(); });
    connect(vista_, &QTableView::doubleClicked, this, [this] {
        // Disabling Open does not stop the grid's double-click signal, so a run is checked here as
        // well.
        if (!corrida_.activa()) abre();
    });
    connect(eliminar, &QPushButton::clicked, this, [this] {
        // Through enFilaActualML, Delete acts on the grid's current row, or on the first row when
        // none is current.
        enFilaActualML(m_.lista.ui(), *vista_, m_.lista.lista, [this] { m_.lista.Eliminar(); }, [this] { refleja(); });
    });
    resize(640, 460);
}

void VentanaVariantesML::abre() {
    enFilaActualML(m_.lista.ui(), *vista_, m_.lista.lista, [this] { m_.lista.Abrir(); }, [this] { refleja(); });
}

void VentanaVariantesML::refleja() {
    modelo_->recarga();
    muestraEstado();
}

void VentanaVariantesML::muestraEstado() {
    estado_->setText(QString::fromStdString(m_.lista.etiqueta));
    // Import and Link are on only when the model's Button1 and Button2 flags are both set, the
    // list has nothing in progress, and no window run is active. For example, while an import runs
    // corrida_.activa() is true, so both turn off.
    const bool libre = m_.Button1 && m_.Button2 && !m_.lista.enCurso() && !corrida_.activa();
    importar_->setEnabled(libre);
    vincular_->setEnabled(libre);
}

void VentanaVariantesML::inicia() {
    // Muestra loads the model first, so the grid reload and the state read its result.
    m_.Muestra();
    modelo_->recarga();
    muestraEstado();
}

void VentanaVariantesML::done(int resultado) {
    if (corrida_.activa()) return;  // closing would roll the run back under it
    alCerrar(m_.lista.ui(), [this] { m_.lista.Cierra(); });
    QDialog::done(resultado);
}

void AbreTfmListVariantesML(ContextoDialogo& c, const DatosDialogo& d) {
    // The model is bound to the company connection and the context's REST client and is destroyed
    // when exec returns, together with the window.
    listings::ListaVariantesML modelo(*c.principal.conexion(), RestDe(c));
    modelo.lista.Tienda = d.tienda;
    modelo.lista.TiendaLineaId = d.tiendaLineaId;
    VentanaVariantesML ventana(modelo, c.padre);
    ventana.inicia();
    ventana.exec();
}

}  // namespace sorvex::configurator::app
