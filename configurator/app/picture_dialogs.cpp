/*
 * Builds the modal windows the article list opens over per-session article models: a one-column
 * picture grid, a marketplace picker that copies pictures, a two-column key grid and a read-only
 * text viewer. Each opener gets its model from the company session, builds the window on the
 * stack, calls `inicia` and then `exec`, so the model is filled for the article before the grid
 * reads it. Buttons run model actions through the grid's `protege` or through `conectaConAviso`,
 * and only a true result from the save closes a window as accepted. Any other close runs the
 * model's discard and reloads the grid through `cierraSinGuardar`.
 */
#include "configurator/app/picture_dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

#include "configurator/app/connection_watch.h"
#include "configurator/app/editable_grid.h"
#include "configurator/app/import_windows.h"
#include "configurator/articles/selection.h"
#include "configurator/schema/ladder.h"

namespace sorvex::configurator::app {

namespace {

// The object name is what tests look a button up by. Turning off autoDefault keeps Enter, pressed
// while a grid cell is being edited, from being taken by the dialog as a click on this button.
QPushButton* boton(const char* texto, const char* nombre, QWidget* padre) {
    auto* b = new QPushButton(QString::fromUtf8(texto), padre);
    b->setObjectName(QString::fromLatin1(nombre));
    b->setAutoDefault(false);
    return b;
}

// The leading stretch pushes the buttons to the right edge, in the order given.
QHBoxLayout* fila(std::initializer_list<QWidget*> botones) {
    auto* lo = new QHBoxLayout;
    lo->addStretch(1);
    for (QWidget* b : botones) lo->addWidget(b);
    return lo;
}

// The article and account both per-article models take before a showing.
template <class Modelo>
void fijaArticulo(Modelo& m, const ArticuloDeLista& a) {
    m.Tienda = a.tienda;
    m.TiendaLineaId = a.tiendaLineaId;
    m.ArticuloId = a.articuloId;
    m.Nombre = a.nombre;
}

// Closing without saving: `cierre` drops what this showing did not save, and the grid lets go of the
// rows it dropped at once (the window's hiding still lays out an editor left open on one of them).
void cierraSinGuardar(RejillaConjunto& rejilla, ui::UiServices& ui, const std::function<void()>& cierre) {
    alCerrar(ui, cierre);
    // The reload comes after `cierre`, so the grid shows the model as it stands once the unsaved
    // work is gone.
    rejilla.modelo()->recarga();
}

}  // namespace

DialogoImagenes::DialogoImagenes(articles::ImagenesArticulo& modelo, bool magento, ui::UiServices& ui, QWidget* padre)
    : QDialog(padre), m_(modelo) {
    // The name and the column caption follow `magento`: local files get "TfmImgMagento" and
    // "Ruta", web addresses get "TForm4" and "URL".
    setObjectName(magento ? QStringLiteral("TfmImgMagento") : QStringLiteral("TForm4"));
    auto* raiz = new QVBoxLayout(this);
    rejilla_ = new RejillaConjunto(m_.imagenes, {{"IMAGEN", magento ? "Ruta" : "URL", true}}, ui, this);
    rejilla_->setObjectName(QStringLiteral("wwDBGrid1"));
    raiz->addWidget(rejilla_, 1);
    auto* aceptar = boton("Aceptar", "Button8", this);
    auto* cancelar = boton("Cancelar", "Button9", this);
    if (magento) {
        // The path cell's button: it must not take the focus, or leaving the grid would post the row
        // before the file is chosen.
        auto* examinar = boton("...", "dbcbRuta", this);
        examinar->setFocusPolicy(Qt::NoFocus);
        raiz->addLayout(fila({examinar, aceptar, cancelar}));
        connect(examinar, &QPushButton::clicked, this, [this] {
            // The file choice runs under `protege` so a failure is reported by the grid; its
            // result is ignored, and the editor is reopened on the current cell either way.
            rejilla_->protege([this] {
                m_.examina();
                return true;
            });
            enfocaCelda();
        });
    } else {
        raiz->addLayout(fila({aceptar, cancelar}));
    }
    // When the grid refuses a row and names a cell, the editor is reopened there; an empty name
    // leaves the focus as it is.
    rejilla_->alRechazar = [this](const std::string& celda) {
        if (!celda.empty()) enfocaCelda();
    };
    connect(aceptar, &QPushButton::clicked, this, [this] {
        // A refused `Aceptar` returns false, so the window stays open with the rows still being
        // edited.
        if (rejilla_->protege([this] { return m_.Aceptar(); })) QDialog::done(Accepted);
    });
    // `reject` reaches the `done` override below, which runs `Cancelar`.
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void DialogoImagenes::enfocaCelda() {
    rejilla_->setFocus();
    const QModelIndex celda = rejilla_->currentIndex();
    // With no current cell, only the grid takes the focus and no editor opens.
    if (celda.isValid()) rejilla_->edit(celda);
}

void DialogoImagenes::inicia(const ArticuloDeLista& a) {
    // The model takes the article and rereads before the title and the grid are read, so both show
    // the new article rather than the last showing's.
    fijaArticulo(m_, a);
    m_.muestra();
    setWindowTitle(QString::fromStdString(m_.titulo()));
    rejilla_->modelo()->recarga();
    rejilla_->refleja();
    rejilla_->setFocus();
}

void DialogoImagenes::done(int resultado) {
    // "Cancelar" and the close button: nothing of this showing is kept.
    if (resultado != Accepted) cierraSinGuardar(*rejilla_, m_.ui(), [this] { m_.Cancelar(); });
    QDialog::done(resultado);
}

DialogoCopiaImagenes::DialogoCopiaImagenes(articles::CopiaImagenes& modelo, QWidget* padre)
    : QDialog(padre), m_(modelo) {
    setObjectName(QStringLiteral("TForm5"));
    setWindowTitle(QStringLiteral("Copiar de una Marketplace"));
    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(new QLabel(QStringLiteral("Marketplace"), this));
    marketplace_ = new QComboBox(this);
    marketplace_->setObjectName(QStringLiteral("dbcMarketplace"));
    // The visible text is shown in the list and the code is kept as the item's data; the click
    // handler reads back the code.
    for (const auto& [texto, codigo] : articles::CopiaImagenes::marketplaces())
        marketplace_->addItem(QString::fromStdString(texto), QString::fromStdString(codigo));
    raiz->addWidget(marketplace_);
    auto* aceptar = boton("Aceptar", "Button8", this);
    auto* cancelar = boton("Cancelar", "Button9", this);
    raiz->addLayout(fila({aceptar, cancelar}));
    // The copy leaves the dialog open.
    conectaConAviso(aceptar, &QPushButton::clicked, this, m_.ui(), [this] {
        // `elegida` must be set before `copia`, which works on the chosen code.
        m_.elegida = marketplace_->currentData().toString().toStdString();
        m_.copia();
    });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void DialogoCopiaImagenes::inicia(const std::string& tienda, int tiendaLineaId) {
    m_.Tienda = tienda;
    m_.TiendaLineaId = tiendaLineaId;
    // Each showing starts again from the first marketplace in the list.
    marketplace_->setCurrentIndex(0);
}

DialogoClaves::DialogoClaves(articles::ClavesArticulo& modelo, ui::UiServices& ui, QWidget* padre)
    : QDialog(padre), m_(modelo) {
    setObjectName(QStringLiteral("TfmClavesArt"));
    setWindowTitle(QStringLiteral("Claves artículos"));
    auto* raiz = new QVBoxLayout(this);
    auto* arriba = new QHBoxLayout;
    arriba->addWidget(new QLabel(QStringLiteral("Artículo:"), this));
    articulo_ = new QLineEdit(this);
    articulo_->setObjectName(QStringLiteral("eArticulo"));
    articulo_->setReadOnly(true);
    arriba->addWidget(articulo_, 1);
    raiz->addLayout(arriba);
    rejilla_ = new RejillaConjunto(
        m_.filas, {{"CLAVE_ARTICULO", "Clave Artículo", true}, {"PRECIO", "Lista de precios", true}}, ui, this);
    rejilla_->setObjectName(QStringLiteral("wwDBGrid1"));
    raiz->addWidget(rejilla_, 1);
    // True when `f` is already the current row or the move to it succeeds. A refused move means
    // the pending row's post failed, and the choice made on `f` is then dropped.
    const auto enFila = [this](int f) { return m_.filas.actual() == f || m_.filas.mueveA(f); };
    rejilla_->setItemDelegateForColumn(
        0, new DelegadoLista(
               [this] {
                   QStringList l;
                   for (const auto& c : m_.claves()) l << QString::fromStdString(c);
                   return l;
               },
               [this, enFila](int f, int i) {
                   rejilla_->protege([&] {
                       // `i` indexes the same `claves()` list the drop-down was filled from, so
                       // index 1 of keys A1, A1-ROJA stores "A1-ROJA".
                       if (enFila(f)) m_.filas.pon("CLAVE_ARTICULO", m_.claves().at(static_cast<size_t>(i)));
                       return true;
                   });
               },
               rejilla_));
    rejilla_->setItemDelegateForColumn(
        1, new DelegadoLista(
               [this] {
                   QStringList l;
                   for (const auto& p : m_.precios()) l << QString::fromStdString(p.texto);
                   return l;
               },
               [this, enFila](int f, int i) {
                   rejilla_->protege([&] {
                       // The row is put in edit before the price is chosen; a refused move returns
                       // false to `protege`.
                       if (!enFila(f)) return false;
                       m_.filas.edita();
                       m_.eligePrecio(m_.precios().at(static_cast<size_t>(i)).texto);
                       return true;
                   });
               },
               rejilla_));
    auto* guardar = boton("Guardar y Salir", "btnGuardarSalir", this);
    auto* salir = boton("Salir", "btnSalir", this);
    raiz->addLayout(fila({guardar, salir}));
    connect(guardar, &QPushButton::clicked, this, [this] {
        // Only a true `GuardarYSalir` closes as accepted; otherwise the window stays open.
        if (rejilla_->protege([this] { return m_.GuardarYSalir(); })) QDialog::done(Accepted);
    });
    connect(salir, &QPushButton::clicked, this, &QDialog::reject);
}

void DialogoClaves::inicia(const ArticuloDeLista& a) {
    fijaArticulo(m_, a);
    m_.muestra();
    articulo_->setText(QString::fromStdString(a.nombre));
    rejilla_->modelo()->recarga();
    rejilla_->refleja();
}

void DialogoClaves::done(int resultado) {
    // Any close but "Guardar y Salir" runs `Salir`, so the rows of this showing are not stored.
    if (resultado != Accepted) cierraSinGuardar(*rejilla_, m_.ui(), [this] { m_.Salir(); });
    QDialog::done(resultado);
}

DialogoDescripcion::DialogoDescripcion(const std::string& texto, QWidget* padre) : QDialog(padre) {
    setObjectName(QStringLiteral("TForm6"));
    setWindowTitle(QStringLiteral("Descripción:"));
    auto* raiz = new QVBoxLayout(this);
    auto* memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("txtMemo"));
    memo->setReadOnly(true);
    // An empty text gives an empty, read-only memo.
    memo->setPlainText(QString::fromStdString(texto));
    raiz->addWidget(memo);
}

void abreImagenes(SesionEmpresa& sesion, const ArticuloDeLista& articulo, QWidget* padre) {
    // The account's view decides between local files and web addresses, and so which window and
    // which model slot are used.
    const bool magento = articles::vistaDe(articulo.tienda).imagenesLocales;
    const auto crea = [&] {
        auto m = std::make_unique<articles::ImagenesArticulo>(sesion.conexion(), sesion.ui(), magento);
        // The program folder is given to the model at creation; later showings reuse the same
        // model.
        m->carpetaPrograma = schema::programFolder().string();
        return m;
    };
    // The Magento model (local files) and the address model are two models of one class.
    auto& modelo = magento ? sesion.modelo<articles::ImagenesArticulo, 1>(crea)
                           : sesion.modelo<articles::ImagenesArticulo, 0>(crea);
    DialogoImagenes dlg(modelo, magento, sesion.ui(), padre);
    dlg.inicia(articulo);
    dlg.exec();
}

void abreCopiaImagenes(SesionEmpresa& sesion, const std::string& tienda, int tiendaLineaId, QWidget* padre) {
    auto& modelo = sesion.modelo<articles::CopiaImagenes>([&] {
        return std::make_unique<articles::CopiaImagenes>(sesion.conexion(), sesion.ui(), logImportacion(sesion));
    });
    // The log callback points at this window's parent and is cleared once `exec` returns, since
    // the model outlives this call.
    modelo.muestraLog = [&sesion, padre] { muestraLogImportacion(sesion, padre); };
    DialogoCopiaImagenes dlg(modelo, padre);
    dlg.inicia(tienda, tiendaLineaId);
    dlg.exec();
    // Cleared so the model keeps no callback into a closed window.
    modelo.muestraLog = nullptr;
}

void abreClaves(SesionEmpresa& sesion, const ArticuloDeLista& articulo, QWidget* padre) {
    auto& modelo = sesion.modelo<articles::ClavesArticulo>(
        [&] { return std::make_unique<articles::ClavesArticulo>(sesion.conexion(), sesion.ui()); });
    DialogoClaves dlg(modelo, sesion.ui(), padre);
    dlg.inicia(articulo);
    dlg.exec();
}

}  // namespace sorvex::configurator::app
