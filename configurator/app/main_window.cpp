/*
 * Builds the configurator's main window from nested tab widgets and connects its controls to
 * models held by reference; the window owns none of them. Each store page widget copies its
 * controls into a page model and shows it back. The connection group copies into
 * principal_.campos, and PaginaB2B and GeneralWidgets fill the B2B and General frames. Handlers
 * that call into a model go through protege, which turns an exception into an information box. The
 * first showEvent runs principal_.Arranca and then refresca, which shows every model again and
 * sets what is enabled or visible; closeEvent calls principal_.Cierra once.
 */
#include "configurator/app/main_window.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "configurator/app/connection_watch.h"
#include "configurator/main/dialog_buttons.h"
#include "configurator/main/page_rules.h"

namespace sorvex::configurator::app {

namespace {

// Takes the view's data and size rather than a NUL-terminated pointer, so a view cut from a longer
// string converts only its own characters.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Returns an empty widget with no parent that carries only an object name; tests and the page
// builders find it by that name, and it belongs to whichever tab or layout receives it.
QWidget* marco(const char* nombre) {
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(nombre));
    return w;
}

}  // namespace

// Only references are kept, so every model must outlive the window. construye runs after all
// members are set, because its lambdas capture this and read modelos_, ui_ and lanzador_ when they
// fire.
TfmPrincipal::TfmPrincipal(Principal& principal, PaginasTienda& paginas, ModelosGenerales generales,
                           ui::UiServices& ui, LanzadorDialogos& lanzador, QWidget* parent)
    : QMainWindow(parent), principal_(principal), modelos_(paginas), generales_(generales), ui_(ui),
      lanzador_(lanzador) {
    setObjectName(QStringLiteral("fmPrincipal"));
    setWindowTitle(q(textos::kTitulo));
    construye();
    resize(1280, 800);
}

// Runs one handler for Qt, so that no exception leaves a slot. The AccionVigilada built on ui_
// lives for the whole action and is destroyed on return or on a throw. Only std::exception and
// what derives from it is caught; any other type propagates.
void TfmPrincipal::protege(const std::function<void()>& accion) {
    const AccionVigilada vigilada(ui_);
    try {
        accion();
    } catch (const schema::PostCancelado& cancelado) {
        if (!cancelado.mostrado) ui_.information(cancelado.what());
    } catch (const std::exception& error) {
        // Any other failure reaches the user through textoDeFallo, not through the raw what()
        // text.
        ui_.information(textoDeFallo(error));
    }
}

// Creates one store page from the descriptor of codigo and registers it in paginas_ under that
// code; a second call with the same code would replace the map entry. aceptar is passed to the
// page widget; pages built with false have no btnAceptar of their own and save through Button8.
// The page sits in a QScrollArea named "sc" + codigo, and that area becomes the tab.
PaginaTiendaWidget* TfmPrincipal::agregaPagina(QTabWidget* tabs, const std::string& codigo, const QString& titulo,
                                               bool aceptar) {
    auto* w = new PaginaTiendaWidget(schema::descriptor(codigo), aceptar);
    w->ui = &ui_;
    w->protege = [this](const std::function<void()>& a) { protege(a); };
    // Looked up on every call, not cached: it returns null until the page's group has loaded, and
    // callers such as alSalir skip the page while it is null.
    w->modelo = [this, codigo]() -> PaginaCuenta* {
        auto& g = modelos_.grupo(codigo);
        return g.cargado() ? &g.pagina(codigo) : nullptr;
    };
    // A group can hold several pages, so each page of the group is first copied from its widget.
    // Without that, Aceptar would save the group with the unsaved edits of the sibling pages left
    // out. After the save, every page of the group shows the model again.
    w->alAceptar = [this, codigo] {
        protege([&] {
            auto& g = modelos_.grupo(codigo);
            copiaGrupo(g);
            g.Aceptar();
            muestraGrupo(g);
        });
    };
    // close() goes through closeEvent, so cancelling a page also runs principal_.Cierra.
    w->alCancelar = [this] { close(); };
    w->alAbrirDialogo = [this](Dialogo dialogo) { protege([&] { lanzador_.abre(dialogo); }); };
    // The dialog buttons receive principal_.trAux() together with the UI and the launcher; with no
    // saved store row the tests see a text box and no dialog.
    w->alPulsarDialogo = [this](const BotonDialogo& b) {
        protege([&] { PulsaBotonDialogo(b, principal_.trAux(), ui_, lanzador_); });
    };
    auto* scroll = new QScrollArea;
    scroll->setObjectName(q("sc" + codigo));
    scroll->setWidgetResizable(true);
    scroll->setWidget(w);
    tabs->addTab(scroll, titulo);
    paginas_[codigo] = w;
    return w;
}

