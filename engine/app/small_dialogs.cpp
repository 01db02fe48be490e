#include "engine/app/small_dialogs.h"

#include <QDialogButtonBox>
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

}  // namespace sorvex::engine::app
