/*
 * Assembles the frame shared by the selection dialogs into the dialog's vertical layout, from top
 * to bottom: the "Sincronizar " option box, the tab control, and the Aceptar/Cancelar row. Only
 * Cancelar is wired here, to reject. The returned struct hands the two radio buttons, the tabs and
 * Aceptar back to the caller to fill and connect.
 */
#include "configurator/app/selection_frame.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace sorvex::configurator::app {

MarcoSeleccion armaMarcoSeleccion(QDialog* dialogo, QVBoxLayout* raiz, bool notaNegrita) {
    MarcoSeleccion m;
    auto* opcion = new QGroupBox(QStringLiteral("Sincronizar "), dialogo);
    auto* lo = new QHBoxLayout(opcion);
    // Both radios have the group box as parent, so they exclude each other only within it.
    m.todos = new QRadioButton(QStringLiteral("Todos los artículos"), opcion);
    m.todos->setObjectName(QStringLiteral("RadioButton1"));
    m.grupo = new QRadioButton(QStringLiteral("Un grupo de artículos"), opcion);
    m.grupo->setObjectName(QStringLiteral("RadioButton2"));
    auto* ayuda = new QLabel(QStringLiteral("Si cambia opción de todos los artículos a un grupo de artículos,  se "
                                            "perderán las imágenes  registradas con anterioridad."),
                             opcion);
    ayuda->setObjectName(QStringLiteral("lblAyuda"));
    ayuda->setWordWrap(true);
    lo->addWidget(m.todos);
    lo->addWidget(m.grupo);
    // The bold variant adds an information icon before the note; without it the note keeps the
    // label's own font.
    if (notaNegrita) {
        // The style's own icon: a text symbol depends on the font having it.
        auto* info = new QLabel(opcion);
        info->setObjectName(QStringLiteral("lblInfo"));
        // The icon is scaled to the label's text height, e.g. a 16-pixel line gives a 16×16
        // pixmap.
        const int lado = info->fontMetrics().height();
        info->setPixmap(opcion->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(lado, lado));
        info->setToolTip(QStringLiteral("Información"));
        lo->addWidget(info);
        QFont negrita = ayuda->font();
        negrita.setBold(true);
        ayuda->setFont(negrita);
    }
    // The note goes last with stretch 1, so it takes the width left after the radios and the icon,
    // and wraps there.
    lo->addWidget(ayuda, 1);
    raiz->addWidget(opcion);

    m.pestanas = new QTabWidget(dialogo);
    m.pestanas->setObjectName(QStringLiteral("PageControl1"));
    // Stretch 1 gives the tabs the spare height between the option box and the buttons.
    raiz->addWidget(m.pestanas, 1);

    auto* botones = new QHBoxLayout;
    m.aceptar = new QPushButton(QStringLiteral("Aceptar"), dialogo);
    m.aceptar->setObjectName(QStringLiteral("Button8"));
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), dialogo);
    cancelar->setObjectName(QStringLiteral("Button9"));
    botones->addStretch(1);
    botones->addWidget(m.aceptar);
    botones->addWidget(cancelar);
    raiz->addLayout(botones);
    // Aceptar stays unconnected; the caller connects it through the returned struct.
    QObject::connect(cancelar, &QPushButton::clicked, dialogo, &QDialog::reject);
    return m;
}

}  // namespace sorvex::configurator::app
