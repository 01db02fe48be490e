#pragma once
// The engine's small windows: the information window the menu "Información" opens; the login dialog,
// which the program creates at every start for its effects (profile list, ConfigKX.ini) but which no
// flow shows (the engine connects through Conexion.ini), with its profile editor and company chooser;
// the printer chooser and the module preferences.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "engine/app/login_ordaxis.h"
#include "engine/app/login_settings.h"
#include "platform/registry/registry.h"
#include "platform/ui/ui_services.h"

namespace sorvex::engine::app {

// A borderless window centred on the desktop, filled by one picture scaled proportionally; a click on
// the picture closes it.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    QLabel* imagen() const { return imagen_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLabel* imagen_;
};

class TfmConexion;
class TfmEmpresas;

// "Bienvenido": user name, connection profile and password; "Aceptar" logs in to an Ordaxis company
// (LoginOrdaxis), "Cancelar" ends the program. The profile list's pop-up menu opens the profile editor.
class TfmConfigConexion : public QDialog {
    Q_OBJECT
public:
    TfmConfigConexion(const std::filesystem::path& carpetaPrograma, const registry::Registry& registro,
                      ui::UiServices& ui, QWidget* parent = nullptr);

    // The profile editor and the company chooser, created after this dialog.
    TfmConexion* fmConexion = nullptr;
    TfmEmpresas* fmEmpresas = nullptr;
    // Runs after a successful login, once the dialog has hidden (shows the main window).
    std::function<void(SesionOrdaxis&)> alConectar;
    // The main window's status bar after a login reached the company: the first panel, the second one
    // and the hint (nullopt: left as they are).
    std::function<void(const std::string& primerPanel, const std::optional<std::string>& segundoPanel,
                       const std::optional<std::string>& hint)>
        barraEstado;

    QComboBox* perfiles() const { return cbConexiones_; }
    QLineEdit* usuario() const { return eUsuario_; }
    QLineEdit* contrasena() const { return eContrasena_; }
    QPushButton* botonAceptar() const { return btnAceptar_; }
    QAction* accionAbrir() const { return acAbrir_; }
    QAction* accionNueva() const { return acNueva_; }
    // The last successful login (nothing else reads it).
    SesionOrdaxis* sesion() { return sesion_ ? &*sesion_ : nullptr; }

    void ObtenerConexiones();  // rebuilds the profile list; the first entry is selected
    void aceptar();            // "Aceptar"
    void reject() override;    // "Cancelar", Escape, closing: ends the program
    void abrirConexion();      // pop-up menu "Abrir conexión"
    void nuevaConexion();      // pop-up menu "Nueva conexión"

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void editaPerfil(const std::optional<std::string>& perfil);

    const registry::Registry& registro_;
    ui::UiServices& ui_;
    LoginOrdaxis login_;
    QLineEdit* eUsuario_;
    QComboBox* cbConexiones_;
    QLineEdit* eContrasena_;
    QPushButton* btnAceptar_;
    QAction* acAbrir_;
    QAction* acNueva_;
    std::optional<SesionOrdaxis> sesion_;
};

// The profile editor: "Abrir conexión" shows a profile's values, "Nueva conexión" proposes a local
// profile named "Local". "Aceptar" writes the profile, "Eliminar..." deletes it.
class TfmConexion : public QDialog {
    Q_OBJECT
public:
    TfmConexion(registry::Registry& registro, ui::UiServices& ui, QWidget* parent = nullptr);

    // Fills the fields for the named profile, or for a new one (nullopt), without showing the dialog.
    void prepara(const std::optional<std::string>& perfil);
    // prepara, then modal; true when the list of profiles changed (a new profile or a deletion).
    bool abrir(const std::optional<std::string>& perfil);
    bool listaCambiada() const { return listaCambiada_; }

    void aceptar();   // "Aceptar"
    void eliminar();  // "Eliminar..."

    QRadioButton* local() const { return rbLocal_; }
    QRadioButton* remota() const { return rbRemota_; }
    QLineEdit* nombre() const { return eNombre_; }
    QComboBox* protocolo() const { return cbProtocolo_; }
    QLineEdit* directorio() const { return eDirectorio_; }
    QLineEdit* servidor() const { return eServidor_; }
    QPushButton* botonEliminar() const { return btnEliminar_; }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    registry::Registry& registro_;
    ui::UiServices& ui_;
    bool nuevo_ = true;
    bool listaCambiada_ = false;
    QRadioButton* rbLocal_;
    QRadioButton* rbRemota_;
    QLineEdit* eNombre_;
    QComboBox* cbProtocolo_;
    QLineEdit* eDirectorio_;
    QLineEdit* eServidor_;
    QPushButton* btnAceptar_;
    QPushButton* btnEliminar_;
};

// "Seleccionar empresa": the companies' short names; typing finds the first one that starts with
// what was typed. Enter or "Aceptar" takes the current row, "Cancelar" none.
class TfmEmpresas : public QDialog {
    Q_OBJECT
public:
    explicit TfmEmpresas(QWidget* parent = nullptr);

    // Fills the grid (first row current) without showing the dialog.
    void carga(const std::vector<std::string>& empresas);
    // carga, then modal; returns NombreEmpresa.
    std::string elige(const std::vector<std::string>& empresas);

    std::string NombreEmpresa{textosLogin::kNinguna};

    QTableWidget* grid() const { return grid_; }
    const QString& busqueda() const { return busqueda_; }
    void aceptar();  // "Aceptar" and Enter
    void reject() override;  // "Cancelar", Escape, closing

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    QTableWidget* grid_;
    QLabel* lBusqueda_;
    QPushButton* btnAceptar_;
    QString busqueda_;
};

// "Lista de Impresoras": the system's printers; "Aceptar" stores the chosen one in the registry.
// Opened only from the menu "Herramientas", which the main window keeps hidden.
class TfmImpresoras : public QDialog {
    Q_OBJECT
public:
    TfmImpresoras(registry::Registry& registro, ui::UiServices& ui, QWidget* parent = nullptr);
    QComboBox* impresoras() const { return cbImpresoras_; }
    // The system's printers (Qt's list by default).
    std::function<QStringList()> impresorasDelSistema;
    void aceptar();  // "Aceptar"

protected:
    void showEvent(QShowEvent* event) override;

private:
    registry::Registry& registro_;
    ui::UiServices& ui_;
    QComboBox* cbImpresoras_;
};

// "Preferencias del módulo": the seconds between runs, kept in Conexion.ini and the registry. No
// flow of the engine opens it.
class TfmPreferMod : public QDialog {
    Q_OBJECT
public:
    TfmPreferMod(const std::filesystem::path& carpetaPrograma, registry::Registry& registro, ui::UiServices& ui,
                 QWidget* parent = nullptr);
    QLineEdit* segundos() const { return eTimer_; }
    void guardar();  // "Guardar"

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::filesystem::path carpeta_;
    registry::Registry& registro_;
    ui::UiServices& ui_;
    QLineEdit* eTimer_;
};

}  // namespace sorvex::engine::app
