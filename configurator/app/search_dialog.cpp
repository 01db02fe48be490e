/*
 * Builds and drives the article look-up dialog over a BusquedaArticulo model. The constructor lays
 * out the text box, search button, two check boxes, result grid and buttons, and starts them from
 * the model's last settings. buscar copies the controls into the model, runs the model's search in
 * the given transaction, and rebuilds the grid from the model's rows. Aceptar or a double-click
 * hands the selected row to the model; Cancelar and an empty key destination call cancela and
 * close. busca performs the callers' sequence: prepare the model, build, search, run modally, read
 * the result.
 */
#include "configurator/app/search_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "configurator/app/guarded_handler.h"

namespace sorvex::configurator::app {

using articles::BusquedaArticulo;

BusquedaArticulo& busquedaPorClave() {
    // A function-local static is built on the first call and the same object is returned
    // afterwards, so its settings carry from one opening to the next.
    static BusquedaArticulo b(BusquedaArticulo::Por::Clave);
    return b;
}

BusquedaArticulo& busquedaPorNombre() {
    static BusquedaArticulo b(BusquedaArticulo::Por::Nombre);
    return b;
}

DialogoBusqueda::DialogoBusqueda(BusquedaArticulo& modelo, BusquedaArticulo::Por por, db::Transaction& tr,
                                 ui::UiServices& ui, QWidget* padre)
    : QDialog(padre), m_(modelo), por_(por), tr_(tr), ui_(ui) {
    // One flag picks the object name, title, label, column order and the extra list label for the
    // two kinds.
    const bool clave = por == BusquedaArticulo::Por::Clave;
    setObjectName(clave ? QStringLiteral("TfmBuscArtClave") : QStringLiteral("TfmBuscArtNom"));
    setWindowTitle(clave ? QStringLiteral("Buscar artículo por clave") : QStringLiteral("Buscar artículo por nombre"));
    auto* raiz = new QVBoxLayout(this);
    auto* fila = new QHBoxLayout;
    auto* rotulo = new QLabel(clave ? QStringLiteral("Cla&ve:") : QStringLiteral("&Nombre:"), this);
    fila->addWidget(rotulo);
    texto_ = new QLineEdit(this);
    texto_->setObjectName(QStringLiteral("eClave"));
    rotulo->setBuddy(texto_);  // the mnemonic takes the focus there, and the & is not shown
    fila->addWidget(texto_, 1);
    buscar_ = new QPushButton(QStringLiteral("&Buscar"), this);
    buscar_->setObjectName(QStringLiteral("bttnBuscar"));
    // Without auto-default the button does not become the dialog's default on focus; Enter on it
    // is handled in eventFilter instead.
    buscar_->setAutoDefault(false);
    fila->addWidget(buscar_);
    raiz->addLayout(fila);
    mayusculas_ = new QCheckBox(QStringLiteral("&Coincidir mayúsculas y minúsculas"), this);
    mayusculas_->setObjectName(QStringLiteral("cbFiltro1"));
    cualquiera_ = new QCheckBox(QStringLiteral("&Palabras en cualquier posición"), this);
    cualquiera_->setObjectName(QStringLiteral("cbFiltro2"));
    raiz->addWidget(mayusculas_);
    raiz->addWidget(cualquiera_);
    // The list label exists only for the key search, and takes the mnemonic to the grid.
    auto* rotuloLista = clave ? new QLabel(QStringLiteral("&Lista de refacciones encontrados:"), this) : nullptr;
    if (rotuloLista) raiz->addWidget(rotuloLista);
    rejilla_ = new QTableWidget(0, 2, this);
    if (rotuloLista) rotuloLista->setBuddy(rejilla_);
    rejilla_->setObjectName(QStringLiteral("dbgBusc"));
    rejilla_->setSelectionBehavior(QAbstractItemView::SelectRows);
    rejilla_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The column searched comes first: key then name for the key search, and name then key for the
    // name search.
    rejilla_->setHorizontalHeaderLabels(clave ? QStringList{QStringLiteral("Clave"), QStringLiteral("Nombre")}
                                              : QStringList{QStringLiteral("Nombre"), QStringLiteral("Clave ")});
    rejilla_->horizontalHeader()->setStretchLastSection(true);
    raiz->addWidget(rejilla_, 1);
    auto* botones = new QHBoxLayout;
    aceptar_ = new QPushButton(QStringLiteral("&Aceptar"), this);
    aceptar_->setObjectName(QStringLiteral("bttnAceptar"));
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelar->setObjectName(QStringLiteral("bttnCancelar"));
    botones->addStretch(1);
    botones->addWidget(aceptar_);
    botones->addWidget(cancelar);
    raiz->addLayout(botones);

    // The controls start from the model's saved state, not from defaults, so the check boxes keep
    // what the user last chose.
    mayusculas_->setChecked(m_.coincidirMayusculas);
    cualquiera_->setChecked(m_.cualquierPosicion);
    texto_->setText(QString::fromStdString(m_.texto));
    // Only these three controls send their key presses through eventFilter; the check boxes and
    // the bottom buttons do not.
    for (QObject* o : {static_cast<QObject*>(texto_), static_cast<QObject*>(buscar_), static_cast<QObject*>(rejilla_)})
        o->installEventFilter(this);
    connect(buscar_, &QPushButton::clicked, this, &DialogoBusqueda::buscar);
    connect(aceptar_, &QPushButton::clicked, this, &DialogoBusqueda::acepta);
    connect(rejilla_, &QTableWidget::cellDoubleClicked, this, [this] { acepta(); });
    connect(cancelar, &QPushButton::clicked, this, [this] {
        m_.cancela();
        reject();
    });
}

void DialogoBusqueda::buscar() {
    m_.texto = texto_->text().toStdString();
    m_.coincidirMayusculas = mayusculas_->isChecked();
    m_.cualquierPosicion = cualquiera_->isChecked();
    // The grid is then rebuilt from whatever m_.filas() holds after the call, so the row count
    // always matches the model.
    conAviso(ui_, [this] { m_.busca(tr_); });
    rejilla_->setRowCount(static_cast<int>(m_.filas().size()));
    const bool clave = por_ == BusquedaArticulo::Por::Clave;
    for (int i = 0; i < rejilla_->rowCount(); ++i) {
        const auto& f = m_.filas()[static_cast<size_t>(i)];
        // The same swap as the headings: the key goes into column 0 for a key search and into
        // column 1 for a name search.
        rejilla_->setItem(i, 0, new QTableWidgetItem(QString::fromStdString(clave ? f.clave : f.nombre)));
        rejilla_->setItem(i, 1, new QTableWidgetItem(QString::fromStdString(clave ? f.nombre : f.clave)));
    }
    // Selecting the first row gives acepta a current row to hand over without any click.
    if (rejilla_->rowCount() > 0) rejilla_->selectRow(0);
    (m_.foco() == "dbgBusc" ? static_cast<QWidget*>(rejilla_) : static_cast<QWidget*>(texto_))->setFocus();
}

void DialogoBusqueda::acepta() {
    // An empty list gives -1; otherwise the grid's current row, which buscar set to 0 unless the
    // user moved it.
    m_.acepta(rejilla_->rowCount() > 0 ? rejilla_->currentRow() : -1);
    accept();
}

bool DialogoBusqueda::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() != QEvent::KeyPress) return QDialog::eventFilter(objeto, evento);
    const auto* tecla = static_cast<QKeyEvent*>(evento);
    // Only Enter (either key), Escape and Down are mapped; any other key keeps its normal
    // handling.
    const char* nombre = tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter ? "Enter"
                         : tecla->key() == Qt::Key_Escape                                ? "Escape"
                         : tecla->key() == Qt::Key_Down                                  ? "Down"
                                                                                         : nullptr;
    if (!nombre) return QDialog::eventFilter(objeto, evento);
    const std::string control = objeto->objectName().toStdString();
    // Enter on the button searches first, so the focus move from the key table is applied after
    // the grid has its results.
    if (control == "bttnBuscar" && std::string(nombre) == "Enter") buscar();
    const std::string destino = BusquedaArticulo::tecla(control, nombre);
    // The key table's answer decides: empty closes as a cancel, another control gets the focus,
    // and the same control leaves the key to the control itself.
    if (destino.empty()) {
        m_.cancela();
        reject();
    } else if (destino != control) {
        // When no child has the named object, the key is still consumed.
        if (auto* w = findChild<QWidget*>(QString::fromStdString(destino))) w->setFocus();
    } else {
        return QDialog::eventFilter(objeto, evento);
    }
    return true;
}

std::string DialogoBusqueda::busca(BusquedaArticulo& modelo, BusquedaArticulo::Por por, db::Transaction& tr,
                                   const std::string& texto, ui::UiServices& ui, QWidget* padre) {
    // The model is prepared before the dialog is built, because the constructor copies m_.texto
    // into the text box.
    modelo.prepara(texto);
    DialogoBusqueda dlg(modelo, por, tr, ui, padre);
    // The search runs before exec, so the dialog opens already showing results for the caller's
    // text.
    dlg.buscar();
    dlg.exec();
    // Read after the modal loop ends, so it reflects Aceptar or Cancelar.
    return modelo.resultado();
}

}  // namespace sorvex::configurator::app