void TfmPrincipal::construye() {
    auto* menu = menuBar()->addMenu(QStringLiteral("Archivo"));
    mnuSalir = menu->addAction(QStringLiteral("Salir"));
    mnuSalir->setObjectName(QStringLiteral("mnuSalir"));
    // The menu item closes the window directly; the shutdown work happens in closeEvent.
    connect(mnuSalir, &QAction::triggered, this, &QWidget::close);
    Informacin1 = menuBar()->addAction(QStringLiteral("Información"));
    Informacin1->setObjectName(QStringLiteral("Informacin1"));
    // "Información" opens the TForm3 dialog through the launcher with no data.
    connect(Informacin1, &QAction::triggered, this, [this] { protege([this] { lanzador_.abre(Dialogo::TForm3); }); });

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    setCentralWidget(PageControl1);

    // eCommerce.
    PageControl2 = new QTabWidget;
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    // The eCommerce pages pass true, so each saves through its own "Aceptar".
    agregaPagina(PageControl2, "O", QStringLiteral("WooCommerce"), true);
    agregaPagina(PageControl2, "G", QStringLiteral("Magento"), true);
    agregaPagina(PageControl2, "S", QStringLiteral("Shopify"), true);
    agregaPagina(PageControl2, "PS", QStringLiteral("PrestaShop"), true);
    pcMulticuentasEC = new QTabWidget;
    pcMulticuentasEC->setObjectName(QStringLiteral("pcMulticuentasEC"));
    agregaPagina(pcMulticuentasEC, "S2", QStringLiteral("Shopify cuenta 2"), true);
    agregaPagina(pcMulticuentasEC, "S3", QStringLiteral("Shopify cuenta 3"), true);
    agregaPagina(pcMulticuentasEC, "O2", QStringLiteral("WooCommerce cuenta 2"), true);
    agregaPagina(pcMulticuentasEC, "O3", QStringLiteral("WooCommerce cuenta 3"), true);
    agregaPagina(pcMulticuentasEC, "O4", QStringLiteral("WooCommerce cuenta 4"), true);
    PageControl2->addTab(pcMulticuentasEC, QStringLiteral("Multicuentas"));
    PageControl1->addTab(PageControl2, QStringLiteral("eCommerce"));

    // Marketplace: one "Aceptar" for every account.
    tsMarketplace = marco("tsMarketplace");
    auto* mp = new QVBoxLayout(tsMarketplace);
    PageControl3 = new QTabWidget;
    PageControl3->setObjectName(QStringLiteral("PageControl3"));
    // The marketplace pages pass false: they share Button8 and btnCancelarMarketplace below.
    agregaPagina(PageControl3, "AM", QStringLiteral("Amazon"), false);
    agregaPagina(PageControl3, "C", QStringLiteral("ClaroShop"), false);
    // Index 1 is the "C" page just added. Only its tab is hidden; the page widget still exists, is
    // registered in paginas_, and its account loads like the others.
    PageControl3->setTabVisible(1, false);
    agregaPagina(PageControl3, "E", QStringLiteral("eBay"), false);
    agregaPagina(PageControl3, "L", QStringLiteral("Linio"), false);
    agregaPagina(PageControl3, "M", QStringLiteral("Mercado libre"), false);
    PageControl8 = new QTabWidget;
    PageControl8->setObjectName(QStringLiteral("PageControl8"));
    agregaPagina(PageControl8, "M2", QStringLiteral("Mercado libre cuenta 2"), false);
    agregaPagina(PageControl8, "M3", QStringLiteral("Mercado libre cuenta 3"), false);
    PageControl3->addTab(PageControl8, QStringLiteral("Multicuentas"));
    mp->addWidget(PageControl3);
    pnlMarketplace = marco("pnlMarketplace");
    auto* botones = new QHBoxLayout(pnlMarketplace);
    botones->addStretch();
    Button8 = new QPushButton(QStringLiteral("Aceptar"));
    Button8->setObjectName(QStringLiteral("Button8"));
    btnCancelarMarketplace = new QPushButton(QStringLiteral("Cancelar"));
    btnCancelarMarketplace->setObjectName(QStringLiteral("btnCancelarMarketplace"));
    botones->addWidget(Button8);
    botones->addWidget(btnCancelarMarketplace);
    mp->addWidget(pnlMarketplace);
    PageControl1->addTab(tsMarketplace, QStringLiteral("Marketplace"));
    // Button8 runs the alAceptar of "M", which copies and saves every page in the group that holds
    // "M". The tests show that this one click also saves AM, E and L.
    connect(Button8, &QPushButton::clicked, this, [this] { paginas_.at("M")->alAceptar(); });
    connect(btnCancelarMarketplace, &QPushButton::clicked, this, &QWidget::close);

    // B2B: filled by the portal's pages.
    tsB2B = marco("tsB2B");
    PageControl1->addTab(tsB2B, QStringLiteral("B2B"));
    // PaginaB2B builds its controls inside tsB2B. Its protege is assigned next so that its
    // handlers show errors the same way the window's do.
    b2b = new PaginaB2B(tsB2B, generales_.clientes, principal_, ui_, lanzador_, this);
    b2b->protege = [this](const std::function<void()>& a) { protege(a); };

    // Must run before GeneralWidgets is built, because construyeGeneral creates gbFrecuencia,
    // pnlGenerales, tsSmtp and tsMensajes, which are passed in just below.
    tsGeneral = construyeGeneral();
    PageControl1->addTab(tsGeneral, QStringLiteral("General"));
    general = new GeneralWidgets({gbFrecuencia, pnlGenerales, tsSmtp, tsMensajes}, generales_.frecuencias,
                                 generales_.parametros, ui_, this);
    general->protege = [this](const std::function<void()>& a) { protege(a); };
    general->alCancelar = [this] { close(); };

    // Showing a tab selects its first page where it has one; the B2B tab its first page too.
    auto primera = [](QTabWidget* pestanas, QTabWidget* interior, int indice) {
        // QTabWidget emits currentChanged with -1 once it has no tab left, and a null interior has
        // nothing to select.
        if (!interior || indice < 0) return;
        const auto pagina = PrimeraPaginaDe(pestanas->tabText(indice).toStdString());
        if (!pagina) return;
        for (int i = 0; i < interior->count(); ++i)
            if (interior->tabText(i).toStdString() == *pagina) interior->setCurrentIndex(i);
    };
    connect(PageControl1, &QTabWidget::currentChanged, this, [this, primera](int indice) {
        // The eCommerce tab passes PageControl2 and every other tab passes pcGeneral. The tests
        // show that entering eCommerce selects its first store while the Marketplace tab keeps the
        // page it had.
        primera(PageControl1, PageControl1->widget(indice) == PageControl2 ? PageControl2 : pcGeneral, indice);
        // The B2B tab always goes back to the first page of pcB2B.
        if (PageControl1->widget(indice) == tsB2B) b2b->pcB2B->setCurrentIndex(0);
    });
    // Selecting a pcGeneral tab selects, in general->pcCorreo, the page that PrimeraPaginaDe names
    // for that tab's text.
    connect(pcGeneral, &QTabWidget::currentChanged, this, [this, primera](int indice) {
        primera(pcGeneral, general->pcCorreo, indice);
    });

    // Leaving the Marketplace tab, or the Mercado Libre multi-account tab, re-applies the document
    // rule of account 1 or 2 by the type then chosen.
    auto alSalir = [this](const std::string& codigo) {
        protege([&] {
            auto* w = paginas_.at(codigo);
            if (auto* p = w->modelo()) {
                w->copia(*p);
                p->saleDelControlDePaginas();
                w->muestra(*p);
            }
        });
    };
    // Qt calls this slot after the first currentChanged slot, so primera has already run.
    // pestanaAnterior_ holds the tab being left: for example, moving from Marketplace to General
    // applies "M"'s rule once, then records General's index.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this, alSalir](int indice) {
        if (pestanaAnterior_ == PageControl1->indexOf(tsMarketplace) && indice != pestanaAnterior_) alSalir("M");
        pestanaAnterior_ = indice;
    });
    connect(PageControl3, &QTabWidget::currentChanged, this, [this, alSalir](int indice) {
        // Same tracking one level down: leaving the multi-account tab PageControl8 inside
        // PageControl3 applies the rule of "M2".
        if (marketplaceAnterior_ == PageControl3->indexOf(PageControl8) && indice != marketplaceAnterior_) alSalir("M2");
        marketplaceAnterior_ = indice;
    });
    // Seeds both trackers with the indices in force after building, so the first change compares
    // against a real tab and not -1.
    pestanaAnterior_ = PageControl1->currentIndex();
    marketplaceAnterior_ = PageControl3->currentIndex();
}

