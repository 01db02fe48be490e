#pragma once
// "Artículos a sincronizar" (TForm2): a thin window over the selection model. The model lives for the
// whole run; the window is built for each showing.
#include <QDialog>

#include <array>
#include <functional>
#include <memory>

#include "configurator/app/dialog_launcher_qt.h"
#include "configurator/app/picture_dialogs.h"
#include "configurator/app/row_set_model.h"
#include "configurator/articles/category_params.h"
#include "configurator/articles/image_urls.h"
#include "configurator/articles/selection.h"

class QAbstractItemDelegate;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QWidget;

namespace sorvex::configurator::app {

class RejillaConjunto;

class DialogoArticulos : public QDialog {
public:
    DialogoArticulos(articles::SeleccionArticulos& modelo, ui::UiServices& ui, QWidget* padre = nullptr);

    // The dialogs the list tab opens (the opener binds them to the program's connection and boxes).
    struct Acciones {
        std::function<void(const ArticuloDeLista& articulo)> imagenes;  // double click on a list row
        std::function<void(const std::string& tienda, int tiendaLineaId)> copia;  // "Copiar de una Marketplace"
        std::function<void(const ArticuloDeLista& articulo)> claves;    // "Claves artículos"
        std::function<void(const std::string& descripcion)> descripcion;  // the category's "..." cell
    };
    Acciones acciones;

    // The list tab's workbook buttons and the assignment panels work on these models (they live for
    // the whole run, like the selection); without them the buttons do nothing.
    void usaModelos(articles::UrlsImagenes* urls, articles::AsignacionParametros* asignacion);

    // Initialises the model for the account and fills the window (FormShow).
    void inicia(const std::string& tienda, int tiendaLineaId);
    void done(int resultado) override;

    QTabWidget* pestanas() const { return pestanas_; }
    QTableView* lista() const;
    RejillaConjunto* rejilla(articles::Rejilla r) const { return vistas_[static_cast<size_t>(r)]; }
    QWidget* panel8() const { return panel8_; }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void refresca();
    void enfoca(const std::string& celda);
    // The list row as the dialogs it opens take it; false on an empty list.
    bool articuloDeLista(ArticuloDeLista& articulo) const;
    void dobleClicLista(const QModelIndex& celda);

    articles::SeleccionArticulos& m_;
    ui::UiServices& ui_;
    QRadioButton* todos_ = nullptr;
    QRadioButton* grupo_ = nullptr;
    QTabWidget* pestanas_ = nullptr;
    QWidget* panelCategorias_ = nullptr;
    QWidget* panel8_ = nullptr;
    QWidget* tabListaLineas_ = nullptr;
    QPushButton* claves_ = nullptr;
    articles::UrlsImagenes* urls_ = nullptr;
    articles::AsignacionParametros* asignacion_ = nullptr;
    QRadioButton* categoriaTodos_ = nullptr;
    QRadioButton* categoriaUna_ = nullptr;
    QRadioButton* parametrosTodos_ = nullptr;
    QRadioButton* parametrosUna_ = nullptr;
    QPushButton* procesaCategorias_ = nullptr;
    QPushButton* procesaParametros_ = nullptr;
    QProgressBar* progresoCategorias_ = nullptr;
    QProgressBar* progresoParametros_ = nullptr;
    // Runs one assignment with its own button disabled, then shows what it changed.
    void asigna(QPushButton* boton, QProgressBar* barra, void (articles::AsignacionParametros::*paso)());
    QAbstractItemDelegate* categorias_ = nullptr;
    std::array<RejillaConjunto*, 6> vistas_{};
};

// The about box (TForm3): our own artwork, 367 by 243 pixels; a click closes it.
class AcercaDe : public QDialog {
public:
    explicit AcercaDe(QWidget* padre = nullptr);

protected:
    void mousePressEvent(class QMouseEvent* evento) override;
};

// The launcher's openers of TForm2 and TForm3.
void AbreTForm2(ContextoDialogo& c, const DatosDialogo& d);
void AbreTForm3(ContextoDialogo& c, const DatosDialogo& d);

}  // namespace sorvex::configurator::app
