#pragma once
// "Artículos a sincronizar" (TForm2): a thin window over the selection model. The model lives for the
// whole run; the window is built for each showing.
#include <QDialog>

#include <array>
#include <memory>

#include "configurator/app/dialog_launcher_qt.h"
#include "configurator/app/row_set_model.h"
#include "configurator/articles/selection.h"

class QRadioButton;
class QTabWidget;
class QTableView;
class QWidget;

namespace sorvex::configurator::app {

class DialogoArticulos : public QDialog {
public:
    DialogoArticulos(articles::SeleccionArticulos& modelo, QWidget* padre = nullptr);

    // Initialises the model for the account and fills the window (FormShow).
    void inicia(const std::string& tienda, int tiendaLineaId);
    void done(int resultado) override;

    QTabWidget* pestanas() const { return pestanas_; }
    QTableView* lista() const { return vistas_[4]; }
    QWidget* panel8() const { return panel8_; }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void refresca();
    void enfoca(const std::string& celda);

    articles::SeleccionArticulos& m_;
    QRadioButton* todos_ = nullptr;
    QRadioButton* grupo_ = nullptr;
    QTabWidget* pestanas_ = nullptr;
    QWidget* panelCategorias_ = nullptr;
    QWidget* panel8_ = nullptr;
    QWidget* tabListaLineas_ = nullptr;
    std::array<QTableView*, 6> vistas_{};
    std::array<ModeloConjunto*, 6> modelos_{};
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
