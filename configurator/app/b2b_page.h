#pragma once
// The B2B tab: the portal's page "Dunaport" with the customer grid of the portal's customer list, its
// filter, and the buttons of the portal's dialogs.
#include <QObject>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "configurator/main/dialog_launcher.h"
#include "configurator/main/portal_customers.h"

namespace sorvex::configurator::app {

class PaginaB2B : public QObject {
    Q_OBJECT
public:
    PaginaB2B(QWidget* tsB2B, ClientesPortal& clientes, Principal& principal, ui::UiServices& ui,
              LanzadorDialogos& lanzador, QObject* parent = nullptr);

    void muestra();
    std::function<void(const std::function<void()>&)> protege;

    QTabWidget* pcB2B = nullptr;
    QTableWidget* dbgClientes = nullptr;
    QPushButton* Button18 = nullptr;  // "Artículos a sincronizar"
    QPushButton* Button13 = nullptr;  // "Variantes a sincronizar"
    QPushButton* Button14 = nullptr;  // "Artículos a sincronizar por cliente"
    QPushButton* Button15 = nullptr;  // "Filtrar"

    // The filter dialog's fields, when it is shown (a test answers it through this hook).
    std::function<bool(FiltroClientes&)> pideFiltro;

private:
    void ejecuta(const std::function<void()>& accion);
    ClientesPortal& clientes_;
    Principal& principal_;
    ui::UiServices& ui_;
    LanzadorDialogos& lanzador_;
    bool mostrando_ = false;
};

// The filter dialog over CLAVE_CLIENTE and NOMBRE: true with OK (the fields hold the filter).
bool DialogoFiltroClientes(QWidget* padre, FiltroClientes& filtro);

}  // namespace sorvex::configurator::app
