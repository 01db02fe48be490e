/*
 * Builds the "Campos particulares" window for Shopify and the Mercado Libre catalogue and
 * duplicate lists as Qt views over models that live in the company session, plus the functions
 * that open them. The particular-fields window copies its two names between the line edits and the
 * model: aEdits runs at each start, and deEdits runs before a save and on every close. Its
 * warehouse rows are edited through a RejillaConjunto whose first column is picked from a
 * drop-down. The list window runs its import and link through CorridaVentana, and a 100 ms timer
 * keeps its label and buttons in step with the model. For both windows, inicia must run before
 * exec.
 */
#include "configurator/app/listings_dialogs.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "configurator/app/connection_watch.h"
#include "configurator/app/editable_grid.h"
#include "configurator/app/ml_window_commands.h"
#include "configurator/app/variant_dialogs.h"
#include "configurator/articles/selection.h"
#include "configurator/schema/column_lengths.h"

namespace sorvex::configurator::app {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Object names follow the form's control names, which tests look up through test::control.
QPushButton* boton(const char* nombre, const char* texto, QWidget* padre) {
    auto* b = new QPushButton(QString::fromUtf8(texto), padre);
    b->setObjectName(QString::fromUtf8(nombre));
    return b;
}

}  // namespace

// ---- Campos particulares ------------------------------------------------------------------------

