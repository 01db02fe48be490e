/*
 * Main window of the synchronisation engine: it builds the widgets, mirrors the engine's window
 * state into them and forwards every button, timer, menu entry and field edit to an engine method.
 * The constructor hooks the engine's state, queue and event-log callbacks before it connects, so
 * what happens while connecting already reaches the widgets; the destructor unhooks them all.
 * refresca copies the engine's EstadoVentana and context dates into the widgets and starts or
 * stops both timers; refrescando_ keeps the widgets' own change signals from sending those values
 * back. FormShow runs once, right after the first show.
 */
#include "engine/app/main_window.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

namespace sorvex::engine::app {

namespace {

// fromStdString reads the bytes as UTF-8.
QString qs(const std::string& s) { return QString::fromStdString(s); }

// An invalid timestamp becomes a null QDateTime; refresca only converts valid ones.
QDateTime aQt(const db::Timestamp& t) {
    if (!t.isValid()) return {};
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}

// Seconds are the finest unit kept: the last field is always 0, whatever the milliseconds were.
db::Timestamp deQt(const QDateTime& d) {
    const QDate f = d.date();
    const QTime h = d.time();
    return {f.year(), f.month(), f.day(), h.hour(), h.minute(), h.second(), 0};
}

// The event log's line breaks are carriage returns (or CR LF); the memo shows them as new lines. The
// memo lays a paragraph out whole, again at every relayout, in time that grows faster than its length
// (one line of a megabyte held the engine for minutes): the event log hands every line over bounded
// (text::acotaLineas), whatever its source.
QString lineaMemo(const std::string& linea) {
    // Example: "a\r\nb\rc" becomes "a\nb\nc"; CR LF counts as one break, a lone CR or LF as one
    // each. When no break is left, fin is npos and substr takes the rest of the text.
    const std::string_view texto(linea);
    std::string t;
    for (std::size_t inicio = 0;;) {
        const std::size_t fin = texto.find_first_of("\r\n", inicio);
        t += texto.substr(inicio, fin - inicio);
        if (fin == std::string_view::npos) break;
        // Looks two characters ahead so that CR LF is skipped whole instead of giving an empty
        // line between.
        inicio = texto.compare(fin, 2, "\r\n") == 0 ? fin + 2 : fin + 1;
        t += '\n';
    }
    return qs(t);
}

// Parented to the group, so Qt owns and deletes the label.
QLabel* etiqueta(const QString& texto, QWidget* parent) { return new QLabel(texto, parent); }

// Calls start only on a stopped timer, because start on a running QTimer restarts its interval;
// every refresca would otherwise push the next timeout back.
void aplicaTimer(QTimer* timer, bool activo) {
    if (activo && !timer->isActive()) timer->start();
    if (!activo && timer->isActive()) timer->stop();
}

}  // namespace

// construye must come first: the callbacks and refresca touch its widgets. The hooks are set
// before Conectar so that the state changes and event lines produced while connecting reach the
// window.
TForm1::TForm1(Engine& engine, QWidget* parent) : QMainWindow(parent), engine_(engine) {
    setObjectName("Form1");
    construye();
    engine_.onEstado = [this] { refresca(); };
    engine_.onCola = [this] { refrescaCola(); };
    engine_.onEventosLimpiados = [this] { mEventos->clear(); };
    engine_.ctx().mEventos.setListener([this](const std::string& linea) { agregaEvento(linea); });
    engine_.Conectar();
    refresca();
}

// destruyendo_ is set first so that focus-out events during widget teardown do not reach
// saleDeHoras. Clearing the callbacks stops the engine from calling into a destroyed window.
TForm1::~TForm1() {
    destruyendo_ = true;
    engine_.onEstado = nullptr;
    engine_.onCola = nullptr;
    engine_.onEventosLimpiados = nullptr;
    engine_.ctx().mEventos.setListener(nullptr);
}

// Every widget is created with a parent, so Qt owns and deletes them with the window.
void TForm1::construye() {
    setWindowTitle(QStringLiteral("Sorvex V3.01.01"));
    auto* central = new QWidget(this);
    central->setObjectName("central");
    QPalette blanco = palette();
    blanco.setColor(QPalette::Window, Qt::white);
    setPalette(blanco);
    setAutoFillBackground(true);
    setCentralWidget(central);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(8, 0, 8, 4);
    v->setSpacing(6);

    // Banner.
    auto* banner = new QLabel(central);
    banner->setObjectName("imgBanner");
    banner->setFixedHeight(64);
    banner->setText(QStringLiteral("<span style='font-size:22pt; font-weight:bold; color:white;'>Sorvex</span>"
                                   "<span style='font-size:11pt; color:#dbe9ff;'>&nbsp;&nbsp;Sincronizador de "
                                   "tiendas en línea</span>"));
    banner->setContentsMargins(16, 0, 0, 0);
    banner->setStyleSheet(QStringLiteral(
        "QLabel#imgBanner { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #0b3d91, stop:1 #1e88e5); }"));
    v->addWidget(banner);

    // Group "Estatus del servicio".
    auto* gEstatus = new QGroupBox(QStringLiteral("Estatus del servicio"), central);
    auto* ge = new QGridLayout(gEstatus);
    Label1 = new QLabel(gEstatus);
    Label1->setObjectName("Label1");
    QFont negrita = Label1->font();
    negrita.setBold(true);
    Label1->setFont(negrita);
    ge->addWidget(Label1, 0, 0, 1, 2);

    auto* filaPeriodo = new QHBoxLayout;
    dbdtpFechaIniMan = new QDateTimeEdit(gEstatus);
    dbdtpFechaIniMan->setObjectName("dbdtpFechaIniMan");
    dbdtpFechaFinMan = new QDateTimeEdit(gEstatus);
    dbdtpFechaFinMan->setObjectName("dbdtpFechaFinMan");
    // The manual period shows the time as well; the document period below shows dates only and has
    // a calendar popup.
    for (auto* d : {dbdtpFechaIniMan, dbdtpFechaFinMan}) d->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    filaPeriodo->addWidget(etiqueta(QStringLiteral("Periodo de búsqueda de documentos en tienda del"), gEstatus));
    filaPeriodo->addWidget(dbdtpFechaIniMan);
    filaPeriodo->addWidget(etiqueta(QStringLiteral("al"), gEstatus));
    filaPeriodo->addWidget(dbdtpFechaFinMan);
    filaPeriodo->addStretch();
    ge->addLayout(filaPeriodo, 1, 0, 1, 2);

    auto* filaHoras = new QHBoxLayout;
    // The initial "72" only lasts until refresca, which writes the engine's value whenever the two
    // differ.
    eDiasArticulosT = new QLineEdit(QStringLiteral("72"), gEstatus);
    eDiasArticulosT->setObjectName("eDiasArticulosT");
    eDiasArticulosT->setFixedWidth(48);
    filaHoras->addWidget(etiqueta(QStringLiteral("Sincronizar los artículos modificados en las últimas"), gEstatus));
    filaHoras->addWidget(eDiasArticulosT);
    filaHoras->addWidget(etiqueta(QStringLiteral("horas."), gEstatus));
    filaHoras->addStretch();
    ge->addLayout(filaHoras, 2, 0, 1, 2);

    auto* nota = new QLabel(
        QStringLiteral("Nota: El uso de esta función requiere que active en la configuración general la opción : "
                       "Sincronizar sólo los artículos con cambios en el periodo indicado desde el sincronizador."),
        gEstatus);
    nota->setWordWrap(true);
    nota->setStyleSheet(QStringLiteral("color: #555555;"));
    ge->addWidget(nota, 3, 0, 1, 2);

    auto* filaBotones = new QHBoxLayout;
    btnIniciar = new QPushButton(QStringLiteral("Iniciar"), gEstatus);
    btnIniciar->setObjectName("btnIniciar");
    btnDetener = new QPushButton(QStringLiteral("Detener"), gEstatus);
    btnDetener->setObjectName("btnDetener");
    for (auto* b : {btnIniciar, btnDetener}) b->setFixedWidth(110);
    filaBotones->addWidget(btnIniciar);
    filaBotones->addWidget(btnDetener);
    auto* ultimas = new QGridLayout;
    lbHoraUltSinArt = new QLabel(QStringLiteral("..."), gEstatus);
    lbHoraUltSinArt->setObjectName("lbHoraUltSinArt");
    lbHoraUltSinDoc = new QLabel(QStringLiteral("..."), gEstatus);
    lbHoraUltSinDoc->setObjectName("lbHoraUltSinDoc");
    ultimas->addWidget(etiqueta(QStringLiteral("Última sincronización de artículos: "), gEstatus), 0, 0);
    ultimas->addWidget(lbHoraUltSinArt, 0, 1);
    ultimas->addWidget(etiqueta(QStringLiteral("Última sincronización documentos: "), gEstatus), 1, 0);
    ultimas->addWidget(lbHoraUltSinDoc, 1, 1);
    filaBotones->addSpacing(24);
    filaBotones->addLayout(ultimas);
    filaBotones->addStretch();
    ge->addLayout(filaBotones, 4, 0, 1, 2);
    v->addWidget(gEstatus);

    // Groups "Artículos" and "Documentos", side by side.
    auto* filaGrupos = new QHBoxLayout;
    auto* gArt = new QGroupBox(QStringLiteral("Artículos"), central);
    auto* ga = new QGridLayout(gArt);
    lUltTiempoArt = new QLabel(QStringLiteral("..."), gArt);
    lUltTiempoArt->setObjectName("lUltTiempoArt");
    ga->addWidget(etiqueta(QStringLiteral("Última sincronización manual: "), gArt), 0, 0);
    ga->addWidget(lUltTiempoArt, 0, 1);
    btnSincArt = new QPushButton(QStringLiteral("Sincronizar carga inicial"), gArt);
    btnSincArt->setObjectName("btnSincArt");
    btnSincArtPerio = new QPushButton(QStringLiteral("Sincronizar carga por actualización "), gArt);
    btnSincArtPerio->setObjectName("btnSincArtPerio");
    ga->addWidget(btnSincArt, 1, 0, 1, 2);
    ga->addWidget(btnSincArtPerio, 2, 0, 1, 2);
    auto* filaHorasM = new QHBoxLayout;
    eDiasArticulosM = new QLineEdit(QStringLiteral("72"), gArt);
    eDiasArticulosM->setObjectName("eDiasArticulosM");
    eDiasArticulosM->setFixedWidth(48);
    auto* textoHorasM = etiqueta(QStringLiteral("Sincronizar los artículos modificados las últimas"), gArt);
    textoHorasM->setWordWrap(true);
    filaHorasM->addWidget(textoHorasM, 1);
    filaHorasM->addWidget(eDiasArticulosM);
    filaHorasM->addWidget(etiqueta(QStringLiteral("horas."), gArt));
    ga->addLayout(filaHorasM, 3, 0, 1, 2);
    filaGrupos->addWidget(gArt, 1);

    auto* gDoc = new QGroupBox(QStringLiteral("Documentos"), central);
    auto* gd = new QGridLayout(gDoc);
    lUltTiempoDoc = new QLabel(QStringLiteral("..."), gDoc);
    lUltTiempoDoc->setObjectName("lUltTiempoDoc");
    gd->addWidget(etiqueta(QStringLiteral("Última sincronización manual: "), gDoc), 0, 0);
    gd->addWidget(lUltTiempoDoc, 0, 1);
    btnSincDoc = new QPushButton(QStringLiteral("Sincronizar ahora"), gDoc);
    btnSincDoc->setObjectName("btnSincDoc");
    gd->addWidget(btnSincDoc, 1, 0, 1, 2);
    auto* gPeriodo = new QGroupBox(QStringLiteral("Periodo de búsqueda"), gDoc);
    auto* gp = new QHBoxLayout(gPeriodo);
    dbdtpFechaIni = new QDateTimeEdit(gPeriodo);
    dbdtpFechaIni->setObjectName("dbdtpFechaIni");
    dbdtpFechaFin = new QDateTimeEdit(gPeriodo);
    dbdtpFechaFin->setObjectName("dbdtpFechaFin");
    for (auto* d : {dbdtpFechaIni, dbdtpFechaFin}) {
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        d->setCalendarPopup(true);
    }
    gp->addWidget(etiqueta(QStringLiteral("Del"), gPeriodo));
    gp->addWidget(dbdtpFechaIni);
    gp->addWidget(etiqueta(QStringLiteral("al"), gPeriodo));
    gp->addWidget(dbdtpFechaFin);
    gd->addWidget(gPeriodo, 2, 0, 1, 2);
    filaGrupos->addWidget(gDoc, 1);
    v->addLayout(filaGrupos);

    // Event log and run queue.
    auto* filaAbajo = new QHBoxLayout;
    auto* gEventos = new QGroupBox(QStringLiteral("Eventos de sincronización:"), central);
    auto* gev = new QVBoxLayout(gEventos);
    mEventos = new QPlainTextEdit(gEventos);
    mEventos->setObjectName("mEventos");
    mEventos->setReadOnly(true);
    mEventos->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    gev->addWidget(mEventos);
    filaAbajo->addWidget(gEventos, 3);

    auto* gCola = new QGroupBox(QStringLiteral("Cola de ejecución:"), central);
    auto* gc = new QVBoxLayout(gCola);
    // Column 0 carries each run's LOG_ID in Qt::UserRole; Button3 reads it from there.
    dbgRegistros = new QTableWidget(0, 2, gCola);
    dbgRegistros->setObjectName("dbgRegistros");
    dbgRegistros->setHorizontalHeaderLabels({QStringLiteral("Hora"), QStringLiteral("Proceso")});
    dbgRegistros->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgRegistros->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgRegistros->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgRegistros->verticalHeader()->setVisible(false);
    dbgRegistros->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    gc->addWidget(dbgRegistros);
    lSinc = new QLabel(QStringLiteral("Detenido"), gCola);
    lSinc->setObjectName("lSinc");
    lSinc->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    gc->addWidget(lSinc);
    Button3 = new QPushButton(QStringLiteral("Eliminar el select."), gCola);
    Button3->setObjectName("Button3");
    gc->addWidget(Button3);
    filaAbajo->addWidget(gCola, 2);
    v->addLayout(filaAbajo, 1);

    // Status bar: company and user.
    panelEmpresa = new QLabel(this);
    panelEmpresa->setObjectName("panelEmpresa");
    panelUsuario = new QLabel(this);
    panelUsuario->setObjectName("panelUsuario");
    statusBar()->addWidget(panelEmpresa, 1);
    statusBar()->addWidget(panelUsuario, 1);

    // Menu.
    mnuSalir = menuBar()->addAction(QStringLiteral("Salir"));
    mnuUtilerias = menuBar()->addAction(QStringLiteral("Utilerias"));
    mnuInformacion = menuBar()->addAction(QStringLiteral("Información"));
    mnuHerramientas = menuBar()->addMenu(QStringLiteral("Herramientas"));
    mnuHerramientas->addAction(QStringLiteral("Centro de reportes"));
    connect(mnuHerramientas->addAction(QStringLiteral("Configurar impresora")), &QAction::triggered, this, [this] {
        if (abrirImpresoras) abrirImpresoras();
    });
    // The Herramientas menu starts hidden; refresca only enables or disables it. Its "Centro de
    // reportes" entry has no handler connected.
    mnuHerramientas->menuAction()->setVisible(false);

    // Timers: producer and consumer of the run queue, both off until the engine switches them on.
    tGrabaEjecuciones = new QTimer(this);
    tGrabaEjecuciones->setObjectName("tGrabaEjecuciones");
    tGrabaEjecuciones->setInterval(30000);
    tEjecutaEvento = new QTimer(this);
    tEjecutaEvento->setObjectName("tEjecutaEvento");
    tEjecutaEvento->setInterval(2000);

    connect(tGrabaEjecuciones, &QTimer::timeout, this, [this] { engine_.VerificaEventos(); });
    connect(tEjecutaEvento, &QTimer::timeout, this, [this] { engine_.tEjecutaEventoTimer(); });
    connect(btnIniciar, &QPushButton::clicked, this, [this] { engine_.Iniciar(); });
    connect(btnDetener, &QPushButton::clicked, this, [this] { engine_.Detener(); });
    connect(btnSincArt, &QPushButton::clicked, this, [this] { engine_.btnSincArtClick(); });
    connect(btnSincArtPerio, &QPushButton::clicked, this, [this] { engine_.btnSincArtPerioClick(); });
    connect(btnSincDoc, &QPushButton::clicked, this, [this] { engine_.btnSincDocClick(); });
    // Sends id 0 when no row is selected or the cell has no item.
    connect(Button3, &QPushButton::clicked, this, [this] {
        int64_t id = 0;
        const int fila = dbgRegistros->currentRow();
        if (fila >= 0 && dbgRegistros->item(fila, 0)) id = dbgRegistros->item(fila, 0)->data(Qt::UserRole).toLongLong();
        engine_.Button3Click(id);
    });
    // textEdited fires only on the user's typing, not on the setText calls in refresca, so a
    // refresh does not feed back into setHoras. "1" is this field and "2" the other, as in
    // saleDeHoras.
    connect(eDiasArticulosT, &QLineEdit::textEdited, this,
            [this](const QString& t) { engine_.setHoras("1", t.toStdString()); });
    connect(eDiasArticulosM, &QLineEdit::textEdited, this,
            [this](const QString& t) { engine_.setHoras("2", t.toStdString()); });
    // Only focus-out matters here; see eventFilter.
    eDiasArticulosT->installEventFilter(this);
    eDiasArticulosM->installEventFilter(this);
    // setDateTime in refresca emits dateTimeChanged; without the refrescando_ check the engine
    // would receive its own dates back as a manual change. Only the document-period edits are
    // connected; the manual-period edits send nothing.
    auto periodoManual = [this] {
        if (refrescando_) return;
        engine_.setPeriodoManual(deQt(dbdtpFechaIni->dateTime()), deQt(dbdtpFechaFin->dateTime()));
    };
    connect(dbdtpFechaIni, &QDateTimeEdit::dateTimeChanged, this, periodoManual);
    connect(dbdtpFechaFin, &QDateTimeEdit::dateTimeChanged, this, periodoManual);
    // close goes through closeEvent, so the engine also decides on the Salir menu entry.
    connect(mnuSalir, &QAction::triggered, this, &QWidget::close);
    connect(mnuInformacion, &QAction::triggered, this, [this] {
        if (abrirInformacion) abrirInformacion();
    });
    connect(mnuUtilerias, &QAction::triggered, this, [this] {
        if (abrirUtilerias) abrirUtilerias();
    });

    // Centred on the primary screen; with no screen the window keeps its default position.
    resize(655, 700);
    if (const QScreen* pantalla = QGuiApplication::primaryScreen())
        move(pantalla->availableGeometry().center() - rect().center());
}

// refrescando_ stays set for the whole copy; periodoManual checks it when the date edits change.
void TForm1::refresca() {
    refrescando_ = true;
    const EstadoVentana& e = engine_.estado();
    Label1->setText(qs(e.Label1));
    lSinc->setText(qs(e.lSinc));
    lSinc->setVisible(e.lSincVisible);
    btnIniciar->setVisible(e.btnIniciarVisible);
    btnIniciar->setEnabled(e.btnIniciarHabilitado);
    btnDetener->setVisible(e.btnDetenerVisible);
    btnDetener->setEnabled(e.btnDetenerHabilitado);
    btnSincArt->setEnabled(e.btnSincArtHabilitado);
    btnSincArtPerio->setEnabled(e.btnSincArtPerioHabilitado);
    btnSincDoc->setEnabled(e.btnSincDocHabilitado);
    dbdtpFechaIniMan->setEnabled(e.fechasManHabilitadas);
    dbdtpFechaFinMan->setEnabled(e.fechasManHabilitadas);
    dbdtpFechaIni->setEnabled(e.fechasHabilitadas);
    dbdtpFechaFin->setEnabled(e.fechasHabilitadas);
    eDiasArticulosT->setEnabled(e.horasHabilitadas);
    eDiasArticulosM->setEnabled(e.horasHabilitadas);
    mnuUtilerias->setVisible(e.menuUtileriasVisible);
    mnuHerramientas->setEnabled(e.menuHerramientasHabilitado);
    lbHoraUltSinArt->setText(qs(e.lbHoraUltSinArt));
    lbHoraUltSinDoc->setText(qs(e.lbHoraUltSinDoc));
    lUltTiempoArt->setText(qs(e.lUltTiempoArt));
    lUltTiempoDoc->setText(qs(e.lUltTiempoDoc));
    // Set only when the text differs, because setText would reset the cursor and the undo history
    // of a field the user is typing in.
    if (eDiasArticulosT->text() != qs(e.eDiasArticulosT)) eDiasArticulosT->setText(qs(e.eDiasArticulosT));
    if (eDiasArticulosM->text() != qs(e.eDiasArticulosM)) eDiasArticulosM->setText(qs(e.eDiasArticulosM));
    panelEmpresa->setText(qs(e.empresa));
    panelUsuario->setText(qs(e.usuario));
    const EngineContext& ctx = engine_.ctx();
    // An invalid context date leaves the edit showing whatever it had.
    if (ctx.dbdtpFechaIniMan.isValid()) dbdtpFechaIniMan->setDateTime(aQt(ctx.dbdtpFechaIniMan));
    if (ctx.dbdtpFechaFinMan.isValid()) dbdtpFechaFinMan->setDateTime(aQt(ctx.dbdtpFechaFinMan));
    if (ctx.dbdtpFechaIni.isValid()) dbdtpFechaIni->setDateTime(aQt(ctx.dbdtpFechaIni));
    if (ctx.dbdtpFechaFin.isValid()) dbdtpFechaFin->setDateTime(aQt(ctx.dbdtpFechaFin));
    // Timers follow the engine state on every refresh.
    aplicaTimer(tGrabaEjecuciones, e.tGrabaEjecuciones);
    aplicaTimer(tEjecutaEvento, e.tEjecutaEvento);
    refrescando_ = false;
}

// Rebuilds every row; setItem replaces the previous items and the table owns the new ones. An
// empty queue leaves zero rows and no selection.
void TForm1::refrescaCola() {
    const auto& cola = engine_.cola();
    dbgRegistros->setRowCount(static_cast<int>(cola.size()));
    for (int i = 0; i < static_cast<int>(cola.size()); ++i) {
        auto* hora = new QTableWidgetItem(qs(textoFechaHora(cola[i].FECHA_HORA)));
        hora->setData(Qt::UserRole, static_cast<qlonglong>(cola[i].LOG_ID));
        dbgRegistros->setItem(i, 0, hora);
        dbgRegistros->setItem(i, 1, new QTableWidgetItem(qs(cola[i].PROCESO)));
    }
    // A reopened queue stands on its first row.
    if (!cola.empty()) dbgRegistros->selectRow(0);
}

// Each line goes through lineaMemo, so its CR and CR LF breaks show as new lines.
void TForm1::agregaEvento(const std::string& linea) { mEventos->appendPlainText(lineaMemo(linea)); }

// tipo "1" is eDiasArticulosT and "2" is eDiasArticulosM. setHoras runs first so the Exit handler
// sees the final text; refresca then shows whatever the engine kept or corrected.
void TForm1::saleDeHoras(QLineEdit* campo, const char* tipo) {
    // The question box takes the focus away from the field, which would report leaving it again.
    if (saliendoDeHoras_) return;
    saliendoDeHoras_ = true;
    engine_.setHoras(tipo, campo->text().toStdString());
    if (std::string_view(tipo) == "1")
        engine_.eDiasArticulosTExit();
    else
        engine_.eDiasArticulosMExit();
    refresca();
    saliendoDeHoras_ = false;
}

// Leaving an hours field is the focus moving to another control of the window; a message box or
// another window taking the focus is not leaving it.
bool TForm1::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::FocusOut && !destruyendo_ &&
        (objeto == eDiasArticulosT || objeto == eDiasArticulosM)) {
        const auto razon = static_cast<QFocusEvent*>(evento)->reason();
        // ActiveWindowFocusReason and PopupFocusReason mean another window or a popup took the
        // focus.
        if (razon != Qt::ActiveWindowFocusReason && razon != Qt::PopupFocusReason) {
            if (objeto == eDiasArticulosT)
                saleDeHoras(eDiasArticulosT, "1");
            else
                saleDeHoras(eDiasArticulosM, "2");
        }
    }
    // The event is never consumed; the field still gets its focus-out.
    return QMainWindow::eventFilter(objeto, evento);
}

// mostrado_ makes the rest run only on the first show. singleShot(0) defers FormShow until the
// show has been processed, and refresca then shows what FormShow changed.
void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (mostrado_) return;
    mostrado_ = true;
    // Runs once the window is on screen, before any timer can fire (the engine starts them).
    QTimer::singleShot(0, this, [this] {
        engine_.FormShow();
        formShowHecho_ = true;
        refresca();
    });
}

// The window closes only when the engine answers true; otherwise the close is ignored and the
// window stays open.
void TForm1::closeEvent(QCloseEvent* event) {
    if (engine_.Cerrar_la_aplicacion())
        event->accept();
    else
        event->ignore();
}

}  // namespace sorvex::engine::app
