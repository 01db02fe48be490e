#pragma once
// The variant windows: thin Qt dialogs over the variant editor and variant list models, and the small
// notice and log dialogs.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "configurator/app/dialog_launcher_qt.h"
#include "configurator/app/row_set_model.h"
#include "configurator/variants/list.h"

class QLineEdit;
class QPushButton;
class QTableView;
class QLabel;
class QPlainTextEdit;

namespace sorvex::configurator::app {

class RejillaConjunto;

// A run that processes events while it lasts (the store imports, the link passes): its commands are
// off until it ends, and a close request meanwhile is refused, so the run is never rolled back under
// it. Afterwards each command is as it was before.
class CorridaVentana {
public:
    void corre(const std::vector<QWidget*>& comandos, const std::function<void()>& trabajo);
    // The same run from a window's handler: whatever it raises (a lost connection, a refused
    // statement) is shown in a box and the window stays; then `refleja` brings the window up to its
    // model, also after a failure.
    void correConAviso(ui::UiServices& ui, const std::vector<QWidget*>& comandos, const std::function<void()>& trabajo,
                       const std::function<void()>& refleja);
    bool activa() const { return activa_; }

private:
    bool activa_ = false;
};

class VentanaEditorVariante : public QDialog {
public:
    VentanaEditorVariante(variants::EditorVariante& modelo, QWidget* padre = nullptr);
    ~VentanaEditorVariante() override;
    // Loads the header (the model's Muestra) and fills the grids.
    void muestra();
    void refresca();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void done(int resultado) override;

private:
    void guardar();
    // The focus leaving `vista` for another control of this window runs `sale` (the row's post).
    void alSalir(QTableView* vista, std::function<bool()> sale);
    // A detail cell by what it shows (its row's id and its column's field), which outlives the grid
    // being read again.
    struct CeldaDetalle {
        int64_t id = 0;
        std::string campo;
    };
    // The detail cell the user is in (none when the focus is not in the detail grid).
    std::optional<CeldaDetalle> celdaDetalle() const;
    void vuelveADetalle(const CeldaDetalle& celda);
    variants::EditorVariante& m_;
    QLineEdit* nombre_ = nullptr;
    QLineEdit* extra_ = nullptr;
    QTableView* atributos_ = nullptr;
    QTableView* valores_ = nullptr;
    RejillaConjunto* detalle_ = nullptr;
    ModeloConjunto* modAtributos_ = nullptr;
    ModeloConjunto* modValores_ = nullptr;
    ModeloConjunto* modDetalle_ = nullptr;
};

class VentanaListaVariantes : public QDialog {
public:
    VentanaListaVariantes(variants::ListaVariantes& modelo, QWidget* padre = nullptr);
    void refresca();
    // "Vincular" (the Amazon list): the linking run; the button stays off without it.
    std::function<void()> alVincular;

protected:
    void done(int resultado) override;

private:
    // The run of the import or of "Vincular".
    void corre(const std::function<void()>& trabajo);
    variants::ListaVariantes& m_;
    CorridaVentana corrida_;
    std::vector<QWidget*> comandos_;  // the import button and every command
    QTableView* rejilla_ = nullptr;
    ModeloConjunto* modelo_ = nullptr;
    QPushButton* importar_ = nullptr;
    QLabel* etiqueta_ = nullptr;
    QPushButton* vincular_ = nullptr;
};

// TfmAyuda and TfmMnsjClienteEv: a text and "Ok".
class DialogoAviso : public QDialog {
public:
    DialogoAviso(const variants::Aviso& aviso, const char* nombre, QWidget* padre = nullptr);
};

// TfmLog: the lines of the last linking run and "Cerrar".
class DialogoLog : public QDialog {
public:
    DialogoLog(const variants::LogVinculacion& log, QWidget* padre = nullptr);
};

void AbreTfmAyuda(ContextoDialogo& c, const DatosDialogo& d);
void AbreTfmMnsjClienteEv(ContextoDialogo& c, const DatosDialogo& d);
// TfmVariantes: a double click on a detail row opens the picture dialog for that row, its id in place
// of an article's (the store's variant push sends those pictures with the variant).
void EnlazaImagenes(variants::EditorVariante& editor, SesionEmpresa& sesion);
// The variant lists of the stores and of the portal, each with its store's editor.
void AbreListaVariantes(variants::TipoLista tipo, ContextoDialogo& c, const DatosDialogo& d);

}  // namespace sorvex::configurator::app
