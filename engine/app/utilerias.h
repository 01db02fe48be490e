#pragma once
// "Utilerias": the window the main window's menu of that name opens (only while automatic
// synchronisation is stopped). Its one tool imports the listings of Mercado Libre account 1 as new
// Ordaxis articles (ImportacionArticulosML); the window only shows it: the button, the progress bar and
// two notes. It works in its own transaction on the engine's connection: showing the window starts it
// afresh, closing it rolls back whatever was not committed.
#include <memory>

#include <QDialog>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "engine/connectors/mercadolibre/mercadolibre_import.h"
#include "engine/core/engine_context.h"

namespace sorvex::engine::app {

class TfmUtilerias : public QDialog {
    Q_OBJECT
public:
    // Boxes go through ctx.ui; the import's transaction is made when the window is first shown.
    explicit TfmUtilerias(EngineContext& ctx, QWidget* parent = nullptr);
    ~TfmUtilerias() override;

    // Controls, by their names, for tests and for the window's own wiring.
    QToolButton* ToolButton2 = nullptr;
    QTabWidget* pcUtilerias = nullptr;
    QTabWidget* pcMarketplace = nullptr;
    QGroupBox* gbImpArtML = nullptr;
    QPushButton* btnImpArtMLOrdaxis = nullptr;
    QProgressBar* pbImpArtML = nullptr;

    // The import behind "Iniciar" (nullptr before the window was first shown).
    mercadolibre::ImportacionArticulosML* importacion() { return importacion_.get(); }

    void btnImpArtMLOrdaxisClick();
    // Closing: refused while an import runs (its own events are still being processed).
    void done(int resultado) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    EngineContext& ctx_;
    std::unique_ptr<mercadolibre::ImportacionArticulosML> importacion_;
    bool importando_ = false;
};

}  // namespace sorvex::engine::app
