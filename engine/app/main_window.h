#pragma once
// The engine's main window. It shows the engine object's state (status, periods, hours, last runs,
// event log, run queue) and forwards its buttons, fields, menu and two timers to it; it holds no
// logic of its own.
#include <functional>

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "engine/core/engine.h"

namespace sorvex::engine::app {

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // FormCreate: connects the engine (Conectar). The start-up sequence (FormShow) runs when the window
    // is first shown.
    explicit TForm1(Engine& engine, QWidget* parent = nullptr);
    ~TForm1() override;

    // The menu "Información" (information window) and "Utilerias" (the utilities window, provided by
    // whoever builds it).
    std::function<void()> abrirInformacion;
    std::function<void()> abrirUtilerias;
    // "Configurar impresora" of the hidden menu "Herramientas".
    std::function<void()> abrirImpresoras;

    bool formShowHecho() const { return formShowHecho_; }

    // Controls, by their names, for tests and for the window's own wiring.
    QLabel* Label1 = nullptr;
    QDateTimeEdit* dbdtpFechaIniMan = nullptr;
    QDateTimeEdit* dbdtpFechaFinMan = nullptr;
    QLineEdit* eDiasArticulosT = nullptr;
    QPushButton* btnIniciar = nullptr;
    QPushButton* btnDetener = nullptr;
    QLabel* lbHoraUltSinArt = nullptr;
    QLabel* lbHoraUltSinDoc = nullptr;
    QLabel* lUltTiempoArt = nullptr;
    QPushButton* btnSincArt = nullptr;
    QPushButton* btnSincArtPerio = nullptr;
    QLineEdit* eDiasArticulosM = nullptr;
    QLabel* lUltTiempoDoc = nullptr;
    QPushButton* btnSincDoc = nullptr;
    QDateTimeEdit* dbdtpFechaIni = nullptr;
    QDateTimeEdit* dbdtpFechaFin = nullptr;
    QPlainTextEdit* mEventos = nullptr;
    QTableWidget* dbgRegistros = nullptr;
    QLabel* lSinc = nullptr;
    QPushButton* Button3 = nullptr;
    QLabel* panelEmpresa = nullptr;
    QLabel* panelUsuario = nullptr;
    QAction* mnuSalir = nullptr;
    QAction* mnuUtilerias = nullptr;
    QAction* mnuInformacion = nullptr;
    QMenu* mnuHerramientas = nullptr;
    QTimer* tGrabaEjecuciones = nullptr;
    QTimer* tEjecutaEvento = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void construye();
    void refresca();
    void refrescaCola();
    void agregaEvento(const std::string& linea);
    void saleDeHoras(QLineEdit* campo, const char* tipo);

    Engine& engine_;
    bool mostrado_ = false;
    bool formShowHecho_ = false;
    bool refrescando_ = false;
    bool saliendoDeHoras_ = false;
    bool destruyendo_ = false;
};

}  // namespace sorvex::engine::app