// Builds the General tab widget and returns it. The connection group comes first, then empty
// frames for the frequencies, the general buttons and the two notification tabs, which
// GeneralWidgets fills later.
QWidget* TfmPrincipal::construyeGeneral() {
    pcGeneral = new QTabWidget;
    pcGeneral->setObjectName(QStringLiteral("pcGeneral"));
    auto* parametros = marco("tsParametrosGenerales");
    auto* lp = new QVBoxLayout(parametros);

    gbConexion = new QGroupBox(QStringLiteral("Parámetros de conexión "));
    gbConexion->setObjectName(QStringLiteral("gbConexion"));
    auto* form = new QFormLayout(gbConexion);
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // copiaConexion and muestraConexion match the model against these two item texts, so they must
    // be the same strings the model uses in campos.conexion.
    ComboBox1->addItems({q(textos::kLocal), q(textos::kRemota)});
    auto linea = [](const char* nombre) {
        auto* e = new QLineEdit;
        e->setObjectName(QString::fromLatin1(nombre));
        return e;
    };
    eServidor = linea("eServidor");
    Edit5 = linea("Edit5");
    // The protocol box is shown but cannot be edited; copiaConexion still copies its text back
    // into the model.
    Edit5->setEnabled(false);
    eCarpetaDatos = linea("eCarpetaDatos");
    eEmpresa = linea("eEmpresa");
    eUsuario = linea("eUsuario");
    eContrasena = linea("eContrasena");
    eContrasena->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Conexión:"), ComboBox1);
    form->addRow(QStringLiteral("Servidor:"), eServidor);
    form->addRow(QStringLiteral("Protocolo:"), Edit5);
    form->addRow(QStringLiteral("Carpeta de Datos"), eCarpetaDatos);
    form->addRow(QStringLiteral("Empresa Ejemplo: AD2000.fdb"), eEmpresa);
    form->addRow(QStringLiteral("Nombre de Usuario:"), eUsuario);
    form->addRow(QStringLiteral("Contraseña:"), eContrasena);
    btnGuardaryConectar = new QPushButton(QStringLiteral("Guardar y Conectar"));
    btnGuardaryConectar->setObjectName(QStringLiteral("btnGuardaryConectar"));
    form->addRow(btnGuardaryConectar);
    lp->addWidget(gbConexion);

    // Filled by the general-parameters pages.
    gbFrecuencia = new QGroupBox(QStringLiteral("Frecuencia de sincronización "));
    gbFrecuencia->setObjectName(QStringLiteral("gbFrecuencia"));
    // Stretch factor 1 gives the frequency group the spare height of the tab; the other widgets
    // keep their size hint.
    lp->addWidget(gbFrecuencia, 1);
    pnlGenerales = marco("pnlGenerales");
    lp->addWidget(pnlGenerales);
    pcGeneral->addTab(parametros, QStringLiteral("Parámetros generales"));
    tsSmtp = marco("tsSmtp");
    pcGeneral->addTab(tsSmtp, QStringLiteral("Notificaciones por correo electrónico"));
    tsMensajes = marco("tsMensajes");
    pcGeneral->addTab(tsMensajes, QStringLiteral("Notificaciones por mensaje"));

    // The save and connect run under protege, but refresca is outside it, so the window shows the
    // model's state again even when the save threw.
    connect(btnGuardaryConectar, &QPushButton::clicked, this, [this] {
        protege([&] {
            copiaConexion();
            principal_.GuardaryConectar();
        });
        refresca();
    });
    // A change of the combo copies every field first, so ActivaServidor sees what the user typed,
    // then shows the fields it may have changed, such as the server and whether it is enabled.
    connect(ComboBox1, &QComboBox::currentTextChanged, this, [this] {
        protege([this] {
            copiaConexion();
            principal_.ActivaServidor();
            muestraConexion();
        });
    });
    return pcGeneral;
}