DialogoCamposParticulares::DialogoCamposParticulares(listings::CamposParticularesSH& modelo, ui::UiServices& ui,
                                                     QWidget* padre)
    : QDialog(padre), m_(modelo), ui_(ui) {
    setObjectName(QStringLiteral("TfmCamposPartSH"));
    setWindowTitle(QStringLiteral("Campos particulares"));
    auto* raiz = new QVBoxLayout(this);

    auto* grupoFecha = new QGroupBox(QStringLiteral("Fecha entrega"), this);
    auto* lf = new QHBoxLayout(grupoFecha);
    lf->addWidget(new QLabel(QStringLiteral("Nombre del dato particular:"), grupoFecha));
    fecha_ = new QLineEdit(grupoFecha);
    fecha_->setObjectName(QStringLiteral("eFechaEntregaDP"));
    lf->addWidget(fecha_, 1);
    raiz->addWidget(grupoFecha);

    auto* grupoAlm = new QGroupBox(QStringLiteral("Almacenes"), this);
    auto* la = new QVBoxLayout(grupoAlm);
    // Each column entry gives the row-set field, its caption and a flag. The flag is true here and
    // false in the read-only Mercado Libre list.
    vista_ = new RejillaConjunto(m_.almacenes,
                                 {{"ALMACEN", "Almacén Ordaxis", true}, {"VALOR_ALMACEN", "Nombre Sucursal Shopify", true}},
                                 ui_, grupoAlm);
    vista_->setObjectName(QStringLiteral("dbgAlmSHDP"));
    modelo_ = vista_->modelo();
    // The warehouse cell is picked from the drop-down of Ordaxis warehouses (dblcAlmSH); the row's
    // check resolves the name to its id.
    vista_->setItemDelegateForColumn(
        0, new DelegadoLista(
               [this] {
                   // Names are listed in the order of almacenesOrdaxis, so the drop-down index
                   // `elegida` is also the vector index used below.
                   QStringList nombres;
                   for (const auto& [id, nombre] : m_.almacenesOrdaxis) nombres << q(nombre);
                   return nombres;
               },
               [this](int fila, int elegida) {
                   vista_->protege([&] {
                       // The edited row is made current first, so the value lands on the row the
                       // user picked. Example: editing row 2 while row 0 is current moves to row 2
                       // before writing. If the move fails, it returns false and nothing is
                       // written.
                       if (m_.almacenes.actual() != fila && !m_.almacenes.mueveA(fila)) return false;
                       // The warehouse's name, the pair's second member, is stored. `.at` throws
                       // if the index is outside the list.
                       m_.almacenes.pon("ALMACEN", m_.almacenesOrdaxis.at(static_cast<size_t>(elegida)).second);
                       return true;
                   });
               },
               vista_));
    vista_->horizontalHeader()->setStretchLastSection(true);
    la->addWidget(vista_, 1);
    auto* filas = new QHBoxLayout;
    auto* nueva = boton("btnInsertar", "Insertar", grupoAlm);
    auto* borra = boton("btnEliminar", "Eliminar", grupoAlm);
    filas->addWidget(nueva);
    filas->addWidget(borra);
    filas->addStretch(1);
    la->addLayout(filas);
    auto* ls = new QHBoxLayout;
    ls->addWidget(new QLabel(QStringLiteral("Nombre del dato particula:"), grupoAlm));
    sucursal_ = new QLineEdit(grupoAlm);
    sucursal_->setObjectName(QStringLiteral("eNomAlmacenDP"));
    ls->addWidget(sucursal_, 1);
    la->addLayout(ls);
    raiz->addWidget(grupoAlm, 1);

    auto* derecho = new QHBoxLayout;
    auto* guardar = boton("bgDerechoItems0", "Guardar y Salir", this);
    auto* salir = boton("bgDerechoItems1", "Salir", this);
    derecho->addStretch(1);
    derecho->addWidget(guardar);
    derecho->addWidget(salir);
    raiz->addLayout(derecho);

    conectaConAviso(nueva, &QPushButton::clicked, this, ui_, [this] {
        // The current row's pending edit is posted first. If posting fails, no row is inserted.
        if (!vista_->postea()) return;
        m_.almacenes.inserta();
        vista_->refleja();
        // The new row becomes current in column 0, the warehouse column.
        vista_->setCurrentIndex(modelo_->index(m_.almacenes.actual(), 0));
    });
    conectaConAviso(borra, &QPushButton::clicked, this, ui_, [this] {
        // On an empty set, or when the confirmation is answered No, nothing happens.
        if (m_.almacenes.vacio() || !ui_.confirm("¿Eliminar registro?")) return;
        // An open edit is cancelled, not posted, before the row is deleted.
        if (m_.almacenes.editando()) m_.almacenes.cancela();
        vista_->protege([this] { return m_.almacenes.borra(); });
        vista_->refleja();
    });
    // A good save closes the window; a refused or failed one has shown why and keeps it, edits and all.
    conectaConAviso(guardar, &QPushButton::clicked, this, ui_, [this] {
        // The model must hold the typed names before the save reads them.
        deEdits();
        if (m_.GuardaCamposParticulares()) {
            accept();
            return;
        }
        // After a refused or failed save, the grid is reloaded from the model's rows as they now
        // stand.
        vista_->refleja();
    });
    // "Salir" rejects. done() still copies the names back and runs the model's Salir.
    connect(salir, &QPushButton::clicked, this, &QDialog::reject);
    resize(560, 420);
}

void DialogoCamposParticulares::aEdits() {
    fecha_->setText(q(m_.eFechaEntregaDP));
    sucursal_->setText(q(m_.eNomAlmacenDP));
}

void DialogoCamposParticulares::deEdits() {
    m_.eFechaEntregaDP = fecha_->text().toStdString();
    m_.eNomAlmacenDP = sucursal_->text().toStdString();
}

// The id is set before the load, because the load reads TiendaLineaId.
void DialogoCamposParticulares::inicia(int tiendaLineaId) {
    m_.TiendaLineaId = tiendaLineaId;
    m_.CargaCamposParticulares();
    // Both names go to one column: a longer name cannot be typed.
    if (const int largo = schema::largoColumna(m_.transaccion(), "ZELTAR_CAMPOS_PARTICULARES_SH", "NOMBRE_WEB")) {
        fecha_->setMaxLength(largo);
        sucursal_->setMaxLength(largo);
    }
    aEdits();
    // The grid is reloaded only after the model has loaded its rows.
    modelo_->recarga();
}

