/*
 * Builds the "Utilerias" window: its own title row with a close button, then nested tabs leading
 * to the Mercado Libre import group. The import object is created on the first showing, and its
 * progress callback drives the bar. Every showing calls Inicio, the button runs Importa
 * synchronously behind a re-entry guard, and done calls Cierra before closing. Exceptions from
 * Inicio and Cierra are shown through ctx_.ui.error instead of propagating out of Qt's event
 * handlers.
 */
#include "engine/app/utilerias.h"

#include <algorithm>
#include <exception>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace sorvex::engine::app {

TfmUtilerias::TfmUtilerias(EngineContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName("fmUtilerias");
    setWindowTitle(QStringLiteral("Utilerias"));
    auto* v = new QVBoxLayout(this);

    // Title bar of the window's own: the caption and the closing tool button.
    auto* titulo = new QHBoxLayout;
    auto* etiqueta = new QLabel(QStringLiteral("Utilerias"), this);
    etiqueta->setObjectName("lTitulo");
    QFont grande = etiqueta->font();
    grande.setBold(true);
    grande.setPointSize(grande.pointSize() + 4);
    etiqueta->setFont(grande);
    ToolButton2 = new QToolButton(this);
    ToolButton2->setObjectName("ToolButton2");
    ToolButton2->setToolTip(QStringLiteral("Eliminar"));
    ToolButton2->setText(QStringLiteral("X"));
    titulo->addWidget(etiqueta);
    titulo->addStretch();
    titulo->addWidget(ToolButton2);
    v->addLayout(titulo);

    pcUtilerias = new QTabWidget(this);
    pcUtilerias->setObjectName("pcUtilerias");
    pcMarketplace = new QTabWidget;
    pcMarketplace->setObjectName("pcMarketplace");
    pcUtilerias->addTab(pcMarketplace, QStringLiteral("Marketplace"));

    auto* paginaML = new QWidget;
    paginaML->setObjectName("tsMercadoLibre1");
    pcMarketplace->addTab(paginaML, QStringLiteral("Mercado libre cuenta 1"));
    auto* vML = new QVBoxLayout(paginaML);
    gbImpArtML = new QGroupBox(QStringLiteral("Importar artículos de Mercado libre a Ordaxis"), paginaML);
    gbImpArtML->setObjectName("gbImpArtML");
    auto* vGrupo = new QVBoxLayout(gbImpArtML);
    btnImpArtMLOrdaxis = new QPushButton(QStringLiteral("Iniciar"), gbImpArtML);
    btnImpArtMLOrdaxis->setObjectName("btnImpArtMLOrdaxis");
    vGrupo->addWidget(btnImpArtMLOrdaxis, 0, Qt::AlignLeft);
    auto* progreso = new QGroupBox(QStringLiteral("Progreso"), gbImpArtML);
    progreso->setObjectName("gbProgreso");
    auto* vProgreso = new QVBoxLayout(progreso);
    pbImpArtML = new QProgressBar(progreso);
    pbImpArtML->setObjectName("pbImpArtML");
    // A range of 0 to 1 at value 0 shows an empty bar. A range of 0 to 0 would turn it into Qt's
    // busy indicator.
    pbImpArtML->setRange(0, 1);
    pbImpArtML->setValue(0);
    vProgreso->addWidget(pbImpArtML);
    vGrupo->addWidget(progreso);
    for (const QString& nota :
         {QStringLiteral("Nota: Solo se crearán los artículos si el SKU de mercado libre no es encontrado en alguna "
                         "clave de artículo dentro de Ordaxis."),
          QStringLiteral("Nota:Los artículos de tipo variante deben ser importados desde el configurador. ")}) {
        auto* l = new QLabel(nota, gbImpArtML);
        l->setWordWrap(true);
        vGrupo->addWidget(l);
    }
    vML->addWidget(gbImpArtML);
    vML->addStretch();
    v->addWidget(pcUtilerias);

    // close() on a visible QDialog ends in done(), so the X button is refused too while an import
    // runs.
    connect(ToolButton2, &QToolButton::clicked, this, [this] { close(); });
    connect(btnImpArtMLOrdaxis, &QPushButton::clicked, this, [this] { btnImpArtMLOrdaxisClick(); });
}

TfmUtilerias::~TfmUtilerias() = default;

void TfmUtilerias::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    try {
        if (!importacion_) {
            importacion_ = std::make_unique<mercadolibre::ImportacionArticulosML>(ctx_);
            importacion_->progreso = [this](int maximo, int posicion) {
                // A maximum of 0 is raised to 1 so the bar never becomes a busy indicator. For
                // example, maximo 0 gives a range of 0 to 1.
                pbImpArtML->setRange(0, std::max(1, maximo));
                // The position is capped at the maximum. For example, maximo 5 with posicion 7
                // shows 5.
                pbImpArtML->setValue(std::min(std::max(1, maximo), posicion));
            };
        }
        // Inicio runs on every showing, not only the first. If it throws, the message is shown and
        // the window stays open.
        importacion_->Inicio();
    } catch (const std::exception& e) {
        ctx_.ui.error(e.what());
    }
}

void TfmUtilerias::btnImpArtMLOrdaxisClick() {
    // Returns if the window has never been shown (no import object yet) or if Importa is already
    // running. The guard blocks a second click, since events are still processed during the
    // import.
    if (!importacion_ || importando_) return;
    importando_ = true;
    btnImpArtMLOrdaxis->setEnabled(false);
    importacion_->Importa();
    btnImpArtMLOrdaxis->setEnabled(true);
    importando_ = false;
}

void TfmUtilerias::done(int resultado) {
    // Returns without calling QDialog::done, so the window stays open.
    if (importando_) return;
    try {
        if (importacion_) importacion_->Cierra();
    } catch (const std::exception& e) {
        ctx_.ui.error(e.what());
    }
    // Reached even when Cierra threw, so a failed Cierra still closes the window after its
    // message.
    QDialog::done(resultado);
}

}  // namespace sorvex::engine::app