// Copies all seven connection fields into principal_.campos as UTF-8 std::string; the protocol is
// copied too, although the user cannot edit it.
void TfmPrincipal::copiaConexion() {
    auto& c = principal_.campos;
    c.conexion = ComboBox1->currentText().toStdString();
    c.servidor = eServidor->text().toStdString();
    c.protocolo = Edit5->text().toStdString();
    c.carpetaDatos = eCarpetaDatos->text().toStdString();
    c.empresa = eEmpresa->text().toStdString();
    c.usuario = eUsuario->text().toStdString();
    c.contrasena = eContrasena->text().toStdString();
}

// When campos.conexion is neither of the combo's texts, findText returns -1 and the combo shows no
// selection.
void TfmPrincipal::muestraConexion() {
    const auto& c = principal_.campos;
    {
        // Blocking the combo's signals while its index is set keeps currentTextChanged from
        // calling copiaConexion and ActivaServidor again from inside this method. The blocker ends
        // at the closing brace, so the line edits still emit their signals.
        const QSignalBlocker bloqueo(ComboBox1);
        ComboBox1->setCurrentIndex(ComboBox1->findText(q(c.conexion)));
    }
    eServidor->setText(q(c.servidor));
    eServidor->setEnabled(c.servidorHabilitado);
    Edit5->setText(q(c.protocolo));
    eCarpetaDatos->setText(q(c.carpetaDatos));
    eEmpresa->setText(q(c.empresa));
    eUsuario->setText(q(c.usuario));
    eContrasena->setText(q(c.contrasena));
}

