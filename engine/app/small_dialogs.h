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

}  // namespace sorvex::engine::app
