/*
 * Builds the program's small modal windows: a frameless information picture, the login window, the
 * profile editor it opens, the company picker, and the printer and module-timer preferences. The
 * login window reaches the profile editor and the company picker through hook pointers and skips
 * them when they are null. The editor reports whether the profile list changed, so the login
 * reloads the list from the registry only then. Every dialog with a button box cuts the box's
 * links to itself and wires Aceptar to its own handler, so input is checked and stored before
 * accept(). In the login and profile windows, Enter moves focus through the fields through event
 * filters instead of closing the dialog.
 */
#include "engine/app/small_dialogs.h"

#include <algorithm>

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QVBoxLayout>

#include "engine/app/preferencias.h"

namespace sorvex::engine::app {

namespace {

// The information window's picture: the program's name and version on the banner's colours.
QPixmap imagenInformacion() {
    // Drawn at the dialog's fixed 480×300 size, with the gradient running corner to corner from
    // the first colour to the second.
    QPixmap pix(480, 300);
    QPainter p(&pix);
    QLinearGradient fondo(0, 0, 480, 300);
    fondo.setColorAt(0, QColor(0x0b, 0x3d, 0x91));
    fondo.setColorAt(1, QColor(0x1e, 0x88, 0xe5));
    p.fillRect(pix.rect(), fondo);
    p.setPen(Qt::white);
    QFont titulo = p.font();
    titulo.setPointSize(34);
    titulo.setBold(true);
    p.setFont(titulo);
    // The title fills the band from y 70 to 140, and the two text lines sit at 140 and 175, each
    // centred across the full width.
    p.drawText(QRect(0, 70, 480, 70), Qt::AlignCenter, QStringLiteral("Sorvex"));
    QFont texto = p.font();
    texto.setPointSize(13);
    texto.setBold(false);
    p.setFont(texto);
    p.drawText(QRect(0, 140, 480, 30), Qt::AlignCenter, QStringLiteral("Sincronizador de tiendas en línea"));
    p.drawText(QRect(0, 175, 480, 30), Qt::AlignCenter, QStringLiteral("Versión 3.01.01"));
    return pix;
}

}  // namespace

// A frameless information window that any mouse click closes.
TForm2::TForm2(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("Form2");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    imagen_ = new QLabel(this);
    imagen_->setObjectName("Image1");
    const QPixmap pix = imagenInformacion();
    imagen_->setPixmap(pix.scaled(480, 300, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    imagen_->setAlignment(Qt::AlignCenter);
    layout->addWidget(imagen_);
    setFixedSize(480, 300);
    // Centred on the primary screen's usable area. With no screen, the window keeps its default
    // position.
    if (const QScreen* pantalla = QGuiApplication::primaryScreen()) {
        const QRect area = pantalla->availableGeometry();
        move(area.center() - rect().center());
    }
}

// A click anywhere closes the window as accepted.
void TForm2::mousePressEvent(QMouseEvent*) { accept(); }

namespace {

// True only for a key press of Return or of the keypad's Enter.
bool esEnter(QEvent* evento) {
    if (evento->type() != QEvent::KeyPress) return false;
    const int tecla = static_cast<QKeyEvent*>(evento)->key();
    return tecla == Qt::Key_Return || tecla == Qt::Key_Enter;
}

}  // namespace

// login_ is built from the registry and the configuration file in the program folder. The profile
// list, its selection and the user name come from creaLogin.
TfmConfigConexion::TfmConfigConexion(const std::filesystem::path& carpetaPrograma, const registry::Registry& registro,
                                     ui::UiServices& ui, QWidget* parent)
    : QDialog(parent), registro_(registro), ui_(ui), login_(ui, registro, archivoConfigKX(carpetaPrograma)) {
    setObjectName("fmConfigConexion");
    setWindowTitle(QStringLiteral("Bienvenido"));
    auto* form = new QFormLayout(this);
    eUsuario_ = new QLineEdit(this);
    eUsuario_->setObjectName("eUsuario");
    cbConexiones_ = new QComboBox(this);
    cbConexiones_->setObjectName("cbConexiones");
    eContrasena_ = new QLineEdit(this);
    eContrasena_->setObjectName("eContrasena");
    eContrasena_->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Usuario:"), eUsuario_);
    form->addRow(QStringLiteral("Conexión:"), cbConexiones_);
    form->addRow(QStringLiteral("Contraseña:"), eContrasena_);
    auto* botones = new QDialogButtonBox(this);
    btnAceptar_ = botones->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    btnAceptar_->setObjectName("btnAceptar");
    auto* btnCancelar = botones->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    // Drops any link from the box to the dialog, so Aceptar runs aceptar() and only the
    // connections made next act on the dialog.
    disconnect(botones, nullptr, this, nullptr);
    connect(btnAceptar_, &QPushButton::clicked, this, [this] { aceptar(); });
    connect(btnCancelar, &QPushButton::clicked, this, &TfmConfigConexion::reject);
    form->addRow(botones);

    // The profile list's pop-up menu.
    acAbrir_ = new QAction(QStringLiteral("Abrir conexión"), this);
    acNueva_ = new QAction(QStringLiteral("Nueva conexión"), this);
    connect(acAbrir_, &QAction::triggered, this, [this] { abrirConexion(); });
    connect(acNueva_, &QAction::triggered, this, [this] { nuevaConexion(); });
    // With ActionsContextMenu, a right-click on the profile list shows the two actions.
    cbConexiones_->setContextMenuPolicy(Qt::ActionsContextMenu);
    cbConexiones_->addAction(acAbrir_);
    cbConexiones_->addAction(acNueva_);

    // The filter gives Enter its field-to-field meaning on these three widgets.
    for (QWidget* w : std::initializer_list<QWidget*>{eUsuario_, cbConexiones_, eContrasena_}) w->installEventFilter(this);

    const EstadoLogin estado = creaLogin(carpetaPrograma, registro);
    for (const auto& perfil : estado.perfiles) cbConexiones_->addItem(QString::fromStdString(perfil));
    cbConexiones_->setCurrentIndex(estado.seleccion);
    // Opening needs a selected profile, so the action is off while the list is empty.
    acAbrir_->setEnabled(cbConexiones_->count() > 0);
    eUsuario_->setText(QString::fromStdString(estado.usuario));
}

// Reloads the profiles from the registry and selects the first, or none (-1) when the list is
// empty. The previous selection is not kept.
void TfmConfigConexion::ObtenerConexiones() {
    cbConexiones_->clear();
    for (const auto& perfil : app::ObtenerConexiones(registro_)) cbConexiones_->addItem(QString::fromStdString(perfil));
    cbConexiones_->setCurrentIndex(cbConexiones_->count() > 0 ? 0 : -1);
    acAbrir_->setEnabled(cbConexiones_->count() > 0);
}

void TfmConfigConexion::aceptar() {
    // Conectar may ask through this callback which company to use. Without a picker hook, the
    // answer is kNinguna.
    LoginOrdaxis::EligeEmpresa elige = [this](const std::vector<std::string>& empresas) {
        return fmEmpresas ? fmEmpresas->elige(empresas) : std::string(textosLogin::kNinguna);
    };
    ResultadoLogin r = login_.Conectar(eUsuario_->text().toStdString(), eContrasena_->text().toStdString(),
                                       cbConexiones_->currentText().toStdString(), cbConexiones_->currentIndex(), elige);
    // A status message is shown only when it is not empty and a status bar hook is set.
    if (!r.barraEstado.empty() && barraEstado) barraEstado(r.barraEstado, std::nullopt, std::nullopt);
    if (r.focoUsuario) eUsuario_->setFocus(Qt::OtherFocusReason);
    // Any other outcome leaves the dialog open, so the user can correct the input and try again.
    if (r.estado != ResultadoLogin::Estado::Conectado) return;
    sesion_ = std::move(r.sesion);
    if (barraEstado) barraEstado(sesion_->panelEmpresa(), sesion_->usuario, sesion_->ruta);
    // The dialog closes before alConectar runs. sesion_ keeps alive the session that the callback
    // receives by reference.
    accept();
    if (alConectar) alConectar(*sesion_);
}

// Cancelling the login also asks the UI to end the program.
void TfmConfigConexion::reject() {
    QDialog::reject();
    ui_.requestExit();
}

void TfmConfigConexion::abrirConexion() {
    // With no profile selected, there is nothing to open.
    if (cbConexiones_->currentIndex() < 0) return;
    editaPerfil(cbConexiones_->currentText().toStdString());
}

void TfmConfigConexion::nuevaConexion() { editaPerfil(std::nullopt); }

// Without an editor hook nothing happens. The list is reloaded only when the editor reports a
// change.
void TfmConfigConexion::editaPerfil(const std::optional<std::string>& perfil) {
    if (!fmConexion) return;
    if (fmConexion->abrir(perfil)) ObtenerConexiones();
}

// Enter moves from the user name to the profile list, to the password, to "Aceptar".
bool TfmConfigConexion::eventFilter(QObject* objeto, QEvent* evento) {
    // A consumed Enter never reaches the dialog, so it cannot trigger the default button from
    // these fields.
    if (esEnter(evento)) {
        if (objeto == eUsuario_) cbConexiones_->setFocus(Qt::TabFocusReason);
        else if (objeto == cbConexiones_) eContrasena_->setFocus(Qt::TabFocusReason);
        else if (objeto == eContrasena_) btnAceptar_->setFocus(Qt::TabFocusReason);
        else return QDialog::eventFilter(objeto, evento);
        return true;
    }
    return QDialog::eventFilter(objeto, evento);
}

// The server field follows the checked state of the Remota button, and the dialog starts in the
// new-profile state through prepara.
TfmConexion::TfmConexion(registry::Registry& registro, ui::UiServices& ui, QWidget* parent)
    : QDialog(parent), registro_(registro), ui_(ui) {
    setObjectName("fmConexion");
    setWindowTitle(QStringLiteral("Abrir conexión"));
    auto* form = new QFormLayout(this);
    auto* tipo = new QHBoxLayout;
    rbLocal_ = new QRadioButton(QStringLiteral("Local"), this);
    rbLocal_->setObjectName("rbLocal");
    rbRemota_ = new QRadioButton(QStringLiteral("Remota"), this);
    rbRemota_->setObjectName("rbRemota");
    tipo->addWidget(rbLocal_);
    tipo->addWidget(rbRemota_);
    tipo->addStretch();
    eNombre_ = new QLineEdit(this);
    eNombre_->setObjectName("eNombre");
    cbProtocolo_ = new QComboBox(this);
    cbProtocolo_->setObjectName("cbProtocolo");
    for (const char* p : kProtocolos) cbProtocolo_->addItem(QString::fromUtf8(p));
    eDirectorio_ = new QLineEdit(this);
    eDirectorio_->setObjectName("eDirectorio");
    eServidor_ = new QLineEdit(this);
    eServidor_->setObjectName("eServidor");
    form->addRow(QStringLiteral("Tipo de acceso:"), tipo);
    form->addRow(QStringLiteral("Nombre:"), eNombre_);
    form->addRow(QStringLiteral("Protocolo:"), cbProtocolo_);
    form->addRow(QStringLiteral("Directorio de datos:"), eDirectorio_);
    form->addRow(QStringLiteral("Nombre del servidor:"), eServidor_);
    auto* botones = new QDialogButtonBox(this);
    btnAceptar_ = botones->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    btnEliminar_ = botones->addButton(QStringLiteral("Eliminar..."), QDialogButtonBox::DestructiveRole);
    botones->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    // Aceptar and Eliminar go through handlers that write to the registry first. Only the reject
    // signal is wired straight to the dialog.
    disconnect(botones, nullptr, this, nullptr);
    connect(btnAceptar_, &QPushButton::clicked, this, [this] { aceptar(); });
    connect(btnEliminar_, &QPushButton::clicked, this, [this] { eliminar(); });
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(botones);

    connect(rbRemota_, &QRadioButton::toggled, eServidor_, &QWidget::setEnabled);
    for (QWidget* w : std::initializer_list<QWidget*>{rbLocal_, rbRemota_, eNombre_, cbProtocolo_, eDirectorio_, eServidor_})
        w->installEventFilter(this);
    prepara(std::nullopt);
}

// Loads the profile, or perfilNuevo when none is given, into the fields. It also resets
// listaCambiada_, so each abrir reports only the changes made during that showing.
void TfmConexion::prepara(const std::optional<std::string>& perfil) {
    nuevo_ = !perfil.has_value();
    listaCambiada_ = false;
    const PerfilConexion p = nuevo_ ? perfilNuevo() : leePerfil(registro_, *perfil);
    setWindowTitle(nuevo_ ? QStringLiteral("Nueva conexión") : QStringLiteral("Abrir conexión"));
    (p.local ? rbLocal_ : rbRemota_)->setChecked(true);
    eServidor_->setEnabled(!p.local);
    eNombre_->setText(QString::fromStdString(p.nombre));
    // An existing profile is its key: its name is not edited here.
    eNombre_->setReadOnly(!nuevo_);
    cbProtocolo_->setCurrentIndex(p.protocolo);
    eDirectorio_->setText(QString::fromStdString(p.directorio));
    eServidor_->setText(QString::fromStdString(p.servidor));
    btnEliminar_->setEnabled(!nuevo_);
    eNombre_->setFocus(Qt::OtherFocusReason);
}

// Modal. The return value tells the caller whether the profile list must be reloaded.
bool TfmConexion::abrir(const std::optional<std::string>& perfil) {
    prepara(perfil);
    exec();
    return listaCambiada_;
}

void TfmConexion::aceptar() {
    PerfilConexion p;
    p.nombre = eNombre_->text().toStdString();
    p.local = !rbRemota_->isChecked();
    // An index of -1, meaning no protocol chosen, is stored as 0.
    p.protocolo = std::max(0, cbProtocolo_->currentIndex());
    p.directorio = eDirectorio_->text().toStdString();
    p.servidor = eServidor_->text().toStdString();
    // With an invalid name, a message is shown, focus returns to the name and the dialog stays
    // open.
    if (!nombrePerfilValido(p.nombre)) {
        ui_.information(std::string(kNombrePerfilInvalido));
        eNombre_->setFocus(Qt::OtherFocusReason);
        return;
    }
    try {
        grabaPerfil(registro_, p);
    } catch (const std::exception& e) {
        ui_.error(e.what());
        return;
    }
    // Saving an existing profile leaves the list of names as it was; only a new profile changes
    // it.
    listaCambiada_ = nuevo_;
    accept();
}

// Deletes the profile named in the read-only name field, since the button is enabled only for
// existing profiles. On failure the error is shown and the dialog stays open.
void TfmConexion::eliminar() {
    try {
        eliminaPerfil(registro_, eNombre_->text().toStdString());
    } catch (const std::exception& e) {
        ui_.error(e.what());
        return;
    }
    listaCambiada_ = true;
    accept();
}

// Enter moves through the fields in screen order, then to "Aceptar".
bool TfmConexion::eventFilter(QObject* objeto, QEvent* evento) {
    if (esEnter(evento)) {
        // With the server field disabled, as for local access, Enter on the data directory skips
        // that field. Every other field moves to the next child in focus order.
        if (objeto == eServidor_ || (objeto == eDirectorio_ && !eServidor_->isEnabled()))
            btnAceptar_->setFocus(Qt::TabFocusReason);
        else
            focusNextChild();
        return true;
    }
    return QDialog::eventFilter(objeto, evento);
}

// A read-only, one-column grid of company names with a single selected row. Tab key navigation is
// off, so Tab leaves the grid.
TfmEmpresas::TfmEmpresas(QWidget* parent) : QDialog(parent) {
    setObjectName("fmEmpresas");
    setWindowTitle(QStringLiteral("Seleccionar empresa"));
    auto* v = new QVBoxLayout(this);
    grid_ = new QTableWidget(0, 1, this);
    grid_->setObjectName("dbgEmpresas");
    grid_->setHorizontalHeaderLabels({QStringLiteral("Empresa")});
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->verticalHeader()->setVisible(false);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setTabKeyNavigation(false);
    grid_->installEventFilter(this);
    v->addWidget(grid_);
    lBusqueda_ = new QLabel(this);
    lBusqueda_->setObjectName("lBusqueda");
    v->addWidget(lBusqueda_);
    auto* botones = new QDialogButtonBox(this);
    btnAceptar_ = botones->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    botones->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    // Kept from becoming the default button, so Enter on the grid is left to the event filter.
    btnAceptar_->setAutoDefault(false);
    disconnect(botones, nullptr, this, nullptr);
    connect(btnAceptar_, &QPushButton::clicked, this, [this] { aceptar(); });
    connect(botones, &QDialogButtonBox::rejected, this, &TfmEmpresas::reject);
    v->addWidget(botones);
    resize(360, 420);
}

// Resets the answer to kNinguna and clears the search before filling, so a reused dialog starts
// clean. Aceptar is disabled for an empty list.
void TfmEmpresas::carga(const std::vector<std::string>& empresas) {
    NombreEmpresa = textosLogin::kNinguna;
    busqueda_.clear();
    lBusqueda_->clear();
    grid_->setRowCount(static_cast<int>(empresas.size()));
    for (int i = 0; i < static_cast<int>(empresas.size()); ++i)
        grid_->setItem(i, 0, new QTableWidgetItem(QString::fromStdString(empresas[i])));
    if (!empresas.empty()) grid_->setCurrentCell(0, 0);
    btnAceptar_->setEnabled(!empresas.empty());
    grid_->setFocus(Qt::OtherFocusReason);
}

// Returns the chosen name, or kNinguna when the dialog is cancelled or closed without a choice.
std::string TfmEmpresas::elige(const std::vector<std::string>& empresas) {
    carga(empresas);
    exec();
    return NombreEmpresa;
}

void TfmEmpresas::aceptar() {
    const int fila = grid_->currentRow();
    // With no current row, as with an empty list, the dialog stays open.
    if (fila < 0 || !grid_->item(fila, 0)) return;
    NombreEmpresa = grid_->item(fila, 0)->text().toStdString();
    accept();
}

void TfmEmpresas::reject() {
    NombreEmpresa = textosLogin::kNinguna;
    QDialog::reject();
}

// Typing on the grid searches: the first short name that starts with the typed text (any case)
// becomes the current row; a key that would match none is not kept. Moving by other keys starts a
// new search.
bool TfmEmpresas::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto != grid_ || evento->type() != QEvent::KeyPress) return QDialog::eventFilter(objeto, evento);
    auto* tecla = static_cast<QKeyEvent*>(evento);
    if (esEnter(evento)) {
        aceptar();
        return true;
    }
    QString buscada = busqueda_;
    // Chopping an empty search leaves it empty.
    if (tecla->key() == Qt::Key_Backspace) {
        buscada.chop(1);
    } else if (!tecla->text().isEmpty() && tecla->text().at(0).isPrint() &&
               !(tecla->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        buscada += tecla->text();
    } else {
        // Any other key, such as arrows, Tab or shortcuts, drops the search and goes on to normal
        // handling, so the grid still moves.
        busqueda_.clear();
        lBusqueda_->clear();
        return QDialog::eventFilter(objeto, evento);
    }
    // Example with rows Alfa and Beta: typing b makes Beta (row 1) current and shows "Buscar: b".
    // A following x gives "bx", which matches nothing, so busqueda_ stays "b". Backspacing to
    // empty matches row 0 through the empty prefix, clears the label and leaves the current row as
    // it was.
    for (int i = 0; i < grid_->rowCount(); ++i) {
        if (grid_->item(i, 0)->text().startsWith(buscada, Qt::CaseInsensitive)) {
            busqueda_ = buscada;
            lBusqueda_->setText(busqueda_.isEmpty() ? QString() : QStringLiteral("Buscar: ") + busqueda_);
            if (!busqueda_.isEmpty()) grid_->setCurrentCell(i, 0);
            break;
        }
    }
    // Printable keys and Backspace are always consumed, whether or not they matched.
    return true;
}

TfmImpresoras::TfmImpresoras(registry::Registry& registro, ui::UiServices& ui, QWidget* parent)
    : QDialog(parent), registro_(registro), ui_(ui) {
    setObjectName("fmImpresoras");
    // A replaceable source of printer names, which by default lists the system's printers.
    impresorasDelSistema = [] { return QPrinterInfo::availablePrinterNames(); };
    setWindowTitle(QStringLiteral("Lista de Impresoras"));
    auto* v = new QVBoxLayout(this);
    cbImpresoras_ = new QComboBox(this);
    cbImpresoras_->setObjectName("cbImpresoras");
    cbImpresoras_->setPlaceholderText(QStringLiteral("Seleccione una impresora"));
    v->addWidget(cbImpresoras_);
    auto* botones = new QDialogButtonBox(this);
    auto* aceptarBtn = botones->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    botones->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    disconnect(botones, nullptr, this, nullptr);
    connect(aceptarBtn, &QPushButton::clicked, this, [this] { aceptar(); });
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(botones);
}

// The list is rebuilt each time the dialog is shown.
void TfmImpresoras::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    cbImpresoras_->clear();
    cbImpresoras_->addItems(impresorasDelSistema ? impresorasDelSistema() : QStringList());
    // The stored printer, when there is one and it is still listed; else "Seleccione una impresora".
    std::optional<std::string> guardada;
    // A failure to read the stored printer is ignored and leaves the placeholder showing.
    try {
        guardada = impresoraGuardada(registro_);
    } catch (const std::exception&) {
    }
    // findText returns -1 for a stored printer that is no longer listed, which shows the
    // placeholder.
    cbImpresoras_->setCurrentIndex(guardada ? cbImpresoras_->findText(QString::fromStdString(*guardada)) : -1);
}

void TfmImpresoras::aceptar() {
    const QString elegida = cbImpresoras_->currentText();
    // Refuses the placeholder, whose text is empty, and any text not among the listed names.
    if (elegida.isEmpty() || cbImpresoras_->findText(elegida) < 0) {
        ui_.information("Seleccione una impresora válida.");
        return;
    }
    try {
        guardaImpresora(registro_, elegida.toStdString());
    } catch (const std::exception& e) {
        ui_.error(e.what());
        return;
    }
    accept();
}

TfmPreferMod::TfmPreferMod(const std::filesystem::path& carpetaPrograma, registry::Registry& registro,
                           ui::UiServices& ui, QWidget* parent)
    : QDialog(parent), carpeta_(carpetaPrograma), registro_(registro), ui_(ui) {
    setObjectName("fmPreferMod");
    setWindowTitle(QStringLiteral("Preferencias del módulo"));
    auto* v = new QVBoxLayout(this);
    auto* fila = new QHBoxLayout;
    eTimer_ = new QLineEdit(this);
    eTimer_->setObjectName("eTimer");
    // Only digits are accepted, and the empty text passes too. What gets stored is decided by
    // grabaTimerModulo.
    eTimer_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), eTimer_));
    fila->addWidget(new QLabel(QStringLiteral("Ejecutar cada:"), this));
    fila->addWidget(eTimer_);
    fila->addWidget(new QLabel(QStringLiteral("seg."), this));
    v->addLayout(fila);
    auto* guardarBtn = new QPushButton(QStringLiteral("Guardar"), this);
    connect(guardarBtn, &QPushButton::clicked, this, [this] { guardar(); });
    v->addWidget(guardarBtn);
}

// Reread from storage each time the dialog is shown. A read error is reported and the field keeps
// its previous text.
void TfmPreferMod::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    try {
        eTimer_->setText(QString::fromStdString(leeTimerModulo(carpeta_, registro_)));
    } catch (const std::exception& e) {
        ui_.error(e.what());
    }
}

// The dialog closes only after a successful save.
void TfmPreferMod::guardar() {
    try {
        grabaTimerModulo(carpeta_, registro_, eTimer_->text().toStdString());
    } catch (const std::exception& e) {
        ui_.error(e.what());
        return;
    }
    accept();
}

}  // namespace sorvex::engine::app