// Each page model of the group is matched to its widget by descriptor code; paginas_.at throws
// std::out_of_range if any code has no widget.
void TfmPrincipal::copiaGrupo(GrupoPaginas& grupo) {
    for (const auto& p : grupo.paginas()) paginas_.at(p->d.codigo)->copia(*p);
}

void TfmPrincipal::muestraGrupo(GrupoPaginas& grupo) {
    for (const auto& p : grupo.paginas()) paginas_.at(p->d.codigo)->muestra(*p);
}

// Shows the connection, every loaded group, the general and B2B frames, then sets enablement and
// visibility from the flags that Principal computed at start-up or on connect.
void TfmPrincipal::refresca() {
    muestraConexion();
    for (auto& g : modelos_.grupos()) muestraGrupo(*g);
    const bool habilitados = principal_.panelesHabilitados;
    // Only the four "O" pages follow panelesHabilitados as whole pages; the other store pages stay
    // enabled here.
    for (const char* codigo : {"O", "O2", "O3", "O4"}) paginas_.at(codigo)->setEnabled(habilitados);
    general->muestra();
    b2b->muestra();
    // Without Conexion.ini: what cannot work before a connection. The freight picker, the start option
    // and the mail notices stay enabled; their "Aceptar" says why nothing was saved.
    for (QWidget* w : {static_cast<QWidget*>(PageControl3), pnlMarketplace, static_cast<QWidget*>(gbFrecuencia),
                       general->pnlBotonesGenerales, general->tsServidorSmtp})
        w->setEnabled(habilitados);
    // These controls are built inside store pages, so they are found by object name anywhere under
    // the window; a name that matches nothing is skipped.
    for (const char* nombre : {"btnArtsDupML", "btnArtsDupML2", "btnArtsDupML3", "dbcbReutilizarSkuML",
                               "dbcbReutilizarSkuML2", "dbcbReutilizarSkuML3"}) {
        auto* w = findChild<QWidget*>(QString::fromLatin1(nombre));
        if (!w) continue;
        w->setVisible(principal_.duplicadosVisibles);
        // A long caption is a label of its own beside the box: it goes with it.
        if (w->parentWidget())
            for (auto* l : w->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                if (l->buddy() == w) l->setVisible(principal_.duplicadosVisibles);
    }
}

// The start-up sequence runs on the first show only. Later shows, for example after the window is
// minimized and restored, only call the base class.
void TfmPrincipal::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (mostrado_) return;
    mostrado_ = true;
    // Arranca runs under protege, so a failed start shows its box and the window still goes on to
    // refresh.
    protege([this] { principal_.Arranca(); });
    // Selecting the General tab fires currentChanged, so primera and the leave tracking run before
    // refresca.
    if (principal_.pestanaGeneral) PageControl1->setCurrentWidget(tsGeneral);
    refresca();
}

// Shuts Principal down on the first close only; a second closeEvent on the same window skips
// Cierra. The event is always accepted, so closing cannot be refused here.
void TfmPrincipal::closeEvent(QCloseEvent* event) {
    if (!cerrado_) {
        cerrado_ = true;
        principal_.Cierra();
    }
    event->accept();
}

}  // namespace sorvex::configurator::app
