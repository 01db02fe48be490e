#pragma once
// ConfigSorvex's main window. It shows the start-up model's connection fields and the store pages'
// models, and forwards its buttons to them; it holds no logic of its own. Every handler shows what
// it throws in an information box (an exception must not leave a Qt slot).
//
// Tabs: "eCommerce" (WooCommerce, Magento, Shopify, PrestaShop, "Multicuentas"), "Marketplace"
// (Amazon, ClaroShop hidden, eBay, Linio, Mercado libre, "Multicuentas"), "B2B" and "General"
// ("Parámetros generales" with the connection group, "Notificaciones por correo electrónico",
// "Notificaciones por mensaje"). Pages that later work fills are empty frames with their names.
#include <map>
#include <memory>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>

#include "configurator/app/store_page_widget.h"
#include "configurator/main/dialog_launcher.h"
#include "configurator/main/principal.h"
#include "configurator/main/store_pages.h"

namespace sorvex::configurator::app {

class TfmPrincipal : public QMainWindow {
    Q_OBJECT
public:
    // The start-up sequence (FormShow) runs when the window is first shown.
    // Every dialog opens through `lanzador`.
    TfmPrincipal(Principal& principal, PaginasTienda& paginas, ui::UiServices& ui, LanzadorDialogos& lanzador,
                 QWidget* parent = nullptr);

    // Shows every model again.
    void refresca();
    PaginaTiendaWidget* pagina(const std::string& codigo) { return paginas_.at(codigo); }

    QTabWidget* PageControl1 = nullptr;  // the four tabs
    QTabWidget* PageControl2 = nullptr;  // eCommerce
    QTabWidget* PageControl3 = nullptr;  // Marketplace
    QTabWidget* PageControl8 = nullptr;  // Mercado Libre accounts 2 and 3
    QTabWidget* pcMulticuentasEC = nullptr;
    QTabWidget* pcGeneral = nullptr;
    QWidget* tsGeneral = nullptr;
    QWidget* tsMarketplace = nullptr;
    QWidget* pnlMarketplace = nullptr;   // "Aceptar" / "Cancelar" of the marketplace
    QPushButton* Button8 = nullptr;
    QPushButton* btnCancelarMarketplace = nullptr;
    QGroupBox* gbConexion = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLineEdit* eServidor = nullptr;
    QLineEdit* Edit5 = nullptr;
    QLineEdit* eCarpetaDatos = nullptr;
    QLineEdit* eEmpresa = nullptr;
    QLineEdit* eUsuario = nullptr;
    QLineEdit* eContrasena = nullptr;
    QPushButton* btnGuardaryConectar = nullptr;
    // Frames that the general-parameters and portal pages fill (each from a file of its own).
    QWidget* tsB2B = nullptr;
    QGroupBox* gbFrecuencia = nullptr;
    QWidget* pnlGenerales = nullptr;
    QWidget* tsSmtp = nullptr;
    QWidget* tsMensajes = nullptr;
    QAction* mnuSalir = nullptr;
    QAction* Informacin1 = nullptr;  // "Información": the about box

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void construye();
    QWidget* construyeGeneral();
    PaginaTiendaWidget* agregaPagina(QTabWidget* tabs, const std::string& codigo, const QString& titulo, bool aceptar);
    void protege(const std::function<void()>& accion);
    void copiaConexion();
    void muestraConexion();
    void copiaGrupo(GrupoPaginas& grupo);
    void muestraGrupo(GrupoPaginas& grupo);

    Principal& principal_;
    PaginasTienda& modelos_;
    ui::UiServices& ui_;
    LanzadorDialogos& lanzador_;
    std::map<std::string, PaginaTiendaWidget*> paginas_;
    bool mostrado_ = false;
    bool cerrado_ = false;
    int pestanaAnterior_ = -1;
    int marketplaceAnterior_ = -1;
};

}  // namespace sorvex::configurator::app