// Accept, reject, Escape and the close box all come through here.
void DialogoCamposParticulares::done(int resultado) {
    // What was not saved stays with the edits until the next showing rolls it back.
    deEdits();
    alCerrar(ui_, [this] { m_.Salir(); });
    QDialog::done(resultado);
}

// ---- Catálogos / Duplicados ---------------------------------------------------------------------

DialogoListaML::DialogoListaML(listings::ListaPublicacionesML& modelo, listings::TipoListaML tipo, QWidget* padre)
    : QDialog(padre), m_(modelo) {
    const bool catalogos = tipo == listings::TipoListaML::Catalogos;
    setObjectName(catalogos ? QStringLiteral("TfmCatalogosML") : QStringLiteral("TfmDuplicadoML"));
    setWindowTitle(catalogos ? QStringLiteral("Catálogos Mercado Libre") : QStringLiteral("Duplicados Mercado Libre"));
    auto* raiz = new QVBoxLayout(this);

    importar_ = boton("Button1",
                      catalogos ? "Importar artículos catálogos de Mercado Libre"
                                : "Importar artículos duplicados de Mercado Libre",
                      this);
    raiz->addWidget(importar_);
    estado_ = new QLabel(this);
    estado_->setObjectName(QStringLiteral("Label1"));
    raiz->addWidget(estado_);

    auto* grupo = new QGroupBox(catalogos ? QStringLiteral("Vincular catálogos con productos Ordaxis")
                                          : QStringLiteral("Vincular duplicados con productos Ordaxis"),
                                this);
    auto* lg = new QHBoxLayout(grupo);
    auto* explica = new QLabel(
        catalogos ? QStringLiteral("Se vincularán los catálogos de Mercado libre con los productos Ordaxis que tengan el "
                                   "mismo SKU con el ROL de clave previamente seleccionado.")
                  : QStringLiteral("Se vincularán los duplicados de Mercado libre con los productos Ordaxis que tengan "
                                   "el mismo SKU con el ROL de clave previamente seleccionado."),
        grupo);
    explica->setWordWrap(true);
    lg->addWidget(explica, 1);
    vincular_ = boton("btnVincular", "Vincular", grupo);
    lg->addWidget(vincular_);
    raiz->addWidget(grupo);

    vista_ = new QTableView(this);
    vista_->setObjectName(QStringLiteral("wwDBGrid2"));
    modelo_ = new ModeloConjunto(m_.lista,
                                 {{"NOMBRE", "Nombre ML", false},
                                  {"ML_CLAVE_SKU", "Clave ML", false},
                                  {"NOMBRE_QDX", "Nombre Ordaxis", false},
                                  {"CLAVE_QDX", "Clave Ordaxis", false}},
                                 vista_);
    vista_->setModel(modelo_);
    vista_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vista_->horizontalHeader()->setStretchLastSection(true);
    raiz->addWidget(vista_, 1);
    auto* derecho = new QHBoxLayout;
    eliminar_ = boton("bgDerechoItems0", "Eliminar", this);
    derecho->addStretch(1);
    derecho->addWidget(eliminar_);
    raiz->addLayout(derecho);

    // This hook lets the model show its log modally over this window. abreLista clears it after
    // exec, because it captures this window.
    m_.muestraLog = [this] { MuestraLogML(this, m_.mLog); };
    // The model's label and button states follow into the window whenever events are processed,
    // the long operations included.
    auto* reloj = new QTimer(this);
    reloj->setInterval(100);
    connect(reloj, &QTimer::timeout, this, &DialogoListaML::muestraEstado);
    reloj->start();

    // Reloads the grid and refreshes the label and buttons. Each run is given this as its step
    // after the operation.
    const auto refleja = [this] {
        modelo_->recarga();
        muestraEstado();
    };
    // `operacion` is a model member such as Button1Click. The three buttons given to correConAviso
    // are the ones kept off while it runs.
    auto corre = [this, refleja](void (listings::ListaPublicacionesML::*operacion)()) {
        corrida_.correConAviso(m_.ui(), {importar_, vincular_, eliminar_}, [&m = m_, operacion] { (m.*operacion)(); },
                               refleja);
    };
    connect(importar_, &QPushButton::clicked, this, [corre] { corre(&listings::ListaPublicacionesML::Button1Click); });
    connect(vincular_, &QPushButton::clicked, this,
            [corre] { corre(&listings::ListaPublicacionesML::btnVincularClick); });
    connect(eliminar_, &QPushButton::clicked, this,
            [this, refleja] { enFilaActualML(m_.ui(), *vista_, m_.lista, [this] { m_.Eliminar(); }, refleja); });
    resize(760, 480);
}

