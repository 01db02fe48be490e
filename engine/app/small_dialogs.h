#pragma once
// The engine's small windows: the information window the menu "Información" opens, and the login
// dialog, which the program creates at every start for its effects (profile list, ConfigKX.ini) but
// which no flow shows: the engine connects through Conexion.ini.
#include <filesystem>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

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

// "Bienvenido": user name, connection profile and password.
class TfmConfigConexion : public QDialog {
    Q_OBJECT
public:
    TfmConfigConexion(const std::filesystem::path& carpetaPrograma, const registry::Registry& registro,
                      QWidget* parent = nullptr);

    QComboBox* perfiles() const { return cbConexiones_; }
    QLineEdit* usuario() const { return eUsuario_; }
    QLineEdit* contrasena() const { return eContrasena_; }

private:
    QLineEdit* eUsuario_;
    QComboBox* cbConexiones_;
    QLineEdit* eContrasena_;
};

// "Lista de Impresoras": the system's printers; "Aceptar" stores the chosen one in the registry.
// Opened only from the menu "Herramientas", which the main window keeps hidden.
class TfmImpresoras : public QDialog {
    Q_OBJECT
public:
    TfmImpresoras(registry::Registry& registro, ui::UiServices& ui, QWidget* parent = nullptr);
    QComboBox* impresoras() const { return cbImpresoras_; }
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
