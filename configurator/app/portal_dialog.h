#pragma once
// "Artículos a sincronizar" of the portal: per customer (TForm7) and for the general price list
// (TForm9). One thin window over the portal selection model; the model lives for the whole run, the
// window is built for each showing.
#include <QDialog>

#include <array>

#include "configurator/app/dialog_launcher_qt.h"
#include "configurator/app/row_set_model.h"
#include "configurator/articles/portal_selection.h"

class QRadioButton;
class QTabWidget;
class QTableView;

namespace sorvex::configurator::app {

class DialogoPortal : public QDialog {
public:
    DialogoPortal(articles::SeleccionPortal& modelo, ui::UiServices& ui, QWidget* padre = nullptr);

    // Fills the window after the model's input was set (FormShow).
    void inicia();
    void done(int resultado) override;

    QTabWidget* pestanas() const { return pestanas_; }
    QTableView* vista(int i) const { return vistas_[static_cast<size_t>(i)]; }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void refresca();
    void enfoca(const std::string& celda);

    articles::SeleccionPortal& m_;
    ui::UiServices& ui_;
    QRadioButton* todos_ = nullptr;
    QRadioButton* grupo_ = nullptr;
    QTabWidget* pestanas_ = nullptr;
    std::array<QTableView*, 5> vistas_{};
    std::array<ModeloConjunto*, 5> modelos_{};
};

// The launcher's openers of TForm7 and TForm9.
void AbreTForm7(ContextoDialogo& c, const DatosDialogo& d);
void AbreTForm9(ContextoDialogo& c, const DatosDialogo& d);

}  // namespace sorvex::configurator::app
