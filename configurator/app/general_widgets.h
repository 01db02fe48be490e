#pragma once
// The General tab's own pages inside the main window's frames: the schedules ("Frecuencia de
// sincronización "), the freight article and start option with the page's buttons (pnlGenerales), the
// SMTP account with its test and the mail notices ("Notificaciones por correo electrónico"), and the
// buyer messages ("Notificaciones por mensaje"). The widgets copy to and from the models of
// configurator/main; every rule lives there.
//
// A widget bound to a parameter key carries it in the dynamic property "clave" (text edits: the text;
// check boxes: checked).
#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>

#include "configurator/main/general_params.h"
#include "configurator/main/schedules.h"

namespace sorvex::configurator::app {

class GeneralWidgets : public QObject {
    Q_OBJECT
public:
    struct Marcos {
        QGroupBox* gbFrecuencia;
        QWidget* pnlGenerales;
        QWidget* tsSmtp;
        QWidget* tsMensajes;
    };
    GeneralWidgets(Marcos marcos, Frecuencias& frecuencias, ParametrosGenerales& parametros, ui::UiServices& ui,
                   QObject* parent = nullptr);

    // Shows both models.
    void muestra();
    void copia();

    // Runs a handler, showing what it throws; set by the window.
    std::function<void(const std::function<void()>&)> protege;
    std::function<void()> alCancelar;
    // The PEM bundle the test mail's server must chain to (tests); empty: the system store.
    std::string archivoCA;

    struct Horas {
        Horario* modelo = nullptr;
        QRadioButton* rbCada = nullptr;
        QRadioButton* rbHoras = nullptr;
        QLineEdit* eMinutos = nullptr;
        QComboBox* cbUnidad = nullptr;
        QTableWidget* grid = nullptr;
        QPushButton* btnAgregar = nullptr;
        QPushButton* btnEliminar = nullptr;
        QLabel* lContador = nullptr;
    };
    Horas articulos, pedidos;
    QComboBox* dblcFlete = nullptr;
    QTabWidget* pcCorreo = nullptr;  // "Servidor SMTP", "Notificaciones"
    QPushButton* btnAceptarGenerales = nullptr;
    QPushButton* btnAceptarCorreo = nullptr;
    QPushButton* btnAceptarMensajes = nullptr;
    QPushButton* Button5 = nullptr;  // "Probar conexión"
    // What a start without Conexion.ini disables besides the frequency group: the general
    // parameters' "Aceptar"/"Cancelar" panel and the "Servidor SMTP" page.
    QWidget* pnlBotonesGenerales = nullptr;
    QWidget* tsServidorSmtp = nullptr;

    // Entering and leaving an hours grid (the window's focus changes call them).
    void entraEnHoras(Horas& h);
    void saleDeHoras(Horas& h);

private:
    void construyeHorario(Horas& h, QLayout* destino, const QString& titulo, const std::string& sufijo);
    void muestraHorario(Horas& h);
    void copiaHorario(Horas& h);
    QWidget* raiz_ = nullptr;
    QList<QWidget*> paginas_;
    Frecuencias& frecuencias_;
    ParametrosGenerales& parametros_;
    ui::UiServices& ui_;
    bool mostrando_ = false;
};

}  // namespace sorvex::configurator::app