void DialogoListaML::muestraEstado() {
    estado_->setText(q(m_.Label1));
    // The label still updates during a run, but the timer must not turn the run's buttons back on.
    if (corrida_.activa()) return;  // the run keeps its commands off
    importar_->setEnabled(m_.Button1 && m_.btnVincular);
    vincular_->setEnabled(m_.btnVincular && m_.Button1);
}

void DialogoListaML::done(int resultado) {
    // While a run is active, every close request is ignored, Escape and the close box included.
    if (corrida_.activa()) return;  // closing would end the dialog under the run
    QDialog::done(resultado);
}

void DialogoListaML::inicia(int tiendaLineaId) {
    m_.TiendaLineaId = tiendaLineaId;
    m_.Refresca();
    modelo_->recarga();
    muestraEstado();
}

void MuestraLogML(QWidget* padre, const std::vector<std::string>& lineas) {
    // The lines are wrapped for the log window. exec blocks until that window is closed.
    const variants::LogVinculacion log{lineas};
    DialogoLog dlg(log, padre);
    dlg.exec();
}

namespace {

// The two listing models (catalogues, duplicates) belong to the company session, each over the main
// window's web client, which lives as long as the program.
void abreLista(ContextoDialogo& c, const DatosDialogo& d, listings::TipoListaML tipo) {
    SesionEmpresa& sesion = c.principal.sesion();
    RestPrincipal& rest = RestDe(c);
    const auto crea = [&] { return std::make_unique<listings::ListaPublicacionesML>(sesion.conexion(), rest, tipo); };
    // Slots 0 and 1 keep the catalogue model and the duplicate model apart in the session.
    auto& m = tipo == listings::TipoListaML::Catalogos ? sesion.modelo<listings::ListaPublicacionesML, 0>(crea)
                                                       : sesion.modelo<listings::ListaPublicacionesML, 1>(crea);
    DialogoListaML dlg(m, tipo, c.padre);
    dlg.inicia(static_cast<int>(d.tiendaLineaId));
    dlg.exec();
    // The model outlives this window. Clearing the hook keeps it from calling into the destroyed
    // dialog.
    m.muestraLog = nullptr;
}

}  // namespace

void AbreTfmCamposPartSH(ContextoDialogo& c, const DatosDialogo& d) {
    SesionEmpresa& sesion = c.principal.sesion();
    // The model takes the session's connection and UI services. The window itself uses the
    // context's UI services.
    auto& m = sesion.modelo<listings::CamposParticularesSH>(
        [&] { return std::make_unique<listings::CamposParticularesSH>(sesion.conexion(), sesion.ui()); });
    DialogoCamposParticulares dlg(m, c.ui, c.padre);
    dlg.inicia(static_cast<int>(d.tiendaLineaId));
    dlg.exec();
}

void AbreTfmCatalogosML(ContextoDialogo& c, const DatosDialogo& d) { abreLista(c, d, listings::TipoListaML::Catalogos); }
void AbreTfmDuplicadoML(ContextoDialogo& c, const DatosDialogo& d) { abreLista(c, d, listings::TipoListaML::Duplicados); }

}  // namespace sorvex::configurator::app
