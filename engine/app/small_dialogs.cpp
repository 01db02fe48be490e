#include "engine/app/small_dialogs.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "engine/app/preferencias.h"
#include <QFormLayout>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace sorvex::engine::app {

namespace {

// The information window's picture: the program's name and version on the banner's colours.
QPixmap imagenInformacion() {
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
    if (const QScreen* pantalla = QGuiApplication::primaryScreen()) {
        const QRect area = pantalla->availableGeometry();
        move(area.center() - rect().center());
    }
}

void TForm2::mousePressEvent(QMouseEvent*) { accept(); }

TfmConfigConexion::TfmConfigConexion(const std::filesystem::path& carpetaPrograma, const registry::Registry& registro,
                                     QWidget* parent)
    : QDialog(parent) {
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
    botones->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    botones->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(botones);

    const EstadoLogin estado = creaLogin(carpetaPrograma, registro);
    for (const auto& perfil : estado.perfiles) cbConexiones_->addItem(QString::fromStdString(perfil));
    cbConexiones_->setCurrentIndex(estado.seleccion);
    eUsuario_->setText(QString::fromStdString(estado.usuario));
}

TfmImpresoras::TfmImpresoras(registry::Registry& registro, ui::UiServices& ui, QWidget* parent)
    : QDialog(parent), registro_(registro), ui_(ui) {
    setObjectName("fmImpresoras");
    setWindowTitle(QStringLiteral("Lista de Impresoras"));
    auto* v = new QVBoxLayout(this);
    cbImpresoras_ = new QComboBox(this);
    cbImpresoras_->setObjectName("cbImpresoras");
    v->addWidget(cbImpresoras_);
    auto* botones = new QDialogButtonBox(this);
    auto* aceptarBtn = botones->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    botones->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    disconnect(botones, nullptr, this, nullptr);
    connect(aceptarBtn, &QPushButton::clicked, this, [this] { aceptar(); });
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(botones);
}

void TfmImpresoras::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    cbImpresoras_->clear();
    cbImpresoras_->addItems(QPrinterInfo::availablePrinterNames());
    std::optional<std::string> guardada;
    try {
        guardada = impresoraGuardada(registro_);
    } catch (const std::exception&) {
    }
    if (guardada) {
        cbImpresoras_->setCurrentIndex(cbImpresoras_->findText(QString::fromStdString(*guardada)));
    } else {
        cbImpresoras_->setCurrentIndex(-1);
        cbImpresoras_->setPlaceholderText(QStringLiteral("Seleccione una impresora"));
    }
}

void TfmImpresoras::aceptar() {
    const QString elegida = cbImpresoras_->currentText();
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
    eTimer_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), eTimer_));
    fila->addWidget(new QLabel(QStringLiteral("Ejecutar cada:"), this));
    fila->addWidget(eTimer_);
    fila->addWidget(new QLabel(QStringLiteral("seg."), this));
    v->addLayout(fila);
    auto* guardarBtn = new QPushButton(QStringLiteral("Guardar"), this);
    connect(guardarBtn, &QPushButton::clicked, this, [this] { guardar(); });
    v->addWidget(guardarBtn);
}

void TfmPreferMod::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    try {
        eTimer_->setText(QString::fromStdString(leeTimerModulo(carpeta_, registro_)));
    } catch (const std::exception& e) {
        ui_.error(e.what());
    }
}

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
