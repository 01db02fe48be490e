/*
 * Builds the B2B tab's "Dunaport" page. It has two general buttons, a read-only grid of the
 * portal's customers with single-row selection, and two per-customer buttons. The constructor
 * wires each button to an action that runs through ejecuta, which hands it to protege when one is
 * set. muestra copies the customer list's rows into the grid and restores its current row, and the
 * grid's cell changes write the row back to clientes_.actual. The mostrando_ flag keeps a refill
 * from overwriting that selection. Filtering goes through the pideFiltro hook, which by default
 * shows DialogoFiltroClientes.
 */
#include "configurator/app/b2b_page.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QVBoxLayout>

#include "configurator/main/dialog_buttons.h"

namespace sorvex::configurator::app {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

// The fields start from the filter's current values. Only OK overwrites both fields, with trimmed
// text, so "  C01 " becomes "C01". Cancel leaves the filter as it was and returns false.
bool DialogoFiltroClientes(QWidget* padre, FiltroClientes& filtro) {
    QDialog dlg(padre);
    dlg.setObjectName(QStringLiteral("Filter"));
    dlg.setWindowTitle(QStringLiteral("Filtrar"));
    auto* l = new QVBoxLayout(&dlg);
    auto* f = new QFormLayout;
    auto* clave = new QLineEdit(q(filtro.claveCliente));
    clave->setObjectName(QStringLiteral("eFiltroClave"));
    auto* nombre = new QLineEdit(q(filtro.nombre));
    nombre->setObjectName(QStringLiteral("eFiltroNombre"));
    f->addRow(QStringLiteral("CLAVE_CLIENTE"), clave);
    f->addRow(QStringLiteral("NOMBRE"), nombre);
    l->addLayout(f);
    auto* botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(botones, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(botones, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    l->addWidget(botones);
    // exec runs a modal loop and blocks until OK or Cancel closes the dialog.
    if (dlg.exec() != QDialog::Accepted) return false;
    // The line edits are still readable here because the stack dialog owns them until the function
    // returns.
    filtro.claveCliente = clave->text().trimmed().toStdString();
    filtro.nombre = nombre->text().trimmed().toStdString();
    return true;
}

PaginaB2B::PaginaB2B(QWidget* tsB2B, ClientesPortal& clientes, Principal& principal, ui::UiServices& ui,
                     LanzadorDialogos& lanzador, QObject* parent)
    : QObject(parent), clientes_(clientes), principal_(principal), ui_(ui), lanzador_(lanzador) {
    auto* raiz = new QVBoxLayout(tsB2B);
    pcB2B = new QTabWidget;
    pcB2B->setObjectName(QStringLiteral("pcB2B"));
    raiz->addWidget(pcB2B);
    auto* dunaport = new QWidget;
    dunaport->setObjectName(QStringLiteral("tsDunaport"));
    pcB2B->addTab(dunaport, QStringLiteral("Dunaport"));
    auto* l = new QVBoxLayout(dunaport);
    auto* generales = new QHBoxLayout;
    // Captions are decoded as UTF-8 for the accented text. The object name is the same as the
    // member's name.
    auto boton = [](const char* nombre, const char* texto) {
        auto* b = new QPushButton(QString::fromUtf8(texto));
        b->setObjectName(QString::fromLatin1(nombre));
        return b;
    };
    Button18 = boton("Button18", "Artículos a sincronizar");
    Button13 = boton("Button13", "Variantes a sincronizar");
    generales->addWidget(Button18);
    generales->addWidget(Button13);
    generales->addStretch();
    l->addLayout(generales);
    // The grid starts with no rows; muestra sets the row count from the customer list.
    dbgClientes = new QTableWidget(0, 2);
    dbgClientes->setObjectName(QStringLiteral("dbgClientes"));
    dbgClientes->setHorizontalHeaderLabels({QStringLiteral("Clave"), QStringLiteral("Nombre")});
    dbgClientes->horizontalHeader()->setStretchLastSection(true);
    dbgClientes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgClientes->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgClientes->setSelectionMode(QAbstractItemView::SingleSelection);
    l->addWidget(dbgClientes, 1);
    auto* porCliente = new QHBoxLayout;
    Button14 = boton("Button14", "Artículos a sincronizar por cliente");
    Button15 = boton("Button15", "Filtrar");
    porCliente->addWidget(Button14);
    porCliente->addWidget(Button15);
    porCliente->addStretch();
    l->addLayout(porCliente);

    // tsB2B->window() is resolved at each click, so the dialog parents to whatever top-level
    // window holds the tab at that moment.
    pideFiltro = [tsB2B](FiltroClientes& f) { return DialogoFiltroClientes(tsB2B->window(), f); };

    connect(Button18, &QPushButton::clicked, this, [this] {
        ejecuta([this] { AbreDialogoPortal(Dialogo::TForm9, principal_.trAux(), lanzador_); });
    });
    connect(Button13, &QPushButton::clicked, this, [this] {
        ejecuta([this] { AbreDialogoPortal(Dialogo::TfmVariantesB2B, principal_.trAux(), lanzador_); });
    });
    connect(Button14, &QPushButton::clicked, this, [this] {
        ejecuta([this] {
            const ClientePortal c = clientes_.seleccionado();
            AbreArticulosCliente(c.nombre, c.clienteId, ui_, lanzador_);
        });
    });
    connect(Button15, &QPushButton::clicked, this, [this] {
        ejecuta([this] {
            // Nothing happens while the customer list is not open.
            if (!clientes_.abierta()) return;
            FiltroClientes f = clientes_.filtro();
            // The dialog edits a copy, so Cancel leaves the list's filter untouched. Only on OK is
            // the list filtered and the grid refilled.
            if (pideFiltro && pideFiltro(f)) {
                clientes_.filtra(f);
                muestra();
            }
        });
    });
    // Qt emits this signal during setRowCount and setCurrentCell too. The mostrando_ check keeps a
    // refill from changing the selected customer, and a row of -1 means no current cell.
    connect(dbgClientes, &QTableWidget::currentCellChanged, this, [this](int fila, int, int, int) {
        if (!mostrando_) clientes_.actual = fila;
    });
}

// When protege is unset, the action runs directly and whatever it throws goes to the caller.
void PaginaB2B::ejecuta(const std::function<void()>& accion) {
    if (protege)
        protege(accion);
    else
        accion();
}

void PaginaB2B::muestra() {
    mostrando_ = true;
    const auto& filas = clientes_.filas();
    // Shrinking drops the extra rows. setItem replaces any old item in a cell, and the grid owns
    // the new items.
    dbgClientes->setRowCount(static_cast<int>(filas.size()));
    for (size_t i = 0; i < filas.size(); ++i) {
        dbgClientes->setItem(static_cast<int>(i), 0, new QTableWidgetItem(q(filas[i].claveCliente)));
        dbgClientes->setItem(static_cast<int>(i), 1, new QTableWidgetItem(q(filas[i].nombre)));
    }
    // A negative current row leaves the grid without a current cell. Otherwise the row's name
    // column becomes current.
    if (clientes_.actual >= 0) dbgClientes->setCurrentCell(clientes_.actual, 1);
    mostrando_ = false;
}

}  // namespace sorvex::configurator::app
